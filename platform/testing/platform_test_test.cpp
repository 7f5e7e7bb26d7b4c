/*
 * Tests the fixture both from within, as a class derived from it, and from outside, by calling
 * SetUp and TearDown by hand to see whether anything passes from one test to the next. HTTP checks
 * mostly go through fetch(), which sends a real request to the scripted server and runs the main
 * loop until a handler reports the end. Failures the harness should add are caught with
 * EXPECT_NONFATAL_FAILURE, so they do not fail the test that provokes them. The printed form of a
 * failure is checked by running this same binary again as a child and reading its output.
 */
#include "platform/testing/platform_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/class_registry.h"
#include "platform/core/json.h"
#include "platform/core/singleton.h"
#include "platform/gfx/text_layout.h"
#include "platform/net/request.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/timer.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/date_formatter.h"
#include "platform/system/file_manager.h"
#include "platform/system/folder_watcher.h"
#include "platform/system/keychain.h"
#include "platform/system/pasteboard.h"
#include "platform/system/reachability.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "platform/system/user_defaults.h"

namespace pf::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A fixture driven by hand, so one test can live through two worlds in a row
// the way two tests of a binary run directly do.
class World : public PlatformTest {
 public:
  // Never run; it overrides the pure virtual so that a plain TEST can create a World. The
  // using-declarations below make protected members public for the same purpose.
  void TestBody() override {}
  using PlatformTest::bundleFile;
  using PlatformTest::home;
  using PlatformTest::replyJSON;
  using PlatformTest::requests;
  using PlatformTest::serverURL;
  using PlatformTest::SetUp;
  using PlatformTest::TearDown;
  using PlatformTest::writeHomeFile;
};

// Sends a GET with the given action to the fixture's server and runs the
// main loop until it ends.
struct Fetched {
  // Stays 0 when no HTTP answer came, which no real status can be.
  int status = 0;
  std::string body;
  // Set by the failed handler alone. An answer with status 404 or 500 is a finished request and
  // leaves this empty.
  std::optional<net::FailureKind> failure;
};
Fetched fetch(const std::string& url, double timeOutSeconds = 10) {
  auto request = net::Request::requestWithURL(url);
  request->setTimeOutSeconds(timeOutSeconds);
  Fetched result;
  bool ended = false;
  // Both handlers are in place before start(), and each sets `ended` last, so the result is
  // complete once the wait sees it.
  request->setFinishedHandler([&](net::Request&, const net::Response& response) {
    result.status = response.status;
    result.body = std::string(response.body.view());
    ended = true;
  });
  request->setFailedHandler([&](net::Request&, net::FailureKind kind) {
    result.failure = kind;
    ended = true;
  });
  request->start();
  // These 30 seconds are longer than the default time-out of 10, so a request without an answer
  // should end through its failed handler and tell the kind of failure, not run into this limit.
  EXPECT_TRUE(MainLoop::main().runUntil([&] { return ended; }, 30)) << url;
  return result;
}

// A screen one test stands in for, and the real one a later test makes.
class StandInScreen : public Object {
 public:
  std::string className() const override { return "WorldsScreen"; }
};
class RealScreen : public Object {
 public:
  std::string className() const override { return "WorldsScreen"; }
};

// The first world leaves something behind in each kind of shared state, and the second then looks
// for it under the same key, path, action or class name.
TEST(PlatformTestWorlds, TwoTestsInOneProcessNeverSeeEachOther) {
  bool timerFired = false;
  // Held weakly, because a strong reference here would itself keep the first test's objects alive.
  Weak<Pasteboard> firstPasteboard;
  Weak<NotificationCenter> firstCenter;
  std::string firstHome;
  {
    World first;
    first.SetUp();
    firstHome = first.home();
    UserDefaults::standardUserDefaults()->setObject(Value(String("first")), "shared.key");
    first.writeHomeFile("Documents/shared.txt", "first");
    first.replyJSON("ping", Dictionary{{"from", Value(String("first"))}});
    EXPECT_EQ(fetch(first.serverURL("/api?action=ping")).status, 200);
    // Due 5 virtual seconds on. The second world advances by 60, so a timer that survived would
    // fire there.
    Timer::scheduledTimer(5, false, [&](Timer&) { timerFired = true; });
    Pasteboard::generalPasteboard()->setString("first");
    firstPasteboard = Pasteboard::generalPasteboard();
    firstCenter = NotificationCenter::defaultCenter();
    ASSERT_NE((ClassBuilder<StandInScreen>("WorldsScreen").commit()), nullptr);
    first.TearDown();
  }
  // This holds while QV_KEEP_TEST_HOME is unset; with it set, TearDown leaves the folder in place.
  EXPECT_FALSE(FileManager::fileExists(firstHome)) << "the first home outlived its test";

  World second;
  second.SetUp();
  EXPECT_NE(second.home(), firstHome);
  EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("shared.key").isNil())
      << "a default written by the first test was read in the second";
  EXPECT_FALSE(FileManager::fileExists(second.home() + "/Documents/shared.txt"));
  // An action without a script is answered with 404, so a 200 here could only come from the first
  // world's reply.
  EXPECT_EQ(fetch(second.serverURL("/api?action=ping")).status, 404)
      << "the first test's script answered in the second";
  // Counts just the fetch above; the first world's request went with its server.
  EXPECT_EQ(second.requests().size(), 1u);
  MainLoop::main().advance(60);
  EXPECT_FALSE(timerFired) << "a timer of the first test fired in the second";
  EXPECT_EQ(firstPasteboard.lock(), nullptr);
  // Compared with the old text and not with an empty value, so the check does not depend on what a
  // new pasteboard holds.
  EXPECT_NE(Pasteboard::generalPasteboard()->string(), std::optional<std::string>("first"));
  EXPECT_EQ(firstCenter.lock(), nullptr);
  EXPECT_EQ(classNamed("WorldsScreen"), nullptr) << "the first test's stand-in outlived it";
  ClassBuilder<RealScreen>("WorldsScreen").commit();
  EXPECT_TRUE(cast<RealScreen>(classNamed("WorldsScreen")->create())) << "the second test makes the real one";
  second.TearDown();
}

class PlatformHarnessTest : public PlatformTest {};

// Run only by the test below, in a process of its own, to see how a failure
// is printed.
TEST_F(PlatformHarnessTest, DISABLED_FailsOnPurpose) {
  logWarning("qv.test", "the planted line %@", 42);
  // The result is ignored: no reply is scripted, and only the recorded request with its two query
  // pairs matters.
  fetch(serverURL("/api?action=login&user=reader"));
  ADD_FAILURE() << "deliberate failure";
}

TEST(PlatformTestWorlds, FailureMessagesCarryTheTestsLogAndRequests) {
  char self[4096];
  // readlink() does not terminate what it writes, so the string below is built from the returned
  // length.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  // The quotes keep a path with spaces in one piece for the shell, and 2>&1 brings both output
  // streams into the one pipe.
  const std::string command = "'" + std::string(self, static_cast<size_t>(length)) +
                              "' --gtest_also_run_disabled_tests "
                              "--gtest_filter=PlatformHarnessTest.DISABLED_FailsOnPurpose 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  // Reads to the end before pclose(), since a child facing a full pipe would block and never exit.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, n);
  // A gtest program exits with a non-zero code when a test failed; zero could also mean that the
  // filter matched nothing.
  EXPECT_NE(pclose(child), 0) << "the planted failure did not fail";

  const size_t failure = output.find("deliberate failure");
  ASSERT_NE(failure, std::string::npos) << output;
  // Only the text from the failure onwards is searched, so the same words printed earlier by the
  // child cannot satisfy the checks.
  const std::string message = output.substr(failure);
  EXPECT_THAT(message, HasSubstr("WARN qv.test: the planted line 42")) << output;
  EXPECT_THAT(message, HasSubstr("GET /api action=login user=reader")) << output;
}

TEST_F(PlatformHarnessTest, EveryTestStartsInTheSameKnownWorld) {
  for (const std::string& folder : {Sandbox::documentsPath(), Sandbox::libraryPath(),
                                    Sandbox::cachesPath(), Sandbox::tmpPath()}) {
    bool isDirectory = false;
    EXPECT_TRUE(FileManager::fileExists(folder, &isDirectory) && isDirectory) << folder;
    // rfind() from position 0 can match at the very start only, which makes it a prefix test: 0
    // for a path below the home, npos otherwise.
    EXPECT_EQ(folder.rfind(home(), 0), 0u) << folder;
  }
  EXPECT_EQ(Keychain::storePath().rfind(scratch() + "/", 0), 0u);
  EXPECT_EQ(Keychain::storePath().rfind(home(), 0), std::string::npos)
      << "the keychain must outlive the home, as on the phone";
  EXPECT_EQ(UserDefaults::standardUserDefaults()->filePath().rfind(home(), 0), 0u);

  auto screen = Screen::mainScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->bounds().size.width, 320);
  EXPECT_EQ(screen->bounds().size.height, 568);
  EXPECT_EQ(screen->scale(), 2);
  auto device = Device::currentDevice();
  EXPECT_EQ(device->systemVersion(), "7.1");
  EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Phone);
  EXPECT_EQ(device->hardwareAddress(), std::optional<Device::HardwareAddress>(kHardwareAddress));
  // Asked twice because what counts is that the identifier is stable; its value is left open.
  EXPECT_EQ(device->identifierForDomain("net.quorvina", "uuid"),
            device->identifierForDomain("net.quorvina", "uuid"));
  EXPECT_EQ(Reachability::localWiFiStatus(), Reachability::Status::ReachableViaWiFi);
  EXPECT_EQ(Reachability::internetStatus(), Reachability::Status::ReachableViaWiFi);
  EXPECT_TRUE(gfx::TextLayout::usesFixedMetrics());

  auto application = Application::sharedApplication();
  EXPECT_TRUE(application->isLaunched());
  EXPECT_EQ(application->applicationState(), ApplicationState::Active);
  EXPECT_THAT(notifications(), IsEmpty()) << "the launch belongs to the set-up";

  // Still the repository's folder, because this test has not written a bundle file.
  EXPECT_EQ(Bundle::mainBundle()->bundlePath(), QV_SOURCE_DIR "/resources");
}

TEST_F(PlatformHarnessTest, WallClockStartsAtAKnownInstantAndMovesWithTheVirtualClock) {
  EXPECT_EQ(Date::now().timeIntervalSince1970(), kStartTime);
  DateFormatter formatter;
  formatter.setDateFormat("yyyy-MM-dd HH:mm");
  EXPECT_EQ(formatter.stringFromDate(Date::now()), "2014-03-10 09:30");
  // The formatter above and localtime_r() take their zones from different places, ICU and the TZ
  // variable, so each needs its own check.
  const time_t t = static_cast<time_t>(Date::now().timeIntervalSince1970());
  struct tm local;
  ASSERT_NE(localtime_r(&t, &local), nullptr);
  EXPECT_EQ(local.tm_hour, 9) << "the C library is not in Shanghai's time";

  // Half a second is exact in a double, so the comparison can be exact too: 1394415000 + 10800.5 =
  // 1394425800.5.
  advance(3 * 3600 + 0.5);
  EXPECT_EQ(Date::now().timeIntervalSince1970(), kStartTime + 3 * 3600 + 0.5);
  EXPECT_EQ(now().timeIntervalSince1970(), Date::now().timeIntervalSince1970());
  // Three hours after 09:30; the format has no seconds, so the extra half does not show.
  EXPECT_EQ(formatter.stringFromDate(Date::now()), "2014-03-10 12:30");
}

TEST_F(PlatformHarnessTest, AdvanceFiresTimersAndRunUntilStopsAtTheCondition) {
  std::vector<double> fired;
  // A repeat every 2 seconds falls due at 2 and 4 within the 5 advanced, while 6 is out of reach.
  // The recorded times also show that the clock stands at each due time during the callback and
  // does not jump straight to 5.
  auto timer = Timer::scheduledTimer(2, true, [&](Timer&) { fired.push_back(MainLoop::main().now()); });
  advance(5);
  EXPECT_THAT(fired, ElementsAre(2, 4));
  timer->invalidate();

  // Atomic because a background thread writes it while the main thread polls it.
  std::atomic<bool> done{false};
  DispatchQueue::global()->async([&] { done = true; });
  EXPECT_TRUE(runUntil([&] { return done.load(); }));
  // Giving up after 0.05 real seconds must return false without adding a failure, which would fail
  // this test.
  EXPECT_FALSE(runUntil([] { return false; }, 0.05));
}

TEST_F(PlatformHarnessTest, SettleNamesAQueueThatNeverGoesIdleInsteadOfHanging) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  auto queue = DispatchQueue::createSerial("qv.test.stuck");
  // Occupies the serial queue until `release` is set. The block refers to locals of this test, so
  // it has to finish before the test returns.
  queue->async([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return release; });
  });
  // The macro wants exactly one non-fatal failure containing this text, so the queue's label has
  // to be part of the message.
  EXPECT_NONFATAL_FAILURE(settle(0.2), "still busy: qv.test.stuck");
  {
    // Changed under the lock, so the waiting thread cannot miss it between testing the condition
    // and going to sleep.
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  // Shows that settling works again after a time-out, and waits for the block before the mutex and
  // the condition variable are destroyed.
  EXPECT_TRUE(settle());
}

TEST_F(PlatformHarnessTest, PlantedSecretsInTheLogAreCaught) {
  logInfo("qv.test", "signed in with token=%@", "tok-5f1c9e");
  logInfo("qv.test", "session opened");
  // The expected text includes "token=", which is not part of the secret, so it proves that the
  // offending line is quoted.
  EXPECT_NONFATAL_FAILURE(expectNoSecretInLogs({"tok-5f1c9e"}), "token=tok-5f1c9e");
  // "hunter2" has not been logged yet, so the empty secret gives the single failure the macro asks
  // for.
  EXPECT_NONFATAL_FAILURE(expectNoSecretInLogs({"hunter2", ""}), "empty secret");
  expectNoSecretInLogs({"hunter2", "sid-0001"});

  // A capture of the test's own does not hide lines from the harness.
  {
    LogCapture own;
    logInfo("qv.test", "password=%@", "hunter2");
    EXPECT_TRUE(own.contains("hunter2"));
  }
  // The same secret was absent two checks earlier; the line is found now although another capture
  // was active when it was written.
  EXPECT_NONFATAL_FAILURE(expectNoSecretInLogs({"hunter2"}), "password=hunter2");
}

TEST_F(PlatformHarnessTest, NotificationsAreRecordedInOrderWithSenderAndInfo) {
  auto sender = make<Object>();
  auto center = NotificationCenter::defaultCenter();
  center->postNotificationName("First", sender, Dictionary{{"n", Value(int64_t{1})}});
  // Joined at once, so this post falls between the two made on the main thread and the expected
  // order is fixed.
  std::thread([center] { center->postNotificationName("FromAThread"); }).join();
  // Posts two notifications of its own, first the one for resigning active, then the one for the
  // background.
  Application::sharedApplication()->enterBackground();

  EXPECT_THAT(notificationNames(),
              ElementsAre("First", "FromAThread", Application::kWillResignActiveNotification,
                          Application::kDidEnterBackgroundNotification));
  const auto posted = notifications();
  // The local reference still holds the sender, so the weak one can be locked.
  EXPECT_EQ(posted[0].object.lock(), sender);
  EXPECT_EQ(posted[0].sender, sender.get());
  EXPECT_EQ(posted[0].userInfo.get("n").integerValue(), 1);
  // Posted without an object, which is recorded as a null sender.
  EXPECT_EQ(posted[1].sender, nullptr);
  clearNotifications();
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(PlatformHarnessTest, ApplicationAndPasteboardCapturesReadTheSharedObjects) {
  auto application = Application::sharedApplication();
  application->openURL("https://example.net/a");
  application->openURL("mailto:reader@example.net");
  EXPECT_THAT(openedURLs(), ElementsAre("https://example.net/a", "mailto:reader@example.net"));
  const auto task = application->beginBackgroundTaskWithExpirationHandler([] {});
  // Only running tasks count, so the number is read between begin and end and once more after it.
  EXPECT_EQ(backgroundTaskCount(), 1u);
  application->endBackgroundTask(task);
  EXPECT_EQ(backgroundTaskCount(), 0u);
  Pasteboard::generalPasteboard()->setStrings({"one", "two"});
  EXPECT_THAT(pasteboardStrings(), ElementsAre("one", "two"));
}

TEST_F(PlatformHarnessTest, BundleFilesGoToAFolderOfTheTestsOwn) {
  const std::string style = bundleFile("styles/book.css", "p { margin: 0 }");
  // The main bundle was already switched by the call above, so this Info.plist is the one read
  // back below.
  bundlePlist("Info.plist", Dictionary{{"CFBundleVersion", Value(String("9.9"))}});
  auto bundle = Bundle::mainBundle();
  EXPECT_EQ(bundle->bundlePath(), scratch() + "/bundle");
  EXPECT_EQ(bundlePath(), bundle->bundlePath());
  EXPECT_EQ(bundle->pathForResource("book", "css", "styles"), style);
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleVersion").description(), "9.9");

  // One case for each way out of the folder: a leading "..", an absolute path, a ".." further in,
  // and an empty name. "a/../../escape.txt" goes down one level and up two.
  for (const char* name : {"../escape.txt", "/etc/escape.txt", "a/../../escape.txt", ""}) {
    SCOPED_TRACE(name);
    EXPECT_NONFATAL_FAILURE(bundleFile(name, "x"), "would leave");
    EXPECT_NONFATAL_FAILURE(writeHomeFile(name, "x"), "would leave");
  }
  // Home and bundle both lie directly below the scratch folder, so a "../escape.txt" written from
  // either would land here.
  EXPECT_FALSE(FileManager::fileExists(scratch() + "/escape.txt"));
}

TEST_F(PlatformHarnessTest, ServerStartsOnFirstUseAndScriptsRepliesByAction) {
  // Checked before anything else, because serverURL() and the reply helpers start the server,
  // while reading requests does not.
  EXPECT_FALSE(serverStarted());
  EXPECT_THAT(requests(), IsEmpty());
  EXPECT_EQ(lastRequest(), std::nullopt);

  const std::string file = writeHomeFile("Documents/cover.bin", "COVERBYTES");
  // The non-ASCII name shows that text passes through the JSON writer, the server and the client
  // as plain UTF-8, without escapes.
  replyJSON("info", Dictionary{{"code", Value(int64_t{0})}, {"name", Value(String("书"))}});
  replyStatus("gone", 410, "no more");
  replyFile("cover", file);
  EXPECT_TRUE(serverStarted());
  // Only the prefix is compared, which leaves the port open.
  EXPECT_EQ(serverURL("/x").rfind("http://127.0.0.1:", 0), 0u);

  struct Case {
    const char* action;
    int status;
    const char* body;
  } cases[] = {
      {"info", 200, "{\"code\":0,\"name\":\"书\"}"},
      {"gone", 410, "no more"},
      {"cover", 200, "COVERBYTES"},
      {"unscripted", 404, nullptr},
  };
  for (const auto& c : cases) {
    const Fetched got = fetch(serverURL(std::string("/api?action=") + c.action));
    EXPECT_EQ(got.status, c.status) << c.action;
    // A null body means that only the status is checked for this case.
    if (c.body != nullptr) {
      EXPECT_EQ(got.body, c.body) << c.action;
    }
  }
  // One request for each of the four cases; scripting replies records nothing.
  EXPECT_EQ(requests().size(), 4u);
  EXPECT_EQ(requestsWithAction("gone").size(), 1u);
  EXPECT_THAT(requestsWithAction("nothing"), IsEmpty());
  ASSERT_TRUE(lastRequest().has_value());
  EXPECT_EQ(lastRequest()->path, "/api");
}

TEST_F(PlatformHarnessTest, FailWithProducesEachFailureTheClientMustHandle) {
  struct Case {
    FailKind kind;
    // Empty where the client gets a complete HTTP answer: a 500 or a broken body is for the caller
    // to notice, not the network layer.
    std::optional<net::FailureKind> failure;
    int status;
  } cases[] = {
      {FailKind::ConnectionDropped, net::FailureKind::kConnection, 0},
      {FailKind::Timeout, net::FailureKind::kTimedOut, 0},
      {FailKind::ServerError, std::nullopt, 500},
      {FailKind::MalformedJSON, std::nullopt, 200},
      {FailKind::RedirectLoop, net::FailureKind::kRedirections, 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    // A separate action for each case, "fail0" to "fail4", so one script cannot answer for
    // another.
    const std::string action = "fail" + std::to_string(i++);
    failWith(action, c.kind);
    // Only the stall waits briefly: the others' replies may come late on a
    // busy machine and must not be taken for time-outs.
    const Fetched got = fetch(serverURL("/api?action=" + action), c.kind == FailKind::Timeout ? 0.5 : 10);
    EXPECT_EQ(got.failure, c.failure) << action;
    EXPECT_EQ(got.status, c.status) << action;
    if (c.kind == FailKind::MalformedJSON) {
      // The request itself finished normally, so the damage shows only when the body is parsed.
      EXPECT_FALSE(jsonParse(got.body).has_value());
    }
  }
}

// A reply held by a long delay goes on once the test lets it go, whenever
// it arrived: waiting already, or seen in the record before waiting.
TEST_F(PlatformHarnessTest, AHeldReplyGoesOnOnceReleased) {
  Reply held = Reply::text("late");
  // An hour is far beyond the request's 60 seconds and the 20 that runUntil() waits by default, so
  // a reply within this test can only be due to releaseDelays().
  held.delaySeconds = 3600;
  server().replyToAction("held", held);
  // Written out instead of using fetch(), which would not return before the request had ended,
  // while the release has to come in between.
  auto request = net::Request::requestWithURL(serverURL("/api?action=held"));
  // Longer than the two waits below together, at most 20 seconds each, so the request does not
  // time out while it is held.
  request->setTimeOutSeconds(60);
  Fetched got;
  bool ended = false;
  request->setFinishedHandler([&](net::Request&, const net::Response& response) {
    got.status = response.status;
    got.body = std::string(response.body.view());
    ended = true;
  });
  request->setFailedHandler([&](net::Request&, net::FailureKind kind) {
    got.failure = kind;
    ended = true;
  });
  request->start();
  // The server records a request before its delayed reply goes out, so one entry here means that
  // the reply is being held.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction("held").size() == 1; })) << failureContext();
  EXPECT_FALSE(ended);
  server().releaseDelays();
  ASSERT_TRUE(runUntil([&] { return ended; })) << failureContext();
  EXPECT_EQ(got.failure, std::nullopt);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "late");
}

// A death test's fork comes from a process of one thread, whose child may
// start threads of its own (ThreadSanitizer lets no child of a process of
// several do so); afterwards the network and a folder's watcher work again.
TEST_F(PlatformHarnessTest, BeforeAForkOnlyTheMainThreadRunsAndAfterItTheThreadsComeBack) {
  ASSERT_TRUE(FileManager::createDirectory(home() + "/watched", true));
  int changes = 0;
  auto watcher = FolderWatcher::watchFolder(home() + "/watched", [&] { ++changes; });
  ASSERT_NE(watcher, nullptr);
  replyJSON("ping", Dictionary{{"code", Value(int64_t{0})}});
  const std::string url = serverURL("/api?action=ping");
  EXPECT_EQ(fetch(url).status, 200);
  bool ranInTheBackground = false;
  // Goes through a background queue and back, so that the worker pool has been used before the
  // fork. The flag is set on the main queue and can be a plain bool.
  DispatchQueue::global()->async([&] { DispatchQueue::main()->async([&] { ranInTheBackground = true; }); });
  ASSERT_TRUE(runUntil([&] { return ranInTheBackground; }));
  // prepareToFork() ends the worker pool and the long-lived threads but does not stop the test
  // server, so the test does.
  server().stop();

  ASSERT_TRUE(prepareToFork()) << "only the main thread is left";
  // Exit code 3 is reached only after the child has started and joined a thread. std::_Exit()
  // skips static destructors and exit handlers, which would act on state copied from the parent.
  EXPECT_EXIT(
      {
        std::thread child([] {});
        child.join();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  // Made while the threads were ended, and told once they run again.
  writeHomeFile("watched/new.txt", "x");
  resumeAfterFork();
  EXPECT_TRUE(runUntil([&] { return changes > 0; })) << "the watcher's thread came back";
  // The server is gone: the network thread, running again, says so.
  EXPECT_EQ(fetch(url).failure, net::FailureKind::kConnection);
  // The callback refers to the local counter, so the watcher is ended before that goes out of
  // scope.
  watcher->invalidate();
}

}  // namespace
}  // namespace pf::testing
