// QVBSViewController: the bookshelf tab's root screen. Under its own bar (the
// cloud shelf, the title, people nearby, the more menu) lies the place of
// the strip of store panels, which a pan slides away and back, and the grid
// of shelf items: every book or group of the current sort mode, then the
// add-book tile. A tap opens a downloaded book, pauses or resumes a
// download, or opens a group; a shake files the ungrouped books into groups
// named after their categories.
//
// Lists. `booksArray` is what the grid shows, `booksGroupArray` the places a
// book may be moved to (the ungrouped item first, even when empty). Both are
// rebuilt from the database on every refresh in the stored sort mode: 0 by
// time (every book an item, newest first), 1 and 2 by group (the ungrouped
// item first when it holds a book, then every group, newest change first).
// A stored mode of any other value shows the shelf by time and keeps the
// value. Quick grouping (the more menu's choice, a shake) files every
// ungrouped book with a category into the group of the category's name,
// made when missing, and shows the groups.
//
// A group tile opens the group over the whole window (a child controller,
// QVBSExpandGroupController) sharing the shelf's selection; one group is
// open at a time. Edit mode (a long press, then taps choose books and
// groups, the bottom bar deletes or moves them, an item's delete mark
// deletes it) lives in qv_bs_view_controller_editing.cpp; the strip's
// panels, the more menu, the add-books sheet, the newcomer guides and the
// return-or-buy choice of an expired borrowed book live in
// qv_bs_view_controller_menus.cpp. Screens
// of other features (cloud shelf, people nearby) are made by class name and
// nothing is pushed while their class is not registered.
//
// Main thread only.
#pragma once

#include <atomic>
#include <functional>

#include <unordered_map>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_neighbour_services.h"
#include "app/services/qv_motion.h"
#include "app/services/qv_shelf_services.h"
#include "bookshelf/import/qv_import_book_manager.h"
#include "bookshelf/wifi/qv_bs_add_ebooks_view_controller.h"
#include "bookshelf/qv_bs_book.h"
#include "bookshelf/qv_bs_expand_group_controller.h"
#include "bookshelf/qv_bs_group_collection_controller.h"
#include "bookshelf/qv_bs_more_view.h"
#include "bookshelf/qv_bs_show_view.h"
#include "bookshelf/qv_bs_selection.h"
#include "bookshelf/qv_collection_cell.h"
#include "bookshelf/qv_collection_view_layout.h"
#include "model/qv_ebook.h"
#include "model/qv_ebook_group.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/index_path.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_menu_sheet.h"

class QVBSViewController : public QVBaseViewController,
                           public QVBookShelfScreen,
                           public pf::ui::CollectionViewDataSource,
                           public pf::ui::CollectionViewDelegateFlowLayout,
                           public pf::ui::GestureRecognizerDelegate,
                           public pf::ui::NavigationControllerDelegate,
                           public QVCollectionCellDelegate,
                           public QVImportBookManagerDelegate,
                           public QVBSExpandGroupControllerDelegate,
                           public QVBSGroupCollectionControllerDelegate,
                           public QVBSShowViewDelegate,
                           public QVBSMoreViewDelegate,
                           public QVMenuSheetDelegate,
                           public QVBSAddEBooksDelegate,
                           public QVIAPPayDelegate {
 public:
  using Items = std::vector<pf::Ref<QVBSBook>>;

  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr const char* kGroupCellIdentifier = "GroupCell";
  static constexpr const char* kBaseCellIdentifier = "BaseCell";
  static constexpr pf::Size kItemSize{97, 206};
  static constexpr double kBarHeight = 64;
  static constexpr double kStripHeight = 170;
  static constexpr int kTitleTag = 1001;
  static constexpr const char* kBarImageKey = "IPHONE_BOOKSHELF_RECOMMEND_NAV";
  // The pan's vertical translation past which the strip is covered, and
  // past which (downwards) it comes back.
  static constexpr double kCoverStripTranslation = -40;
  static constexpr double kShowStripTranslation = 20;
  // How far the grid must be pulled down past its top before the strip may
  // come back.
  static constexpr double kPullToShowStrip = -5;
  static constexpr double kSlideDuration = 0.25;
  // |x| of a sample above this counts towards a shake; three make one.
  static constexpr double kShakeThreshold = 2.0;
  static constexpr int kShakeSamplesNeeded = 3;
  static constexpr double kAccelerometerInterval = 0.1;
  // The least gap between the times of two groups one quick grouping makes,
  // so a refresh by group lists them in the order that run showed.
  static constexpr double kNewGroupTimeStep = 0.001;

  static constexpr const char* kNoRightsTip = "当前账号没有此书权限，请登录正确账号后下载";
  static constexpr const char* kLoginFirstTip = "您还没有登录，请登陆后继续下载";
  static constexpr const char* kQuickGroupTip = "为您快速分组了%d本书";

  ~QVBSViewController() override;
  std::string className() const override { return "QVBSViewController"; }
  static void registerClass();

  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // -- Lists.
  const Items& booksArray() const { return booksArray_; }
  const Items& booksGroupArray() const { return booksGroupArray_; }
  const Items& getAllGroupedBooksArray() const { return booksGroupArray_; }
  void initBooksArrayByTime();
  void initBooksArrayByGruop();
  // Quick grouping, written and read off the main thread; the lists and
  // the tip follow on it.
  void initBooksArrayByIntelligent();
  // The group destinations a move offers, read on the shelf's queue behind
  // any write asked for before.
  void initGroupBooksArray();
  // QVBookShelfScreen.
  void refreshBookShelf() override;
  // The import manager filed a file of the file-sharing folder.
  void didHandleFileWithDestinationPath(const std::string& path) override;
  // One refresh for the whole batch.
  void didHandleFilesWithDestinationPaths(const std::vector<std::string>& paths) override;
  void openBookFromThirdAppWithFilePath(const std::string& path) override;
  // After an opened group or the group picker made or filled `group`.
  void refreshBookShelfWhenCreateNewGroup(const pf::Ref<QVBSBook>& group) override;

  // -- Shake detection: a fresh accelerometer manager each call; the
  // counter of strong samples lasts the whole run.
  void shakeDevice();
  void stopShakeDetection();
  const std::shared_ptr<QVMotionManager>& cmManager() const { return cmManager_; }

  // -- Taps on the grid and what they lead to.
  void handlerTap(pf::ui::TapGestureRecognizer* tap);
  void handlerPan(pf::ui::PanGestureRecognizer* pan);
  void handleLongPress(pf::ui::LongPressGestureRecognizer* press);
  // Acts on the item at `path` as a tap does.
  void tapItemAtIndexPath(const pf::ui::IndexPath& path);
  void showCollectionGroupView(const pf::ui::IndexPath& path);
  // The group open over the shelf, or null.
  const pf::Ref<QVBSExpandGroupController>& expandGroupController() const { return expandGroupController_; }
  // The selection shared with an opened group; made when a group opens.
  const pf::Ref<QVBSSelection>& selectedDic() const { return selectedDic_; }
  // QVBSExpandGroupControllerDelegate.
  void dismissGroupCollectionView_selectedDictionary(QVBSExpandGroupController& controller,
                                                     const pf::Ref<QVBSSelection>& selection) override;
  void editedGroupCollectionView_selectedDictionary(QVBSExpandGroupController& controller,
                                                    const pf::Ref<QVBSSelection>& selection) override;
  void refreshGroupCollectionView(QVBSExpandGroupController& controller) override;

  // -- Edit mode (qv_bs_view_controller_editing.cpp).
  static constexpr int kDeleteUngroupedAlertTag = 99;
  static constexpr int kDeleteGroupAlertTag = 100;
  static constexpr int kDeleteBookAlertTag = 101;
  static constexpr int kDeleteSelectionAlertTag = 102;
  static constexpr int kDeleteButtonTag = 10001;
  static constexpr int kMoveButtonTag = 10002;
  static constexpr double kOperationHeight = 49;
  static constexpr const char* kDeleteUngroupedMessage = "您是否确认删除未分组中得书？\n\n";
  static constexpr const char* kDeleteGroupMessage = "您是否确认删除已选分组？\n\n";
  static constexpr const char* kDeleteGroupBooksCheckbox = "同时删除组内图书么?";
  static constexpr const char* kDeleteBookMessage = "您是否确认删除这本书？\n\n";
  static constexpr const char* kDeleteSelectionMessage = "您是否确定要删除所选择的图书么？";
  // Enters or leaves edit mode; leaving empties the selection and turns
  // select-all off, so the next edit mode starts with nothing shown chosen.
  void setEditing(bool editing);
  void changeEditing(pf::ui::Control* sender);
  void selectAll(pf::ui::Control* sender);
  bool isSelectedAll() const { return isSelectedAll_; }
  void showOperationView(bool show);
  void hidenOperationView();
  bool isShowOperation() const { return isShowOperation_; }
  const pf::Ref<pf::ui::View>& operationView() const { return operationView_; }
  void deleteButtonClicked(pf::ui::Control* sender);
  void moveButtonClicked(pf::ui::Control* sender);
  void clearSelectedData();
  // Stops the book's download, running or queued, when it has one.
  void cancelDownloadWhenDelete(const pf::Ref<QVEBook>& book);
  // The check box of alert 100 is read when the alert closes.
  void checkboxClick(pf::ui::Control*) {}
  // Tags 99 to 102.
  void editingAlertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index);
  const std::optional<pf::ui::IndexPath>& deleteIndexPath() const { return deleteIndexPath_; }
  const pf::Ref<pf::ui::Button>& allButton() const { return allButton_; }
  const pf::Ref<pf::ui::Button>& cancelButton() const { return cancelButton_; }
  void showPurchasedViewController(pf::ui::Control* sender);
  void goToShare(pf::ui::Control* sender);
  void showMenu(pf::ui::Control* sender);

  // -- Bar.
  // "已选中 %d 本书" for n other than 0, else "请选择" in edit mode or "书架".
  void setTitleNumber(int n);
  void changedNavigationTitleText(const pf::String& text);

  // -- State.
  bool editing() const { return editing_; }
  bool isShowView() const { return isShowView_; }
  bool isDisplayGrouped() const { return isDisplayGrouped_; }
  const std::optional<pf::ui::IndexPath>& currentIndexPath() const { return currentIndexPath_; }
  // The borrowed book past its period whose return-or-buy choice is open.
  const pf::Ref<QVEBook>& expiredBook() const { return expiredBook_; }

  // -- Views, for tests and the tour.
  const pf::Ref<pf::ui::CollectionView>& collectionView() const { return collectionView_; }
  const pf::Ref<QVCollectionViewLayout>& layout() const { return layout_; }
  const pf::Ref<pf::ui::View>& navigationView() const { return navigationView_; }
  const pf::Ref<QVBSShowView>& showView() const { return showView_; }
  const pf::Ref<pf::ui::Button>& cloudButton() const { return cloudButton_; }
  const pf::Ref<pf::ui::Button>& positionButton() const { return positionButton_; }
  const pf::Ref<pf::ui::Button>& moreButton() const { return moreButton_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
  const pf::Ref<pf::ui::PanGestureRecognizer>& panGesture() const { return panGesture_; }
  const pf::Ref<pf::ui::LongPressGestureRecognizer>& longPressGesture() const { return longPressGesture_; }
  pf::Ref<pf::ui::Label> titleLabel() const;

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
  void scrollViewDidScroll(pf::ui::ScrollView& scrollView) override;
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;
  std::optional<bool> gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                           const pf::ui::Touch& touch) override;
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override;
  void navigationController_willShowViewController_animated(pf::ui::NavigationController& navigation,
                                                           pf::ui::ViewController& controller,
                                                           bool animated) override;
  void deleteCollectionCell(pf::ui::CollectionViewCell& cell) override;

  // -- The strip's panels, the two menus, the newcomer guides and expired
  // borrowed books (qv_bs_view_controller_menus.cpp).
  static constexpr const char* kHeaderIdentifier = "HeaderView";
  static constexpr int kBuyResultAlertTag = 104;
  static constexpr int kExpiredAlertTag = 105;
  static constexpr const char* kExpiredMessage = "这本借阅书一不留神过期了，嫌弃它可以将书还回，爱它就买了继续阅读吧~";
  static constexpr const char* kBuyingTip = "请求交易中，请不用退出应用";
  static constexpr const char* kPaidMessage = "支付成功，请重新下载";
  static constexpr const char* kPayFailedMessage = "很抱歉，您的订单支付失败，您可尝试重新支付";
  // A panel of the strip: the store list it names, pushed without the tab bar.
  void showViewClickWithIndex(int index) override;
  // The add-books sheet over the whole tab bar screen.
  void showActionSheet();
  void didClickOnButtonIndex(int64_t index) override;
  void didClickOnDestructiveButton() override {}
  void moreView_didSelectedButtonType(QVBSMoreView& menu, int type) override;
  // The cloud guide, then (once it is tapped away) the nearby guide; only
  // until both were shown once.
  void showNewcomerGuide();
  void showNewcomerGuideForNearByFunction();
  // The return-or-buy choice of `book` (alert 105).
  void showExpiredAlert(const pf::Ref<QVEBook>& book);
  void expiredAlert_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index);
  void processViewStyle(bool success) override;
  void purchaseEnded(QVPurchaseOutcome outcome) override;
  void refreshBookShelfWhenTransferFileByWiFi() override { refreshBookShelf(); }
  const pf::Ref<QVBSMoreView>& moreView() const { return moreView_; }
  const pf::Ref<QVMenuSheet>& actionSheet() const { return actionSheet_; }
  // The last alert of an expired book (105) or of its purchase (104, or the
  // failure's), for tests and the tour.
  const pf::Ref<QVAlertView>& expiryAlert() const { return expiryAlert_; }
  // The guide on screen, or null.
  const pf::Ref<pf::ui::View>& newcomerGuide() const { return newcomerGuide_; }

 private:
  // Every book of the shelf from one query, newest change first, and the
  // same books by group id in that order: a refresh asks the database once
  // for its books rather than once per group.
  struct ShelfBooks {
    QVBSBook::Books all;
    std::unordered_map<int, QVBSBook::Books> byGroup;
    std::vector<pf::Ref<QVEBookGroup>> groups;  // newest change first
    QVBSBook::Books ofGroup(int groupId) const;
  };
  // Any thread: the rows only, no screen state.
  static ShelfBooks readShelfBooks();
  // What the grid shows (booksArray_) and the group destinations
  // (booksGroupArray_: the ungrouped item, then every group).
  struct ShelfLists {
    Items books;
    Items groups;
  };
  // Any thread: the lists of sort mode `mode` (0 by time, 1 and 2 by group).
  static ShelfLists shelfLists(const ShelfBooks& books, int64_t mode);
  // The stored sort mode, or 0 for a value no version stores.
  static int64_t shownSortMode();
  // `lists` put in place and the grid reloaded.
  void showLists(ShelfLists lists);
  // After booksArray_ replaced `before`: the selection's keys, the opened
  // group's place and the title follow the chosen books and groups.
  void followChoices(const Items& before);
  // The serial queue of background reads of the shelf, the one its bulk
  // writes run on: a read asked for after a write sees it.
  static pf::Ref<pf::DispatchQueue> readQueue();
  // The lists of the sort mode built from `books`, and the grid reloaded.
  void showShelf(const ShelfBooks& books);
  void initBooksArrayByTime(const ShelfBooks& books);
  void initBooksArrayByGruop(const ShelfBooks& books);
  // The shelf read anew on a background queue and shown back on the main
  // thread, unless another refresh came meanwhile: a batch of imported
  // files does not hold the main thread for a read of the whole shelf.
  // `then`, when given, runs on the main thread once the lists it read are
  // shown (not when a later refresh took its place).
  void refreshBookShelfInBackground(std::function<void(QVBSViewController&)> then = nullptr);
  // The item of a group row, of the ungrouped books, of one book.
  static pf::Ref<QVBSBook> groupItem(const QVEBookGroup& group, const ShelfBooks& books);
  static pf::Ref<QVBSBook> ungroupedItem(QVBSBook::Books books);
  // An item for every group, newest change first.
  static Items allGroupItems(const ShelfBooks& books);
  // The destinations: the ungrouped item, then `groups`.
  void setGroupDestinations(const Items& groups, const ShelfBooks& books);
  // Files the books of one category into the group of its name; the item
  // to show, or null when the books stay ungrouped.
  // What one quick grouping knows of the shelf: its one read, its
  // ungrouped books by row id, the groups by name (those made by this run
  // included) and how many books it has moved.
  struct GroupingState {
    ShelfBooks books;
    std::unordered_map<int, pf::Ref<QVEBook>> ungroupedById;
    std::unordered_map<std::string, int> groupByName;
    double lastNewGroupTime = 0;
    int moved = 0;
  };
  // `items` loses the item of a group that held books already.
  static pf::Ref<QVBSBook> fileCategoryBooks(const QVEBookCategory& category, GroupingState& state, Items& items);
  // Any thread: quick grouping's writes, in one transaction, and the lists
  // it shows; `moved` books were filed.
  struct Grouping {
    ShelfLists lists;
    int moved = 0;
  };
  static Grouping groupByCategory();
  void reloadGrid();
  // Takes an opened group's controller and view out of the screen.
  void removeOpenedGroup(QVBSExpandGroupController* controller);

  void buildNavigationBar();
  void buildShowView();
  void buildCollectionView();
  pf::Ref<pf::ui::Button> barButton(const std::string& imageKey, const pf::Rect& frame, const pf::ui::Action& action);
  // The grid's frame with the strip shown or covered.
  pf::Rect gridFrame(bool stripShown);
  void slideGrid(bool stripShown);

  // The record of `book` as stored now; null when its row is gone.
  static pf::Ref<QVEBook> reloadRecord(const QVEBook& book);
  void showDownloadState(QVCollectionCell& cell, const pf::Ref<QVBSBook>& item);
  void openOrExpire(const pf::Ref<QVEBook>& book);
  void openInReader(const pf::Ref<QVEBook>& book);
  void pauseDownload(QVCollectionCell* cell, const pf::Ref<QVEBook>& book);
  void resumeDownload(QVCollectionCell* cell, const pf::Ref<QVBSBook>& item);
  // A row vanished under the grid: the lists are rebuilt once, after the
  // pass that found it.
  void scheduleRefresh();
  void pushScreenNamed(const std::string& className);
  void showingAsTop(pf::ui::NavigationController& navigation, bool animated);
  // The look of the bar over the screens the shelf pushes: opaque, with the
  // shelf's picture.
  static void setStackBarLook(pf::ui::NavigationController& navigation);

  void accelerometerSample(const QVAcceleration& sample);

  void appWillEnterForeground(const pf::Notification& n);
  void moveGroupedSuccess(const pf::Notification& n);
  void downloadFailed(const pf::Notification& n);
  void downloadCompleted(const pf::Notification& n);
  void willResignActive(const pf::Notification& n);

  bool editing_ = false;
  bool isShowView_ = true;
  // The strip was out when edit mode covered it: leaving edit mode brings
  // it back.
  bool showViewBeforeEditing_ = false;
  bool isSelectedAll_ = false;
  bool isDisplayGrouped_ = false;
  bool isLongRecognized_ = false;
  // Edit mode (qv_bs_view_controller_editing.cpp).
  void buildBarButtons();
  void fadeAddItem();
  void deleteMarkedItem(int tag, bool withGroupBooks);
  // Takes every book out of the group `groupId` on the shelf's queue, in
  // one transaction; the group's row goes with its last book.
  static void letGroupGoInBackground(int groupId);
  // In edit mode: the book of row `rowId`, when the shelf shows it alone,
  // chosen again (its deletion failed after its item was taken away).
  void chooseBookAgain(int rowId);
  void deleteSelection();
  void tapItemInEditMode(const pf::ui::IndexPath& path);
  void removeItemAt(const pf::ui::IndexPath& path);
  bool isShowOperation_ = false;
  pf::Ref<pf::ui::View> operationView_;
  std::optional<pf::ui::IndexPath> deleteIndexPath_;
  std::optional<pf::ui::IndexPath> pressedIndexPath_;
  pf::Ref<pf::ui::CollectionViewCell> pressedCell_;
  pf::Ref<pf::ui::Button> allButton_;
  pf::Ref<pf::ui::Button> cancelButton_;
  bool refreshScheduled_ = false;
  // Lists were put in place once: a later showing keeps them until the
  // shelf's queue reads it anew.
  bool shelfShown_ = false;
  // Refreshes begun: a background read is made and shown only while it is
  // the last one (shared with the reading queue).
  std::shared_ptr<std::atomic<uint64_t>> shelfReads_ = std::make_shared<std::atomic<uint64_t>>(0);
  Items booksArray_;
  Items booksGroupArray_;
  std::optional<pf::ui::IndexPath> currentIndexPath_;
  pf::Ref<QVEBook> expiredBook_;
  pf::Ref<QVBSSelection> selectedDic_;
  pf::Ref<QVBSExpandGroupController> expandGroupController_;
  std::shared_ptr<QVMotionManager> cmManager_;

  pf::Ref<pf::ui::CollectionView> collectionView_;
  pf::Ref<QVCollectionViewLayout> layout_;
  pf::Ref<pf::ui::View> navigationView_;
  pf::Ref<QVBSShowView> showView_;
  pf::Ref<pf::ui::Button> cloudButton_;
  pf::Ref<pf::ui::Button> positionButton_;
  pf::Ref<pf::ui::Button> moreButton_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
  pf::Ref<pf::ui::PanGestureRecognizer> panGesture_;
  pf::Ref<pf::ui::LongPressGestureRecognizer> longPressGesture_;
  pf::Ref<QVBSMoreView> moreView_;
  pf::Ref<QVMenuSheet> actionSheet_;
  pf::Ref<QVAlertView> expiryAlert_;
  pf::Ref<pf::ui::View> newcomerGuide_;

  void requestStripBooks();
  void pushStoreScreen(const pf::Ref<pf::ui::ViewController>& screen);
  void pushAddEbooks(int transferType, bool withDelegate);
  void returnExpiredBook();
  void buyExpiredBook();
  pf::Ref<QVAlertView> showChoiceAlert(const char* message, const QVButtonTitles& others, int tag);
};
