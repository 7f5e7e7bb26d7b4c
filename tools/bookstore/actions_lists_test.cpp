// The store's book list page against the bookstore: what each of the
// thirteen styles asks for, paging through lists of known lengths, the
// empty lists, injected faults on both request forms, a request replaced or
// abandoned, and where a tapped row leads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/services/qv_stand_in.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_list_table_view_cell.h"
#include "store/qv_shopping_car_btn.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/store_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using Page = QVStoreBookListViewController;

// Tests make a page, give it its codes, then show it; loading starts when the view comes up, so
// whatever the request needs must be set before show. What the page asked is read from the store's
// request log, what it shows from the page itself.
class StoreListTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerStoreClasses();
    registerBookDetailClasses();
    QVStandIn::clearCalls();
  }

  // Builds the page without touching its view, so nothing is asked yet. An empty title leaves the
  // page's title unset rather than setting it to "".
  static pf::Ref<Page> make(unsigned style, const pf::String& title = "") {
    auto page = pf::make<Page>();
    page->setBookListStyle(style);
    if (!title.isEmpty()) page->setTitle(title);
    return page;
  }
  // The page pushed at the root of a navigation controller; waits for its
  // first request to end.
  pf::Ref<Page> show(const pf::Ref<Page>& page) {
    // The controller is kept in the fixture so that a test can push, pop or read the top page
    // later. A second show replaces it, and the earlier page is then no longer at the window's
    // root.
    navigation_ = pf::ui::NavigationController::withRoot(page);
    window()->setRootViewController(navigation_);
    settle();
    waitForReply(page);
    return page;
  }
  // The page drops its request when it ends, whether by a reply or a failure, and that is the
  // signal polled here. With no request under way the condition holds at once, so pages that ask
  // nothing pass straight through.
  void waitForReply(const pf::Ref<Page>& page) {
    EXPECT_TRUE(runUntil([&] { return !page->bookListRequest(); })) << failureContext();
    settle();
  }
  // Loads the next page as the footer does.
  void loadMore(const pf::Ref<Page>& page) {
    // Calls the page's own handler instead of scrolling, so it works even when the list has
    // reached its tail and the footer is gone. TheNextPageFollowsTheBooksShown depends on that.
    page->loadMoreControlDidLoadding(*page->loadMoreControl());
    waitForReply(page);
  }
  // The information view's kind, 0 when none is shown.
  static unsigned information(const pf::Ref<Page>& page) {
    return page->informationView() ? page->informationView()->informationType() : 0;
  }
  std::vector<LoggedRequest> asked(const std::string& action) { return store().requestsWithAction(action); }
  // A repeated product id collapses into one entry, so comparing this set's size with the number
  // of models shows whether a book was added twice.
  std::set<std::string> shownIds(const pf::Ref<Page>& page) {
    std::set<std::string> ids;
    for (const auto& book : page->bookModelArray()) ids.insert(book->productId_.description());
    return ids;
  }
  int freebookEvents() {
    int n = 0;
    for (const auto& call : QVStandIn::calls()) {
      // The argument count is tested before the first argument is read, as an event may have none.
      // The whole condition adds 1 or 0 to the count.
      n += call.service == "analytics" && call.name == "event" && call.arguments.count() > 0 &&
           call.arguments[0] == pf::Value(pf::String("freebook"));
    }
    return n;
  }

  pf::Ref<pf::ui::NavigationController> navigation_;
};

TEST_F(StoreListTest, EachStyleAsksForItsOwnList) {
  // Taking the author from a book in the catalogue makes sure that the author search has something
  // to find. The string must outlive the table below, which keeps its c_str() as the title of
  // style 12.
  const std::string author = store().catalog().books().back().author;
  struct Case {
    unsigned style;
    const char* title;
    const char* action;
    const char* method;
    std::vector<std::pair<const char*, std::string>> sent;  // "" for a key that must be missing
    bool searchButton;
  } cases[] = {
      {0, "畅销榜", "rankingList", "GET",
       {{"bangname", "bestsell_eprod"}, {"rangeType", "week"}, {"page", "1"}, {"pagesize", "10"}, {"pageNum", ""},
        {"ebookReturnFields", "imgUrl,editorRecommend,freeBook,isBorrow,iosPrice,paperBookPrice"}},
       true},
      {1, "", "rankingList", "GET",
       {{"bangname", "newhot_eprod"}, {"rangeType", "month"},
        {"ebookReturnFields", "imgUrl,editorRecommend,saleQutity,freeBook,isBorrow,publishDate,iosPrice,paperBookPrice"}},
       true},
      {2, "", "rankingList", "GET", {{"bangname", "hotcomment_eprod"}, {"rangeType", "24hours"}}, true},
      {3, "", "rankingList", "GET",
       {{"bangname", "salesoar_eprod"},
        {"ebookReturnFields", "imgUrl,editorRecommend,riseNum,freeBook,isBorrow,iosPrice,paperBookPrice"}},
       true},
      {4, "", "rankingList", "GET", {{"bangname", "fivestar_eprod"}, {"rangeType", "24hours"}}, true},
      {5, "新书", "bookList", "GET",
       {{"columnCode", "iphone40_newBooks"}, {"pageNum", "1"}, {"pageSize", "10"}, {"page", ""},
        {"referType", ""}, {"referParams", ""}},
       true},
      {6, "", "searchBooks", "GET", {{"key", "唐诗"}, {"referType", "search"}, {"referParams", "唐诗"}}, true},
      {7, "唐诗", "getBookListOfCategory", "POST",
       {{"cat", "3"}, {"displayType", "editorRecommend"}, {"displayOrder", "saleprice"},
        {"ebookReturnFields", "imgUrl,editorRecommend,freeBook,isBorrow,paperBookPrice,iosPrice"}},
       true},
      {8, "为你推荐", "guessulike", "GET", {{"referType", "shelfread"}, {"referParams", ""}}, true},
      {9, "今日免费", "bookList", "GET",
       {{"columnCode", "iphone40_teFreeRob"}, {"referType", "shelfread"}, {"referParams", "iphone40_teFreeRob"},
        {"ebookReturnFields", "imgUrl,editorRecommend,freeBook,isBorrow"}},
       true},
      {10, "限时借阅", "bookList", "GET",
       {{"columnCode", "iPhone_borrowRead"}, {"referType", "shelfread"}, {"referParams", "iPhone_borrowRead"}},
       true},
      {11, "免费榜", "bookList", "GET", {{"columnCode", "iphone40_teFreeRob"}, {"textFieldType", "txt"}}, true},
      {12, author.c_str(), "searchBooksByAuthor", "GET", {{"author", author}, {"pageNum", "1"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    store().clearRequests();
    QVStandIn::clearCalls();
    auto page = make(c.style, c.title);
    // Styles 5 and 11 take their column from outside, 6 its keyword and 7 its category and sort.
    // Styles 9 and 10 are given no code here, yet must send one, so theirs comes from the page
    // itself.
    if (c.style == 5) page->setColumnCode(pf::String("iphone40_newBooks"));
    if (c.style == 6) page->setSearchKeyWord("唐诗");
    if (c.style == 7) {
      page->setCategoryCat(pf::String("3"));
      page->setDisplayType(4);
    }
    if (c.style == 11) page->setColumnCode(pf::String("iphone40_teFreeRob"));
    show(page);
    const auto requests = asked(c.action);
    // Stops the test on a wrong count, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].code, kOk);
    for (const auto& [key, value] : c.sent) {
      EXPECT_EQ(requests[0].param(key), value) << key;
      // Comparing with "" cannot tell a key sent empty from one not sent, so the names are
      // searched as well. Style 0 with pageNum "" fails if pageNum is sent at all, even without a
      // value. The keys referType and referParams are exempt: for them an empty value passes too.
      if (value.empty()) {
        bool present = false;
        for (const auto& [name, sent] : requests[0].params) present |= name == key && std::string(key) != "referType" &&
                                                                      std::string(key) != "referParams";
        EXPECT_FALSE(present) << key << " was sent";
      }
    }
    EXPECT_FALSE(page->bookModelArray().empty());
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), int64_t(page->bookModelArray().size()));
    EXPECT_EQ(page->buttonWithStyle_position(QVNavigationBarButtonStyleSearchWhite, 1) != nullptr, c.searchButton);
    // Styles 9 and 11 both show the column iphone40_teFreeRob, and opening either must log the
    // event exactly once; the other styles must log none.
    EXPECT_EQ(freebookEvents(), c.style == 9 || c.style == 11 ? 1 : 0);
    // The cart button floats over every list but a category's.
    EXPECT_EQ(QVShoppingCarBtn::sharedShoppingCarBtn()->superview() == page->view().get(), c.style != 7);
  }
}

// Scrolled to its end, the list leaves its last row's price clear of the
// floating cart.
TEST_F(StoreListTest, TheLastRowsPriceScrollsClearOfTheCart) {
  auto page = make(5, "新书");
  page->setColumnCode(pf::String("iphone40_newBooks"));
  show(page);
  auto table = page->tableView();
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  ASSERT_EQ(cart->superview(), page->view().get());
  ASSERT_GT(table->numberOfRowsInSection(0), 4) << "a list longer than the screen";
  // To the end, again while reaching it loads further pages.
  int64_t rows = 0;
  // Starting from 0 rows, the loop runs at least once for a filled table. Each pass notes the row
  // count and scrolls to the end; if that brought more rows, say 10 became 20, the counts differ
  // and it goes round again. It ends when a pass adds nothing, and the limit of 20 keeps a list
  // that goes on growing from hanging the test.
  for (int tries = 0; tries < 20 && rows != table->numberOfRowsInSection(0); ++tries) {
    rows = table->numberOfRowsInSection(0);
    table->layoutIfNeeded();
    // The furthest offset is the content plus the bottom inset, less the visible height: 1000 + 50
    // - 400 gives 650. The inset has to be counted, as it is what lets the last row rise above the
    // cart. A list shorter than the screen would give a negative offset, hence the 0.
    const double end = std::max(0.0, table->contentSize().height + table->contentInset().bottom -
                                         table->bounds().height());
    table->setContentOffset(pf::Point{0, end});
    table->layoutIfNeeded();
    settle();
  }
  auto last = pf::cast<QVListTableViewCell>(table->cellForRowAtIndexPath(pf::ui::IndexPath{0, rows - 1}));
  ASSERT_TRUE(last);
  // The cart and the price labels sit in different views. Converting both with the same null
  // target puts them in one coordinate space, where their edges can be compared.
  const pf::Rect cartFrame = cart->convertRect_toView(cart->bounds(), nullptr);
  for (const pf::Ref<pf::ui::Label>& price : {last->currentPriceLabel(), last->freeOrBorrowLabel()}) {
    // A row need not use both labels; one that is hidden or has no text cannot be covered by the
    // cart.
    if (price->isHidden() || price->text().isEmpty()) continue;
    const pf::Rect shown = price->convertRect_toView(price->bounds(), nullptr);
    EXPECT_LE(shown.maxY(), cartFrame.minY()) << price->text().utf8() << " under the cart";
  }
}

TEST_F(StoreListTest, ReferInformationFromAWebPageReplacesTheTitlesCodes) {
  auto page = make(9, "今日免费");
  // Without this, style 9 sends shelfread and iphone40_teFreeRob, as the style table above
  // expects. With it, the given text becomes referType and referParams is left out altogether,
  // which is why the names are checked and not just the value.
  page->setIReferInfo(pf::String("recommend_main"));
  show(page);
  const auto requests = asked("bookList");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("referType"), "recommend_main");
  for (const auto& [name, value] : requests[0].params) EXPECT_NE(name, "referParams");
}

TEST_F(StoreListTest, ACategorysSortsAreSentByPost) {
  // Each entry is the display type, then the displayType and displayOrder it must send. Type 1
  // alone sends asc in place of editorRecommend. Type 9 has no sort of its own and must fall back
  // to the same pair as type 0.
  const std::pair<unsigned, std::pair<const char*, const char*>> sorts[] = {
      {0, {"editorRecommend", "saled"}},    {1, {"asc", "saleprice"}},        {2, {"editorRecommend", "pubdate"}},
      {3, {"editorRecommend", "score"}},    {4, {"editorRecommend", "saleprice"}}, {9, {"editorRecommend", "saled"}}};
  for (const auto& [type, expected] : sorts) {
    SCOPED_TRACE(type);
    store().clearRequests();
    auto page = make(7);
    page->setCategoryCat(pf::String("3"));
    page->setDisplayType(type);
    show(page);
    const auto requests = asked("getBookListOfCategory");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].param("displayType"), expected.first);
    EXPECT_EQ(requests[0].param("displayOrder"), expected.second);
    EXPECT_EQ(requests[0].code, kOk);
    // The price check below reads the first two books, so a shorter list has to stop the test
    // here.
    ASSERT_GE(page->bookModelArray().size(), 2u);
    if (type == 1) {
      // Ascending price: the cheapest first.
      EXPECT_LE(page->bookModelArray()[0]->iosPrice_.integerValue(), page->bookModelArray()[1]->iosPrice_.integerValue());
    }
  }
}

TEST_F(StoreListTest, ThirtyFiveBooksComeInFourPagesAndThenTheFooterGoes) {
  auto page = make(5, "三十五");
  page->setColumnCode(pf::String("list_35"));
  show(page);
  ASSERT_EQ(page->bookModelArray().size(), 10u);
  EXPECT_EQ(page->tableView()->tableFooterView(), page->loadMoreControl());
  // The last page is a short one: 10 + 10 + 10 + 5 makes 35.
  for (size_t expected : {20u, 30u, 35u}) {
    loadMore(page);
    EXPECT_EQ(page->bookModelArray().size(), expected);
  }
  std::vector<std::string> pages;
  for (const auto& r : asked("bookList")) pages.push_back(r.param("pageNum"));
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(shownIds(page).size(), 35u) << "no book twice";
  EXPECT_TRUE(page->isTail());
  EXPECT_EQ(page->tableView()->tableFooterView(), nullptr);
  // The last row has no separator.
  page->tableView()->scrollToRowAtIndexPath_atScrollPosition_animated({0, 34}, pf::ui::TableViewScrollPosition::Bottom,
                                                                    false);
  settle();
  // Rows count from 0, so 34 is the last of the 35 and 33 the one before it. Checking both shows
  // that the separator is hidden for the last row only.
  auto last = std::dynamic_pointer_cast<QVListTableViewCell>(page->tableView()->cellForRowAtIndexPath({0, 34}));
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->segLineImgView()->isHidden());
  auto before = std::dynamic_pointer_cast<QVListTableViewCell>(page->tableView()->cellForRowAtIndexPath({0, 33}));
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->segLineImgView()->isHidden());
}

TEST_F(StoreListTest, TheNextPageFollowsTheBooksShown) {
  // A first page as long as the whole list offers no more; asked anyway,
  // the page after 10 books is 2, after 15 and after 20 it is 3.
  const std::pair<const char*, const char*> cases[] = {{"list_10", "2"}, {"list_15", "3"}, {"list_20", "3"}};
  // The next page is the number of pages begun, plus one. 15 books begin two pages, so 3 follows;
  // plain division would give 15 / 10 + 1 = 2 and ask for the second page again. The rows are
  // counted before the extra request, as a page past the end must add none.
  for (const auto& [code, next] : cases) {
    SCOPED_TRACE(code);
    store().clearRequests();
    auto page = make(5);
    page->setColumnCode(pf::String(code));
    show(page);
    if (std::string(code) == "list_10") { EXPECT_TRUE(page->isTail()); }
    while (!page->isTail()) loadMore(page);
    const size_t shown = page->bookModelArray().size();
    loadMore(page);
    EXPECT_EQ(asked("bookList").back().param("pageNum"), next);
    EXPECT_EQ(page->bookModelArray().size(), shown);
  }
}

TEST_F(StoreListTest, EmptyListsByGetAndByPost) {
  auto column = make(5);
  column->setColumnCode(pf::String("list_0"));
  show(column);
  EXPECT_TRUE(column->bookModelArray().empty());
  EXPECT_EQ(information(column), unsigned(QVInformationTypeEmptyWithButton));
  EXPECT_TRUE(column->isTail());
  EXPECT_FALSE(column->isLoadding());

  auto category = make(7);
  category->setCategoryCat(pf::String("99"));
  show(category);
  // The store accepts the unknown category, so the empty list comes from a good answer with no
  // books and not from a refusal. RefusalsAndPagesThatAreNoJsonOnBothForms covers the refusal,
  // which does show an information view.
  EXPECT_EQ(asked("getBookListOfCategory").back().code, kOk);
  EXPECT_TRUE(category->bookModelArray().empty());
  EXPECT_EQ(information(category), 0u) << "the POST form shows nothing";

  // A style the page does not know asks nothing and shows the empty state.
  store().clearRequests();
  auto unknown = make(13);
  show(unknown);
  // The whole log is checked, not one action, as a request of any kind would be wrong here.
  EXPECT_TRUE(store().requests().empty());
  EXPECT_EQ(information(unknown), unsigned(QVInformationTypeEmptyWithButton));
}

TEST_F(StoreListTest, ASearchWaitsForItsKeywordAndSaysWhenItFindsNothing) {
  auto page = make(6);
  show(page);
  EXPECT_TRUE(asked("searchBooks").empty()) << "no keyword, no request";

  std::vector<pf::Ref<pf::Object>> posted;
  // The callback writes into posted by reference, so posted is declared first and outlives the
  // token. The null object lets notes from any page in, and the sender is checked separately
  // below.
  auto token = pf::NotificationCenter::defaultCenter()->addObserverForName(
      Page::kSearchEmptyNotification, nullptr, [&](const pf::Notification& note) { posted.push_back(note.object); });
  // On a page already shown, setting the keyword starts the search by itself.
  page->setSearchKeyWord("唐诗");
  waitForReply(page);
  ASSERT_EQ(asked("searchBooks").size(), 1u);
  EXPECT_FALSE(page->bookModelArray().empty());
  EXPECT_TRUE(posted.empty());

  page->setSearchKeyWord("没有这样的书");
  EXPECT_TRUE(page->bookModelArray().empty()) << "a new keyword empties the list at once";
  waitForReply(page);
  EXPECT_EQ(asked("searchBooks").back().param("key"), "没有这样的书");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].get(), page.get()) << "the result screen hears its own list only";
  EXPECT_EQ(information(page), unsigned(QVInformationTypeEmptyWithButton));
  token = nullptr;
}

TEST_F(StoreListTest, ADroppedConnectionKeepsTheRows) {
  auto page = make(5);
  page->setColumnCode(pf::String("list_35"));
  // A fault set with true is used up by one request: the retry below succeeds with no clearFaults
  // in between.
  store().setFault("bookList", Fault{Fault::Kind::kDrop, 0, true});
  show(page);
  EXPECT_EQ(information(page), unsigned(QVInformationTypeNoNetworkRefresh));
  ASSERT_TRUE(page->informationView()->tips());
  EXPECT_EQ(*page->informationView()->tips(), pf::String(Page::kCheckNetworkTip));
  ASSERT_TRUE(page->hud());
  EXPECT_EQ(page->hud()->caption(), pf::String(Page::kNetworkTip));

  // A tap on the information view asks for page 1 again.
  page->informationView_informationType(*page->informationView(), information(page));
  waitForReply(page);
  ASSERT_EQ(page->bookModelArray().size(), 10u);
  EXPECT_EQ(asked("bookList").back().param("pageNum"), "1");
  EXPECT_EQ(information(page), 0u);

  store().setFault("bookList", Fault{Fault::Kind::kDrop, 0, true});
  loadMore(page);
  EXPECT_EQ(page->bookModelArray().size(), 10u);
  EXPECT_EQ(information(page), 0u) << "rows shown: no information view";
  // The failed load must not move the paging on. The next try still asks for the page after the 10
  // books shown, and brings the list to 20.
  EXPECT_FALSE(page->isTail()) << "more is still on offer";
  loadMore(page);
  EXPECT_EQ(page->bookModelArray().size(), 20u);
}

TEST_F(StoreListTest, RefusalsAndPagesThatAreNoJsonOnBothForms) {
  // Set with false, these faults stay until clearFaults, so each one must be cleared before a
  // request that is meant to succeed.
  const Fault faults[] = {Fault{Fault::Kind::kCode, 1010, false}, Fault{Fault::Kind::kNotJson, 0, false}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(describeFault(fault));
    store().setFault("bookList", fault);
    auto column = make(5);
    column->setColumnCode(pf::String("list_35"));
    show(column);
    EXPECT_TRUE(column->bookModelArray().empty());
    // A reply that arrives but cannot be used gives a different kind from a dropped connection,
    // which shows QVInformationTypeNoNetworkRefresh.
    EXPECT_EQ(information(column), unsigned(QVInformationTypeLoadFailed)) << "an answer gone wrong";
    EXPECT_FALSE(column->isLoadding());
    store().clearFaults();

    // With rows shown, a failed next page keeps them.
    column->informationView_informationType(*column->informationView(), information(column));
    waitForReply(column);
    ASSERT_EQ(column->bookModelArray().size(), 10u);
    store().setFault("bookList", fault);
    loadMore(column);
    EXPECT_EQ(column->bookModelArray().size(), 10u);
    EXPECT_EQ(information(column), 0u);
    store().clearFaults();

    store().setFault("getBookListOfCategory", fault);
    auto category = make(7);
    category->setCategoryCat(pf::String("3"));
    show(category);
    EXPECT_TRUE(category->bookModelArray().empty());
    EXPECT_EQ(information(category), unsigned(QVInformationTypeLoadFailed)) << "not a blank page";
    ASSERT_TRUE(category->hud());
    EXPECT_EQ(category->hud()->caption(), pf::String(Page::kRequestFailedTip));
    EXPECT_FALSE(category->isLoadding());
    store().clearFaults();
  }
}

TEST_F(StoreListTest, ANewKeywordCancelsTheOldSearch) {
  auto page = make(6);
  show(page);
  // The first keyword's reply is held back at the store while the second
  // keyword is asked for, and let go once the second's is in.
  store().setFault("searchBooks", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  page->setSearchKeyWord("唐诗");
  // Kept here because the page replaces its request with the second search, and the first must
  // still be at hand to see that it was cancelled.
  auto first = page->bookListRequest();
  ASSERT_TRUE(first);
  // The first search has to reach the store before it is cancelled. Otherwise no late reply would
  // ever come, and the test would prove nothing about one.
  ASSERT_TRUE(runUntil([&] { return store().arrivals("searchBooks") == 1; })) << failureContext();
  page->setSearchKeyWord("宋诗");
  EXPECT_TRUE(first->isCancelled());
  waitForReply(page);
  store().clearFaults();
  // After the old reply came, the list still holds the new keyword's books
  // alone, once each.
  ASSERT_TRUE(runUntil([&] { return asked("searchBooks").size() == 2; })) << failureContext();
  settle();
  ASSERT_FALSE(page->bookModelArray().empty());
  for (const auto& book : page->bookModelArray()) {
    // A search may match the name or the author, so both are joined before looking for the
    // keyword.
    const std::string text = book->bookName_.stringValue().utf8() + book->author_.stringValue().utf8();
    EXPECT_NE(text.find("宋诗"), std::string::npos) << text;
  }
  EXPECT_EQ(page->bookModelArray().size(), shownIds(page).size());
  // The store did answer the old keyword, after the new one.
  std::vector<std::string> answered;
  // The log follows the order of the answers, not of arrival: the held first search stands last.
  for (const auto& r : asked("searchBooks")) answered.push_back(r.param("key"));
  EXPECT_EQ(answered, (std::vector<std::string>{"宋诗", "唐诗"}));
}

TEST_F(StoreListTest, LeavingEndsAPullOrALoadInFlight) {
  auto page = make(5);
  page->setColumnCode(pf::String("list_35"));
  show(page);
  ASSERT_EQ(page->bookModelArray().size(), 10u);
  for (bool pull : {false, true}) {
    SCOPED_TRACE(pull ? "pull" : "load more");
    store().setFault("bookList", Fault{Fault::Kind::kDelay, 0.5, true});
    if (pull) {
      // The handler is called by hand, so the control is put into its refreshing state first; the
      // check after the pop can then show that leaving ended it.
      page->refreshControl()->beginRefreshing();
      page->refreshControlDidLoadding(*page->refreshControl());
    } else {
      page->loadMoreControlDidLoadding(*page->loadMoreControl());
    }
    auto running = page->bookListRequest();
    ASSERT_TRUE(running);
    navigation_->pushViewController_animated(pf::make<pf::ui::ViewController>(), false);
    settle();
    EXPECT_TRUE(running->isCancelled());
    EXPECT_FALSE(page->bookListRequest());
    EXPECT_FALSE(page->isLoadding());
    // Goes well past the 0.5 delay, so a reply that still got through would have changed the rows
    // before they are counted.
    advance(1);
    navigation_->popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(page->refreshControl()->isRefreshing());
    EXPECT_TRUE(page->refreshControl()->canRefresh());
    EXPECT_TRUE(page->loadMoreControl()->canLoadMore());
    EXPECT_EQ(page->bookModelArray().size(), 10u);
  }
  // Both still work.
  loadMore(page);
  EXPECT_EQ(page->bookModelArray().size(), 20u);
  page->refreshControlDidLoadding(*page->refreshControl());
  waitForReply(page);
  // A pull starts over from page 1 and replaces the rows, so 20 go back to 10.
  EXPECT_EQ(page->bookModelArray().size(), 10u);
}

TEST_F(StoreListTest, AReplyAfterThePageIsGoneFindsNoPage) {
  store().setFault("bookList", Fault{Fault::Kind::kDelay, 0.3, true});
  pf::Weak<Page> weak;
  {
    auto page = make(5);
    page->setColumnCode(pf::String("list_35"));
    weak = page;
    // The view is placed in the window directly, as show would leave the page held by navigation_
    // and it could never go away. Asking for the view is also what starts the request.
    page->view()->setFrame(window()->bounds());
    window()->addSubview(page->view());
    ASSERT_TRUE(page->bookListRequest());
    // The page goes once the bookstore holds the request: before that its
    // going would only cancel a request never sent.
    ASSERT_TRUE(runUntil([&] { return store().arrivals("bookList") == 1; })) << failureContext();
    page->view()->removeFromSuperview();
  }
  // The request is still waiting at the store, yet it must not keep the page alive.
  EXPECT_FALSE(weak.lock());
  ASSERT_TRUE(runUntil([&] { return asked("bookList").size() == 1; })) << failureContext();
  // Gives the late reply time to arrive; it has to pass without reaching for the page that is
  // gone.
  advance(1);
  settle();
}

TEST_F(StoreListTest, ATappedRowOpensTheBooksDetail) {
  auto page = make(9, "今日免费");
  show(page);
  ASSERT_FALSE(page->bookModelArray().empty());
  const std::string id = page->bookModelArray()[0]->productId_.description();
  page->tableView_didSelectRowAtIndexPath(*page->tableView(), {0, 0});
  settle();
  auto detail = pf::cast<QVBookDetailViewController>(navigation_->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->productId(), pf::Value(pf::String(id)));
  // The detail gets the same two codes that the list sent with its own request.
  EXPECT_EQ(detail->noH5ReferType(), pf::Value(pf::String("shelfread")));
  EXPECT_EQ(detail->noH5ReferParams(), pf::Value(pf::String("iphone40_teFreeRob")));

  // Embedded, the page hands the detail to the store tab.
  auto embedded = make(5);
  embedded->setColumnCode(pf::String("iphone40_newBooks"));
  embedded->setIReferInfo(pf::String("recommend_main"));
  // Put in the window without a navigation controller, the page has nothing to push onto, so it
  // posts the detail as the notification's object instead.
  embedded->view()->setFrame(window()->bounds());
  window()->addSubview(embedded->view());
  waitForReply(embedded);
  std::vector<pf::Ref<pf::Object>> posted;
  auto token = pf::NotificationCenter::defaultCenter()->addObserverForName(
      Page::kPushNotification, nullptr, [&](const pf::Notification& note) { posted.push_back(note.object); });
  embedded->tableView_didSelectRowAtIndexPath(*embedded->tableView(), {0, 1});
  // Checked without settling first: the notification is posted during the tap itself.
  ASSERT_EQ(posted.size(), 1u);
  auto handed = pf::cast<QVBookDetailViewController>(posted[0]);
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->productId(), pf::Value(pf::String(embedded->bookModelArray()[1]->productId_.description())));
  EXPECT_EQ(handed->iReferInfo(), pf::Value(pf::String("recommend_main")));
  token = nullptr;
}

}  // namespace
}  // namespace bookstore
