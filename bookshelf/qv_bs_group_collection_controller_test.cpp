// The group picker on a real shelf database: moving the chosen books into a
// group, into no group, into a new group, and what it refuses.
#include "bookshelf/qv_bs_group_collection_controller.h"

#include <gtest/gtest.h>

#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_global.h"
#include "platform/core/format.h"

namespace {

using shelf_test::Row;

// The picker holds its delegate weakly, so the fixture keeps the strong reference to this recorder
// in `recorder_`.
class PickerRecorder : public pf::Object, public QVBSGroupCollectionControllerDelegate {
 public:
  void refreshBookShelfWhenCreateNewGroup(const pf::Ref<QVBSBook>& group) override { groups.push_back(group); }
  // One entry per delegate call, in order: empty after a tap means nobody was told of a move, two
  // entries would mean one move was reported twice.
  std::vector<pf::Ref<QVBSBook>> groups;
};

class GroupPickerTest : public shelf_test::ShelfScreenTest {
 protected:
  void SetUp() override {
    ShelfScreenTest::SetUp();
    recorder_ = pf::make<PickerRecorder>();
  }

  // The shelf's destinations and the chosen books (by name) handed to a
  // picker presented over the shelf, as the presenters do.
  pf::Ref<QVBSGroupCollectionController> present(const std::vector<std::string>& chosen) {
    // The table tests call this once per case, so the shelf is shown only the first time.
    if (!shelf_) showShelf();
    // The picker never reloads the lists it is given, so the shelf must first take in the groups
    // that an earlier case made or emptied.
    shelf_->refreshBookShelf();
    picker_ = QVBSGroupCollectionController::controller();
    picker_->setBooksArray(shelf_->booksGroupArray());
    QVBSGroupCollectionController::Items items;
    for (const auto& name : chosen) {
      // Books are read anew from the database, so each item carries the group its row has now. A
      // name no book has adds nothing, and the count line would then show fewer.
      for (const auto& book : db_->getAllEBooks().value_or(QVBSBook::Books{})) {
        if (book->name().utf8() == name) items.push_back(QVBSBook::bsBookWithEBook(book));
      }
    }
    picker_->setSelectedBooksArray(items);
    picker_->setDelegate(pf::Weak<QVBSGroupCollectionControllerDelegate>(recorder_));
    navigation_->presentViewController_animated_completion(pf::ui::NavigationController::withRoot(picker_), false,
                                                           nullptr);
    settle();
    return picker_;
  }
  // The tile of the group named `name` (the new-group tile for "").
  void tapTile(const std::string& name) {
    const auto& groups = picker_->booksArray();
    // The new-group tile comes right after the groups: with four destinations they are rows 0 to 3
    // and this starts at 4. An empty `name` skips the search and keeps that row, so a group whose
    // stored name is empty can't be tapped through this helper.
    size_t row = groups.size();
    for (size_t i = 0; i < groups.size() && !name.empty(); ++i) {
      if (groups[i]->groupName().value_or(pf::String("")).utf8() == name) row = i;
    }
    // A misspelt name would otherwise leave `row` on the new-group tile and open the alert instead
    // of moving books.
    if (!name.empty()) { ASSERT_LT(row, groups.size()) << name; }
    picker_->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(static_cast<int64_t>(row), 0));
    // The rows are written on the shelf's queue.
    ASSERT_TRUE(settle());
    advance(1);
  }
  // The new-group tile, the name typed, "确定".
  void newGroup(const std::string& name) {
    tapTile("");
    ASSERT_NE(picker_->newGroupAlert(), nullptr);
    EXPECT_EQ(alerts().front().title, pf::String(QVBSGroupCollectionController::kNewGroupAlertTitle));
    // For an empty name nothing is typed, and the alert is confirmed with its field as it opened.
    if (!name.empty()) typeText(pf::String(name));
    tapAlertButton(pf::String("确定"));
    ASSERT_TRUE(settle());
    advance(1);
  }
  // Reads the stored rows, not the picker's items, with -1 for a book in no group. A failed read
  // gives an empty map, which can't equal the filled maps the tests expect.
  std::map<std::string, int> groupOfBooks() {
    std::map<std::string, int> out;
    for (const auto& book : db_->getAllEBooks().value_or(QVBSBook::Books{})) out[book->name().utf8()] = book->groupId();
    return out;
  }
  std::vector<std::string> groupNames() {
    std::vector<std::string> names;
    for (const auto& group : db_->getAllEBooksGroup().value_or(std::vector<pf::Ref<QVEBookGroup>>{})) {
      names.push_back(group->name().utf8());
    }
    // Sorted by bytes so that comparisons don't depend on the database's order; the expected lists
    // must be written in the same order, as 将空, 留下, 自己.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool pickerShown() const { return navigation_->presentedViewController() != nullptr; }

  pf::Ref<PickerRecorder> recorder_;
  // Held here so that the picker's label, alert and hud can still be read whatever happens to its
  // presentation.
  pf::Ref<QVBSGroupCollectionController> picker_;
};

// The cases share one database and run in order, the second starting from what the first left. 乙
// is the only book of its group, so moving it out removes that group; 丙 leaves 丁 behind, so theirs
// stays.
TEST_F(GroupPickerTest, APickedGroupTakesTheBooksAndBecomesTheNewest) {
  const int own = addGroup("自己", 5);
  const int emptied = addGroup("将空", 6);
  const int kept = addGroup("留下", 7);
  addBook({.name = "甲", .groupId = own});
  addBook({.name = "乙", .groupId = emptied});
  addBook({.name = "丙", .groupId = kept});
  addBook({.name = "丁", .groupId = kept});
  struct Case {
    const char* what;
    std::vector<std::string> chosen;
    std::string target;  // a tile's group name
    std::map<std::string, int> after;
    std::vector<std::string> groupsAfter;
  };
  const std::vector<Case> cases = {
      {"its own group: the same id, the time and the mode still written",
       {"甲"}, "自己", {{"甲", own}, {"乙", emptied}, {"丙", kept}, {"丁", kept}}, {"将空", "留下", "自己"}},
      {"no group: the books leave theirs, an emptied group goes",
       {"乙", "丙"}, QVBSBook::kUngroupedGroupName, {{"甲", own}, {"乙", -1}, {"丙", -1}, {"丁", kept}},
       {"留下", "自己"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for every case, since the move before left it at 1; only then does the 1 checked below
    // show that this tap wrote it.
    QVGlobal::setBookshelfSortedMode(0);
    recorder_->groups.clear();
    // Taken before the clock is advanced, so the group's new time can be strictly later than it.
    const double before = pf::Date::now().timeIntervalSince1970();
    advance(2);
    present(c.chosen);
    EXPECT_EQ(picker_->numberLabel()->text(), pf::String(pf::format("已选择%d本书", int(c.chosen.size()))));
    tapTile(c.target);
    EXPECT_EQ(groupOfBooks(), c.after);
    EXPECT_EQ(groupNames(), c.groupsAfter);
    EXPECT_EQ(QVGlobal::getBookshelfSortedMode(), 1);
    EXPECT_FALSE(pickerShown());
    ASSERT_EQ(recorder_->groups.size(), 1u);
    EXPECT_EQ(recorder_->groups[0]->groupName().value_or(pf::String("")).utf8(), c.target);
    // The ungrouped item has no stored group record, so there is no time to look up.
    if (c.target != QVBSBook::kUngroupedGroupName) {
      auto group = pf::cast<QVEBookGroup>(db_->getModelWithModelClass_name(*pf::classFor<QVEBookGroup>(), c.target));
      ASSERT_NE(group, nullptr);
      EXPECT_GT(group->lastOperaTime(), before);
    }
  }
}

TEST_F(GroupPickerTest, ANewGroupTakesItsOwnIdAndOnlyAnExactNameIsADuplicate) {
  const int other = addGroup("Name", 5);
  // 甲 is never chosen, so "Name" keeps a book throughout and is still there to refuse the last
  // case.
  addBook({.name = "甲", .groupId = other});
  addBook({.name = "乙"});
  struct Case {
    std::string name;
    bool made;
  };
  // Order matters: each refused name except the last repeats the one made just before, whose group
  // still holds 乙. "name" and " Name " differ from "Name" only by case or spaces and are made; the
  // quote checks that a name reaches the database as plain text.
  const std::vector<Case> cases = {{"", true},        {"", false},        {"name", true}, {" Name ", true},
                                   {"O'Reilly", true}, {"O'Reilly", false}, {"Name", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.name + "]");
    recorder_->groups.clear();
    const auto namesBefore = groupNames();
    const auto booksBefore = groupOfBooks();
    present({"乙"});
    newGroup(c.name);
    if (!c.made) {
      ASSERT_FALSE(alerts().empty());
      EXPECT_EQ(alerts().front().message, pf::String(QVBSGroupCollectionController::kDuplicateMessage));
      EXPECT_EQ(alerts().front().buttons, std::vector<pf::String>{pf::String("取消")});
      EXPECT_TRUE(pickerShown());
      EXPECT_TRUE(recorder_->groups.empty());
      EXPECT_EQ(groupNames(), namesBefore);
      EXPECT_EQ(groupOfBooks(), booksBefore);
      EXPECT_EQ(picker_->numberLabel()->text(), pf::String("已选择1本书")) << "the count line stays";
      // Both the alert and the picker must go before the next case presents a new picker from the
      // same navigation controller.
      tapAlertButton(pf::String("取消"));
      advance(1);
      picker_->dismiss(nullptr);
      advance(1);
      continue;
    }
    ASSERT_EQ(recorder_->groups.size(), 1u);
    const auto& made = recorder_->groups[0];
    EXPECT_TRUE(made->isGrouped());
    EXPECT_EQ(made->groupName(), pf::String(c.name));
    // Looked up by the id the delegate was given, which shows that this id is the stored one and
    // not a placeholder.
    auto record = pf::cast<QVEBookGroup>(db_->getModelWithModelClass_modelId(
        *pf::classFor<QVEBookGroup>(), pf::Value(std::to_string(made->groupId()))));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name(), pf::String(c.name));
    EXPECT_EQ(groupOfBooks().at("乙"), made->groupId());
    ASSERT_EQ(made->booksArray().size(), 1u);
    EXPECT_EQ(made->booksArray()[0]->name(), pf::String("乙"));
    EXPECT_FALSE(pickerShown());
    // Each new group in turn empties the one before it, which goes.
    EXPECT_EQ(groupNames().size(), 2u);
  }
}

TEST_F(GroupPickerTest, AGroupThatCannotBeStoredMovesNothingAndSaysSo) {
  addBook({.name = "甲"});
  addBook({.name = "乙"});
  present({"甲", "乙"});
  // Makes every insert into BOOKGROUP fail while updates still work, so books that stay at -1 show
  // that the picker itself held the move back.
  QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER refuseGroups BEFORE INSERT ON BOOKGROUP BEGIN SELECT RAISE(ABORT, 'full'); END;");
  newGroup("新的");
  EXPECT_TRUE(pickerShown());
  EXPECT_TRUE(recorder_->groups.empty());
  EXPECT_EQ(groupOfBooks(), (std::map<std::string, int>{{"甲", -1}, {"乙", -1}}));
  ASSERT_NE(picker_->hud(), nullptr);
  EXPECT_EQ(picker_->hud()->caption(), pf::String(QVBSGroupCollectionController::kNotStoredTip));
}

TEST_F(GroupPickerTest, BackMovesNothingAndTellsNobody) {
  const int group = addGroup("组", 5);
  addBook({.name = "甲", .groupId = group});
  addBook({.name = "乙"});
  QVGlobal::setBookshelfSortedMode(0);
  present({"乙"});
  // The tiles: the ungrouped item, the group, then the new-group tile.
  auto grid = picker_->collectionView();
  ASSERT_EQ(grid->numberOfItemsInSection(0), 3);
  auto tile = pf::cast<QVCollectionViewBaseCell>(grid->cellForItemAtIndexPath({0, 2}));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->nameLabel()->text(), pf::String(QVBSGroupCollectionController::kNewGroupCaption));
  EXPECT_NE(tile->imageView()->image(), nullptr);
  // The grid starts at or below the bottom of the count line, so the tiles don't cover it.
  EXPECT_GE(grid->frame().minY(), picker_->numberLabel()->frame().maxY());

  // Goes through the bar button itself, so its wiring to `dismiss` is tested too.
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  advance(1);
  EXPECT_FALSE(pickerShown());
  EXPECT_TRUE(recorder_->groups.empty());
  EXPECT_EQ(groupOfBooks(), (std::map<std::string, int>{{"甲", group}, {"乙", -1}}));
  EXPECT_EQ(QVGlobal::getBookshelfSortedMode(), 0);
}

TEST_F(GroupPickerTest, AFingerOnATileMovesTheBooks) {
  const int group = addGroup("组", 5);
  addBook({.name = "甲", .groupId = group});
  addBook({.name = "乙"});
  present({"乙"});
  auto cell = picker_->collectionView()->cellForItemAtIndexPath({0, 1});
  ASSERT_NE(cell, nullptr);
  // The tap needs a point in window coordinates, while the cell's bounds are in its own.
  const pf::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
  // Halfway across and a third of the way down: on a 97 by 206 tile, about 48 points in and 69
  // down. Unlike `tapTile`, this also runs the gesture recognizer and its search for the tile
  // under the finger.
  tap({f.minX() + f.width() / 2, f.minY() + f.height() / 3});
  ASSERT_TRUE(settle());
  advance(1);
  EXPECT_EQ(groupOfBooks(), (std::map<std::string, int>{{"甲", group}, {"乙", group}}));
  ASSERT_EQ(recorder_->groups.size(), 1u);
}

}  // namespace
