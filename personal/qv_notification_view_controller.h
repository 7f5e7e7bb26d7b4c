// QVNotificationViewController: the message center. A two-segment switch in
// the navigation bar chooses between the public messages ("消息", the same
// for every reader; their read state lives in the table Notifications) and
// the account's own ("提醒", read state on the server, paged 20 at a time
// against the version of the list the first page came from). Both lists
// are grouped by day; a tap marks the message read, keeps the unread
// counters behind QVGlobal in step, tells the delegate, and opens the
// screen the message names through the router.
//
// The public list comes whole (its request has no pages): its records, rows
// and grouping are made off the main thread, which only puts them in place.
//
// A list that failed with no rows shows the offline or the failed state;
// its button (or the network coming back) asks for that list again. With
// rows shown a failure is only a passing tip.
//
// Requests: the two lists under their keys, cancelled at a switch to the
// other list and on leaving. A cancelled or late reply changes nothing. The
// read mark of a personal message is not cancelled on leaving: the target
// screen pushed by the same tap must not undo it. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "model/qv_notification.h"
#include "personal/qv_notification_cell.h"
#include "personal/qv_notification_sections.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/value_controls.h"
#include "ui/qv_load_more_control.h"
#include "ui/qv_refresh_control.h"
#include "ui/qv_tip_views.h"

namespace pf::net {
class Request;
}

// Told after an unread counter changed.
class QVNotificationDelegate {
 public:
  virtual ~QVNotificationDelegate() = default;
  virtual void updateNotificationNum() = 0;
};

class QVNotificationViewController : public QVBaseViewController,
                                     public pf::ui::TableViewDataSource,
                                     public pf::ui::TableViewDelegate,
                                     public QVRefreshControlDeleagte,
                                     public QVLoadMoreControlDelegate,
                                     public QVLoginViewControllerDelegate {
 public:
  static constexpr int kPublicTableTag = 100;
  static constexpr int kPersonTableTag = 101;
  static constexpr int kPageSize = 20;
  static constexpr double kRequestDelay = 0.5;
  static constexpr double kHeaderHeight = 35;
  static constexpr const char* kPublicRequestKey = "publicNotificationListRequest";
  static constexpr const char* kPersonRequestKey = "personNotificationListRequest";
  static constexpr const char* kStateRequestKey = "updatePersonNotificationStateRequest";
  static constexpr const char* kServerFailureText = "抱歉，服务器故障，刷新再试试";
  static constexpr const char* kNetworkFailureText = QVInformationView::kOfflineText;
  static constexpr const char* kEmptyText = "没什么可通知你的~";
  static constexpr const char* kLoginTitle = "登录";
  static constexpr const char* kEmptyImageKey = "QV_RESULT_NULL";
  // The switch sits on the personal tab's green bar: its rim and titles
  // white, the selected segment filled white with its title in this green.
  static constexpr const char* kSwitchColor = "#23b6aa";

  std::string className() const override { return "QVNotificationViewController"; }
  ~QVNotificationViewController() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;

  // -- Set by the opener.
  int iCurSegIndex() const { return iCurSegIndex_; }
  void setICurSegIndex(int index) { iCurSegIndex_ = index; }
  pf::Weak<QVNotificationDelegate> iNotDelegate() const { return iNotDelegate_; }
  void setINotDelegate(const pf::Weak<QVNotificationDelegate>& d) { iNotDelegate_ = d; }
  // Sent with both lists; empty when the opener gave none.
  const pf::String& referType() const { return referType_; }
  void setReferType(const pf::String& type) { referType_ = type; }
  // "iNotDelegate" by key path (the router makes this screen by name).
  bool setValueForUndefinedKey(const pf::Value& value, std::string_view key) override;

  // -- State.
  const std::vector<pf::Ref<QVNotification>>& iPublicData() const { return iPublicData_; }
  const std::vector<pf::Ref<QVNotification>>& iPersonalData() const { return iPersonalData_; }
  int iPageNum() const { return iPageNum_; }
  int64_t iVersionTime() const { return iVersionTime_; }
  int64_t iRequestVersionTime() const { return iRequestVersionTime_; }
  int iPersonNotificationTotalCount() const { return iPersonNotificationTotalCount_; }
  const pf::Ref<pf::ui::ScrollView>& iContentScrollView() const { return iContentScrollView_; }
  const pf::Ref<pf::ui::TableView>& iTableView() const { return iTableView_; }
  const pf::Ref<pf::ui::TableView>& iPersonNotificationTableView() const { return iPersonNotificationTableView_; }
  const pf::Ref<QVRefreshControl>& iRefreshControl() const { return iRefreshControl_; }
  const pf::Ref<QVRefreshControl>& iPersonRefreshControl() const { return iPersonRefreshControl_; }
  const pf::Ref<QVLoadMoreControl>& iPersonLoadMoreControl() const { return iPersonLoadMoreControl_; }
  const pf::Ref<pf::ui::SegmentedControl>& iSegmentSwitch() const { return iSegmentSwitch_; }
  const pf::Ref<QVErrorTipView>& iErrorTipView() const { return iErrorTipView_; }

  // -- Segments and loading.
  void segmentedControlValueChanged(pf::ui::Control* sender);
  void changeRequestPublicData();
  void changeRequestPersonData();
  void requestPublicData(bool refresh);
  void requestPersonalData_LoadingMore(bool refresh, bool loadingMore);
  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void loadMoreControlDidLoadding(QVLoadMoreControl& control) override;
  void loginViewControllerDidSuccessLogin(QVH5LoginViewController& controller) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  // -- Tapping a message.
  void updatePersonNotificationState(const QVNotification& notification);
  // Opens the screen of a message type with its parameters; nothing for a
  // type that leads nowhere or a screen the router does not give.
  void NavToOtherControllerWithPramas_andType(const pf::Dictionary& params, unsigned type);
  // The screen a message type leads to, made by the router; null for none.
  static pf::Ref<pf::ui::ViewController> controllerForMessage(const pf::Dictionary& params, unsigned type);

  // -- The empty and login tip.
  void createErrTipView(bool withLoginButton);
  void removeErrorTipView();
  void gotoLogin(pf::ui::Button* sender);

  // -- Sections of each list, on the clock now.
  std::vector<QVNotificationSection> sortedDataFromArray() const;
  std::vector<QVNotificationSection> sortedDataFromPersonArray() const;

  // -- Tables.
  std::optional<int64_t> numberOfSectionsInTableView(pf::ui::TableView& table) override;
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_estimatedHeightForRowAtIndexPath(pf::ui::TableView& table,
                                                                   const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  std::optional<double> tableView_heightForFooterInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::View> tableView_viewForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  enum class List { kPublic, kPersonal };
  // What a list reply leaves for the screen to do after the message work.
  void showListFailure(List list, const pf::String& text, QVLoadEnd end);
  void showList(List list);
  void endListRequest(List list);
  void cancelListRequest(List list);
  bool isPublicTable(const pf::ui::TableView& table) const { return table.tag() == kPublicTableTag; }
  // The sections a table shows, grouped when its list last changed.
  const std::vector<QVNotificationSection>& sectionsOf(const pf::ui::TableView& table) const;
  // Groups a list anew; after every change of its messages.
  void regroup(List list);
  void configureCell(QVNotificationCell& cell, const pf::ui::TableView& table, const QVNotificationSection& section,
                     int64_t row) const;
  pf::Ref<pf::ui::TableView> makeTable(const pf::Rect& frame, int tag);
  void scrollToPage(int page);
  // After a load-more that brought nothing.
  void stepBackLoadMore();
  void digestPublicReply(const pf::Dictionary& data);
  void digestPersonalReply(const pf::Dictionary& data, bool refresh, bool loadingMore);
  void tellDelegate();

  int iCurSegIndex_ = 0;
  // The list whose failed state shows, which its button asks for again.
  List failedList_ = List::kPublic;
  pf::Weak<QVNotificationDelegate> iNotDelegate_;
  pf::String referType_;
  std::vector<pf::Ref<QVNotification>> iPublicData_;
  std::vector<pf::Ref<QVNotification>> iPersonalData_;
  // The two lists by day, made once per reply: the table asks for them for
  // every row and header, and grouping is work over the whole list.
  std::vector<QVNotificationSection> publicSections_;
  std::vector<QVNotificationSection> personalSections_;
  int iPageNum_ = 1;
  int64_t iVersionTime_ = 0;
  int64_t iRequestVersionTime_ = 0;
  int iPersonNotificationTotalCount_ = 0;
  // Bumped at every cancel of a list's request, so a reply already on its
  // way to the main thread is dropped.
  uint64_t publicGeneration_ = 0;
  uint64_t personGeneration_ = 0;
  pf::Ref<pf::ui::ScrollView> iContentScrollView_;
  pf::Ref<pf::ui::TableView> iTableView_;
  pf::Ref<pf::ui::TableView> iPersonNotificationTableView_;
  pf::Ref<QVRefreshControl> iRefreshControl_;
  pf::Ref<QVRefreshControl> iPersonRefreshControl_;
  pf::Ref<QVLoadMoreControl> iPersonLoadMoreControl_;
  pf::Ref<pf::ui::SegmentedControl> iSegmentSwitch_;
  pf::Ref<QVErrorTipView> iErrorTipView_;
  // Measures rows.
  mutable pf::Ref<QVNotificationCell> sizingCell_;
};
