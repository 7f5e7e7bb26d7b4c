/*
 * Drives the shared application by hand through launch, background, foreground and termination,
 * and compares two records of what happened: the calls its delegate received and the names of the
 * notifications posted. The fixture gives each of its tests a new shared application, a known
 * screen size and a virtual clock, so background time passes when a test advances the main loop.
 * The pasteboard tests stand outside the fixture; they share one general pasteboard, so they
 * measure its change counter from a starting value.
 */
#include "platform/system/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/singleton.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/app_leaving_watch.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/pasteboard.h"
#include "platform/system/screen.h"

namespace pf {
namespace {

// Each callback appends a line to `calls`, so one comparison of the vector checks order, number
// and arguments together. The optional members are the answers the callbacks return; nullopt means
// the delegate gives no answer, which differs from answering false.
class RecordingDelegate : public ApplicationDelegate {
 public:
  std::vector<std::string> calls;
  std::optional<bool> launchAnswer = true;
  std::optional<bool> openAnswer;
  std::optional<bool> handleAnswer;

  std::optional<bool> application_didFinishLaunchingWithOptions(Application&,
                                                                const Dictionary& options) override {
    calls.push_back("didFinishLaunching " + options.get("url").stringValue().utf8());
    return launchAnswer;
  }
  void applicationDidBecomeActive(Application&) override { calls.push_back("didBecomeActive"); }
  void applicationWillResignActive(Application&) override { calls.push_back("willResignActive"); }
  void applicationDidEnterBackground(Application&) override { calls.push_back("didEnterBackground"); }
  void applicationWillEnterForeground(Application&) override {
    calls.push_back("willEnterForeground");
  }
  void applicationWillTerminate(Application&) override { calls.push_back("willTerminate"); }
  void applicationDidReceiveMemoryWarning(Application&) override { calls.push_back("memory"); }
  std::optional<bool> application_openURL_sourceApplication_annotation(
      Application&, const std::string& url, const std::string& source, const Value&) override {
    calls.push_back("open " + url + " from " + source);
    return openAnswer;
  }
  std::optional<bool> application_handleOpenURL(Application&, const std::string& url) override {
    calls.push_back("handle " + url);
    return handleAnswer;
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainLoop::main().useVirtualClock();
    Application::resetSharedApplication();
    // The frames expected in OpenedURLsBadgeAndFrames derive from this size: 568 less a status bar
    // of 20 leaves 548.
    Screen::setMainScreen(Size{320, 568}, 2);
    app_ = Application::sharedApplication();
    delegate_ = make<RecordingDelegate>();
    app_->setDelegate(delegate_);
    // The empty name matches notifications of whatever name, and the sender filter keeps those
    // posted by this application. The callback captures the fixture, so TearDown removes the token
    // before the fixture goes away.
    token_ = NotificationCenter::defaultCenter()->addObserverForName(
        "", app_.get(), [this](const Notification& n) { posted_.push_back(n.name); });
  }
  void TearDown() override {
    token_->remove();
    Application::resetSharedApplication();
    MainLoop::main().useVirtualClock();
  }
  Ref<Application> app_;
  Ref<RecordingDelegate> delegate_;
  Ref<NotificationToken> token_;
  std::vector<std::string> posted_;
};

TEST_F(ApplicationTest, LifeCycleReachesTheDelegateAndTheNotificationCenter) {
  EXPECT_TRUE(app_->launch(Dictionary{{"url", "file:///a.txt"}}));
  EXPECT_FALSE(app_->launch());  // once only
  EXPECT_EQ(app_->applicationState(), ApplicationState::Active);
  // One call makes two steps: the active application first resigns active, then enters the
  // background. Coming back likewise gives willEnterForeground and then didBecomeActive.
  app_->enterBackground();
  EXPECT_EQ(app_->applicationState(), ApplicationState::Background);
  app_->enterBackground();  // already there: nothing
  app_->enterForeground();
  app_->receiveMemoryWarning();
  app_->terminate();
  app_->terminate();

  EXPECT_EQ(delegate_->calls,
            (std::vector<std::string>{"didFinishLaunching file:///a.txt", "didBecomeActive",
                                      "willResignActive", "didEnterBackground",
                                      "willEnterForeground", "didBecomeActive", "memory",
                                      "willTerminate"}));
  // The notifications mirror the delegate calls one for one and in the same order, eight of each.
  // The repeated enterBackground() and terminate() leave no entry in either list.
  EXPECT_EQ(posted_, (std::vector<std::string>{
                         Application::kDidFinishLaunchingNotification,
                         Application::kDidBecomeActiveNotification,
                         Application::kWillResignActiveNotification,
                         Application::kDidEnterBackgroundNotification,
                         Application::kWillEnterForegroundNotification,
                         Application::kDidBecomeActiveNotification,
                         Application::kDidReceiveMemoryWarningNotification,
                         Application::kWillTerminateNotification}));
}

// Work queued for the disk is flushed each time the app leaves: once per
// leaving however often the watch is renewed, and on a new default center
// (a new home) from the moment it is renewed there.
TEST_F(ApplicationTest, ALeavingWatchFlushesOnceEachTimeTheAppLeavesOnTheCenterOfTheMoment) {
  int flushes = 0;
  AppLeavingWatch watch([&] { ++flushes; });
  watch.watchDefaultCenter();
  // The second call renews the watch; if it added another observer, the first leaving would count
  // 2 flushes instead of 1.
  watch.watchDefaultCenter();
  EXPECT_TRUE(app_->launch());
  app_->enterBackground();
  EXPECT_EQ(flushes, 1);
  app_->enterForeground();
  // Terminating straight from the foreground counts as a leaving too, so the counter goes from 1
  // to 2.
  app_->terminate();
  EXPECT_EQ(flushes, 2);

  token_->remove();
  // After the reset the next defaultCenter() call makes a new center, while the watch still
  // listens on the old one. The new application posts to the new center, so its first leaving goes
  // unseen and the counter stays at 2.
  Singleton::reset("NotificationCenter.default");
  Application::resetSharedApplication();
  app_ = Application::sharedApplication();
  EXPECT_TRUE(app_->launch());
  app_->enterBackground();
  EXPECT_EQ(flushes, 2) << "not watched there yet";
  app_->enterForeground();
  watch.watchDefaultCenter();
  app_->enterBackground();
  EXPECT_EQ(flushes, 3);
  // TearDown calls remove() on token_ in any case, so it is given a token of the new center. Its
  // callback does nothing.
  token_ = NotificationCenter::defaultCenter()->addObserverForName("", nullptr, [](const Notification&) {});
}

TEST_F(ApplicationTest, ARefusedLaunchStaysInactiveAndAGoneDelegateIsNotCalled) {
  // An explicit false from the delegate refuses the launch: no state change to Active and no
  // notification, not even the one for finished launching.
  delegate_->launchAnswer = false;
  EXPECT_FALSE(app_->launch());
  EXPECT_EQ(app_->applicationState(), ApplicationState::Inactive);
  EXPECT_TRUE(posted_.empty());

  Application::resetSharedApplication();
  auto app = Application::sharedApplication();
  {
    // The application does not keep its delegate alive. When this scope ends the last reference
    // goes, and the application must then behave as if no delegate had been set.
    auto shortLived = make<RecordingDelegate>();
    app->setDelegate(shortLived);
  }
  EXPECT_TRUE(app->launch());  // no delegate: launches all the same
  EXPECT_FALSE(app->openURL_sourceApplication("wx://x", "com.tencent.xin"));
}

TEST_F(ApplicationTest, BackgroundTasksExpireOnTheLoopsClock) {
  ASSERT_TRUE(app_->launch());
  std::vector<std::string> expired;
  Application::BackgroundTaskIdentifier upload = 0;
  // The handler captures `upload` by reference because the identifier is known only once this call
  // has returned. By the time the handler runs, the variable holds the assigned value.
  upload = app_->beginBackgroundTaskWithExpirationHandler([&] {
    expired.push_back("upload");
    app_->endBackgroundTask(upload);
  });
  const auto quick = app_->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("quick"); });
  const auto careless =
      app_->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("careless"); });
  EXPECT_NE(upload, Application::kBackgroundTaskInvalid);
  EXPECT_NE(upload, quick);

  MainLoop::main().advance(1000);  // active: no clock runs
  EXPECT_TRUE(expired.empty());
  app_->enterBackground();
  // The countdown starts on entering the background, so the 1000 seconds spent active have used up
  // nothing and 60 seconds leave the limit less 60.
  MainLoop::main().advance(60);
  EXPECT_DOUBLE_EQ(app_->backgroundTimeRemaining(), Application::kBackgroundTaskSeconds - 60);
  app_->endBackgroundTask(quick);
  // 60 seconds plus the limit less 61 stops one second short of the limit, where nothing may have
  // expired. The single second that follows reaches it exactly.
  MainLoop::main().advance(Application::kBackgroundTaskSeconds - 60 - 1);
  EXPECT_TRUE(expired.empty());
  MainLoop::main().advance(1);
  // Handlers run in the order the tasks were begun. `quick` was ended before the limit, so its
  // handler does not run, and `upload` may end itself from inside its own handler.
  EXPECT_EQ(expired, (std::vector<std::string>{"upload", "careless"}));
  EXPECT_EQ(app_->runningBackgroundTaskCount(), 0u);  // ended even when the handler forgot
  (void)careless;

  // Back in the foreground before the time is up: nothing expires.
  expired.clear();
  app_->enterForeground();
  const auto task = app_->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("x"); });
  app_->enterBackground();
  MainLoop::main().advance(10);
  // Returning after 10 seconds stops the countdown, so the next 1000 seconds expire nothing. The
  // task itself goes on and is counted until it is ended explicitly.
  app_->enterForeground();
  MainLoop::main().advance(1000);
  EXPECT_TRUE(expired.empty());
  EXPECT_EQ(app_->runningBackgroundTaskCount(), 1u);
  app_->endBackgroundTask(task);
}

TEST_F(ApplicationTest, OpenedURLsBadgeAndFrames) {
  // No answer from the openURL callback makes the application ask handleOpenURL next, whose true
  // becomes the result. A false is an answer: the second URL is refused without a "handle" call,
  // hence three entries and not four.
  delegate_->openAnswer = std::nullopt;
  delegate_->handleAnswer = true;
  EXPECT_TRUE(app_->openURL_sourceApplication("file:///Inbox/a.txt", "com.other"));
  delegate_->openAnswer = false;
  EXPECT_FALSE(app_->openURL_sourceApplication("wb100000001://x", "com.tencent.weibo"));
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{
                                  "open file:///Inbox/a.txt from com.other",
                                  "handle file:///Inbox/a.txt",
                                  "open wb100000001://x from com.tencent.weibo"}));

  // The scheme is matched without regard to case, and https needs no registration, unlike weixin
  // below.
  EXPECT_TRUE(app_->openURL("HTTPS://example.com/app"));
  EXPECT_FALSE(app_->openURL("weixin://"));
  app_->setCanOpenScheme("weixin", true);
  EXPECT_TRUE(app_->canOpenURL("weixin://"));
  EXPECT_FALSE(app_->canOpenURL("no-scheme"));
  EXPECT_EQ(app_->openedURLs(),
            (std::vector<std::string>{"HTTPS://example.com/app", "weixin://"}));

  app_->setApplicationIconBadgeNumber(7);
  EXPECT_EQ(app_->applicationIconBadgeNumber(), 7);

  EXPECT_EQ(app_->statusBarFrame(), makeRect(0, 0, 320, 20));
  EXPECT_EQ(app_->applicationFrame(), makeRect(0, 20, 320, 548));
  // Frames stay in the portrait coordinates of the screen. In landscape the bar is therefore a
  // strip 20 wide along the full 568 of the height.
  app_->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
  EXPECT_EQ(app_->statusBarFrame(), makeRect(0, 0, 20, 568));
  // Hiding the bar gives it an empty frame and hands its space back, so the application frame
  // covers the whole screen.
  app_->setStatusBarHidden(true);
  EXPECT_EQ(app_->statusBarFrame(), Rect{});
  EXPECT_EQ(app_->applicationFrame(), makeRect(0, 0, 320, 568));
  EXPECT_FALSE(app_->processName().empty());
}

TEST(PasteboardTest, KeepsStringsAndCountsChanges) {
  auto board = Pasteboard::generalPasteboard();
  EXPECT_EQ(board, Pasteboard::generalPasteboard());
  const uint64_t before = board->changeCount();
  board->setString("子曰：学而时习之");
  EXPECT_EQ(board->string(), "子曰：学而时习之");
  // An empty list leaves no string at all, so string() is nullopt and not "". It still counts as a
  // change, which makes two with the setString() before it.
  board->setStrings({});
  EXPECT_FALSE(board->string().has_value());
  EXPECT_EQ(board->changeCount(), before + 2);
}

TEST(PasteboardTest, OneKindReplacesTheOther) {
  auto board = Pasteboard::generalPasteboard();
  const uint64_t before = board->changeCount();
  board->setStrings({"one", "two"});
  auto picture = make<Object>();
  // The null entry is dropped, so two images given leave one. Setting images also removes the
  // strings, just as setString() below removes the images.
  board->setImages({picture, nullptr});
  EXPECT_EQ(board->image(), picture);
  EXPECT_EQ(board->images().size(), 1u);
  EXPECT_FALSE(board->containsStrings());
  board->setString("three");
  EXPECT_FALSE(board->containsImages());
  EXPECT_EQ(board->strings(), std::vector<std::string>{"three"});
  board->clear();
  EXPECT_FALSE(board->containsStrings());
  // Four changes: setStrings, setImages, setString and clear. Reading does not count.
  EXPECT_EQ(board->changeCount(), before + 4);
}

}  // namespace
}  // namespace pf
