// QVBSGroupCollectionController: where chosen shelf books are moved to. It
// is presented modally inside a navigation controller of its own, by the
// shelf's edit mode and by an opened group in edit mode, and shows the
// groups it is given as group tiles, then a new-group tile, under a line
// counting the books being moved.
//
// A tap on a group files every chosen book under it (the ungrouped item -1
// takes them out of their groups) and makes the group the newest; a new
// group asks for its name first and refuses one a group already has (the
// whole text, letter case and spaces included). Either way the shelf is
// switched to its sort by group, the picker goes and its delegate hears
// which group the books went to. A group whose last book left it is removed
// by the database itself.
//
// The lists are read as given and never reloaded: the tiles show the groups
// as they were when the picker opened. Main thread only; the rows are
// written on the shelf's queue, the picker staying until they are.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "bookshelf/qv_bs_book.h"
#include "bookshelf/qv_collection_view_layout.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/gestures.h"
#include "platform/ui/index_path.h"
#include "platform/ui/label.h"

class QVBSGroupCollectionControllerDelegate {
 public:
  virtual ~QVBSGroupCollectionControllerDelegate() = default;
  // The chosen books now lie in `group`: the tapped group item, or a new
  // item for a group just made (its books, id and name). Sent right after
  // the picker asked to be dismissed.
  virtual void refreshBookShelfWhenCreateNewGroup(const pf::Ref<QVBSBook>& group) = 0;
};

class QVBSGroupCollectionController : public QVBaseViewController,
                                      public pf::ui::CollectionViewDataSource,
                                      public pf::ui::CollectionViewDelegateFlowLayout,
                                      public pf::ui::GestureRecognizerDelegate,
                                      public pf::ui::AlertViewDelegate {
 public:
  using Items = std::vector<pf::Ref<QVBSBook>>;

  static constexpr const char* kGroupCellIdentifier = "GroupCell";
  static constexpr const char* kBaseCellIdentifier = "BaseCell";
  static constexpr const char* kTitle = "选择分组";
  static constexpr const char* kTitleColor = "#323232";
  static constexpr const char* kCountFormat = "已选择%d本书";
  static constexpr const char* kNewGroupImageKey = "IPHONE_BOOKSHELF_ADD_GRUOP";
  static constexpr const char* kNewGroupCaption = "新建分组";
  static constexpr const char* kNewGroupAlertTitle = "添加分组";
  static constexpr const char* kDuplicateMessage = "该分组已经存在";
  static constexpr const char* kNotStoredTip = "分组没有建成，请再试一次";
  static constexpr pf::Size kItemSize{97, 206};
  static constexpr double kCountLineHeight = 40;
  // The bar's height over the view when the bar is translucent.
  static constexpr double kTranslucentBarOffset = 64;

  std::string className() const override { return "QVBSGroupCollectionController"; }
  static void registerClass();
  static pf::Ref<QVBSGroupCollectionController> controller() {
    return pf::make<QVBSGroupCollectionController>(&QVBSGroupCollectionController::init);
  }

  // The groups to offer, in the order shown (the shelf hands its move
  // destinations: the ungrouped item first, then the groups).
  const Items& booksArray() const { return booksArray_; }
  void setBooksArray(Items groups) { booksArray_ = std::move(groups); }
  // The book items to move; never changed by the picker.
  const Items& selectedBooksArray() const { return selectedBooksArray_; }
  void setSelectedBooksArray(Items books) { selectedBooksArray_ = std::move(books); }
  pf::Weak<QVBSGroupCollectionControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(pf::Weak<QVBSGroupCollectionControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  void viewDidLoad() override;
  // The picker comes in a plain navigation controller whose bar is light:
  // the status bar's white ink would vanish on it.
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::Default; }
  void viewWillLayoutSubviews() override;
  void initCollectionView();
  void setLeftNavigationItemButton();
  // The back button: the picker goes, nothing moves.
  void dismiss(pf::ui::Control* sender);

  // -- Taps: on a group tile, on the new-group tile; between tiles nothing.
  void handlerTap(pf::ui::TapGestureRecognizer* tap);
  void tapItemAtIndexPath(const pf::ui::IndexPath& path);
  // The alert asking for a new group's name while it is up, else null.
  const pf::Ref<pf::ui::AlertView>& newGroupAlert() const { return newGroupAlert_; }
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) override;

  // -- Views, for tests and the tour.
  const pf::Ref<pf::ui::CollectionView>& collectionView() const { return collectionView_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
  const pf::Ref<pf::ui::Label>& numberLabel() const { return numberLabel_; }

  // -- Grid.
  int64_t collectionView_numberOfItemsInSection(pf::ui::CollectionView& view, int64_t section) override;
  pf::Ref<pf::ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(pf::ui::CollectionView& view,
                                                                            const pf::ui::IndexPath& path) override;
  std::optional<pf::Size> collectionView_layout_sizeForItemAtIndexPath(pf::ui::CollectionView& view,
                                                                      pf::ui::CollectionViewLayout& layout,
                                                                      const pf::ui::IndexPath& path) override;
  std::optional<pf::EdgeInsets> collectionView_layout_insetForSectionAtIndex(pf::ui::CollectionView& view,
                                                                                pf::ui::CollectionViewLayout& layout,
                                                                                int64_t section) override;
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override;

 private:
  // The row ids of the chosen books.
  std::vector<int> selectedRowIds() const;
  // Inside the caller's transaction, on the shelf's queue: files the rows
  // `ids` under `groupId`, the ids moved added to `moved`; false when the
  // statement failed.
  static bool moveRows(const std::vector<int>& ids, int groupId, std::unordered_set<int>& moved);
  // Main thread: the chosen books whose rows moved, their records put in
  // `groupId` as their rows were.
  QVBSBook::Books movedBooks(const std::unordered_set<int>& moved, int groupId) const;
  void moveIntoGroup(const pf::Ref<QVBSBook>& group);
  void showNewGroupAlert();
  void createGroupNamed(const pf::String& name);
  // Sort by group, dismissed, the delegate told.
  void finishWithGroup(const pf::Ref<QVBSBook>& group);
  // Below the bar: its height when the bar is translucent, else 0.
  double barOffset();

  Items booksArray_;
  Items selectedBooksArray_;
  pf::Weak<QVBSGroupCollectionControllerDelegate> delegate_;
  pf::Ref<pf::ui::CollectionView> collectionView_;
  pf::Ref<QVCollectionViewLayout> layout_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
  pf::Ref<pf::ui::Label> numberLabel_;
  pf::Ref<pf::ui::AlertView> newGroupAlert_;
  // A move's rows are being written: other taps and back are refused.
  bool moving_ = false;
};
