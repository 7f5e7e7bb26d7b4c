// QVShareBookController: the people-nearby list ("附近的人"). Opening it
// locates the device once, tells the server where it is with the search of
// readers around it and lists them twenty to a page: pull to locate and list
// again, scroll to the end for the next page. A row opens the reader's shelf
// (QVSBPersonalViewController); a cover in a row opens the take-a-book
// overlay over the window. Once a first page came the bar offers to clear
// the own position and leave.
//
// Instead of the list a full-view tip (at most one) tells why there is none:
// not logged in (its button logs in), location off or refused, no position
// to be had, or the server failed (its button starts again). Locating that
// hears nothing for 20 seconds counts as a server failure.
//
// Timers and reply handlers hold the screen weakly; a delayed leave pops the
// screen only while it is on top of its navigation stack. A reply of a
// search that a newer one replaced changes nothing. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/screens/qv_h5_login_view_controller.h"
#include "app/screens/qv_table_view_controller.h"
#include "app/services/qv_location.h"
#include "bookshelf/nearby/qv_nearby_info.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "ui/qv_tip_views.h"

class QVShareBookController : public QVTableViewController,
                              public QVLocationManagerDelegate,
                              public QVLoginViewControllerDelegate,
                              public pf::ui::AlertViewDelegate {
 public:
  static constexpr const char* kTitle = "附近的人";
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr int kPageSize = 20;
  static constexpr double kRowHeight = 183;
  static constexpr double kLocatingTimeOut = 20;
  // Between stopping and starting again on a pull.
  static constexpr double kRelocatePause = 0.1;
  static constexpr double kDistanceFilter = 1000;
  static constexpr double kTapGuard = 0.25;
  static constexpr double kLeaveDelay = 1.5;
  static constexpr int kClearAlertTag = 101;
  static constexpr const char* kClearImageKey = "IPHONE_BOOKSHELF_SHARE_CLEAR_POSITION";
  static constexpr const char* kClearMessage = "清除位置并退出后，其他人就无法看到你了.";
  static constexpr const char* kClearedTip = "清除位置成功!";
  static constexpr const char* kClearFailedTip = "清除位置失败，请稍后重试";
  static constexpr const char* kClearOfflineTip = "请检查你的网络连接!";
  static constexpr const char* kNoNetworkTip = "无网络连接，请稍后重试";
  static constexpr const char* kStealClickAction = "stealBookInList";

  std::string className() const override { return "QVShareBookController"; }
  static void registerClass();
  ~QVShareBookController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void layoutControllerView(const pf::Rect& rect) override;

  void setTableView();
  void startLocation();
  void stopUpdatingLocation();
  void stopUpdatingLocationForTimeOut();
  void getNearbyInfoFromNetwork();
  void tableViewControllerRefresh(QVTableViewController& controller) override;
  void tableViewControllerLoadMore(QVTableViewController& controller) override;
  // The server-failure tip's button.
  void refresh(pf::ui::Control* sender);
  // The not-logged-in tip's button.
  void loginClick(pf::ui::Control* sender);
  void loginViewControllerDidSuccessLogin(QVH5LoginViewController& controller) override;

  void clearPosition(pf::ui::Control* sender);
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) override;
  // Pops this screen when it is on top.
  void popSelf();

  void tapItemNotification(const pf::Notification& notification);
  void changeAnimation();
  void addNotification();
  void removeNotification();

  void locationManager_didUpdateLocations(QVLocationManager& manager, const std::vector<QVLocation>& locations) override;
  void locationManager_didFailWithError(QVLocationManager& manager, const pf::Error& error) override;
  void locationManager_didChangeAuthorizationStatus(QVLocationManager& manager, QVAuthorizationStatus status) override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

  // -- State, for tests and the tour.
  const std::vector<pf::Ref<QVNearbyInfo>>& dataStores() const { return dataStores_; }
  double longitude() const { return longitude_; }
  double latitude() const { return latitude_; }
  int pageSize() const { return pageSize_; }
  int pageCount() const { return pageCount_; }
  bool isStart() const { return isStart_; }
  bool isAnimation() const { return isAnimation_; }
  const pf::Ref<QVGlobalTipView>& tipView() const { return tipView_; }
  pf::Rect tipViewFrame() const { return tipViewFrame_; }
  const pf::Ref<pf::ui::Button>& clearButton() const { return clearButton_; }
  const std::shared_ptr<QVLocationManager>& locationManager() const { return locationManager_; }

 private:
  // The first of the start's checks that fails shows its tip; else locating starts.
  void startOrTellWhyNot();
  void resetPaging();
  void showTip(QVGlobalTipType kind);
  void removeTip();
  void cancelTimeOut();
  void installClearButton();
  void leaveAfter(double seconds);
  double barOffset();

  std::vector<pf::Ref<QVNearbyInfo>> dataStores_;
  std::shared_ptr<QVLocationManager> locationManager_;
  double longitude_ = 0;
  double latitude_ = 0;
  int pageSize_ = kPageSize;
  int pageCount_ = 0;
  int currentIndex_ = 0;
  bool isStart_ = false;
  bool isAnimation_ = false;
  // Locating ran when the screen left: it starts again when the screen is back.
  bool relocateOnAppear_ = false;
  pf::Ref<QVGlobalTipView> tipView_;
  pf::Rect tipViewFrame_;
  pf::Ref<pf::ui::Button> clearButton_;
  pf::MainLoop::TaskId timeOut_ = 0;
  // Counts the searches sent: a reply answers the newest only.
  uint64_t searchNumber_ = 0;
};
