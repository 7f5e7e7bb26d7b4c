// QVBSCloudViewController: the books the account bought (tab "已购") and
// borrowed (tab "借阅"), side by side in a content area that only the tab
// switch scrolls. Each appearance shows what the database holds and then
// asks the server; a pull refreshes the tab on screen. Downloads started
// anywhere move the rows through the download notifications. Opened from
// the shelf (with the tab switch and the search button) or from the
// personal tab (QVNavigation::cloudControllerWithType_From: a plain title).
//
// The screen keeps no books: both lists live in the shared container, each
// is shown by a QVBSCloudTableDelegate. Every reply reaches the screen
// through blocks that hold it weakly. Main thread only.
#pragma once

#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "cloud/qv_bs_cloud_table_delegate.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/gestures.h"
#include "platform/ui/table_view.h"
#include "platform/ui/value_controls.h"
#include "ui/qv_refresh_control.h"
#include "ui/qv_tip_views.h"

class QVBSCloudViewController : public QVBaseViewController,
                                public QVBSCloudTableDelegateProtocol,
                                public QVRefreshControlDeleagte,
                                public QVLoginViewControllerDelegate {
 public:
  static constexpr const char* kBoughtTitle = "已购";
  static constexpr const char* kBorrowedTitle = "借阅";
  static constexpr const char* kSearchImageKey = "IPHONE_SEARCH_GREEN";
  static constexpr const char* kArrowImageKey = "iPhone_Arrow_Grey";
  static constexpr const char* kAppStoreEntryText = "同步App Store已购电子书";
  static constexpr const char* kBuyingTip = "请求交易中，请不要退出应用";
  static constexpr const char* kBoughtMessage = "购买成功，请到已购查看~";
  static constexpr const char* kBuyFailedMessage = "AppStore开了个小差，购买失败，请重新购买";
  static constexpr const char* kNotInShelfLine = "书籍已下载完成，并未插入到书架数据库";
  // The tab switch is white on the green bar, its chosen segment's title in
  // this accent. The plain title shows only when the personal centre opened
  // the screen, and is white there.
  static constexpr const char* kSwitchColor = "#23b6aa";
  static constexpr double kAppStoreEntryHeight = 54;
  static constexpr int kErrorViewTag = 1;
  static constexpr int kLoginFormType = 19;

  std::string className() const override { return "QVBSCloudViewController"; }
  static void registerClass();
  bool init() override;
  ~QVBSCloudViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

  int bookType() const { return bookType_; }
  void setBookType(int type) { bookType_ = type; }
  int fromType() const { return fromType_; }
  void setFromType(int from) { fromType_ = from; }

  // -- Lists.
  void reloadData();
  void updateBuyBookList();
  void updateBorrowBookList();
  void getBuyBookListSuccessfullyWithBookNumber(int number);
  void getBuyBookListFailed();
  void getBorrowBookListSuccessfullyWithBookNumber(int number);
  void getBorrowBookListFailed();
  void showErrorViewWithErrorType(int type);
  void didSelectedNavigationTitleIndex(int index);
  void changeSelectedBookType(pf::ui::Control* sender);
  void searchBookShelf(pf::ui::Control* sender = nullptr);
  void showAppStoreBook(pf::ui::TapGestureRecognizer* recognizer);
  void gotoLoginController(pf::ui::Control* sender = nullptr);
  void modifyCloudBookDownloadState_productID_bookType(int state, const std::string& productId, int bookType);
  // A new App Store entry, as wide as the screen's view.
  pf::Ref<pf::ui::View> tableHeaderView();

  // -- Notifications.
  void userDidLogin(const pf::Notification&) { reloadData(); }
  void userDidLogout(const pf::Notification&) { reloadData(); }
  void downloadFinished(const pf::Notification& n);
  void downloadPause(const pf::Notification& n);
  void downloadFailed(const pf::Notification& n) { downloadPause(n); }

  // -- QVBSCloudTableDelegateProtocol.
  void didSelectedHasDownloadRowAtIndexPath(const pf::ui::IndexPath& path) override;
  pf::Ref<pf::ui::TableView> currentTableView() override;
  void reloadBorrowList() override;
  void didStartBuyBookAtIndex(int index) override;
  void buyBorrowBookSucceedAtIndex(int index) override;
  void buyBorrowBookFailedAtIndex(int index) override;
  void buyBorrowBookUnsettledAtIndex(int index, QVPurchaseOutcome outcome) override;

  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void loginViewControllerDidSuccessLogin(QVH5LoginViewController& controller) override;
  void loginViewControllerDidFailedLogin(QVH5LoginViewController& controller) override;

  // -- Views, for tests and the tour.
  const pf::Ref<pf::ui::TableView>& buyBookListView() const { return buyBookListView_; }
  const pf::Ref<pf::ui::TableView>& borrowBookListView() const { return borrowBookListView_; }
  const pf::Ref<pf::ui::ScrollView>& contentView() const { return contentView_; }
  const pf::Ref<QVBSCloudTableDelegate>& buyListDelegate() const { return buyListDelegate_; }
  const pf::Ref<QVBSCloudTableDelegate>& borrowListDelegate() const { return borrowListDelegate_; }
  const pf::Ref<QVRefreshControl>& buyBookRefreshControl() const { return buyBookRefreshControl_; }
  const pf::Ref<QVRefreshControl>& borrowBookRefreshControl() const { return borrowBookRefreshControl_; }
  const pf::Ref<pf::ui::View>& buyListErrorView() const { return buyListErrorView_; }
  const pf::Ref<QVLoadingFailedView>& borrowListErrorView() const { return borrowListErrorView_; }
  // The placeholder inside the bought tab's layer; null before it is made.
  pf::Ref<QVLoadingFailedView> buyListFailedView() const;
  const pf::Ref<pf::ui::SegmentedControl>& segmentControl() const { return segmentControl_; }
  const pf::Ref<pf::ui::Button>& searchButton() const { return searchButton_; }

 private:
  // Where the two lists go in the view: the view's width and height, below
  // the bar when the bar runs over the view.
  pf::Rect listArea();
  pf::Ref<pf::ui::TableView> makeList(const pf::Rect& frame, const pf::Ref<QVBSCloudTableDelegate>& delegate);
  void setTitleAndButtons();
  void removeErrorView(int bookType);
  // The list of the type's table, refresh control and empty state.
  bool listIsEmpty(int bookType) const;
  void scrollToTab(int tab, bool animated);
  void downloadStateChanged(const pf::Notification& n, int state);

  int bookType_ = 0;
  int fromType_ = 0;
  pf::Ref<pf::ui::TableView> buyBookListView_;
  pf::Ref<pf::ui::TableView> borrowBookListView_;
  pf::Ref<pf::ui::ScrollView> contentView_;
  pf::Ref<QVBSCloudTableDelegate> buyListDelegate_;
  pf::Ref<QVBSCloudTableDelegate> borrowListDelegate_;
  pf::Ref<QVRefreshControl> buyBookRefreshControl_;
  pf::Ref<QVRefreshControl> borrowBookRefreshControl_;
  pf::Ref<pf::ui::View> buyListErrorView_;
  pf::Ref<QVLoadingFailedView> borrowListErrorView_;
  pf::Ref<pf::ui::SegmentedControl> segmentControl_;
  pf::Ref<pf::ui::Button> searchButton_;
};
