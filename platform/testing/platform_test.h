// pf::testing::PlatformTest: the one fixture every test above the platform
// starts from.
//
// Each test gets a known world of its own and gives it back afterwards:
// - a fresh sandbox home (its four folders made) below a scratch folder made
//   with mkdtemp, a keychain file beside the home, user defaults read from
//   the home; the scratch folder is removed afterwards unless
//   QV_KEEP_TEST_HOME is set, in which case its path is printed;
// - the main loop on the virtual clock (advance(), settle(), runUntil()),
//   and Date::now() fixed at kStartTime plus the virtual clock's time, so
//   date texts and "n hours ago" come out exact;
// - the screen at 320 x 568 points, scale 2; the device's values fixed
//   (system version "7.1", phone idiom, kHardwareAddress, an identifier
//   secret of its own); reachability Wi-Fi for the link and the internet;
//   the time zone Asia/Shanghai for the C library and ICU; a new
//   application object, launched; text measured with fixed metrics;
// - the main bundle on the repository's resources/, or on a folder of the
//   test's own once it writes a file there (bundleFile(), bundlePlist());
// - every pf::Singleton reset before and after, so a test binary run by
//   hand is as clean between tests as ctest's process per test;
// - captures of the log, posted notifications, opened URLs, background
//   tasks and the pasteboard;
// - the scripted test server on 127.0.0.1, started on first use, with its
//   recorded requests and helpers to script replies by action.
// The message of a failing assertion, as printed, carries the test's
// captured log and its recorded requests.
//
// Derived fixtures that override SetUp()/TearDown() call the base first in
// SetUp and last in TearDown. Main thread only, except where noted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/logger.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/net/testing/test_server.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/device.h"

namespace pf::testing {

using net::testing::RecordedRequest;
using net::testing::Reply;
using net::testing::TestServer;

// A notification as it was posted. The sender is held weakly, so recording
// it does not keep it alive; `sender` still tells which object it was.
struct PostedNotification {
  std::string name;
  Weak<Object> object;
  const Object* sender = nullptr;
  Dictionary userInfo;
};

// Ways a scripted action can fail, as the client sees them.
enum class FailKind {
  ConnectionDropped,  // the connection closes before any reply byte
  Timeout,            // headers sent, then nothing until the server stops
  ServerError,        // 500 with an empty body
  MalformedJSON,      // 200 with a body that is not JSON
  RedirectLoop,       // 302 to itself, every time
};

class PlatformTest : public ::testing::Test {
 public:
  // 2014-03-10 09:30:00 in Shanghai (01:30:00 UTC).
  static constexpr double kStartTime = 1394415000;
  static constexpr const char* kTimeZone = "Asia/Shanghai";
  static constexpr const char* kSystemVersion = "7.1";
  static constexpr Device::HardwareAddress kHardwareAddress = {0x02, 0x51, 0x56, 0x00, 0x00, 0x01};
  static constexpr const char* kIdentifierSecret = "quorvina-test-device";
  // Real seconds settle() and runUntil() wait by default before giving up.
  static constexpr double kWaitSeconds = 20;

  // What a failure message carries: the log lines and the requests so far.
  // Any thread.
  std::string failureContext() const;

 protected:
  PlatformTest();
  ~PlatformTest() override;
  void SetUp() override;
  void TearDown() override;

  // -- Folders.
  // The sandbox home and the scratch folder holding it.
  const std::string& home() const { return home_; }
  const std::string& scratch() const { return scratch_; }
  // Writes `contents` to `relative` below the home (folders made); returns the path.
  std::string writeHomeFile(const std::string& relative, const Data& contents);
  std::string writeHomeFile(const std::string& relative, std::string_view contents) {
    return writeHomeFile(relative, Data::fromString(contents));
  }

  // -- Time.
  // Moves the virtual clock, firing what falls due.
  void advance(double seconds);
  // Runs the main queue until every background queue is idle; a failure
  // naming the queues still busy (and false) when that has not happened
  // within `timeoutSeconds` of real time.
  bool settle(double timeoutSeconds = kWaitSeconds);
  // Before a death test forks: settles, then ends the worker pool's threads
  // and every object's long-lived one (the network's, a folder watcher's, a
  // database log's copier), so that the child inherits no lock one of them
  // held (the sanitizers' allocator takes no lock around a fork) and,
  // forked from a process of one thread, may start threads of its own
  // under ThreadSanitizer; a failure (and false) when another thread still
  // runs. resumeAfterFork() starts the long-lived ones again in the parent;
  // TearDown does if the test did not.
  bool prepareToFork(double timeoutSeconds = kWaitSeconds);
  void resumeAfterFork();
  // Runs the main loop until `done()` answers true; false (no failure added)
  // when `timeoutSeconds` of real time pass first.
  bool runUntil(const std::function<bool()>& done, double timeoutSeconds = kWaitSeconds);
  // kStartTime plus the virtual clock's time: what Date::now() answers.
  static Date now();

  // -- The main bundle. The first call of these points the main bundle at a
  // folder of the test's own (empty at first) instead of the repository's
  // resources/. `name` may hold subfolders; it must stay inside the folder.
  std::string bundleFile(const std::string& name, const Data& contents);
  std::string bundleFile(const std::string& name, std::string_view contents) {
    return bundleFile(name, Data::fromString(contents));
  }
  // A property list of `value` (XML) at `name`.
  std::string bundlePlist(const std::string& name, const Value& value);
  // The folder the main bundle reads from.
  std::string bundlePath() const;

  // -- Captures. Any thread may log and post.
  std::vector<std::string> logs() const;
  bool logsContain(std::string_view fragment) const;
  // Adds a failure for every log line holding any of `secrets` (a token, a
  // password, a session id); an empty secret is a mistake of the test and
  // fails too.
  void expectNoSecretInLogs(std::initializer_list<std::string_view> secrets) const;
  std::vector<PostedNotification> notifications() const;
  std::vector<std::string> notificationNames() const;
  void clearNotifications();
  // URLs the application was asked to open, in order.
  std::vector<std::string> openedURLs() const;
  // Background tasks begun and not yet ended.
  size_t backgroundTaskCount() const;
  std::vector<std::string> pasteboardStrings() const;

  // -- The test server, started on first use.
  TestServer& server();
  bool serverStarted() const { return server_ != nullptr; }
  // The server's address followed by `pathAndQuery`, e.g. "http://127.0.0.1:4711/".
  std::string serverURL(std::string_view pathAndQuery = "/");
  // Recorded requests, oldest first; empty while the server was never used.
  std::vector<RecordedRequest> requests() const;
  std::optional<RecordedRequest> lastRequest() const;
  // Requests whose form field or query parameter "action" is `action`.
  std::vector<RecordedRequest> requestsWithAction(std::string_view action) const;
  // Scripts the reply to requests with `action`.
  void replyJSON(const std::string& action, const Value& json, int status = 200);
  void replyJSONText(const std::string& action, std::string_view jsonText, int status = 200);
  void replyStatus(const std::string& action, int status, std::string_view body = "");
  void replyFile(const std::string& action, const std::string& path,
                 const std::string& contentType = "application/octet-stream");
  void failWith(const std::string& action, FailKind kind);

 private:
  void ensureOwnBundle();
  void recordNotification(const Notification& notification);

  std::string scratch_;
  std::string home_;
  std::string ownBundle_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<TestServer> server_;
  Ref<NotificationToken> notificationToken_;
  bool previousFixedMetrics_ = false;
  std::optional<std::string> previousTZ_;

  mutable std::mutex notificationsMutex_;
  std::vector<PostedNotification> notifications_;  // guarded by notificationsMutex_
};

}  // namespace pf::testing
