// QVAppDelegate: pushes, URLs and files from other applications, the
// version check and the unread counts.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "foundation/qv_reply_numbers.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox_helper.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/launch/launch_internal.h"
#include "app/launch/qv_app_delegate.h"
#include "app/launch/qv_public_unread_count.h"
#include "app/screens/qv_navigation.h"
#include "app/services/qv_share_engines.h"
#include "app/services/qv_shelf_services.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/net/url.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLog = "QVAppDelegate";
using qv_launch::replyCode;

bool hasText(const pf::Dictionary& info, const char* key) {
  const pf::Value value = info.get(key);
  return !value.isNil();
}

void post(const pf::Dictionary& params, QVHTTPClient::CompletedBlock completed,
          QVHTTPClient::FailedBlock failed) {
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed("", pf::Value(), params,
                                                                       std::move(completed),
                                                                       std::move(failed));
}

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---- Pushes ----

void QVAppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(pf::Application&,
                                                                                  const pf::Data& token) {
  // The token's bytes as hexadecimal text, without brackets or blanks.
  iDeviceToken_ = token.hexString();
  post(pf::Dictionary{{"action", "submitPushDeviceToken"}, {"deviceToken", iDeviceToken_}},
       [](pf::net::Request&, const pf::Value& result, const pf::Value&) {
         pf::logInfo(kLog, "rq is %@", result.description());
         const auto code = replyCode(result);
         pf::logInfo(kLog, "%@", (!code || *code == 0) ? "成功" : "失败");
       },
       [](pf::net::Request&, const pf::Dictionary&) { pf::logInfo(kLog, "失败"); });
}

void QVAppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(pf::Application&,
                                                                                 const pf::Error& error) {
  pf::logInfo(kLog, "Fail to get token, error: %@", error.message);
}

void QVAppDelegate::application_didReceiveRemoteNotification(pf::Application& application,
                                                             const pf::Dictionary& userInfo,
                                                             pf::ApplicationState state) {
  iUserInfo_ = userInfo;
  application.setApplicationIconBadgeNumber(0);
  if (state == pf::ApplicationState::Inactive) {
    // The user opened the application by tapping the notification.
    EntryPushSpecialControllerWithUserInfo(userInfo);
    return;
  }
  application.setApplicationIconBadgeNumber(pf::valueForKeyPath(pf::Value(userInfo), "aps.badge").integerValue());
  auto alert = pf::ui::AlertView::alert(
      "Quorvina读书", pf::valueForKeyPath(pf::Value(userInfo), "aps.alert").stringValue(),
      self<QVAppDelegate>(), "关闭", {"显示"});
  alert->setTag(kPushAlertTag);
  alert->show();
}

void QVAppDelegate::EntryPushSpecialControllerWithUserInfo(const pf::Dictionary& userInfo) {
  const pf::Value data = userInfo.get("data");
  if (!data.array() || data.array()->count() == 0) return;
  const pf::Value element = (*data.array())[0];
  const pf::Dictionary* first = element.dictionary();
  if (!first) return;
  const pf::Value type = first->get("type");
  if (type == pf::Value("column")) {
    EntryColumnControllerWithDataInfo(*first);
  } else if (type == pf::Value("product")) {
    EntryDetailControllerWithDataInfo(*first);
  } else if (type == pf::Value("announce")) {
    EntryAnnounceControllerWithDataInfo(*first);
  }
}

void QVAppDelegate::EntryColumnControllerWithDataInfo(const pf::Dictionary& info) {
  if (!hasText(info, "name") || !hasText(info, "columnCode")) return;
  auto controller = QVNavigation::openListPage_title_referType(
      info.get("columnCode"), info.get("name").stringValue(), pf::Value(kPushOrigin));
  if (!controller) return;
  switchToStoreTab();
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  pf::MainLoop::main().schedule(kPushedPageDelay, [weak, controller] {
    if (auto me = weak.lock()) me->pushMsgColumnController(controller);
  });
}

void QVAppDelegate::EntryDetailControllerWithDataInfo(const pf::Dictionary& info) {
  if (!hasText(info, "name") || !hasText(info, "productId")) return;
  const std::string productId = std::to_string(info.get("productId").integerValue());
  auto controller = QVNavigation::openDetailViewControllerWithProductId_From(productId, kPushOrigin);
  if (!controller) return;
  switchToStoreTab();
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  pf::MainLoop::main().schedule(kPushedPageDelay, [weak, controller] {
    if (auto me = weak.lock()) me->pushMsgDetailController(controller);
  });
}

void QVAppDelegate::EntryAnnounceControllerWithDataInfo(const pf::Dictionary& info) {
  if (!hasText(info, "name") || !hasText(info, "blockCode")) return;
  auto controller = QVNavigation::openAnnouncePage_title_time(
      info.get("blockCode"), info.get("name").stringValue(),
      pf::String(QVUtility::timeFromTimestamp(pf::Date::now().timeIntervalSince1970())));
  if (!controller) return;
  switchToStoreTab();
  pushMsgColumnController(controller);
}

void QVAppDelegate::switchToStoreTab() {
  auto root = QVControllerManager::shareManager()->rootViewController();
  if (!root) return;
  auto selected = root->selectedViewController();
  auto nav = std::dynamic_pointer_cast<pf::ui::NavigationController>(selected);
  auto top = nav ? nav->topViewController() : selected;
  // A screen presented over the tab (a reader, say) goes first; it may be
  // presented by the tab bar itself or by the screen on top.
  for (const auto& presenter : {top, pf::Ref<pf::ui::ViewController>(root)}) {
    if (presenter && presenter->presentedViewController()) {
      presenter->dismissViewControllerAnimated_completion(false, nullptr);
    }
  }
  pf::Application::sharedApplication()->setStatusBarHidden(false);
  root->setSelectedIndex(kStoreTabIndex);
}

void QVAppDelegate::pushMsgColumnController(const pf::Ref<pf::ui::ViewController>& controller) {
  pushOnStoreTab(controller, kPushRetries);
}

// Selecting the store tab while it already shows pops its stack to the root
// with an animation, and a push during that slide is refused: the page is
// pushed again once the slide is over instead of being lost.
void QVAppDelegate::pushOnStoreTab(const pf::Ref<pf::ui::ViewController>& controller, int retries) {
  auto root = QVControllerManager::shareManager()->rootViewController();
  if (!root || root->viewControllers().size() <= kStoreTabIndex || !controller) return;
  auto nav = std::dynamic_pointer_cast<pf::ui::NavigationController>(root->viewControllers()[kStoreTabIndex]);
  if (!nav || nav->pushViewController_animated(controller, true) || retries <= 0) return;
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  pf::MainLoop::main().schedule(pf::ui::kTransitionDuration, [weak, controller, retries] {
    if (auto me = weak.lock()) me->pushOnStoreTab(controller, retries - 1);
  });
}

void QVAppDelegate::pushMsgDetailController(const pf::Ref<pf::ui::ViewController>& controller) {
  pushMsgColumnController(controller);
}

// ---- URLs and files ----

std::optional<bool> QVAppDelegate::application_openURL_sourceApplication_annotation(
    pf::Application&, const std::string& url, const std::string& sourceApplication, const pf::Value&) {
  if (startsWith(url, "file://")) {
    handleNewFilesFromThirdAppsWithURL(url);
    return true;
  }
  const std::string source = lowercased(sourceApplication);
  if (source == "com.tencent.weibo") return qvTcEngine()->handleOpenURL(url);
  if (source == "com.tencent.xin") return qvWXApi()->handleOpenURL_delegate(url, qvWeiXinShareEngineManager());
  return true;
}

std::optional<bool> QVAppDelegate::application_handleOpenURL(pf::Application&, const std::string& url) {
  if (startsWith(url, std::string("wb") + kTencentWeiboAppKey + "://")) return qvTcEngine()->handleOpenURL(url);
  if (startsWith(url, std::string(kWeiXinAppId) + "://")) {
    return qvWXApi()->handleOpenURL_delegate(url, qvWeiXinShareEngineManager());
  }
  return true;
}

void QVAppDelegate::handleNewFilesFromThirdAppsWithURL(const std::string& url) {
  // Only a regular file is a book: a folder (whatever its name ends in), a
  // link, a device or a socket handed over would otherwise become a shelf
  // row that never opens.
  struct stat info {};
  const std::string path = QVSandboxHelper::pathFromFileURLText(url).value_or("");
  if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    pf::logWarning(kLog, "opened item is not a regular file, not imported");
    return;
  }
  const std::string moved = QVSandboxHelper::moveImportFileToDestinationPathWithSourcePath(url);
  if (moved.empty()) return;
  QVSandboxHelper::setFileImportTypeAttributeWithFilePath_importType(moved, 2);
  qvImportBookService()->importBookSaveToDatabaseWithFilePath_importMode(moved, 2);

  auto window = pf::ui::keyWindow();
  auto root = std::dynamic_pointer_cast<pf::ui::ViewController>(window ? window->rootViewController() : nullptr);
  std::vector<pf::Ref<pf::ui::ViewController>> chain;
  for (auto presented = root ? root->presentedViewController() : nullptr; presented;
       presented = presented->presentedViewController()) {
    chain.push_back(presented);
  }
  // Innermost first, each by the controller that presented it.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (auto presenter = (*it)->presentingViewController()) {
      presenter->dismissViewControllerAnimated_completion(false, nullptr);
    }
  }

  auto tabs = std::dynamic_pointer_cast<QVMainTabBarController>(root);
  if (!tabs || tabs->viewControllers().empty()) return;
  tabs->setSelectedIndex(kShelfTabIndex);
  auto nav = std::dynamic_pointer_cast<pf::ui::NavigationController>(tabs->viewControllers()[kShelfTabIndex]);
  if (!nav || nav->viewControllers().empty()) return;
  nav->popToRootViewControllerAnimated(false);
  auto shelf = nav->viewControllers().front();
  if (auto screen = std::dynamic_pointer_cast<QVBookShelfScreen>(shelf)) screen->refreshBookShelf();
  pf::Weak<pf::ui::ViewController> weakShelf = shelf;
  pf::MainLoop::main().schedule(kOpenedFileDelay, [weakShelf, moved] {
    auto screen = std::dynamic_pointer_cast<QVBookShelfScreen>(weakShelf.lock());
    if (screen) screen->openBookFromThirdAppWithFilePath(moved);
  });
}

// ---- Version check ----

void QVAppDelegate::startUpdateConnect() {
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  const std::string channel =
      QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(CHANNLE_ID).stringValue().utf8();
  post(pf::Dictionary{{"action", "update"}, {"type", "1"}, {"channelCode", channel}},
       [weak](pf::net::Request&, const pf::Value& result, const pf::Value&) {
         auto me = weak.lock();
         const auto code = replyCode(result);
         if (!me || !code) return;
         switch (*code) {
           case 0: break;
           case 50: pf::logInfo(kLog, "没有这样的设备"); return;
           case 51: pf::logInfo(kLog, "没有这样的渠道"); return;
           case 52: pf::logInfo(kLog, "无可用版本"); return;
           default: pf::logInfo(kLog, "%d", static_cast<int>(*code)); return;
         }
         const pf::Value data = result.dictionary()->get("data");
         // The flags are 0 or 1, as numbers or digits; "1e999" or "1.5" is
         // neither: no offer, and never one the user cannot put off.
         if (data.isNil() || QVReplyNumbers::integer(pf::valueForKeyPath(data, "isNew"), 0, 1) != 1) return;
         me->url_ = pf::valueForKeyPath(data, "version.url").stringValue().utf8();
         me->desc_ = pf::valueForKeyPath(data, "version.desc").stringValue().utf8();
         // One offer at a time: a check while one shows leaves it as it is.
         if (me->updateAlert_.lock()) return;
         const bool compatible = QVReplyNumbers::integer(pf::valueForKeyPath(data, "isCompatible"), 0, 1) != 0;
         auto alert = compatible ? pf::ui::AlertView::alert("升级", me->desc_, me, "立即更新", {"稍后更新"})
                                 : pf::ui::AlertView::alert("升级", me->desc_, me, "立即更新");
         alert->setTag(compatible ? kOptionalUpdateAlertTag : kForcedUpdateAlertTag);
         me->updateAlert_ = alert;
         alert->show();
       },
       nullptr);
}

void QVAppDelegate::alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) {
  if (alert.tag() == kOptionalUpdateAlertTag || alert.tag() == kForcedUpdateAlertTag) {
    if (index == 0) pf::Application::sharedApplication()->openURL(url_);
  } else if (alert.tag() == kPushAlertTag) {
    if (index == 1 && iUserInfo_) EntryPushSpecialControllerWithUserInfo(*iUserInfo_);
  }
}

void QVAppDelegate::willPresentAlertView(pf::ui::AlertView& alert) {
  if (alert.tag() != kOptionalUpdateAlertTag && alert.tag() != kForcedUpdateAlertTag) return;
  // Every text after the title, in the order the alert holds them.
  bool first = true;
  std::function<void(const pf::ui::View&)> walk = [&](const pf::ui::View& view) {
    for (const auto& sub : view.subviews()) {
      if (auto label = std::dynamic_pointer_cast<pf::ui::Label>(sub)) {
        if (!first) label->setTextAlignment(pf::gfx::TextAlignment::Left);
        first = false;
      }
      walk(*sub);
    }
  };
  walk(alert);
}

void QVAppDelegate::alertView_didDismissWithButtonIndex(pf::ui::AlertView& alert, int64_t) {
  if (updateAlert_.lock().get() == &alert) updateAlert_.reset();
}

// ---- Unread counts ----

void QVAppDelegate::updateNotificationNum(long) {
  if (QVNavigation::isLogin()) {
    refleshAllNotificationNum();
  } else {
    updatePublicNotificationNum();
  }
}

void QVAppDelegate::setUnreadDot(bool on) {
  auto window = pf::ui::keyWindow();
  auto root = std::dynamic_pointer_cast<QVMainTabBarController>(window ? window->rootViewController() : nullptr);
  if (root && root->tabBar()) root->tabBar()->setTabIndex_withTag(kPersonalTabIndex, on);
}

void QVAppDelegate::setUnreadDotFromStoredCount() {
  setUnreadDot(QVGlobal::getPublicNotificationUnReadNum() > 0);
}

void QVAppDelegate::handlePublicCountReply(std::optional<int64_t> added, bool thenPersonal) {
  if (added && thenPersonal) refleshPersonNotificationNum();
  setUnreadDotFromStoredCount();
}

void QVAppDelegate::updatePublicNotificationNum() {
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  QVPublicUnreadCount::request([weak](std::optional<int64_t> added) {
    if (auto me = weak.lock()) me->handlePublicCountReply(added, false);
  });
}

void QVAppDelegate::refleshAllNotificationNum() {
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  QVPublicUnreadCount::request([weak](std::optional<int64_t> added) {
    if (auto me = weak.lock()) me->handlePublicCountReply(added, true);
  });
}

void QVAppDelegate::refleshPersonNotificationNum() {
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  post(pf::Dictionary{{"action", "getPersonalUnReadMessageCount"}},
       [weak](pf::net::Request&, const pf::Value& result, const pf::Value&) {
         auto me = weak.lock();
         if (!me) return;
         const auto code = replyCode(result);
         const int64_t stored = QVGlobal::getPublicNotificationUnReadNum();
         if (!code) {
           me->setUnreadDot(stored > 0);
         } else if (*code == 0) {
           const int64_t personal = pf::valueForKeyPath(result, "data.count").integerValue();
           if (qv_launch::saturatingAdd(personal, stored) > 0) me->setUnreadDot(true);
         } else if (stored > 0) {
           me->setUnreadDot(true);
         }
       },
       [weak](pf::net::Request&, const pf::Dictionary&) {
         auto me = weak.lock();
         if (me && QVGlobal::getPublicNotificationUnReadNum() > 0) me->setUnreadDot(true);
       });
}
