/*
 * Shows a grid of the shelf's groups with one more cell for a new group, and moves the chosen
 * books into the one tapped. A tap leads either straight to moveIntoGroup or through the name
 * alert to createGroupNamed. Both take the row ids on the main queue, write in one transaction on
 * the shelf's queue and return to the main queue, where finishWithGroup closes the picker and
 * tells the delegate. moving_ spans that round trip: it is set before the work is queued, cleared
 * back on the main queue, and refuses taps and the back button in between.
 */
#include "bookshelf/qv_bs_group_collection_controller.h"

#include <algorithm>
#include <unordered_set>

#include "app/screens/qv_navigation.h"
#include "bookshelf/qv_bs_book_deletion.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "model/qv_ebook_group.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::ui::IndexPath;

namespace {

constexpr const char* kLog = "QVBSGroupCollectionController";
constexpr pf::EdgeInsets kSectionInsets{0, 6, 10, 2};
constexpr double kBackSide = 20;
constexpr double kCountFontSize = 17;
// The shelf's mode that shows books by group, stored when a move ends.
constexpr int64_t kSortByGroup = 1;

double nowSeconds() { return pf::Date::now().timeIntervalSince1970(); }

}  // namespace

void QVBSGroupCollectionController::registerClass() {
  pf::ClassBuilder<QVBSGroupCollectionController, QVBaseViewController>("QVBSGroupCollectionController").commit();
}

void QVBSGroupCollectionController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
  // The title, the grid and the back button are set up once here. Sizes that depend on the
  // navigation bar are corrected later in viewWillLayoutSubviews.
  setTitle_withColor(pf::String(kTitle), QVColorFromHexString(kTitleColor));
  initCollectionView();
  setLeftNavigationItemButton();
}

// Under a translucent bar the view's content begins behind the bar, so it has to be pushed down.
// With an opaque bar, or with no navigation controller yet, the offset is 0.
double QVBSGroupCollectionController::barOffset() {
  auto* navigation = navigationController();
  return navigation && navigation->navigationBar()->isTranslucent() ? kTranslucentBarOffset : 0;
}

void QVBSGroupCollectionController::initCollectionView() {
  const pf::Rect b = view()->bounds();
  const double top = barOffset();
  // The label keeps 10 points free on both sides: a view 320 wide gives a label of 300.
  numberLabel_ = pf::ui::Label::labelWithFrame(makeRect(10, top, b.width() - 20, kCountLineHeight));
  numberLabel_->setFont(QVFont::systemFontOfSize(kCountFontSize));
  numberLabel_->setTextColor(QVSecondaryTextColor());
  numberLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  numberLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  // The count is written once, when the view loads, so the chosen books must be set before that.
  numberLabel_->setText(pf::String(pf::format(kCountFormat, static_cast<int>(selectedBooksArray_.size()))));
  view()->addSubview(numberLabel_);

  layout_ = QVCollectionViewLayout::layout();
  collectionView_ = pf::ui::CollectionView::collectionViewWithFrame(
      makeRect(0, top + kCountLineHeight, b.width(), b.height() - kCountLineHeight - top), layout_);
  collectionView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  collectionView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setAllowsMultipleSelection(true);
  // The grid is held by this controller, so it gets weak references back. Strong ones would form a
  // cycle and neither would be freed.
  collectionView_->setDelegate(weakSelf<QVBSGroupCollectionController>());
  collectionView_->setDataSource(weakSelf<QVBSGroupCollectionController>());
  collectionView_->registerCellClass<QVCollectionGroupCell>(kGroupCellIdentifier);
  collectionView_->registerCellClass<QVCollectionViewBaseCell>(kBaseCellIdentifier);
  view()->addSubview(collectionView_);

  tapGesture_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self<QVBSGroupCollectionController>(), pf::ui::Action(&QVBSGroupCollectionController::handlerTap));
  tapGesture_->setNumberOfTapsRequired(1);
  tapGesture_->setNumberOfTouchesRequired(1);
  // Needed for the simultaneous recognition answered further down; without a delegate that
  // question would not reach this class.
  tapGesture_->setDelegate(weakSelf<QVBSGroupCollectionController>());
  collectionView_->addGestureRecognizer(tapGesture_);
}

void QVBSGroupCollectionController::viewWillLayoutSubviews() {
  QVBaseViewController::viewWillLayoutSubviews();
  // Layout can be asked for before the grid has been made.
  if (!collectionView_) return;
  // The bar is known only once the picker sits in its navigation controller.
  const pf::Rect b = view()->bounds();
  const double top = barOffset();
  numberLabel_->setFrame(makeRect(10, top, b.width() - 20, kCountLineHeight));
  const pf::Rect grid = makeRect(0, top + kCountLineHeight, b.width(), b.height() - kCountLineHeight - top);
  // Reloads just when the frame really changes. Layout runs often, and an unconditional reload
  // here would rebuild the cells on each pass.
  if (collectionView_->frame() != grid) {
    collectionView_->setFrame(grid);
    collectionView_->reloadData();
  }
}

void QVBSGroupCollectionController::setLeftNavigationItemButton() {
  auto back = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  back->setFrame(makeRect(0, 0, kBackSide, kBackSide));
  back->setImage_forState(QVUtility::getImage("QV_NAVI_BACK"), pf::ui::ControlStateNormal);
  // The same picture serves both states, so the button keeps its look while pressed.
  back->setImage_forState(QVUtility::getImage("QV_NAVI_BACK"), pf::ui::ControlStateHighlighted);
  back->addTarget_action_forControlEvents(self<QVBSGroupCollectionController>(),
                                          pf::ui::Action(&QVBSGroupCollectionController::dismiss),
                                          pf::ui::ControlEventTouchUpInside);
  navigationItem()->setLeftBarButtonItem(pf::ui::BarButtonItem::itemWithCustomView(back));
}

void QVBSGroupCollectionController::dismiss(pf::ui::Control*) {
  // A move under way ends with the picker's own dismissal, and the shelf
  // must hear of it.
  if (moving_) return;
  dismissViewControllerAnimated_completion(true, nullptr);
}

// -- Grid.

int64_t QVBSGroupCollectionController::collectionView_numberOfItemsInSection(pf::ui::CollectionView&, int64_t) {
  // The extra cell makes a new group. With 3 groups there are 4 cells, rows 0 to 2 for the groups
  // and row 3 for the new one; with no groups the new one is row 0.
  return static_cast<int64_t>(booksArray_.size()) + 1;
}

pf::Ref<pf::ui::CollectionViewCell> QVBSGroupCollectionController::collectionView_cellForItemAtIndexPath(
    pf::ui::CollectionView& view, const IndexPath& path) {
  // A negative row is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned number.
  const auto row = static_cast<size_t>(std::max<int64_t>(path.row, 0));
  if (row < booksArray_.size()) {
    auto cell = pf::cast<QVCollectionGroupCell>(
        view.dequeueReusableCellWithReuseIdentifier_forIndexPath(kGroupCellIdentifier, path));
    cell->updateViewWithBSBook(booksArray_[row]);
    return cell;
  }
  auto cell = pf::cast<QVCollectionViewBaseCell>(
      view.dequeueReusableCellWithReuseIdentifier_forIndexPath(kBaseCellIdentifier, path));
  cell->setBackgroundImage(QVUtility::getImage(kNewGroupImageKey));
  cell->setBaseName(pf::String(kNewGroupCaption));
  return cell;
}

std::optional<pf::Size> QVBSGroupCollectionController::collectionView_layout_sizeForItemAtIndexPath(
    pf::ui::CollectionView&, pf::ui::CollectionViewLayout&, const IndexPath&) {
  return kItemSize;
}

std::optional<pf::EdgeInsets> QVBSGroupCollectionController::collectionView_layout_insetForSectionAtIndex(
    pf::ui::CollectionView&, pf::ui::CollectionViewLayout&, int64_t) {
  return kSectionInsets;
}

std::optional<bool> QVBSGroupCollectionController::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) {
  // The grid's own tap (its selection) would otherwise keep this one from
  // recognizing on the same view.
  return &recognizer == tapGesture_.get() && QVIsGridOwnTap(other, collectionView_.get());
}

// -- Taps.

void QVBSGroupCollectionController::handlerTap(pf::ui::TapGestureRecognizer* tap) {
  if (!tap || !collectionView_) return;
  // A tap between the cells has no index path and is ignored.
  if (auto path = collectionView_->indexPathForItemAtPoint(tap->locationInView(collectionView_.get()))) {
    tapItemAtIndexPath(*path);
  }
}

void QVBSGroupCollectionController::tapItemAtIndexPath(const IndexPath& path) {
  // The sign is checked before the cast to an unsigned type below. With 2 groups, rows 0 and 1
  // move the books, row 2 asks for a name and anything higher does nothing.
  if (path.row < 0 || moving_) return;
  const auto row = static_cast<size_t>(path.row);
  if (row < booksArray_.size()) {
    moveIntoGroup(booksArray_[row]);
  } else if (row == booksArray_.size()) {
    showNewGroupAlert();
  }
}

// Copies the ids out on the main queue, so the background work needs no access to the list of
// chosen items. Items without a book are left out.
std::vector<int> QVBSGroupCollectionController::selectedRowIds() const {
  std::vector<int> ids;
  ids.reserve(selectedBooksArray_.size());
  for (const auto& item : selectedBooksArray_) {
    if (item && item->eBook()) ids.push_back(item->eBook()->_id());
  }
  return ids;
}

bool QVBSGroupCollectionController::moveRows(const std::vector<int>& ids, int groupId, std::unordered_set<int>& moved) {
  // Only the group is written: a row's other columns stay as stored, even
  // where a download or the reader wrote them after the shelf was read. A
  // book deleted meanwhile is simply not there to move.
  const bool stored = QVDatabaseManager::defaultManager()->moveEBooksToGroup(ids, groupId, [&](int rowId) {
    // Called for a row that was moved, so the set can end up smaller than ids. It describes the
    // stored state only once the surrounding transaction has committed.
    moved.insert(rowId);
    QVBSShelfWriteStep("row");
  });
  if (!stored) pf::logWarning(kLog, "nothing moved to group %d", groupId);
  return stored;
}

// Brings the objects in memory into line with the database and returns them in the order of the
// selection. With 4, 7 and 9 chosen and just 4 and 9 moved, it sets the group on those two and
// returns them; 7 keeps its old group. Call it after the commit.
QVBSBook::Books QVBSGroupCollectionController::movedBooks(const std::unordered_set<int>& moved, int groupId) const {
  QVBSBook::Books books;
  for (const auto& item : selectedBooksArray_) {
    if (!item || !item->eBook() || moved.count(item->eBook()->_id()) == 0) continue;
    item->eBook()->setGroupId(groupId);
    books.push_back(item->eBook());
  }
  return books;
}

void QVBSGroupCollectionController::moveIntoGroup(const pf::Ref<QVBSBook>& group) {
  if (!group || moving_) return;
  // Set before the work is queued, so a second tap arriving straight after this one is already
  // refused.
  moving_ = true;
  const int groupId = group->groupId();
  // The strong reference held by both blocks keeps the picker alive until the result has been
  // handled on the main queue.
  auto me = self<QVBSGroupCollectionController>();
  // The rows are written on the shelf's queue, in one transaction (one
  // journal sync, and a move cut short leaves every book where it was):
  // thousands of books cost the screen no frames. The picker stays, its
  // taps refused, until they are; the shelf's read of the result is queued
  // behind them.
  QVBSShelfQueue()->async([me, group, groupId, ids = selectedRowIds()] {
    auto moved = std::make_shared<std::unordered_set<int>>();
    // A false result from moveRows makes the transaction fail as a whole. The group's operation
    // time is updated after the commit, so a failed move doesn't touch it.
    const bool committed = QVPerformInTransaction([&] { return me->moveRows(ids, groupId, *moved); });
    if (committed) {
      QVBSShelfWriteStep("committed");
      // The ungrouped item has no record: its books just leave their groups.
      QVNavigation::updateGroupOperationTimeWithGroupId(groupId);
    } else {
      pf::logWarning(kLog, "nothing moved to group %d: the transaction failed", groupId);
    }
    // moving_ and the views belong to the main queue, so the work returns there before touching
    // them.
    pf::DispatchQueue::main()->async([me, group] {
      me->moving_ = false;
      me->finishWithGroup(group);
    });
  });
}

void QVBSGroupCollectionController::showNewGroupAlert() {
  // Kept in a member so that the click callback can tell this alert from others.
  newGroupAlert_ = pf::ui::AlertView::alert(pf::String(kNewGroupAlertTitle), pf::String(""),
                                            weakSelf<QVBSGroupCollectionController>(), pf::String("取消"),
                                            {pf::String("确定")});
  newGroupAlert_->setAlertViewStyle(pf::ui::AlertViewStyle::PlainTextInput);
  newGroupAlert_->show();
}

void QVBSGroupCollectionController::alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) {
  if (&alert != newGroupAlert_.get()) return;
  // The field is fetched before the member lets go of the alert, which may be its last owner;
  // nothing after that touches the alert itself.
  auto field = alert.textFieldAtIndex(0);
  newGroupAlert_ = nullptr;
  // Button 0 is the cancel button and 1 the confirming one.
  if (index != 1 || !field) return;
  createGroupNamed(field->text());
}

void QVBSGroupCollectionController::createGroupNamed(const pf::String& name) {
  auto db = QVDatabaseManager::defaultManager();
  // The name exactly as typed: an empty one is a name too, and only the
  // whole text, letter case and spaces included, makes a duplicate.
  if (db->getRowCountWithModelClass_name(*pf::classFor<QVEBookGroup>(), name.utf8()) >= 1) {
    // This alert has no delegate, so closing it starts nothing. The picker stays open for another
    // try.
    pf::ui::AlertView::alert(pf::String(""), pf::String(kDuplicateMessage), {}, pf::String("取消"))->show();
    return;
  }
  // moving_ was last checked when the alert was opened, not when it was answered, so it is checked
  // again.
  if (moving_) return;
  moving_ = true;
  auto me = self<QVBSGroupCollectionController>();
  QVBSShelfQueue()->async([me, name, ids = selectedRowIds()] {
    // One reading of the clock serves as creation time, last operation time and the time of the
    // item given to the shelf, so the three agree.
    const double now = nowSeconds();
    auto record = pf::make<QVEBookGroup>();
    record->setName(name);
    record->setCTime(now);
    record->setLastOperaTime(now);
    // Zero stands for no id. The transaction treats it as a failure even if the insert reports
    // success.
    int64_t rowId = 0;
    auto moved = std::make_shared<std::unordered_set<int>>();
    // The new group and its books in one transaction: a process ended
    // between the two would otherwise leave an empty group on the shelf.
    const bool stored = QVPerformInTransaction([&] {
      // The id comes from this insert itself: the table's last id could be
      // another row's, and the books filed under it would show in no list.
      if (!QVDatabaseManager::defaultManager()->insertModelWithWithObject(record, &rowId) || rowId <= 0) return false;
      // If the move fails, the insert before it is undone as well, so no empty group stays behind.
      return me->moveRows(ids, static_cast<int>(rowId), *moved);
    });
    if (stored) QVBSShelfWriteStep("committed");
    pf::DispatchQueue::main()->async([me, name, now, stored, rowId, moved] {
      // Cleared before the result is looked at, so that after a failure the picker, which stays
      // open, takes taps again.
      me->moving_ = false;
      if (!stored) {
        pf::logWarning(kLog, "group %@ not stored; nothing moved", name);
        me->showTips(pf::String(kNotStoredTip));
        return;
      }
      const int groupId = static_cast<int>(rowId);
      // The shelf has no item for a group made just now, so one is put together from the moved
      // books and the values stored with the record.
      auto group = QVBSBook::bsBookWithEBookArray(me->movedBooks(*moved, groupId));
      group->setGroupId(groupId);
      group->setIsGrouped(true);
      group->setGroupName(name);
      group->setOperationTime(now);
      me->finishWithGroup(group);
    });
  });
}

void QVBSGroupCollectionController::finishWithGroup(const pf::Ref<QVBSBook>& group) {
  // The mode is stored before the delegate is called, so a shelf that reloads in that call already
  // finds itself sorted by group.
  QVGlobal::setBookshelfSortedMode(kSortByGroup);
  // Locked before the dismissal starts, so the delegate stays alive up to the call below. If it is
  // already gone, the picker just closes.
  auto delegate = delegate_.lock();
  dismissViewControllerAnimated_completion(true, nullptr);
  if (delegate) delegate->refreshBookShelfWhenCreateNewGroup(group);
}
