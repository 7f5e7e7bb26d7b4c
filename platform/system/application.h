// pf::Application: the application object of the process.
//
// It holds the life-cycle state and tells its delegate (held weakly, as a
// delegate always is) and everyone listening through the notification
// center what happens to the application. Nothing outside drives it on a
// desktop, so the shell and the tests call launch(), enterBackground(),
// enterForeground(), terminate(), receiveMemoryWarning() and
// openURL_sourceApplication() where the phone's system would.
//
// Background tasks keep the application running after it entered the
// background for at most kBackgroundTaskSeconds of the main loop's clock;
// then each task still running gets its expiration handler called and is
// ended. URLs the application opens are recorded (for the tests) and
// answered from the schemes registered with setCanOpenScheme(). Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/runtime/main_loop.h"

namespace pf {

class Application;

enum class ApplicationState { Active, Inactive, Background };
enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// Every call is optional; those that answer something answer nullopt when
// the delegate does not handle them.
class ApplicationDelegate : public Object {
 public:
  virtual std::optional<bool> application_willFinishLaunchingWithOptions(
      Application& application, const Dictionary& options) {
    return std::nullopt;
  }
  virtual std::optional<bool> application_didFinishLaunchingWithOptions(
      Application& application, const Dictionary& options) {
    return std::nullopt;
  }
  virtual void applicationDidBecomeActive(Application& application) {}
  virtual void applicationWillResignActive(Application& application) {}
  virtual void applicationDidEnterBackground(Application& application) {}
  virtual void applicationWillEnterForeground(Application& application) {}
  virtual void applicationWillTerminate(Application& application) {}
  virtual void applicationDidReceiveMemoryWarning(Application& application) {}
  virtual std::optional<bool> application_openURL_sourceApplication_annotation(
      Application& application, const std::string& url, const std::string& sourceApplication,
      const Value& annotation) {
    return std::nullopt;
  }
  virtual std::optional<bool> application_handleOpenURL(Application& application,
                                                        const std::string& url) {
    return std::nullopt;
  }
};

class Application : public Object {
 public:
  using BackgroundTaskIdentifier = uint64_t;
  static constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;
  static constexpr double kBackgroundTaskSeconds = 180;
  static constexpr double kStatusBarHeight = 20;

  static constexpr const char* kDidFinishLaunchingNotification =
      "ApplicationDidFinishLaunchingNotification";
  static constexpr const char* kDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
  static constexpr const char* kWillResignActiveNotification =
      "ApplicationWillResignActiveNotification";
  static constexpr const char* kDidEnterBackgroundNotification =
      "ApplicationDidEnterBackgroundNotification";
  static constexpr const char* kWillEnterForegroundNotification =
      "ApplicationWillEnterForegroundNotification";
  static constexpr const char* kWillTerminateNotification = "ApplicationWillTerminateNotification";
  static constexpr const char* kDidReceiveMemoryWarningNotification =
      "ApplicationDidReceiveMemoryWarningNotification";

  static Ref<Application> sharedApplication();
  // Tests: the next sharedApplication() is a new, unlaunched one.
  static void resetSharedApplication();

  ~Application() override;
  std::string className() const override { return "Application"; }

  Ref<ApplicationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Ref<ApplicationDelegate>& delegate) { delegate_ = delegate; }
  ApplicationState applicationState() const { return state_; }
  bool isLaunched() const { return launched_; }

  // -- Events, as the system would send them.
  // Asks the delegate (will, then did finish launching), posts the
  // notification and becomes active; false when the delegate refused or the
  // application was launched already.
  bool launch(const Dictionary& options = Dictionary());
  void enterBackground();
  void enterForeground();
  void terminate();
  void receiveMemoryWarning();
  // Another application hands a URL over: the delegate's four-argument
  // call, else its older one-argument call; false when neither answers.
  bool openURL_sourceApplication(const std::string& url, const std::string& sourceApplication,
                                 const Value& annotation = Value());

  // -- Badge, URLs.
  int64_t applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(int64_t number) { badge_ = number; }
  // Records the URL; true when its scheme can be opened.
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  void setCanOpenScheme(const std::string& scheme, bool canOpen);
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }

  // -- Background tasks.
  BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(BackgroundTaskIdentifier task);
  size_t runningBackgroundTaskCount() const { return tasks_.size(); }
  // Seconds left for background tasks; a very large number while active.
  double backgroundTimeRemaining() const;

  // -- The idle timer: while disabled, the screen is kept from dimming and
  // locking (the desktop shell holds off the screen saver).
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

  // -- Bars and frames, in points of the main screen.
  // Zero while hidden or without a main screen.
  Rect statusBarFrame() const;
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  InterfaceOrientation statusBarOrientation() const { return orientation_; }
  void setStatusBarOrientation(InterfaceOrientation orientation) { orientation_ = orientation; }
  // The screen without the status bar.
  Rect applicationFrame() const;

  // The process's name (for logs and the usage report); settable for tests.
  std::string processName() const;
  void setProcessName(const std::string& name) { processName_ = name; }

 private:
  struct Task {
    std::function<void()> handler;
    MainLoop::TaskId expiry = 0;
  };
  void post(const char* name);
  void scheduleExpiry(BackgroundTaskIdentifier id);
  void expire(BackgroundTaskIdentifier id);
  void cancelExpiries();

  Weak<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  bool launched_ = false;
  bool terminated_ = false;
  int64_t badge_ = 0;
  std::set<std::string> openableSchemes_{"http", "https"};
  std::vector<std::string> openedURLs_;
  std::map<BackgroundTaskIdentifier, Task> tasks_;
  BackgroundTaskIdentifier nextTask_ = 1;
  double backgroundSince_ = 0;
  bool statusBarHidden_ = false;
  bool idleTimerDisabled_ = false;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
  std::string processName_;
};

}  // namespace pf
