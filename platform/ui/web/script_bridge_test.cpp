/*
 * Tests ScriptBridge with pages whose own scripts call QVBridge, and with calls from the program
 * into them. The fixture registers handlers that note each message in `received` and answer at
 * once, except ad_banner, which answers later. A test loads a page, lets the main loop run, then
 * reads the page's variables back through js to see which answers arrived. Loading and running the
 * loop are separate steps because answers are delivered by posted tasks.
 */
#include "platform/ui/web/script_bridge.h"

#include <gtest/gtest.h>

#include "platform/core/json.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/web/web_test_fixture.h"
#include "platform/ui/web/web_url.h"

namespace pf::ui::web {
namespace {

// Calls every common handler of the store pages, the default handler and a
// data handler, all at once; each answer goes to its own callback.
constexpr const char* kStorePage = R"(<html><head><title>Store</title></head><body>
<script>
  var answers = {};
  var names = ['getServerFont', 'getPublicInfo', 'showBookList', 'showSubject', 'showBookDetail',
               'getBandList', 'getStarPersondynamic', 'getStarBookComment', 'goChildAssortmentPage',
               'goAssortBookList'];
  names.forEach(function (n) {
    QVBridge.callHandler(n, {productId: '42', title: n}, function (a) { answers[n] = a; });
  });
  QVBridge.callHandler('ad_banner', {url: '/h5/banner?x=1'}, function (a) { answers.ad_banner = a; });
  QVBridge.send('hello', function (a) { answers['default'] = a; });
  QVBridge.registerHandler('echo', function (d, respond) { respond(d.n + 1); });
  QVBridge.init(function (d, respond) { respond('page got ' + d); });
</script></body></html>)";

class ScriptBridgeTest : public testing::WebTest {
 protected:
  void SetUp() override {
    testing::WebTest::SetUp();
    // The bridge holds its delegate weakly, so the fixture has to own it.
    owner = std::make_shared<testing::RecordingDelegate>();
    bridge = ScriptBridge::bridgeForWebView_webViewDelegate_handler(
        web, owner, [this](const Value& data, ScriptBridge::ResponseCallback respond) {
          received.push_back("default " + data.stringValue().utf8());
          respond(Value("ack"));
        });
    // These seven share one kind of reply; with getServerFont, getPublicInfo and showBookDetail
    // they make up the ten names the store page loops over.
    for (const char* name : {"showBookList", "showSubject", "getBandList", "getStarPersondynamic",
                             "getStarBookComment", "goChildAssortmentPage", "goAssortBookList"}) {
      const std::string n = name;
      bridge->registerHandler(n, [this, n](const Value& data, ScriptBridge::ResponseCallback respond) {
        received.push_back(n);
        respond(Value("Response from product. " + n));
      });
    }
    bridge->registerHandler("getServerFont", [this](const Value&, ScriptBridge::ResponseCallback respond) {
      received.push_back("getServerFont");
      respond(Value(bundlePath() + "/FZLTKHK.TTF"));
    });
    bridge->registerHandler("getPublicInfo", [this](const Value&, ScriptBridge::ResponseCallback respond) {
      received.push_back("getPublicInfo");
      respond(Value("token=T0KEN&permanentId=P"));
    });
    bridge->registerHandler("showBookDetail", [this](const Value& data, ScriptBridge::ResponseCallback respond) {
      // The dictionary is used without a check because the store page passes one with a productId
      // to each of its ten named calls.
      received.push_back("showBookDetail " + data.dictionary()->get("productId").stringValue().utf8());
      // The page sends productId as the text '42'; intValue makes it a number, so the page gets
      // {"opened": 42}.
      respond(Value(Dictionary{{"opened", data.dictionary()->get("productId").intValue()}}));
    });
    // A data handler answers when its fetch comes back, later.
    bridge->registerHandler("ad_banner", [this](const Value& data, ScriptBridge::ResponseCallback respond) {
      received.push_back("ad_banner " + data.dictionary()->get("url").stringValue().utf8());
      // The responder is captured by value and so stays usable after the handler has returned. Its
      // answer is a text that merely looks like a JSON array.
      MainLoop::main().schedule(2.0, [respond] { respond(Value("[\"banner\"]")); });
    });
    // The page lies in the application package, so it may talk to the program without any
    // allowFolder call.
    pagePath = bundleFile("ios/iphone/store.html", kStorePage);
  }
  // Holds only the answers that have arrived so far, since each page callback adds its own key.
  std::string answers() { return js("JSON.stringify(answers)"); }

  std::shared_ptr<testing::RecordingDelegate> owner;
  Ref<ScriptBridge> bridge;
  std::vector<std::string> received;
  std::string pagePath;
};

TEST_F(ScriptBridgeTest, EveryHandlerAnswersItsOwnCallback) {
  loadURL(fileURLWithPath(pagePath));
  EXPECT_EQ(owner->events, (std::vector<std::string>{"should other " + fileURLWithPath(pagePath), "start",
                                                     "finish"}))
      << "the owner hears the web view through the bridge";
  // Ten named calls, ad_banner and one send make 12 messages.
  EXPECT_EQ(received.size(), 12u);
  EXPECT_NE(std::find(received.begin(), received.end(), "showBookDetail 42"), received.end());
  EXPECT_NE(std::find(received.begin(), received.end(), "default hello"), received.end());
  EXPECT_NE(std::find(received.begin(), received.end(), "ad_banner /h5/banner?x=1"), received.end());

  auto got = jsonParse(answers());
  // Has to stop the test here, as the next line dereferences both.
  ASSERT_TRUE(got && got->dictionary());
  const Dictionary a = *got->dictionary();
  EXPECT_EQ(a.count(), 11u) << "all but the data handler still fetching";
  EXPECT_EQ(a.get("getServerFont").stringValue(), bundlePath() + "/FZLTKHK.TTF");
  EXPECT_EQ(a.get("getPublicInfo").stringValue(), "token=T0KEN&permanentId=P");
  EXPECT_EQ(a.get("goAssortBookList").stringValue(), "Response from product. goAssortBookList");
  EXPECT_EQ(a.get("showBookDetail").dictionary()->get("opened").intValue(), 42);
  EXPECT_EQ(a.get("default").stringValue(), "ack");
  EXPECT_FALSE(a.contains("ad_banner"));

  // Matches the 2.0 that the ad_banner handler waits before it answers.
  advance(2.0);
  // Still a text with its brackets and quotes: an array would have read back as plain banner. This
  // shows that the answer is wrapped as JSON once and unwrapped once.
  EXPECT_EQ(js("answers.ad_banner"), "[\"banner\"]");
  EXPECT_EQ(web->scriptErrorCount(), 0u);
}

TEST_F(ScriptBridgeTest, ANameWithoutAHandlerIsDroppedUnlessTheDefaultTakesIt) {
  const std::string path = bundleFile("ios/iphone/unknown.html", R"(<html><body><script>
  var got = 'none';
  QVBridge.callHandler('nobodyHere', {n: 1}, function (a) { got = a; });
</script></body></html>)");
  // The same page is loaded once per setting; each load runs its script anew and sets `got` back
  // to 'none'.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    // The list outlives a pass, so what an earlier pass received must not be counted in the next.
    received.clear();
    bridge->setUnknownNamesGoToDefault(on);
    loadURL(fileURLWithPath(path));
    advance(1);
    // When on, the call falls through to the fixture's default handler, which answers "ack"; when
    // off, the page's callback never runs.
    EXPECT_EQ(js("got"), on ? "ack" : "none");
    EXPECT_EQ(received.size(), on ? 1u : 0u);
  }
}

TEST_F(ScriptBridgeTest, AnswersComeOnALaterTurn) {
  loadURL(fileURLWithPath(pagePath));
  // Empties the answers left from loading, then makes a call whose handler responds before
  // callHandler returns. The responder only posts a task, so the page must still see nothing.
  js("answers = {}; QVBridge.callHandler('getBandList', {}, function (a) { answers.now = a; });");
  EXPECT_EQ(answers(), "{}") << "not inside the page's own call";
  settle();
  EXPECT_EQ(js("answers.now"), "Response from product. getBandList");
}

TEST_F(ScriptBridgeTest, TheProgramCallsIntoThePage) {
  loadURL(fileURLWithPath(pagePath));
  std::vector<std::string> got;
  // The page's echo handler adds 1 to n, so 41 comes back as 42.
  bridge->callHandler("echo", Value(Dictionary{{"n", 41}}),
                      [&](const Value& v) { got.push_back(v.stringValue().utf8()); });
  bridge->send(Value("news"), [&](const Value& v) { got.push_back(v.stringValue().utf8()); });
  // The page registers no such name, yet the callback must still run, with nil, or the caller
  // would wait for ever.
  bridge->callHandler("missing", Value(), [&](const Value& v) { got.push_back(v.isNil() ? "nil" : "?"); });
  // callPage has only posted its tasks so far; none has reached the page.
  EXPECT_TRUE(got.empty());
  settle();
  // The order is checked too: answers come in the order the calls were made.
  EXPECT_EQ(got, (std::vector<std::string>{"42", "page got news", "nil"}));
}

TEST_F(ScriptBridgeTest, OnlyAllowedOriginsAreHeard) {
  // The same page served by a host nobody allowed: its messages are dropped.
  server().reply("GET", "/store.html", net::testing::Reply::text(kStorePage));
  loadURL(serverURL("/store.html"));
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(answers(), "{}");
  EXPECT_TRUE(logsContain("dropped"));
  // This text is part of the fixture's getPublicInfo reply, so finding it would mean that an
  // answer had been logged.
  expectNoSecretInLogs({"T0KEN"});

  // Given with a path on purpose: allowOrigin keeps only the origin.
  bridge->allowOrigin(serverURL("/"));
  // Dropped messages are not kept for later, so the page has to be loaded again to send its 12
  // anew.
  loadURL(serverURL("/store.html"));
  EXPECT_EQ(received.size(), 12u) << "an allowed web host is heard";

  struct Case {
    std::string url;
    bool allowed;
  };
  // The second address starts with the package's folder but leaves it through "..", so it must be
  // judged by its resolved path. The fourth shows that an allowed host is allowed for other paths
  // too, and the fifth that the same host name or address is not enough when the port is not
  // listed.
  const Case cases[] = {
      {fileURLWithPath(bundlePath() + "/ios/iphone/a.html"), true},
      {fileURLWithPath(bundlePath() + "/../outside.html"), false},
      {fileURLWithPath(home() + "/Documents/a.html"), false},
      {serverURL("/other/page.html"), true},
      {"http://127.0.0.1:1/store.html", false},
      {"about:blank", false},
      {"loginsuccess://x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge->isAllowedURL(c.url), c.allowed) << c.url;
}

TEST_F(ScriptBridgeTest, AnAnswerNeverReachesALaterPage) {
  // Keeps the responder past its handler's return, to play a handler that answers only after the
  // page has changed.
  ScriptBridge::ResponseCallback held;
  bridge->registerHandler("getUserToken", [&](const Value&, ScriptBridge::ResponseCallback respond) {
    held = respond;
  });
  const std::string asker = bundleFile("ios/iphone/asker.html",
                                       "<script>var got = 'none';"
                                       "QVBridge.callHandler('getUserToken', null, function (t) { got = t; });"
                                       "</script>");
  // Takes the later page's call and leaves it open, so its callback is still waiting when the held
  // answer is given.
  bridge->registerHandler("neverAnswers", [](const Value&, ScriptBridge::ResponseCallback) {});
  // The later page waits on a callback of the same number as the first.
  const std::string later = bundleFile("ios/iphone/later.html",
                                       "<script>var got = 'none';"
                                       "QVBridge.callHandler('neverAnswers', null, function (t) { got = t; });"
                                       "</script>");
  loadURL(fileURLWithPath(asker));
  // Shows that the first page's call did reach its handler; calling an empty std::function below
  // would throw.
  ASSERT_TRUE(held);
  loadURL(fileURLWithPath(later));
  // The responder still carries the first page's generation. Its task finds another one in the web
  // view and gives up before calling the page.
  held(Value("SECRET-TOKEN"));
  settle();
  // Were the answer matched by callback number alone, the later page's waiting callback would take
  // it and `got` would hold the token.
  EXPECT_EQ(js("got"), "none") << "the page that asked is gone";
  EXPECT_EQ(web->scriptErrorCount(), 0u);
}

}  // namespace
}  // namespace pf::ui::web
