/*
 * Runs the settings screen: sync switches, sharing, help pages, the version check and logout.
 * Cells are built anew on each request from the global settings, the microblog session, isNew_ and
 * versionCheck_, so a change appears only after the state is stored and the table or row is
 * reloaded. The version request moves versionCheck_ from Checking to a result through
 * versionCheckEnded(). Logout starts at the footer's button, whose command reports back through a
 * small delegate object holding the screen weakly; success removes the footer, and a login
 * notification builds it again.
 */
#include "app/shell/qv_set_view_controller.h"

#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/shell/qv_microblog_session.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/system/application.h"
#include "service/qv_download_manager.h"
#include "service/qv_http_client.h"
#include "service/qv_unbind_command.h"

namespace {

constexpr const char* kLog = "QVSetViewController";

pf::Ref<pf::gfx::Color> rgb(double r, double g, double b) {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(r / 255, g / 255, b / 255, 1);
}

pf::Ref<pf::ui::View> line(double y, double width) {
  auto v = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::makeRect(0, y, width, 0.5));
  v->setBackgroundColor(QVColorFromHexString("#c8c8c8"));
  return v;
}

// Hands the command's reports to the screen without keeping it alive.
class CommandReports : public QVCommandDelegate {
 public:
  // Must be called before the command runs; until then the weak reference is empty and reports are
  // dropped, as they are once the screen is gone.
  void setScreen(pf::Weak<QVSetViewController> screen) { screen_ = std::move(screen); }
  void command_didExecutingSuccessWithInfo(QVCommand& command, const std::string& info) override {
    if (auto screen = screen_.lock()) screen->command_didExecutingSuccessWithInfo(command, info);
  }
  void command_didExecuteFailedWithError(QVCommand& command, const pf::Error* error) override {
    if (auto screen = screen_.lock()) screen->command_didExecuteFailedWithError(command, error);
  }

 private:
  pf::Weak<QVSetViewController> screen_;
};

}  // namespace

// Undoes the two registrations made at the end of viewDidLoad().
QVSetViewController::~QVSetViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void QVSetViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // Indexed by row in section 0, so the order must match the switch tags 0 and 1.
  iTitleArray_ = {"自动同步阅读进度和笔记", "仅在WiFi环境下支持自动同步"};
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setTitle_withColor("设置", pf::gfx::Color::whiteColor());
  isNew_ = false;
  const auto background = QVColorFromHexString("#ebebeb");
  view()->setBackgroundColor(background);

  const pf::Rect b = view()->bounds();
  // Height taken by the navigation area and the 49-point bottom bar: 64 + 49 = 113 from iOS 7,
  // else 44 + 49 = 93. A view 568 high then gets a list of 455 or 475.
  const double bars = (QVIsIOS7OrLater() ? 64 : 44) + 49;
  // The view runs under the navigation bar; the list starts below it.
  const double top = subViewLayoutFrame().minY();
  iTableView_ = pf::ui::TableView::tableViewWithFrame(pf::makeRect(0, top, b.width(), b.height() - bars));
  iTableView_->setBackgroundColor(background);
  // The cells draw their own bottom lines, so the table draws none.
  iTableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  if (QVIsIOS7OrLater()) iTableView_->setSeparatorInset(pf::EdgeInsets{0, -20, 0, 0});
  iTableView_->setDataSource(self<QVSetViewController>());
  iTableView_->setDelegate(self<QVSetViewController>());
  view()->addSubview(iTableView_);

  auto header = pf::make<QVSectionTitleView>(&QVSectionTitleView::initWithFrame, pf::makeRect(0, 0, b.width(), 20));
  header->setBackgroundColor(background);
  header->addSubview(line(19.5, b.width()));
  iTableView_->setTableHeaderView(header);
  iTableView_->setTableFooterView(createTableFootView());

  // Comes after the table exists, because the check reloads it to show the checking text. Nobody
  // asked for this check, so its result brings no tip.
  checkForNewVersion();

  auto center = pf::NotificationCenter::defaultCenter();
  center->addObserver(self<QVSetViewController>(), &QVSetViewController::didLogout, didLogoutNotification);
  center->addObserver(self<QVSetViewController>(), &QVSetViewController::didLogin, didLoginNotification);
}

void QVSetViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  // Climbs to the nearest main tab bar controller and shows its bar again; without such an
  // ancestor nothing happens.
  for (auto* p = parentViewController(); p != nullptr; p = p->parentViewController()) {
    if (auto* main = dynamic_cast<QVMainTabBarController*>(p)) {
      main->hidesTabBar_animated(false, true);
      break;
    }
  }
}

// Finds the button by tag in the current footer. The result is null before the table is made and
// after logout has removed the footer, and didLogin() relies on that.
pf::Ref<QVCommandButton> QVSetViewController::logoutButton() const {
  const auto& footer = iTableView_ ? iTableView_->tableFooterView() : nullptr;
  return footer ? pf::cast<QVCommandButton>(footer->viewWithTag(kLogoutButtonTag)) : nullptr;
}

// Builds a fresh button and command at each call, on load and again after a login. The button sits
// 10 points from the top and bottom of the 60-point footer (10 + 40 + 10).
pf::Ref<pf::ui::View> QVSetViewController::createTableFootView() {
  const double width = view()->bounds().width();
  auto footer = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::makeRect(0, 0, width, 60));
  footer->setBackgroundColor(QVColorFromHexString("#ebebeb"));
  auto button = pf::make<QVCommandButton>(&QVCommandButton::initWithFrame, pf::makeRect(15, 10, width - 30, 40));
  button->setTag(kLogoutButtonTag);
  button->setBackgroundColor(QVColorFromHexString("#ff5a55"));
  button->layer()->setCornerRadius(3);
  button->setTitle_forState("退出登录", pf::ui::ControlStateNormal);
  button->titleLabel()->setFont(QVFont::systemFontOfSize(16));
  button->setHidden(!QVNavigation::isLogin());
  // One delegate object serves every command the screen makes; a rebuilt footer reuses it.
  if (!commandDelegate_) {
    auto reports = pf::make<CommandReports>();
    reports->setScreen(self<QVSetViewController>());
    commandDelegate_ = reports;
  }
  logoutCommand_ = QVCommand::commandWithType(QVCommandTypeUnbind);
  if (logoutCommand_) {
    logoutCommand_->setIDelegate(commandDelegate_);
    logoutCommand_->setICommandPrama(pf::Dictionary{{"action", "unbind"}});
  }
  button->setICommand(logoutCommand_);
  footer->addSubview(button);
  return footer;
}

// Starts a check and marks it as running at once, which stops a tap on the version row from
// starting another. The weak reference lets the screen close before the reply.
void QVSetViewController::checkForNewVersion() {
  versionCheck_ = VersionCheck::Checking;
  if (iTableView_) iTableView_->reloadData();
  const pf::Value channel =
      QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(CHANNLE_ID);
  pf::Dictionary params{{"action", "update"},
                        {"type", "1"},
                        {"channelCode", channel.isNil() ? pf::Value("") : channel}};
  pf::Weak<QVSetViewController> weak = self<QVSetViewController>();
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto screen = weak.lock();
        if (!screen) return;
        const pf::Value code = pf::valueForKeyPath(result, "status.code");
        // A reply that is not the envelope, or one that refuses, tells
        // nothing about the version: the check failed.
        if (result.dictionary() == nullptr || code.isNil() || code.intValue() != 0) {
          screen->versionCheckEnded(VersionCheck::Failed);
          return;
        }
        const pf::Value isNew = pf::valueForKeyPath(result, "data.isNew");
        const pf::Value compatible = pf::valueForKeyPath(result, "data.isCompatible");
        // An update is offered only if it is both new and compatible: isNew 1 with isCompatible 0
        // counts as up to date.
        if (isNew.intValue() != 1 || compatible.intValue() != 1) {
          screen->versionCheckEnded(VersionCheck::UpToDate);
          return;
        }
        // The flag and the address are stored before versionCheckEnded(), because its reload reads
        // isNew_ for the badge and a tap may open the address right after.
        screen->isNew_ = true;
        screen->iUpdataUrl_ = pf::valueForKeyPath(result, "data.version.url").stringValue().utf8();
        screen->versionCheckEnded(VersionCheck::NewVersion);
      },
      [weak](pf::net::Request&, const pf::Dictionary& error) {
        pf::logWarning(kLog, "version check failed: %@", pf::Value(error).description());
        if (auto screen = weak.lock()) screen->versionCheckEnded(VersionCheck::Failed);
      });
}

// The single exit of every check. The state is set before the reload so that the version row shows
// the new result.
void QVSetViewController::versionCheckEnded(VersionCheck result) {
  versionCheck_ = result;
  if (iTableView_) iTableView_->reloadData();
  // Only a check started by a tap is answered with a tip, and clearing the flag limits it to one.
  // A new version needs no tip, since the badge shows it.
  if (!checkAskedByUser_) return;
  checkAskedByUser_ = false;
  if (result == VersionCheck::UpToDate) showTips(kUpToDateTip);
  if (result == VersionCheck::Failed) showTips(kCheckFailedTip);
}

bool QVSetViewController::microblogLoggedIn() const { return qvMicroblogSession()->isLoggedIn(); }

int64_t QVSetViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t section) {
  switch (section) {
    case 0: return 2;
    case 1: return 1;
    // The extra row is the microblog logout, placed just before the version row, which stays last:
    // index 4 when logged in, 3 otherwise.
    default: return microblogLoggedIn() ? 5 : 4;
  }
}

pf::Ref<pf::ui::TableViewCell> QVSetViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  // Asks the row count again, as the version row has no fixed index.
  const int64_t lastRow = tableView_numberOfRowsInSection(table, path.section) - 1;
  pf::Ref<QVSetCellBase> cell;
  if (path.section == 0) {
    auto swich = pf::make<QVSwichCell>(&QVSwichCell::initWithStyle_reuseIdentifier,
                                       pf::ui::TableViewCellStyle::Default, "QVSwichCell");
    swich->iTitleLabel()->setText(iTitleArray_.at(static_cast<size_t>(path.row)));
    auto s = swich->iSwitch();
    // switchValueChanged() tells the two switches apart by this tag.
    s->setTag(path.row);
    s->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVSetViewController::switchValueChanged),
                                         pf::ui::ControlEventValueChanged);
    if (path.row == 0) {
      s->setOn(QVGlobal::isAutoSyncOn());
    } else {
      // The WiFi-only switch depends on automatic sync: with sync off it keeps showing its stored
      // value but is disabled and drawn paler.
      const bool enabled = QVGlobal::isAutoSyncOn();
      s->setEnabled(enabled);
      s->setOn(QVGlobal::isOnlySyncInWifi());
      if (enabled) {
        swich->iTitleLabel()->setTextColor(rgb(100, 100, 100));
        s->setOnTintColor(rgb(46, 182, 170));
        s->setTintColor(rgb(200, 200, 200));
        s->setAlpha(1);
      } else {
        swich->iTitleLabel()->setTextColor(rgb(200, 200, 200));
        s->setTintColor(QVColorFromHexString("#e9e9e9"));
        s->setOnTintColor(QVColorFromHexString("#abe2dd"));
        s->setAlpha(0.9);
      }
    }
    cell = swich;
  } else if (path.section == 2 && path.row == lastRow) {
    auto version = pf::make<QVNewVersionCell>(&QVNewVersionCell::initWithStyle_reuseIdentifier,
                                              pf::ui::TableViewCellStyle::Default, "QVNewVersionCell");
    version->iTitleLabel()->setText("版本更新");
    version->setNew(isNew_);
    const pf::Value client = QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(CLIENT_VERSION_NO);
    pf::String text;
    switch (versionCheck_) {
      case VersionCheck::Checking: text = kCheckingText; break;
      case VersionCheck::UpToDate: text = pf::format(kVersionText, client); break;
      case VersionCheck::Failed: text = kCheckFailedText; break;
      // The text stays empty here, leaving the badge to speak for itself.
      case VersionCheck::NewVersion: break;
    }
    version->iVersionLabel()->setText(text);
    cell = version;
  } else {
    auto other = pf::make<QVOtherCell>(&QVOtherCell::initWithStyle_reuseIdentifier,
                                       pf::ui::TableViewCellStyle::Default, "QVOtherCell");
    static const char* const kTitles[] = {"帮助", "关于", "重置新手引导", "注销新浪微博账号"};
    // Arrows mark the rows that open a page: sharing, help and about. Resetting the guide and the
    // microblog logout act in place and get none.
    const bool withArrow = path.section == 1 || path.row < 2;
    other->iTitleLabel()->setText(path.section == 1 ? pf::String("分享给朋友")
                                                    : pf::String(kTitles[std::min<int64_t>(path.row, 3)]));
    if (withArrow) other->iImageView()->setImage(QVUtility::getImage("IPHONE_MORE_SETING"));
    cell = other;
  }
  const bool lastOfSection = (path.section == 0 && path.row == 1) || path.section == 1 ||
                             (path.section == 2 && path.row == lastRow);
  if (lastOfSection) {
    // Closes a section with a darker line over the full width: in a row 320 wide, x 10 and width
    // 300 become x 0 and width 320.
    pf::Rect f = cell->imagView()->frame();
    cell->imagView()->setFrame(pf::makeRect(0, f.minY(), f.width() + 20, f.height()));
    cell->imagView()->setBackgroundColor(QVColorFromHexString("#c8c8c8"));
  }
  return cell;
}

pf::Ref<pf::ui::View> QVSetViewController::tableView_viewForFooterInSection(pf::ui::TableView&,
                                                                           int64_t section) {
  const double width = view()->bounds().width();
  auto footer = pf::make<QVSectionTitleView>(&QVSectionTitleView::initWithFrame,
                                             pf::makeRect(0, 0, width, kFooterHeight));
  footer->setBackgroundColor(QVColorFromHexString("#ebebeb"));
  // Only the plain background of the title view is wanted between sections, so its label is taken
  // out. The last section also gets no line below the gap.
  footer->iLabel()->removeFromSuperview();
  if (section < 2) footer->addSubview(line(9.5, width));
  return footer;
}

// Pages are looked up by class name; an unknown name is logged and the user stays here. The bottom
// bar flag is set before navigating so that it is in place for the push.
void QVSetViewController::openPage(const std::string& className) {
  auto page = QVControllerManager::shareManager()->controllerWithClassName(className);
  if (!page) {
    pf::logWarning(kLog, "no screen of class %@", className);
    return;
  }
  page->setHidesBottomBarWhenPushed(true);
  QVControllerManager::shareManager()->navigateTo_parent(page, self<pf::ui::ViewController>());
}

void QVSetViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                            const pf::ui::IndexPath& path) {
  // The switch rows react to their switches, not to taps on the row.
  if (path.section == 0) return;
  if (path.section == 1) {
    openPage("QVShareToFrendsViewController");
    return;
  }
  // The version row is tested before the switch below. Without a microblog login it has index 3,
  // and case 3 would otherwise take the tap for a microblog logout.
  const int64_t lastRow = tableView_numberOfRowsInSection(table, 2) - 1;
  if (path.row == lastRow) {
    // A known update opens its address without asking the server again. While a check is still
    // running, the tap is ignored.
    if (isNew_) {
      pf::Application::sharedApplication()->openURL(iUpdataUrl_);
    } else if (versionCheck_ != VersionCheck::Checking) {
      // The user asks: the server is asked again, and the answer said.
      checkAskedByUser_ = true;
      checkForNewVersion();
    }
    return;
  }
  switch (path.row) {
    case 0:
      openPage("QVPersonHelpViewController");
      break;
    case 1:
      openPage("QVAboutViewController");
      break;
    case 2: {
      QVNavigation::resetNewPersonGuide();
      showTips(kResetGuideTip);
      // The time is recorded in whole seconds, rounded down: 1700000000.9 is stored as
      // "1700000000".
      const auto seconds = static_cast<long long>(std::floor(pf::Date::now().timeIntervalSince1970()));
      QVNavigation::saveQVClickDataDic(
          pf::Dictionary{{"action", "resetGuide"}, {"operateTime", std::to_string(seconds)}});
      break;
    }
    case 3: {
      auto session = qvMicroblogSession();
      session->logOut();
      session->clearDelegate();
      showTips(kMicroblogLogoutTip);
      // The number of rows depends on the session, so the table is reloaded once it has logged
      // out; the section then goes from five rows to four.
      iTableView_->reloadData();
      break;
    }
    default:
      break;
  }
}

void QVSetViewController::switchValueChanged(pf::ui::Switch* sender) {
  if (sender == nullptr) return;
  if (sender->tag() == 0) {
    QVGlobal::setIsAutoSyncOn(sender->isOn());
    // Reloads only the WiFi row, whose enabled state and colours follow this setting. The row
    // being touched keeps its switch, which already shows the new value.
    iTableView_->reloadRowsAtIndexPaths_withRowAnimation({pf::ui::IndexPath::forRow_inSection(1, 0)},
                                                         pf::ui::TableViewRowAnimation::None);
  } else if (sender->tag() == 1) {
    QVGlobal::setIsOnlySyncInWifi(sender->isOn());
    // Turning the switch on also resets this flag; turning it off leaves the flag as it was.
    if (sender->isOn()) QVGlobal::setDoNotShowSyncUse3GConfirmAlert(false);
  }
}

// Serves both notifications, since it reads the login state itself. An existing button is shown or
// hidden; if logout removed the footer, a new one is built with a new command.
void QVSetViewController::didLogin(const pf::Notification&) {
  if (auto button = logoutButton()) {
    button->setHidden(!QVNavigation::isLogin());
  } else if (iTableView_ && !iTableView_->tableFooterView()) {
    iTableView_->setTableFooterView(createTableFootView());
  }
}

void QVSetViewController::didLogout(const pf::Notification& notification) { didLogin(notification); }

// Runs when the command reports success. Only the unbind and logout types clear the account, while
// pausing downloads and reloading the table follow for any type.
void QVSetViewController::command_didExecutingSuccessWithInfo(QVCommand& command, const std::string& info) {
  if (command.iType() == QVCommandTypeUnbind || command.iType() == QVCommandTypeLogout) {
    pf::logInfo(kLog, "logout: %@", info);
    // Takes the logout button away at once. The missing footer is also what makes didLogin() build
    // a new one later.
    iTableView_->setTableFooterView(nullptr);
    // The login flag and the account's fields are emptied before the bookmark database is told to
    // follow the account and before the table is drawn again.
    QVGlobal::setIsLogin(false);
    QVGlobal::setUserId(std::nullopt);
    QVGlobal::setToken(std::nullopt);
    QVGlobal::setCustEmail(std::nullopt);
    QVGlobal::setCustName(std::nullopt);
    QVGlobal::setUserName(std::nullopt);
    QVGlobal::setCustPicUrl(std::nullopt);
    // The account's marks, unsent ones too, wait aside for its return; the
    // screens and the next account see none of them.
    QVBookMarkDatabaseManager::followLoggedInAccount();
    // The device is logged out whatever the service said; a refusal or an
    // unanswered request is still worth telling the user.
    if (command.iType() == QVCommandTypeUnbind && info != QVUnbindCommand::kUnbindSuccessText) showTips(info);
  }
  // Downloads are paused, not removed, by this call.
  QVDownloadManager::defaultManager()->pauseAllDownloadTask();
  iTableView_->reloadData();
}

// Shows the error's domain as the message for 1.5 seconds, or an empty text if there is no error
// object. The account and the footer stay as they are, so the button can be tapped again.
void QVSetViewController::command_didExecuteFailedWithError(QVCommand&, const pf::Error* error) {
  showTips_hideAfterDelay(error ? pf::String(error->domain) : pf::String(), 1.5);
}
