// The shelf screen: taps on books, the strip's slide, what it does on
// notifications, and files handed over by other applications.
#include "bookshelf/qv_bs_view_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/services/qv_stand_in.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "bookshelf/qv_collection_view_layout.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_book_helper.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_utility.h"
#include "platform/core/json.h"
#include "platform/system/application.h"
#include "platform/system/file_manager.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/render.h"
#include "service/qv_download_handler.h"
#include "ui/qv_picture_checks.h"

namespace {

using shelf_test::Row;

class ShelfTapTest : public shelf_test::ShelfScreenTest {
 protected:
  // Taps the item of the book named `name` as the grid's tap does, and
  // waits past the reader's opening delay.
  void tapBook(const std::string& name) {
    // The position in booksArray is also the item's index in section 0, so it can be used for the
    // index path as it is. Items without an eBook are passed over.
    const auto& items = shelf_->booksArray();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->eBook() && items[i]->eBook()->name().utf8() == name) {
        shelf_->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(static_cast<int64_t>(i), 0));
        advance(1);
        return;
      }
    }
    // Without this failure a misspelt name would tap nothing, and cases that expect nothing to
    // open would pass.
    ADD_FAILURE() << "no item " << name;
  }
};

// All the books stand on one shelf and are tapped in turn. Each tap is judged by three outcomes:
// what the reader opened, which book the shelf holds as expired, and the tip shown. A row that
// expects none of them still checks that the reader stays shut.
TEST_F(ShelfTapTest, ATapOpensWhatIsThereAndAsksForWhatIsMissing) {
  // 604800 seconds, the length of each loan below.
  const double week = 7 * 86400;
  struct Case {
    const char* what;
    Row row;
    bool opens;
    bool expires;
    const char* tip;
    double pastEnd = -1;  // a borrowed book: seconds past its end at the tap
  };
  // The two rows in state 3 differ in progress: 1 opens, while 0.4 on a bought book counts as not
  // downloaded and brings the login tip. The imported row has the same type as the bought one but
  // must stay without a tip.
  const std::vector<Case> cases = {
      {"complete file in state 3", {.name = "完整", .downloadState = 3, .downloadProgress = 1}, true, false, ""},
      {"state 4 at 0.7", {.name = "七成", .downloadState = 4, .downloadProgress = 0.7f}, true, false, ""},
      {"borrowed, its end exactly now", {.name = "借阅", .type = 2, .borrowDuration = week}, true, false, "", 0},
      {"borrowed, a second past its end", {.name = "过期", .type = 2, .borrowDuration = week}, false, true, "", 1},
      {"state 0", {.name = "未下", .downloadState = 0, .downloadProgress = 0.5f}, false, false, ""},
      {"state -1", {.name = "无态", .downloadState = -1, .downloadProgress = 0}, false, false, ""},
      {"bought, not downloaded, no login",
       {.name = "已购", .type = 1, .downloadState = 3, .downloadProgress = 0.4f}, false, false,
       QVBSViewController::kLoginFirstTip},
      {"an imported book never asks for a login",
       {.name = "导入", .type = 1, .downloadState = 0, .downloadProgress = 0, .imported = 1,
        .importType = QVEBook::kImportTypeTxt},
       false, false, ""},
  };
  std::vector<int> ids;
  // The ids are kept in the order of the cases, so ids[i] is the stored record of cases[i].
  for (const auto& c : cases) ids.push_back(addBook(c.row));
  ASSERT_NE(showShelf(), nullptr);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (c.pastEnd >= 0) {
      auto book = stored(ids[i]);
      // The start of the loan is worked back from now, just before the tap, so time spent on
      // earlier cases does not count. With pastEnd 1 the loan began 604801 seconds ago and ended
      // one second ago; with 0 it ends at this moment and the book still opens.
      book->setBorrowCreateTime(pf::Date::now().timeIntervalSince1970() - week - c.pastEnd);
      ASSERT_TRUE(db_->updateModelWithModelObject(book));
    }
    // The opened list and the caption are emptied so that an earlier case cannot answer for this
    // one.
    reader_->opened.clear();
    shelf_->hud()->setCaption(pf::String(""));
    tapBook(c.row.name);
    EXPECT_EQ(reader_->opened, c.opens ? std::vector<std::string>{c.row.name} : std::vector<std::string>{});
    // The expired book is not reset between cases, so it is compared by name: one left from an
    // earlier row does not match.
    EXPECT_EQ(shelf_->expiredBook() && shelf_->expiredBook()->name().utf8() == c.row.name, c.expires);
    EXPECT_EQ(tip(), c.tip);
    advance(2);  // the tip goes
  }
}

// The record is deleted straight from the database, so the grid still holds the item and tapBook
// can find it. The tap must notice the loss, open nothing and leave only the remaining book in
// booksArray.
TEST_F(ShelfTapTest, ABookDeletedUnderTheGridRefreshesTheShelfOnly) {
  const int gone = addBook({.name = "已删", .operationTime = 2});
  addBook({.name = "还在", .operationTime = 1});
  ASSERT_NE(showShelf(), nullptr);
  ASSERT_TRUE(db_->deleteModelWithObject(stored(gone)));
  tapBook("已删");
  EXPECT_TRUE(reader_->opened.empty());
  EXPECT_EQ(describe(shelf_->booksArray()), std::vector<std::string>{"还在"});
}

TEST_F(ShelfTapTest, AFingerOnTheGridReachesTheItemUnderIt) {
  addBook({.name = "唯一"});
  ASSERT_NE(showShelf(), nullptr);
  auto cell = shelf_->collectionView()->cellForItemAtIndexPath({0, 0});
  ASSERT_NE(cell, nullptr);
  // The touch is given in the window's coordinates, so the cell's bounds are converted before a
  // point is chosen: the middle across, 40 points below the top.
  const pf::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
  tap({f.minX() + f.width() / 2, f.minY() + 40});
  advance(1);
  EXPECT_EQ(reader_->opened, std::vector<std::string>{"唯一"});

  // The add-book tile after the last item: its picture, shown outside edit mode.
  auto tile = pf::cast<QVCollectionViewBaseCell>(shelf_->collectionView()->cellForItemAtIndexPath({0, 1}));
  ASSERT_NE(tile, nullptr);
  EXPECT_DOUBLE_EQ(tile->alpha(), 1);
  EXPECT_NE(tile->imageView()->image(), nullptr);
  EXPECT_EQ(cell->frame().size, QVBSViewController::kItemSize);
  EXPECT_EQ(cell->frame().origin, (pf::Point{6, 15})) << "the section's insets";
}

// Adds nothing to the shared fixture; it gives the tests below a suite of their own.
class ShelfScreenTest : public shelf_test::ShelfScreenTest {};

// A cloud shelf, once its feature is in the build.
class CloudShelfStandIn : public pf::ui::ViewController {
 public:
  // The same text is registered further down with ClassBuilder, and the two have to agree.
  std::string className() const override { return "QVBSCloudViewController"; }
};

// The fixture's store book, as stored, is the record a finished download
// leaves for the logged-in account.
TEST_F(ShelfScreenTest, TheFixturesStoreBookIsTheOneADownloadLeaves) {
  // The account is set before the records are made, as both sides of the comparison are meant to
  // belong to it.
  QVGlobal::setUserName("reader-1");
  QVGlobal::setUserId("u-77");
  // Types 1 and 2 are the bought and the borrowed books of the tap cases above; 0 is neither.
  for (const int type : {0, 1, 2}) {
    const std::string id = "book-" + std::to_string(type);
    Row row;
    row.name = id;
    row.type = type;
    auto book = stored(addBook(row));
    ASSERT_TRUE(book);
    EXPECT_EQ(ebook_test::kindColumns(*book), ebook_test::kindColumns(*ebook_test::downloadedStoreBook(id, type)));
  }
}

// The pans build on one another: each starts from the strip and scroll position the one before it
// left, so their order cannot be changed. Twelve books give the grid content to scroll.
TEST_F(ShelfScreenTest, APanUpCoversTheStripAndOnlyAPullPastTheTopLetsItBack) {
  for (int i = 0; i < 12; ++i) addBook({.name = "书" + std::to_string(i), .operationTime = double(i)});
  ASSERT_NE(showShelf(), nullptr);
  // The grid's top when the strip shows; once the strip is covered, the top is at kBarHeight
  // alone.
  const double shownTop = QVBSViewController::kBarHeight + QVBSViewController::kStripHeight;
  EXPECT_EQ(shelf_->collectionView()->frame().minY(), shownTop);
  EXPECT_TRUE(shelf_->isShowView());

  pan({160, 420}, {160, 360});
  ASSERT_TRUE(settle());
  advance(1);
  EXPECT_FALSE(shelf_->isShowView());
  EXPECT_EQ(shelf_->collectionView()->frame().minY(), QVBSViewController::kBarHeight);
  // The lower edge must rest on the tab bar after the slide, so the covered strip's height is
  // gained by the grid and no gap opens below it.
  EXPECT_EQ(shelf_->collectionView()->frame().maxY(),
            shelf_->view()->bounds().maxY() - QVBaseViewController::kTabBarHeight);

  // Covered, a drag scrolls the grid and does not slide it; scrolling up
  // within the content leaves the strip covered.
  pan({160, 300}, {160, 200});
  advance(2);
  EXPECT_FALSE(shelf_->isShowView());
  // This drag down is as long as the drag up before it, 100 points each, so it is not meant to
  // pull past the top.
  pan({160, 200}, {160, 300});
  advance(2);
  EXPECT_EQ(shelf_->collectionView()->frame().minY(), QVBSViewController::kBarHeight);
  // Pulled down past the top: the strip may come back, and the next pan brings it.
  pan({160, 200}, {160, 320});
  advance(2);
  // The flag and the frame differ here on purpose: isShowView already allows the strip back while
  // the grid has not moved. Only the next pan down brings the top to shownTop.
  EXPECT_TRUE(shelf_->isShowView());
  EXPECT_EQ(shelf_->collectionView()->frame().minY(), QVBSViewController::kBarHeight);
  pan({160, 200}, {160, 280});
  advance(1);
  EXPECT_EQ(shelf_->collectionView()->frame().minY(), shownTop);
}

// An empty shelf: the grid holds the add-book tile alone, and it shows.
TEST_F(ShelfScreenTest, AnEmptyShelfShowsTheAddBookTile) {
  ASSERT_NE(showShelf(), nullptr);
  auto grid = shelf_->collectionView();
  // The count includes the add-book tile, so an empty shelf has one item and not none.
  ASSERT_EQ(grid->numberOfItemsInSection(0), 1);
  auto tile = grid->cellForItemAtIndexPath({0, 0});
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(pf::cast<QVCollectionCell>(tile), nullptr) << "no book tile";
  EXPECT_FALSE(saveSnapshot(*window(), "empty shelf").empty());
  auto image = pf::ui::snapshot(*window());
  ASSERT_NE(image, nullptr);
  const pf::Rect place = qv_picture::frameIn(*tile, *window());
  EXPECT_GT(place.width(), 0);
  // A tile can exist and have a size yet draw nothing, so the rendered window is examined at the
  // tile's place.
  EXPECT_GT(qv_picture::contrastIn(image, place), qv_picture::kMinContrast) << "the tile's picture shows";
}

// Centres are compared, not frames, because the mark and the cover may differ in size.
TEST_F(ShelfScreenTest, APausedDownloadShowsItsMarkInTheMiddleOfItsCover) {
  addBook({.name = "暂停", .type = 0, .downloadState = QVEBook::kDownloadPaused, .downloadProgress = 0.3f});
  ASSERT_NE(showShelf(), nullptr);
  auto cell = pf::cast<QVCollectionCell>(shelf_->collectionView()->cellForItemAtIndexPath({0, 0}));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->isPaused());
  ASSERT_NE(cell->pauseImage(), nullptr);
  const pf::Rect mark = cell->pauseImage()->frame();
  const pf::Rect cover = cell->coverImage()->frame();
  EXPECT_DOUBLE_EQ(mark.minX() + mark.width() / 2, cover.minX() + cover.width() / 2);
  EXPECT_DOUBLE_EQ(mark.minY() + mark.height() / 2, cover.minY() + cover.height() / 2);
  // If both frames were empty at the same origin the centres would agree as well, so the cover
  // must have a real width.
  EXPECT_GT(cover.width(), 0);
}

// Three records are on the shelf but only the first has a file, of 1234 bytes. The counts come out
// as 2 and 1, while the sizes are 1234 for text and 0 for PDF: a record without its file is
// counted and adds no size.
TEST_F(ShelfScreenTest, ARefusedDownloadSaysSoAndResigningActiveCountsImports) {
  addBook({.name = "一.txt", .imported = 1, .importType = QVEBook::kImportTypeTxt});
  addBook({.name = "二.txt", .imported = 1, .importType = QVEBook::kImportTypeTxt});
  addBook({.name = "三.pdf", .imported = 1, .importType = QVEBook::kImportTypePdf});
  ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::importedTxtBooksDirectory(), true));
  ASSERT_TRUE(pf::Data::fromString(std::string(1234, 'x')).writeToFile(QVSandbox::importedTxtBooksDirectory() + "/一.txt"));
  ASSERT_NE(showShelf(), nullptr);
  auto center = pf::NotificationCenter::defaultCenter();

  // A failure that carries no code must stay silent; the same notification with code 2001 brings
  // the tip.
  center->postNotificationName(DownloadBookFileFailedNotification, stored(1));
  EXPECT_EQ(tip(), "");
  center->postNotificationName(DownloadBookFileFailedNotification, stored(1), pf::Dictionary{{"code", 2001}});
  EXPECT_EQ(tip(), QVBSViewController::kNoRightsTip);

  // Earlier records are cleared so that the single one found below must come from this
  // notification.
  QVNavigation::removeAllClick();
  // The records' queue is kept busy a moment by a record slow to make (it
  // makes none): the count waits behind it.
  QVNavigation::saveQVClickDataMadeInBackground([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return std::optional<pf::Dictionary>();
  });
  center->postNotificationName(pf::Application::kWillResignActiveNotification);
  // The record is counted and stored on its own queue; going to the
  // background waits for it, so the table holds it without asking the
  // queue (a process killed in the background keeps it).
  center->postNotificationName(pf::Application::kDidEnterBackgroundNotification);
  EXPECT_EQ(QVDatabaseManager::defaultManager()->getAllQVClick().value_or(std::vector<pf::Ref<QVClick>>{}).size(), 1u);
  const auto clicks = QVNavigation::getAllClickRecords();
  ASSERT_EQ(clicks.size(), 1u);
  auto record = pf::jsonParse(clicks[0]->QVClickContent().utf8());
  ASSERT_TRUE(record && record->dictionary());
  const pf::Dictionary& d = *record->dictionary();
  EXPECT_EQ(d.get("action"), pf::Value("wifiImportBookCountSize"));
  // Counts and sizes are stored as text, so they are compared with strings and not with numbers.
  EXPECT_EQ(d.get("txtCount"), pf::Value("2"));
  EXPECT_EQ(d.get("pdfCount"), pf::Value("1"));
  EXPECT_EQ(d.get("txtSize"), pf::Value("1234"));
  EXPECT_EQ(d.get("pdfSize"), pf::Value("0"));
  EXPECT_EQ(d.get("deviceSerialNo"), pf::Value(QVUtility::getSecureUDID()));
  EXPECT_FALSE(d.get("operateTime").isNil());

  // Not shown: neither is heard.
  navigation_->pushViewController_animated(pf::make<pf::ui::ViewController>(), false);
  ASSERT_TRUE(settle());
  // The record checked above is removed first; otherwise the table could not be empty whatever the
  // shelf did.
  QVNavigation::removeAllClick();
  center->postNotificationName(pf::Application::kWillResignActiveNotification);
  EXPECT_TRUE(QVNavigation::getAllClickRecords().empty());
}

// The newer download has time 100 against 90 for the imported book. Opening the imported one
// therefore shows that the record is found by its path and not by being the first or newest on the
// shelf.
TEST_F(ShelfScreenTest, AHandedOverFileOpensItsOwnRecordInTimeAndGroupModes) {
  addBook({.name = "新下载", .operationTime = 100, .type = 1});
  addBook({.name = "导入", .operationTime = 90, .imported = 1, .importType = QVEBook::kImportTypeTxt,
           .importPath = "导入.txt"});
  const std::string path = QVSandbox::importedTxtBooksDirectory() + "/导入.txt";
  for (int64_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // The mode is set before the shelf is shown, and each pass shows the shelf anew, so both
    // arrangements are searched from a fresh start.
    QVGlobal::setBookshelfSortedMode(mode);
    ASSERT_NE(showShelf(), nullptr);
    reader_->opened.clear();
    shelf_->refreshBookShelf();
    shelf_->openBookFromThirdAppWithFilePath(path);
    advance(1);
    EXPECT_EQ(reader_->opened, std::vector<std::string>{"导入"});
  }
  // Only the mode changes: the path and the record are those that opened a moment ago, so the
  // refusal is due to the mode.
  QVGlobal::setBookshelfSortedMode(5);
  reader_->opened.clear();
  shelf_->openBookFromThirdAppWithFilePath(path);
  advance(1);
  EXPECT_TRUE(reader_->opened.empty()) << "an unknown mode opens nothing";
}

TEST_F(ShelfScreenTest, TheBarOpensOtherFeaturesOnlyOnceTheyAreBuilt) {
  ASSERT_NE(showShelf(), nullptr);
  EXPECT_EQ(shelf_->titleLabel()->text(), pf::String("书架"));
  shelf_->cloudButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  shelf_->positionButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_TRUE(settle());
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);

  // The registration has to come after the first presses, which rely on the name being unknown.
  pf::ClassBuilder<CloudShelfStandIn, pf::ui::ViewController>("QVBSCloudViewController").commit();
  shelf_->cloudButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  advance(1);
  ASSERT_EQ(navigation_->viewControllers().size(), 2u);
  EXPECT_TRUE(navigation_->topViewController()->hidesBottomBarWhenPushed());

  // A number above 0 shows how many books are selected, and 0 brings back the plain title.
  shelf_->setTitleNumber(3);
  EXPECT_EQ(shelf_->titleLabel()->text(), pf::String("已选中 3 本书"));
  shelf_->setTitleNumber(0);
  EXPECT_EQ(shelf_->titleLabel()->text(), pf::String("书架"));
}

// The first shelf loads without a login and must start neither refresh. The login is set only
// after that, and a second shelf is loaded to show the difference.
TEST_F(ShelfScreenTest, TheCloudShelfIsRefreshedAtLoadingOnlyWithALogin) {
  auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
  ASSERT_NE(showShelf(), nullptr);
  EXPECT_FALSE(container->isUpdatingBuyBooks());
  EXPECT_FALSE(container->isUpdatingBorrowBooks());
  QVGlobal::setIsLogin(true);
  QVGlobal::setToken(std::string("t0k"));
  // Loaded without letting the main loop run: both refreshes are under way.
  auto shelf = QVControllerManager::shareManager()->controllerWithClassName("QVBSViewController");
  ASSERT_NE(shelf, nullptr);
  window()->setRootViewController(pf::ui::NavigationController::withRoot(shelf));
  // Layout makes the window load the new shelf's view within this call, so the refreshes can be
  // checked at once.
  window()->layoutIfNeeded();
  EXPECT_TRUE(container->isUpdatingBuyBooks());
  EXPECT_TRUE(container->isUpdatingBorrowBooks());
  // Both requests are cancelled so that neither is left running when the test ends.
  container->cancelBuyBookListRequest();
  container->cancelBorrowBookListRequest();
  EXPECT_TRUE(settle());
  EXPECT_FALSE(container->isUpdatingBuyBooks());
}

}  // namespace
