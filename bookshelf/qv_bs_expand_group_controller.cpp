/*
 * Shows one shelf group as a panel that slides up over the shelf, with the name field above a grid
 * of its books. bsBook_ holds the group as last read and booksArray_ one item per book for the
 * grid; a refresh replaces both together. Taps either act on a book or, in edit mode, change
 * selectedDic_, whose entry under currentIndexPath_ belongs to this group. Deletions leave the
 * grid at once and the database later on the shelf's queue, after which the group may be read
 * again. Closing and edits are reported to the delegate, which gets the selection with most
 * reports.
 */
#include "bookshelf/qv_bs_expand_group_controller.h"

#include <algorithm>

#include "app/frame/qv_main_tab_bar_controller.h"
#include "bookshelf/qv_bs_book_deletion.h"
#include "bookshelf/qv_bs_book_download.h"
#include "bookshelf/qv_bs_notification_manager.h"
#include "bookshelf/qv_bs_operation_bar.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation_controller.h"

using pf::makeRect;
using pf::ui::IndexPath;

namespace {

constexpr const char* kLog = "QVBSExpandGroupController";
constexpr pf::EdgeInsets kSectionInsets{15, 6, 10, 2};
constexpr double kDimAlpha = 0.4;
constexpr double kFieldFontSize = 15;
constexpr double kClearSide = 15;

pf::Ref<pf::gfx::Color> fieldColor() { return pf::gfx::Color::colorWithRed_green_blue_alpha(28 / 255.0, 34 / 255.0, 34 / 255.0, 0.94); }
pf::Ref<pf::gfx::Color> lightGrey() { return pf::gfx::Color::colorWithWhite_alpha(2.0 / 3.0, 1); }

// The left and top edges count as inside, the right and bottom ones do not: for an area from y 100
// to 300, 100 is inside and 300 is outside.
bool inside(const pf::Rect& r, pf::Point p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// Shelf rows are told apart by their row id: imported books may share an
// empty product id.
bool sameBook(const QVBSBook& a, const QVBSBook& b) {
  // Both items must hold a book, so two items without one are not the same.
  return a.eBook() && b.eBook() && a.eBook()->_id() == b.eBook()->_id();
}

}  // namespace

void QVBSExpandGroupController::registerClass() {
  pf::ClassBuilder<QVBSExpandGroupController, QVBaseViewController>("QVBSExpandGroupController").commit();
}

QVBSExpandGroupController::~QVBSExpandGroupController() = default;

// Keeps the group and attaches the tap that closes or selects; the panel and the grid are built
// later by refreshCollectionView. The frame passed in is not used.
bool QVBSExpandGroupController::initWithFrame_withBSBook(const pf::Rect&, const pf::Ref<QVBSBook>& group) {
  if (!QVBaseViewController::init()) return false;
  bsBook_ = group;
  view()->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0, kDimAlpha));
  tapGesture_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self<QVBSExpandGroupController>(), pf::ui::Action(&QVBSExpandGroupController::tapHandler));
  tapGesture_->setNumberOfTapsRequired(1);
  tapGesture_->setNumberOfTouchesRequired(1);
  // As its delegate the controller decides which touches the tap gets and which recognizers may
  // run beside it.
  tapGesture_->setDelegate(weakSelf<QVBSExpandGroupController>());
  view()->addGestureRecognizer(tapGesture_);
  isDeleted_ = false;
  isOpenedRead_ = false;
  isAnimationCompleted_ = false;
  return true;
}

void QVBSExpandGroupController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  isOpenedRead_ = false;
  isAnimationCompleted_ = false;
}

QVBSExpandGroupController::Items QVBSExpandGroupController::selectedBooksArray() const {
  // Returns a copy of this group's own list. Changing it has no effect until it is written back
  // with setListForKey.
  return selectedDic_ ? selectedDic_->listForKey(currentIndexPath_) : Items{};
}

// -- Filling.

void QVBSExpandGroupController::refreshCollectionView() {
  // The panel has to be built first: the grid is added to backgroundView_ and the name goes into
  // textView_. Each call makes new views, so this is for opening the group; later changes go
  // through showGroup.
  initContentView();
  initCollectionView();
  if (bsBook_) textView_->setText(bsBook_->groupName().value_or(pf::String("")));
  rebuildBooksArray();
  collectionView_->reloadData();
  // A group opened while the shelf is in edit mode gets its bar straight away.
  if (editing_) showOperationView(true);
}

void QVBSExpandGroupController::initContentView() {
  const pf::Rect b = view()->bounds();
  const double w = b.width(), h = b.height();
  // Starts with no height at the bottom edge and grows to the full view in the animation below.
  backgroundView_ = pf::ui::View::viewWithFrame(makeRect(0, h, w, 0));
  backgroundView_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0, kDimAlpha));
  backgroundView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  view()->addSubview(backgroundView_);

  const double lineY = h / 2 - kLineAboveMiddle;
  lineView_ = pf::ui::View::viewWithFrame(makeRect(0, lineY, w, kLineHeight));
  lineView_->setBackgroundColor(QVColorFromHexString(kLineColor));
  backgroundView_->addSubview(lineView_);

  textView_ = pf::ui::TextField::textFieldWithFrame(makeRect(0, lineY + kLineHeight, w, kFieldHeight));
  textView_->setBackgroundColor(fieldColor());
  textView_->setTextColor(pf::gfx::Color::whiteColor());
  textView_->setTextAlignment(pf::gfx::TextAlignment::Center);
  textView_->setFont(QVFont::systemFontOfSize(kFieldFontSize));
  textView_->setPlaceholder(pf::String(kPlaceholder));
  textView_->setReturnKeyType(pf::ui::ReturnKeyType::Done);
  textView_->setClearsOnBeginEditing(false);
  if (bsBook_ && bsBook_->groupId() == QVBSBook::kUngroupedGroupId) {
    // The ungrouped books have a fixed name and no group row to rename, so the field is switched
    // off and gets no delegate.
    textView_->setEnabled(false);
  } else {
    textView_->setDelegate(weakSelf<QVBSExpandGroupController>());
  }
  backgroundView_->addSubview(textView_);

  clearButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  // In a view 320 wide the left edge is 320 - 20 - 15 = 285, which leaves 20 free at the right.
  clearButton_->setFrame(makeRect(w - 20 - kClearSide, lineY + kLineHeight + 10, kClearSide, kClearSide));
  clearButton_->setImage_forState(QVUtility::getImage(kClearImageKey), pf::ui::ControlStateNormal);
  // Invisible until the name is being edited; fadeClearButton brings it in and out.
  clearButton_->setAlpha(0);
  clearButton_->addTarget_action_forControlEvents(self<QVBSExpandGroupController>(),
                                                  pf::ui::Action(&QVBSExpandGroupController::clearContent),
                                                  pf::ui::ControlEventTouchUpInside);
  backgroundView_->addSubview(clearButton_);

  pf::Weak<QVBSExpandGroupController> weak = weakSelf<QVBSExpandGroupController>();
  // The animation holds the panel itself and its completion only a weak controller, so a group
  // closed while opening is not kept alive.
  auto panel = backgroundView_;
  pf::ui::View::animateWithDuration_animations_completion(
      kOpenDuration, [panel, w, h] { panel->setFrame(makeRect(0, 0, w, h)); },
      [weak](bool) {
        if (auto me = weak.lock()) me->animationEnded();
      });
}

void QVBSExpandGroupController::initCollectionView() {
  const pf::Rect b = view()->bounds();
  const double w = b.width(), h = b.height();
  layout_ = QVCollectionViewLayout::layout();
  collectionView_ = pf::ui::CollectionView::collectionViewWithFrame(makeRect(0, h, w, 0), layout_);
  collectionView_->setBackgroundColor(fieldColor());
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setAllowsMultipleSelection(true);
  // The controller is both delegate and data source, so the grid asks it for the count, the cells
  // and the sizes.
  collectionView_->setDelegate(weakSelf<QVBSExpandGroupController>());
  collectionView_->setDataSource(weakSelf<QVBSExpandGroupController>());
  collectionView_->registerCellClass<QVCollectionCell>(kCellIdentifier);
  backgroundView_->addSubview(collectionView_);

  longPressGesture_ = pf::ui::makeRecognizer<pf::ui::LongPressGestureRecognizer>(
      self<QVBSExpandGroupController>(), pf::ui::Action(&QVBSExpandGroupController::handleLongPress));
  // Not waiting for the tap to fail: a tap here never fails while the finger
  // rests, so the press would never come. A press that begins makes the tap
  // fail instead.
  collectionView_->addGestureRecognizer(longPressGesture_);

  pf::Weak<QVBSExpandGroupController> weak = weakSelf<QVBSExpandGroupController>();
  auto grid = collectionView_;
  // The top at h/2 - kGridAboveMiddle and the height of h/2 + kGridAboveMiddle add up to h, so the
  // grid ends at the bottom edge whatever the view's height.
  pf::ui::View::animateWithDuration_animations_completion(
      kOpenDuration, [grid, w, h] { grid->setFrame(makeRect(0, h / 2 - kGridAboveMiddle, w, h / 2 + kGridAboveMiddle)); },
      [weak](bool) {
        if (auto me = weak.lock()) me->animationEnded();
      });
}

// Called by both opening animations; the first to end lets tapHandler work. Before that, a tap
// would be measured against frames still on their way.
void QVBSExpandGroupController::animationEnded() { isAnimationCompleted_ = true; }

void QVBSExpandGroupController::rebuildBooksArray() {
  // The items are new objects after this, so references into the old array are invalid, and chosen
  // items are compared by row id instead of by pointer.
  booksArray_.clear();
  if (!bsBook_) return;
  for (const auto& book : bsBook_->booksArray()) booksArray_.push_back(QVBSBook::bsBookWithEBook(book));
}

namespace {

// The group `groupId` as the database holds it now, named `fallbackName`
// once its last book is gone (the database removed the group with it). Any
// thread.
pf::Ref<QVBSBook> readGroup(int groupId, const std::optional<pf::String>& fallbackName) {
  auto db = QVDatabaseManager::defaultManager();
  // A query without a result counts as a group without books.
  auto books = db->getEBooksWithGroupId(pf::Value(pf::format("%d", groupId))).value_or(QVBSBook::Books{});
  auto item = QVBSBook::bsBookWithEBookArray(std::move(books));
  item->setGroupId(groupId);
  // No row is looked up for the ungrouped books: their name is a constant and their operation time
  // keeps its initial value.
  if (groupId == QVBSBook::kUngroupedGroupId) {
    item->setGroupName(pf::String(QVBSBook::kUngroupedGroupName));
  } else if (auto group = pf::cast<QVEBookGroup>(db->getModelWithModelClass_modelId(
                 *pf::classFor<QVEBookGroup>(), pf::Value(pf::format("%d", groupId))))) {
    item->setGroupName(group->name());
    item->setOperationTime(group->lastOperaTime());
  } else {
    item->setGroupName(fallbackName);
  }
  return item;
}

}  // namespace

// Reads on the calling thread, so the new books are in booksArray_ when it returns. It does not
// wait for writes still queued; refreshBooksArrayInBackground is for that.
void QVBSExpandGroupController::refreshBooksArray() {
  if (!bsBook_) return;
  showGroup(readGroup(bsBook_->groupId(), bsBook_->groupName()));
}

void QVBSExpandGroupController::showGroup(const pf::Ref<QVBSBook>& group) {
  bsBook_ = group;
  rebuildBooksArray();
  // The grid is missing until refreshCollectionView has run; the array is still updated then.
  if (collectionView_) collectionView_->reloadData();
}

void QVBSExpandGroupController::refreshBooksArrayInBackground(std::function<void(QVBSExpandGroupController&)> then) {
  if (!bsBook_) return;
  // The id and name are copied here, so the work on the queue does not touch the controller's
  // members.
  const int groupId = bsBook_->groupId();
  const std::optional<pf::String> name = bsBook_->groupName();
  // Numbers the reads. If read 2 is asked for before read 1 has come back, the result of read 1
  // finds groupReads_ at 2 and is dropped, together with its follow-up.
  const uint64_t read = ++groupReads_;
  pf::Weak<QVBSExpandGroupController> weak = weakSelf<QVBSExpandGroupController>();
  // Behind every write asked for before on the shelf's queue, so the group
  // is read as they left it; its books' records are made there too.
  QVBSShelfQueue()->async([weak, groupId, name, read, then = std::move(then)] {
    auto group = readGroup(groupId, name);
    // Back to the main queue, because the result changes the views and members used there.
    pf::DispatchQueue::main()->async([weak, group, read, then] {
      auto me = weak.lock();
      // A later read shows a newer group than this one.
      if (!me || me->groupReads_ != read) return;
      me->showGroup(group);
      if (then) then(*me);
    });
  });
}

// -- Grid.

int64_t QVBSExpandGroupController::collectionView_numberOfItemsInSection(pf::ui::CollectionView&, int64_t) {
  return static_cast<int64_t>(booksArray_.size());
}

bool QVBSExpandGroupController::chosenInGroup(const QVBSBook& item) const {
  for (const auto& chosen : selectedBooksArray()) {
    if (chosen && sameBook(*chosen, item)) return true;
  }
  return false;
}

pf::Ref<pf::ui::CollectionViewCell> QVBSExpandGroupController::collectionView_cellForItemAtIndexPath(
    pf::ui::CollectionView& view, const IndexPath& path) {
  auto cell =
      pf::cast<QVCollectionCell>(view.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellIdentifier, path));
  const auto row = static_cast<size_t>(std::max<int64_t>(path.row, 0));
  // A path beyond the books gets an unfilled cell instead of a read past the end of the array.
  if (row >= booksArray_.size()) return cell;
  const auto& item = booksArray_[row];
  cell->updateViewWithEBook(item);
  cell->setBookNameColor(lightGrey());
  cell->setExpiredLabelColor(lightGrey());
  cell->setDelegate(weakSelf<QVBSExpandGroupController>());
  cell->hidenShadowImage(true);
  cell->setEditing(editing_);
  // In edit mode the cell shows the choice and its download is left alone. Otherwise the mark is
  // cleared, since a reused cell may still carry one, and the download overlay is brought up to
  // date.
  if (editing_) {
    cell->setIsSelected(chosenInGroup(*item));
  } else {
    cell->setIsSelected(false);
    // False means the row is gone. The item stays in the grid until the group is read again.
    if (!QVBSShowDownloadState(*cell, item)) pf::logWarning(kLog, "a book of the group is gone from the shelf");
  }
  return cell;
}

std::optional<pf::Size> QVBSExpandGroupController::collectionView_layout_sizeForItemAtIndexPath(
    pf::ui::CollectionView&, pf::ui::CollectionViewLayout&, const IndexPath&) {
  return kItemSize;
}

std::optional<pf::EdgeInsets> QVBSExpandGroupController::collectionView_layout_insetForSectionAtIndex(
    pf::ui::CollectionView&, pf::ui::CollectionViewLayout&, int64_t) {
  return kSectionInsets;
}

// -- Touches.

std::optional<bool> QVBSExpandGroupController::gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                                                  const pf::ui::Touch& touch) {
  // Only the controller's own tap is filtered; other recognizers get their touches.
  if (&recognizer != tapGesture_.get()) return true;
  // Controls (the name field, its clear button, the delete marks, the bar's
  // buttons) take their own touches, and the bar is no place to close from.
  const auto touched = touch.view.lock();
  // Climbs from the touched view to just below the controller's view, so a label inside a button
  // is caught through its parent.
  for (const pf::ui::View* v = touched.get(); v != nullptr && v != view().get(); v = v->superview()) {
    if (dynamic_cast<const pf::ui::Control*>(v) != nullptr || v == operationView_.get()) return false;
  }
  return true;
}

std::optional<bool> QVBSExpandGroupController::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) {
  // The grid's own tap (its selection) would otherwise keep this one from
  // recognizing.
  return &recognizer == tapGesture_.get() && QVIsGridOwnTap(other, collectionView_.get());
}

pf::Rect QVBSExpandGroupController::liveArea() {
  // Before the panel is built the area is empty, and no point lies inside it.
  if (!lineView_ || !collectionView_) return {};
  // Converted from the line's own coordinates, so the area follows the panel wherever it stands.
  const pf::Rect line = lineView_->convertRect_toView(lineView_->bounds(), view().get());
  // Uses the grid's present height, which becomes smaller when the bottom bar is shown.
  return makeRect(0, line.minY(), view()->bounds().width(), kFieldHeight + collectionView_->frame().height());
}

void QVBSExpandGroupController::tapHandler(pf::ui::TapGestureRecognizer* tap) {
  if (!tap || !isAnimationCompleted_ || !collectionView_) return;
  const pf::Point inView = tap->locationInView(view().get());
  // Tested before a book is looked for: outside the area the tap closes the group, and inside it a
  // tap between the cells does nothing.
  if (!inside(liveArea(), inView)) {
    closeGroup();
    return;
  }
  if (auto path = collectionView_->indexPathForItemAtPoint(tap->locationInView(collectionView_.get()))) {
    tapItemAtIndexPath(*path);
  }
}

void QVBSExpandGroupController::tapItemAtIndexPath(const IndexPath& path) {
  // Both tap paths below index booksArray_ without a check of their own, so the row is checked
  // here. The cell is null when the book is not on screen.
  if (!collectionView_ || path.row < 0 || static_cast<size_t>(path.row) >= booksArray_.size()) return;
  auto cell = pf::cast<QVCollectionCell>(collectionView_->cellForItemAtIndexPath(path));
  if (cell) cell->setDelegate(weakSelf<QVBSExpandGroupController>());
  if (editing_) {
    toggleSelection(path, cell.get());
  } else {
    tapBookAtIndexPath(path, cell.get());
  }
}

// Adds or removes the tapped book in this group's list and keeps the cell's mark in step. The list
// is a copy, written back at the end.
void QVBSExpandGroupController::toggleSelection(const IndexPath& path, QVCollectionCell* cell) {
  if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
  const auto& item = booksArray_[static_cast<size_t>(path.row)];
  // Always the selection's own list: a copy kept aside would bring books
  // back that a deletion or the shelf has meanwhile taken out.
  Items list = selectedDic_->listForKey(currentIndexPath_);
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const pf::Ref<QVBSBook>& chosen) { return chosen && sameBook(*chosen, *item); });
  // The mark the user sees decides; without a cell the list does.
  const bool wasChosen = cell ? cell->isSelected() : found != list.end();
  if (wasChosen) {
    if (cell) cell->setIsSelected(false);
    if (found != list.end()) list.erase(found);
  } else {
    if (cell) cell->setIsSelected(true);
    // Marked now but already in the list: adding it again would store the book twice.
    if (found != list.end()) return;
    list.push_back(item);
  }
  selectedDic_->setListForKey(currentIndexPath_, std::move(list));
}

// The press enlarges the cell when it begins and starts edit mode only when the finger lifts, with
// the pressed book as the first one chosen.
void QVBSExpandGroupController::handleLongPress(pf::ui::LongPressGestureRecognizer* press) {
  if (!press || editing_ || !collectionView_) return;
  using State = pf::ui::GestureRecognizerState;
  switch (press->state()) {
    case State::Began: {
      pressedIndexPath_ = collectionView_->indexPathForItemAtPoint(press->locationInView(collectionView_.get()));
      pressedCell_ = pressedIndexPath_ ? pf::cast<QVCollectionCell>(collectionView_->cellForItemAtIndexPath(*pressedIndexPath_))
                                       : nullptr;
      if (auto cell = pressedCell_) {
        pf::ui::View::animateWithDuration_animations(kPressDuration, [cell] {
          cell->setTransform(pf::gfx::AffineTransform::makeScale(kPressScale, kPressScale));
        });
      }
      break;
    }
    case State::Ended: {
      // The pressed cell and path are taken out of the members first, so the next press starts
      // from nothing.
      auto cell = std::move(pressedCell_);
      const auto path = pressedIndexPath_;
      pressedIndexPath_.reset();
      if (!cell || !path || path->row < 0 || static_cast<size_t>(path->row) >= booksArray_.size()) return;
      cell->setTransform(pf::gfx::AffineTransform::identity());
      setLongPressEditing(true);
      cell->setIsSelected(true);
      if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
      const auto& item = booksArray_[static_cast<size_t>(path->row)];
      Items list = selectedDic_->listForKey(currentIndexPath_);
      // The book may already be chosen from before, and the list must not hold it twice.
      if (!chosenInGroup(*item)) list.push_back(item);
      selectedDic_->setListForKey(currentIndexPath_, std::move(list));
      break;
    }
    case State::Cancelled:
    case State::Failed:
      // A press that does not complete puts the cell back to its normal size and leaves edit mode
      // off.
      if (pressedCell_) pressedCell_->setTransform(pf::gfx::AffineTransform::identity());
      pressedCell_ = nullptr;
      pressedIndexPath_.reset();
      break;
    default:
      break;
  }
}

void QVBSExpandGroupController::setLongPressEditing(bool editing) {
  editing_ = editing;
  showOperationView(editing);
  // Only cells on screen are reached here; the others take editing_ when the grid asks for them.
  for (const auto& visible : collectionView_->visibleCells()) {
    if (auto cell = pf::cast<QVCollectionCell>(visible)) cell->setEditing(editing);
  }
}

// Tells the delegate which kind of close this is, and does not remove the view itself. An edit or
// a deletion comes before reading, because in that case the delegate must get the selection too;
// without either the group is simply dismissed.
void QVBSExpandGroupController::closeGroup() {
  showOperationView(false);
  auto delegate = delegate_.lock();
  if (!delegate) return;
  if (editing_ || isDeleted_) {
    delegate->editedGroupCollectionView_selectedDictionary(*this, selectedDic_);
  } else if (isOpenedRead_) {
    delegate->refreshGroupCollectionView(*this);
  } else {
    delegate->dismissGroupCollectionView_selectedDictionary(*this, selectedDic_);
  }
}

// -- Bottom bar.

void QVBSExpandGroupController::showOperationView(bool show) {
  if (!show) {
    hidenOperationView();
    return;
  }
  // One bar at a time: a second one would also shrink the grid a second time when its animation
  // ends.
  if (operationView_) return;
  const pf::Rect b = view()->bounds();
  operationView_ = QVBSMakeOperationBar(makeRect(0, b.height(), b.width(), 0), self<QVBSExpandGroupController>(),
                                        pf::ui::Action(&QVBSExpandGroupController::deleteButtonClicked),
                                        pf::ui::Action(&QVBSExpandGroupController::moveButtonClicked));
  view()->addSubview(operationView_);
  auto bar = operationView_;
  auto grid = collectionView_;
  const double w = b.width(), h = b.height();
  pf::ui::View::animateWithDuration_animations_completion(
      kOpenDuration, [bar, w, h] { bar->setFrame(makeRect(0, h - kOperationHeight, w, kOperationHeight)); },
      [weakGrid = pf::Weak<pf::ui::CollectionView>(grid)](bool) {
        auto grid = weakGrid.lock();
        if (!grid) return;
        pf::Rect f = grid->frame();
        // The grid gives up the bar's height once the bar is in place, so its last books are not
        // covered; the result does not go below zero.
        f.size.height = std::max(0.0, f.height() - kOperationHeight);
        grid->setFrame(f);
      });
}

void QVBSExpandGroupController::hidenOperationView() {
  // Emptied at once, so showOperationView can build a new bar while the old one is still sliding
  // out. With no bar, the animation still sets the tab bar's transparency back.
  auto bar = std::move(operationView_);
  auto* tabs = UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController(*this);
  const double w = view()->bounds().width(), h = view()->bounds().height();
  pf::ui::View::animateWithDuration_animations_completion(
      kOpenDuration,
      [tabs, bar, w, h] {
        if (tabs) tabs->setTabBarTransparent(false);
        if (bar) bar->setFrame(makeRect(0, h, w, 0));
      },
      // Weak: the completion waits in the bar's own layer.
      [weakBar = pf::Weak<pf::ui::View>(bar)](bool) {
        if (auto gone = weakBar.lock()) gone->removeFromSuperview();
      });
}

void QVBSExpandGroupController::deleteButtonClicked(pf::ui::Control*) {
  // Counts the books of the whole selection, so an empty one brings up no question.
  if (!selectedDic_ || selectedDic_->numberOfBooks() == 0) return;
  auto alert = pf::ui::AlertView::alert(pf::String(""), pf::String(kDeleteSelectionMessage),
                                        weakSelf<QVBSExpandGroupController>(), pf::String("取消"),
                                        {pf::String("删除")});
  alert->setTag(kDeleteSelectionAlertTag);
  alert->show();
}

void QVBSExpandGroupController::moveButtonClicked(pf::ui::Control*) {
  if (!editing_ || !selectedDic_ || selectedDic_->numberOfBooks() == 0) return;
  auto picker = QVBSGroupCollectionController::controller();
  picker->setBooksArray(groupedArray_);
  // The picker gets the chosen books from the whole selection, not just those under this group's
  // key.
  picker->setSelectedBooksArray(selectedDic_->allBooks());
  picker->setDelegate(pf::Weak<QVBSGroupCollectionControllerDelegate>(self<QVBSExpandGroupController>()));
  presentViewController_animated_completion(pf::ui::NavigationController::withRoot(picker), true, nullptr);
}

void QVBSExpandGroupController::refreshBookShelfWhenCreateNewGroup(const pf::Ref<QVBSBook>& group) {
  // Called when the picker has made a new group: this panel goes, and listeners get the new group
  // as the notification's object.
  view()->removeFromSuperview();
  pf::NotificationCenter::defaultCenter()->postNotificationName(kMoveGroupedSeccessNotification, group);
}

// -- Deleting.

void QVBSExpandGroupController::deleteCollectionCell(pf::ui::CollectionViewCell& cell) {
  if (!collectionView_) return;
  // Remembered until the alert is answered. A cell the grid does not know gives no path, and then
  // nothing is asked.
  deleteIndexPath_ = collectionView_->indexPathForCell(cell);
  if (!deleteIndexPath_) return;
  auto alert = pf::ui::AlertView::alert(pf::String(""), pf::String(kDeleteBookMessage),
                                        weakSelf<QVBSExpandGroupController>(), pf::String("取消"),
                                        {pf::String("删除")});
  alert->setTag(kDeleteBookAlertTag);
  alert->show();
}

void QVBSExpandGroupController::alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) {
  // Several alerts report here and are told apart by their tags. The expired and paid ones get the
  // index itself; for the two deletions only index 1, the delete button, counts.
  if (alert.tag() == kExpiredAlertTag) {
    expiredAlertClicked(index);
    return;
  }
  if (alert.tag() == kPaidAlertTag) {
    paidAlertClicked(index);
    return;
  }
  if (index != 1) return;
  if (alert.tag() == kDeleteBookAlertTag) {
    deleteMarkedBook();
  } else if (alert.tag() == kDeleteSelectionAlertTag) {
    deleteSelectedBooks();
  }
}

// Takes the marked book out of the selection, the array and the grid at once, then asks for its
// row to be deleted. The path is checked again because the books may have changed while the alert
// was open.
void QVBSExpandGroupController::deleteMarkedBook() {
  if (!deleteIndexPath_ || deleteIndexPath_->row < 0 || static_cast<size_t>(deleteIndexPath_->row) >= booksArray_.size()) {
    return;
  }
  const IndexPath path = *deleteIndexPath_;
  auto item = booksArray_[static_cast<size_t>(path.row)];
  if (!item->eBook()) return;
  bool wasChosen = false;
  if (selectedDic_) {
    if (const auto* entry = selectedDic_->entryForKey(currentIndexPath_); entry && entry->isList) {
      // Works on a copy, because setListForKey replaces the list that entry points into.
      Items list = entry->list;
      auto found = std::find_if(list.begin(), list.end(),
                                [&](const pf::Ref<QVBSBook>& chosen) { return chosen && sameBook(*chosen, *item); });
      if (found != list.end()) {
        list.erase(found);
        wasChosen = true;
      }
      selectedDic_->setListForKey(currentIndexPath_, std::move(list));
    }
  }
  // The array shrinks before the grid is told, so the count the grid asks for is already the new
  // one.
  booksArray_.erase(booksArray_.begin() + path.row);
  collectionView_->deleteItemsAtIndexPaths({path});
  // The row goes on the shelf's queue, behind any write of the shelf asked
  // for before; the grid lets the book go at once. A book whose row stays
  // comes back with the group read again, chosen as it was.
  pf::Weak<QVBSExpandGroupController> weak = weakSelf<QVBSExpandGroupController>();
  // A plain id is passed on, since the items may have been rebuilt by the time the deletion
  // reports.
  const int rowId = item->eBook()->_id();
  QVBSDeleteBooksFromShelfInBackground({item->eBook()}, [weak, rowId, wasChosen](const std::vector<pf::Ref<QVEBook>>& deleted) {
    auto me = weak.lock();
    if (!me) return;
    // Only one book was asked for, so any entry means that it is gone. The flag makes closeGroup
    // report an edit.
    if (!deleted.empty()) {
      me->isDeleted_ = true;
      return;
    }
    // Closed meanwhile: the shelf read itself behind the delete.
    if (!me->view()->superview()) return;
    me->refreshBooksArrayInBackground([rowId, wasChosen](QVBSExpandGroupController& shown) {
      if (wasChosen) shown.chooseBookAgain(rowId);
    });
  });
  // With its last book gone the group closes without waiting for the database. The delegate
  // receives a new, empty selection.
  if (!booksArray_.empty()) return;
  isDeleted_ = true;
  selectedDic_ = QVBSSelection::selection();
  view()->removeFromSuperview();
  if (auto delegate = delegate_.lock()) delegate->editedGroupCollectionView_selectedDictionary(*this, selectedDic_);
}

// Puts a book that could not be deleted back into the selection, finding it by row id among the
// rebuilt items. Outside edit mode, or when the book is no longer in the group, nothing happens.
void QVBSExpandGroupController::chooseBookAgain(int rowId) {
  if (!editing_ || !collectionView_) return;
  if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
  for (size_t i = 0; i < booksArray_.size(); ++i) {
    const auto& item = booksArray_[i];
    if (!item->eBook() || item->eBook()->_id() != rowId) continue;
    Items list = selectedDic_->listForKey(currentIndexPath_);
    if (!chosenInGroup(*item)) list.push_back(item);
    selectedDic_->setListForKey(currentIndexPath_, std::move(list));
    const IndexPath path = IndexPath::forItem_inSection(static_cast<int64_t>(i), 0);
    // A book off screen has no cell; it gets its mark from chosenInGroup once it is filled.
    if (auto cell = pf::cast<QVCollectionCell>(collectionView_->cellForItemAtIndexPath(path))) cell->setIsSelected(true);
    return;
  }
}

void QVBSExpandGroupController::deleteSelectedBooks() {
  if (!selectedDic_) return;
  // The books are collected before removeAll empties the selection. They may come from elsewhere
  // on the shelf, in which case nothing in this grid matches them.
  std::vector<pf::Ref<QVEBook>> books;
  for (const auto& item : selectedDic_->allBooks()) {
    if (item && item->eBook()) books.push_back(item->eBook());
  }
  // The chosen books leave the grid at once; their rows go on the shelf's
  // queue and the group is read there after them, so a book that could not
  // go shows again and the window never waits for the transaction.
  std::erase_if(booksArray_, [&](const pf::Ref<QVBSBook>& shown) {
    return std::any_of(books.begin(), books.end(), [&](const pf::Ref<QVEBook>& book) {
      return shown->eBook() && book->_id() == shown->eBook()->_id();
    });
  });
  if (collectionView_) collectionView_->reloadData();
  selectedDic_->removeAll();
  // No callback is needed: the read queued right after it shows which books are left.
  QVBSDeleteBooksFromShelfInBackground(std::move(books), nullptr);
  refreshBooksArrayInBackground([](QVBSExpandGroupController& shown) {
    // Reports an edit only when the read found no books left; otherwise the group stays open. The
    // block is skipped if a later read has replaced this one.
    if (!shown.booksArray_.empty()) return;
    if (auto delegate = shown.delegate_.lock()) {
      delegate->editedGroupCollectionView_selectedDictionary(shown, shown.selectedDic_);
    }
  });
}

// -- The name.

void QVBSExpandGroupController::fadeClearButton(double alpha) {
  // The animation holds the button itself, which may be null before the panel is built.
  auto button = clearButton_;
  pf::ui::View::animateWithDuration_animations(kOpenDuration, [button, alpha] {
    if (button) button->setAlpha(alpha);
  });
}

void QVBSExpandGroupController::clearContent(pf::ui::Control*) {
  if (textView_) textView_->setText(pf::String(""));
}

std::optional<bool> QVBSExpandGroupController::textFieldShouldBeginEditing(pf::ui::TextField&) {
  fadeClearButton(1);
  return true;
}

void QVBSExpandGroupController::textFieldDidEndEditing(pf::ui::TextField&) {
  // However the editing ends, the clear button goes with it.
  fadeClearButton(0);
}

// Return has three ends: an empty or unchanged name closes the keyboard and keeps the stored name,
// a name already taken keeps it open, and any other name is saved.
std::optional<bool> QVBSExpandGroupController::textFieldShouldReturn(pf::ui::TextField& field) {
  fadeClearButton(0);
  const pf::String text = field.text();
  if (text.isEmpty() || !bsBook_ || text == bsBook_->groupName().value_or(pf::String(""))) {
    field.resignFirstResponder();
    return true;
  }
  auto db = QVDatabaseManager::defaultManager();
  // The group's present name was dealt with above, so this search does not stumble over its own
  // row.
  if (db->getModelWithModelClass_name(*pf::classFor<QVEBookGroup>(), text.utf8())) {
    // Another group's name: the keyboard stays with the text.
    return false;
  }
  field.resignFirstResponder();
  renameGroup(text);
  return true;
}

// Stores the new name and has the shelf refreshed. bsBook_ must be set, which
// textFieldShouldReturn has checked.
void QVBSExpandGroupController::renameGroup(const pf::String& name) {
  auto db = QVDatabaseManager::defaultManager();
  auto group = pf::cast<QVEBookGroup>(db->getModelWithModelClass_modelId(
      *pf::classFor<QVEBookGroup>(), pf::Value(pf::format("%d", bsBook_->groupId()))));
  if (group) {
    group->setName(name);
    // Renaming counts as using the group, so its place on the shelf may change, just as it may
    // after reading.
    group->setLastOperaTime(pf::Date::now().timeIntervalSince1970());
    if (!db->updateModelWithModelObject(group)) pf::logWarning(kLog, "group %d not renamed", bsBook_->groupId());
  }
  // The selection is keyed by places on the shelf, which the new time can shift, so it is emptied
  // before the shelf refreshes. This happens even if the row was missing or not updated.
  if (selectedDic_) selectedDic_->removeAll();
  if (auto delegate = delegate_.lock()) delegate->refreshGroupCollectionView(*this);
}
