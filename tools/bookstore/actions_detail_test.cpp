// The store's book detail page against the bookstore: what it asks for,
// how it shows the replies, and what its buttons leave on the shelf.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <set>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_utility.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/key_value.h"
#include "platform/core/singleton.h"
#include "platform/system/reachability.h"
#include "platform/testing/scrolling.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "reviews/reviews_classes.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "service/qv_command.h"
#include "service/qv_download_handler.h"
#include "service/qv_http_client.h"
#include "store/qv_book_catalog_view_controller.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_store_bd_cells.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/store_classes.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/store_web_classes.h"
#include "tools/bookstore/reviews_community.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using Page = QVBookDetailViewController;

// Reviews by well-known readers (the catalogue's and the community's
// celebrities') and by other readers.
constexpr int64_t kLunyu = 10001;      // six well-known readers' reviews, two readers'
constexpr int64_t kMengzi = 10002;     // four well-known readers' reviews, no reader's
constexpr int64_t kDaodejing = 10003;  // two well-known readers' reviews, one reader's
constexpr int64_t kFreeBook = 10005;  // free
constexpr int64_t kBorrowBook = 10006;

class DetailTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerBookDetailClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    QVDatabaseManager::defaultManager()->createQVClickTable();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    // The reading screen itself opens what the page's read buttons give it;
    // its first-use tips were seen.
    QVReaderViewController::registerReaderOpener();
    markReaderTipsSeen();
  }
  void TearDown() override {
    if (auto reader = openReader(); reader && !reader->isClosed()) reader->close();
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(120));
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    QVKernel::setDefaultPageStyle(nullptr);
    // A presented reader or login page holds its presenter until dismissed.
    if (auto root = pf::cast<pf::ui::ViewController>(window()->rootViewController());
        root && root->presentedViewController()) {
      root->dismissViewControllerAnimated_completion(false, nullptr);
      settle();
    }
    window()->setRootViewController(nullptr);
    pf::Singleton::reset(QVShoppingCarBtn::kSingletonName);
    BookstoreTest::TearDown();
  }

  // A page made as the router makes it, with the opener's extra settings,
  // shown in a navigation controller; waits for its replies.
  pf::Ref<Page> open(std::optional<int64_t> productId, int from = 0,
                     const std::function<void(Page&)>& configure = nullptr, bool wait = true) {
    auto page = pf::cast<Page>(QVNavigation::openDetailViewControllerWithProductId_From(
        productId ? std::to_string(*productId) : std::string(), from));
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    if (!productId) page->setProductId(pf::Value());
    if (configure) configure(*page);
    window()->setRootViewController(pf::ui::NavigationController::withRoot(page));
    if (wait) {
      settle();
      waitForReplies(*page);
    } else {
      // Shown, its replies not yet handled (settle() would wait for them).
      EXPECT_TRUE(runUntil([&] { return page->isViewLoaded(); }));
    }
    return page;
  }
  void waitForReplies(Page& page) {
    EXPECT_TRUE(runUntil([&] { return !page.hasPendingRequest(); })) << failureContext();
    settle();
  }
  size_t sent(const std::string& action) const {
    return const_cast<DetailTest*>(this)->store().requestsWithAction(action).size();
  }
  std::optional<std::string> lastParam(const std::string& action, const std::string& name) {
    const auto requests = store().requestsWithAction(action);
    if (requests.empty()) return std::nullopt;
    for (const auto& [key, value] : requests.back().params) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
  static std::vector<std::string> titles(const Page& page) {
    std::vector<std::string> out;
    for (const auto& row : page.rows()) {
      if (auto label = pf::cast<QVStoreBDLabelCell>(row)) out.push_back(label->titleLabel()->text().utf8());
    }
    return out;
  }
  static bool hasTitle(const Page& page, const std::string& title) {
    const auto all = titles(page);
    return std::find(all.begin(), all.end(), title) != all.end();
  }
  static std::string tip(const Page& page) { return page.hud() ? page.hud()->caption().utf8() : std::string(); }
  static pf::Ref<QVEBook> shelfBook(int64_t productId) {
    return QVNavigation::eBookFromBookShelfWithProductId(std::to_string(productId));
  }
  static size_t shelfCount() {
    return QVDatabaseManager::defaultManager()->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{}).size();
  }
  bool waitForDownload(int64_t productId) {
    const bool done = runUntil([&] {
      auto book = shelfBook(productId);
      return book && book->downloadState() == QVEBook::kDownloadDone;
    });
    settle();
    return done;
  }
  // A shelf record of the book as an earlier screen left it.
  static pf::Ref<QVEBook> putOnShelf(int64_t productId, int32_t type, int32_t state = QVEBook::kDownloadDone) {
    auto book = QVEBook::buildEbook();
    book->setBookId(pf::String(std::to_string(productId)));
    book->setName("旧的一本");
    book->setType(type);
    book->setDownloadState(state);
    book->setAppStore(-1);
    EXPECT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(book));
    return book;
  }

  // The header's stars and count, as drawn, against the book's list of
  // reviews (what 更多书评 shows): the list's length and the mean of its scores
  // in tenths.
  static pf::Value field(const pf::Value& value, const char* key) {
    const pf::Dictionary* dictionary = value.dictionary();
    return dictionary ? dictionary->get(key) : pf::Value();
  }
  void expectHeaderAgreesWithTheList(Page& page, int64_t productId) {
    const pf::Value list = field(field(post({{"action", "bookReviewMore"}, {"productId", productId},
                                                  {"pageIndex", 1}, {"needBookInfo", "1"}}),
                                       "data"),
                                 "bookReviews");
    ASSERT_TRUE(list.array());
    double total = 0;
    for (const pf::Value& review : *list.array()) total += field(review, "score").doubleValue();
    const size_t count = list.array()->count();
    const double mean = count == 0 ? 0 : std::round(total * 10 / double(count)) / 10;
    auto header = page.topInfoView();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->commentCountLabel()->text().utf8(), "(" + std::to_string(count) + ")");
    EXPECT_NEAR(header->starView()->iCurrentStarCount(), mean, 1e-4);
    // The two sections share the list out between them.
    EXPECT_EQ(page.userReviews().size() + page.starReviews().size(), count);
  }

  // The reading screen presented over the page's navigation controller.
  pf::Ref<QVReaderViewController> openReader() const {
    for (const auto& controller : presentedChain()) {
      if (auto reader = pf::cast<QVReaderViewController>(controller)) return reader;
    }
    return nullptr;
  }
  // Taps the header's button titled `title` (a real tap on its middle) and
  // waits for the reading screen to open the book; the screen, or null.
  pf::Ref<QVReaderViewController> tapToRead(Page& page, const std::string& title) {
    auto header = page.sectionHeader();
    pf::ui::Button* button = nullptr;
    for (auto* candidate : {header->leftBuyBtn().get(), header->rightBtn().get()}) {
      const bool shown = !candidate->isHidden();
      if (shown && candidate->titleForState(pf::ui::ControlStateNormal).utf8() == title) button = candidate;
    }
    EXPECT_TRUE(button) << "no button " << title;
    if (!button) return nullptr;
    const pf::Rect bounds = button->bounds();
    tap(button->convertPoint_toView(
        pf::Point{bounds.minX() + bounds.width() / 2, bounds.minY() + bounds.height() / 2}, nullptr));
    advance(1);  // the opening waits for the tap to be drawn, then the screen slides in
    EXPECT_TRUE(runUntil([&] { return openReader() != nullptr; })) << failureContext();
    QVRenderOperation::waitForPendingAdditions();
    EXPECT_TRUE(settle(120));
    return openReader();
  }
};

// -- What the page asks for.

TEST_F(DetailTest, EachEntryTypeSendsItsReferTypeAndParameters) {
  struct Case {
    int from;
    std::function<void(Page&)> configure;
    std::string type;
    std::optional<std::string> params;  // nullopt: not sent
  };
  const std::vector<Case> cases = {
      {24, nullptr, "shopCar", ""},
      {25, nullptr, "msg", ""},
      {4, nullptr, "category", ""},
      {6, nullptr, "wishlist", ""},
      {23, nullptr, "item", std::to_string(kMengzi)},
      {8, nullptr, "detailComment", ""},
      {12, nullptr, "", ""},
      {22, nullptr, "", ""},
      {0,
       [](Page& p) {
         p.setNoH5ReferType(pf::String("search"));
         p.setNoH5ReferParams(pf::String("孟子"));
       },
       "search", "孟子"},
      {3, [](Page& p) { p.setIReferInfo(pf::String("h5_subject_12")); }, "h5_subject_12", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto page = open(kMengzi, c.from, c.configure);
    ASSERT_TRUE(page);
    EXPECT_EQ(lastParam("getBookInfo", "productId"), std::to_string(kMengzi));
    EXPECT_EQ(lastParam("getBookInfo", "textFieldType"), "txt");
    EXPECT_EQ(lastParam("getBookInfo", "referType"), c.type);
    EXPECT_EQ(lastParam("getBookInfo", "referParams"), c.params);
    EXPECT_EQ(lastParam("bookInfoGetBookReview", "productId"), std::to_string(kMengzi));
    // The derived refer is kept for the next request.
    if (!c.params) continue;
    EXPECT_EQ(page->noH5ReferType().stringValue().utf8(), c.type);
  }
}

TEST_F(DetailTest, NoProductIdSendsNothing) {
  auto page = open(std::nullopt, 24, nullptr, false);
  ASSERT_TRUE(page);
  settle();
  EXPECT_EQ(sent("getBookInfo"), 0u);
  EXPECT_EQ(sent("bookInfoGetBookReview"), 0u);
  EXPECT_TRUE(page->tableView()->isHidden());
}

TEST_F(DetailTest, ABookIsShownWithItsHeaderAndRows) {
  auto page = open(kLunyu);
  ASSERT_TRUE(page && page->model());
  EXPECT_FALSE(page->tableView()->isHidden());
  EXPECT_FALSE(page->strip()->isHidden());
  EXPECT_EQ(page->informationView(), nullptr);
  ASSERT_TRUE(page->sectionHeader());
  EXPECT_EQ(page->sectionHeader()->rightBtn()->titleForState(pf::ui::ControlStateNormal).utf8(), "免费试读");
  ASSERT_TRUE(page->shareCell());
  EXPECT_EQ(page->shareCell()->shareLabel()->text().utf8(), "分享");
  EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), int64_t(page->rows().size()));
}

TEST_F(DetailTest, ABookReplyWithoutANamedBookShowsKind8AndItsButtonAsksAgain) {
  auto page = open(987654);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->informationView());
  EXPECT_EQ(page->informationView()->informationType(), Page::kNoBookInformation);
  EXPECT_TRUE(page->tableView()->isHidden());
  const size_t before = sent("getBookInfo");
  page->informationView()->button()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  waitForReplies(*page);
  EXPECT_EQ(sent("getBookInfo"), before + 1);
  EXPECT_EQ(sent("bookInfoGetBookReview"), 2u);
}

TEST_F(DetailTest, ARefusedBookShowsTheFailedKindAndADroppedOneTheNetworkKind) {
  for (const Fault fault : {Fault{Fault::Kind::kCode, 7, true}, Fault{Fault::Kind::kStatus, 500, true},
                            Fault{Fault::Kind::kNotJson, 0, true}}) {
    SCOPED_TRACE(describeFault(fault));
    store().setFault("getBookInfo", fault);
    auto refused = open(kLunyu);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->tableView()->isHidden());
    EXPECT_FALSE(refused->model());
    ASSERT_TRUE(refused->informationView()) << "a blank page with no way on";
    EXPECT_EQ(refused->informationView()->informationType(), unsigned(QVInformationTypeLoadFailed));
    refused->informationView()->button()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    waitForReplies(*refused);
    EXPECT_EQ(refused->informationView(), nullptr);
    EXPECT_FALSE(refused->tableView()->isHidden());
  }

  store().setFault("getBookInfo", Fault{Fault::Kind::kDrop, 0, true});
  auto dropped = open(kLunyu);
  ASSERT_TRUE(dropped);
  ASSERT_TRUE(dropped->informationView());
  EXPECT_EQ(dropped->informationView()->informationType(), Page::kNoNetworkInformation);
  EXPECT_EQ(tip(*dropped), Page::kNetworkTip);
  EXPECT_EQ(dropped->informationView()->tips(), pf::String(QVInformationView::kOfflineText));
  // Its button asks again, now answered.
  dropped->informationView()->button()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  waitForReplies(*dropped);
  EXPECT_EQ(dropped->informationView(), nullptr);
  EXPECT_FALSE(dropped->tableView()->isHidden());
}

TEST_F(DetailTest, APageClosedBeforeItsRepliesChangesNothing) {
  // Both replies are held until the page is gone.
  store().setFault("getBookInfo", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  store().setFault("bookInfoGetBookReview", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  pf::Weak<Page> weak;
  {
    auto page = open(kLunyu, 8, nullptr, false);
    ASSERT_TRUE(page);
    weak = page;
    EXPECT_FALSE(QVBookReviewsControllerNavigation::defaultNavigation()->canPushBookWithProductId(pf::Value(kLunyu)));
    window()->setRootViewController(nullptr);
  }
  store().clearFaults();
  settle();
  EXPECT_FALSE(weak.lock()) << "the page went with its screen";
  EXPECT_TRUE(QVBookReviewsControllerNavigation::defaultNavigation()->canPushBookWithProductId(pf::Value(kLunyu)));
  advance(1);
  settle();
  EXPECT_EQ(shelfCount(), 0u);
}

// -- Reviews.

TEST_F(DetailTest, CelebrityReviewsCloseTheirCardOrOfferAllOfThem) {
  auto two = open(kDaodejing);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->starReviews().size(), 2u);
  EXPECT_FALSE(hasTitle(*two, "全部2条名家评论"));
  pf::Ref<QVStoreBDStarReviewCell> last;
  for (const auto& row : two->rows()) {
    if (auto star = pf::cast<QVStoreBDStarReviewCell>(row)) last = star;
  }
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->isLastCell());

  auto six = open(kLunyu);
  ASSERT_TRUE(six);
  EXPECT_TRUE(hasTitle(*six, "全部6条名家评论"));
  EXPECT_TRUE(hasTitle(*six, "全部2条评论"));
  EXPECT_EQ(six->userTotal(), 2);
}

TEST_F(DetailTest, ASingleReaderReviewHasItsRowAndTheClosingRow) {
  auto page = open(kDaodejing);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->userReviews().size(), 1u);
  EXPECT_EQ(page->userTotal(), 1);
  size_t rows = 0;
  for (const auto& row : page->rows()) rows += pf::cast<QVStoreBDNormalReviewCell>(row) ? 1 : 0;
  EXPECT_EQ(rows, 1u);
  EXPECT_TRUE(hasTitle(*page, "全部1条评论"));
  EXPECT_FALSE(hasTitle(*page, "暂无评论!虚位以待,等你来抢沙发啦。"));
}

TEST_F(DetailTest, TheReviewsArrivingBeforeTheBookWaitForItsRows) {
  // The book's reply is held until the reviews are in (clearing the faults
  // lets it go), however slowly the machine answers.
  store().setFault("getBookInfo", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  auto page = open(kLunyu, 0, nullptr, false);
  ASSERT_TRUE(page);
  ASSERT_TRUE(runUntil([&] { return !page->starReviews().empty(); })) << failureContext();
  EXPECT_FALSE(page->model());
  EXPECT_TRUE(page->tableView()->isHidden());
  store().clearFaults();
  waitForReplies(*page);
  EXPECT_FALSE(page->tableView()->isHidden());
  EXPECT_TRUE(hasTitle(*page, "全部6条名家评论"));
  EXPECT_TRUE(hasTitle(*page, "全部2条评论"));
}

TEST_F(DetailTest, ARefusedReviewReplyEmptiesBothListsWhicheverReplyComesFirst) {
  // The book comes first, while the reviews are held: its rows have none yet.
  store().setFault("bookInfoGetBookReview", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  auto page = open(kLunyu, 0, nullptr, false);
  ASSERT_TRUE(page);
  ASSERT_TRUE(runUntil([&] { return page->model() != nullptr; })) << failureContext();
  EXPECT_FALSE(page->tableView()->isHidden());
  EXPECT_TRUE(page->starReviews().empty());
  EXPECT_FALSE(hasTitle(*page, "全部6条名家评论"));
  store().clearFaults();
  waitForReplies(*page);
  EXPECT_TRUE(hasTitle(*page, "全部6条名家评论"));

  store().setFault("bookInfoGetBookReview", Fault{Fault::Kind::kCode, 7, true});
  page->requestBookComment();
  waitForReplies(*page);
  EXPECT_TRUE(page->starReviews().empty());
  EXPECT_TRUE(page->userReviews().empty());
  EXPECT_TRUE(hasTitle(*page, "暂无评论!虚位以待,等你来抢沙发啦。"));
  EXPECT_FALSE(hasTitle(*page, "名人推荐"));
}

// -- Asking again.

TEST_F(DetailTest, LoginLogoutAndAPurchaseAskForTheBookAgain) {
  auto page = open(kBorrowBook);
  ASSERT_TRUE(page && page->sectionHeader());
  EXPECT_EQ(page->sectionHeader()->fullreadBtnState(), QVBookDetailSectionHeaderView::kFullBuy);
  size_t asked = sent("getBookInfo");
  // Bought elsewhere: the login brings the new rights.
  const Account reader = loginAs("detail@example.com");
  grant(reader, kBorrowBook, RightKind::kBought);
  for (const char* name : {didLoginNotification, Page::kPaySuccessNotification, didLogoutNotification}) {
    pf::NotificationCenter::defaultCenter()->postNotificationName(name);
    waitForReplies(*page);
    EXPECT_EQ(sent("getBookInfo"), ++asked) << name;
    if (std::string(name) == didLoginNotification) {
      EXPECT_EQ(page->sectionHeader()->fullreadBtnState(), QVBookDetailSectionHeaderView::kFullDownload);
    }
  }
}

// The shelf's notifications recompute the header's buttons.
TEST_F(DetailTest, ShelfNotificationsReloadTheHeader) {
  auto page = open(kLunyu);
  ASSERT_TRUE(page && page->sectionHeader());
  EXPECT_EQ(page->sectionHeader()->tryoutBtnState(), QVBookDetailSectionHeaderView::kTryoutFree);
  auto book = putOnShelf(kLunyu, 0);
  pf::NotificationCenter::defaultCenter()->postNotificationName(kAddEbookToshelfNotification, book);
  settle();
  EXPECT_EQ(page->sectionHeader()->tryoutBtnState(), QVBookDetailSectionHeaderView::kTryoutOpenSample);
}

// -- The buttons.

TEST_F(DetailTest, TheSampleDownloadsAndOpensInTheReader) {
  auto page = open(kLunyu);
  ASSERT_TRUE(page);
  page->getFreeBook();
  ASSERT_TRUE(waitForDownload(kLunyu)) << failureContext();
  auto book = shelfBook(kLunyu);
  EXPECT_EQ(book->type(), 0);
  EXPECT_EQ(book->appStore(), -1);
  EXPECT_EQ(page->sectionHeader()->tryoutBtnState(), QVBookDetailSectionHeaderView::kTryoutOpenSample);
  // Taken again: no second record.
  page->getFreeBook();
  settle();
  EXPECT_EQ(shelfCount(), 1u);
  auto reader = tapToRead(*page, "试读");
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->openBookFailed()) << failureContext();
  EXPECT_FALSE(reader->openFailedAlert());
  EXPECT_EQ(reader->book()->filePath().utf8(), QVSandbox::qvCorporationBooksDirectory() + "/10001.epub");
}

// The bought and the borrowed copy open from their read buttons as from the
// shelf: the reading screen finds the downloaded file and shows the book.
TEST_F(DetailTest, TheReadButtonsOfBoughtAndBorrowedCopiesOpenThemInTheReader) {
  const Account reader = loginAs("reads@example.com");
  struct Case {
    const char* what;
    int64_t book;
    std::function<void(Page&)> obtain;
    std::string button;
  };
  const Case cases[] = {
      {"bought", kMengzi,
       [&](Page& page) {
         grant(reader, kMengzi);
         page.requestBookInfo();
         waitForReplies(page);
         page.getFullBook();
       },
       "阅读"},
      {"borrowed", kBorrowBook, [&](Page& page) { page.getBorrowBook(); }, "阅读（还剩30天）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = open(c.book);
    ASSERT_TRUE(page);
    c.obtain(*page);
    ASSERT_TRUE(waitForDownload(c.book)) << failureContext();
    page->requestBookInfo();
    waitForReplies(*page);
    auto screen = tapToRead(*page, c.button);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->openBookFailed()) << failureContext();
    EXPECT_FALSE(screen->openFailedAlert());
    EXPECT_EQ(screen->book()->filePath().utf8(),
              QVSandbox::qvCorporationBooksDirectory() + "/" + std::to_string(c.book) + ".epub");
    screen->close();
    advance(1);
    QVRenderOperation::waitForPendingAdditions();
    ASSERT_TRUE(settle(120));
    EXPECT_FALSE(openReader());
  }
}

// A downloaded book whose file has gone: the reading screen, which hides the
// status bar, says so and closes when its alert is answered. The page below
// gets the status bar back with its navigation bar under it, where it was.
// The page's bar, its view and its list, on the screen, when a reading
// screen closed by its file-error alert gave the status bar back: the bar's
// top edge is the status bar's bottom and the page lies where it lay before.
struct DetailPlacement {
  pf::Rect bar, view, table;
  friend bool operator==(const DetailPlacement&, const DetailPlacement&) = default;
};
std::ostream& operator<<(std::ostream& out, const DetailPlacement& p) {
  return out << "bar " << pf::describe(p.bar) << ", view " << pf::describe(p.view) << ", list "
             << pf::describe(p.table);
}
DetailPlacement placementOf(Page& page) {
  const auto& bar = page.navigationController()->navigationBar();
  auto onScreen = [](pf::ui::View& view) { return view.convertRect_toView(view.bounds(), nullptr); };
  return {onScreen(*bar), onScreen(*page.view()), onScreen(*page.tableView())};
}

// Whichever route reached the page and whatever broke the book (a file gone,
// a file cut short), the page is drawn as it was once the error's alert is
// answered: the route through a review pushes it over the reviews' own bar.
TEST_F(DetailTest, AReaderClosedByAnErrorLeavesThePageAndItsBarWhereTheyWere) {
  registerReviewsClasses();
  registerPlaceholderClasses();
  placeholders_test::registerStoreStandIn();
  enum class Route { StoreTab, ReviewInReviewsTab };
  struct Case {
    const char* name;
    Route route;
    int64_t productId;
    bool whole;  // the whole book bought, or its sample taken
    bool damaged;  // the file cut short, or removed
  };
  const Case cases[] = {
      {"bought, from the store tab, file gone", Route::StoreTab, kMengzi, true, false},
      {"sample, from a review, file cut short", Route::ReviewInReviewsTab, kLunyu, false, true},
  };
  const Account reader = loginAs("lost@example.com");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVBookReviewsControllerNavigation::defaultNavigation()->removeAllPages();
    auto manager = QVControllerManager::shareManager();
    manager->loaddingRootControllerAtWindow(window());
    settle();
    const size_t tab = c.route == Route::StoreTab ? 1 : 2;
    manager->rootViewController()->setSelectedIndex(tab);
    advance(1);
    auto navigation = pf::cast<pf::ui::NavigationController>(manager->rootViewController()->viewControllers().at(tab));
    ASSERT_TRUE(navigation);
    if (c.route == Route::ReviewInReviewsTab) {
      // A review of the book, then the book's page from its card, as a
      // reader taps through the reviews tab.
      auto review = manager->controllerWithClassName_parameter(
          "QVBookReviewsDetailViewController", pf::Value(pf::Dictionary{{"iReviewId", pf::Value(c.productId * 10)}}));
      ASSERT_TRUE(review);
      manager->navigateTo_parent(review, navigation->topViewController());
      advance(1);
      settle();
    }
    auto page = pf::cast<Page>(QVNavigation::openDetailViewControllerWithProductId_From(
        std::to_string(c.productId), c.route == Route::StoreTab ? 0 : 8));
    ASSERT_TRUE(page);
    manager->navigateTo_parent(page, navigation->topViewController());
    advance(1);
    settle();
    waitForReplies(*page);
    ASSERT_EQ(navigation->topViewController(), page);
    if (c.whole) {
      grant(reader, c.productId);
      page->requestBookInfo();
      waitForReplies(*page);
      page->getFullBook();
    } else {
      page->getFreeBook();
    }
    ASSERT_TRUE(waitForDownload(c.productId)) << failureContext();
    page->requestBookInfo();
    waitForReplies(*page);
    auto app = pf::Application::sharedApplication();
    ASSERT_FALSE(app->isStatusBarHidden());
    const DetailPlacement before = placementOf(*page);
    EXPECT_DOUBLE_EQ(before.bar.minY(), app->statusBarFrame().maxY());

    const std::string file = QVSandbox::qvCorporationBooksDirectory() + "/" + std::to_string(c.productId) + ".epub";
    if (c.damaged) {
      std::filesystem::resize_file(file, 3000);
    } else {
      std::filesystem::remove(file);
    }
    auto screen = tapToRead(*page, c.whole ? "阅读" : "试读");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->openBookFailed());
    EXPECT_TRUE(app->isStatusBarHidden());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front().title.utf8(), QVReaderViewController::kFileErrorTitle);
    ASSERT_TRUE(tapAlertButton(pf::String("确定")));
    advance(1);
    ASSERT_TRUE(settle(120));
    EXPECT_FALSE(openReader());

    EXPECT_FALSE(app->isStatusBarHidden());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(placementOf(*page), before);
    screen = nullptr;
    window()->setRootViewController(nullptr);
    settle();
  }
}

// From a ranking, as a reader gets there: the first book's detail, whose
// catalogue row opens the catalogue of that book with its id as the list
// gave it, and the catalogue loads.
TEST_F(DetailTest, FromARankingTheCatalogueRowOpensTheBooksCatalogue) {
  auto list = pf::make<QVStoreBookListViewController>();
  list->setBookListStyle(0);
  auto navigation = pf::ui::NavigationController::withRoot(list);
  window()->setRootViewController(navigation);
  ASSERT_TRUE(runUntil([&] { return !list->bookModelArray().empty() && !list->bookListRequest(); }))
      << failureContext();
  settle();
  const std::string id = QVHTTPClient::parameterText(list->bookModelArray()[0]->productId_);
  list->tableView_didSelectRowAtIndexPath(*list->tableView(), {0, 0});
  advance(1);
  auto page = pf::cast<Page>(navigation->topViewController());
  ASSERT_TRUE(page);
  waitForReplies(*page);
  int64_t row = -1;
  for (size_t i = 0; i < page->rows().size(); ++i) {
    if (page->rows()[i]->eventType() == QVStoreBookDetailCell::kEventCatalog) row = int64_t(i);
  }
  ASSERT_GE(row, 0) << "the page has its catalogue row";
  page->tableView_didSelectRowAtIndexPath(*page->tableView(), {0, row});
  advance(1);
  auto catalog = pf::cast<QVBookCatalogViewController>(navigation->topViewController());
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->productId(), pf::Value(pf::String(id)));
  ASSERT_TRUE(runUntil([&] { return !catalog->catalogList().empty(); })) << failureContext();
  const auto asked = store().requestsWithAction("getCatalog");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("productId"), id);
}

// From the store tab's front page, as a reader gets there: a tapped book
// of the page opens its detail (the router's, not a stand-in), whose sample
// button takes the sample and opens it in the reading screen.
TEST_F(DetailTest, FromTheFrontPageABooksSampleOpensInTheReader) {
  registerStoreWebClasses();
  pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::ReachableViaWiFi);
  auto storeTab = pf::make<QVBookStoreViewController>();
  auto navigation = pf::ui::NavigationController::withRoot(storeTab);
  window()->setRootViewController(navigation);
  settle();
  auto front = storeTab->getSubViwControllerWithType(0);
  ASSERT_TRUE(front);
  auto js = [&](const std::string& script) { return front->webView()->stringByEvaluatingJavaScriptFromString(script); };
  ASSERT_TRUE(runUntil([&] {
    return !front->webView()->isLoading() && js("document.querySelectorAll('.book').length") != "0";
  })) << failureContext();
  const std::string id = js("document.querySelector('.book').getAttribute('data-id')");
  js("document.querySelector('.book').click()");
  advance(1);
  auto page = pf::cast<Page>(navigation->topViewController());
  pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
  ASSERT_TRUE(page) << navigation->topViewController()->className();
  waitForReplies(*page);
  EXPECT_EQ(QVHTTPClient::parameterText(page->productId()), id);
  page->getFreeBook();
  ASSERT_TRUE(waitForDownload(std::stoll(id))) << failureContext();
  auto reader = tapToRead(*page, "试读");
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->openBookFailed()) << failureContext();
  EXPECT_FALSE(reader->openFailedAlert());
  EXPECT_EQ(reader->book()->filePath().utf8(), QVSandbox::qvCorporationBooksDirectory() + "/" + id + ".epub");
}

TEST_F(DetailTest, ABorrowingLeavesABorrowedCopyWithItsPeriod) {
  const Account reader = loginAs("borrow@example.com");
  auto page = open(kBorrowBook);
  ASSERT_TRUE(page);
  page->getBorrowBook();
  ASSERT_TRUE(waitForDownload(kBorrowBook)) << failureContext();
  auto book = shelfBook(kBorrowBook);
  EXPECT_EQ(book->type(), 2);
  EXPECT_EQ(book->borrowDuration(), 30 * 86400);
  const auto right = store().database().right(reader.id, kBorrowBook, book->borrowCreateTime() + 1);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->kind, RightKind::kBorrowed);
  EXPECT_NEAR(book->borrowCreateTime(), right->granted, 1);
  waitForReplies(*page);
  page->requestBookInfo();
  waitForReplies(*page);
  EXPECT_EQ(page->sectionHeader()->tryoutBtnState(), QVBookDetailSectionHeaderView::kTryoutReadBorrowed);
  EXPECT_EQ(page->sectionHeader()->rightBtn()->titleForState(pf::ui::ControlStateNormal).utf8().rfind("阅读（还剩", 0),
            0u);
}

TEST_F(DetailTest, AFreeBookBindsAndDownloads) {
  const Account reader = loginAs("free@example.com");
  auto page = open(kFreeBook);
  ASSERT_TRUE(page);
  page->buyFreeBook();
  ASSERT_TRUE(waitForDownload(kFreeBook)) << failureContext();
  EXPECT_EQ(shelfBook(kFreeBook)->type(), 1);
  EXPECT_TRUE(page->model()->isBuy());
  EXPECT_TRUE(store().database().right(reader.id, kFreeBook, pf::Date::now().timeIntervalSince1970()));
}

TEST_F(DetailTest, ABoughtBookReplacesTheSampleOrFindsTheWholeBook) {
  auto page = open(kMengzi);
  ASSERT_TRUE(page);
  // On the store tab: the download leads to the shelf tab.
  auto tabs = pf::make<pf::ui::TabBarController>();
  tabs->setViewControllers(
      {pf::make<pf::ui::ViewController>(), pf::cast<pf::ui::ViewController>(window()->rootViewController())});
  tabs->setSelectedIndex(1);
  window()->setRootViewController(tabs);
  settle();
  QVUtility::addBookIntoCartWith(std::to_string(kMengzi), page->model()->getBookStoreeBookInfo());
  putOnShelf(kMengzi, 0);
  page->processViewStyle(true);
  EXPECT_TRUE(QVUtility::getCartBooks().get(std::to_string(kMengzi)).isNil()) << "it left the cart";
  ASSERT_FALSE(alerts().empty());
  EXPECT_EQ(alerts().front().title.utf8(), "购买成功");
  page->alertView_clickedButtonAtIndex(*pf::make<pf::ui::AlertView>(), 1);  // not the purchase's alert
  EXPECT_EQ(shelfBook(kMengzi)->type(), 0);
  waitForReplies(*page);  // the book asked again
  ASSERT_TRUE(tapAlertButton(pf::String("下载")));
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  advance(1);
  settle();
  auto book = shelfBook(kMengzi);
  EXPECT_EQ(book->type(), 1);
  EXPECT_EQ(book->appStore(), 1);
  EXPECT_EQ(shelfCount(), 1u);

  page->getAppstoreFullBook();
  ASSERT_FALSE(alerts().empty());
  EXPECT_EQ(alerts().back().message.utf8(), "书架上已经存在此电子书的全本文件");
}

TEST_F(DetailTest, LoggedOutFavouriteAndReviewShowTheLoginAndSendNothing) {
  auto page = open(kLunyu);
  ASSERT_TRUE(page && page->shareCell());
  page->addBookToCollection(page->shareCell()->collectBtn().get());
  settle();
  page->writeBookReview();
  settle();
  EXPECT_EQ(sent("addFavoriteNew"), 0u);
  EXPECT_EQ(sent("bookReviewPubActionCheck"), 0u);
  EXPECT_FALSE(presentedChain().empty()) << "the login page";
}

TEST_F(DetailTest, WritingOnABookAlreadyReviewedTellsTheUserAndAReviewTakenRefreshesThePage) {
  loginAs("review@example.com");
  auto page = open(kLunyu);
  ASSERT_TRUE(page);
  page->writeBookReview();
  waitForReplies(*page);
  EXPECT_NE(tip(*page), "您已秀过观点，每人仅限一次");
  EXPECT_FALSE(presentedChain().empty()) << "the form, for a book not yet reviewed";
  if (auto root = pf::cast<pf::ui::ViewController>(window()->rootViewController())) {
    root->dismissViewControllerAnimated_completion(false, nullptr);
  }
  settle();

  // The review written (as the form or the list's own button writes it):
  // the page asks for the book and its reviews again, and the write button
  // now says why no form opens.
  const pf::Value written = post({{"action", "addBookComment"}, {"productId", kLunyu}, {"title", "读后"},
                                  {"content", "学而时习之，不亦说乎。"}, {"score", 3}});
  ASSERT_TRUE(written.dictionary()) << failureContext();
  const size_t books = sent("getBookInfo"), reviews = sent("bookInfoGetBookReview");
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      QVBookReviewsControllerNavigation::kReviewPublishedNotification, nullptr,
      pf::Dictionary{{"productId", pf::String(std::to_string(kLunyu))}});
  waitForReplies(*page);
  EXPECT_EQ(sent("getBookInfo"), books + 1);
  EXPECT_EQ(sent("bookInfoGetBookReview"), reviews + 1);
  // Another book's review asks nothing.
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      QVBookReviewsControllerNavigation::kReviewPublishedNotification, nullptr,
      pf::Dictionary{{"productId", pf::String("1")}});
  waitForReplies(*page);
  EXPECT_EQ(sent("getBookInfo"), books + 1);

  page->writeBookReview();
  waitForReplies(*page);
  EXPECT_EQ(tip(*page), "您已秀过观点，每人仅限一次");
  EXPECT_EQ(sent("bookReviewPubActionCheck"), 2u);
}

TEST_F(DetailTest, TheStarsAndCountAreTheBooksReviewsAndFollowTheUsersOwn) {
  // A book the community has not reviewed shows no filled star.
  const int64_t unreviewed = store().catalog().books().back().productId;
  auto empty = open(unreviewed);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->topInfoView()->starView()->iCurrentStarCount(), 0);
  expectHeaderAgreesWithTheList(*empty, unreviewed);

  loginAs("stars@example.com");
  auto page = open(kLunyu);
  ASSERT_TRUE(page);
  expectHeaderAgreesWithTheList(*page, kLunyu);
  const std::string before = page->topInfoView()->commentCountLabel()->text().utf8();

  // A three-star review written and announced as the form announces it.
  const pf::Value written = post({{"action", "addBookComment"}, {"productId", kLunyu}, {"title", "读后"},
                                  {"content", "学而时习之，不亦说乎。"}, {"score", 3}});
  ASSERT_EQ(field(field(written, "status"), "code"), pf::Value(0)) << failureContext();
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      QVBookReviewsControllerNavigation::kReviewPublishedNotification, nullptr,
      pf::Dictionary{{"productId", pf::String(std::to_string(kLunyu))}});
  waitForReplies(*page);
  EXPECT_NE(page->topInfoView()->commentCountLabel()->text().utf8(), before);
  expectHeaderAgreesWithTheList(*page, kLunyu);
  bool shown = false;
  for (const auto& review : page->userReviews()) {
    shown = shown || review->comment_ == pf::Value("学而时习之，不亦说乎。");
  }
  EXPECT_TRUE(shown) << "the user's review among the page's";
}

TEST_F(DetailTest, AWellKnownReadersNewReviewShowsInTheirSectionWithItsOwnScore) {
  auto page = open(kMengzi);
  ASSERT_TRUE(page);
  const size_t stars = page->starReviews().size(), readers = page->userReviews().size();
  ASSERT_GT(stars, 0u);
  // The section is the well-known readers' part of the book's list, each
  // review with the score that list gives it.
  auto sectionScores = [&] {
    std::map<int64_t, int64_t> scores;
    const pf::Value reply = post({{"action", "bookInfoGetBookReview"}, {"productId", kMengzi}});
    const pf::Value section = pf::valueForKeyPath(reply, "data.bookReviews.starBookReview");
    if (section.array() == nullptr) return scores;
    for (const pf::Value& review : *section.array()) {
      scores[field(review, "reviewId").integerValue()] = field(review, "starCount").integerValue();
    }
    return scores;
  };
  const pf::Value list = field(field(post({{"action", "bookReviewMore"}, {"productId", kMengzi}, {"pageIndex", 1}}),
                                     "data"),
                               "bookReviews");
  ASSERT_TRUE(list.array());
  std::map<int64_t, int64_t> listed;
  for (const pf::Value& review : *list.array()) {
    listed[field(review, "reviewId").integerValue()] = field(review, "score").integerValue();
  }
  const auto scores = sectionScores();
  ASSERT_EQ(scores.size(), stars);
  std::set<int64_t> distinct;
  for (const auto& star : page->starReviews()) {
    const int64_t id = star->reviewId_.integerValue();
    ASSERT_TRUE(listed.count(id)) << id;
    EXPECT_EQ(scores.at(id), listed.at(id));
    distinct.insert(scores.at(id));
  }
  EXPECT_GT(distinct.size(), 1u) << "each well-known reader gives a score of their own";

  const double now = pf::Date::now().timeIntervalSince1970();
  // Filled field by field: GCC 12 takes the writer of a review made in
  // braces for read before it is made (-Wmaybe-uninitialized).
  const auto reviewBy = [&](int64_t custId, std::string title, std::string comment, int score, int64_t timeMs) {
    WrittenReview review;
    review.productId = kMengzi;
    review.writer.custId = custId;
    review.title = std::move(title);
    review.comment = std::move(comment);
    review.score = score;
    review.timeMs = timeMs;
    return review;
  };
  const std::optional<int64_t> written = store().community().addWellKnownReview(
      store(), reviewBy(900001, "再读《孟子》", "养气一章，读了三遍。", 2, int64_t(now * 1000)));
  ASSERT_TRUE(written);
  // Nobody else is well known: not a member who is not, not an account.
  for (const int64_t custId : {int64_t{900004}, loginAs("known@example.com").id}) {
    EXPECT_FALSE(store().community().addWellKnownReview(store(), reviewBy(custId, "t", "c", 4, 0))) << custId;
  }

  auto expectNewestStar = [&](Page& shown) {
    ASSERT_EQ(shown.starReviews().size(), stars + 1);
    const auto& newest = shown.starReviews().front();
    EXPECT_EQ(newest->reviewId_.integerValue(), *written);
    EXPECT_EQ(sectionScores()[*written], 2);
    EXPECT_EQ(newest->custNickName_, pf::Value("墨香"));
    EXPECT_EQ(newest->comment_, pf::Value("养气一章，读了三遍。"));
    EXPECT_EQ(shown.userReviews().size(), readers);
    expectHeaderAgreesWithTheList(shown, kMengzi);
  };
  // The page opened again, as the user would find it.
  auto reopened = open(kMengzi);
  ASSERT_TRUE(reopened);
  expectNewestStar(*reopened);
  // A restart of the bookstore keeps it where it was.
  restartStore();
  auto again = open(kMengzi);
  ASSERT_TRUE(again);
  expectNewestStar(*again);
}

// Whatever the window's height, the reviews' last line ends above the cart
// that floats over the list's bottom right once scrolled to the end.
TEST_F(DetailTest, TheEndOfTheReviewsScrollsClearOfTheFloatingCart) {
  auto page = open(kLunyu);
  ASSERT_TRUE(page);
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  ASSERT_EQ(cart->superview(), page->view().get());
  const auto& table = page->tableView();
  // Flicked upwards until the list stops at its end.
  for (int i = 0; i < 20; ++i) {
    const double before = table->contentOffset().y;
    pf::testing::drag(*table, {0, -400}, {0, -3000});
    advance(5);
    settle();
    if (table->contentOffset().y == before) break;
  }
  const double end = table->contentSize().height + table->contentInset().bottom - table->bounds().height();
  ASSERT_GT(end, 0) << "the page is longer than the window";
  EXPECT_NEAR(table->contentOffset().y, end, 0.5);

  const pf::Rect cartFrame = cart->frame();
  ASSERT_GT(cartFrame.height(), 0);
  const pf::Rect visible = page->view()->convertRect_toView(table->frame(), page->view().get());
  std::optional<pf::Rect> lastText;
  std::function<void(const pf::Ref<pf::ui::View>&)> walk = [&](const pf::Ref<pf::ui::View>& view) {
    if (view->isHidden() || view->alpha() <= 0) return;
    if (auto label = pf::cast<pf::ui::Label>(view); label && !label->text().isEmpty()) {
      const pf::Rect frame = label->superview()->convertRect_toView(label->frame(), page->view().get());
      if (frame.maxY() > visible.minY() && frame.minY() < visible.maxY()) {
        EXPECT_FALSE(frame.minX() < cartFrame.maxX() && cartFrame.minX() < frame.maxX() &&
                     frame.minY() < cartFrame.maxY() && cartFrame.minY() < frame.maxY())
            << label->text().utf8() << " " << pf::describe(frame) << " under the cart " << pf::describe(cartFrame);
        if (!lastText || frame.maxY() > lastText->maxY()) lastText = frame;
      }
    }
    for (const auto& child : view->subviews()) walk(child);
  };
  for (const auto& cell : table->visibleCells()) walk(cell);
  ASSERT_TRUE(lastText);
  EXPECT_LE(lastText->maxY(), cartFrame.minY()) << pf::describe(*lastText) << " " << pf::describe(cartFrame);
}

TEST_F(DetailTest, TwoCartTapsMakeOneEntry) {
  auto page = open(kMengzi);
  ASSERT_TRUE(page && page->shareCell());
  const size_t before = QVUtility::getCartBooks().keys().size();
  auto button = page->shareCell()->shoppingCarBtn();
  page->addBookToShoppingCar(button.get());
  page->addBookToShoppingCar(button.get());
  EXPECT_EQ(QVUtility::getCartBooks().keys().size(), before + 1);
  EXPECT_EQ(QVShoppingCarBtn::sharedShoppingCarBtn()->bundleNumber(), int(before + 1));
}

// -- Mends.

// A sample taken from a nearby reader (type 3) is a sample: every whole or
// borrowed download replaces it instead of starting it again as it is.
TEST_F(DetailTest, ANearbySampleGivesWayToEveryDownload) {
  struct Case {
    const char* name;
    std::function<void(Page&)> act;
    int32_t type;
    int32_t appStore;
  };
  const std::vector<Case> cases = {
      {"whole", [](Page& p) { p.getFullBook(); }, 1, 0},
      {"borrowed", [](Page& p) { p.downloadBorrowBook(); }, 2, -1},
      {"bought", [](Page& p) { p.getAppstoreFullBook(); }, 1, 1},
  };
  loginAs("nearby@example.com");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVNavigation::deleteEBookFileAndDatabaseRecordWithProductId(std::to_string(kBorrowBook));
    putOnShelf(kBorrowBook, 3);
    auto page = open(kBorrowBook);
    ASSERT_TRUE(page);
    const size_t alertsBefore = alerts().size();
    c.act(*page);
    settle();
    auto book = shelfBook(kBorrowBook);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->type(), c.type);
    EXPECT_EQ(book->appStore(), c.appStore);
    EXPECT_NE(book->downloadState(), QVEBook::kDownloadDone) << "a new download, not the old sample";
    EXPECT_EQ(alerts().size(), alertsBefore);
    EXPECT_EQ(shelfCount(), 1u);
    // The account holds no right to the file: the download ends refused,
    // paused on the shelf, before the next case.
    advance(1);
    EXPECT_TRUE(runUntil([&] { return shelfBook(kBorrowBook)->downloadState() == QVEBook::kDownloadPaused; }))
        << shelfBook(kBorrowBook)->downloadState();
    settle();
  }
}

// A reply that is no JSON object is a failure, not a grant.
TEST_F(DetailTest, ANonJsonReplyIsAFailure) {
  loginAs("notjson@example.com");
  struct Case {
    const char* action;
    int64_t productId;
    std::function<void(Page&)> act;
    const char* tip;
  };
  const std::vector<Case> cases = {
      {"addAuthorizeEbook", kBorrowBook, [](Page& p) { p.getBorrowBook(); }, Page::kNetworkTip},
      {"bindFreeBookAuthority", kFreeBook, [](Page& p) { p.buyFreeBook(); }, Page::kNetworkTip},
      {"addFavoriteNew", kLunyu, [](Page& p) { p.addBookToCollection(p.shareCell()->collectBtn().get()); },
       "收藏失败，请稍后重试"},
  };
  QVNavigation::setCollectionData(pf::Dictionary{});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    auto page = open(c.productId);
    ASSERT_TRUE(page && page->model());
    const bool wasBought = page->model()->isBuy();
    store().setFault(c.action, Fault{Fault::Kind::kNotJson, 0, true});
    c.act(*page);
    waitForReplies(*page);
    EXPECT_EQ(tip(*page), c.tip);
    EXPECT_EQ(shelfCount(), 0u);
    EXPECT_EQ(page->model()->isBuy(), wasBought);
    EXPECT_FALSE(QVNavigation::isCollectionExit(std::to_string(c.productId)));
  }
}

}  // namespace
}  // namespace bookstore
