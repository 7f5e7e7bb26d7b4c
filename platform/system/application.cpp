/*
 * Moves the application between inactive, active and background, calling the delegate before
 * posting the matching notification at each step. launch() has to come first: the background,
 * foreground and terminate events do nothing before it or after terminate(). Entering the
 * background stamps the clock and gives each open background task a main loop timer, and
 * returning, terminating or destroying the application cancels those timers. URL handling, the
 * status bar geometry and the process name do not depend on this state.
 */
#include "platform/system/application.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/core/data.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"

namespace pf {
namespace {

constexpr const char* kSharedName = "Application.shared";

std::string lowercaseScheme(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

bool isLandscape(InterfaceOrientation orientation) {
  return orientation == InterfaceOrientation::LandscapeLeft ||
         orientation == InterfaceOrientation::LandscapeRight;
}

}  // namespace

Ref<Application> Application::sharedApplication() {
  // A reset application may still be held somewhere; its background task
  // expiries must not fire into the next one's world.
  return Singleton::shared<Application>(
      kSharedName, [] { return make<Application>(); },
      [](Application& old) { old.cancelExpiries(); });
}

void Application::resetSharedApplication() { Singleton::reset(kSharedName); }

Application::~Application() { cancelExpiries(); }

void Application::post(const char* name) {
  NotificationCenter::defaultCenter()->postNotificationName(name, self());
}

bool Application::launch(const Dictionary& options) {
  if (launched_) return false;
  // Set before the delegate is asked, so a refusal is final: the state stays Inactive and a second
  // launch() returns false.
  launched_ = true;
  auto delegate = delegate_.lock();
  // Comparing the optional with false matches only an explicit refusal; nullopt, meaning the
  // delegate did not answer, lets the launch go on.
  if (delegate && delegate->application_willFinishLaunchingWithOptions(*this, options) == false) {
    return false;
  }
  if (delegate && delegate->application_didFinishLaunchingWithOptions(*this, options) == false) {
    return false;
  }
  post(kDidFinishLaunchingNotification);
  state_ = ApplicationState::Active;
  // The delegate is locked afresh for each call, since earlier callbacks and observers may have
  // replaced or released it.
  if (auto d = delegate_.lock()) d->applicationDidBecomeActive(*this);
  post(kDidBecomeActiveNotification);
  return true;
}

void Application::enterBackground() {
  if (!launched_ || terminated_ || state_ == ApplicationState::Background) return;
  // An application whose launch was refused is still Inactive and goes to the background without
  // the resign-active calls.
  if (state_ == ApplicationState::Active) {
    if (auto d = delegate_.lock()) d->applicationWillResignActive(*this);
    post(kWillResignActiveNotification);
  }
  state_ = ApplicationState::Background;
  backgroundSince_ = MainLoop::main().now();
  // Tasks begun before count from now, and so does any begun while the
  // delegate handles the event.
  for (auto& [id, task] : tasks_) scheduleExpiry(id);
  if (auto d = delegate_.lock()) d->applicationDidEnterBackground(*this);
  post(kDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  if (!launched_ || terminated_ || state_ != ApplicationState::Background) return;
  // Only the timers go; the tasks stay in tasks_ and get the full time again at the next
  // enterBackground().
  cancelExpiries();
  if (auto d = delegate_.lock()) d->applicationWillEnterForeground(*this);
  post(kWillEnterForegroundNotification);
  state_ = ApplicationState::Active;
  if (auto d = delegate_.lock()) d->applicationDidBecomeActive(*this);
  post(kDidBecomeActiveNotification);
}

void Application::terminate() {
  if (!launched_ || terminated_) return;
  // Set before the callbacks, so a nested terminate() returns at once and no background task can
  // begin while they run.
  terminated_ = true;
  if (auto d = delegate_.lock()) d->applicationWillTerminate(*this);
  post(kWillTerminateNotification);
  cancelExpiries();
  // Handlers still waiting are dropped without being called. The timers are cancelled first,
  // because their ids are kept only in the tasks.
  tasks_.clear();
  state_ = ApplicationState::Background;
}

void Application::receiveMemoryWarning() {
  if (auto d = delegate_.lock()) d->applicationDidReceiveMemoryWarning(*this);
  post(kDidReceiveMemoryWarningNotification);
}

bool Application::openURL_sourceApplication(const std::string& url,
                                            const std::string& sourceApplication,
                                            const Value& annotation) {
  auto delegate = delegate_.lock();
  if (!delegate) return false;
  // An answer of false counts as handled and is returned as it is; only nullopt passes the URL on
  // to the older call.
  if (auto handled = delegate->application_openURL_sourceApplication_annotation(
          *this, url, sourceApplication, annotation)) {
    return *handled;
  }
  return delegate->application_handleOpenURL(*this, url).value_or(false);
}

bool Application::openURL(const std::string& url) {
  // Recorded even when the scheme cannot be opened, so openedURLs() lists attempts and not
  // successes.
  openedURLs_.push_back(url);
  return canOpenURL(url);
}

bool Application::canOpenURL(const std::string& url) const {
  const std::string scheme = lowercaseScheme(url);
  return !scheme.empty() && openableSchemes_.count(scheme) > 0;
}

void Application::setCanOpenScheme(const std::string& scheme, bool canOpen) {
  std::string lower = scheme;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (canOpen) {
    openableSchemes_.insert(lower);
  } else {
    openableSchemes_.erase(lower);
  }
}

Application::BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
  if (terminated_) return kBackgroundTaskInvalid;
  // Ids count up from 1 and are not reused, which keeps 0 free for kBackgroundTaskInvalid.
  const BackgroundTaskIdentifier id = nextTask_++;
  tasks_[id].handler = std::move(handler);
  if (state_ == ApplicationState::Background) scheduleExpiry(id);
  return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier id) {
  const auto found = tasks_.find(id);
  if (found == tasks_.end()) return;
  if (found->second.expiry != 0) MainLoop::main().cancel(found->second.expiry);
  tasks_.erase(found);
}

double Application::backgroundTimeRemaining() const {
  if (state_ != ApplicationState::Background) return std::numeric_limits<double>::max();
  // Backgrounded at 100 with the clock at 130, this is 100 + 180 - 130 = 150 seconds; from 280 on
  // it stays 0.
  return std::max(0.0, backgroundSince_ + kBackgroundTaskSeconds - MainLoop::main().now());
}

// The deadline counts from entering the background, not from the task's own start: backgrounded at
// 100, a task begun at 150 still expires at 280. The id must already be in tasks_, since the
// lookup would otherwise add an empty task.
void Application::scheduleExpiry(BackgroundTaskIdentifier id) {
  Task& task = tasks_[id];
  if (task.expiry != 0) MainLoop::main().cancel(task.expiry);
  // A weak reference keeps a pending timer from holding the application alive.
  Weak<Application> weak = weakSelf<Application>();
  task.expiry = MainLoop::main().scheduleAt(backgroundSince_ + kBackgroundTaskSeconds, [weak, id] {
    if (auto application = weak.lock()) application->expire(id);
  });
}

void Application::expire(BackgroundTaskIdentifier id) {
  auto found = tasks_.find(id);
  if (found == tasks_.end()) return;
  // The timer has just fired, so zero keeps endBackgroundTask() from cancelling its spent id when
  // the handler calls it.
  found->second.expiry = 0;
  // The handler is moved out: it usually ends the task, which erases it.
  std::function<void()> handler = std::move(found->second.handler);
  if (handler) handler();
  // Erases by id because the handler may have made the iterator invalid. A count above zero means
  // that the handler left the task open.
  if (tasks_.erase(id) > 0) {
    logWarning("pf.application", "background task %@ was not ended by its expiration handler", id);
  }
}

void Application::cancelExpiries() {
  for (auto& [id, task] : tasks_) {
    if (task.expiry != 0) MainLoop::main().cancel(task.expiry);
    task.expiry = 0;
  }
}

Rect Application::statusBarFrame() const {
  const auto screen = Screen::mainScreen();
  if (statusBarHidden_ || !screen) return Rect{};
  const Size size = screen->bounds().size;
  if (isLandscape(orientation_)) return makeRect(0, 0, kStatusBarHeight, size.height);
  return makeRect(0, 0, size.width, kStatusBarHeight);
}

Rect Application::applicationFrame() const {
  const auto screen = Screen::mainScreen();
  if (!screen) return Rect{};
  const Size size = screen->bounds().size;
  const double bar = statusBarHidden_ ? 0 : kStatusBarHeight;
  // The screen size is used unrotated: 320 by 480 gives a frame of 320 by 460 at (0, 20) in
  // portrait and 300 by 480 at (20, 0) in landscape.
  if (isLandscape(orientation_)) return makeRect(bar, 0, size.width - bar, size.height);
  return makeRect(0, bar, size.width, size.height - bar);
}

std::string Application::processName() const {
  if (!processName_.empty()) return processName_;
  // Linux keeps the process name here, cut to 15 characters and ended by a newline that is
  // stripped below. If the file cannot be read or holds no name, the fixed name is returned.
  auto name = Data::contentsOfFile("/proc/self/comm", 256);
  if (!name) return "quorvina";
  std::string text(name->view());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text.empty() ? "quorvina" : text;
}

}  // namespace pf
