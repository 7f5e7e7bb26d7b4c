// The shelf's bulk actions on a real database and real files: many books
// deleted, moved, grouped or let out of their group in one transaction. A
// process killed in the middle of one (a child the death test forks, ended
// by SIGKILL between two books) leaves every book where it was, once, with
// its file and marks; doing the action again afterwards finishes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "app/screens/qv_navigation.h"
#include "bookshelf/qv_bs_book_deletion.h"
#include "bookshelf/qv_bs_expand_group_controller.h"
#include "bookshelf/qv_bs_group_collection_controller.h"
#include "bookshelf/qv_bs_notification_manager.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/data.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"
#include "platform/system/user_defaults.h"
#include "ui/qv_alert_view.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kGrouped = 12;  // in the group "旧组"
constexpr int kLoose = 12;    // ungrouped, of the category "小说"
constexpr int kKillAfterRows = 5;

enum class Action { kDeleteChosen, kMoveChosen, kQuickGrouping, kLetGroupGo };

struct Case {
  const char* name;
  Action action;
  // "SELECT ..." over BOOKS once the action has run to its end.
  Lines after;
};

struct WriteGate;

class ShelfBulkWriteTest : public shelf_test::ShelfScreenTest {
 protected:
  // Opens the gate and lets the queued writes and what follows them run.
  bool letThrough(WriteGate& gate);

  void SetUp() override {
    ShelfScreenTest::SetUp();
    QVGlobal::setBookshelfSortedMode(1);
    db_->createQVClickTable();
  }

  void addImported(const std::string& name, int groupId, int categoryId, double time) {
    const std::string folder = QVSandbox::importedTxtBooksDirectory();
    ASSERT_TRUE(pf::FileManager::createDirectory(folder, true));
    ASSERT_TRUE(pf::Data::fromString("正文 " + name).writeToFile(folder + "/" + name + ".txt"));
    addBook({.name = name, .groupId = groupId, .categoryId = categoryId, .operationTime = time, .imported = 1,
             .importType = QVEBook::kImportTypeTxt, .importPath = name + ".txt"});
    ASSERT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(
        QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(name, 1, 10)));
  }

  // Books of the old group and loose ones of one category, each with a file
  // and a mark; a target group holding one book of its own.
  void fillShelf() {
    oldGroup_ = addGroup("旧组", 5);
    target_ = addGroup("目标", 9);
    const int novels = addCategory("小说", 3);
    addImported("标", target_, -1, 100);
    for (int i = 0; i < kGrouped; ++i) addImported("组" + std::to_string(i), oldGroup_, -1, 50 - i);
    for (int i = 0; i < kLoose; ++i) addImported("散" + std::to_string(i), -1, novels, 30 - i);
  }

  // Every book the shelf shows chosen and 移动到 tapped: the group picker.
  pf::Ref<QVBSGroupCollectionController> chooseAllAndOpenPicker() {
    shelf_->setEditing(true);
    shelf_->selectAll(nullptr);
    tapMiddle(shelf_->operationView()->viewWithTag(QVBSViewController::kMoveButtonTag));
    advance(1);
    return presentedPicker();
  }

  Lines rows(const std::string& sql) {
    Lines out;
    QVDatabaseManager::getUsingDBHelper()->forEachRow(sql, {}, [&](const QVSqliteStatement& row) {
      std::string line;
      for (int c = 0; c < row.columnCount(); ++c) line.append(c ? "|" : "").append(row.columnText(c));
      out.push_back(line);
    });
    return out;
  }
  // Where every book is: "name|group" ("-" for none), one line each, in
  // the order of their bytes.
  Lines shelfRows() {
    return rows(
        "SELECT b.name || '|' || IFNULL(g.name, '-') AS line FROM BOOKS b LEFT JOIN BOOKGROUP g ON g._id = b.groupId "
        "ORDER BY line");
  }
  int filesLeft() {
    int n = 0;
    for (const auto& line : rows("SELECT importPath FROM BOOKS")) {
      n += pf::FileManager::fileExists(QVSandbox::importedTxtBooksDirectory() + "/" + line);
    }
    return n;
  }

  void tapMiddle(const pf::Ref<pf::ui::View>& view) {
    ASSERT_NE(view, nullptr);
    const pf::Rect f = view->convertRect_toView(view->bounds(), nullptr);
    tap({f.minX() + f.width() / 2, f.minY() + std::min(60.0, f.height() / 2)});
    advance(0.5);
  }
  int64_t rowOfGroup(const std::string& name) {
    const auto& items = shelf_->booksArray();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->groupName().value_or(pf::String("")).utf8() == name) return int64_t(i);
    }
    return -1;
  }

  // The action as the user takes it: the shelf by group, everything chosen
  // with "全选" where a choice is needed.
  void act(Action action) {
    if (!shelf_) { ASSERT_NE(showShelf(), nullptr); }
    shelf_->refreshBookShelf();
    advance(0.5);
    switch (action) {
      case Action::kDeleteChosen:
        shelf_->setEditing(true);
        shelf_->selectAll(nullptr);
        tapMiddle(shelf_->operationView()->viewWithTag(QVBSViewController::kDeleteButtonTag));
        ASSERT_TRUE(tapAlertButton(pf::String("删除")));
        // Deleted on the shelf's queue: done once the loop settles.
        EXPECT_TRUE(settle());
        break;
      case Action::kMoveChosen: {
        auto picker = chooseAllAndOpenPicker();
        ASSERT_NE(picker, nullptr);
        int64_t target = -1;
        for (size_t i = 0; i < picker->booksArray().size(); ++i) {
          if (picker->booksArray()[i]->groupId() == target_) target = int64_t(i);
        }
        ASSERT_GE(target, 0);
        picker->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(target, 0));
        EXPECT_TRUE(settle());
        break;
      }
      case Action::kQuickGrouping:
        shelf_->initBooksArrayByIntelligent();
        // Written on the shelf's reading queue: done once the loop settles.
        EXPECT_TRUE(settle());
        break;
      case Action::kLetGroupGo:
        ASSERT_NO_FATAL_FAILURE(letOldGroupGo());
        // Written on the shelf's queue: done once the loop settles.
        EXPECT_TRUE(settle());
        break;
    }
    advance(1);
  }

  // In edit mode, the delete mark of the item at `row` tapped and its
  // confirmation's "确定" (a group's box left empty: its books stay).
  void deleteItemByItsMark(int64_t row) {
    shelf_->setEditing(true);
    auto cell = shelf_->collectionView()->cellForItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(row, 0));
    pf::Ref<pf::ui::Button> mark;
    if (auto group = pf::cast<QVCollectionGroupCell>(cell)) mark = group->deleteButton();
    if (auto book = pf::cast<QVCollectionCell>(cell)) mark = book->deleteButton();
    ASSERT_NE(mark, nullptr) << row;
    tapMiddle(mark);
    ASSERT_TRUE(tapAlertButton(pf::String("确定")));
  }
  void letOldGroupGo() {
    const int64_t row = rowOfGroup("旧组");
    ASSERT_GE(row, 0);
    deleteItemByItsMark(row);
  }

  int oldGroup_ = 0;
  int target_ = 0;
};

// Holds the shelf's writes at their first row until opened, noting on
// which thread each step ran. A step on the main thread is only noted: it
// would otherwise hold the thread the test turns.
struct WriteGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool open = false;
  bool gaveUp = false;
  std::vector<bool> onMainThread;

  void install() {
    QVBSSetShelfWriteStepHook([this](std::string_view) {
      std::unique_lock<std::mutex> lock(mutex);
      onMainThread.push_back(pf::MainLoop::isMainThread());
      if (onMainThread.back()) return;
      reached = true;
      changed.notify_all();
      // Given up once, the gate stays open: the rows after go through.
      if (!changed.wait_for(lock, std::chrono::seconds(20), [this] { return open; })) gaveUp = open = true;
    });
  }
  bool isReached() {
    std::lock_guard<std::mutex> lock(mutex);
    return reached;
  }
  // The write let itself through before it was opened: whoever waited for
  // it waited 20 s.
  bool hasGivenUp() {
    std::lock_guard<std::mutex> lock(mutex);
    return gaveUp;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  size_t stepsOnMainThread() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<size_t>(std::count(onMainThread.begin(), onMainThread.end(), true));
  }
  ~WriteGate() {
    release();
    QVBSSetShelfWriteStepHook(nullptr);
  }
};

bool ShelfBulkWriteTest::letThrough(WriteGate& gate) {
  gate.release();
  if (!settle()) return false;
  advance(1);
  return settle();
}

TEST_F(ShelfBulkWriteTest, TheRowsGoOffTheMainThreadAndAnActionAskedMeanwhileWaitsItsTurn) {
  QVGlobal::setBookshelfSortedMode(0);
  fillShelf();
  ASSERT_NE(showShelf(), nullptr);
  advance(0.5);
  WriteGate gate;
  gate.install();

  // Every book chosen but the newest ("标"), then deleted.
  shelf_->setEditing(true);
  shelf_->selectAll(nullptr);
  tapMiddle(shelf_->collectionView()->cellForItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0)));
  ASSERT_EQ(shelf_->selectedDic()->numberOfBooks(), kGrouped + kLoose);
  tapMiddle(shelf_->operationView()->viewWithTag(QVBSViewController::kDeleteButtonTag));
  ASSERT_TRUE(tapAlertButton(pf::String("删除")));
  // The transaction stands open on the shelf's queue while the window turns.
  ASSERT_TRUE(runUntil([&] { return gate.isReached(); }));
  EXPECT_FALSE(shelf_->editing());

  // Meanwhile every book the shelf still shows is chosen and moved into
  // 目标: the picker waits for its move, which waits for the delete.
  auto picker = chooseAllAndOpenPicker();
  ASSERT_NE(picker, nullptr);
  for (size_t i = 0; i < picker->booksArray().size(); ++i) {
    if (picker->booksArray()[i]->groupId() == target_) {
      picker->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(i), 0));
    }
  }
  advance(1);
  EXPECT_EQ(presentedPicker(), picker) << "a move waiting for its turn keeps the picker";
  picker->dismiss(nullptr);
  advance(1);
  EXPECT_EQ(presentedPicker(), picker) << "nor can it be left";

  gate.release();
  ASSERT_TRUE(settle());
  advance(1);
  EXPECT_EQ(presentedPicker(), nullptr);
  // The chosen books went, once, with their files and marks; none came back
  // with the move, and the one left out of the choice stayed.
  EXPECT_EQ(shelfRows(), Lines{"标|目标"});
  EXPECT_EQ(pf::FileManager::contentsOfDirectory(QVSandbox::importedTxtBooksDirectory()).value_or(Lines{}),
            Lines{"标.txt"});
  EXPECT_EQ(QVDatabaseManager::defaultManager()->getRowCountWithTableName("BookMarks"), 1);
  ASSERT_EQ(shelf_->booksArray().size(), 1u);
  EXPECT_EQ(shelf_->booksArray()[0]->groupId(), target_);
  EXPECT_EQ(shelf_->booksArray()[0]->booksArray().size(), 1u);
  std::lock_guard<std::mutex> lock(gate.mutex);
  EXPECT_FALSE(gate.onMainThread.empty());
  EXPECT_EQ(std::count(gate.onMainThread.begin(), gate.onMainThread.end(), true), 0)
      << "no row written on the main thread";
}

// Every book's line once the action has run: 标 stays in 目标, the old
// group's books end in `grouped`, the loose ones in `loose`.
Lines linesWith(const std::string& grouped, const std::string& loose) {
  Lines all{"标|目标"};
  for (int i = 0; i < kGrouped; ++i) all.push_back("组" + std::to_string(i) + "|" + grouped);
  for (int i = 0; i < kLoose; ++i) all.push_back("散" + std::to_string(i) + "|" + loose);
  std::sort(all.begin(), all.end());
  return all;
}

// Letting a group go and deleting one book by its mark write on the shelf's
// queue too: held at their first row, the window turns, the item is gone
// from the grid already, and once let through the rows are as asked.
TEST_F(ShelfBulkWriteTest, AGroupLetGoAndABookDeletedByItsMarkWriteOffTheMainThread) {
  struct Case {
    const char* name;
    int mode;
    std::function<void()> act;
    Lines after;  // shelfRows() once done
    int files;    // left in the folder
  };
  Lines oneGone = linesWith("旧组", "-");
  oneGone.erase(std::find(oneGone.begin(), oneGone.end(), "标|目标"));
  const Case cases[] = {
      {"a group let go", 1, [&] { letOldGroupGo(); }, linesWith("-", "-"), 1 + kGrouped + kLoose},
      // By time, the newest book "标" first.
      {"a book deleted", 0, [&] { deleteItemByItsMark(0); }, oneGone, kGrouped + kLoose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* table : {"BOOKS", "BOOKGROUP", "ShelfCategoryTable", "BookMarks"}) {
      QVDatabaseManager::getUsingDBHelper()->execute(std::string("DELETE FROM ") + table);
    }
    pf::FileManager::removeItem(QVSandbox::importedTxtBooksDirectory());
    QVGlobal::setBookshelfSortedMode(c.mode);
    fillShelf();
    if (!shelf_) { ASSERT_NE(showShelf(), nullptr); }
    shelf_->refreshBookShelf();
    advance(0.5);
    const size_t itemsBefore = shelf_->booksArray().size();
    clearNotifications();
    {
      WriteGate gate;
      gate.install();
      c.act();
      ASSERT_TRUE(runUntil([&] { return gate.isReached(); })) << "the write reached its first row off the main thread";
      advance(1);
      EXPECT_EQ(shelf_->booksArray().size(), itemsBefore - 1) << "the item went at once";
      ASSERT_TRUE(letThrough(gate));
      EXPECT_EQ(gate.stepsOnMainThread(), 0u) << "no row written on the main thread";
    }
    EXPECT_EQ(shelfRows(), c.after);
    EXPECT_EQ(filesLeft(), c.files);
    int announced = 0;
    for (const auto& posted : notifications()) announced += posted.name == kDeleteEbookToshelfNotification;
    EXPECT_EQ(announced, int(1 + kGrouped + kLoose) - c.files);
    shelf_->setEditing(false);
  }
}

// An opened group's deletes write on the shelf's queue as the shelf's own
// do: held at their first row, the window turns and the grid has let the
// books go; once through, the rows, files and announcements are as asked.
TEST_F(ShelfBulkWriteTest, AnOpenedGroupsDeletesWriteOffTheMainThread) {
  struct Case {
    const char* name;
    std::function<void(const pf::Ref<QVBSExpandGroupController>&)> act;
    Lines shown;  // the group's books once done
    int gone;     // books deleted
  };
  auto tapIn = [&](const pf::Ref<QVBSExpandGroupController>& group, const std::string& name) {
    const auto& books = group->booksArray();
    for (size_t i = 0; i < books.size(); ++i) {
      if (books[i]->eBook()->name().utf8() != name) continue;
      return pf::cast<QVCollectionCell>(
          group->collectionView()->cellForItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(i), 0)));
    }
    return pf::Ref<QVCollectionCell>();
  };
  auto pressIn = [&](const pf::Ref<QVBSExpandGroupController>& group, const std::string& name) {
    auto cell = tapIn(group, name);
    ASSERT_NE(cell, nullptr) << name;
    const pf::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
    longPress({f.minX() + f.width() / 2, f.minY() + 60});
    advance(0.5);
  };
  Lines groupBooks;
  for (int i = 0; i < kGrouped; ++i) groupBooks.push_back("组" + std::to_string(i));
  const Case cases[] = {
      {"a book by its mark",
       [&](const pf::Ref<QVBSExpandGroupController>& group) {
         pressIn(group, "组1");
         auto cell = tapIn(group, "组0");
         ASSERT_NE(cell, nullptr);
         tapMiddle(cell->deleteButton());
         ASSERT_TRUE(tapAlertButton(pf::String("删除")));
       },
       Lines(groupBooks.begin() + 1, groupBooks.end()), 1},
      {"the chosen books by the bar",
       [&](const pf::Ref<QVBSExpandGroupController>& group) {
         pressIn(group, "组0");
         tapMiddle(tapIn(group, "组2"));
         tapMiddle(group->operationView()->viewWithTag(QVBSExpandGroupController::kDeleteButtonTag));
         ASSERT_TRUE(tapAlertButton(pf::String("删除")));
       },
       [&] {
         Lines left = groupBooks;
         std::erase(left, "组0");
         std::erase(left, "组2");
         return left;
       }(),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* table : {"BOOKS", "BOOKGROUP", "ShelfCategoryTable", "BookMarks"}) {
      QVDatabaseManager::getUsingDBHelper()->execute(std::string("DELETE FROM ") + table);
    }
    pf::FileManager::removeItem(QVSandbox::importedTxtBooksDirectory());
    fillShelf();
    if (!shelf_) { ASSERT_NE(showShelf(), nullptr); }
    shelf_->setEditing(false);
    auto group = openGroupNamed("旧组");
    ASSERT_NE(group, nullptr);
    advance(0.5);
    clearNotifications();
    auto shown = [&] {
      Lines names;
      for (const auto& item : group->booksArray()) names.push_back(item->eBook()->name().utf8());
      return names;
    };
    {
      WriteGate gate;
      gate.install();
      c.act(group);
      ASSERT_TRUE(runUntil([&] { return gate.isReached(); })) << "the write reached its first row off the main thread";
      advance(1);
      EXPECT_EQ(shown(), c.shown) << "the grid let the books go at once";
      EXPECT_FALSE(gate.hasGivenUp());
      ASSERT_TRUE(letThrough(gate));
      EXPECT_EQ(gate.stepsOnMainThread(), 0u) << "no row written on the main thread";
    }
    EXPECT_EQ(shown(), c.shown) << "the group read again shows the same";
    EXPECT_EQ(filesLeft(), 1 + kGrouped + kLoose - c.gone);
    EXPECT_EQ(int(shelfRows().size()), 1 + kGrouped + kLoose - c.gone);
    int announced = 0;
    for (const auto& posted : notifications()) announced += posted.name == kDeleteEbookToshelfNotification;
    EXPECT_EQ(announced, c.gone);
    // Closed by a tap above it: the shelf is read behind the deletes.
    tap({160, 60});
    ASSERT_TRUE(settle());
    advance(1);
    EXPECT_EQ(shelf_->expandGroupController(), nullptr);
  }
}

// The shelf shown again while a bulk write holds the database stores its
// usage record without waiting for the write, and the record is kept once.
TEST_F(ShelfBulkWriteTest, TheShelfShownAgainDuringABulkWriteKeepsItsRecordWithoutWaiting) {
  QVGlobal::setBookshelfSortedMode(0);
  fillShelf();
  ASSERT_NE(showShelf(), nullptr);
  advance(0.5);
  auto shelfRecords = [] {
    int n = 0;
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      n += click->QVClickContent().utf8().find("\"shelf\"") != std::string::npos;
    }
    return n;
  };
  const int before = shelfRecords();
  ASSERT_GE(before, 1);
  {
    WriteGate gate;
    gate.install();
    shelf_->setEditing(true);
    shelf_->selectAll(nullptr);
    tapMiddle(shelf_->operationView()->viewWithTag(QVBSViewController::kDeleteButtonTag));
    ASSERT_TRUE(tapAlertButton(pf::String("删除")));
    ASSERT_TRUE(runUntil([&] { return gate.isReached(); }));

    // Another screen over the shelf and back: the shelf shows again.
    ASSERT_TRUE(navigation_->pushViewController_animated(pf::make<pf::ui::ViewController>(), false));
    advance(0.5);
    ASSERT_NE(navigation_->popViewControllerAnimated(false), nullptr);
    advance(0.5);
    EXPECT_EQ(navigation_->topViewController(), shelf_);
    EXPECT_FALSE(gate.hasGivenUp()) << "the window waited for the bulk write";
    gate.release();
    ASSERT_TRUE(settle());
  }
  EXPECT_EQ(shelfRecords(), before + 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM BOOKS"), Lines{"0"});
}

class ShelfBulkWriteDeathTest : public ShelfBulkWriteTest, public testing::WithParamInterface<Case> {};

const Case kCases[] = {
    {"DeleteChosen", Action::kDeleteChosen, {}},
    {"MoveChosen", Action::kMoveChosen, linesWith("目标", "目标")},
    {"QuickGrouping", Action::kQuickGrouping, linesWith("旧组", "小说")},
    {"LetGroupGo", Action::kLetGroupGo, linesWith("-", "-")},
};

TEST_P(ShelfBulkWriteDeathTest, AKillBetweenTwoBooksLosesNothingAndTheActionCanBeDoneAgain) {
  const Case& c = GetParam();
  fillShelf();
  const Lines before = shelfRows();
  ASSERT_EQ(before.size(), size_t(1 + kGrouped + kLoose));
  const int marksBefore = QVDatabaseManager::defaultManager()->getRowCountWithTableName("BookMarks");
  // Shown and settled before the fork: the child has no background threads
  // and must not wait for any.
  ASSERT_NE(showShelf(), nullptr);
  ASSERT_TRUE(prepareToFork());

  EXPECT_EXIT(
      {
        int seen = 0;
        QVBSSetShelfWriteStepHook([&](std::string_view step) {
          if (step == "row" && ++seen == kKillAfterRows) std::raise(SIGKILL);
        });
        act(c.action);
        std::_Exit(0);  // the action never wrote a fifth book
      },
      testing::KilledBySignal(SIGKILL), "");
  resumeAfterFork();
  // What the killed process had in memory is gone; its settings are read
  // again from their file.
  pf::UserDefaults::resetStandardUserDefaults();

  EXPECT_EQ(shelfRows(), before) << "every book where it was, once";
  EXPECT_EQ(filesLeft(), int(before.size()));
  EXPECT_EQ(QVDatabaseManager::defaultManager()->getRowCountWithTableName("BookMarks"), marksBefore);

  act(c.action);
  ASSERT_TRUE(settle());
  EXPECT_EQ(shelfRows(), c.after);
  EXPECT_EQ(rows("SELECT COUNT(*) - COUNT(DISTINCT bookId) FROM BOOKS"), Lines{"0"});
  if (c.action == Action::kDeleteChosen) {
    EXPECT_EQ(QVDatabaseManager::defaultManager()->getRowCountWithTableName("BookMarks"), 0);
    EXPECT_EQ(pf::FileManager::contentsOfDirectory(QVSandbox::importedTxtBooksDirectory()).value_or(std::vector<std::string>{"?"}), std::vector<std::string>{});
  } else {
    EXPECT_EQ(filesLeft(), int(before.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Actions, ShelfBulkWriteDeathTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
