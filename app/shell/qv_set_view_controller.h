// QVSetViewController: the settings screen of the personal tab. Two sync
// switches, the page for sharing with friends, help, about, resetting the
// newcomer guides, signing out of the microblog account (only while one is
// signed in) and the version row, with the logout button below the list.
// It asks for a newer client version each time it loads. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "app/shell/qv_set_cells.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/table_view.h"
#include "service/qv_command.h"

class QVSetViewController : public QVBaseViewController,
                            public pf::ui::TableViewDataSource,
                            public pf::ui::TableViewDelegate {
 public:
  static constexpr int64_t kLogoutButtonTag = 111;
  static constexpr double kFooterHeight = 10;
  static constexpr const char* kVersionText = "已是最新版本(V%@)";
  // The version row while the server has not answered, and after it failed
  // to (a tap on the row asks again).
  static constexpr const char* kCheckingText = "正在检查新版本…";
  static constexpr const char* kCheckFailedText = "检查失败，点击重试";
  // Tips after a check the user asked for by tapping the row.
  static constexpr const char* kUpToDateTip = "已是最新版本";
  static constexpr const char* kCheckFailedTip = "检查更新失败，请检查网络后重试";

  // Where the version check stands: the row says which.
  enum class VersionCheck { Checking, UpToDate, Failed, NewVersion };
  static constexpr const char* kResetGuideTip = "亲，新手向导已经重置，马上体验吧！";
  static constexpr const char* kMicroblogLogoutTip = "亲，新浪微博账号已经退出登录！";

  std::string className() const override { return "QVSetViewController"; }
  ~QVSetViewController() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  const pf::Ref<pf::ui::TableView>& iTableView() const { return iTableView_; }
  const std::vector<pf::String>& iTitleArray() const { return iTitleArray_; }
  bool isNew() const { return isNew_; }
  VersionCheck versionCheck() const { return versionCheck_; }
  const std::string& iUpdataUrl() const { return iUpdataUrl_; }
  const pf::Ref<QVCommand>& logoutCommand() const { return logoutCommand_; }
  // The logout button of the footer, or null without a footer.
  pf::Ref<QVCommandButton> logoutButton() const;

  // Asks the server (action "update"); the row says "checking" until it
  // answers. A check the user asked for ends with a tip.
  void checkForNewVersion();
  void switchValueChanged(pf::ui::Switch* sender);
  void didLogin(const pf::Notification& notification);
  void didLogout(const pf::Notification& notification);
  pf::Ref<pf::ui::View> createTableFootView();

  // Table.
  std::optional<int64_t> numberOfSectionsInTableView(pf::ui::TableView& table) override { return 3; }
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView&, const pf::ui::IndexPath&) override {
    return QVSetCellBase::kRowHeight;
  }
  std::optional<double> tableView_heightForFooterInSection(pf::ui::TableView&, int64_t) override {
    return kFooterHeight;
  }
  pf::Ref<pf::ui::View> tableView_viewForFooterInSection(pf::ui::TableView& table, int64_t section) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

  // The logout command's reports.
  void command_didExecutingSuccessWithInfo(QVCommand& command, const std::string& info);
  void command_didExecuteFailedWithError(QVCommand& command, const pf::Error* error);

 private:
  bool microblogLoggedIn() const;
  void openPage(const std::string& className);

  pf::Ref<pf::ui::TableView> iTableView_;
  std::vector<pf::String> iTitleArray_;
  void versionCheckEnded(VersionCheck result);
  bool isNew_ = false;
  std::string iUpdataUrl_;
  VersionCheck versionCheck_ = VersionCheck::Checking;
  bool checkAskedByUser_ = false;
  pf::Ref<QVCommand> logoutCommand_;
  pf::Ref<QVCommandDelegate> commandDelegate_;
};
