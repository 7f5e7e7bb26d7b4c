// An opened shelf group, opened by the shelf screen on a real database: its
// taps and live area, renaming, choosing, deleting and moving books.
#include "bookshelf/qv_bs_expand_group_controller.h"

#include <gtest/gtest.h>

#include "bookshelf/qv_bs_notification_manager.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/system/file_manager.h"
#include "service/qv_download_manager.h"

namespace {

using pf::ui::IndexPath;
using shelf_test::Row;
using Names = std::vector<std::string>;

// Stands in for the shelf as the group's delegate and stores the calls in the order they arrive,
// so a test can check which callback came, how often and with which selection. It holds no logic,
// so nothing the shelf would do in answer to a callback happens while it is installed.
class GroupRecorder : public pf::Object, public QVBSExpandGroupControllerDelegate {
 public:
  // The selection is kept by a strong reference, so a test can still look into it after the group
  // has closed. It is null for a refresh, which hands none over.
  struct Call {
    std::string name;
    pf::Ref<QVBSSelection> selection;
  };
  void dismissGroupCollectionView_selectedDictionary(QVBSExpandGroupController&,
                                                     const pf::Ref<QVBSSelection>& selection) override {
    calls.push_back({"dismiss", selection});
  }
  void editedGroupCollectionView_selectedDictionary(QVBSExpandGroupController&,
                                                    const pf::Ref<QVBSSelection>& selection) override {
    calls.push_back({"edited", selection});
  }
  void refreshGroupCollectionView(QVBSExpandGroupController&) override { calls.push_back({"refresh", nullptr}); }
  // Reduces the calls to their names, so one comparison checks kind, number and order: {"edited"}
  // fails on a second "edited" as well as on a "dismiss".
  Names names() const {
    Names out;
    for (const auto& call : calls) out.push_back(call.name);
    return out;
  }
  std::vector<Call> calls;
};

// Works on one group at a time: open() fills group_, and the helpers below it read from there.
// Those that touch group_ must therefore not be called before open() has returned a group.
class OpenGroupTest : public shelf_test::ShelfScreenTest {
 protected:
  void SetUp() override {
    ShelfScreenTest::SetUp();
    recorder_ = pf::make<GroupRecorder>();
    // Mode 1 shows the shelf by group. It is set after the base SetUp and before a test opens its
    // group.
    QVGlobal::setBookshelfSortedMode(1);
  }

  // The shelf by group with the group named `name` opened as a tap opens
  // it; `record` makes the recorder its delegate in place of the shelf.
  pf::Ref<QVBSExpandGroupController> open(const std::string& name, bool record = true, bool settleOpening = true) {
    // group_ is replaced even when no group of that name is found. The result is then null, which
    // the tests catch with ASSERT_NE before they use group_.
    group_ = openGroupNamed(name);
    if (group_ && record) group_->setDelegate(pf::Weak<QVBSExpandGroupControllerDelegate>(recorder_));
    // Lets the opening slide end, because taps are ignored until isAnimationCompleted() is true. A
    // test that wants to tap during the slide passes settleOpening as false.
    if (group_ && settleOpening) advance(0.3);
    return group_;
  }
  // Where in the window the book named `name` shows, and its cell.
  pf::Ref<QVCollectionCell> cellOf(const std::string& name) {
    // A book's index in booksArray() is its item number in section 0, so the first book with the
    // name decides the cell. Books shown together in a test need different names. The result is
    // null if the group doesn't show the book.
    const auto& books = group_->booksArray();
    for (size_t i = 0; i < books.size(); ++i) {
      if (books[i]->eBook()->name().utf8() == name) {
        return pf::cast<QVCollectionCell>(
            group_->collectionView()->cellForItemAtIndexPath(IndexPath::forItem_inSection(static_cast<int64_t>(i), 0)));
      }
    }
    return nullptr;
  }
  // Converting to a null view gives window coordinates, which is what tap() is given throughout. A
  // view at (0, 224) sized 320 by 40 gives the point (160, 244).
  static pf::Point middleOf(const pf::ui::View& view) {
    const pf::Rect f = view.convertRect_toView(view.bounds(), nullptr);
    return {f.minX() + f.width() / 2, f.minY() + f.height() / 2};
  }
  // A failed ASSERT ends this helper but not the test that called it, so the test goes on and may
  // report further failures. The same holds for pressBook and tapBarButton.
  void tapBook(const std::string& name) {
    auto cell = cellOf(name);
    ASSERT_NE(cell, nullptr) << name;
    const pf::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
    // The point lies in the middle across and 60 points below the cell's top edge; pressBook uses
    // the same one, so taps and long presses land on the same part of a cell.
    tap({f.minX() + f.width() / 2, f.minY() + 60});
    advance(0.5);
  }
  void pressBook(const std::string& name) {
    auto cell = cellOf(name);
    ASSERT_NE(cell, nullptr) << name;
    const pf::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
    longPress({f.minX() + f.width() / 2, f.minY() + 60});
    advance(0.5);
  }
  // The bar is there only once edit mode has started, by a long press or by
  // setLongPressEditing(true), so call one of these first.
  void tapBarButton(int tag) {
    ASSERT_NE(group_->operationView(), nullptr);
    auto button = group_->operationView()->viewWithTag(tag);
    ASSERT_NE(button, nullptr);
    tap(middleOf(*button));
    advance(0.5);
  }
  Names chosenInGroup() const {
    Names out;
    for (const auto& item : group_->selectedBooksArray()) out.push_back(item->eBook()->name().utf8());
    return out;
  }
  Names shownBooks() const {
    Names out;
    for (const auto& item : group_->booksArray()) out.push_back(item->eBook()->name().utf8());
    return out;
  }
  // Reads the database rather than the screen, so it shows what was really deleted. A failed read
  // counts as an empty list. The names are sorted by their bytes, so expected lists must be in
  // that order: 丙 comes before 别二.
  Names booksOnShelf() {
    Names out;
    for (const auto& book : db_->getAllEBooks().value_or(QVBSBook::Books{})) out.push_back(book->name().utf8());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Wraps the stored row in a shelf item, so a test can put a book into the shelf's selection
  // without tapping it on screen. The row must still exist.
  pf::Ref<QVBSBook> itemOf(int id) { return QVBSBook::bsBookWithEBook(stored(id)); }
  int deleteNotifications() const {
    int n = 0;
    // The comparison adds 1 for a matching name and 0 for another, counting since the last
    // clearNotifications().
    for (const auto& posted : notifications()) n += posted.name == kDeleteEbookToshelfNotification;
    return n;
  }

  // The group gets a weak reference to its delegate, so this field is what keeps the recorder
  // alive for the length of the test.
  pf::Ref<GroupRecorder> recorder_;
  pf::Ref<QVBSExpandGroupController> group_;
};

TEST_F(OpenGroupTest, TapsCountAfterTheOpeningAndOnlyAboveTheLineClose) {
  const int g = addGroup("组", 5);
  addBook({.name = "甲", .groupId = g, .operationTime = 2});
  // State and progress are both 0, which makes this the book whose tap must change nothing further
  // down.
  addBook({.name = "乙", .groupId = g, .operationTime = 1, .downloadState = 0, .downloadProgress = 0});
  ASSERT_NE(open("组", true, false), nullptr);
  EXPECT_EQ(shelf_->childViewControllers().size(), 1u);
  EXPECT_EQ(group_->view()->convertRect_toView(group_->view()->bounds(), nullptr), window()->bounds());
  EXPECT_FALSE(group_->isAnimationCompleted());
  tap({160, 100});
  EXPECT_TRUE(recorder_->calls.empty()) << "a tap while the panel slides in does nothing";
  advance(0.3);
  ASSERT_TRUE(group_->isAnimationCompleted());

  // The panel's parts: the line 62 points above the middle, the name field
  // under it, the grid from 20 points above the middle to the bottom.
  EXPECT_EQ(group_->backgroundView()->frame(), window()->bounds());
  // The numbers follow from a window of 320 by 568, whose middle is 284: the line starts at 284 -
  // 62 = 222 and is 2 high, the field covers 224 to 264, and the grid starts at 284 - 20 = 264 and
  // takes the remaining 304 points. The taps at y = 100 are therefore above the line.
  EXPECT_EQ(group_->lineView()->frame(), pf::makeRect(0, 222, 320, 2));
  EXPECT_EQ(group_->textView()->frame(), pf::makeRect(0, 224, 320, 40));
  EXPECT_EQ(group_->collectionView()->frame(), pf::makeRect(0, 264, 320, 304));
  EXPECT_EQ(group_->textView()->text(), pf::String("组"));
  EXPECT_EQ(shownBooks(), (Names{"甲", "乙"}));

  tap(middleOf(*group_->textView()));
  advance(0.5);
  EXPECT_TRUE(group_->textView()->isEditing()) << "the name field takes the tap";
  EXPECT_DOUBLE_EQ(group_->clearButton()->alpha(), 1);
  group_->textView()->resignFirstResponder();
  advance(0.5);
  EXPECT_DOUBLE_EQ(group_->clearButton()->alpha(), 0);
  tap({270, 380});  // the grid, right of the last book
  advance(0.5);
  tapBook("乙");  // not downloaded: a tap leaves it as it is
  EXPECT_TRUE(recorder_->calls.empty());

  tap({160, 100});
  advance(0.5);
  ASSERT_EQ(recorder_->names(), Names{"dismiss"});
  EXPECT_EQ(recorder_->calls[0].selection, shelf_->selectedDic()) << "the shelf's own dictionary";
}

// The field's middle lies below the line, so the tap must neither start editing nor close the
// group.
TEST_F(OpenGroupTest, TheUngroupedItemCannotBeRenamed) {
  addBook({.name = "散书"});
  ASSERT_NE(open(QVBSBook::kUngroupedGroupName), nullptr);
  EXPECT_EQ(group_->textView()->text(), pf::String("未分组"));
  EXPECT_FALSE(group_->textView()->isEnabled());
  tap(middleOf(*group_->textView()));
  advance(0.5);
  EXPECT_FALSE(group_->textView()->isEditing());
  EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(OpenGroupTest, ANewNameIsStoredAndOnlyANewOne) {
  const int g = addGroup("旧名", 5);
  const int other = addGroup("别组", 6);
  addBook({.name = "甲", .groupId = g});
  addBook({.name = "乙", .groupId = other});
  ASSERT_NE(open("旧名"), nullptr);
  // Puts one book into the selection in advance. Without it the selection would be empty anyway,
  // and the check that a rename empties it would prove nothing.
  shelf_->selectedDic()->setItemForKey(IndexPath::forItem_inSection(1, 0), itemOf(2));
  struct Case {
    std::string typed;
    bool keyboardStays;
    std::string stored;
    Names calls;
  };
  // The cases share one open group, one recorder and one selection, so their order matters. The
  // real rename has to come last: it changes the stored name, leaves a call in the recorder and
  // empties the selection, which the cases before it expect untouched.
  const std::vector<Case> cases = {
      {"", false, "旧名", {}},
      {"旧名", false, "旧名", {}},
      {"别组", true, "旧名", {}},
      {"新名", false, "新名", {"refresh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.typed + "]");
    // Taken before the case does anything, so a lastOperaTime later than this must come from the
    // case itself.
    const double before = pf::Date::now().timeIntervalSince1970();
    advance(1);
    tap(middleOf(*group_->textView()));
    advance(0.5);
    ASSERT_TRUE(group_->textView()->isEditing());
    // Clears what the field still holds, such as the present name or the text of the case before,
    // so the typed text ends up as the whole name.
    group_->textView()->setText(pf::String(""));
    if (!c.typed.empty()) typeText(pf::String(c.typed));
    pressReturn();
    advance(0.5);
    // A name that another group has keeps the keyboard up with the typed text in the field, so the
    // user can change it. An empty or unchanged name ends editing without storing anything.
    EXPECT_EQ(group_->textView()->isEditing(), c.keyboardStays);
    EXPECT_EQ(group_->textView()->text(), pf::String(c.typed));
    auto record = pf::cast<QVEBookGroup>(
        db_->getModelWithModelClass_modelId(*pf::classFor<QVEBookGroup>(), pf::Value(std::to_string(g))));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name(), pf::String(c.stored));
    // Whether the case expects a call also decides the time and the selection: a refused name must
    // leave both alone, a stored one must change both.
    EXPECT_EQ(record->lastOperaTime() > before, !c.calls.empty());
    EXPECT_EQ(recorder_->names(), c.calls);
    EXPECT_EQ(shelf_->selectedDic()->isEmpty(), !c.calls.empty()) << "a rename empties the selection";
    // Ends the editing that the duplicate name left open, so the next case starts from a field at
    // rest, like the others.
    if (c.keyboardStays) group_->textView()->resignFirstResponder();
  }
}

TEST_F(OpenGroupTest, ALongPressStartsEditModeAndTapsChooseBooks) {
  const int g = addGroup("组", 5);
  addBook({.name = "甲", .groupId = g, .operationTime = 2});
  addBook({.name = "乙", .groupId = g, .operationTime = 1});
  ASSERT_NE(open("组"), nullptr);
  // The long press does two things at once: it starts edit mode and chooses the pressed book. The
  // other book's cell goes into edit mode too but stays unchosen.
  pressBook("甲");
  ASSERT_TRUE(group_->editing());
  ASSERT_NE(group_->operationView(), nullptr);
  // The bar takes the lowest 49 points, from 519 to 568. The grid starting at 264 shrinks from 304
  // to 255 points and so ends at 519.
  EXPECT_EQ(group_->operationView()->frame(), pf::makeRect(0, 568 - 49, 320, 49));
  EXPECT_EQ(group_->collectionView()->frame().height(), 304 - 49) << "the grid ends at the bar";
  EXPECT_EQ(chosenInGroup(), Names{"甲"});
  EXPECT_TRUE(cellOf("甲")->isSelected());
  EXPECT_TRUE(cellOf("乙")->editing());

  // A tap in edit mode toggles: 乙 is added to 甲, then 甲 is taken out again, which leaves 乙 alone.
  tapBook("乙");
  tapBook("甲");
  EXPECT_EQ(chosenInGroup(), Names{"乙"});
  EXPECT_FALSE(cellOf("甲")->isSelected());
  pressBook("甲");
  EXPECT_EQ(chosenInGroup(), Names{"乙"}) << "a long press in edit mode does nothing";
  EXPECT_EQ(shelf_->selectedDic()->numberOfBooks(), 1) << "the choice lies in the shelf's selection";

  // A tap on the bar between its buttons neither chooses nor closes.
  tap({160, 568 - 3});
  advance(0.5);
  EXPECT_TRUE(recorder_->calls.empty());
  // The same tap above the line that reports "dismiss" outside edit mode reports "edited" here.
  tap({160, 100});
  advance(0.5);
  EXPECT_EQ(recorder_->names(), Names{"edited"});
}

TEST_F(OpenGroupTest, TheLastBookDeletedThroughItsMarkTakesEverythingAndClosesAtOnce) {
  const int g = addGroup("组", 5);
  // The book gets a file, a reading bookmark and a download besides its row, so that the test can
  // see each of them go with the row. The second group holds a book that must survive.
  const int other = addGroup("别组", 6);
  const int last = addBook({.name = "独", .groupId = g, .type = 1, .downloadState = 2, .downloadProgress = 0.4f,
                            .imported = 1, .importType = QVEBook::kImportTypeTxt, .importPath = "独.txt"});
  const int elsewhere = addBook({.name = "别", .groupId = other});
  const std::string file = QVSandbox::importedTxtBooksDirectory() + "/独.txt";
  ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::importedTxtBooksDirectory(), true));
  ASSERT_TRUE(pf::Data::fromString("一二三").writeToFile(file));
  ASSERT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(
      QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("独", 1, 10)));
  auto downloads = QVDownloadManager::defaultManager();
  downloads->startDwonloadBookWithBook_delegate(
      stored(last), pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt));
  // Read while the row exists, because stored(last) is null after the delete and the download can
  // then be looked up only through this object.
  const auto record = stored(last);
  ASSERT_NE(downloads->getDownloadHandlerWithEBook(record), nullptr);

  ASSERT_NE(open("组"), nullptr);
  // A book of another group is chosen as well. The mark deletes just its own book, so this one
  // must still be stored at the end, although the closing group hands over an empty selection.
  shelf_->selectedDic()->setListForKey(IndexPath::forItem_inSection(1, 0), {itemOf(elsewhere)});
  pressBook("独");
  auto cell = cellOf("独");
  ASSERT_NE(cell, nullptr);
  tap(middleOf(*cell->deleteButton()));
  advance(0.5);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message, pf::String(QVBSExpandGroupController::kDeleteBookMessage));
  // Drops what was posted up to here, so the count of 1 below belongs to the deletion alone.
  clearNotifications();
  ASSERT_TRUE(tapAlertButton(pf::String("删除")));
  ASSERT_TRUE(settle());
  advance(0.5);

  EXPECT_EQ(stored(last), nullptr);
  EXPECT_EQ(downloads->getDownloadHandlerWithEBook(record), nullptr) << "its download stopped";
  EXPECT_FALSE(pf::FileManager::fileExists(file));
  EXPECT_EQ(QVBookMarkDatabaseManager::curReadBookmarkForBook("独"), nullptr);
  EXPECT_EQ(deleteNotifications(), 1);
  ASSERT_EQ(recorder_->names(), Names{"edited"});
  ASSERT_NE(recorder_->calls[0].selection, nullptr);
  EXPECT_TRUE(recorder_->calls[0].selection->isEmpty()) << "an empty dictionary";
  EXPECT_EQ(group_->view()->superview(), nullptr);
  EXPECT_NE(stored(elsewhere), nullptr);
  ASSERT_TRUE(settle());
  EXPECT_EQ(stored(last), nullptr) << "no download brought the row back";
}

TEST_F(OpenGroupTest, AMarkedBookThatCannotBeDeletedStaysWithItsFileAndIsNotAnnounced) {
  const int g = addGroup("组", 5);
  addBook({.name = "甲", .groupId = g, .operationTime = 2});
  const int kept = addBook({.name = "乙", .groupId = g, .operationTime = 1, .imported = 1,
                            .importType = QVEBook::kImportTypeTxt, .importPath = "乙.txt"});
  const std::string file = QVSandbox::importedTxtBooksDirectory() + "/乙.txt";
  ASSERT_TRUE(pf::FileManager::createDirectory(QVSandbox::importedTxtBooksDirectory(), true));
  ASSERT_TRUE(pf::Data::fromString("一二三").writeToFile(file));
  ASSERT_NE(open("组"), nullptr);
  // Edit mode has to be on before a mark can be tapped. Pressing 甲 starts it while 乙, the book to
  // be deleted, stays unchosen.
  pressBook("甲");
  // SQLite now aborts any DELETE that reaches a row of BOOKS, so the deletion fails inside the
  // database. The file, the notification and the shown list must all follow that result, which
  // means nothing may be removed or announced ahead of the row.
  QVDatabaseManager::getUsingDBHelper()->execute(
      "CREATE TRIGGER keepBooks BEFORE DELETE ON BOOKS BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  clearNotifications();
  tap(middleOf(*cellOf("乙")->deleteButton()));
  advance(0.5);
  ASSERT_TRUE(tapAlertButton(pf::String("删除")));
  ASSERT_TRUE(settle());
  advance(0.5);
  EXPECT_NE(stored(kept), nullptr);
  EXPECT_TRUE(pf::FileManager::fileExists(file));
  EXPECT_EQ(deleteNotifications(), 0);
  EXPECT_EQ(shownBooks(), (Names{"甲", "乙"}));
  // A failed deletion must not mark the group as changed, in contrast to the successful one in the
  // next test.
  EXPECT_FALSE(group_->isDeleted());
}

TEST_F(OpenGroupTest, AMarkDeleteLeavesTheOtherKeysOfTheSelectionAsTheyAre) {
  const int g = addGroup("组", 5);
  const int other = addGroup("别组", 6);
  addBook({.name = "甲", .groupId = g, .operationTime = 2});
  addBook({.name = "乙", .groupId = g, .operationTime = 1});
  const int loose = addBook({.name = "散"});
  const int elsewhere = addBook({.name = "别", .groupId = other});
  ASSERT_NE(open("组"), nullptr);
  // The group's own key depends on where it shows on the shelf, so it is read rather than written
  // out. The two keys beside it belong to items the deletion has no business with.
  const IndexPath own = group_->currentIndexPath();
  const IndexPath before = IndexPath::forItem_inSection(0, 0), after = IndexPath::forItem_inSection(5, 0);
  shelf_->selectedDic()->setItemForKey(before, itemOf(loose));
  shelf_->selectedDic()->setListForKey(after, {itemOf(elsewhere)});
  // Both books end up chosen, so deleting 乙 must also take it out of the selection and leave 甲
  // chosen under the group's own key.
  pressBook("甲");
  tapBook("乙");
  tap(middleOf(*cellOf("乙")->deleteButton()));
  advance(0.5);
  ASSERT_TRUE(tapAlertButton(pf::String("删除")));
  ASSERT_TRUE(settle());
  advance(0.5);

  EXPECT_EQ(shownBooks(), Names{"甲"});
  EXPECT_EQ(chosenInGroup(), Names{"甲"});
  const auto& entries = shelf_->selectedDic()->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries.count(before) && entries.count(after) && entries.count(own));
  EXPECT_TRUE(group_->isDeleted());
  EXPECT_TRUE(recorder_->calls.empty()) << "the group keeps a book and stays";
  // After a deletion, closing by a tap reports "edited". The deletion itself reported nothing,
  // because a book was left in the group.
  tap({160, 100});
  advance(0.5);
  EXPECT_EQ(recorder_->names(), Names{"edited"});
}

TEST_F(OpenGroupTest, TheBarDeletesTheWholeSelectionAndAGroupWithBooksLeftStaysOpen) {
  const int g = addGroup("组", 5);
  const int other = addGroup("别组", 6);
  addBook({.name = "甲", .groupId = g, .operationTime = 3});
  addBook({.name = "乙", .groupId = g, .operationTime = 2});
  addBook({.name = "丙", .groupId = g, .operationTime = 1});
  const int loose = addBook({.name = "散"});
  const int elsewhere = addBook({.name = "别", .groupId = other});
  addBook({.name = "别二", .groupId = other});
  ASSERT_NE(open("组"), nullptr);
  // Four of the six books are chosen under three keys: 甲 and 乙 here, 散 among the ungrouped and 别
  // in the other group. 丙 and 别二 are left out, so the test catches a deletion that takes a whole
  // group.
  shelf_->selectedDic()->setItemForKey(IndexPath::forItem_inSection(0, 0), itemOf(loose));
  shelf_->selectedDic()->setListForKey(IndexPath::forItem_inSection(7, 0), {itemOf(elsewhere)});
  pressBook("甲");
  tapBook("乙");
  tapBarButton(QVBSExpandGroupController::kDeleteButtonTag);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message, pf::String(QVBSExpandGroupController::kDeleteSelectionMessage));
  ASSERT_TRUE(tapAlertButton(pf::String("删除")));
  ASSERT_TRUE(settle());
  advance(0.5);

  EXPECT_EQ(booksOnShelf(), (Names{"丙", "别二"}));
  EXPECT_EQ(shownBooks(), Names{"丙"});
  EXPECT_TRUE(shelf_->selectedDic()->isEmpty());
  // 丙 moves up to the first place, where a chosen book was shown before, so a mark left over from
  // that book would show here.
  EXPECT_FALSE(cellOf("丙")->isSelected());
  EXPECT_TRUE(group_->editing());
  EXPECT_NE(group_->view()->window(), nullptr);
  EXPECT_TRUE(recorder_->calls.empty());

  // Nothing chosen: the bar's buttons do nothing.
  tapBarButton(QVBSExpandGroupController::kDeleteButtonTag);
  tapBarButton(QVBSExpandGroupController::kMoveButtonTag);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);
}

TEST_F(OpenGroupTest, MovingBooksChosenOutsideTheGroupOpensThePickerAndThenTheTarget) {
  const int g = addGroup("组", 5);
  const int target = addGroup("目标", 6);
  addBook({.name = "甲", .groupId = g});
  addBook({.name = "标", .groupId = target});
  const int loose = addBook({.name = "散"});
  // Starts in another mode than 1, so the check after the move shows that the move itself switched
  // the shelf to groups.
  QVGlobal::setBookshelfSortedMode(2);
  // The shelf stays the delegate here, since its own handling of the move is what is tested.
  ASSERT_NE(open("组", false), nullptr);
  // Starts edit mode without a long press, which would have chosen 甲. The ungrouped book thus
  // remains the only one chosen.
  group_->setLongPressEditing(true);
  shelf_->selectedDic()->setListForKey(IndexPath::forItem_inSection(0, 0), {itemOf(loose)});
  tapBarButton(QVBSExpandGroupController::kMoveButtonTag);
  advance(1);
  auto picker = presentedPicker();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->selectedBooksArray().size(), 1u);
  EXPECT_EQ(picker->selectedBooksArray()[0]->eBook()->name(), pf::String("散"));
  Names offered;
  for (const auto& item : picker->booksArray()) offered.push_back(item->groupName().value_or(pf::String("")).utf8());
  // The open group itself is offered too, as the chosen book lies outside it. Row 1 is 目标, the one
  // tapped next.
  EXPECT_EQ(offered, (Names{"未分组", "目标", "组"}));

  picker->tapItemAtIndexPath(IndexPath::forItem_inSection(1, 0));
  advance(1);
  // The picker writes on a background queue and finishes on the main one, so both must have run
  // before the results are checked.
  ASSERT_TRUE(settle());
  EXPECT_EQ(stored(loose)->groupId(), target);
  EXPECT_EQ(QVGlobal::getBookshelfSortedMode(), 1);
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);
  auto opened = shelf_->expandGroupController();
  ASSERT_NE(opened, nullptr);
  EXPECT_NE(opened, group_);
  EXPECT_EQ(opened->bsBook()->groupName(), pf::String("目标"));
  EXPECT_EQ(shelf_->childViewControllers().size(), 1u) << "the old group is gone";
  EXPECT_EQ(group_->view()->superview(), nullptr);
}

TEST_F(OpenGroupTest, AFileHandedOverInGroupModeOpensUnderTheReaderInTheUngroupedGroup) {
  const int g = addGroup("组", 5);
  addBook({.name = "甲", .groupId = g});
  // No group is given, so this book belongs to the ungrouped item, while the open group holds just
  // 甲.
  addBook({.name = "导入", .imported = 1, .importType = QVEBook::kImportTypeTxt, .importPath = "导入.txt"});
  ASSERT_NE(open("组", false), nullptr);
  shelf_->openBookFromThirdAppWithFilePath(QVSandbox::importedTxtBooksDirectory() + "/导入.txt");
  advance(1);
  EXPECT_EQ(reader_->opened, Names{"导入"});
  ASSERT_NE(shelf_->expandGroupController(), nullptr);
  // The ungrouped group has taken the place of 组, and the single child controller shows that the
  // old one was removed rather than covered.
  EXPECT_EQ(shelf_->expandGroupController()->bsBook()->groupId(), QVBSBook::kUngroupedGroupId);
  EXPECT_EQ(shelf_->childViewControllers().size(), 1u);

  // The group closed after reading: it goes and the shelf reloads.
  auto opened = shelf_->expandGroupController();
  // Calls the delegate method directly, as a closing group would. The local reference keeps the
  // controller alive after the shelf has let go of it, so its view can still be checked.
  shelf_->refreshGroupCollectionView(*opened);
  EXPECT_EQ(shelf_->expandGroupController(), nullptr);
  EXPECT_TRUE(shelf_->childViewControllers().empty());
  EXPECT_EQ(opened->view()->superview(), nullptr);
  EXPECT_FALSE(shelf_->isDisplayGrouped());
}

}  // namespace
