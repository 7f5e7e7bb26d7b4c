// The shelf screen's edit mode: entering and leaving it, choosing books and
// groups (one by one or all at once), the bottom bar with its delete and
// move, an item's delete mark with its confirmation, and the answers to an
// opened group that reports back.
//
// Title numbers count chosen books: a single book one, a group's entry by
// the number of its chosen books, so the count reads the same whichever way
// the books were chosen.
#include <algorithm>

#include "app/frame/qv_main_tab_bar_controller.h"
#include "bookshelf/qv_bs_book_deletion.h"
#include "bookshelf/qv_bs_book_download.h"
#include "bookshelf/qv_bs_operation_bar.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "foundation/qv_font.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "platform/core/logger.h"
#include "ui/qv_alert_view.h"

using pf::makeRect;
using pf::ui::IndexPath;

namespace {

constexpr const char* kLog = "QVBSViewController";
constexpr double kFadeDuration = 0.25;
constexpr double kPressScale = 1.1;
constexpr double kPressDuration = 0.3;
constexpr const char* kPushToCleanAction = "pushToClean";

QVMainTabBarController* tabBarOf(pf::ui::ViewController& screen) {
  return UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController(screen);
}

}  // namespace

// -- Entering and leaving.

void QVBSViewController::setEditing(bool editing) {
  const bool entering = editing && !editing_;
  const bool leaving = !editing && editing_;
  editing_ = editing;
  // Select-all ends with edit mode, however it ends: the next edit mode
  // starts with nothing shown chosen, as nothing is.
  if (!editing) isSelectedAll_ = false;
  buildBarButtons();
  if (layout_) layout_->setIsHidenAddItem(editing);
  // Edit mode takes the strip's room for the grid; leaving it gives the
  // room back as it was, rather than waiting for a pull past the top.
  if (entering) showViewBeforeEditing_ = isShowView_;
  if (editing && isShowView_ && collectionView_) {
    slideGrid(false);
  } else if (leaving && showViewBeforeEditing_ && collectionView_) {
    slideGrid(true);
  }
  if (editing) {
    changedNavigationTitleText(pf::String("请选择"));
    showOperationView(true);
  } else {
    clearSelectedData();
    changedNavigationTitleText(pf::String("书架"));
    showOperationView(false);
  }
  if (!collectionView_) return;
  for (const auto& visible : collectionView_->visibleCells()) {
    if (auto cell = pf::cast<QVCollectionCell>(visible)) {
      cell->setEditing(editing);
    } else if (auto group = pf::cast<QVCollectionGroupCell>(visible)) {
      group->setEditing(editing);
    }
  }
  fadeAddItem();
}

void QVBSViewController::changeEditing(pf::ui::Control*) {
  isSelectedAll_ = false;
  setEditing(!editing_);
}

void QVBSViewController::buildBarButtons() {
  if (!navigationView_) return;
  const auto subviews = navigationView_->subviews();  // a copy: removing changes the list
  for (const auto& subview : subviews) {
    if (pf::cast<pf::ui::Button>(subview)) subview->removeFromSuperview();
  }
  if (!editing_) {
    for (const auto& button : {cloudButton_, positionButton_, moreButton_}) {
      if (button) navigationView_->addSubview(button);
    }
    return;
  }
  auto textButton = [this](const char* title, const pf::Rect& frame, const pf::ui::Action& action) {
    auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle_forState(pf::String(title), pf::ui::ControlStateNormal);
    button->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
    button->titleLabel()->setFont(QVFont::systemFontOfSize(17));
    button->setExclusiveTouch(true);
    button->addTarget_action_forControlEvents(self<QVBSViewController>(), action, pf::ui::ControlEventTouchUpInside);
    navigationView_->addSubview(button);
    return button;
  };
  allButton_ = textButton(isSelectedAll_ ? "取消全选" : "全选", makeRect(10, 20, 70, 44),
                          pf::ui::Action(&QVBSViewController::selectAll));
  cancelButton_ = textButton("取消", makeRect(270, 20, 40, 44), pf::ui::Action(&QVBSViewController::changeEditing));
}

void QVBSViewController::fadeAddItem() {
  if (!collectionView_) return;
  const double alpha = editing_ ? 0 : 1;
  for (const auto& visible : collectionView_->visibleCells()) {
    if (pf::cast<QVCollectionCell>(visible) || pf::cast<QVCollectionGroupCell>(visible)) continue;
    auto tile = visible;
    pf::ui::View::animateWithDuration_animations(kFadeDuration, [tile, alpha] { tile->setAlpha(alpha); });
  }
}

void QVBSViewController::clearSelectedData() {
  if (selectedDic_) selectedDic_->removeAll();
}

// -- The bottom bar.

void QVBSViewController::showOperationView(bool show) {
  if (!show) {
    hidenOperationView();
    if (auto* tabs = tabBarOf(*this)) tabs->hidesTabBar_animated(false, true);
    return;
  }
  isShowOperation_ = true;
  if (operationView_) return;
  const pf::Rect b = view()->bounds();
  operationView_ = QVBSMakeOperationBar(makeRect(0, b.height(), b.width(), kOperationHeight), self<QVBSViewController>(),
                                        pf::ui::Action(&QVBSViewController::deleteButtonClicked),
                                        pf::ui::Action(&QVBSViewController::moveButtonClicked));
  view()->addSubview(operationView_);
  auto bar = operationView_;
  auto* tabs = tabBarOf(*this);
  const double top = b.height() - kOperationHeight;
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  pf::ui::View::animateWithDuration_animations_completion(
      kFadeDuration,
      [tabs, bar, top] {
        if (tabs) tabs->setTabBarTransparent(true);
        pf::Rect f = bar->frame();
        f.origin.y = top;
        bar->setFrame(f);
      },
      [weak](bool) {
        auto me = weak.lock();
        if (!me || !me->isShowOperation_) return;
        if (auto* tabs = tabBarOf(*me)) tabs->hidesTabBar_animated(true, true);
      });
}

void QVBSViewController::hidenOperationView() {
  isShowOperation_ = false;
  auto bar = std::move(operationView_);
  auto* tabs = tabBarOf(*this);
  const double bottom = view()->bounds().height();
  pf::ui::View::animateWithDuration_animations_completion(
      kFadeDuration,
      [tabs, bar, bottom] {
        if (tabs) tabs->setTabBarTransparent(false);
        if (!bar) return;
        pf::Rect f = bar->frame();
        f.origin.y = bottom;
        bar->setFrame(f);
      },
      // Weak: the completion waits in the bar's own layer.
      [weakBar = pf::Weak<pf::ui::View>(bar)](bool) {
        if (auto gone = weakBar.lock()) gone->removeFromSuperview();
      });
}

void QVBSViewController::moveButtonClicked(pf::ui::Control*) {
  if (!selectedDic_ || selectedDic_->numberOfBooks() == 0) return;
  auto picker = QVBSGroupCollectionController::controller();
  picker->setBooksArray(booksGroupArray_);
  picker->setDelegate(pf::Weak<QVBSGroupCollectionControllerDelegate>(self<QVBSViewController>()));
  picker->setSelectedBooksArray(selectedDic_->allBooks());
  presentViewController_animated_completion(pf::ui::NavigationController::withRoot(picker), true, nullptr);
}

namespace {

// An alert of edit mode whose buttons come back to the screen with its tag.
void showEditingAlert(const pf::Weak<QVBSViewController>& screen, int tag, pf::Ref<QVAlertView> alert) {
  alert->setTag(tag);
  alert->setAlertClickBlock([screen](QVAlertView& shown, int64_t index) {
    if (auto me = screen.lock()) me->editingAlertView_clickedButtonAtIndex(shown, index);
  });
  alert->show();
}

pf::Ref<QVAlertView> plainAlert(const char* title, const char* message, const char* confirm) {
  return QVAlertView::alertWithTitle_message_cancelButtonTitle_otherButtonTitles(
      pf::String(title), pf::String(message), pf::String("取消"), {pf::String(confirm)});
}

}  // namespace

void QVBSViewController::deleteButtonClicked(pf::ui::Control*) {
  if (!selectedDic_ || selectedDic_->numberOfBooks() == 0) return;
  showEditingAlert(weakSelf<QVBSViewController>(), kDeleteSelectionAlertTag,
                   plainAlert("", kDeleteSelectionMessage, "删除"));
}

// -- Touches.

std::optional<bool> QVBSViewController::gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                                           const pf::ui::Touch& touch) {
  if (&recognizer != tapGesture_.get()) return true;
  // The delete marks of the cells take their own touches.
  const auto touched = touch.view.lock();
  for (const pf::ui::View* v = touched.get(); v != nullptr && v != collectionView_.get(); v = v->superview()) {
    if (dynamic_cast<const pf::ui::Control*>(v) != nullptr) return false;
  }
  return true;
}

void QVBSViewController::handleLongPress(pf::ui::LongPressGestureRecognizer* press) {
  if (!press || editing_ || !collectionView_) return;
  const auto path = collectionView_->indexPathForItemAtPoint(press->locationInView(collectionView_.get()));
  if (!isLongRecognized_ && !path) return;
  using State = pf::ui::GestureRecognizerState;
  switch (press->state()) {
    case State::Began: {
      pressedIndexPath_ = path;
      pressedCell_ = path ? collectionView_->cellForItemAtIndexPath(*path) : nullptr;
      if (!pressedCell_) break;
      auto cell = pressedCell_;
      pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
      pf::ui::View::animateWithDuration_animations_completion(
          kPressDuration, [cell] { cell->setTransform(pf::gfx::AffineTransform::makeScale(kPressScale, kPressScale)); },
          [weak](bool) {
            if (auto me = weak.lock()) me->isLongRecognized_ = true;
          });
      break;
    }
    case State::Ended: {
      isLongRecognized_ = false;
      auto cell = std::move(pressedCell_);
      const auto pressed = pressedIndexPath_;
      pressedIndexPath_.reset();
      if (cell) cell->setTransform(pf::gfx::AffineTransform::identity());
      setEditing(true);
      saveClickWithAction(std::string(kPushToCleanAction));
      auto book = pf::cast<QVCollectionCell>(cell);
      if (!book) break;
      book->setIsSelected(true);
      if (pressed && pressed->row >= 0 && static_cast<size_t>(pressed->row) < booksArray_.size()) {
        if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
        selectedDic_->setItemForKey(*pressed, booksArray_[static_cast<size_t>(pressed->row)]);
        setTitleNumber(selectedDic_->numberOfBooks());
      }
      break;
    }
    case State::Cancelled:
    case State::Failed:
      isLongRecognized_ = false;
      if (pressedCell_) pressedCell_->setTransform(pf::gfx::AffineTransform::identity());
      pressedCell_ = nullptr;
      pressedIndexPath_.reset();
      break;
    default:
      break;
  }
}

void QVBSViewController::tapItemInEditMode(const IndexPath& path) {
  if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
  if (path.row < 0 || static_cast<size_t>(path.row) >= booksArray_.size()) return;  // the add tile
  const auto& item = booksArray_[static_cast<size_t>(path.row)];
  if (item->isGrouped()) {
    showOperationView(false);
    showCollectionGroupView(path);
    return;
  }
  auto cell = pf::cast<QVCollectionCell>(collectionView_->cellForItemAtIndexPath(path));
  const bool chosen = cell ? cell->isSelected() : selectedDic_->entryForKey(path) != nullptr;
  if (chosen) {
    if (cell) cell->setIsSelected(false);
    selectedDic_->removeKey(path);
  } else {
    if (cell) cell->setIsSelected(true);
    selectedDic_->setItemForKey(path, item);
  }
  setTitleNumber(selectedDic_->numberOfBooks());
}

void QVBSViewController::selectAll(pf::ui::Control* sender) {
  isSelectedAll_ = !isSelectedAll_;
  auto button = sender ? pf::cast<pf::ui::Button>(sender->self<pf::ui::Control>()) : allButton_;
  if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
  selectedDic_->removeAll();
  int total = 0;
  if (isSelectedAll_) {
    for (size_t i = 0; i < booksArray_.size(); ++i) {
      const auto& item = booksArray_[i];
      const IndexPath key = IndexPath::forItem_inSection(static_cast<int64_t>(i), 0);
      if (!item->isGrouped()) {
        selectedDic_->setItemForKey(key, item);
        ++total;
        continue;
      }
      QVBSSelection::Items books;
      for (const auto& book : item->booksArray()) books.push_back(QVBSBook::bsBookWithEBook(book));
      total += static_cast<int>(books.size());
      selectedDic_->setListForKey(key, std::move(books));
    }
  }
  if (button) button->setTitle_forState(pf::String(isSelectedAll_ ? "取消全选" : "全选"), pf::ui::ControlStateNormal);
  for (const auto& visible : collectionView_->visibleCells()) {
    if (auto cell = pf::cast<QVCollectionCell>(visible)) {
      cell->setIsSelected(isSelectedAll_);
    } else if (auto group = pf::cast<QVCollectionGroupCell>(visible)) {
      group->setBannerNumber(isSelectedAll_ && group->bsBook() ? static_cast<int>(group->bsBook()->booksArray().size()) : 0);
    }
  }
  setTitleNumber(total);
}

// -- Deleting.

void QVBSViewController::cancelDownloadWhenDelete(const pf::Ref<QVEBook>& book) { QVBSStopDownload(book); }

void QVBSViewController::deleteCollectionCell(pf::ui::CollectionViewCell& cell) {
  if (!collectionView_) return;
  deleteIndexPath_ = collectionView_->indexPathForCell(cell);
  if (!deleteIndexPath_ || deleteIndexPath_->row < 0 || static_cast<size_t>(deleteIndexPath_->row) >= booksArray_.size()) {
    return;
  }
  const auto& item = booksArray_[static_cast<size_t>(deleteIndexPath_->row)];
  const auto me = weakSelf<QVBSViewController>();
  if (!item->isGrouped()) {
    showEditingAlert(me, kDeleteBookAlertTag, plainAlert("提示", kDeleteBookMessage, "确定"));
  } else if (item->groupId() == QVBSBook::kUngroupedGroupId) {
    showEditingAlert(me, kDeleteUngroupedAlertTag, plainAlert("提示", kDeleteUngroupedMessage, "确定"));
  } else {
    // The block is set by showEditingAlert, which keeps the tag with it.
    showEditingAlert(me, kDeleteGroupAlertTag,
                     UIAlertView_Checkbox::alertViewContainCheckboxUseBlock_title_message_cancelButtonTitle_positiveButtonTitle_checkboxTitle(
                         nullptr, pf::String("提示"), pf::String(kDeleteGroupMessage), pf::String("取消"),
                         pf::String("确定"), pf::String(kDeleteGroupBooksCheckbox)));
  }
}

void QVBSViewController::editingAlertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) {
  const int tag = static_cast<int>(alert.tag());
  if (tag == kDeleteSelectionAlertTag) {
    if (index == 1 && selectedDic_ && !selectedDic_->isEmpty()) {
      deleteSelection();
    } else if (index == 0) {
      initGroupBooksArray();
      fadeAddItem();
    }
    return;
  }
  if (index != 1) return;
  bool withGroupBooks = false;
  if (tag == kDeleteGroupAlertTag) {
    auto box = UIAlertView_Checkbox::checkboxOfAlert(alert);
    withGroupBooks = box && box->isChecked();
  }
  deleteMarkedItem(tag, withGroupBooks);
}

void QVBSViewController::deleteSelection() {
  std::vector<pf::Ref<QVEBook>> books;
  for (const auto& item : selectedDic_->allBooks()) {
    if (item && item->eBook()) books.push_back(item->eBook());
  }
  setEditing(false);
  // The rows go on the shelf's queue and the shelf is read there after
  // them: a delete of every book of a long shelf leaves nothing to wait for
  // here, and an action asked for meanwhile runs after this one.
  QVBSDeleteBooksFromShelfInBackground(std::move(books), nullptr);
  refreshBookShelfInBackground();
}

void QVBSViewController::removeItemAt(const IndexPath& path) {
  booksArray_.erase(booksArray_.begin() + path.row);
  if (collectionView_) collectionView_->deleteItemsAtIndexPaths({path});
}

void QVBSViewController::chooseBookAgain(int rowId) {
  if (!editing_) return;
  if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
  for (size_t i = 0; i < booksArray_.size(); ++i) {
    const auto& item = booksArray_[i];
    if (item->isGrouped() || !item->eBook() || item->eBook()->_id() != rowId) continue;
    const IndexPath path = IndexPath::forItem_inSection(static_cast<int64_t>(i), 0);
    selectedDic_->setItemForKey(path, item);
    if (auto cell = pf::cast<QVCollectionCell>(collectionView_->cellForItemAtIndexPath(path))) cell->setIsSelected(true);
    setTitleNumber(selectedDic_->numberOfBooks());
    return;
  }
}

void QVBSViewController::letGroupGoInBackground(int groupId) {
  const double now = pf::Date::now().timeIntervalSince1970();
  QVBSShelfQueue()->async([groupId, now] {
    // One statement in one transaction: a group is emptied whole or not at
    // all, and only the books' group and time are written, so a download's
    // or the reader's later write of the rest of a row stands.
    const bool committed = QVPerformInTransaction([&] {
      return QVDatabaseManager::defaultManager()->ungroupEBooksOfGroup(groupId, now,
                                                                       [](int) { QVBSShelfWriteStep("row"); });
    });
    if (!committed) {
      pf::logWarning(kLog, "group %d not emptied; its books stay in it", groupId);
      return;
    }
    QVBSShelfWriteStep("committed");
  });
}

void QVBSViewController::deleteMarkedItem(int tag, bool withGroupBooks) {
  if (!deleteIndexPath_ || deleteIndexPath_->row < 0 || static_cast<size_t>(deleteIndexPath_->row) >= booksArray_.size()) {
    return;
  }
  const IndexPath path = *deleteIndexPath_;
  const auto item = booksArray_[static_cast<size_t>(path.row)];
  if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
  if (tag == kDeleteUngroupedAlertTag || (tag == kDeleteGroupAlertTag && withGroupBooks)) {
    selectedDic_->removeAll();
    setTitleNumber(0);
    removeItemAt(path);
    // Every book of the item, on the shelf's queue. A book that could not
    // go keeps its item, with what is left of it, once the shelf is read
    // again.
    const size_t count = item->booksArray().size();
    pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
    QVBSDeleteBooksFromShelfInBackground(item->booksArray(), [weak, count](const std::vector<pf::Ref<QVEBook>>& deleted) {
      auto screen = weak.lock();
      if (screen && deleted.size() != count) screen->refreshBookShelfInBackground();
    });
  } else if (tag == kDeleteGroupAlertTag) {
    selectedDic_->removeAll();
    setTitleNumber(0);
    removeItemAt(path);
    letGroupGoInBackground(item->groupId());
    // Read on the queue behind the write: the books show again among the
    // ungrouped ones, or, when the group could not be emptied, in it.
    refreshBookShelfInBackground();
  } else if (tag == kDeleteBookAlertTag) {
    if (!item->eBook()) return;
    // The rows after the deleted one move up by one, and so do their keys.
    const auto entries = selectedDic_->entries();
    const auto* own = selectedDic_->entryForKey(path);
    const bool wasChosen = own != nullptr && !own->isList;
    selectedDic_->removeAll();
    for (const auto& [key, entry] : entries) {
      if (key.row == path.row) continue;
      const IndexPath moved = key.row > path.row ? IndexPath::forItem_inSection(key.row - 1, key.section) : key;
      if (entry.isList) {
        selectedDic_->setListForKey(moved, entry.list);
      } else {
        selectedDic_->setItemForKey(moved, entry.item);
      }
    }
    if (auto cell = pf::cast<QVCollectionCell>(collectionView_->cellForItemAtIndexPath(path))) cell->setIsSelected(false);
    setTitleNumber(selectedDic_->numberOfBooks());
    removeItemAt(path);
    // On the shelf's queue, behind any bulk write asked for before: the
    // window keeps answering while it waits. A book whose row stays comes
    // back with the shelf read again, chosen as it was.
    pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
    const int rowId = item->eBook()->_id();
    QVBSDeleteBooksFromShelfInBackground(
        {item->eBook()}, [weak, rowId, wasChosen](const std::vector<pf::Ref<QVEBook>>& deleted) {
          auto screen = weak.lock();
          if (!screen || !deleted.empty()) return;
          screen->refreshBookShelfInBackground([rowId, wasChosen](QVBSViewController& shown) {
            if (wasChosen) shown.chooseBookAgain(rowId);
          });
        });
  }
  initGroupBooksArray();
  if (booksArray_.empty()) setEditing(false);
}

// -- An opened group reports back.

void QVBSViewController::editedGroupCollectionView_selectedDictionary(QVBSExpandGroupController& controller,
                                                                      const pf::Ref<QVBSSelection>& selection) {
  auto keep = controller.self<QVBSExpandGroupController>();
  removeOpenedGroup(&controller);
  // The group is closed: nothing is shown over the shelf any more.
  isDisplayGrouped_ = false;
  // A group that lost its last book hands back a fresh selection; the
  // choices made in other groups stand in the one the shelf shares, and
  // the refresh below finds them again where their groups moved to.
  if (!selectedDic_) selectedDic_ = selection;
  setEditing(true);
  setTitleNumber(selectedDic_ ? selectedDic_->numberOfBooks() : 0);
  // The shelf as the group left it, read on the shelf's queue behind the
  // group's own deletes: a group that lost its last book may have emptied
  // the shelf, and edit mode over nothing ends.
  refreshBookShelfInBackground([](QVBSViewController& shown) {
    if (shown.booksArray_.empty()) shown.setEditing(false);
    shown.setTitleNumber(shown.selectedDic_ ? shown.selectedDic_->numberOfBooks() : 0);
  });
}

void QVBSViewController::dismissGroupCollectionView_selectedDictionary(QVBSExpandGroupController& controller,
                                                                       const pf::Ref<QVBSSelection>& selection) {
  auto keep = controller.self<QVBSExpandGroupController>();
  removeOpenedGroup(&controller);
  isDisplayGrouped_ = false;
  if (!editing_) {
    if (auto* tabs = tabBarOf(*this)) tabs->hidesTabBar_animated(false, true);
  }
  selectedDic_ = selection;
  setTitleNumber(selectedDic_ ? selectedDic_->numberOfBooks() : 0);
  // A borrowed book returned from the group changed the shelf without
  // editing; closing outside edit mode leaves no choice to keep in place.
  if (!editing_) refreshBookShelf();
  if (!currentIndexPath_ || !collectionView_) return;
  if (auto group = pf::cast<QVCollectionGroupCell>(collectionView_->cellForItemAtIndexPath(*currentIndexPath_))) {
    group->setBannerNumber(selectedDic_ ? static_cast<int>(selectedDic_->listForKey(*currentIndexPath_).size()) : 0);
  }
}

void QVBSViewController::refreshGroupCollectionView(QVBSExpandGroupController& controller) {
  auto keep = controller.self<QVBSExpandGroupController>();
  removeOpenedGroup(&controller);
  isDisplayGrouped_ = false;
  if (!editing_) {
    if (auto* tabs = tabBarOf(*this)) tabs->hidesTabBar_animated(false, true);
  }
  refreshBookShelf();
}
