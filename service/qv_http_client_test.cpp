/*
 * Drives the shared HTTP client against a local test server and checks both ends: what the server
 * recorded, and which block ran with which values. The fixture bundles a version configuration,
 * makes a fresh client from it and offers helpers that send a request and run the main loop until
 * an Outcome has been filled in by a block. Replies are scripted on the server by action, or by
 * method and path, before the request that is to meet them. Results and errors are compared as
 * texts with sorted keys. The later tests use a second fixture, built on the first, which also
 * records progress fractions and looks at the files a transfer leaves behind.
 */
#include "service/qv_http_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/json.h"
#include "platform/runtime/main_loop.h"
#include "platform/net/testing/test_server.h"
#include "platform/core/data.h"
#include "platform/system/file_manager.h"
#include "platform/system/reachability.h"
#include "platform/system/user_defaults.h"
#include "platform/system/screen.h"
#include "platform/testing/platform_test.h"

namespace {

using pf::testing::FailKind;
using pf::testing::RecordedRequest;
using pf::testing::Reply;
using Pairs = pf::net::testing::Pairs;

// What a request reported, as the main loop saw it.
struct Outcome {
  // Empty means that nothing has been reported yet, which is the state the wait helpers watch for.
  std::string block;  // "", "completed" or "failed"
  pf::Value result;
  pf::Value error;
  pf::Dictionary userInfo;

  // The block keeps a pointer to this Outcome, so the object must stay alive and at the same
  // address until the request has reported. That is why the helpers wait first and return a copy
  // afterwards.
  QVHTTPClient::CompletedBlock completed() {
    return [this](pf::net::Request& request, const pf::Value& r, const pf::Value& e) {
      EXPECT_TRUE(pf::MainLoop::isMainThread());
      block = "completed";
      result = r;
      error = e;
      userInfo = request.userInfo();
    };
  }
  // Leaves the result nil and wraps the dictionary in a Value, so a failure's {code} goes through
  // describe() just as a completion's error does.
  QVHTTPClient::FailedBlock failed() {
    return [this](pf::net::Request& request, const pf::Dictionary& e) {
      block = "failed";
      error = pf::Value(e);
      userInfo = request.userInfo();
    };
  }
};

// Gives a text that does not depend on key order. A text value keeps its JSON quotes, so a body
// abc reads "abc" with the quotes, and cannot be mistaken for nil, which is written bare. A value
// that has no JSON form falls back to its description.
std::string describe(const pf::Value& value) {
  if (value.isNil()) return "nil";
  return pf::jsonString(value, {.sortedKeys = true}).value_or(value.description());
}

class QVHTTPClientTest : public pf::testing::PlatformTest {
 protected:
  // The base set-up has to run first, because configure() uses the server address and the bundle
  // the platform harness provides.
  void SetUp() override {
    PlatformTest::SetUp();
    configure(serverURL("/service"));
  }

  // A version configuration on the test set naming `serviceURL`, and a
  // client made from it.
  void configure(const std::string& serviceURL) {
    // The flag "0" selects the test address. The production host ends in .invalid, a reserved name
    // that never resolves, so choosing the wrong address makes a request fail instead of reaching
    // a real host. The channel, version and activity values come back in commonPairs(); change
    // them in both places.
    pf::Dictionary config{{IS_ONLINE_FLAG, "0"},
                          {HTTP_ONLINE_URL, "http://production.invalid/service"},
                          {CHANNLE_ID, "channel-7"},
                          {CLIENT_VERSION_NO, "2.3.1"},
                          {SERVER_VERSION_NO, "5"},
                          {ACTIVITY_ID, "act-9"},
                          {UPDATE_FLAG, "1"}};
    // With an empty argument the key is left out altogether, which gives a client that has no
    // service address.
    if (!serviceURL.empty()) config.set(HTTP_TEST_URL, serviceURL);
    bundlePlist(kVersionConfigFileName, pf::Value(config));
    // The order matters: the file is bundled, then read into the version manager, and only then is
    // the old client dropped and a new one made. The client builds its common parameters and
    // address once, so one made earlier would keep the previous configuration.
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
    client_ = QVHTTPClient::defaultClient();
    ASSERT_TRUE(client_);
  }

  // Needs no new client, since the token is not among the parameters the client stores when it is
  // made.
  void setToken(const std::string& token) {
    QVGlobal::setToken(token);
  }

  // Blocks run on the main loop, so the test has to keep that loop turning while it waits. Returns
  // false when no block ran in time.
  bool waitFor(const Outcome& outcome) {
    return runUntil([&outcome] { return !outcome.block.empty(); });
  }

  // Passes an empty address because the configured service address takes precedence over the
  // caller's. Returns once one of the two blocks has run.
  Outcome post(const pf::Dictionary& params, const pf::Value& userInfo = pf::Value()) {
    Outcome outcome;
    client_->POST_userInfo_params_completed_failed("", userInfo, params, outcome.completed(),
                                                   outcome.failed());
    // An EXPECT rather than an ASSERT, because ASSERT macros return without a value and so cannot
    // be used in a function that returns an Outcome.
    EXPECT_TRUE(waitFor(outcome)) << failureContext();
    return outcome;
  }

  Outcome get(const pf::Dictionary& params) {
    Outcome outcome;
    client_->GET_userInfo_params_completed_failed("", pf::Value(), params, outcome.completed(),
                                                  outcome.failed());
    EXPECT_TRUE(waitFor(outcome)) << failureContext();
    return outcome;
  }

  pf::Ref<QVHTTPClient> client_;
};

// The fourteen common pairs on the harness's fixed device and the
// fixture's configuration. The serial number and the permanent id are the
// device identity's own; they are only checked to be the ones it hands out.
Pairs commonPairs() {
  // Pairs is an ordered list, so comparing against it checks the order on the wire as well as the
  // values. Adding, removing or moving a common parameter means changing this list.
  return {
      {"resolution", "640 * 1136"},
      {"macAddr", "025156000001"},
      {"clientOs", "iOS7.1"},
      {"deviceSerialNo", QVUtility::getSecureUDID()},
      {"deviceType", "iphoneiap"},
      {"permanentId", QVUtility::getPermanentId()},
      {"mobileType", "iPhone"},
      {"osVersionNo", "iOS"},
      {"channelId", "channel-7"},
      {"clientVersionNo", "2.3.1"},
      {"serverVersionNo", "5"},
      {"activityId", "act-9"},
      {"type", "1"},
      {"returnType", "json"},
  };
}

// Takes the head by value, so the caller's list is left alone and calls can be nested: {id} with
// the common pairs, then with {from, token}, gives 1 + 14 + 2 = 17 pairs.
Pairs withTail(Pairs head, const Pairs& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// ---- What goes onto the wire ----

TEST_F(QVHTTPClientTest, PostSendsCommonPairsThenCallersThenToken) {
  // The token is set before the request is made, because that is when the client reads it.
  setToken("tok-1");
  replyJSON("getBook", pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}});
  // bookId is given as a number to show that it is sent as the text "42". The user info travels
  // with the request object and is not part of the form.
  const Outcome outcome = post(pf::Dictionary{{"action", "getBook"}, {"bookId", 42}},
                               pf::Dictionary{{"screen", "shelf"}});
  ASSERT_EQ(outcome.block, "completed");
  EXPECT_EQ(outcome.userInfo.get("screen"), pf::Value("shelf"));

  const auto request = lastRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->path, "/service");
  EXPECT_NE(request->header("Content-Type").value_or("").find("multipart/form-data"),
            std::string::npos);
  // The expected pairs take both identifiers from the same functions that supply the device
  // identity, so an empty or malformed one could match itself. These two checks look at the values
  // separately.
  EXPECT_TRUE(QVUtility::getSecureUDID().starts_with("iOS_"));
  EXPECT_FALSE(QVUtility::getPermanentId().empty());
  // Comparing the whole form also rules out extra fields: 14 common pairs, the caller's two and
  // the token, 17 in all and in that order.
  EXPECT_EQ(request->form,
            withTail(commonPairs(), {{"action", "getBook"}, {"bookId", "42"}, {"token", "tok-1"}}));
}

TEST_F(QVHTTPClientTest, CallerValuesReplaceCommonOnesAndTheClientsTokenReplacesTheCallers) {
  setToken("tok-2");
  // The caller's token stands before "action" here, so finding the token at the end shows that it
  // was moved as well as replaced.
  const Outcome outcome =
      post(pf::Dictionary{{"deviceType", "android"}, {"token", "forged"}, {"action", "x"}});
  ASSERT_EQ(outcome.block, "completed");
  const auto request = lastRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->formValue("deviceType"), "android");
  EXPECT_EQ(request->formValue("token"), "tok-2");
  ASSERT_FALSE(request->form.empty());
  EXPECT_EQ(request->form.back(), (std::pair<std::string, std::string>{"token", "tok-2"}));
  // Counts the fields named token, each match adding 1. A second field carrying the caller's value
  // would pass a check that looks at the last pair alone.
  size_t tokens = 0;
  for (const auto& pair : request->form) tokens += pair.first == "token";
  EXPECT_EQ(tokens, 1u);
}

// The address is checked as built and again as the server parsed it, so an escaping mistake and a
// decoding mistake show up separately.
TEST_F(QVHTTPClientTest, GetPutsEveryPairInTheQueryEndingWithTheToken) {
  Outcome outcome;
  // Keeps the returned request, because the address it was built with is read from it after the
  // reply.
  auto request = client_->GET_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", "x"}, {"q", "a b"}}, outcome.completed(),
      outcome.failed());
  ASSERT_TRUE(waitFor(outcome)) << failureContext();
  // No login: the token goes out empty and the address ends with "&".
  const std::string& url = request->url();
  // Every pair is written as key=value& and the last one keeps its "&", so an empty token ends the
  // address with "token=&". The space in "a b" becomes %20.
  EXPECT_TRUE(url.ends_with("&action=x&q=a%20b&token=&")) << url;
  // The resolution "640 * 1136" shows that the asterisk is escaped too, as %2A, between two spaces
  // written %20.
  EXPECT_TRUE(url.starts_with(serverURL("/service?resolution=640%20%2A%201136&"))) << url;

  const auto recorded = lastRequest();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->method, "GET");
  // The closing "&" must not turn into an additional empty pair when the query is read back.
  EXPECT_EQ(recorded->query,
            withTail(commonPairs(), {{"action", "x"}, {"q", "a b"}, {"token", ""}}));
}

// Without escaping, q=a&b=c would arrive as two pairs, q=a and b=c, and the plus sign in 1+1%
// could be read back as a space. The key k=y and the token hold separators as well, since keys and
// the token need the same treatment as values.
TEST_F(QVHTTPClientTest, GetValuesHoldingSeparatorsArriveAsOneValue) {
  setToken("t&k=1");
  get(pf::Dictionary{{"action", "search"}, {"q", "a&b=c"}, {"p", "1+1%"}, {"k=y", "v"}});
  const auto recorded = lastRequest();
  ASSERT_TRUE(recorded);
  // The last five pairs are the caller's four and the token; the common ones in front are checked
  // by other tests.
  const Pairs tail(recorded->query.end() - 5, recorded->query.end());
  EXPECT_EQ(tail, (Pairs{{"action", "search"}, {"q", "a&b=c"}, {"p", "1+1%"}, {"k=y", "v"},
                         {"token", "t&k=1"}}));
}

TEST_F(QVHTTPClientTest, H5GetJoinsTheQueryToThePageAddressAfterAnAmpersand) {
  setToken("tok-3");
  Outcome outcome;
  // The page address already carries "?id=5", which is what makes joining with "&" yield a valid
  // query.
  auto request = client_->H5GET_userInfo_params_completed_failed(
      serverURL("/page?id=5"), pf::Value(), pf::Dictionary{{"from", "2"}}, outcome.completed(),
      outcome.failed());
  ASSERT_TRUE(waitFor(outcome)) << failureContext();
  EXPECT_TRUE(request->url().starts_with(serverURL("/page?id=5&resolution="))) << request->url();
  const auto recorded = lastRequest();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->path, "/page");
  // The page's own pair stays in front, then come the common pairs, the caller's pair and the
  // token.
  EXPECT_EQ(recorded->query,
            withTail(withTail({{"id", "5"}}, commonPairs()), {{"from", "2"}, {"token", "tok-3"}}));
}

// A token is set so that, if this kind of GET did send one, it would show in the recorded query.
TEST_F(QVHTTPClientTest, PlainGetSendsNoQueryAndNoToken) {
  setToken("tok-4");
  Outcome outcome;
  client_->GET_userInfo_completed_failed("", pf::Value(), outcome.completed(), outcome.failed());
  ASSERT_TRUE(waitFor(outcome)) << failureContext();
  const auto recorded = lastRequest();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->path, "/service");
  EXPECT_TRUE(recorded->query.empty());
}

// One client serves both requests, with the token set in between, so a token remembered from the
// first request would show in the second. The token is the last pair, which is why back() finds
// it.
TEST_F(QVHTTPClientTest, TheTokenIsReadForEveryRequest) {
  get(pf::Dictionary{{"action", "a"}});
  setToken("later");
  get(pf::Dictionary{{"action", "b"}});
  const auto all = requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].query.back().second, "");
  EXPECT_EQ(all[1].query.back().second, "later");
}

// ---- Replies ----

struct ReplyCase {
  // One row of the reply table. The expected result and error are already in the form describe()
  // gives, so a text body is written with its quotes.
  const char* name;
  bool isGet;
  // A function rather than a ready reply, because it runs just before its own request and replaces
  // what the previous row scripted for the same action.
  std::function<void()> script;  // scripts the action "act"
  const char* block;
  std::string result;  // describe() of the result
  std::string error;   // describe() of the error dictionary
};

TEST_F(QVHTTPClientTest, EachReplyReachesTheRightBlockWithItsResultAndError) {
  // Its keys are in sorted order, so the same text serves as the body sent and as the expected
  // description of the decoded object.
  const std::string okData = R"({"data":{"n":1},"status":{"code":0}})";
  // The rows sit on the edges between outcomes. 400 carries no error while 401 gives 5; JSON sent
  // with 201 stays text, because only a 200 body is decoded; a code given as the text "12" is
  // reported as the number 12. For a GET, abc and [1] give different codes: the first does not
  // parse, the second parses but is not an object.
  const std::vector<ReplyCase> cases = {
      {"code 0 with data", false, [&] { replyJSONText("act", okData); }, "completed",
       okData, "nil"},
      {"code 12 as text", false,
       [this] { replyJSONText("act", R"({"status":{"code":"12","message":"no"}})"); },
       "completed", R"({"status":{"code":"12","message":"no"}})", R"({"code":12})"},
      {"no status", false, [this] { replyJSONText("act", R"({"data":[]})"); }, "completed",
       R"({"data":[]})", "nil"},
      {"status without code", false, [this] { replyJSONText("act", R"({"status":{}})"); },
       "completed", R"({"status":{}})", "nil"},
      {"abc with 200", false, [this] { replyStatus("act", 200, "abc"); }, "completed",
       R"("abc")", R"({"code":4})"},
      {"JSON array with 200", false, [this] { replyJSONText("act", "[1]"); }, "completed",
       R"("[1]")", R"({"code":4})"},
      {"500 page", false, [this] { replyStatus("act", 500, "<h1>oops</h1>"); }, "completed",
       R"("<h1>oops</h1>")", R"({"code":5})"},
      {"401 without a challenge", false, [this] { replyStatus("act", 401, "who"); },
       "completed", R"("who")", R"({"code":5})"},
      {"401 with a challenge", false,
       [this] {
         // The challenge header is the difference from the row before. With it the 401 is treated
         // as an authentication failure and reaches the failure block with -1, and the body is not
         // handed over.
         Reply reply = Reply::text("who", 401);
         reply.headers = {{"WWW-Authenticate", "Basic realm=\"books\""}};
         server().replyToAction("act", reply);
       },
       "failed", "nil", R"({"code":-1})"},
      {"400 page", false, [this] { replyStatus("act", 400, "bad"); }, "completed",
       R"("bad")", "nil"},
      {"empty body", false, [this] { replyStatus("act", 200, ""); }, "completed", "nil",
       "nil"},
      {"empty 500 page", false, [this] { replyStatus("act", 500, ""); }, "completed", "nil",
       R"({"code":5})"},
      {"201 JSON", false, [this] { replyJSONText("act", R"({"status":{"code":3}})", 201); },
       "completed", R"("{\"status\":{\"code\":3}}")", "nil"},
      {"connection dropped", false, [this] { failWith("act", FailKind::ConnectionDropped); },
       "failed", "nil", R"({"code":0})"},
      // A redirected POST comes back as a GET without the form, so the loop
      // is scripted for requests without an action too.
      {"redirect loop", false,
       [this] {
         Reply loop;
         loop.redirectLoop = true;
         server().replyToAction("act", loop);
         // This default stays in place for the remaining rows. They are unaffected because each of
         // them scripts "act" for itself.
         server().setDefaultReply(loop);
       },
       "failed", "nil", R"({"code":-1})"},
      {"time-out", false,
       [this] {
         // Shortens the quiet limit so that the stalled reply fails after half a second instead of
         // ten.
         client_->setPostTimeOutSeconds(0.5);
         failWith("act", FailKind::Timeout);
       },
       "failed", "nil", R"({"code":1})"},
      // GET hands back the object whatever the status and envelope say.
      {"GET code 12", true, [this] { replyJSONText("act", R"({"status":{"code":12}})", 500); },
       "completed", R"({"status":{"code":12}})", "{}"},
      {"GET not JSON", true, [this] { replyStatus("act", 200, "abc"); }, "completed", "nil",
       pf::format(R"({"code":%d,"message":"pf.json"})", pf::kJsonSyntaxError)},
      {"GET JSON array", true, [this] { replyJSONText("act", "[1]"); }, "completed", "nil",
       pf::format(R"({"code":%d,"message":"pf.json"})", pf::kJsonUnsupportedValue)},
      {"GET empty body", true, [this] { replyStatus("act", 200, ""); }, "completed", "nil",
       "{}"},
      {"GET redirect loop", true, [this] { failWith("act", FailKind::RedirectLoop); },
       "failed", "nil", R"({"code":-1})"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before the script, which may shorten the limit for its own row; resetting it here
    // keeps that from reaching the next row.
    client_->setPostTimeOutSeconds(QVHTTPClient::kDefaultPostTimeOutSeconds);
    c.script();
    Outcome outcome;
    const pf::Dictionary params{{"action", "act"}};
    if (c.isGet) {
      client_->GET_userInfo_params_completed_failed("", pf::Value(), params, outcome.completed(),
                                                    outcome.failed());
    } else {
      client_->POST_userInfo_params_completed_failed("", pf::Value(), params, outcome.completed(),
                                                     outcome.failed());
    }
    // Blocks run later on the main loop, never inside the request call.
    EXPECT_EQ(outcome.block, "");
    ASSERT_TRUE(waitFor(outcome)) << failureContext();
    EXPECT_EQ(outcome.block, c.block);
    EXPECT_EQ(describe(outcome.result), c.result);
    EXPECT_EQ(describe(outcome.error), c.error);
  }
}

// A POST into a file: a 200 body, whatever it holds, goes into the file
// and the completion gets its path; any other reply reaches the blocks as
// a POST's does, and leaves no file.
TEST_F(QVHTTPClientTest, ALongReplyIsDecodedOffTheMainThreadAndItsBlockGetsTheValues) {
  // A list of 4,000 messages' worth of records: far past what is decoded in
  // place.
  std::string list;
  // A comma goes before each record but the first. A record takes 20 bytes plus the digits of its
  // number, the two Chinese characters counting for six, so 4,000 records and their commas come to
  // 98,889 bytes, against a threshold of 65,536.
  for (int i = 0; i < 4000; ++i) list += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"t":"消息"})";
  const std::string okData = R"({"data":[)" + list + R"(],"status":{"code":0}})";
  const std::string codeData = R"({"data":[)" + list + R"(],"status":{"code":7}})";
  // The tags add 7 bytes to a filler as long as the threshold, so this page is 65,543 bytes and
  // only just counts as a long reply.
  const std::string notJSON = "<p>" + std::string(QVHTTPClient::kDecodeInPlaceMaxBytes, 'x') + "</p>";
  ASSERT_GT(okData.size(), QVHTTPClient::kDecodeInPlaceMaxBytes);
  // The hook runs on the decoding thread while the list is read on the test's own, so both sides
  // take this lock.
  std::mutex mutex;
  std::vector<bool> decodedOnMain;
  // The hook refers to local variables of this test, so it has to be removed before they go out of
  // scope.
  QVHTTPClient::setLongReplyDecodeHookForTesting([&] {
    std::lock_guard<std::mutex> lock(mutex);
    decodedOnMain.push_back(pf::MainLoop::isMainThread());
  });
  struct Case {
    const char* what;
    bool get;
    std::string body;
    std::string result;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a POST's list", false, okData, okData, "nil"},
      {"a POST's list with a code", false, codeData, codeData, R"({"code":7})"},
      {"a POST's long page", false, notJSON, pf::jsonString(pf::Value(notJSON)).value_or(""), R"({"code":4})"},
      {"a GET's list", true, okData, okData, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    replyJSONText("act", c.body);
    const Outcome outcome = c.get ? get({{"action", "act"}}) : post({{"action", "act"}});
    EXPECT_EQ(outcome.block, "completed");
    // The expected text is parsed and described again, so both sides end up with the same key
    // order and escaping, for the objects as well as for the quoted page text.
    EXPECT_EQ(describe(outcome.result), describe(pf::jsonParse(c.result).value_or(pf::Value(c.result))));
    EXPECT_EQ(describe(outcome.error), c.error);
  }
  QVHTTPClient::setLongReplyDecodeHookForTesting(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  // Comparing whole vectors checks two things at once: the hook ran once for each of the four
  // replies, and never on the main thread.
  EXPECT_EQ(decodedOnMain, std::vector<bool>(cases.size(), false)) << "each long reply decoded off the main thread";
}

// Runs each row against the same path with a bound of 2,000 bytes and checks the block's values
// and the file separately, since a reply handed to the block must not leave a file as well.
TEST_F(QVHTTPClientTest, APostIntoAFileWritesA200BodyThereAndHandsOtherRepliesOver) {
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* block;
    std::string fileText;  // "" when no file is left
    std::string result;
    std::string error;
  };
  // The envelope's code is 12, yet the expected error is nil: a body written to a file is not
  // decoded, so its code goes unread. The same request as a plain POST would report {code: 12}.
  const std::string body = R"({"data":{"n":1},"status":{"code":12}})";
  const std::string path = home() + "/replies/reply.json";
  const std::string pathResult = describe(pf::Value(path));
  const std::vector<Case> cases = {
      {"JSON with code 12", [&] { replyJSONText("act", body); }, "completed", body, pathResult, "nil"},
      {"abc with 200", [this] { replyStatus("act", 200, "abc"); }, "completed", "abc", pathResult, "nil"},
      {"500 page", [this] { replyStatus("act", 500, "<h1>oops</h1>"); }, "completed", "",
       R"("<h1>oops</h1>")", R"({"code":5})"},
      {"past the bound", [this] { replyStatus("act", 200, std::string(3000, 'x')); }, "failed", "", "nil",
       R"({"code":-1})"},
      {"connection dropped", [this] { failWith("act", FailKind::ConnectionDropped); }, "failed", "", "nil",
       R"({"code":0})"},
  };
  // The destination folder is made up front, so the rows depend only on the reply and not on who
  // creates folders.
  ASSERT_TRUE(pf::FileManager::createDirectory(home() + "/replies", true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous row wrote, so that a file found afterwards, or its absence,
    // belongs to this row.
    pf::FileManager::removeItem(path);
    c.script();
    Outcome outcome;
    // The bound of 2,000 lets the short bodies through and stops the 3,000-byte one, which fails
    // with -1.
    client_->POSTIntoFile_userInfo_params_writeTo_completed_failed(
        "", pf::Dictionary{{"who", "test"}}, pf::Dictionary{{"action", "act"}}, path, 2000, outcome.completed(),
        outcome.failed());
    ASSERT_TRUE(waitFor(outcome)) << failureContext();
    EXPECT_EQ(outcome.block, c.block);
    EXPECT_EQ(describe(outcome.result), c.result);
    EXPECT_EQ(describe(outcome.error), c.error);
    EXPECT_EQ(outcome.userInfo.get("who"), pf::Value("test"));
    if (c.fileText.empty()) {
      EXPECT_FALSE(pf::FileManager::fileExists(path));
    } else {
      auto written = pf::Data::contentsOfFile(path);
      ASSERT_TRUE(written);
      EXPECT_EQ(std::string(written->view()), c.fileText);
    }
  }
  // An empty path yields a null request. It is turned away rather than taken as a plain POST,
  // which is what the private post() does when it is given no file path.
  EXPECT_EQ(client_->POSTIntoFile_userInfo_params_writeTo_completed_failed("", pf::Value(), {}, "", 0, nullptr,
                                                                          nullptr),
            nullptr);
}

// Starts a server only to learn a port and then stops it, so the address is well formed but
// nothing listens there and the connection is refused.
TEST_F(QVHTTPClientTest, AClosedPortFailsWithCodeZero) {
  pf::net::testing::TestServer closed;
  ASSERT_TRUE(closed.start());
  const std::string address = closed.url("/service");
  closed.stop();
  configure(address);
  for (bool isGet : {false, true}) {
    Outcome outcome = isGet ? get(pf::Dictionary{{"action", "a"}}) : post(pf::Dictionary{});
    EXPECT_EQ(outcome.block, "failed");
    EXPECT_EQ(describe(outcome.error), R"({"code":0})");
  }
}

TEST_F(QVHTTPClientTest, WithoutAServiceAddressRequestsFailWithCodeZero) {
  // An address that is missing and one with a scheme other than http or https must end the same
  // way: the client stores "" and the request fails through its block instead of being sent.
  for (const std::string& address : {std::string(), std::string("file:///etc/passwd")}) {
    SCOPED_TRACE(address);
    configure(address);
    EXPECT_EQ(client_->serviceURL(), "");
    Outcome posted = post(pf::Dictionary{{"action", "a"}});
    EXPECT_EQ(posted.block, "failed");
    EXPECT_EQ(describe(posted.error), R"({"code":0})");
    Outcome fetched = get(pf::Dictionary{{"action", "a"}});
    EXPECT_EQ(fetched.block, "failed");
    EXPECT_EQ(describe(fetched.error), R"({"code":0})");
  }
  // The caller's address stands in when the configuration has none.
  Outcome outcome;
  // The client left by the loop's last pass has no service address, so the address given here is
  // the one used.
  client_->POST_userInfo_params_completed_failed(serverURL("/fallback"), pf::Value(),
                                                 pf::Dictionary{}, outcome.completed(),
                                                 outcome.failed());
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_EQ(outcome.block, "completed");
  ASSERT_TRUE(lastRequest());
  EXPECT_EQ(lastRequest()->path, "/fallback");
}

TEST_F(QVHTTPClientTest, ParserErrorCodeMapsEveryFailureKind) {
  using K = pf::net::FailureKind;
  // The table is written by hand, so a new failure kind needs a row here. The last row stands for
  // no failure at all, which gives -1 and not 0.
  const std::vector<std::pair<std::optional<K>, int>> cases = {
      {K::kConnection, 0},     {K::kTimedOut, 1},     {K::kAuthentication, -1},
      {K::kCancelled, 0},      {K::kBadRequest, 0},   {K::kInternal, 0},
      {K::kCredentials, -1},   {K::kFileMove, -1},    {K::kRedirections, -1},
      {K::kOther, -1},         {std::nullopt, -1},
  };
  for (const auto& [kind, code] : cases) {
    EXPECT_EQ(QVHTTPClient::parserErrorCode(kind), code)
        << (kind ? pf::net::failureKindName(*kind) : "none");
  }
}

// ---- Parameters ----

TEST(QVHTTPClientBuildParameters, StopsAtTheFirstMissingKeyOrValue) {
  // The lists live only as long as the call that takes them, so each case
  // holds the text of what was built.
  auto built = [](std::initializer_list<pf::Value> pairs) {
    // Starts with an entry of its own to show that the result replaces the dictionary's contents.
    // None of the expected texts holds "stale".
    pf::Dictionary out{{"stale", 1}};
    QVHTTPClient::buildParameters(&out, pairs);
    return describe(pf::Value(out));
  };
  // In the first row the nil value drops "userName" and ends the walk, so "x" and "y" are not
  // reached. In {"a", 1, "b"} the last key has no value and is dropped. The number 7 is not a text
  // and stops the walk just as a nil key does.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {built({"action", "login", "userName", nullptr, "x", "y"}), R"({"action":"login"})"},
      {built({"a", "1", nullptr, "2", "b", "3"}), R"({"a":"1"})"},
      {built({"a", "1", "a", "2"}), R"({"a":"2"})"},
      {built({"a", 1, "b"}), R"({"a":1})"},
      {built({"a", "1", 7, "x"}), R"({"a":"1"})"},
      {built({}), "{}"},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

// ---- The registry ----

TEST_F(QVHTTPClientTest, CancellingAKeyCancelsOnlyTheRequestRegisteredLast) {
  // The one-second delay keeps the first request running while the registry changes take effect; a
  // reply that came at once could finish before the cancellation and prove nothing.
  Reply slow = Reply::text(R"({"status":{"code":0}})");
  slow.delaySeconds = 1;
  server().replyToAction("slow", slow);
  failWith("stalled", FailKind::Timeout);

  Outcome first, second, bystander;
  auto r1 = client_->POST_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", "slow"}}, first.completed(), first.failed());
  auto r2 = client_->POST_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", "stalled"}}, second.completed(), second.failed());
  client_->setRequest_forKey(r1, "shelf");
  // Takes over the key from r1, which goes on running but can no longer be reached through
  // "shelf".
  client_->setRequest_forKey(r2, "shelf");
  client_->cancelRequestForKey("shelf");
  // Unknown and nil keys change nothing.
  client_->cancelRequestForKey("never-registered");
  client_->cancelRequestForKey(std::nullopt);
  client_->setRequest_forKey(nullptr, "shelf");

  ASSERT_TRUE(runUntil([&] { return !first.block.empty() && !second.block.empty(); }))
      << failureContext();
  EXPECT_EQ(second.block, "failed");
  // The code tells the cancellation from the time-out this stalled request would otherwise meet,
  // which would give 1.
  EXPECT_EQ(describe(second.error), R"({"code":0})");
  EXPECT_EQ(first.block, "completed");
  EXPECT_EQ(describe(first.error), "nil");

  // A key forgotten with removeRequestForKey cancels nothing afterwards.
  failWith("stalled2", FailKind::Timeout);
  Reply slow2 = slow;
  server().replyToAction("slow2", slow2);
  auto r3 = client_->POST_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", "slow2"}}, bystander.completed(),
      bystander.failed());
  // The three calls only queue their changes, but changes queued from one thread run in order. The
  // removal is therefore done before the cancellation looks up the key, finds nothing, and the
  // request completes.
  client_->setRequest_forKey(r3, "reader");
  client_->removeRequestForKey("reader");
  client_->cancelRequestForKey("reader");
  ASSERT_TRUE(waitFor(bystander)) << failureContext();
  EXPECT_EQ(bystander.block, "completed");
}

// ---- Lifecycle ----

TEST_F(QVHTTPClientTest, CleanUpThenDefaultClientMakesANewClientFromTheCurrentConfiguration) {
  // Holding this reference keeps the old client alive, so the new one cannot be given the same
  // address and the inequality below means two distinct objects.
  const auto before = QVHTTPClient::defaultClient();
  EXPECT_EQ(before, client_);
  // The change is made through one handle and read through the other, which works because both
  // refer to the client's own dictionary.
  before->getDefaultParameters().set("channelId", "changed");
  EXPECT_EQ(client_->defaultParams().get("channelId"), pf::Value("changed"))
      << "the default parameters are the client's own dictionary";

  configure(serverURL("/other"));
  EXPECT_NE(client_, before);
  // The channel is back to the configured value, so the new client built its own parameters and
  // did not take over the changed ones.
  EXPECT_EQ(client_->defaultParams().get("channelId"), pf::Value("channel-7"));
  EXPECT_EQ(client_->serviceURL(), serverURL("/other"));
  EXPECT_EQ(QVHTTPClient::getDefaultURL(), serverURL("/other"));
}

TEST_F(QVHTTPClientTest, TheProductionAddressIsChosenOnlyByTheFlagOne) {
  // The flag is compared as text: "01" and "true" select the test address just as "0" does.
  for (const char* flag : {"1", "01", "true"}) {
    pf::Dictionary config{{IS_ONLINE_FLAG, flag},
                          {HTTP_ONLINE_URL, "http://online.example/s"},
                          {HTTP_TEST_URL, "http://test.example/s"}};
    // Sets the version manager directly and makes no new client, because getDefaultURL() is static
    // and reads the configuration when called.
    QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(config));
    EXPECT_EQ(QVHTTPClient::getDefaultURL(),
              std::string(flag) == "1" ? "http://online.example/s" : "http://test.example/s")
        << flag;
  }
}

// The resolution is worked out when a client is made, so the screen has to be gone before
// configure() makes the new one.
TEST_F(QVHTTPClientTest, ResolutionFallsBackWithoutAScreen) {
  pf::Screen::removeMainScreen();
  configure(serverURL("/service"));
  EXPECT_EQ(client_->defaultParams().get("resolution"), pf::Value("320 * 480"));
}

// ---- Reachability ----

TEST_F(QVHTTPClientTest, ReachabilityFollowsThePlatform) {
  using S = pf::Reachability::Status;
  struct Case {
    S wifi, internet;
    bool viaWiFi, viaWWAN, connected;
  };
  // The first row has viaWWAN true over Wi-Fi, since the internet is reachable that way too. In
  // the third the internet is unreachable, so viaWWAN is false, yet Wi-Fi alone is enough to count
  // as connected.
  const std::vector<Case> cases = {
      {S::ReachableViaWiFi, S::ReachableViaWiFi, true, true, true},
      {S::NotReachable, S::ReachableViaWWAN, false, true, true},
      {S::ReachableViaWiFi, S::NotReachable, true, false, true},
      {S::NotReachable, S::NotReachable, false, false, false},
  };
  for (const Case& c : cases) {
    pf::Reachability::setStatusForTesting(c.wifi, c.internet);
    EXPECT_EQ(QVHTTPClient::isConnectedViaWiFi(), c.viaWiFi);
    EXPECT_EQ(QVHTTPClient::isConnectedViaWWAN(), c.viaWWAN);
    EXPECT_EQ(QVHTTPClient::isConnected(), c.connected);
  }
}

// ---- The log ----

TEST_F(QVHTTPClientTest, NoSecretReachesTheLog) {
  // Three distinctive values, so that finding one in the log cannot be a coincidence and shows
  // which field it came from.
  const std::string token = "tok-SECRET-7731";
  const std::string password = "pw-SECRET-4410";
  const std::string session = "sess-SECRET-9902";
  setToken(token);
  // The password and session fields are spelled in mixed case here, and the GET after it uses
  // "password" in lower case, so masking has to recognise both spellings.
  post(pf::Dictionary{{"action", "login"}, {"userName", "reader"}, {"passWord", password},
                      {"sessionID", session}, {"token", token}});
  get(pf::Dictionary{{"action", "bind"}, {"password", password}});
  // Shows that the token did go out with the request, so its absence from the log is not simply
  // because there was none.
  EXPECT_EQ(lastRequest()->query.back().second, token);
  expectNoSecretInLogs({token, password, session});
  // The log must still say something: without this check and the next, a client that logged
  // nothing would pass.
  EXPECT_TRUE(logsContain("token is present"));
  EXPECT_TRUE(logsContain("reader")) << "the parameters themselves are still logged";
}

// ---- File transfers ----

// What one transfer reported: every progress fraction, then its end.
struct TransferLog {
  // The fractions in the order they were reported, so tests can check single steps, the first or
  // the last.
  std::vector<float> steps;
  Outcome outcome;
  // Keeps a pointer to this log, which must therefore outlive the transfer, as an Outcome must
  // outlive its request.
  QVHTTPClient::ProgressBlock progress() {
    return [this](pf::net::Request&, float fraction) { steps.push_back(fraction); };
  }
};

// A file that cannot be read gives a marker instead of an empty text, so a missing file and an
// empty one do not look the same in a comparison.
std::string fileText(const std::string& path) {
  auto data = pf::Data::contentsOfFile(path);
  return data ? std::string(data->view()) : std::string("<missing>");
}

// A body of `size` bytes sent in pieces of `chunk`, with a pause between
// them long enough for each piece to be reported on its own.
Reply chunkedReply(const std::string& body, size_t chunk) {
  // A 100-byte body with a chunk of 30 goes out as 30, 30, 30 and 10 bytes, which gives four
  // progress steps.
  Reply reply;
  reply.contentType = "application/octet-stream";
  reply.body = pf::Data::fromString(body);
  reply.chunkBytes = chunk;
  reply.chunkIntervalSeconds = 0.3;
  return reply;
}

class QVHTTPClientTransferTest : public QVHTTPClientTest {
 protected:
  // This overload hides the base class's waitFor, so a test here that waits on a bare Outcome has
  // to call QVHTTPClientTest::waitFor by its full name.
  bool waitFor(const TransferLog& log) { return QVHTTPClientTest::waitFor(log.outcome); }

  TransferLog download(const std::string& folder, const std::string& name,
                       const pf::Dictionary& params) {
    TransferLog log;
    client_->DOWNLOAD_userInfo_params_writeTo_fileName_progress_completed_failed(
        "", pf::Dictionary{{"who", "test"}}, params, folder, name, log.progress(),
        log.outcome.completed(), log.outcome.failed());
    EXPECT_TRUE(waitFor(log)) << failureContext();
    return log;
  }

  TransferLog resume(const std::string& name) {
    TransferLog log;
    // The temporary folder ends in a slash here, while the continuing test starts its first
    // attempt without one. Both must lead to the same partial file, or the second attempt would
    // have nothing to resume.
    client_->RESUME_DOWNLOAD_userInfo_writeTo_tempPath_fileName_progress_completed_failed(
        "", pf::Value(), home() + "/books", home() + "/partial/", name, log.progress(),
        log.outcome.completed(), log.outcome.failed());
    EXPECT_TRUE(waitFor(log)) << failureContext();
    return log;
  }

  // 30 + 30 + 30 + 10 = 100 bytes, so fractions can be read off directly. The letter changes along
  // the body, so a piece that is lost, repeated or out of place shows in the comparison.
  std::string body100_ = std::string(30, 'a') + std::string(30, 'b') + std::string(30, 'c') +
                         std::string(10, 'd');
};

TEST_F(QVHTTPClientTransferTest, DownloadWritesIntoTheFolderWithOrWithoutASlash) {
  pf::FileManager::createDirectory(home() + "/a/b", true);
  setToken("tok-d");
  server().replyToAction("file", chunkedReply(body100_, 30));
  for (const std::string& folder : {home() + "/a/b/", home() + "/a/b"}) {
    SCOPED_TRACE(folder);
    // Clears the first pass's file, so that the second has to write its own for the content check
    // to pass.
    pf::FileManager::removeItem(home() + "/a/b/name");
    const TransferLog log =
        download(folder, "name", pf::Dictionary{{"action", "file"}, {"q", "x&y=z"}});
    ASSERT_EQ(log.outcome.block, "completed");
    EXPECT_EQ(describe(log.outcome.result), "nil");
    EXPECT_EQ(describe(log.outcome.error), "{}");
    EXPECT_EQ(log.outcome.userInfo.get("who"), pf::Value("test"));
    EXPECT_EQ(fileText(home() + "/a/b/name"), body100_);
    // Each step adds its bytes over the total; the second transfer starts
    // again from 0.
    ASSERT_EQ(log.steps.size(), 4u);
    // The running sum over 100 bytes: 30 gives 0.3, 60 gives 0.6, 90 gives 0.9 and the last 10
    // make 1.0. The sum is kept in single precision, hence the tolerant float comparison.
    EXPECT_FLOAT_EQ(log.steps[0], 0.3f);
    EXPECT_FLOAT_EQ(log.steps[1], 0.6f);
    EXPECT_FLOAT_EQ(log.steps[2], 0.9f);
    EXPECT_FLOAT_EQ(log.steps[3], 1.0f);
  }
  // The query is the GET's, each key and value escaped on its own.
  const auto recorded = lastRequest();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->method, "GET");
  EXPECT_EQ(recorded->path, "/service");
  EXPECT_EQ(recorded->query,
            withTail(commonPairs(), {{"action", "file"}, {"q", "x&y=z"}, {"token", "tok-d"}}));
}

TEST_F(QVHTTPClientTransferTest, ADownloadAnsweredWithAnErrorPageDecodesItAndWritesNoFile) {
  pf::FileManager::createDirectory(home() + "/d", true);
  // A transfer does not judge the reply as a POST does: neither the status 500 nor the envelope's
  // code 9 shows up as an error, and the caller finds them in the decoded object.
  replyJSONText("err", R"({"status":{"code":9}})", 500);
  const TransferLog log = download(home() + "/d", "f", pf::Dictionary{{"action", "err"}});
  ASSERT_EQ(log.outcome.block, "completed");
  EXPECT_EQ(describe(log.outcome.result), R"({"status":{"code":9}})");
  EXPECT_EQ(describe(log.outcome.error), "{}");
  // The error page must not be taken for the file, so nothing is left at the destination.
  EXPECT_FALSE(pf::FileManager::fileExists(home() + "/d/f"));
}

TEST_F(QVHTTPClientTransferTest, NamesThatLeaveTheFolderMakeNoRequest) {
  // Each name is tried on both kinds of download, since both join a folder with a name the caller
  // supplies.
  for (const std::string name : {"", ".", "..", "../escape", "a/b"}) {
    SCOPED_TRACE(name);
    const TransferLog plain = download(home(), name, pf::Dictionary{{"action", "x"}});
    EXPECT_EQ(plain.outcome.block, "failed");
    EXPECT_EQ(describe(plain.outcome.error), R"({"code":0})");
    const TransferLog resumed = resume(name);
    EXPECT_EQ(resumed.outcome.block, "failed");
  }
  const TransferLog noFolder = download("", "name", pf::Dictionary{{"action", "x"}});
  EXPECT_EQ(noFolder.outcome.block, "failed");
  // The failure block alone does not prove that nothing was sent; the server's own record does.
  EXPECT_TRUE(requests().empty());
  // This is where "../escape", taken from home(), would have ended up.
  EXPECT_FALSE(pf::FileManager::fileExists(scratch() + "/escape"));
}

struct UploadCase {
  const char* name;
  bool fromData;
  pf::Dictionary params;
  std::string reply;  // the body answered to the POST
  std::string result;
  std::string error;
};

TEST_F(QVHTTPClientTransferTest, UploadsSendTheFilePartThenOnlyTheCallersParameters) {
  // Set only so that it would be noticed: an upload that added the token would fail the comparison
  // of the form below.
  setToken("tok-u");
  const std::string path = writeHomeFile("Documents/log.txt", "file-bytes");
  const std::vector<UploadCase> cases = {
      {"file with parameters, object reply", false,
       pf::Dictionary{{"action", "upload"}, {"n", 2}}, R"({"ok":1})", R"({"ok":1})", "{}"},
      {"data without parameters, array reply", true, pf::Dictionary{}, "[1,2]", "[1,2]", "{}"},
      {"file, reply not JSON", false, pf::Dictionary{}, "abc", "nil",
       pf::format(R"({"code":%d,"message":"pf.json"})", pf::kJsonSyntaxError)},
  };
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted by method and path, because two of the three rows send no action the server could
    // go by.
    server().reply("POST", "/service", Reply::text(c.reply));
    // The server's record grows over the rows, so the count is taken first and exactly one more is
    // expected afterwards.
    const size_t before = requests().size();
    TransferLog log;
    if (c.fromData) {
      client_->UPLOAD_DATA_userInfo_fileData_forKey_params_progress_completed_failed(
          "", pf::Value(), pf::Data::fromString("file-bytes"), "upfile", c.params, log.progress(),
          log.outcome.completed(), log.outcome.failed());
    } else {
      client_->UPLOAD_FILE_userInfo_file_forKey_params_progress_completed_failed(
          "", pf::Value(), path, "upfile", c.params, log.progress(), log.outcome.completed(),
          log.outcome.failed());
    }
    ASSERT_TRUE(waitFor(log)) << failureContext();
    ASSERT_EQ(log.outcome.block, "completed");
    EXPECT_EQ(describe(log.outcome.result), c.result);
    EXPECT_EQ(describe(log.outcome.error), c.error);
    ASSERT_FALSE(log.steps.empty());
    // The fraction counts the bytes sent, so it reaches 1 even in the row whose reply does not
    // decode.
    EXPECT_FLOAT_EQ(log.steps.back(), 1.0f);

    const auto all = requests();
    ASSERT_EQ(all.size(), before + 1);
    const RecordedRequest& sent = all.back();
    EXPECT_EQ(sent.method, "POST");
    ASSERT_EQ(sent.files.size(), 1u);
    EXPECT_EQ(sent.files[0].name, "upfile");
    EXPECT_EQ(std::string(sent.files[0].data.view()), "file-bytes");
    Pairs expected;
    // Numbers are compared in the form they are sent in, so the 2 given for "n" is expected as
    // "2".
    for (const auto& [key, value] : c.params) expected.emplace_back(key, value.stringValue().utf8());
    EXPECT_EQ(sent.form, expected) << "no common parameters and no token";
  }
}

TEST_F(QVHTTPClientTransferTest, AResumedDownloadStoredAtOneStartsJustBelowAndNeverPassesOne) {
  const std::string destination = home() + "/books/book.epub";
  const std::string key = QVHTTPClient::resumeProgressKey(destination);
  const std::string otherKey = QVHTTPClient::resumeProgressKey(home() + "/books/other.epub");
  auto defaults = pf::UserDefaults::standardUserDefaults();
  // Stores a finished fraction for this destination and 0.5 for another, so the test can see both
  // the lowering to 0.9999 and whether the other entry is touched.
  defaults->setFloat(1.0f, key);
  defaults->setFloat(0.5f, otherKey);
  pf::FileManager::createDirectory(home() + "/books", true);
  pf::FileManager::createDirectory(home() + "/partial", true);
  server().reply("GET", "/service", chunkedReply(body100_, 30));

  // No partial file exists, so the whole body is fetched. The first 30 bytes take the fraction
  // from 0.9999 to about 1.3, which the cap brings back to 1.
  const TransferLog log = resume("book.epub");
  ASSERT_EQ(log.outcome.block, "completed");
  EXPECT_EQ(describe(log.outcome.result), "nil");
  EXPECT_EQ(describe(log.outcome.error), "{}") << "a decoded reply reports no error";
  ASSERT_FALSE(log.steps.empty());
  for (float step : log.steps) {
    EXPECT_GE(step, 0.9999f);
    EXPECT_LE(step, 1.0f);
  }
  EXPECT_EQ(fileText(destination), body100_);
  // The growing file is gone from the temporary folder once the finished one is in place.
  EXPECT_FALSE(pf::FileManager::fileExists(home() + "/partial/book.epub.download"));
  // Back at 0, so that a later download to the same destination starts its fraction afresh.
  EXPECT_EQ(defaults->floatForKey(key), 0.0f);
  EXPECT_EQ(defaults->floatForKey(otherKey), 0.5f) << "each destination keeps its own fraction";
  const auto recorded = lastRequest();
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(recorded->query.empty()) << "no parameters and no token";
}

TEST_F(QVHTTPClientTransferTest, AResumedDownloadContinuesThePartialFileFromItsStoredFraction) {
  const std::string destination = home() + "/books/book.epub";
  const std::string key = QVHTTPClient::resumeProgressKey(destination);
  pf::FileManager::createDirectory(home() + "/books", true);
  pf::FileManager::createDirectory(home() + "/partial", true);

  // Sends the first 40 bytes as one piece and then goes silent, so the download stops at a known
  // place.
  Reply stalled = chunkedReply(body100_, 40);
  stalled.stallAfterBytes = 40;
  server().reply("GET", "/service", stalled);
  TransferLog first;
  auto request =
      client_->RESUME_DOWNLOAD_userInfo_writeTo_tempPath_fileName_progress_completed_failed(
          "", pf::Value(), home() + "/books", home() + "/partial", "book.epub", first.progress(),
          first.outcome.completed(), first.outcome.failed());
  // Waits for a progress step before cancelling, so that the 40 bytes have been received and the
  // fraction 40 / 100 has been reported.
  ASSERT_TRUE(runUntil([&] { return !first.steps.empty(); })) << failureContext();
  request->cancel();
  ASSERT_TRUE(waitFor(first));
  EXPECT_EQ(first.outcome.block, "failed");
  EXPECT_EQ(describe(first.outcome.error), R"({"code":0})");
  // A cancelled download keeps its fraction and its partial file, and the next attempt needs both:
  // the file to know where to go on, the fraction to show progress from there.
  EXPECT_FLOAT_EQ(pf::UserDefaults::standardUserDefaults()->floatForKey(key), 0.4f);
  EXPECT_EQ(fileText(home() + "/partial/book.epub.download"), body100_.substr(0, 40));

  server().reply("GET", "/service", chunkedReply(body100_, 30));
  const TransferLog second = resume("book.epub");
  ASSERT_EQ(second.outcome.block, "completed");
  // The full body shows that the remaining bytes were added after the first 40. Appending the
  // whole body to the partial file would give 140 bytes.
  EXPECT_EQ(fileText(destination), body100_);
  ASSERT_FALSE(second.steps.empty());
  // The first step already lies above the stored 0.4, so the count went on from there and not from
  // 0.
  EXPECT_GT(second.steps.front(), 0.4f);
  EXPECT_FLOAT_EQ(second.steps.back(), 1.0f);
  const auto recorded = lastRequest();
  ASSERT_TRUE(recorded);
  // The partial file holds bytes 0 to 39, so the request asks for the rest, starting at offset 40.
  EXPECT_EQ(recorded->header("Range"), "bytes=40-");
}

// A reply that keeps a byte moving now and then never meets the quiet
// limit: what a screen waits on ends at its kind's whole limit all the
// same, while a download of the same trickle runs to its end.
TEST_F(QVHTTPClientTransferTest, AReplyThatTricklesEndsAtItsKindsWholeLimitExceptForATransfer) {
  Reply trickle;
  trickle.contentType = "application/json";
  // The body is 71 bytes, which makes 18 pieces of up to 4 bytes with 17 pauses between them,
  // about 1.7 seconds in all.
  trickle.body = pf::Data::fromString(R"({"status":{"code":0},"data":")" + std::string(40, 'x') + R"("})");
  trickle.chunkBytes = 4;
  trickle.chunkIntervalSeconds = 0.1;  // about two seconds in all
  server().replyToAction("slow", trickle);
  // The pauses of 0.1 seconds stay well under the quiet limit of 1, so only the whole limit of 0.6
  // can end these requests, and it does so before the body is complete.
  client_->setDeadlines(QVHTTPClient::RequestKind::kScreen, {1, 0.6});
  // The same quiet limit but no whole limit, so the download differs from the rows above in that
  // one respect.
  client_->setDeadlines(QVHTTPClient::RequestKind::kTransfer, {1, 0});

  struct Case {
    const char* name;
    // Takes the Outcome from the loop, so each request reports into one that lives until its wait
    // is over.
    std::function<void(Outcome&)> send;
  };
  const pf::Dictionary params{{"action", "slow"}};
  const std::vector<Case> cases = {
      {"POST",
       [&](Outcome& o) { client_->POST_userInfo_params_completed_failed("", {}, params, o.completed(), o.failed()); }},
      {"GET",
       [&](Outcome& o) { client_->GET_userInfo_params_completed_failed("", {}, params, o.completed(), o.failed()); }},
      {"H5GET",
       [&](Outcome& o) {
         // The action stands in the page address itself, because a page request goes to the
         // caller's address; the query the client adds follows it.
         client_->H5GET_userInfo_params_completed_failed(serverURL("/service?action=slow"), {}, {}, o.completed(),
                                                         o.failed());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    c.send(outcome);
    ASSERT_TRUE(QVHTTPClientTest::waitFor(outcome)) << failureContext();
    EXPECT_EQ(outcome.block, "failed");
    EXPECT_EQ(describe(outcome.error), R"({"code":1})") << "a time-out, which screens show as offline";
  }

  pf::FileManager::createDirectory(home() + "/t", true);
  // Here "slow" is both the name of the file and, through the parameters, the action that brings
  // the trickling reply.
  const TransferLog log = download(home() + "/t", "slow", params);
  EXPECT_EQ(log.outcome.block, "completed") << describe(log.outcome.error);
}

}  // namespace
