// A book of an opened group outside edit mode, on a real database: what a
// tap does by the book's kind and download, the expired borrowed book's
// return and purchase, and the group's place after reading. The return
// against the bookstore's answers is in tools/bookstore/actions_shelf_group_test.cpp.
#include "bookshelf/qv_bs_expand_group_controller.h"

#include <gtest/gtest.h>

#include "app/screens/qv_neighbour_services.h"
#include "bookshelf/qv_bs_notification_manager.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_global.h"
#include "platform/runtime/main_loop.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"

namespace {

using pf::ui::IndexPath;
using shelf_test::Row;
using Names = std::vector<std::string>;

// Opens nothing; keeps the block the reader runs when it closes.
class ClosingReader : public QVReaderOpener {
 public:
  // Records the name and hands back a plain controller; the show block is ignored.
  pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock(const pf::Ref<QVEBook>& book,
                                                                            const Block&, const Block& hide) override {
    opened.push_back(book->name().utf8());
    // The parameter has the member's name, so the member needs this-> to be reached.
    this->hide = hide;
    return pf::make<pf::ui::ViewController>();
  }
  Names opened;
  Block hide;
};

// Puts a recording reader and a recording purchase service behind the real shelf screen, so a test
// can check what was opened or bought and decide itself when the reader closes or a purchase ends.
class GroupBookActionsTest : public shelf_test::ShelfScreenTest {
 protected:
  void SetUp() override {
    ShelfScreenTest::SetUp();
    // Fixed here because the last test compares the order of the groups on the shelf.
    QVGlobal::setBookshelfSortedMode(1);
    reader_ = std::make_shared<ClosingReader>();
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, reader_);
    purchase_ = std::make_shared<QVStandInPurchaseService>();
    qvSetPurchaseService(purchase_);
  }
  void TearDown() override {
    // The service and the login are global and outlive the fixture, so both are reset before the
    // base class tears down.
    qvSetPurchaseService(std::make_shared<QVStandInPurchaseService>());
    QVGlobal::setIsLogin(false);
    ShelfScreenTest::TearDown();
  }

  pf::Ref<QVBSExpandGroupController> open(const std::string& name) {
    group_ = openGroupNamed(name);
    // Lets the opening animation finish; until then tapHandler ignores taps.
    if (group_) advance(0.3);
    return group_;
  }
  void close() {
    // A point above the group's live area, so tapHandler takes it as a tap outside and closes the
    // group.
    tap({160, 100});
    advance(0.5);
  }
  pf::Ref<QVCollectionCell> cellAt(size_t row) {
    return pf::cast<QVCollectionCell>(
        group_->collectionView()->cellForItemAtIndexPath(IndexPath::forItem_inSection(static_cast<int64_t>(row), 0)));
  }
  // The time a tap started now acts at: the finger lifts 0.05 s later.
  static double tapTime() { return pf::testing::PlatformTest::kStartTime + (pf::MainLoop::main().now() + 0.05); }
  void tapRow(size_t row) {
    auto cell = cellAt(row);
    ASSERT_NE(cell, nullptr) << row;
    // Touches are given in window coordinates, hence the conversion with no target view. The tap
    // lands at the middle of the cell's width, 60 below its top.
    const pf::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
    tap({f.minX() + f.width() / 2, f.minY() + 60});
  }
  Names shownBooks() const {
    Names out;
    for (const auto& item : group_->booksArray()) out.push_back(item->eBook()->name().utf8());
    return out;
  }
  std::string shownAlert() {
    auto shown = alerts();
    // Only the first alert counts; no alert gives an empty string, so one comparison covers both
    // cases.
    return shown.empty() ? "" : shown[0].message.utf8();
  }

  std::shared_ptr<ClosingReader> reader_;
  std::shared_ptr<QVStandInPurchaseService> purchase_;
  pf::Ref<QVBSExpandGroupController> group_;
};

// Each case builds a group with one book, opens it, rewrites the book's row, taps the cell and
// compares the effects with the expected outcome. The cases share one database and one shelf, so
// each one cleans up after itself.
TEST_F(GroupBookActionsTest, ATapOnABookActsByItsKindItsDownloadAndTheLogin) {
  enum Outcome { kOpens, kAsks, kTip, kPauses, kResumes, kNothing };
  struct Case {
    const char* what;
    int type;
    int state;
    float progress;
    // With 0 the elapsed time equals the period and the book still opens; with -1 it is 3601
    // against 3600 and the alert comes.
    double endsAfterTap;  // borrowed books: seconds from the tap to the period's end
    bool login;
    Outcome outcome;
  };
  const double kPeriod = 3600;
  const Case cases[] = {
      {"borrowed, its period ends at the tap", 2, 4, 1, 0, false, kOpens},
      {"borrowed, ended a second before", 2, 4, 1, -1, false, kAsks},
      {"borrowed, ended, not downloaded: paused", 2, 3, 0.5f, -100, false, kResumes},
      {"borrowed, downloading", 2, 2, 0.5f, -100, false, kPauses},
      {"bought, paused, no login", 1, 3, 0.5f, 0, false, kTip},
      {"bought, downloading, no login", 1, 2, 0.5f, 0, false, kTip},
      {"bought, paused, logged in", 1, 3, 0.5f, 0, true, kResumes},
      {"free, paused, no login", 0, 3, 0.5f, 0, false, kResumes},
      {"finished, progress short of one", 0, 4, 0.99f, 0, false, kOpens},
      {"not downloaded", 0, 0, 0, 0, false, kNothing},
      {"no state", 0, -1, 0, 0, false, kNothing},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QVGlobal::setIsLogin(c.login);
    QVGlobal::setToken(std::string(c.login ? "t0k" : ""));
    // A new name for each case keeps its book and group apart from those of earlier cases, which
    // stay in the database.
    const std::string name = "书" + std::to_string(++n);
    const int g = addGroup("组" + std::to_string(n), 100 + n);
    const int id = addBook({.name = name, .groupId = g, .type = c.type, .downloadState = c.state,
                            .downloadProgress = c.progress, .borrowDuration = kPeriod});
    // Must come before the group opens: filling the cell of a running book that has no handler
    // would start a download by itself.
    if (c.state == QVEBook::kDownloadRunning) {
      // A live download held still: known to the manager, its request
      // stopped at once (no server answers here).
      auto downloads = QVDownloadManager::defaultManager();
      downloads->startDwonloadBookWithBook_delegate(
          stored(id), pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt));
      // The test books carry their name as their book id, so the name finds the download.
      downloads->pauseDownloadWithBookId(name);
    }
    ASSERT_NE(open("组" + std::to_string(n)), nullptr);
    auto record = stored(id);
    // Written once more because preparing the download and opening the group may have changed the
    // row since addBook.
    record->setDownloadState(c.state);
    // Counts back from the moment the tap acts: for -1 the book was borrowed 3601 seconds before
    // it, for 0 exactly 3600.
    record->setBorrowCreateTime(tapTime() + c.endsAfterTap - kPeriod);
    ASSERT_TRUE(db_->updateModelWithModelObject(record));
    // Makes the grid's items take over the rewritten row before the tap.
    group_->refreshBooksArray();
    reader_->opened.clear();
    tapRow(0);
    // Read at once: with no server a download fails soon after it starts.
    auto cell = cellAt(0);
    auto handler = QVDownloadManager::defaultManager()->getDownloadHandlerWithEBook(stored(id));
    const bool paused = cell->isPaused();
    const int state = stored(id)->downloadState();
    advance(1);
    EXPECT_EQ(reader_->opened, c.outcome == kOpens ? Names{name} : Names{});
    EXPECT_EQ(group_->isOpenedRead(), c.outcome == kOpens);
    EXPECT_EQ(shownAlert(), c.outcome == kAsks ? QVBSExpandGroupController::kExpiredMessage : "");
    // The caption counts only while the hud is in a view, since the object can remain after it is
    // hidden.
    EXPECT_EQ(group_->hud() && group_->hud()->superview() ? group_->hud()->caption().utf8() : "",
              c.outcome == kTip ? QVBSExpandGroupController::kLoginFirstTip : "");
    if (c.outcome == kPauses) {
      // Pausing takes the handler out of the manager, and the row itself must say paused, not just
      // the cell.
      EXPECT_EQ(handler, nullptr);
      EXPECT_TRUE(paused);
      EXPECT_EQ(state, QVEBook::kDownloadPaused);
    } else if (c.outcome == kResumes) {
      EXPECT_NE(handler, nullptr);
      EXPECT_FALSE(paused);
      // The cell must follow the very handler the manager holds, or it would show no progress of
      // this download.
      EXPECT_EQ(cell->handler(), handler);
    } else if (c.outcome == kTip || c.outcome == kNothing) {
      EXPECT_EQ(state, c.state) << "the book stays as it was";
      // The login test returns before the pause branch, so a running download keeps its handler.
      EXPECT_EQ(handler != nullptr, c.state == QVEBook::kDownloadRunning) << "a live download goes on";
    }
    if (c.outcome == kAsks) {
      EXPECT_EQ(group_->expiredBook()->_id(), id);
      // Cancel is index 0, which expiredAlertClicked leaves without effect, so the row must still
      // be there.
      ASSERT_TRUE(tapAlertButton(pf::String("取消")));
      advance(0.5);
      EXPECT_NE(stored(id), nullptr);
    }
    // Drops a download left by this case, so it cannot run on into the next one.
    QVDownloadManager::defaultManager()->removeDownloadHandlerWithEBook(stored(id));
    if (reader_->hide) reader_->hide();
    // Cleared so that a case that opens nothing does not run the previous case's block.
    reader_->hide = nullptr;
    advance(2);
    close();
    // The next case opens its own group, so the loop stops here if this one is still open.
    ASSERT_EQ(shelf_->expandGroupController(), nullptr);
  }
}

TEST_F(GroupBookActionsTest, ReturningTheLastBookLeavesAnEmptyGridAndTheGroupRowGone) {
  const int g = addGroup("借组", 5);
  // Borrowed at time 0 for 60 seconds, so the period is long over at the test's clock.
  const int id = addBook({.name = "借", .groupId = g, .type = 2, .downloadState = 4, .downloadProgress = 1,
                          .borrowCreateTime = 0, .borrowDuration = 60});
  ASSERT_NE(open("借组"), nullptr);
  // A book chosen under another shelf cell's key: it shows that returning a book empties the whole
  // selection shared with the shelf, not just this group's list.
  shelf_->selectedDic()->setItemForKey(IndexPath::forItem_inSection(3, 0), QVBSBook::bsBookWithEBook(stored(id)));
  tapRow(0);
  advance(0.5);
  ASSERT_EQ(shownAlert(), QVBSExpandGroupController::kExpiredMessage);
  EXPECT_EQ(alerts()[0].buttons, (std::vector<pf::String>{pf::String("取消"), pf::String("狠心还书"), pf::String("买了吧")}));
  // Only what is posted after the alert's answer should be counted below.
  clearNotifications();
  ASSERT_TRUE(tapAlertButton(pf::String("狠心还书")));
  advance(0.5);
  EXPECT_EQ(stored(id), nullptr);
  int posted = 0;
  // Each comparison adds 1 or 0; the sum must be exactly one, so a deletion posted twice fails as
  // well.
  for (const auto& n : notifications()) posted += n.name == kDeleteEbookToshelfNotification;
  EXPECT_EQ(posted, 1);
  EXPECT_TRUE(group_->booksArray().empty());
  EXPECT_EQ(group_->collectionView()->numberOfItemsInSection(0), 0);
  EXPECT_NE(group_->view()->window(), nullptr) << "the group stays open";
  EXPECT_TRUE(shelf_->selectedDic()->isEmpty());
  // The group's row went with its last book, while the open screen keeps the old name through
  // readGroup's fallback.
  EXPECT_EQ(db_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), pf::Value(std::to_string(g))), nullptr);
  EXPECT_TRUE(alerts().empty());
  close();
  EXPECT_TRUE(shelf_->booksArray().empty()) << "the shelf no longer shows the group";
}

// Three purchases in a row: failed, awaiting approval and paid. After the first two the row must
// still be of type 2, so the next tap asks again.
TEST_F(GroupBookActionsTest, BuyingTheExpiredBookMakesItBoughtAfterDownload) {
  const int g = addGroup("借组", 5);
  const int id = addBook({.name = "借", .groupId = g, .type = 2, .downloadState = 4, .downloadProgress = 1,
                          .borrowCreateTime = 0, .borrowDuration = 60});
  ASSERT_NE(open("借组"), nullptr);

  // A failed purchase: the book stays borrowed and the next tap asks again.
  tapRow(0);
  advance(0.5);
  ASSERT_TRUE(tapAlertButton(pf::String("买了吧")));
  advance(0.5);
  ASSERT_EQ(purchase_->calls.size(), 1u);
  EXPECT_EQ(purchase_->calls[0].name, "buyBookWithBookID_IAPPayDelegate_From");
  EXPECT_EQ(purchase_->calls[0].arguments[0].description(), "借");
  EXPECT_EQ(purchase_->calls[0].arguments[1].object(), group_);
  EXPECT_EQ(purchase_->calls[0].arguments[2].description(), "3");
  EXPECT_TRUE(group_->isLoadding()) << "the waiting picture covers the window";
  purchase_->finishPurchase(false);
  advance(0.5);
  EXPECT_FALSE(group_->isLoadding());
  ASSERT_EQ(shownAlert(), QVBSExpandGroupController::kPayFailedMessage);
  // A single button, so there is nothing to choose after a failed payment.
  EXPECT_EQ(alerts()[0].buttons, std::vector<pf::String>{pf::String("取消")});
  ASSERT_TRUE(tapAlertButton(pf::String("取消")));
  advance(0.5);
  EXPECT_EQ(stored(id)->type(), 2);

  tapRow(0);
  advance(0.5);
  ASSERT_EQ(shownAlert(), QVBSExpandGroupController::kExpiredMessage);
  // Paid, awaiting an approval: said so, never "failed".
  ASSERT_TRUE(tapAlertButton(pf::String("买了吧")));
  advance(0.5);
  purchase_->finishPurchase(QVPurchaseOutcome::kAwaitingApproval);
  advance(0.5);
  EXPECT_FALSE(group_->isLoadding());
  ASSERT_EQ(shownAlert(), purchaseOutcomeMessage(QVPurchaseOutcome::kAwaitingApproval));
  ASSERT_TRUE(tapAlertButton(pf::String("关闭")));
  advance(0.5);
  // An approval still awaited must not turn the book into a bought one.
  EXPECT_EQ(stored(id)->type(), 2);
  tapRow(0);
  advance(0.5);
  ASSERT_EQ(shownAlert(), QVBSExpandGroupController::kExpiredMessage);
  ASSERT_TRUE(tapAlertButton(pf::String("买了吧")));
  advance(0.5);
  purchase_->finishPurchase(true);
  advance(0.5);
  ASSERT_EQ(shownAlert(), QVBSExpandGroupController::kPaidMessage);
  ASSERT_TRUE(tapAlertButton(pf::String("下载")));
  advance(0.5);
  // The type changes with the answer to this alert, while the complete file keeps its done state.
  EXPECT_EQ(stored(id)->type(), 1);
  EXPECT_EQ(stored(id)->downloadState(), QVEBook::kDownloadDone) << "nothing else changes";

  reader_->opened.clear();
  // Of type 1 now, the book no longer counts as ended; its file is complete, so it opens without
  // asking for a login.
  tapRow(0);
  advance(1);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(reader_->opened, Names{"借"});
}

// The groups start with times 5 and 9, so the newer one leads. Reading a book of the older one
// must move that group to the front.
TEST_F(GroupBookActionsTest, AfterReadingTheGroupLeadsTheShelfAndKeepsItsCreationTime) {
  const int older = addGroup("旧组", 5);
  const int newer = addGroup("新组", 9);
  addBook({.name = "旧书", .groupId = older});
  addBook({.name = "新书", .groupId = newer});
  ASSERT_NE(showShelf(), nullptr);
  EXPECT_EQ(describe(shelf_->booksArray()), (Names{"新组[新书]", "旧组[旧书]"}));
  ASSERT_NE(open("旧组"), nullptr);
  advance(100);
  tapRow(0);
  advance(1);
  ASSERT_EQ(reader_->opened, Names{"旧书"});
  ASSERT_TRUE(reader_->hide);
  // Stands for the reader closing, which runs refreshBooksArrayAfterReaded.
  reader_->hide();
  advance(0.5);
  auto record = pf::cast<QVEBookGroup>(
      db_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), pf::Value(std::to_string(older))));
  ASSERT_NE(record, nullptr);
  EXPECT_DOUBLE_EQ(record->CTime(), 5) << "its creation time stays";
  EXPECT_EQ(record->name(), pf::String("旧组"));
  // The other group's time is 9, so a larger value is enough to lead the shelf.
  EXPECT_GT(record->lastOperaTime(), 9);
  // Nothing was edited or deleted, so closing takes the after-reading path of closeGroup and the
  // shelf takes over the new order.
  close();
  EXPECT_EQ(shelf_->expandGroupController(), nullptr);
  EXPECT_EQ(describe(shelf_->booksArray()), (Names{"旧组[旧书]", "新组[新书]"}));
}

}  // namespace
