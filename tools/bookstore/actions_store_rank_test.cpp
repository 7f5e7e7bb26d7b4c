// The store's rankings and special-price pages against the bookstore: the
// pages filled with the previews of the catalogue's rankings and columns,
// what each data handler sends and hands back, the store tab's segments
// loading them (once, again after an offline load, on a pull), and real
// taps on the drawn pages opening the lists and books they name.
#include <httplib.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/store_classes.h"
#include "store/web/qv_band_list_view_controller.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_special_price_view_controller.h"
#include "store/web/store_web_classes.h"
#include "store/web/store_web_test_support.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using pf::Ref;
using Page = Ref<QVBookStoreWebViewController>;

// The numbers serve three uses at once: the index of a segment's button, the key of its page in
// iControllers(), and the value given to setCurrentType(). They must change together with the
// order of the segments.
constexpr unsigned kSpecialPrice = 1, kRankings = 2;

// The tests share storeTab_ and navigation_, which showStore() builds, so it has to run before
// choose(), tapOn() or top(). shownPage() does both steps for a test that needs a single page.
class StoreRankPagesTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerStoreWebClasses();
    registerBookDetailClasses();  // the real detail, so its request shows
    store_web_test::registerStandIns();
    // Both statuses are forced before a test starts, so the outcome does not hang on the network
    // of the machine running it.
    online(true);
  }
  void TearDown() override {
    // Undone here rather than at the end of a test, because a failed ASSERT leaves the test early,
    // possibly while it is still offline.
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    BookstoreTest::TearDown();
  }
  // Changes what the application is told about the network, not the network itself: requests made
  // while "offline" still reach the bookstore.
  static void online(bool on) {
    const auto status = on ? pf::Reachability::Status::ReachableViaWiFi : pf::Reachability::Status::NotReachable;
    pf::Reachability::setStatusForTesting(status, status);
  }

  // Requests for the two pages' data.
  size_t pageDataRequests() {
    size_t n = 0;
    for (const auto& r : store().requests()) {
      for (const char* path : {"/reader/h5/store/rank", "/reader/h5/store/offer", "/reader/h5/store/promotions"}) {
        // The comparison adds 0 or 1. The three paths differ, so a request counts once at most,
        // and whatever its query was.
        n += r.path == path;
      }
    }
    return n;
  }
  // The size of a page's handler table stands for the number of data requests one full load makes,
  // which the tests below check exactly. A type other than kRankings gets the special-price
  // figure.
  static size_t sectionsOf(unsigned type) {
    return type == kRankings ? std::size(QVBandListViewController::kDataHandlers)
                             : std::size(QVSpecialPriceViewController::kDataHandlers);
  }
  // Results come back as text, which is why counts are compared with "0" or "3" and not with
  // numbers.
  std::string js(const Page& page, const std::string& script) {
    return page->webView()->stringByEvaluatingJavaScriptFromString(script);
  }
  // Settled with no section waiting and at least `requests` answered.
  bool drawn(const Page& page, size_t requests) {
    // The request count is needed because a page whose new load has not begun also looks idle,
    // with nothing waiting. The count runs from the last clearRequests(), so `requests` must
    // include earlier loads still in the log; 0 leaves this condition out.
    const bool done = runUntil([&] {
      return !page->webView()->isLoading() && pageDataRequests() >= requests &&
             js(page, "document.querySelectorAll('.waiting').length") == "0";
    });
    // Time moves on even after a wait that failed; the result is the one from before it.
    advance(0.5);
    return done;
  }

  // The store tab in a navigation controller, shown.
  void showStore() {
    // A new tab replaces the old one on every call, so it starts with no page controllers and a
    // test can go through a first load again.
    storeTab_ = pf::make<QVBookStoreViewController>();
    navigation_ = pf::ui::NavigationController::withRoot(storeTab_);
    window()->setRootViewController(navigation_);
    settle();
  }
  // Goes through the button's own event, as a reader's choice would, and then looks the page up,
  // since a page's controller does not exist before its segment is first chosen. Gives null where
  // the type has no controller; choose(0) is called just to leave a page.
  Page choose(unsigned type) {
    storeTab_->topSegmentTypeControl()->buttonsArray().at(type)->sendActionsForControlEvents(
        pf::ui::ControlEventTouchUpInside);
    advance(0.5);
    auto it = storeTab_->iControllers().find(type);
    return it == storeTab_->iControllers().end() ? nullptr : it->second;
  }
  Page shownPage(unsigned type) {
    showStore();
    auto page = choose(type);
    // A failed expectation does not stop the helper, so the page returned may be null or half
    // drawn; callers assert on it before use.
    EXPECT_TRUE(page && drawn(page, sectionsOf(type))) << failureContext();
    return page;
  }

  // A real tap on the drawn element `selector` (or on anything inside it):
  // the page is scrolled to it and the window tapped there.
  bool tapOn(const Page& page, const std::string& selector) {
    // The hit test below names the innermost element at a point, so the ids of all descendants are
    // gathered along with the element's own. The selector is placed between single quotes in the
    // script and must not contain one itself. No match gives an empty string.
    const std::string ids = js(page, "(function () { var e = document.querySelector('" + selector +
                                         "'); if (!e) return ''; var out = [e.__id], all = e.querySelectorAll('*');"
                                         " for (var i = 0; i < all.length; i++) out.push(all[i].__id);"
                                         " return out.join(' '); })()");
    std::set<int> wanted;
    std::istringstream in(ids);
    for (int id; in >> id;) wanted.insert(id);
    // Without a match the scan could never succeed, so it is skipped and the caller's assertion
    // reports the selector.
    if (wanted.empty()) return false;
    auto web = page->webView();
    // Page sizes are multiplied by the scale so that the grid runs over the page as displayed, the
    // coordinates used for both the hit test and the scroll offset.
    const double scale = web->pageScale();
    // The first point of the page that hits the element or one inside it: a
    // coarse grid finds any element of a line's height, a fine one the rest.
    for (const pf::Size step : {pf::Size{12, 9}, pf::Size{5, 3}}) {
      for (double y = 1; y < web->pageSize().height * scale; y += step.height) {
        for (double x = 1; x < web->pageSize().width * scale; x += step.width) {
          if (!wanted.count(web->elementIdAtPoint(pf::Point{x, y}))) continue;
          auto scroll = web->scrollView();
          // Brings the point to the middle of the view, but never above the top: with a view 600
          // high, y = 1000 scrolls to 700 and y = 200 stays at 0.
          scroll->setContentOffset(pf::Point{0, std::max(0.0, y - scroll->bounds().height() / 2)});
          settle();
          // Converted after the scroll has settled, because the point's place in the window
          // depends on the content offset. Converting first would tap where the element used to
          // be.
          tap(scroll->convertPoint_toView(pf::Point{x, y}, window().get()));
          // Gives the screen opened by the tap time to arrive, as callers read top() straight
          // afterwards.
          advance(1);
          return true;
        }
      }
    }
    return false;
  }
  Ref<pf::ui::ViewController> top() const { return navigation_->topViewController(); }
  void backToStore() {
    // The root is the same storeTab_, so its loaded pages are kept and the next case can tap them
    // without another load.
    navigation_->popToRootViewControllerAnimated(false);
    advance(1);
  }

  // Null until showStore() runs, and replaced by each further call; a Page held from an earlier
  // call belongs to the former tab.
  Ref<QVBookStoreViewController> storeTab_;
  Ref<pf::ui::NavigationController> navigation_;
};

// The first `n` ids under the entry called `name`, or fewer if it holds fewer: asked for 4, a list
// of 6 gives 4 and a list of 2 gives 2. Unlike the store's preview, it does not pass over ids that
// have no book, so the comparisons rely on the leading ids being real books. A matching entry must
// have "productIds".
std::vector<int64_t> firstIds(const json& list, const char* key, const std::string& name, size_t n) {
  std::vector<int64_t> out;
  for (const auto& entry : list) {
    if (entry.value(key, "") != name) continue;
    for (const auto& id : entry["productIds"]) {
      if (out.size() < n) out.push_back(id.get<int64_t>());
    }
  }
  return out;
}

TEST_F(StoreRankPagesTest, TheRankingPreviewsLeadTheirListsWithTheirFigures) {
  loginAs("reader-one");
  auto page = shownPage(kRankings);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->webView()->scriptErrorCount(), 0u);
  const json& catalog = store().catalog().document();
  // A null `bang` means the section draws a column instead of a ranking, and a null `figureFormat`
  // means its figure is drawn as stars.
  const struct {
    const char* handler;
    const char* bang;  // or the free chart's column
    const char* figureKey;
    const char* figureFormat;
  } rankings[] = {{"bestsellRank", "bestsell_eprod", "saleQutity", "已售 %lld 本"},
                  {"newhotRank", "newhot_eprod", "saleQutity", "阅读 %lld"},
                  {"freebookRank", nullptr, "saleQutity", "阅读 %lld"},
                  {"hotcommentRank", "hotcomment_eprod", "commentQutity", "评论 %lld"},
                  {"salesoarRank", "salesoar_eprod", "riseNum", "上升 %lld 位"},
                  {"fivestarRank", "fivestar_eprod", "honor", nullptr}};
  // A set, so rankings with the same three books in the same order fall together. Of the six
  // sections, at least four must remain distinct at the end.
  std::set<std::vector<int64_t>> orders;
  for (const auto& r : rankings) {
    SCOPED_TRACE(r.handler);
    const std::string section = std::string("[data-handler=") + r.handler + "] ";
    const auto expected = r.bang ? firstIds(catalog["rankings"], "bangname", r.bang, 3)
                                 : firstIds(catalog["columns"], "columnCode", "iphone40_teFreeRob", 3);
    ASSERT_EQ(expected.size(), 3u);
    orders.insert(expected);
    // Starts at the largest value so that the first book passes whatever its figure. Equal
    // neighbours pass too: 90, 70, 70 is in order, 70, 90 is not.
    int64_t previous = INT64_MAX;
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::string book = "document.querySelectorAll('" + section + ".book')[" + std::to_string(i) + "]";
      EXPECT_EQ(js(page, book + ".getAttribute('data-id')"), std::to_string(expected[i]));
      const int64_t figure = store().catalog().book(expected[i])->record[r.figureKey].get<int64_t>();
      // A ranking puts the most of its figure first; the free chart is a column in its own order.
      if (r.bang) { EXPECT_LE(figure, previous) << expected[i]; }
      previous = figure;
      char text[64];
      if (r.figureFormat) {
        // The cast matches %lld on platforms where int64_t is a plain long.
        std::snprintf(text, sizeof text, r.figureFormat, static_cast<long long>(figure));
      } else {
        std::string stars;
        // Stars stop at five, so an honor of 4 gives four and one of 7 gives five. Five take 15
        // bytes in UTF-8, well within the buffer.
        for (int64_t s = 0; s < std::min<int64_t>(figure, 5); ++s) stars += "★";
        std::snprintf(text, sizeof text, "%s", stars.c_str());
      }
      EXPECT_EQ(js(page, book + ".querySelector('.book-figure').textContent"), text);
    }
    // The loop looks at the first three books; this makes sure that no fourth one follows.
    EXPECT_EQ(js(page, "document.querySelectorAll('" + section + ".book').length"), "3");
  }
  // The seed's figures order the rankings apart.
  EXPECT_GE(orders.size(), 4u);
}

TEST_F(StoreRankPagesTest, TheSpecialPricePageShowsItsPromotionsAndFiveSectionsOfFour) {
  auto page = shownPage(kSpecialPrice);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->webView()->scriptErrorCount(), 0u);
  // Two of the banners are fixed lists and the third is the first book of the cheap column, which
  // the store leaves out if it cannot find it. Three therefore also shows that the book was found.
  EXPECT_EQ(js(page, "document.querySelectorAll('.promotion').length"), "3");
  EXPECT_EQ(js(page, "document.querySelectorAll('.offer').length"), "5");
  // Four books a section, or as many as its column holds.
  size_t books = 0;
  // iphone40_teFreeRob stands here twice because two sections draw that column, and the books of
  // both are on the page.
  for (const char* code : {"iPhone_borrowRead", "iphone40_teFreeRob", "iphone40_teFreeRob", "iphone40_newBooks",
                           "iphone40_teVeryCheap"}) {
    books += firstIds(store().catalog().document()["columns"], "columnCode", code, 4).size();
  }
  // Keeps the comparison below from passing on nearly empty columns: five sections with one book
  // each would not be enough.
  EXPECT_GT(books, 5u);
  EXPECT_EQ(js(page, "document.querySelectorAll('.offer .book').length"), std::to_string(books));
  const auto borrowed = firstIds(store().catalog().document()["columns"], "columnCode", "iPhone_borrowRead", 4);
  ASSERT_FALSE(borrowed.empty());
  EXPECT_EQ(js(page, "document.querySelector('[data-handler=addTeBorrow] .book').getAttribute('data-id')"),
            std::to_string(borrowed[0]));
  EXPECT_EQ(js(page, "document.querySelector('[data-handler=addTeBorrow] .book-price').textContent"), "免费借阅");
  EXPECT_EQ(js(page, "document.querySelector('[data-handler=addTeFreeRob] .book-price').textContent"), "免费");
  const auto cheap = firstIds(store().catalog().document()["columns"], "columnCode", "iphone40_teVeryCheap", 1);
  ASSERT_EQ(cheap.size(), 1u);
  char price[32];
  // Prices are kept in fen and drawn in yuan: 100 becomes ￥1.00 and 199 becomes ￥1.99.
  std::snprintf(price, sizeof price, "￥%.2f",
                store().catalog().book(cheap[0])->record["iosPrice"].get<int64_t>() / 100.0);
  EXPECT_EQ(js(page, "document.querySelector('[data-handler=addTeVeryCheap] .book-price').textContent"), price);
}

TEST_F(StoreRankPagesTest, EachDataHandlerSendsTheCommonParametersAndHandsBackTheBodyOrNothing) {
  loginAs("reader-one");
  showStore();
  // The order matters: the `page` field of the table below is an index into this array.
  const Page pages[] = {choose(kRankings), choose(kSpecialPrice)};
  // Both pages must have finished their own loads before the loop clears the request log, or a
  // late section would be counted among the handler's requests.
  for (const auto& page : pages) ASSERT_TRUE(page && drawn(page, 0)) << failureContext();
  httplib::Client direct("127.0.0.1", store().port());
  // The queries differ in places from what the pages ask for themselves, and two name nothing in
  // the catalogue, so the answer has to come from the URL passed to the handler and not from data
  // already on the page.
  const struct {
    unsigned page;
    const char* handler;
    const char* url;
  } calls[] = {{0, "bestsellRank", "/store/rank?bang=bestsell_eprod&size=2"},
               {0, "newhotRank", "/store/rank?bang=newhot_eprod&size=5"},
               {0, "freebookRank", "/store/offer?code=iphone40_teFreeRob&size=3"},
               {0, "hotcommentRank", "/store/rank?bang=hotcomment_eprod"},
               {0, "salesoarRank", "/store/rank?bang=nope"},  // a 404 page: its body
               {0, "fivestarRank", "/store/rank?bang=fivestar_eprod&size=1"},
               {1, "addBanner", "/store/promotions?place=offer"},
               {1, "addTeBorrow", "/store/offer?code=iPhone_borrowRead&size=4"},
               {1, "addTeLimitedFree", "/store/offer?code=iphone40_teFreeRob&size=4"},
               {1, "addTeFreeRob", "/store/offer?code=iphone40_teFreeRob&size=2"},
               {1, "addTeLimitedCheap", "/store/offer?code=iphone40_newBooks&size=4"},
               {1, "addTeVeryCheap", "/store/offer?code=nope"}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.handler);
    const Page& page = pages[c.page];
    // Resetting to undefined makes the wait end on a new answer, not on the one before. An empty
    // string still has the type "string", so the wait also ends when a handler hands back nothing.
    auto ask = [&] {
      js(page, std::string("window.__answer = undefined; QVBridge.callHandler('") + c.handler + "', {url: '" + c.url +
                   "'}, function (a) { window.__answer = a; });");
      EXPECT_TRUE(runUntil([&] { return js(page, "typeof window.__answer") == "string"; }));
      return js(page, "window.__answer");
    };
    store().clearRequests();
    const std::string answer = ask();
    // Copied before the direct fetch, which goes to the same bookstore and would otherwise stand
    // in the log as a second request.
    const auto requests = store().requests();
    const auto sent = direct.Get((std::string(Bookstore::kH5Path) + c.url).c_str());
    ASSERT_TRUE(sent);
    // The body is compared as it stands, so a 404 page's JSON has to reach the script unchanged as
    // well.
    EXPECT_EQ(answer, sent->body);
    EXPECT_FALSE(answer.empty());
    // The path without its query: "/store/rank?bang=nope" becomes "/store/rank" under the web-page
    // folder. Both the log entry and the fault below go by this form.
    const std::string path = std::string(Bookstore::kH5Path) + std::string(c.url).substr(0, std::string(c.url).find('?'));
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests.front();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, path);
    // None of these parameters is in the URLs of the table, so finding them on the request shows
    // that the handler added them.
    EXPECT_FALSE(r.param("token").empty());
    EXPECT_EQ(r.param("channelId"), Bookstore::kChannel);
    EXPECT_FALSE(r.param("deviceSerialNo").empty());
    EXPECT_FALSE(r.param("clientVersionNo").empty());

    // A dropped answer (the bookstore cuts only its pages that are found).
    if (sent->status != 200) continue;
    store().setFault(path, Fault{Fault::Kind::kDrop});
    EXPECT_EQ(ask(), "");
    // Faults are set by path, and several cases share one, so a fault left in place would spoil
    // the next case's answer.
    store().clearFaults();
  }
}

TEST_F(StoreRankPagesTest, ASegmentLoadsItsPageOnceAgainOnlyAfterAnOfflineLoadAndOnAPull) {
  for (const unsigned type : {kRankings, kSpecialPrice}) {
    SCOPED_TRACE(type);
    const size_t sections = sectionsOf(type);
    online(true);
    showStore();
    // Cleared once the tab is up, so that the counts below start from the choice of the segment.
    store().clearRequests();
    EXPECT_EQ(storeTab_->iControllers().count(type), 0u);
    auto page = choose(type);
    ASSERT_TRUE(page && drawn(page, sections)) << failureContext();
    EXPECT_EQ(page->className(), type == kRankings ? "QVBandListViewController" : "QVSpecialPriceViewController");
    EXPECT_EQ(pageDataRequests(), sections);
    EXPECT_FALSE(page->webView()->isHidden());
    choose(0);
    // The same controller must come back, not merely one of the same class; leaving the segment
    // keeps the page alive.
    EXPECT_EQ(choose(type), page);
    // Nothing is expected to happen, so there is no condition to wait for. Time has to pass for an
    // unwanted second load to show in the count.
    advance(2);
    EXPECT_EQ(pageDataRequests(), sections) << "a page loaded online is not loaded again";

    page->refreshControl()->beginRefreshing();
    // The log was not cleared after the first load, so the totals add up: with 6 sections, 6
    // requests become 12. The wait accepts more than that, and the next check does not.
    ASSERT_TRUE(drawn(page, 2 * sections));
    EXPECT_EQ(pageDataRequests(), 2 * sections);
    EXPECT_FALSE(page->refreshControl()->isRefreshing());

    // Offline: the offline state, a load again on the next choice, and
    // one by itself when the network comes back.
    online(false);
    // Built while offline, so the tab has no page from the online round and the first load itself
    // meets the missing network.
    showStore();
    store().clearRequests();
    page = choose(type);
    // Waits for the web view alone; the data requests may still be on their way and are waited for
    // further down.
    ASSERT_TRUE(page && runUntil([&] { return !page->webView()->isLoading(); }));
    advance(1);
    EXPECT_TRUE(page->webView()->isHidden());
    EXPECT_FALSE(page->webLoadFinish());
    ASSERT_TRUE(page->informationView());
    EXPECT_EQ(page->informationView()->informationType(), unsigned(QVInformationTypeNoNetworkRefresh));
    choose(0);
    choose(type);
    ASSERT_TRUE(runUntil([&] { return !page->webView()->isLoading(); }));
    advance(1);
    EXPECT_TRUE(page->webView()->isHidden());
    // The two loads offline still fetched their data (the bookstore is up):
    // counted once all of it came, so what follows counts alone.
    ASSERT_TRUE(runUntil([&] { return pageDataRequests() >= 2 * sections; }));
    const size_t offlineRequests = pageDataRequests();
    // No segment is chosen between this and the wait: the page must notice the change by itself.
    // With 6 sections and 12 requests so far, the total has to reach exactly 18.
    online(true);
    ASSERT_TRUE(drawn(page, offlineRequests + sections));
    EXPECT_FALSE(page->webView()->isHidden());
    EXPECT_TRUE(page->webLoadFinish());
    EXPECT_EQ(pageDataRequests(), offlineRequests + sections);
    choose(0);
    choose(type);
    advance(2);
    EXPECT_EQ(pageDataRequests(), offlineRequests + sections) << "back online, a choice loads nothing more";
  }
}

TEST_F(StoreRankPagesTest, TappedMoreOpensTheListOfItsStyleTitleAndColumnWhichAsksForItsBooks) {
  showStore();
  const Page pages[] = {choose(kRankings), choose(kSpecialPrice)};
  for (const auto& page : pages) ASSERT_TRUE(page && drawn(page, 0)) << failureContext();
  // `columnCode` is what the opened list holds and `value` is what it asks the store for. They
  // part in the rows with a `pageCode`: the list keeps "any_code", yet style 9 still asks for
  // iphone40_teFreeRob. Style 5 asks for the code it was given, and the ranking styles have none.
  const struct {
    unsigned page;
    const char* handler;
    const char* pageCode;  // the column code the page is made to send, or nullptr as drawn
    unsigned style;
    const char* title;
    const char* columnCode;  // nullptr: none set
    const char* action;      // what the list then asks, and the parameter naming its books
    const char* key;
    const char* value;
  } cases[] = {
      {0, "bestsellRank", nullptr, 0, "榜单", nullptr, "rankingList", "bangname", "bestsell_eprod"},
      {0, "newhotRank", nullptr, 1, "新书热榜", nullptr, "rankingList", "bangname", "newhot_eprod"},
      {0, "hotcommentRank", nullptr, 2, "热评榜", nullptr, "rankingList", "bangname", "hotcomment_eprod"},
      {0, "salesoarRank", nullptr, 3, "飙升榜", nullptr, "rankingList", "bangname", "salesoar_eprod"},
      {0, "fivestarRank", nullptr, 4, "五星榜", nullptr, "rankingList", "bangname", "fivestar_eprod"},
      {0, "freebookRank", nullptr, 11, "免费榜", "iphone40_teFreeRob", "bookList", "columnCode", "iphone40_teFreeRob"},
      {1, "addTeFreeRob", "any_code", 9, "免费抢", "any_code", "bookList", "columnCode", "iphone40_teFreeRob"},
      {1, "addTeBorrow", "other_code", 10, "限时借阅", "other_code", "bookList", "columnCode", "iPhone_borrowRead"},
      {1, "addTeLimitedCheap", nullptr, 5, "限时特价", "iphone40_newBooks", "bookList", "columnCode", "iphone40_newBooks"},
      {1, "addTeVeryCheap", nullptr, 5, "超值特价", "iphone40_teVeryCheap", "bookList", "columnCode",
       "iphone40_teVeryCheap"},
      {1, "addTeLimitedFree", nullptr, 5, "限时免费", "iphone40_teFreeRob", "bookList", "columnCode", "iphone40_teFreeRob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handler);
    const Page& page = pages[c.page];
    // Both pages are loaded by now, but the tap lands on the window, so the segment of the page in
    // question must be the one showing.
    storeTab_->topSegmentTypeControl()->setCurrentType(c.page == 0 ? kRankings : kSpecialPrice);
    advance(0.5);
    const std::string more = std::string("[data-handler=") + c.handler + "] .more";
    if (c.pageCode) {
      // Changed in the drawn page before the tap. The change stays there, which does no harm as no
      // handler appears twice in the table.
      js(page, "document.querySelector('" + more + "').setAttribute('data-code', '" + c.pageCode + "')");
    }
    // With the earlier traffic gone, the request found below must come from the list this tap
    // opened.
    store().clearRequests();
    ASSERT_TRUE(tapOn(page, more));
    auto list = pf::cast<QVStoreBookListViewController>(top());
    ASSERT_TRUE(list) << top()->className();
    EXPECT_EQ(list->bookListStyle(), c.style);
    EXPECT_EQ(list->title(), pf::String(c.title));
    if (c.columnCode) {
      EXPECT_EQ(list->columnCode().stringValue(), pf::String(c.columnCode));
    } else {
      EXPECT_TRUE(list->columnCode().isNil());
    }
    ASSERT_TRUE(runUntil([&] { return !store().requestsWithAction(c.action).empty(); })) << failureContext();
    const auto asked = store().requestsWithAction(c.action).back();
    EXPECT_EQ(asked.param(c.key), c.value);
    if (c.style == 0) { EXPECT_EQ(asked.param("rangeType"), "week"); }
    // The next case taps the store's page again, so the list must be off the stack first.
    backToStore();
  }
}

// The refer value tells the store which part of a page led to the book. It is followed here from
// the tapped element to the detail's own request.
TEST_F(StoreRankPagesTest, TappedBooksAndBannersOpenOnTheStoreTabsStackWithThePagesReferInformation) {
  showStore();
  const Page rankings = choose(kRankings), offers = choose(kSpecialPrice);
  for (const auto& page : {rankings, offers}) ASSERT_TRUE(page && drawn(page, 0)) << failureContext();
  const struct {
    const Page* page;
    unsigned type;
    const char* selector;
    const char* refer;
  } books[] = {{&rankings, kRankings, "[data-handler=hotcommentRank] .book", "rank_hotcomment"},
               {&offers, kSpecialPrice, "[data-handler=addTeVeryCheap] .book", "offer_very_cheap"},
               {&offers, kSpecialPrice, ".promotion[data-action=book]", "offer_banner"}};
  for (const auto& b : books) {
    SCOPED_TRACE(b.selector);
    storeTab_->topSegmentTypeControl()->setCurrentType(b.type);
    advance(0.5);
    // Read before the tap, while the page is showing. It takes the first match of the selector,
    // the same element tapOn() aims at.
    const std::string id = js(*b.page, "document.querySelector('" + std::string(b.selector) + "').getAttribute('data-id')");
    store().clearRequests();
    ASSERT_TRUE(tapOn(*b.page, b.selector));
    EXPECT_EQ(top()->className(), "QVBookDetailViewController");
    // Two controllers, the store tab and the detail: the book was pushed onto the tab's own stack
    // and not shown some other way.
    EXPECT_EQ(navigation_->viewControllers().size(), 2u);
    ASSERT_TRUE(runUntil([&] {
      for (const auto& r : store().requests()) if (r.action == "getBookInfo") return true;
      return false;
    }));
    // The log was cleared before the tap, so whichever getBookInfo requests are in it belong to
    // this book, and all of them must carry its id and refer value.
    for (const auto& r : store().requests()) {
      if (r.action != "getBookInfo") continue;
      EXPECT_EQ(r.param("productId"), id);
      EXPECT_EQ(r.param("referType"), b.refer);
    }
    backToStore();
  }
  // A banner of a list opens that list.
  ASSERT_TRUE(tapOn(offers, ".promotion[data-action=list]"));
  // The special-price segment is still showing from the last row above. The first list banner the
  // store sends is the free one, hence the title, style and column expected here.
  auto list = pf::cast<QVStoreBookListViewController>(top());
  ASSERT_TRUE(list) << top()->className();
  EXPECT_EQ(list->title(), pf::String("免费抢"));
  EXPECT_EQ(list->bookListStyle(), 9u);
  EXPECT_EQ(list->columnCode().stringValue(), pf::String("iphone40_teFreeRob"));
}

}  // namespace
}  // namespace bookstore
