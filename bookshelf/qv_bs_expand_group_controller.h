// QVBSExpandGroupController: one shelf group opened over the shelf screen.
//
// The shelf makes one for every opening, adds it as a child controller whose
// view covers the window, and is its delegate. The shelf dims; a dark panel
// slides up from the bottom edge in kOpenDuration and shows, in the lower
// half, the group's name in a field over a grid of its books. Taps count only
// once that animation has ended. A tap above the line closes the group; on
// the name field or between the books it does nothing.
//
// Edit mode comes from the shelf at opening or from a long press on a book,
// and stays while the group is open. A tap then chooses or unchooses a book;
// the choices live in the selection dictionary the shelf shares with the
// group, under the group's own index path on the shelf. The bottom bar
// deletes every chosen book (the shelf's own choices too) or moves them
// through the group picker. A book's delete mark deletes that book alone;
// the other keys of the selection keep their rows, as the shelf's items do
// not move while the group keeps books.
//
// Renaming: the return key stores a new name that no other group has; an
// empty text or the group's own name changes nothing, and another group's
// name keeps the keyboard up with the text. The ungrouped item ("未分组")
// cannot be renamed.
//
// Outside edit mode a tap on a book opens it, pauses or resumes its
// download, or asks whether to return or buy a borrowed book whose period
// has ended (qv_bs_expand_group_book_actions.cpp); a book read moves the
// group to the front of the shelf's order by group.
//
// The group reports back through one of three callbacks, and the delegate
// takes the view and the controller away: after editing or a delete-mark
// delete, after a book was read, or a plain dismissal. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_neighbour_services.h"
#include "bookshelf/qv_bs_book.h"
#include "bookshelf/qv_bs_group_collection_controller.h"
#include "bookshelf/qv_bs_selection.h"
#include "bookshelf/qv_collection_cell.h"
#include "bookshelf/qv_collection_view_layout.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/gestures.h"
#include "platform/ui/index_path.h"
#include "platform/ui/text_field.h"

class QVBSExpandGroupController;

class QVBSExpandGroupControllerDelegate {
 public:
  virtual ~QVBSExpandGroupControllerDelegate() = default;
  // Closed outside edit mode, after no delete-mark delete and no reading.
  virtual void dismissGroupCollectionView_selectedDictionary(QVBSExpandGroupController& controller,
                                                             const pf::Ref<QVBSSelection>& selection) = 0;
  // Closed in edit mode or after a delete-mark delete; also at once when a
  // delete leaves the group without books.
  virtual void editedGroupCollectionView_selectedDictionary(QVBSExpandGroupController& controller,
                                                            const pf::Ref<QVBSSelection>& selection) = 0;
  // Closed after a book was read, or the group renamed.
  virtual void refreshGroupCollectionView(QVBSExpandGroupController& controller) = 0;
};

class QVBSExpandGroupController : public QVBaseViewController,
                                  public pf::ui::CollectionViewDataSource,
                                  public pf::ui::CollectionViewDelegateFlowLayout,
                                  public pf::ui::GestureRecognizerDelegate,
                                  public pf::ui::TextFieldDelegate,
                                  public pf::ui::AlertViewDelegate,
                                  public QVCollectionCellDelegate,
                                  public QVBSGroupCollectionControllerDelegate,
                                  public QVIAPPayDelegate {
 public:
  using Items = std::vector<pf::Ref<QVBSBook>>;

  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr pf::Size kItemSize{97, 206};
  static constexpr double kOpenDuration = 0.25;
  static constexpr double kLineHeight = 2;
  static constexpr double kFieldHeight = 40;
  // The line lies this far above the middle of the view; the grid starts
  // this far above it.
  static constexpr double kLineAboveMiddle = 62;
  static constexpr double kGridAboveMiddle = 20;
  static constexpr double kOperationHeight = 49;
  static constexpr double kPressScale = 1.1;
  static constexpr double kPressDuration = 0.3;
  static constexpr const char* kLineColor = "#3cc8a0";
  static constexpr const char* kPlaceholder = "请输入";
  static constexpr const char* kClearImageKey = "IPHONE_BOOKSHELF_CLEAR_TEXT";
  static constexpr int kDeleteButtonTag = 10001;
  static constexpr int kMoveButtonTag = 10002;
  static constexpr int kDeleteBookAlertTag = 100;
  static constexpr int kDeleteSelectionAlertTag = 102;
  static constexpr const char* kDeleteBookMessage = "确定删除此书么？";
  static constexpr const char* kDeleteSelectionMessage = "您是否确定要删除所选择的图书么？";

  ~QVBSExpandGroupController() override;
  std::string className() const override { return "QVBSExpandGroupController"; }
  static void registerClass();
  // `frame` is not used: the shelf sizes the view to the window.
  bool initWithFrame_withBSBook(const pf::Rect& frame, const pf::Ref<QVBSBook>& group);
  static pf::Ref<QVBSExpandGroupController> controllerWithBSBook(const pf::Ref<QVBSBook>& group) {
    return pf::make<QVBSExpandGroupController>(&QVBSExpandGroupController::initWithFrame_withBSBook, pf::Rect{},
                                               group);
  }
  void viewDidLoad() override;

  // -- Set by the shelf before refreshCollectionView.
  pf::Weak<QVBSExpandGroupControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(pf::Weak<QVBSExpandGroupControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  bool editing() const { return editing_; }
  // The flag only.
  void setEditing(bool editing) { editing_ = editing; }
  const Items& groupedArray() const { return groupedArray_; }
  void setGroupedArray(Items groups) { groupedArray_ = std::move(groups); }
  const pf::Ref<QVBSSelection>& selectedDic() const { return selectedDic_; }
  void setSelectedDic(const pf::Ref<QVBSSelection>& selection) { selectedDic_ = selection; }
  const pf::ui::IndexPath& currentIndexPath() const { return currentIndexPath_; }
  void setCurrentIndexPath(const pf::ui::IndexPath& path) { currentIndexPath_ = path; }

  // -- State.
  const pf::Ref<QVBSBook>& bsBook() const { return bsBook_; }
  const Items& booksArray() const { return booksArray_; }
  // This group's chosen books: its list in the selection.
  Items selectedBooksArray() const;
  bool isDeleted() const { return isDeleted_; }
  bool isOpenedRead() const { return isOpenedRead_; }
  bool isAnimationCompleted() const { return isAnimationCompleted_; }
  const std::optional<pf::ui::IndexPath>& deleteIndexPath() const { return deleteIndexPath_; }

  // -- Filling and reloading.
  // Builds the panel, the name field and the grid, fills them from bsBook
  // and starts the opening; in edit mode the bottom bar comes up too.
  void refreshCollectionView();
  // Reads the group and its books anew and reloads the grid; the name field
  // keeps its text.
  void refreshBooksArray();
  // As refreshBooksArray, read on the shelf's queue behind its writes; then
  // `then` on the main thread once the grid shows it. A read asked for
  // later makes this one's result go unshown.
  void refreshBooksArrayInBackground(std::function<void(QVBSExpandGroupController&)> then = nullptr);

  // -- Edit mode and the bottom bar.
  void setLongPressEditing(bool editing);
  void showOperationView(bool show);
  void hidenOperationView();
  void deleteButtonClicked(pf::ui::Control* sender);
  void moveButtonClicked(pf::ui::Control* sender);

  // -- A book's actions outside edit mode (qv_bs_expand_group_book_actions.cpp).
  static constexpr int kPaidAlertTag = 104;
  static constexpr int kExpiredAlertTag = 105;
  static constexpr int kPurchaseFrom = 3;
  static constexpr const char* kExpiredMessage = "这本借阅书一不留神过期了，嫌弃它可以将书还回，爱它就买了继续阅读吧~";
  static constexpr const char* kPaidMessage = "支付成功，请重新下载";
  static constexpr const char* kPayFailedMessage = "很抱歉，您的订单支付失败，您可尝试重新支付";
  static constexpr const char* kPayingTip = "请求交易中，请不用退出应用";
  static constexpr const char* kLoginFirstTip = "您还没有登录，请登陆后继续下载";
  // The borrowed book past its period tapped last, and where it showed.
  const pf::Ref<QVEBook>& expiredBook() const { return expiredBook_; }
  const std::optional<pf::ui::IndexPath>& expiredIndexPath() const { return expiredIndexPath_; }
  // The purchase of the expired book ended.
  void processViewStyle(bool success) override;
  void purchaseEnded(QVPurchaseOutcome outcome) override;
  // The reader was closed on a book of this group.
  void refreshBooksArrayAfterReaded();
  void postDeleteNotificatin(const pf::Ref<QVEBook>& book);

  // -- Touches.
  void tapHandler(pf::ui::TapGestureRecognizer* tap);
  // Acts on the book at `path` as a tap on it does.
  void tapItemAtIndexPath(const pf::ui::IndexPath& path);
  void handleLongPress(pf::ui::LongPressGestureRecognizer* press);
  // The rectangle taps do not close: from the line's top, the name field and
  // the grid as high as it is now, in the view's coordinates.
  pf::Rect liveArea();
  void clearContent(pf::ui::Control* sender);

  // -- Views, for the shelf, tests and the tour.
  const pf::Ref<pf::ui::View>& backgroundView() const { return backgroundView_; }
  const pf::Ref<pf::ui::View>& lineView() const { return lineView_; }
  const pf::Ref<pf::ui::TextField>& textView() const { return textView_; }
  const pf::Ref<pf::ui::Button>& clearButton() const { return clearButton_; }
  const pf::Ref<pf::ui::CollectionView>& collectionView() const { return collectionView_; }
  const pf::Ref<pf::ui::View>& operationView() const { return operationView_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
  const pf::Ref<pf::ui::LongPressGestureRecognizer>& longPressGesture() const { return longPressGesture_; }

  // -- Delegates.
  int64_t collectionView_numberOfItemsInSection(pf::ui::CollectionView& view, int64_t section) override;
  pf::Ref<pf::ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(pf::ui::CollectionView& view,
                                                                            const pf::ui::IndexPath& path) override;
  std::optional<pf::Size> collectionView_layout_sizeForItemAtIndexPath(pf::ui::CollectionView& view,
                                                                      pf::ui::CollectionViewLayout& layout,
                                                                      const pf::ui::IndexPath& path) override;
  std::optional<pf::EdgeInsets> collectionView_layout_insetForSectionAtIndex(pf::ui::CollectionView& view,
                                                                                pf::ui::CollectionViewLayout& layout,
                                                                                int64_t section) override;
  std::optional<bool> gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                           const pf::ui::Touch& touch) override;
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override;
  std::optional<bool> textFieldShouldBeginEditing(pf::ui::TextField& field) override;
  std::optional<bool> textFieldShouldReturn(pf::ui::TextField& field) override;
  void textFieldDidEndEditing(pf::ui::TextField& field) override;
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) override;
  void deleteCollectionCell(pf::ui::CollectionViewCell& cell) override;
  void refreshBookShelfWhenCreateNewGroup(const pf::Ref<QVBSBook>& group) override;

 private:
  void initContentView();
  void initCollectionView();
  void rebuildBooksArray();
  void animationEnded();
  void closeGroup();
  // A tap on the book at `path`: chooses or unchooses it in edit mode; the
  // book's own actions outside it.
  void toggleSelection(const pf::ui::IndexPath& path, QVCollectionCell* cell);
  void tapBookAtIndexPath(const pf::ui::IndexPath& path, QVCollectionCell* cell);
  void renameGroup(const pf::String& name);
  void deleteMarkedBook();
  void deleteSelectedBooks();
  // Chooses the book of row `rowId` again once it shows (its deletion
  // failed); nothing outside edit mode.
  void chooseBookAgain(int rowId);
  void showGroup(const pf::Ref<QVBSBook>& group);
  bool chosenInGroup(const QVBSBook& item) const;
  void fadeClearButton(double alpha);
  void openBook(const pf::Ref<QVEBook>& book);
  void expiredAlertClicked(int64_t index);
  void paidAlertClicked(int64_t index);

  pf::Ref<QVEBook> expiredBook_;
  std::optional<pf::ui::IndexPath> expiredIndexPath_;

  pf::Ref<QVBSBook> bsBook_;
  Items booksArray_;
  pf::Weak<QVBSExpandGroupControllerDelegate> delegate_;
  bool editing_ = false;
  pf::Ref<QVBSSelection> selectedDic_;
  pf::ui::IndexPath currentIndexPath_;
  Items groupedArray_;
  std::optional<pf::ui::IndexPath> deleteIndexPath_;
  std::optional<pf::ui::IndexPath> pressedIndexPath_;
  pf::Ref<QVCollectionCell> pressedCell_;
  bool isDeleted_ = false;
  uint64_t groupReads_ = 0;
  bool isOpenedRead_ = false;
  bool isAnimationCompleted_ = false;

  pf::Ref<pf::ui::View> backgroundView_;
  pf::Ref<pf::ui::View> lineView_;
  pf::Ref<pf::ui::TextField> textView_;
  pf::Ref<pf::ui::Button> clearButton_;
  pf::Ref<pf::ui::CollectionView> collectionView_;
  pf::Ref<QVCollectionViewLayout> layout_;
  pf::Ref<pf::ui::View> operationView_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
  pf::Ref<pf::ui::LongPressGestureRecognizer> longPressGesture_;
};
