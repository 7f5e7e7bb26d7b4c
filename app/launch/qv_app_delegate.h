// QVAppDelegate: the application's delegate. It brings the application up
// (the database upgrade before anything else, then the services, the crash
// handlers, the root frame, the engine resources, the first-start guide),
// follows it into the background and back (pausing downloads, uploading the
// usage log, measuring periods of use, checking for a new version), answers
// pushes and URLs handed over by other applications, keeps the unread dot
// of the personal tab, and owns the favourites set of the logged-in user.
//
// Screens of other parts (the guide, the pages a push opens) are made by
// class name through the registry, so this folder needs none of theirs.
// Main thread only, but for prepareLaunch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/qv_push_service.h"
#include "model/qv_notification.h"
#include "platform/core/value.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/timer.h"
#include "platform/system/application.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

class QVAppDelegate : public pf::ApplicationDelegate,
                      public QVRemoteNotificationDelegate,
                      public pf::ui::AlertViewDelegate {
 public:
  static constexpr const char* kAnalyticsAppKey = "9c3b7a1e02d4f68b5a0c7e91";
  static constexpr int kAnalyticsReportPolicy = 1;
  static constexpr const char* kWeiXinAppId = "wx0a1b2c3d4e5f6071";
  static constexpr const char* kTencentWeiboAppKey = "100000001";
  static constexpr const char* kFirstUseKey = "QuorvinaFreeBookFirstUse";
  static constexpr const char* kEngineResourcesArchive = "kern-res.zip";
  static constexpr const char* kEngineResourcesFolder = "resources";
  static constexpr const char* kGuideClassName = "QVGuideView";
  // Remote notification types: badge, sound and alert.
  static constexpr int kRemoteNotificationTypes = 7;
  static constexpr double kUpdateCheckDelay = 5.0;
  // How long the launch holds the first screen's pictures that prepareLaunch
  // decoded: by then its views hold those they show, and the rest go.
  static constexpr double kPreparedPicturesHeld = 2.0;
  // Seconds after the launch at which prepareReadingText runs.
  static constexpr double kReadingTextPrepared = 1.0;
  // Seconds in the background after which a period of use ends.
  static constexpr double kPeriodOfUseGap = 60;
  // The origin code of pages opened from a push.
  static constexpr int kPushOrigin = 25;
  static constexpr double kPushedPageDelay = 0.5;
  static constexpr double kOpenedFileDelay = 0.1;
  // Times a pushed page is offered again while the store tab is sliding.
  static constexpr int kPushRetries = 3;
  // Alert tags.
  static constexpr int64_t kOptionalUpdateAlertTag = 0;
  static constexpr int64_t kForcedUpdateAlertTag = 1;
  static constexpr int64_t kPushAlertTag = 100;
  // The personal tab, which carries the unread dot; the store tab, where
  // pushed pages open; the shelf tab, where opened files land.
  static constexpr long kPersonalTabIndex = 3;
  static constexpr size_t kStoreTabIndex = 1;
  static constexpr size_t kShelfTabIndex = 0;

  std::string className() const override { return "QVAppDelegate"; }
  ~QVAppDelegate() override;

  // Shows the first-start guide on the window. The guide belongs to the
  // shell's screens, which the program registers here; without one the
  // guide is made by class name (kGuideClassName) as a view of the
  // window's bounds, given the picture of the screen below through its
  // "screenShot" property when it has one.
  using GuidePresenter = std::function<void(const pf::Ref<pf::ui::Window>& window)>;
  static void setGuidePresenter(GuidePresenter presenter);

  // The launch's work that needs no screen, before the launch: the database
  // upgrade and, beside it, the system font's faces (fontconfig's
  // configuration, the home's cache of faces). The next launch then skips the
  // upgrade; a launch without it upgrades as before. A window's launch runs
  // it on another thread while the main one starts the display: only while
  // the main thread touches none of the application's state.
  static void prepareLaunch();

  // Sets text on the main thread in the sizes the reading screen uses and the
  // first screen does not, so that a book opened from the shelf finds their
  // faces found and sorted (Pango sorts the installed faces once for each
  // size, a few milliseconds the reading screen's opening waited for). The
  // launch schedules it kReadingTextPrepared seconds on, while the shelf is
  // idle.
  static void prepareReadingText();

  // -- Properties.
  const pf::Ref<pf::ui::Window>& window() const { return window_; }
  void setWindow(const pf::Ref<pf::ui::Window>& window) { window_ = window; }
  const std::optional<pf::Dictionary>& iCollectionData() const { return iCollectionData_; }
  const std::string& url() const { return url_; }
  void setUrl(const std::string& url) { url_ = url; }
  const std::string& desc() const { return desc_; }
  void setDesc(const std::string& desc) { desc_ = desc; }
  const std::optional<pf::Date>& iOpenAppDate() const { return iOpenAppDate_; }
  void setIOpenAppDate(const std::optional<pf::Date>& date) { iOpenAppDate_ = date; }
  const std::optional<pf::Date>& iCloseAppDate() const { return iCloseAppDate_; }
  void setICloseAppDate(const std::optional<pf::Date>& date) { iCloseAppDate_ = date; }
  const std::string& iDeviceToken() const { return iDeviceToken_; }
  const std::optional<pf::Dictionary>& iUserInfo() const { return iUserInfo_; }
  const std::vector<pf::Ref<QVClick>>& iClickArray() const { return iClickArray_; }

  // -- Life cycle.
  std::optional<bool> application_willFinishLaunchingWithOptions(pf::Application& application,
                                                                 const pf::Dictionary& options) override;
  std::optional<bool> application_didFinishLaunchingWithOptions(pf::Application& application,
                                                                const pf::Dictionary& options) override;
  void applicationDidEnterBackground(pf::Application& application) override;
  void applicationWillEnterForeground(pf::Application& application) override;
  void applicationWillResignActive(pf::Application&) override {}
  void applicationDidBecomeActive(pf::Application&) override {}
  void applicationWillTerminate(pf::Application&) override {}

  void setDeviceAndOSInfo();
  void getUMRecommandValue();
  void createLocalCollectionData();
  void deleteLocalCollectionData();
  // Unpacks the engine resources into the Library folder (every launch).
  void unpackEngineResources();

  // -- Pushes.
  void application_didRegisterForRemoteNotificationsWithDeviceToken(pf::Application& application,
                                                                    const pf::Data& deviceToken) override;
  void application_didFailToRegisterForRemoteNotificationsWithError(pf::Application& application,
                                                                    const pf::Error& error) override;
  void application_didReceiveRemoteNotification(pf::Application& application,
                                                const pf::Dictionary& userInfo,
                                                pf::ApplicationState state) override;
  void EntryPushSpecialControllerWithUserInfo(const pf::Dictionary& userInfo);
  void EntryColumnControllerWithDataInfo(const pf::Dictionary& info);
  void EntryDetailControllerWithDataInfo(const pf::Dictionary& info);
  void EntryAnnounceControllerWithDataInfo(const pf::Dictionary& info);
  void pushMsgColumnController(const pf::Ref<pf::ui::ViewController>& controller);
  void pushMsgDetailController(const pf::Ref<pf::ui::ViewController>& controller);

  // -- URLs and files from other applications.
  std::optional<bool> application_openURL_sourceApplication_annotation(
      pf::Application& application, const std::string& url, const std::string& sourceApplication,
      const pf::Value& annotation) override;
  std::optional<bool> application_handleOpenURL(pf::Application& application,
                                                 const std::string& url) override;
  void handleNewFilesFromThirdAppsWithURL(const std::string& url);

  // -- Version check.
  void startUpdateConnect();
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) override;
  void willPresentAlertView(pf::ui::AlertView& alert) override;
  void alertView_didDismissWithButtonIndex(pf::ui::AlertView& alert, int64_t index) override;

  // -- Unread counts.
  void updateNotificationNum(long unused);
  void updatePublicNotificationNum();
  void refleshAllNotificationNum();
  void refleshPersonNotificationNum();

  // -- Usage log.
  void caculateAppUserTime();
  void sendClickData();
  void sendQVClickData();

 private:
  void didLogin(const pf::Notification& notification);
  void didLogout(const pf::Notification& notification);
  void scheduleUpdateCheck();
  void pushOnStoreTab(const pf::Ref<pf::ui::ViewController>& controller, int retries);
  void showGuide();
  void switchToStoreTab();
  void setUnreadDot(bool on);
  void setUnreadDotFromStoredCount();
  void handlePublicCountReply(std::optional<int64_t> added, bool thenPersonal);

  pf::Ref<pf::ui::Window> window_;
  std::optional<pf::Dictionary> iCollectionData_;
  std::string url_;
  std::string desc_;
  std::optional<pf::Date> iOpenAppDate_;
  std::optional<pf::Date> iCloseAppDate_;
  std::string iDeviceToken_;
  std::optional<pf::Dictionary> iUserInfo_;
  std::vector<pf::Ref<QVClick>> iClickArray_;
  // An upload of the usage log is on its way: its rows are in iClickArray_
  // and no second upload starts until it has an answer, so no row is sent
  // twice.
  bool clickUploadInFlight_ = false;
  pf::Ref<pf::Timer> updateTimer_;
  // The update alert on screen or waiting; a later check adds no second one.
  pf::Weak<pf::ui::AlertView> updateAlert_;
};
