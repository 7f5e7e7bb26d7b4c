// The shelf screen's edit mode on a real database: entering and leaving it,
// choosing books and groups, deleting through the delete marks and the
// bottom bar, and the counts after an opened group closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "bookshelf/import/qv_directory_watcher.h"
#include "bookshelf/import/qv_import_book_manager.h"
#include "bookshelf/qv_bs_book_deletion.h"
#include "bookshelf/qv_bs_notification_manager.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "model/qv_cloud_book.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/format.h"
#include "platform/system/file_manager.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "ui/qv_alert_view.h"

namespace {

using pf::ui::IndexPath;
using shelf_test::Row;
using Names = std::vector<std::string>;

IndexPath rowPath(int64_t row) { return IndexPath::forItem_inSection(row, 0); }

class ShelfEditingTest : public shelf_test::ShelfScreenTest {
 protected:
  void SetUp() override {
    ShelfScreenTest::SetUp();
    QVGlobal::setBookshelfSortedMode(0);
    db_->createQVClickTable();
  }

  pf::Ref<pf::ui::CollectionViewCell> cellAt(int64_t row) {
    return shelf_->collectionView()->cellForItemAtIndexPath(rowPath(row));
  }
  pf::Point middleOf(const pf::Ref<pf::ui::View>& view) {
    const pf::Rect f = view->convertRect_toView(view->bounds(), nullptr);
    return {f.minX() + f.width() / 2, f.minY() + std::min(60.0, f.height() / 2)};
  }
  void pressRow(int64_t row) {
    auto cell = cellAt(row);
    ASSERT_NE(cell, nullptr) << row;
    longPress(middleOf(cell));
    advance(0.5);
  }
  void tapRow(int64_t row) {
    auto cell = cellAt(row);
    ASSERT_NE(cell, nullptr) << row;
    tap(middleOf(cell));
    advance(0.5);
  }
  void tapView(const pf::Ref<pf::ui::View>& view) {
    ASSERT_NE(view, nullptr);
    tap(middleOf(view));
    advance(0.5);
  }
  void tapDeleteMark(int64_t row) {
    auto cell = cellAt(row);
    ASSERT_NE(cell, nullptr) << row;
    pf::Ref<pf::ui::Button> mark;
    if (auto book = pf::cast<QVCollectionCell>(cell)) mark = book->deleteButton();
    if (auto group = pf::cast<QVCollectionGroupCell>(cell)) mark = group->deleteButton();
    tapView(mark);
  }
  void tapBarButton(int tag) {
    ASSERT_NE(shelf_->operationView(), nullptr);
    tapView(shelf_->operationView()->viewWithTag(tag));
  }
  std::string title() { return shelf_->titleLabel()->text().utf8(); }
  // The names of the chosen books, key by key.
  Names chosen() {
    Names out;
    if (!shelf_->selectedDic()) return out;
    for (const auto& item : shelf_->selectedDic()->allBooks()) out.push_back(item->eBook()->name().utf8());
    return out;
  }
  std::vector<int64_t> chosenRows() {
    std::vector<int64_t> rows;
    if (!shelf_->selectedDic()) return rows;
    for (const auto& [key, entry] : shelf_->selectedDic()->entries()) rows.push_back(key.row);
    return rows;
  }
  int deleteNotifications() const {
    int n = 0;
    for (const auto& posted : notifications()) n += posted.name == kDeleteEbookToshelfNotification;
    return n;
  }
  std::string writeFile(const std::string& name) {
    const std::string file = QVSandbox::importedTxtBooksDirectory() + "/" + name;
    EXPECT_TRUE(pf::FileManager::createDirectory(QVSandbox::importedTxtBooksDirectory(), true));
    EXPECT_TRUE(pf::Data::fromString("一二三").writeToFile(file));
    return file;
  }
  int addImported(const std::string& name, int groupId, double time) {
    writeFile(name + ".txt");
    return addBook({.name = name, .groupId = groupId, .operationTime = time, .imported = 1,
                    .importType = QVEBook::kImportTypeTxt, .importPath = name + ".txt"});
  }
  // What the grid shows chosen, row by row: a ticked book's name, or a
  // group's "name:n" with the number on its banner.
  Names shownChosen() {
    Names out;
    for (int64_t row = 0; row < static_cast<int64_t>(shelf_->booksArray().size()); ++row) {
      auto cell = cellAt(row);
      if (auto book = pf::cast<QVCollectionCell>(cell); book && book->isSelected()) {
        out.push_back(book->bsBook()->eBook()->name().utf8());
      } else if (auto group = pf::cast<QVCollectionGroupCell>(cell); group && group->bannerView()) {
        out.push_back(group->bsBook()->groupName()->utf8() + ":" + group->selectedLabel()->text().utf8());
      }
    }
    return out;
  }
  // Opens the group at `row` (in edit mode), taps the books named, closes it.
  void chooseInGroup(int64_t row, const Names& names) {
    tapRow(row);
    auto group = shelf_->expandGroupController();
    ASSERT_NE(group, nullptr);
    advance(0.3);
    for (const auto& name : names) {
      for (size_t i = 0; i < group->booksArray().size(); ++i) {
        if (group->booksArray()[i]->eBook()->name().utf8() != name) continue;
        tapView(group->collectionView()->cellForItemAtIndexPath(rowPath(static_cast<int64_t>(i))));
      }
    }
    tap({160, 100});
    advance(0.5);
    ASSERT_EQ(shelf_->expandGroupController(), nullptr);
  }
  // Opens the group at `row` (in edit mode) and deletes its first book with
  // the book's own delete mark, confirmed.
  void deleteFirstBookOfGroup(int64_t row) {
    tapRow(row);
    auto group = shelf_->expandGroupController();
    ASSERT_NE(group, nullptr);
    advance(0.3);
    auto cell = pf::cast<QVCollectionCell>(group->collectionView()->cellForItemAtIndexPath(rowPath(0)));
    ASSERT_NE(cell, nullptr);
    tapView(cell->deleteButton());
    ASSERT_TRUE(tapAlertButton(pf::String("删除")));
    // The row goes on the shelf's queue, and the shelf is read after it.
    ASSERT_TRUE(settle());
    advance(0.5);
  }
  // A file dropped into Documents, as a computer's file sharing leaves it,
  // and the import manager's polls until it is filed.
  void importLands(const std::string& name) {
    const std::string docs = QVSandbox::documentPath();
    ASSERT_TRUE(pf::FileManager::createDirectory(docs, true));
    ASSERT_TRUE(pf::Data::fromString("新到的书").writeToFile(docs + "/" + name));
    auto manager = QVImportBookManager::defaultManager();
    manager->startMonitoring();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(settle());
      advance(QVDirectoryWatcher::kPollInterval);
    }
    ASSERT_TRUE(settle());
  }
  bool hasClick(const std::string& action) {
    for (const auto& row : QVNavigation::getAllClickRecords()) {
      if (row->QVClickContent().utf8().find("\"" + action + "\"") != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(ShelfEditingTest, ALongPressEntersEditModeAndChoosesOnlyABook) {
  const int g = addGroup("组", 9);
  addBook({.name = "甲", .groupId = g, .operationTime = 3});
  addBook({.name = "散", .operationTime = 2});
  struct Case {
    const char* what;
    int64_t row;  // -1: empty grid under the last row
    bool enters;
    Names chosen;
  };
  // By group: 未分组 [散] at row 0, 组 [甲] at row 1, the add tile at row 2.
  const Case byGroup[] = {
      {"empty grid", -1, false, {}},
      {"a group", 1, true, {}},
      {"the add tile", 2, true, {}},
  };
  QVGlobal::setBookshelfSortedMode(1);
  ASSERT_NE(showShelf(), nullptr);
  for (const auto& c : byGroup) {
    SCOPED_TRACE(c.what);
    if (c.row < 0) {
      longPress({160, 500});
      advance(0.5);
    } else {
      pressRow(c.row);
    }
    EXPECT_EQ(shelf_->editing(), c.enters);
    EXPECT_EQ(chosen(), c.chosen);
    EXPECT_EQ(hasClick("pushToClean"), c.enters);
    if (!c.enters) continue;

    EXPECT_EQ(title(), "请选择");
    EXPECT_TRUE(shelf_->layout()->isHidenAddItem());
    EXPECT_DOUBLE_EQ(cellAt(2)->alpha(), 0) << "the add tile fades";
    EXPECT_EQ(cellAt(2)->frame().size, QVBSViewController::kItemSize) << "and keeps its place";
    EXPECT_FALSE(shelf_->isShowView()) << "the strip is covered";
    EXPECT_EQ(shelf_->cloudButton()->superview(), nullptr);
    ASSERT_NE(shelf_->operationView(), nullptr);
    EXPECT_EQ(shelf_->operationView()->frame().minY(), shelf_->view()->bounds().height() - 49);
    tapView(shelf_->cancelButton());
    EXPECT_FALSE(shelf_->editing());
    // The strip comes back with the end of edit mode, not at a later pull.
    advance(0.5);
    EXPECT_TRUE(shelf_->isShowView());
    EXPECT_FALSE(shelf_->showView()->isHidden());
    EXPECT_EQ(shelf_->collectionView()->frame().minY(), shelf_->showView()->frame().maxY());
    EXPECT_EQ(title(), "书架");
    EXPECT_EQ(shelf_->operationView(), nullptr);
    EXPECT_NE(shelf_->cloudButton()->superview(), nullptr);
    EXPECT_DOUBLE_EQ(cellAt(2)->alpha(), 1);
  }

  // By time every book is an item of its own; a press on one chooses it.
  QVGlobal::setBookshelfSortedMode(0);
  shelf_->refreshBookShelf();
  advance(0.5);
  pressRow(1);
  EXPECT_TRUE(shelf_->editing());
  EXPECT_EQ(chosen(), Names{"散"});
  EXPECT_TRUE(pf::cast<QVCollectionCell>(cellAt(1))->isSelected());
  EXPECT_EQ(title(), "已选中 1 本书");
  EXPECT_TRUE(hasClick("pushToClean"));
  EXPECT_DOUBLE_EQ(cellAt(1)->transform().a, 1) << "the lifted cell is put back";

  // Taps choose and unchoose; "取消" leaves with nothing chosen.
  tapRow(0);
  EXPECT_EQ(title(), "已选中 2 本书");
  tapRow(1);
  EXPECT_EQ(chosen(), Names{"甲"});
  tapRow(2);  // the add tile: nothing
  EXPECT_EQ(chosen(), Names{"甲"});
  tapView(shelf_->cancelButton());
  EXPECT_TRUE(shelf_->selectedDic()->isEmpty());
  pressRow(0);
  EXPECT_FALSE(pf::cast<QVCollectionCell>(cellAt(1))->isSelected());
}

TEST_F(ShelfEditingTest, SelectAllCountsEveryBookAndOffAgainNothing) {
  struct Case {
    int mode;
    std::string title;
    std::vector<int> banners;  // of the group cells, row by row
  };
  const int g = addGroup("组", 9);
  for (int i = 0; i < 4; ++i) addBook({.name = "组" + std::to_string(i), .groupId = g, .operationTime = 10.0 - i});
  for (int i = 0; i < 3; ++i) addBook({.name = "散" + std::to_string(i), .operationTime = 5.0 - i});
  const Case cases[] = {
      {0, "已选中 7 本书", {}},
      {1, "已选中 7 本书", {3, 4}},  // 未分组 with three, then the group of four
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    QVGlobal::setBookshelfSortedMode(c.mode);
    if (!shelf_) { ASSERT_NE(showShelf(), nullptr); }
    shelf_->refreshBookShelf();
    advance(0.5);
    pressRow(0);
    tapRow(0);  // unchoose (by time) or open and close (by group) - nothing chosen either way
    if (shelf_->expandGroupController()) {
      tap({160, 100});
      advance(0.5);
    }
    ASSERT_TRUE(shelf_->editing());
    tapView(shelf_->allButton());
    EXPECT_TRUE(shelf_->isSelectedAll());
    EXPECT_EQ(title(), c.title);
    EXPECT_EQ(shelf_->allButton()->titleForState(pf::ui::ControlStateNormal), pf::String("取消全选"));
    EXPECT_EQ(shelf_->selectedDic()->numberOfBooks(), 7);
    for (size_t i = 0; i < c.banners.size(); ++i) {
      auto group = pf::cast<QVCollectionGroupCell>(cellAt(static_cast<int64_t>(i)));
      ASSERT_NE(group, nullptr);
      ASSERT_NE(group->selectedLabel(), nullptr);
      EXPECT_EQ(group->selectedLabel()->text(), pf::String(std::to_string(c.banners[i])));
    }
    if (c.mode == 0) { EXPECT_TRUE(pf::cast<QVCollectionCell>(cellAt(6))->isSelected()); }
    tapView(shelf_->allButton());
    EXPECT_EQ(title(), "请选择");
    EXPECT_TRUE(shelf_->selectedDic()->isEmpty());
    if (!c.banners.empty()) { EXPECT_EQ(pf::cast<QVCollectionGroupCell>(cellAt(1))->bannerView(), nullptr); }
    tapView(shelf_->allButton());
    tapView(shelf_->cancelButton());
    EXPECT_FALSE(shelf_->isSelectedAll());
  }
  // Select-all ends with edit mode however it ends (here as a move or a bar
  // delete ends it): the next edit mode shows nothing chosen.
  QVGlobal::setBookshelfSortedMode(0);
  shelf_->refreshBookShelf();
  advance(0.5);
  pressRow(0);
  tapView(shelf_->allButton());
  ASSERT_TRUE(shelf_->isSelectedAll());
  shelf_->setEditing(false);
  advance(0.5);
  EXPECT_FALSE(shelf_->isSelectedAll());
  pressRow(0);
  EXPECT_FALSE(pf::cast<QVCollectionCell>(cellAt(6))->isSelected());
  EXPECT_EQ(title(), "已选中 1 本书");
  EXPECT_EQ(shelf_->allButton()->titleForState(pf::ui::ControlStateNormal), pf::String("全选"));
}

TEST_F(ShelfEditingTest, BooksChosenInsideOpenedGroupsCountWithTheShelfsAfterClosing) {
  QVGlobal::setBookshelfSortedMode(1);
  const int a = addGroup("甲组", 9);
  const int b = addGroup("乙组", 8);
  addBook({.name = "甲一", .groupId = a, .operationTime = 3});
  addBook({.name = "甲二", .groupId = a, .operationTime = 2});
  addBook({.name = "乙一", .groupId = b, .operationTime = 1});
  addBook({.name = "散", .operationTime = 1});
  ASSERT_NE(showShelf(), nullptr);
  // 未分组 [散], 甲组, 乙组.
  pressRow(1);
  ASSERT_TRUE(shelf_->editing());
  auto chooseInGroup = [&](int64_t row, const Names& names) {
    tapRow(row);
    auto group = shelf_->expandGroupController();
    ASSERT_NE(group, nullptr);
    advance(0.3);
    EXPECT_TRUE(group->editing()) << "it opens in edit mode";
    EXPECT_EQ(shelf_->operationView(), nullptr) << "the shelf's bar went down";
    for (const auto& name : names) {
      for (size_t i = 0; i < group->booksArray().size(); ++i) {
        if (group->booksArray()[i]->eBook()->name().utf8() != name) continue;
        auto cell = group->collectionView()->cellForItemAtIndexPath(rowPath(static_cast<int64_t>(i)));
        tapView(cell);
      }
    }
    tap({160, 100});
    advance(0.5);
    EXPECT_EQ(shelf_->expandGroupController(), nullptr);
  };
  chooseInGroup(1, {"甲一", "甲二"});
  EXPECT_TRUE(shelf_->editing());
  EXPECT_EQ(title(), "已选中 2 本书");
  chooseInGroup(2, {"乙一"});
  EXPECT_EQ(title(), "已选中 3 本书");
  EXPECT_EQ(chosen(), (Names{"甲一", "甲二", "乙一"}));
  ASSERT_NE(shelf_->operationView(), nullptr) << "the shelf's bar is back";
  auto group = pf::cast<QVCollectionGroupCell>(cellAt(1));
  ASSERT_NE(group, nullptr);
  ASSERT_NE(group->selectedLabel(), nullptr);
  EXPECT_EQ(group->selectedLabel()->text(), pf::String("2"));

  // Closing a group outside edit mode shows the tab bar's shelf again.
  tapView(shelf_->cancelButton());
  tapRow(2);
  ASSERT_NE(shelf_->expandGroupController(), nullptr);
  advance(0.3);
  tap({160, 100});
  advance(0.5);
  EXPECT_EQ(shelf_->expandGroupController(), nullptr);
  EXPECT_FALSE(shelf_->editing());
  EXPECT_EQ(title(), "书架");
}

TEST_F(ShelfEditingTest, ADeletedBookTakesItsFileAndMarksAndTheKeysAfterItMoveUp) {
  Names names = {"零", "一", "二", "三", "四"};
  std::vector<int> ids;
  for (size_t i = 0; i < names.size(); ++i) ids.push_back(addImported(names[i], -1, 10.0 - static_cast<double>(i)));
  ASSERT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("二", 1, 10)));
  ASSERT_NE(showShelf(), nullptr);
  pressRow(1);
  tapRow(4);
  ASSERT_EQ(chosenRows(), (std::vector<int64_t>{1, 4}));
  clearNotifications();
  tapDeleteMark(2);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].title, pf::String("提示"));
  EXPECT_EQ(alerts()[0].message, pf::String(QVBSViewController::kDeleteBookMessage));
  ASSERT_TRUE(tapAlertButton(pf::String("确定")));
  advance(0.5);
  ASSERT_TRUE(settle());  // the row goes on the shelf's queue, the file on a queue of its own

  EXPECT_EQ(stored(ids[2]), nullptr);
  EXPECT_FALSE(pf::FileManager::fileExists(QVSandbox::importedTxtBooksDirectory() + "/二.txt"));
  EXPECT_EQ(QVBookMarkDatabaseManager::curReadBookmarkForBook("二"), nullptr);
  EXPECT_EQ(deleteNotifications(), 1);
  EXPECT_EQ(describe(shelf_->booksArray()), (Names{"零", "一", "三", "四"}));
  EXPECT_EQ(chosenRows(), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(chosen(), (Names{"一", "四"}));
  EXPECT_EQ(title(), "已选中 2 本书");
  EXPECT_TRUE(shelf_->editing());

  // "取消" on the bar's confirmation keeps the choice and edit mode.
  tapBarButton(QVBSViewController::kDeleteButtonTag);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message, pf::String(QVBSViewController::kDeleteSelectionMessage));
  ASSERT_TRUE(tapAlertButton(pf::String("取消")));
  advance(0.5);
  EXPECT_EQ(chosen(), (Names{"一", "四"}));
  EXPECT_TRUE(shelf_->editing());
}

TEST_F(ShelfEditingTest, TheOnlyItemDeletedLeavesEditMode) {
  const int only = addBook({.name = "独"});
  ASSERT_NE(showShelf(), nullptr);
  pressRow(0);
  tapDeleteMark(0);
  ASSERT_TRUE(tapAlertButton(pf::String("确定")));
  advance(0.5);
  ASSERT_TRUE(settle());  // the row goes on the shelf's queue
  EXPECT_EQ(stored(only), nullptr);
  EXPECT_TRUE(shelf_->booksArray().empty());
  EXPECT_FALSE(shelf_->editing());
  EXPECT_EQ(title(), "书架");
}

TEST_F(ShelfEditingTest, AFileHandedOverInEditModeEndsItWithItsChoice) {
  addImported("甲", -1, 4);
  addImported("乙", -1, 3);
  addImported("丙", -1, 2);
  addImported("导入", -1, 1);
  ASSERT_NE(showShelf(), nullptr);
  pressRow(0);
  tapRow(1);
  tapRow(2);
  ASSERT_EQ(title(), "已选中 3 本书");

  shelf_->openBookFromThirdAppWithFilePath(QVSandbox::importedTxtBooksDirectory() + "/导入.txt");
  advance(1);
  EXPECT_EQ(reader_->opened, Names{"导入"});
  EXPECT_FALSE(shelf_->editing());
  EXPECT_EQ(title(), "书架");
  EXPECT_EQ(shelf_->operationView(), nullptr);
  EXPECT_TRUE(shelf_->selectedDic()->isEmpty());
  EXPECT_FALSE(shelf_->layout()->isHidenAddItem());
  EXPECT_FALSE(pf::cast<QVCollectionCell>(cellAt(0))->isSelected());

  // The next edit mode starts with nothing chosen: no earlier choice is
  // left for "删除" to take.
  shelf_->changeEditing(nullptr);
  advance(0.5);
  ASSERT_TRUE(shelf_->editing());
  EXPECT_TRUE(chosen().empty());
  EXPECT_EQ(title(), "请选择");
  tapBarButton(QVBSViewController::kDeleteButtonTag);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(describe(shelf_->booksArray()).size(), 4u);
}

TEST_F(ShelfEditingTest, AGroupThatLosesTheShelfsLastBookEndsEditMode) {
  QVGlobal::setBookshelfSortedMode(1);
  const int g = addGroup("组", 5);
  const int last = addImported("独", g, 1);
  ASSERT_NE(showShelf(), nullptr);
  pressRow(0);
  ASSERT_TRUE(shelf_->editing());
  ASSERT_NO_FATAL_FAILURE(deleteFirstBookOfGroup(0));

  EXPECT_EQ(stored(last), nullptr);
  EXPECT_EQ(shelf_->expandGroupController(), nullptr);
  EXPECT_TRUE(shelf_->booksArray().empty());
  EXPECT_FALSE(shelf_->editing());
  EXPECT_EQ(title(), "书架");
  EXPECT_EQ(shelf_->operationView(), nullptr);
  EXPECT_FALSE(shelf_->layout()->isHidenAddItem()) << "the add-book tile is back";
  EXPECT_DOUBLE_EQ(cellAt(0)->alpha(), 1);
}

TEST_F(ShelfEditingTest, AnUndeletableBookKeepsItsFileMarksAndItemAndNothingIsPosted) {
  addBook({.name = "甲", .operationTime = 2});
  const int kept = addImported("乙", -1, 1);
  ASSERT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("乙", 1, 10)));
  ASSERT_NE(showShelf(), nullptr);
  pressRow(1);
  QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER keepBooks BEFORE DELETE ON BOOKS BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  clearNotifications();
  tapDeleteMark(1);
  ASSERT_TRUE(tapAlertButton(pf::String("确定")));
  advance(0.5);
  ASSERT_TRUE(settle());  // refused on the shelf's queue, the shelf read again there
  advance(0.5);
  EXPECT_NE(stored(kept), nullptr);
  EXPECT_TRUE(pf::FileManager::fileExists(QVSandbox::importedTxtBooksDirectory() + "/乙.txt"));
  EXPECT_NE(QVBookMarkDatabaseManager::curReadBookmarkForBook("乙"), nullptr);
  EXPECT_EQ(deleteNotifications(), 0);
  EXPECT_EQ(describe(shelf_->booksArray()), (Names{"甲", "乙"}));
  EXPECT_EQ(chosen(), Names{"乙"});
  EXPECT_TRUE(shelf_->editing());
}

TEST_F(ShelfEditingTest, AGroupDeletedWithoutItsBooksGivesThemBackAndWithThemTakesThem) {
  QVGlobal::setBookshelfSortedMode(1);
  struct Case {
    bool ticked;
    Names shelf;  // by group afterwards
    bool filesKept;
  };
  const Case cases[] = {
      {false, {"未分组[甲, 乙, 散]"}, true},
      {true, {"未分组[散]"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticked);
    db_->getUsingDBHelper()->execute("DELETE FROM BOOKS;");
    const int g = addGroup(c.ticked ? "组二" : "组", 9);
    addImported("甲", g, 3);
    addImported("乙", g, 2);
    addBook({.name = "散", .operationTime = 1});
    if (!shelf_) { ASSERT_NE(showShelf(), nullptr); }
    shelf_->refreshBookShelf();
    advance(0.5);
    // 未分组 [散], then the group.
    pressRow(1);
    tapDeleteMark(1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].message, pf::String(QVBSViewController::kDeleteGroupMessage));
    auto alert = pf::cast<pf::ui::AlertView>(pf::ui::ModalPrompt::queue().front());
    ASSERT_NE(alert, nullptr);
    auto box = UIAlertView_Checkbox::checkboxOfAlert(*alert);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->title(), pf::String(QVBSViewController::kDeleteGroupBooksCheckbox));
    // The alert lies in a window of its own: the box is ticked as a tap does.
    if (c.ticked) box->setChecked(true);
    ASSERT_TRUE(tapAlertButton(pf::String("确定")));
    advance(0.5);
    ASSERT_TRUE(settle());  // deleted books' files go on a queue of their own
    EXPECT_EQ(describe(shelf_->booksArray()), c.shelf);
    EXPECT_EQ(db_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), pf::Value(std::to_string(g))), nullptr)
        << "the group row is gone";
    EXPECT_EQ(pf::FileManager::fileExists(QVSandbox::importedTxtBooksDirectory() + "/甲.txt"), c.filesKept);
    EXPECT_TRUE(shelf_->selectedDic()->isEmpty());
    tapView(shelf_->cancelButton());
  }
}

TEST_F(ShelfEditingTest, TheBarDeletesTheChoiceStopsItsDownloadsAndMarksTheCloudCopy) {
  db_->upgradeCloudDatabase();
  auto cloud = pf::make<QVBSCloudBook>();
  cloud->setBookID("跑");
  cloud->setRelationType(1);
  cloud->setDownloadState(3);
  ASSERT_TRUE(db_->insertToDBWithCloudBook(cloud));
  const int running = addBook({.name = "跑", .operationTime = 4, .downloadState = 2, .downloadProgress = 0.3f});
  const int queued = addBook({.name = "等", .operationTime = 3, .downloadState = 1, .downloadProgress = 0});
  const int kept = addBook({.name = "留", .operationTime = 2});
  auto downloads = QVDownloadManager::defaultManager();
  ASSERT_NE(showShelf(), nullptr);
  // The cells started both downloads again.
  const auto runningRecord = stored(running), queuedRecord = stored(queued);
  ASSERT_NE(downloads->getDownloadHandlerWithEBook(runningRecord), nullptr);
  ASSERT_NE(downloads->getDownloadHandlerWithEBook(queuedRecord), nullptr);

  pressRow(0);
  tapRow(1);
  EXPECT_EQ(title(), "已选中 2 本书");
  tapBarButton(QVBSViewController::kDeleteButtonTag);
  ASSERT_TRUE(tapAlertButton(pf::String("删除")));
  advance(0.5);
  ASSERT_TRUE(settle());  // the shelf is read again off the main thread
  EXPECT_EQ(stored(running), nullptr);
  EXPECT_EQ(stored(queued), nullptr);
  EXPECT_EQ(downloads->getDownloadHandlerWithEBook(runningRecord), nullptr);
  EXPECT_EQ(downloads->getDownloadHandlerWithEBook(queuedRecord), nullptr);
  EXPECT_EQ(db_->cloudPurchaseBookWithProductID("跑")->downloadState(), 0);
  EXPECT_FALSE(shelf_->editing());
  EXPECT_TRUE(shelf_->selectedDic()->isEmpty());
  EXPECT_EQ(describe(shelf_->booksArray()), Names{"留"});
  ASSERT_TRUE(settle());
  EXPECT_EQ(stored(running), nullptr) << "no download brought a row back";
  EXPECT_EQ(stored(queued), nullptr);
  EXPECT_NE(stored(kept), nullptr);

  // Nothing chosen: the bar's buttons do nothing.
  pressRow(0);
  tapRow(0);
  tapBarButton(QVBSViewController::kDeleteButtonTag);
  tapBarButton(QVBSViewController::kMoveButtonTag);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);
}

// The choices name books and groups, not places: whatever refresh moves the
// items under them, the ticks and the count shown are what 删除 takes.
TEST_F(ShelfEditingTest, ChoicesFollowTheirBooksThroughRefreshesAndTheBarDeletesExactlyThem) {
  struct Case {
    const char* what;
    int mode;
    std::function<void()> choose;   // on the shelf as first shown, edit mode entered
    std::function<void()> refresh;  // what moves the items
    Names shown;                    // chosen, as the grid shows them afterwards
    Names deleted;                  // by the bar's 删除
    Names removed;                  // by the refresh itself
  };
  std::map<std::string, int> ids;
  auto loose = [&] {
    const Names names = {"零", "一", "二", "三", "四"};
    for (size_t i = 0; i < names.size(); ++i) ids[names[i]] = addImported(names[i], -1, 10.0 - static_cast<double>(i));
  };
  auto grouped = [&] {
    const int a = addGroup("甲组", 9);
    const int b = addGroup("乙组", 8);
    ids["甲一"] = addBook({.name = "甲一", .groupId = a, .operationTime = 4});
    ids["甲二"] = addBook({.name = "甲二", .groupId = a, .operationTime = 3});
    ids["乙一"] = addBook({.name = "乙一", .groupId = b, .operationTime = 2});
    ids["乙二"] = addBook({.name = "乙二", .groupId = b, .operationTime = 1});
    ids["散"] = addImported("散", -1, 5);
  };
  const Case cases[] = {
      {"an import lands above the choice", 0,
       [&] {
         loose();
         showShelf();
         pressRow(2);
         tapRow(1);
       },
       [&] { importLands("新.txt"); },
       {"一", "二"},
       {"一", "二"},
       {}},
      {"a download's row comes in and a chosen book goes elsewhere", 0,
       [&] {
         loose();
         showShelf();
         pressRow(0);
         tapRow(2);
       },
       [&] {
         auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt);
         auto book = QVEBook::buildEbook();
         book->setBookId("下");
         book->setName("下");
         handler->insertEBookWhenStartedDownload(book);
         ASSERT_TRUE(QVBSDeleteBookFromShelf(stored(ids["零"])));
         shelf_->refreshBookShelf();
       },
       {"二"},
       {"二"},
       {"零"}},
      {"the ungrouped item loses its last book", 1,
       [&] {
         grouped();
         showShelf();  // 未分组[散], 甲组, 乙组
         pressRow(1);
         chooseInGroup(2, {"乙一"});
         chooseInGroup(1, {"甲二"});
       },
       [&] {
         ASSERT_NO_FATAL_FAILURE(deleteFirstBookOfGroup(0));
         ASSERT_EQ(shelf_->expandGroupController(), nullptr);
       },
       {"甲组:1", "乙组:1"},
       {"甲二", "乙一"},
       {"散"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db_->getUsingDBHelper()->execute("DELETE FROM BOOKS;");
    db_->getUsingDBHelper()->execute("DELETE FROM BOOKGROUP;");
    ids.clear();
    QVGlobal::setBookshelfSortedMode(c.mode);
    c.choose();
    ASSERT_TRUE(shelf_->editing());
    c.refresh();
    advance(0.5);
    ASSERT_TRUE(shelf_->editing());
    EXPECT_EQ(shownChosen(), c.shown);
    EXPECT_EQ(title(), pf::format("已选中 %d 本书", static_cast<int>(c.deleted.size())));
    tapBarButton(QVBSViewController::kDeleteButtonTag);
    ASSERT_TRUE(tapAlertButton(pf::String("删除")));
    advance(0.5);
    ASSERT_TRUE(settle());
    for (const auto& [name, id] : ids) {
      const bool gone = std::count(c.deleted.begin(), c.deleted.end(), name) + std::count(c.removed.begin(), c.removed.end(), name) > 0;
      EXPECT_EQ(stored(id) == nullptr, gone) << name;
    }
    EXPECT_FALSE(shelf_->editing());
  }
}

TEST_F(ShelfEditingTest, MovingOpensThePickerWithTheChoiceAndLeavesEditMode) {
  const int target = addGroup("目标", 9);
  addBook({.name = "标", .groupId = target, .operationTime = 5});
  const int loose = addBook({.name = "散", .operationTime = 4});
  ASSERT_NE(showShelf(), nullptr);
  // By time: 标, 散.
  pressRow(1);
  tapBarButton(QVBSViewController::kMoveButtonTag);
  advance(1);
  auto picker = presentedPicker();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->selectedBooksArray().size(), 1u);
  EXPECT_EQ(picker->selectedBooksArray()[0]->eBook()->name(), pf::String("散"));
  picker->tapItemAtIndexPath(rowPath(1));
  advance(1);
  ASSERT_TRUE(settle());
  EXPECT_EQ(stored(loose)->groupId(), target);
  EXPECT_FALSE(shelf_->editing());
  EXPECT_EQ(shelf_->operationView(), nullptr);
  EXPECT_EQ(QVGlobal::getBookshelfSortedMode(), 1);
}

}  // namespace
