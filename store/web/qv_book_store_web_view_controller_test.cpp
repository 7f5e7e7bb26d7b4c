// The store pages' bridge from the recommendation page's side: every common
// handler (the screen it posts, what that screen is given, the answer), the
// public parameters with and without a login, the list style a title
// chooses, the default handler, the data handlers' refusal of addresses off
// the page host, and the network check after a load. The data handlers
// against a real host are in tools/bookstore/actions_store_web_test.cpp.
#include "store/web/qv_book_store_web_view_controller.h"

#include <gtest/gtest.h>

#include "platform/core/json.h"

#include "app/services/qv_stand_in.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_global.h"
#include "platform/core/key_value.h"
#include "platform/system/reachability.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/web/script_bridge.h"
#include "service/qv_dao_helper.h"
#include "store/web/qv_recommend_view_controller.h"
#include "store/web/qv_subject_view_controller.h"
#include "store/web/store_web_classes.h"
#include "store/web/store_web_test_support.h"

namespace {

using pf::Ref;
using store_web_test::PostedScreens;
using store_web_test::ScreenStandIn;

// Drives a real store screen from its page's side: the page's script calls a bridge handler, the
// C++ handler runs, and a test then looks at the script's answer, the posted screen, the log or
// the recorded calls. The recorded calls, the reachability override, the login and the open review
// pages are static or shared objects that outlive one test, so whatever a test changes there has
// to be put back.
class StoreWebBridgeTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The stand-ins first: the first class registered under a name stays.
    store_web_test::registerStandIns();
    registerStoreWebClasses();
    // The recorded calls are static, so they are emptied here; loadsCounted() would otherwise
    // include loads made by an earlier test.
    QVStandIn::clearCalls();
    store_web_test::servePageData(server(), serverURL("/reader/h5"));
    // Set before a test makes its screen, because webViewDidFinishLoad reads the status when a
    // load ends and would hide the page if it found no network.
    pf::Reachability::setStatusForTesting(pf::Reachability::Status::ReachableViaWiFi,
                                          pf::Reachability::Status::ReachableViaWiFi);
  }
  void TearDown() override {
    // Takes the override away again, since a status forced by one test would otherwise decide how
    // the pages of the next one end their loads.
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    UiTest::TearDown();
  }

  // A store web screen in the window, its page loaded.
  template <class T>
  Ref<T> show() {
    auto page = pf::make<T>();
    page->view()->setFrame(window()->bounds());
    window()->addSubview(page->view());
    // Waits for the web view to stop loading and not for webLoadFinish(), which stays false after
    // a load offline; that way the offline test can use show() too. A timeout is recorded as a
    // failure but the page is still returned.
    EXPECT_TRUE(runUntil([&] { return !page->webView()->isLoading(); })) << failureContext();
    advance(0.5);
    return page;
  }

  // What the page's callback got for a call of `name` with `data` (JSON);
  // "<none>" when it got nothing, "<null>" for nil.
  std::string call(const Ref<QVBookStoreWebViewController>& page, const std::string& name, const std::string& data) {
    // `data` is pasted into the script as an expression, so bare keys, single quotes and even
    // undefined will do. The answer goes through a window global because the callback may run
    // after this evaluation has returned; the marker is written first, so an answer left by an
    // earlier call can't pass for this one's.
    page->webView()->stringByEvaluatingJavaScriptFromString(
        "window.__answer = '<none>'; QVBridge.callHandler('" + name + "', " + data +
        ", function (a) { window.__answer = (a === null || a === undefined) ? '<null>' : String(a); });");
    advance(0.5);
    return page->webView()->stringByEvaluatingJavaScriptFromString("window.__answer");
  }
  // Counts over the whole log so far, so a caller compares the number before and after its call.
  // It matches the wording of the warning in fetchPageData; a change to that text has to be made
  // here as well.
  size_t refusals() const {
    size_t n = 0;
    for (const auto& line : logs()) n += line.find("not a path on the page host") != std::string::npos;
    return n;
  }
  static int loadsCounted() {
    int n = 0;
    for (const auto& c : QVStandIn::calls()) {
      // Other events may be recorded too, so the first argument must be the recommendation page's
      // load event for a call to count as a load.
      if (c.service == "analytics" && c.name == "event" &&
          c.arguments.firstObject().stringValue() == pf::String(QVRecommendViewController::kLoadEvent)) {
        ++n;
      }
    }
    return n;
  }
};

// The same text registerCommonHandlers builds. As it carries the handler's name, a call that fell
// through to the default handler, which answers "default", can't match it.
std::string ack(const std::string& name) { return "Response from product. " + name; }

TEST_F(StoreWebBridgeTest, EachCommonHandlerPostsItsScreenWithWhatThePageSent) {
  auto page = show<QVRecommendViewController>();
  // One call with what must come of it: the class posted, the values that screen was given, and
  // its title, "" where the handler sets none. Numbers are sent both as numbers and as texts:
  // productId 1001 and '1002' both pass through numberField and std::to_string, so the screen gets
  // the texts "1001" and "1002".
  struct Row {
    const char* name;
    const char* data;
    const char* screen;
    std::vector<std::pair<const char*, pf::Value>> keys;
    const char* title;
  } rows[] = {
      {"showBookList", "{columnCode: 'c1', title: '新书', referInfo: 'r1'}", "QVStoreBookListViewController",
       {{"columnCode", pf::String("c1")}, {"iReferInfo", pf::String("r1")}, {"bookListStyle", 5}}, "新书"},
      {"showBookDetail", "{productId: 1001, referType: 4, referInfo: 'r2'}", "QVBookDetailViewController",
       {{"productId", pf::String("1001")}, {"enterFromVCType", 4}, {"iReferInfo", pf::String("r2")}}, ""},
      {"showBookDetail", "{productId: '1002', referType: '6'}", "QVBookDetailViewController",
       {{"productId", pf::String("1002")}, {"enterFromVCType", 6}}, ""},
      {"getBandList", "{type: 3, title: '畅销榜'}", "QVStoreBookListViewController", {{"bookListStyle", 3}}, "畅销榜"},
      {"getBandList", "{type: '7', title: '新书榜'}", "QVStoreBookListViewController", {{"bookListStyle", 7}}, "新书榜"},
      {"getStarPersondynamic", "{type: 2, id: '88'}", "QVBookReviewsPersonContainerViewController",
       {{"iFrom", 2}, {"iUserId", pf::String("88")}}, ""},
      {"getStarBookComment", "{type: 31}", "QVBookReviewsDetailViewController", {{"iReviewId", 31}, {"iFrom", 0}}, ""},
      {"goChildAssortmentPage", "{code: 'k9', name: '小说'}", "QVCategoryWebViewController",
       {{"categoryCode", pf::String("k9")}}, "小说"},
      {"goAssortBookList", "{assortCode: 'a5', title: '历史'}", "QVCategoryListViewController",
       {{"categoryCatCode", pf::String("a5")}}, "历史"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.data);
    PostedScreens posted;
    EXPECT_EQ(call(page, row.name, row.data), ack(row.name));
    // Stops the test here, since the lines below read the posted screen. `posted` is made anew for
    // each row, so one post is expected every time.
    ASSERT_EQ(posted.posts, 1);
    auto screen = pf::cast<pf::ui::ViewController>(posted.last);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->className(), row.screen);
    // A stand-in kept what it was given; a real screen (the category
    // sub-page) answers by its keys.
    auto standIn = pf::cast<ScreenStandIn>(screen);
    for (const auto& [key, value] : row.keys) {
      const pf::Value given = standIn ? standIn->parameter(key) : pf::valueForKey(*screen, key);
      // Compared by description, so that a style handed over as unsigned equals the plain int in
      // the table.
      EXPECT_EQ(given.description(), value.description()) << key;
    }
    EXPECT_EQ(screen->title(), pf::String(row.title));
  }
}

TEST_F(StoreWebBridgeTest, ABookListsStyleFollowsItsTitle) {
  auto page = show<QVRecommendViewController>();
  // The titles carry their own script quotes so that undefined can be sent bare. The free titles
  // must match whole, which is why '免费好书' falls to 5 though it starts like '免费', while '借阅' counts
  // anywhere in a title, so '限时借阅' gives 10. A missing title matches nothing and gives 5.
  const std::pair<const char*, int> rows[] = {{"'免费'", 9},     {"'免费抢'", 9}, {"'限时借阅'", 10}, {"'借阅专区'", 10},
                                              {"'免费榜'", 11},  {"'免费好书'", 5}, {"'特价'", 5},      {"undefined", 5}};
  for (const auto& [title, style] : rows) {
    SCOPED_TRACE(title);
    PostedScreens posted;
    EXPECT_EQ(call(page, "showBookList", std::string("{columnCode: 'c', title: ") + title + "}"), ack("showBookList"));
    auto list = pf::cast<ScreenStandIn>(posted.last);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->parameter("bookListStyle").intValue(), style);
  }
}

TEST_F(StoreWebBridgeTest, ASubjectIsMadeWithItsAddressTitleAndColumn) {
  auto page = show<QVRecommendViewController>();
  PostedScreens posted;
  EXPECT_EQ(call(page, "showSubject", "{subjectUrl: '/store/subject?id=2', title: '一元好书', columnCode: 'x2'}"),
            ack("showSubject"));
  // The handler makes this class directly and not by its registered name, so the posted object is
  // the real screen and is read through its own getters.
  auto subject = pf::cast<QVSubjectViewController>(posted.last);
  ASSERT_TRUE(subject);
  EXPECT_EQ(subject->subUrl(), pf::String("/store/subject?id=2"));
  EXPECT_EQ(subject->title(), pf::String("一元好书"));
  EXPECT_EQ(subject->columnCode(), pf::String("x2"));
}

TEST_F(StoreWebBridgeTest, AReviewAlreadyOpenPostsNoScreenButStillAnswers) {
  auto page = show<QVRecommendViewController>();
  auto reviews = QVBookReviewsControllerNavigation::defaultNavigation();
  // Marks review 31 as open, the id the call below asks for, so the opener gives no screen. The
  // handler posts all the same, with nil: hence one post and an empty `last`.
  reviews->pageDidOpen(QVBookReviewsControllerNavigation::Page::ReviewDetail, pf::Value(31));
  PostedScreens posted;
  EXPECT_EQ(call(page, "getStarBookComment", "{type: 31}"), ack("getStarBookComment"));
  EXPECT_EQ(posted.posts, 1);
  EXPECT_FALSE(posted.last);
  // The navigation object is shared, and the table test above also opens review 31; left marked as
  // open, it would get no screen there. The checks before this line are EXPECTs, so a failed one
  // still reaches it.
  reviews->removeAllPages();
}

TEST_F(StoreWebBridgeTest, FontPublicInfoAndTheDefaultHandler) {
  auto page = show<QVRecommendViewController>();
  EXPECT_EQ(call(page, "getServerFont", "null"), bundlePath() + "/FZLTKHK.TTF");

  // Takes the token as an argument and reads the other values from the same helpers as the code
  // under test, so it checks the keys and their order, not what this device reports.
  auto expected = [](const std::string& token) {
    auto t = [](const pf::Value& v) { return v.stringValue().utf8(); };
    return "token=" + token + "&permanentId=" + t(QVDAOHelper::getPermanentId()) +
           "&macAddr=" + t(QVDAOHelper::getMacAddr()) + "&resolution=" + t(QVDAOHelper::getResolution()) +
           "&clientOs=" + t(QVDAOHelper::getClientOs()) + "&deviceType=" + t(QVDAOHelper::getDeviceType()) +
           "&deviceSerialNo=" + t(QVDAOHelper::getDeviceSerialNo()) + "&channelId=" + t(QVDAOHelper::getChannelId()) +
           "&clientVersionNo=" + t(QVDAOHelper::getClientVersionNo()) +
           "&serverVersionNo=" + t(QVDAOHelper::getServerVersionNo()) +
           "&activityId=" + t(QVDAOHelper::getActivityId()) + "&updateType=" + t(QVDAOHelper::getUpdateType());
  };
  QVGlobal::setIsLogin(true);
  QVGlobal::setToken(std::string("T0K&N"));
  EXPECT_EQ(call(page, "getPublicInfo", "{ignored: 1}"), expected("T0K&N"));
  // Logs out again for the second check, where the token key must still be present, and so that no
  // login is left for later tests.
  QVGlobal::setIsLogin(false);
  QVGlobal::setToken(std::nullopt);
  EXPECT_EQ(call(page, "getPublicInfo", "null"), expected(""));

  PostedScreens posted;
  // A plain send names no handler, so the message goes to the one passed to the bridge in
  // viewDidLoad, which answers kDefaultAnswer and posts no screen.
  page->webView()->stringByEvaluatingJavaScriptFromString(
      "window.__answer = '<none>'; QVBridge.send({hello: 1}, function (a) { window.__answer = a; });");
  advance(0.5);
  EXPECT_EQ(page->webView()->stringByEvaluatingJavaScriptFromString("window.__answer"),
            QVBookStoreWebViewController::kDefaultAnswer);
  EXPECT_EQ(posted.posts, 0);
}

TEST_F(StoreWebBridgeTest, AnAddressOffThePageHostIsAnsweredEmptyAndNothingIsSent) {
  auto page = show<QVRecommendViewController>();
  // The path is appended straight to the host's address, so a leading '.' or '@' would change
  // which host is meant. The four backslashes are two in the script and one in the text the
  // handler gets. The last two values are no texts, so fetchPageData takes them as an empty path,
  // refused like ''.
  for (const char* url : {"'.evil.net/x'", "'@evil.net/x'", "'//evil.net/x'", "'\\\\evil.net/x'",
                          "'http://evil.net/x'", "'/x@evil.net'", "''", "undefined", "42"}) {
    SCOPED_TRACE(url);
    const size_t before = refusals();
    EXPECT_EQ(call(page, "ad_banner", std::string("{url: ") + url + "}"), "");
    // A request that failed would answer "" as well; the one new refusal in the log shows that
    // this answer came from the path check.
    EXPECT_EQ(refusals(), before + 1);
  }
}

TEST_F(StoreWebBridgeTest, APageGetsItsAnswerWithEachOverlongTextCut) {
  auto page = show<QVRecommendViewController>();
  // An author line naming 8,000 people.
  std::string crowd;
  // Comes to 54,889 UTF-16 units: 16,000 for the names, 30,890 digits and 7,999 commas.
  for (int i = 0; i < 8000; ++i) crowd.append(i ? "," : "").append("作者").append(std::to_string(i));
  const std::string title(1024, 't');  // at the bound: kept whole
  // Puts the long text both under a key and inside a list, because capPageTexts replaces texts in
  // dictionaries and in arrays by separate branches, and nests both so that it has to descend.
  const std::string crowded = R"({"title":")" + title + R"(","books":[{"productId":1,"author":")" + crowd +
                              R"("},{"productId":2,"author":"乙","tags":[")" + crowd + R"("]}]})";
  // The uneven spacing is deliberate: the comparison below is exact, so a body that was decoded
  // and encoded again would be likely to show.
  const std::string plain = R"({ "title" : "新书", "books" : [ {"productId":3,"author":"丙"} ] })";
  // Used in place of call() because the answer needs a round trip to the test server, so it waits
  // for the marker to be replaced and not for a fixed time.
  auto answer = [&](const std::string& body) {
    pf::net::testing::Reply reply;
    reply.contentType = "application/json";
    reply.body = pf::Data::fromString(body);
    server().setDefaultReply(reply);
    page->webView()->stringByEvaluatingJavaScriptFromString(
        "window.__answer = '<none>'; QVBridge.callHandler('zhudatuijian', {url: '/store/column?code=x'}, "
        "function (a) { window.__answer = String(a); });");
    EXPECT_TRUE(runUntil([&] {
      return page->webView()->stringByEvaluatingJavaScriptFromString("window.__answer") != "<none>";
    }));
    return page->webView()->stringByEvaluatingJavaScriptFromString("window.__answer");
  };

  EXPECT_EQ(answer(plain), plain) << "an answer within the bound goes as it came";

  // An answer with a cut text is encoded anew, so it is compared by its parsed values and not by
  // its spacing or key order.
  const auto got = pf::jsonParse(answer(crowded));
  ASSERT_TRUE(got && got->dictionary());
  // Cut as a pf::String so that the limit counts UTF-16 units as the code does; 1,024 bytes of
  // UTF-8 would be a much shorter text.
  const pf::String cut = pf::String(crowd).substringToIndex(1024);
  const pf::Value books = got->dictionary()->get("books");
  ASSERT_TRUE(books.array() && books.array()->count() == 2);
  EXPECT_EQ(got->dictionary()->get("title").stringValue(), pf::String(title));
  EXPECT_EQ(books.array()->at(0).dictionary()->get("author").stringValue(), cut);
  EXPECT_EQ(books.array()->at(0).dictionary()->get("productId").intValue(), 1);
  EXPECT_EQ(books.array()->at(1).dictionary()->get("author").stringValue(), pf::String("乙"));
  EXPECT_EQ(books.array()->at(1).dictionary()->get("tags").array()->at(0).stringValue(), cut);
  EXPECT_EQ(page->webView()->scriptErrorCount(), 0u);
}

TEST_F(StoreWebBridgeTest, ALoadOfflineShowsTheOfflineStateUntilTheNetworkComesBack) {
  pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::NotReachable);
  auto page = show<QVRecommendViewController>();
  EXPECT_FALSE(page->webLoadFinish());
  EXPECT_TRUE(page->webView()->isHidden());
  ASSERT_TRUE(page->informationView());
  EXPECT_EQ(page->informationView()->informationType(), unsigned(QVInformationTypeNoNetworkRefresh));
  EXPECT_EQ(page->informationView()->tips(), pf::String(QVBookStoreWebViewController::kNoNetworkTip));
  EXPECT_FALSE(page->isLoadding()) << "no spinner that never ends";
  EXPECT_EQ(loadsCounted(), 1);

  // Offline, each retry loads and counts again.
  page->postWebRequest();
  // The retry got past postWebRequest's check because the offline end left webLoadFinish_ false.
  // loadPageFile shows the web view again at the start, so finding it hidden afterwards means this
  // load ended offline too.
  EXPECT_TRUE(runUntil([&] { return !page->webView()->isLoading(); }));
  EXPECT_TRUE(page->webView()->isHidden());
  EXPECT_EQ(loadsCounted(), 2);
  // The network back: the state asks again by itself and the page shows.
  pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::ReachableViaWWAN);
  // Checked without running the loop first: loadPageFile takes the state away and shows the web
  // view before it sends the request, so both must hold as soon as the status changes.
  EXPECT_FALSE(page->informationView()) << "the offline state goes as the page loads again";
  EXPECT_FALSE(page->webView()->isHidden());
  EXPECT_TRUE(runUntil([&] { return page->webLoadFinish() && !page->webView()->isLoading(); }));
  EXPECT_FALSE(page->webView()->isHidden());
  EXPECT_FALSE(page->informationView());
  EXPECT_EQ(loadsCounted(), 3);

  // Once shown, a retry does nothing, and going offline hides nothing.
  page->postWebRequest();
  // With webLoadFinish_ true, postWebRequest returns before it starts a load, so the count stays
  // at 3.
  EXPECT_FALSE(page->webView()->isLoading());
  EXPECT_EQ(loadsCounted(), 3);
  pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::NotReachable);
  // A pull loads the page whatever webLoadFinish_ says. As that flag is still true when the load
  // ends, webViewDidFinishLoad returns before its network check and the page stays visible;
  // endRefreshing comes ahead of that return, so the control stops as well.
  page->refreshControl()->beginRefreshing();  // as a pull does: the control tells the page
  EXPECT_TRUE(runUntil([&] { return !page->webView()->isLoading(); }));
  EXPECT_EQ(loadsCounted(), 4);
  EXPECT_FALSE(page->webView()->isHidden());
  EXPECT_FALSE(page->refreshControl()->isRefreshing());
}

TEST_F(StoreWebBridgeTest, ASubjectHandsBackWhatItWasOpenedWith) {
  auto subject = pf::make<QVSubjectViewController>();
  // Given before the view is made, for which show() leaves no room, so this test puts its screen
  // in the window itself.
  subject->setColumnCode(pf::String("x2"));
  subject->view()->setFrame(window()->bounds());
  window()->addSubview(subject->view());
  ASSERT_TRUE(runUntil([&] { return !subject->webView()->isLoading(); }));
  advance(0.5);
  // No address has been set yet, so the page gets nil. The later call gets the one set after the
  // load, so the handler must read the property at each call and not keep its value from
  // registration.
  EXPECT_EQ(call(subject, "getDisserData", "null"), "<null>");
  EXPECT_EQ(call(subject, "getDisserColumnCode", "null"), "x2");
  subject->setSubUrl(pf::String("/store/subject?id=1"));
  EXPECT_EQ(call(subject, "getDisserData", "{}"), "/store/subject?id=1");
  // The page itself asked for its address and, without one, showed so.
  EXPECT_EQ(subject->webView()->stringByEvaluatingJavaScriptFromString(
                "document.getElementById('empty').style.display"),
            "block");
}

}  // namespace
