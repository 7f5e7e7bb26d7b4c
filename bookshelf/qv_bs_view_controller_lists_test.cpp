// The shelf's lists on a real database: each sort mode, quick grouping and
// shaking the phone.
#include <gtest/gtest.h>

#include "app/services/qv_motion.h"
#include "app/services/qv_stand_in.h"
#include "bookshelf/qv_bs_book_deletion.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_global.h"
#include "platform/ui/view_controller.h"

namespace {

using Lines = std::vector<std::string>;
using shelf_test::Row;

class ShelfListsTest : public shelf_test::ShelfScreenTest {
 protected:
  Lines shownIn(int64_t mode) {
    QVGlobal::setBookshelfSortedMode(mode);
    shelf_->refreshBookShelf();
    return describe(shelf_->booksArray());
  }
};

TEST_F(ShelfListsTest, EachSortModeListsTheShelf) {
  ASSERT_NE(showShelf(), nullptr);
  // Empty: nothing in any mode, but a move may always go to the ungrouped item.
  for (int64_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(shownIn(mode), Lines{});
    EXPECT_EQ(describe(shelf_->booksGroupArray()), Lines{"未分组[]"});
    EXPECT_EQ(shelf_->collectionView()->numberOfItemsInSection(0), 1) << "the add-book tile alone";
  }
  shelf_->initBooksArrayByIntelligent();
  ASSERT_TRUE(settle());
  EXPECT_EQ(describe(shelf_->booksArray()), Lines{});
  EXPECT_EQ(tip(), "为您快速分组了0本书");

  // Only ungrouped books: one item by group, each book by time.
  addBook({.name = "甲", .operationTime = 10});
  addBook({.name = "乙", .operationTime = 20});
  EXPECT_EQ(shownIn(0), (Lines{"乙", "甲"}));
  EXPECT_EQ(shownIn(1), (Lines{"未分组[乙, 甲]"}));
  EXPECT_EQ(shownIn(2), (Lines{"未分组[乙, 甲]"}));

  // A grouped book is a book like any other by time; an empty group shows by group.
  const int poems = addGroup("诗", 50);
  addBook({.name = "丙", .groupId = poems, .operationTime = 30});
  addGroup("空", 60);
  EXPECT_EQ(shownIn(0), (Lines{"丙", "乙", "甲"}));
  EXPECT_EQ(describe(shelf_->booksGroupArray()), (Lines{"未分组[乙, 甲]", "空[]", "诗[丙]"}));
  EXPECT_EQ(shownIn(1), (Lines{"未分组[乙, 甲]", "空[]", "诗[丙]"}));
  EXPECT_EQ(shelf_->collectionView()->numberOfItemsInSection(0), 4);

  // A mode no version stores shows the shelf by time and is kept.
  EXPECT_EQ(shownIn(7), (Lines{"丙", "乙", "甲"}));
  EXPECT_EQ(QVGlobal::getBookshelfSortedMode(), 7);
}

TEST_F(ShelfListsTest, ImportedBatchesAreReadOffTheMainThreadAndShownOnIt) {
  addBook({.name = "甲", .operationTime = 10});
  ASSERT_NE(showShelf(), nullptr);
  QVGlobal::setBookshelfSortedMode(0);
  shelf_->refreshBookShelf();
  // Three batches filed as the import manager files them: the shelf is read
  // on another thread and shows on this one, once the loop runs.
  addBook({.name = "乙", .operationTime = 20});
  shelf_->didHandleFilesWithDestinationPaths({"/Documents/乙.txt"});
  addBook({.name = "丙", .operationTime = 30});
  shelf_->didHandleFilesWithDestinationPaths({"/Documents/丙.txt"});
  shelf_->didHandleFilesWithDestinationPaths({"/Documents/丙.txt"});
  EXPECT_EQ(describe(shelf_->booksArray()), Lines{"甲"});
  ASSERT_TRUE(runUntil([&] { return shelf_->booksArray().size() == 3; }));
  EXPECT_EQ(describe(shelf_->booksArray()), (Lines{"丙", "乙", "甲"}));
  EXPECT_EQ(shelf_->collectionView()->numberOfItemsInSection(0), 4);
  EXPECT_EQ(describe(shelf_->booksGroupArray()), Lines{"未分组[丙, 乙, 甲]"});
  // By group, the same way.
  QVGlobal::setBookshelfSortedMode(1);
  addBook({.name = "丁", .operationTime = 40});
  shelf_->didHandleFilesWithDestinationPaths({"/Documents/丁.txt"});
  ASSERT_TRUE(runUntil([&] { return describe(shelf_->booksArray()) == Lines{"未分组[丁, 丙, 乙, 甲]"}; }));
  // The lists are made with the read for the mode of its start; a mode
  // chosen before they show has them made again for it.
  QVGlobal::setBookshelfSortedMode(0);
  addBook({.name = "戊", .operationTime = 50});
  shelf_->didHandleFilesWithDestinationPaths({"/Documents/戊.txt"});
  QVGlobal::setBookshelfSortedMode(1);
  ASSERT_TRUE(runUntil([&] { return describe(shelf_->booksArray()) == Lines{"未分组[戊, 丁, 丙, 乙, 甲]"}; }))
      << describe(shelf_->booksArray()).size() << " items";
}

TEST_F(ShelfListsTest, QuickGroupingFilesBooksByCategory) {
  const int history = addCategory("历史", 100);
  const int poetry = addCategory("诗歌", 200);
  const int novels = addCategory("小说", 300);
  addCategory("空类", 400);
  // A group named like a category, already holding a book.
  const int novelGroup = addGroup("小说", 5);
  addBook({.name = "红楼梦", .groupId = novelGroup, .categoryId = novels, .operationTime = 1});
  addBook({.name = "水浒传", .categoryId = novels, .operationTime = 2});
  addBook({.name = "史记", .categoryId = history, .operationTime = 3});
  addBook({.name = "汉书", .categoryId = history, .operationTime = 4});
  addBook({.name = "唐诗", .categoryId = poetry, .operationTime = 5});
  addBook({.name = "无类", .categoryId = -1, .operationTime = 6});
  addBook({.name = "失类", .categoryId = 999, .operationTime = 7});
  ASSERT_NE(showShelf(), nullptr);

  shelf_->initBooksArrayByIntelligent();
  ASSERT_TRUE(settle());
  // Oldest category first; the group found by name shows once with all its books.
  const Lines grouped{"未分组[失类, 无类]", "历史[汉书, 史记]", "诗歌[唐诗]", "小说[水浒传, 红楼梦]"};
  EXPECT_EQ(describe(shelf_->booksArray()), grouped);
  EXPECT_EQ(describe(shelf_->booksGroupArray()), grouped);
  EXPECT_EQ(tip(), "为您快速分组了4本书");

  // The groups made in this run are timed apart on a clock that did not move.
  auto groups = db_->getAllEBooksGroup().value_or(std::vector<pf::Ref<QVEBookGroup>>{});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]->name().utf8(), "历史");
  EXPECT_EQ(groups[1]->name().utf8(), "诗歌");
  EXPECT_NEAR(groups[0]->lastOperaTime() - groups[1]->lastOperaTime(), QVBSViewController::kNewGroupTimeStep, 1e-6);
  EXPECT_DOUBLE_EQ(groups[0]->CTime(), groups[0]->lastOperaTime());
  EXPECT_EQ(groups[2]->_id(), novelGroup);

  // A refresh by group shows the same order.
  QVGlobal::setBookshelfSortedMode(1);
  shelf_->refreshBookShelf();
  EXPECT_EQ(describe(shelf_->booksArray()), grouped);
}

// A book stored while the grouping runs (an import's batch), of a category
// with no ungrouped book when the shelf was read, stays ungrouped and shows.
TEST_F(ShelfListsTest, ABookStoredWhileGroupingShowsWithTheShelf) {
  const int poetry = addCategory("诗歌", 200);
  addBook({.name = "唐诗", .categoryId = poetry, .operationTime = 1});
  ASSERT_NE(showShelf(), nullptr);
  bool added = false;
  QVBSSetShelfWriteStepHook([&](std::string_view step) {
    if (step != "row" || added) return;
    added = true;
    addBook({.name = "新书", .categoryId = -1, .operationTime = 2});
  });
  shelf_->initBooksArrayByIntelligent();
  ASSERT_TRUE(settle());
  QVBSSetShelfWriteStepHook(nullptr);
  ASSERT_TRUE(added);
  EXPECT_EQ(describe(shelf_->booksArray()), (Lines{"未分组[新书]", "诗歌[唐诗]"}));
}

TEST_F(ShelfListsTest, AGroupThatCannotBeStoredLeavesItsBooksUngrouped) {
  const int poetry = addCategory("诗歌", 200);
  const int other = addGroup("别的", 5);
  addBook({.name = "别书", .groupId = other, .operationTime = 1});
  addBook({.name = "唐诗", .categoryId = poetry, .operationTime = 2});
  QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER refuseGroups BEFORE INSERT ON BOOKGROUP BEGIN SELECT RAISE(ABORT, 'full'); END;");
  ASSERT_NE(showShelf(), nullptr);

  shelf_->initBooksArrayByIntelligent();
  ASSERT_TRUE(settle());
  EXPECT_EQ(describe(shelf_->booksArray()), (Lines{"未分组[唐诗]", "别的[别书]"}));
  EXPECT_EQ(tip(), "为您快速分组了0本书");
  auto ungrouped = db_->getAllUngroupedEBooks().value_or(std::vector<pf::Ref<QVEBook>>{});
  ASSERT_EQ(ungrouped.size(), 1u);
  EXPECT_EQ(ungrouped[0]->name().utf8(), "唐诗");
}

TEST_F(ShelfListsTest, ThreeStrongSamplesAnywhereInTimeGroupTheShelf) {
  const int poetry = addCategory("诗歌", 200);
  addBook({.name = "唐诗", .categoryId = poetry});
  ASSERT_NE(showShelf(), nullptr);
  ASSERT_NE(shelf_->cmManager(), nullptr) << "detection runs while the shelf is shown";
  EXPECT_DOUBLE_EQ(shelf_->cmManager()->accelerometerUpdateInterval(), 0.1);

  // y and z never count, nor x within 2 g.
  for (QVAcceleration sample : {QVAcceleration{0, 5, 5}, QVAcceleration{2.0, 0, 0}, QVAcceleration{-2.0, 9, 0}}) {
    QVStandInMotion::feed(sample);
  }
  QVStandInMotion::feed({2.1, 0, 0});
  QVStandInMotion::feed({-3, 0, 0});
  ASSERT_TRUE(settle());
  EXPECT_EQ(describe(shelf_->booksArray()), Lines{"唐诗"});

  // Detection stops and starts again: the count goes on.
  shelf_->stopShakeDetection();
  advance(60);
  shelf_->shakeDevice();
  QVStandInMotion::feed({2.5, 0, 0});
  ASSERT_TRUE(settle());
  EXPECT_EQ(describe(shelf_->booksArray()), Lines{"诗歌[唐诗]"});
  EXPECT_EQ(QVGlobal::getBookshelfSortedMode(), 2);

  // The count started again from nothing.
  addBook({.name = "宋词", .categoryId = poetry});
  QVStandInMotion::feed({2.5, 0, 0});
  QVStandInMotion::feed({2.5, 0, 0});
  ASSERT_TRUE(settle());
  EXPECT_EQ(db_->getAllUngroupedEBooks()->size(), 1u);
}

TEST_F(ShelfListsTest, APushedScreenStopsDetectionAndComingBackStartsItAgain) {
  ASSERT_NE(showShelf(), nullptr);
  const auto first = shelf_->cmManager();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(navigation_->isNavigationBarHidden()) << "the shelf has a bar of its own";
  navigation_->pushViewController_animated(pf::make<pf::ui::ViewController>(), false);
  ASSERT_TRUE(settle());
  EXPECT_EQ(shelf_->cmManager(), nullptr);
  EXPECT_FALSE(first->isAccelerometerActive());
  EXPECT_FALSE(navigation_->isNavigationBarHidden());
  EXPECT_EQ(QVStandInMotion::feedShake(), 0) << "no accelerometer runs";

  navigation_->popViewControllerAnimated(false);
  ASSERT_TRUE(settle());
  ASSERT_NE(shelf_->cmManager(), nullptr);
  EXPECT_TRUE(shelf_->cmManager()->isAccelerometerActive());
  size_t shakeClicks = 0;
  for (const auto& click : QVNavigation::getAllClickRecords()) {
    shakeClicks += click->QVClickContent().utf8().find("\"waveInGroupSort\"") != std::string::npos;
  }
  EXPECT_EQ(shakeClicks, 2u);
}

// A screen the shelf pushes: notes the bar and the frame it was made with.
class PushedScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "ShelfListsTestPushedScreen"; }
  void viewDidLoad() override {
    frameAtLoad = view()->frame();
    auto* navigation = navigationController();
    translucentAtLoad = navigation && navigation->navigationBar()->isTranslucent();
  }
  pf::Rect frameAtLoad;
  bool translucentAtLoad = true;
};

TEST_F(ShelfListsTest, TheFirstScreenPushedIsMadeForTheBarItWillHave) {
  ASSERT_NE(showShelf(), nullptr);
  const auto& bar = navigation_->navigationBar();
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    auto pushed = pf::make<PushedScreen>();
    navigation_->pushViewController_animated(pushed, false);
    ASSERT_TRUE(settle());
    // Opaque with the shelf's picture from the start, so the view made
    // below the bar stays there.
    EXPECT_FALSE(pushed->translucentAtLoad);
    EXPECT_EQ(pushed->frameAtLoad, pf::makeRect(0, 64, 320, 504));
    EXPECT_EQ(pushed->view()->frame(), pf::makeRect(0, 64, 320, 504));
    EXPECT_FALSE(navigation_->isNavigationBarHidden());
    EXPECT_FALSE(bar->isTranslucent());
    EXPECT_NE(bar->backgroundImageForBarMetrics(pf::ui::BarMetrics::Default), nullptr);
    navigation_->popViewControllerAnimated(false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(navigation_->isNavigationBarHidden()) << "the shelf has a bar of its own";
  }
}

}  // namespace
