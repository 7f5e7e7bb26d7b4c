// The store's web pages against the bookstore: the recommendation page
// filled by its data handlers, what those send (the common parameters and
// the token), the bodies handed to the page as they came (an error page's
// too), a failed request, addresses off the page host that send nothing,
// and, inside the store tab, a tapped book's detail and a tapped banner's
// subject page pushed on the tab's stack.
#include <gtest/gtest.h>

#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_recommend_view_controller.h"
#include "store/web/qv_subject_view_controller.h"
#include "store/web/store_web_classes.h"
#include "store/web/store_web_test_support.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using pf::Ref;
using store_web_test::ScreenStandIn;

// Drives the web pages from two sides: the store's request log shows what was sent, and scripts
// run in the page show what arrived. The helpers below wait on one or the other before a test
// checks anything.
class StoreWebPagesTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerStoreWebClasses();
    store_web_test::registerStandIns();
    // Pins the reported network to Wi-Fi so that the machine's own connection plays no part. The
    // setting is static and would outlast the test, so TearDown passes nullopt for both values.
    pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::ReachableViaWiFi);
  }
  void TearDown() override {
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    BookstoreTest::TearDown();
  }

  // Counts the logged paths that begin with the store's data folder; rfind from position 0 is a
  // prefix test, and its result adds 0 or 1. The status plays no part, so a 404 counts too.
  size_t dataRequests() const {
    size_t n = 0;
    for (const auto& r : const_cast<StoreWebPagesTest*>(this)->store().requests()) {
      n += r.path.rfind("/reader/h5/store/", 0) == 0;
    }
    return n;
  }
  // The recommendation page with every section answered.
  bool filled(const Ref<QVBookStoreWebViewController>& page, size_t sections) {
    // A logged request does not mean its answer is drawn yet, hence the further half second. The
    // comma expression runs it and yields true; when the wait fails, && skips it and the result is
    // false. The count covers the whole log, not just this page's requests.
    return runUntil([&] { return !page->webView()->isLoading() && dataRequests() >= sections; }) &&
           (advance(0.5), true);
  }
  std::string js(const Ref<QVBookStoreWebViewController>& page, const std::string& script) {
    return page->webView()->stringByEvaluatingJavaScriptFromString(script);
  }
  // The answer to `name` with {url: `url`} once it came.
  std::string fetch(const Ref<QVBookStoreWebViewController>& page, const std::string& name, const std::string& url) {
    // The variable is reset first so that an earlier answer cannot pass for this one. Both texts
    // are pasted between single quotes, so neither may contain one.
    js(page, "window.__answer = undefined; QVBridge.callHandler('" + name + "', {url: '" + url +
                 "'}, function (a) { window.__answer = a; });");
    // An empty text is not undefined, so it ends the wait like any other answer.
    runUntil([&] { return js(page, "window.__answer === undefined") == "false"; });
    return js(page, "window.__answer");
  }
};

TEST_F(StoreWebPagesTest, TheRecommendationPageIsFilledWithTheCommonParametersAndTheToken) {
  // Logging in first is what gives the requests a token to carry, checked below.
  loginAs("reader-one");
  auto page = pf::make<QVRecommendViewController>();
  page->view()->setFrame(window()->bounds());
  window()->addSubview(page->view());
  ASSERT_TRUE(filled(page, std::size(QVRecommendViewController::kDataHandlers))) << failureContext();
  EXPECT_EQ(js(page, "document.querySelectorAll('.banner').length"), "4");  // one rotating, three below
  EXPECT_EQ(js(page, "document.querySelectorAll('.entry').length"), "4");
  EXPECT_GE(std::stoi(js(page, "document.querySelectorAll('.book').length")), 12);
  EXPECT_EQ(js(page, "document.querySelectorAll('.waiting').length"), "0");
  // The log also holds requests outside the data folder, which are skipped.
  for (const auto& r : store().requests()) {
    if (r.path.rfind("/reader/h5/store/", 0) != 0) continue;
    SCOPED_TRACE(r.path);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.param("token").empty());
    EXPECT_EQ(r.param("channelId"), Bookstore::kChannel);
    EXPECT_FALSE(r.param("deviceSerialNo").empty());
  }
}

TEST_F(StoreWebPagesTest, BodiesReachThePageAsTheyCameAndFailuresAsNothing) {
  auto page = pf::make<QVSubjectViewController>();
  page->view()->setFrame(window()->bounds());
  window()->addSubview(page->view());
  ASSERT_TRUE(runUntil([&] { return !page->webView()->isLoading(); }));
  // Drops the page's own loading requests, so that the counts below cover just the fetches made
  // here.
  store().clearRequests();

  // The keys come out in alphabetical order, as the JSON library dumps them, although entryData
  // lists title first.
  const std::string entries = fetch(page, "addDissertaion", "/store/entries?place=top");
  EXPECT_EQ(entries, R"({"entries":[{"columnCode":"iphone40_teFreeRob","title":"免费"},)"
                     R"({"columnCode":"iPhone_borrowRead","title":"限时借阅"},)"
                     R"({"columnCode":"iphone40_teFreeRob","title":"免费榜"},{"title":"畅销榜","type":3}]})");
  // An error page: its body, not an empty text.
  EXPECT_EQ(fetch(page, "addDissertaion", "/store/column?code=nope"), R"({"error":"no column nope"})");
  // Two fetches, two requests: the 404 was not asked for again.
  EXPECT_EQ(dataRequests(), 2u);
  EXPECT_EQ(store().requests().back().status, 404);

  // With this fault the page gets an empty text, whereas the 404 above passed its body on.
  store().setFault("/reader/h5/store/subject", Fault{Fault::Kind::kDrop});
  EXPECT_EQ(fetch(page, "addDissertaion", "/store/subject?id=1"), "");
  store().clearFaults();

  // Addresses that would carry the token elsewhere are never sent.
  store().clearRequests();
  const std::string port = std::to_string(store().port());
  // Text joined to a host can change it: a leading dot extends the host name, and a leading @
  // turns what stands before it into user information. The last three name the store's own port,
  // so a request sent there would show in the log.
  for (const std::string& url : {std::string(".evil.net/x?"), "@127.0.0.1:" + port + "/reader/h5/store/entries?",
                                "//127.0.0.1:" + port + "/reader/h5/store/entries?", "http://127.0.0.1:" + port + "/x?"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(fetch(page, "addDissertaion", url), "");
  }
  // Leaves time for a late request to reach the log before it is found empty.
  advance(1);
  EXPECT_TRUE(store().requests().empty());
}

TEST_F(StoreWebPagesTest, InTheStoreTabABookOpensItsDetailAndABannerItsSubject) {
  auto storeTab = pf::make<QVBookStoreViewController>();
  auto navigation = pf::ui::NavigationController::withRoot(storeTab);
  window()->setRootViewController(navigation);
  settle();
  auto front = storeTab->getSubViwControllerWithType(0);
  ASSERT_TRUE(front && filled(front, std::size(QVRecommendViewController::kDataHandlers))) << failureContext();

  // The id is read from the page before the tap, so the test depends on no particular book being
  // first.
  const std::string id = js(front, "document.querySelector('.book').getAttribute('data-id')");
  js(front, "document.querySelector('.book').click()");
  advance(1);
  auto detail = pf::cast<ScreenStandIn>(navigation->topViewController());
  ASSERT_TRUE(detail) << navigation->topViewController()->className() << " id " << id << " " << failureContext();
  EXPECT_EQ(detail->className(), "QVBookDetailViewController");
  EXPECT_EQ(detail->parameter("productId").stringValue().utf8(), id);
  EXPECT_EQ(detail->parameter("iReferInfo").stringValue(), pf::String("recommend_main"));
  // Back to the tab's root, so that the next top controller can only come from the banner.
  navigation->popToRootViewControllerAnimated(false);
  advance(1);

  js(front, "document.querySelector('.banner').click()");
  advance(1);
  auto subject = pf::cast<QVSubjectViewController>(navigation->topViewController());
  ASSERT_TRUE(subject);
  // The first banner leads to /store/subject?id=1, whose title in subjects() this is.
  EXPECT_EQ(subject->title(), pf::String("经典重读"));
  ASSERT_TRUE(runUntil([&] { return js(subject, "document.querySelectorAll('.book').length") != "0"; }));
  EXPECT_EQ(js(subject, "document.querySelector('.intro').textContent"), "那些值得一读再读的好书，放进书架慢慢看。");
}

}  // namespace
}  // namespace bookstore
