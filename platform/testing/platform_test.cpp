/*
 * Gives each test its own process-wide state and implements the helpers a test calls in between.
 * SetUp resets what is shared, switches to the virtual clock, points sandbox, keychain, bundle,
 * device, time zone and text metrics at fixed values and then launches the application. TearDown
 * settles background work first and undoes the rest while the scratch folder still exists. Replies
 * are scripted and requests read back through one server, created on demand. A listener wrapped
 * around gtest's printer finds the running test through a mutex-guarded pointer and adds its log
 * and requests to failures.
 */
#include "platform/testing/platform_test.h"

#include <stdlib.h>
#include <time.h>

#include <cstdio>

#include "platform/core/json.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/long_lived_threads.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/worker_pool.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/date_formatter.h"
#include "platform/system/file_manager.h"
#include "platform/system/keychain.h"
#include "platform/system/pasteboard.h"
#include "platform/system/reachability.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/process_state.h"

namespace pf::testing {
namespace {

// How much of the log and of the requests a failure message carries: the
// latest ones, which are the ones near the failure.
constexpr size_t kFailureLogLines = 200;
constexpr size_t kFailureRequests = 50;
// Counted in bytes and applied to single values and raw bodies; names and paths are printed whole.
constexpr size_t kFailureFieldBytes = 120;

// The main loop's virtual time starts at zero, so after advance(10800.5) this gives 1394415000 +
// 10800.5 = 1394425800.5.
double fixtureClock() { return PlatformTest::kStartTime + MainLoop::main().now(); }

// The running test's hold on the process's shared state; one test runs at a
// time.
std::optional<ProcessStateScope>& processState() {
  // An optional lets SetUp and TearDown choose when the scope begins and ends. If an earlier test
  // never reached its reset, emplace() destroys the old scope before it builds the new one.
  static std::optional<ProcessStateScope> state;
  return state;
}

// A name below a folder of the test's: relative, without "." or ".." parts.
bool staysInside(const std::string& name) {
  // An empty name would mean the folder itself, and a leading slash an absolute path.
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  // The bound is inclusive so that a trailing slash is refused: "a/" has size 2, the second pass
  // starts at 2 and finds an empty part. For "a/b" the second pass leaves start at 4, past the
  // size of 3, and the loop ends.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part(name.data() + start, end - start);
    // Any ".." is refused, even in "a/../b", which would end up inside again. The empty part also
    // catches doubled slashes.
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// The name is checked before the disk is touched, and a refused one returns an empty path. A
// failed folder or write is reported too, but the path is still returned.
std::string writeBelow(const std::string& folder, const std::string& name, const Data& contents) {
  if (!staysInside(name)) {
    ADD_FAILURE() << "\"" << name << "\" would leave " << folder;
    return "";
  }
  const std::string file = path::appendingComponent(folder, name);
  // The parent is taken from the joined path, so "styles/book.css" gets its "styles" folder made
  // first.
  EXPECT_TRUE(FileManager::createDirectory(path::deletingLastComponent(file), true)) << file;
  EXPECT_TRUE(contents.writeToFile(file)) << file;
  return file;
}

// Text of 120 bytes stays whole; at 121 the first 120 are kept and the dots added, so the result
// has at most 123 bytes.
std::string clipped(std::string text) {
  if (text.size() > kFailureFieldBytes) text = text.substr(0, kFailureFieldBytes) + "...";
  return text;
}

// Gives one line such as "GET /api action=login user=reader": query pairs first, then form pairs,
// then uploads by file name without their contents.
std::string describeRequest(const RecordedRequest& request) {
  std::string line = request.method + " " + request.path;
  std::string pairs;
  for (const auto& [name, value] : request.query) pairs += " " + name + "=" + clipped(value);
  for (const auto& [name, value] : request.form) pairs += " " + name + "=" + clipped(value);
  for (const auto& file : request.files) pairs += " " + file.name + "=<file " + file.fileName + ">";
  // The raw body appears only when there are no query, form or file pairs; a JSON post with a
  // query string shows the query alone.
  if (pairs.empty() && request.body.length() > 0) {
    pairs = " body=" + clipped(std::string(request.body.view()));
  }
  return line + pairs;
}

// A form field wins over a query parameter, and the first of repeated query parameters counts.
// With neither, the nullopt compares unequal to whatever action requestsWithAction() looks for.
std::optional<std::string> actionOf(const RecordedRequest& request) {
  if (auto form = request.formValue("action")) return form;
  for (const auto& [name, value] : request.query) {
    if (name == "action") return value;
  }
  return std::nullopt;
}

// ---- The context of failures ----

// The test whose world is up; failures print its context. Guarded by
// currentMutex(), which is held while a context is written, so a test ending
// on the main thread waits for a failure being printed on another.
std::mutex& currentMutex() {
  // Allocated and never freed, so the mutex still exists for code that runs during static
  // destruction.
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
// Null while no PlatformTest is up; failures of other tests are then printed without context.
const PlatformTest*& currentTest() {
  static const PlatformTest* test = nullptr;
  return test;
}

// Wraps gtest's result printer: a failure is printed with the running
// test's log and requests appended to its message. gtest hands failures to
// its reporters under its own lock, so amending the result before it is
// recorded is not possible; the printed message is what a person reads.
class ContextPrinter : public ::testing::TestEventListener {
 public:
  // Takes ownership of the printer, which must have been released from gtest's list before, or it
  // would be deleted twice.
  explicit ContextPrinter(::testing::TestEventListener* inner) : inner_(inner) {}

  void OnTestProgramStart(const ::testing::UnitTest& u) override { inner_->OnTestProgramStart(u); }
  void OnTestIterationStart(const ::testing::UnitTest& u, int i) override {
    inner_->OnTestIterationStart(u, i);
  }
  void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override {
    inner_->OnEnvironmentsSetUpStart(u);
  }
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override {
    inner_->OnEnvironmentsSetUpEnd(u);
  }
  // OnTestSuiteStart() and OnTestSuiteEnd() have empty default bodies in gtest, so leaving out
  // such a forward would lose output without a compile error.
  void OnTestSuiteStart(const ::testing::TestSuite& s) override { inner_->OnTestSuiteStart(s); }
  void OnTestStart(const ::testing::TestInfo& t) override { inner_->OnTestStart(t); }
  void OnTestDisabled(const ::testing::TestInfo& t) override { inner_->OnTestDisabled(t); }
  // Successes and skips pass through untouched. A failure is reissued as a new result with the
  // same type, file and line, and only its message grows.
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) {
      inner_->OnTestPartResult(result);
      return;
    }
    std::string context;
    {
      // The scope closes before inner_ is called, so nothing is printed under the lock; by then
      // the context is a string of its own.
      std::lock_guard<std::mutex> lock(currentMutex());
      if (currentTest() != nullptr) context = currentTest()->failureContext();
    }
    // failureContext() begins with a log heading even when nothing was logged, so an empty string
    // means that no fixture is current.
    if (context.empty()) {
      inner_->OnTestPartResult(result);
      return;
    }
    // The assertion's own text stays in front, with the context after it.
    const std::string message = std::string(result.message()) + "\n" + context;
    inner_->OnTestPartResult(::testing::TestPartResult(result.type(), result.file_name(),
                                                       result.line_number(), message.c_str()));
  }
  void OnTestEnd(const ::testing::TestInfo& t) override { inner_->OnTestEnd(t); }
  void OnTestSuiteEnd(const ::testing::TestSuite& s) override { inner_->OnTestSuiteEnd(s); }
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override {
    inner_->OnEnvironmentsTearDownStart(u);
  }
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override {
    inner_->OnEnvironmentsTearDownEnd(u);
  }
  void OnTestIterationEnd(const ::testing::UnitTest& u, int i) override {
    inner_->OnTestIterationEnd(u, i);
  }
  void OnTestProgramEnd(const ::testing::UnitTest& u) override { inner_->OnTestProgramEnd(u); }

 private:
  std::unique_ptr<::testing::TestEventListener> inner_;
};

// Once per process, from the main thread between two gtest events.
void installContextPrinter() {
  static bool installed = false;
  if (installed) return;
  // Set before the printer is looked up, so a process without a default printer does not search
  // again at each SetUp.
  installed = true;
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  ::testing::TestEventListener* printer = listeners.default_result_printer();
  if (printer == nullptr) return;  // someone chose to print nothing
  // Release() hands ownership back to the caller. Without it gtest would keep the printer as a
  // second listener and print results twice. Append() then makes gtest the owner of the wrapper.
  listeners.Release(printer);
  listeners.Append(new ContextPrinter(printer));
}

}  // namespace

// ---- PlatformTest ----

PlatformTest::PlatformTest() = default;
// Covers a fixture whose TearDown did not reach the same step. The comparison keeps it from
// clearing another fixture's entry, and since members are destroyed only after this body, a
// printer holding the lock still finds log_ and server_ alive.
PlatformTest::~PlatformTest() {
  std::lock_guard<std::mutex> lock(currentMutex());
  if (currentTest() == this) currentTest() = nullptr;
}

// The log capture is created before the fixture is published, and both come before the first
// assertion, so even a failed mkdtemp() prints its context. A failed ASSERT skips the rest of the
// set-up, but gtest still calls TearDown, which therefore tests the token, the server and the
// scratch path before using them.
void PlatformTest::SetUp() {
  log_ = std::make_unique<LogCapture>();
  installContextPrinter();
  {
    std::lock_guard<std::mutex> lock(currentMutex());
    currentTest() = this;
  }

  // Whatever an earlier test (or a test without this fixture) left behind.
  processState().emplace();
  // From here until the loop's clock moves, Date::now() gives kStartTime, because fixtureClock()
  // reads the main loop's time.
  MainLoop::main().useVirtualClock();
  Date::setNowSource(&fixtureClock);

  // mkdtemp() writes the chosen name over the six X's, so this must be a writable array. The
  // pointer it returns leads into the array, and scratch_ keeps a copy.
  char pattern[] = "/tmp/qv-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr) << "cannot make a scratch folder in /tmp";
  scratch_ = made;
  // One level below the scratch folder, so that the keychain file and the test's own bundle can
  // lie beside the home without showing up in the sandbox.
  home_ = scratch_ + "/home";
  Sandbox::setHome(home_);
  ASSERT_TRUE(Sandbox::createFolders()) << home_;
  Keychain::setStorePath(scratch_ + "/keychain.plist");
  // QV_SOURCE_DIR has to be a string literal, as the two are joined at compile time.
  Bundle::setMainBundlePath(QV_SOURCE_DIR "/resources");

  Screen::setMainScreen(Size{320, 568}, 2);
  Device::resetCurrentDevice();
  Device::setSystemName("iOS");
  Device::setSystemVersion(kSystemVersion);
  Device::setModel("iPhone");
  Device::setMachineName("iPhone6,2");
  Device::setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
  Device::setHardwareAddress(kHardwareAddress);
  Device::setIdentifierSecret(kIdentifierSecret);
  Reachability::setStatusForTesting(Reachability::Status::ReachableViaWiFi,
                                    Reachability::Status::ReachableViaWiFi);

  // Copied before setenv() replaces the value. An unset TZ leaves previousTZ_ empty, and TearDown
  // then unsets the variable instead of setting it to "", which the C library would read as UTC.
  if (const char* tz = getenv("TZ")) previousTZ_ = tz;
  setenv("TZ", kTimeZone, 1);
  // localtime_r() need not look at TZ again by itself, so each change of the variable is followed
  // by tzset().
  tzset();
  // ICU keeps a default zone apart from the C library's, so both have to be set.
  auto zone = TimeZone::timeZoneWithName(kTimeZone);
  ASSERT_TRUE(zone.has_value()) << "ICU does not know " << kTimeZone;
  TimeZone::setDefault(*zone);

  previousFixedMetrics_ = gfx::TextLayout::usesFixedMetrics();
  gfx::TextLayout::setUsesFixedMetrics(true);

  ASSERT_TRUE(Application::sharedApplication()->launch());
  // What launching posted and ran belongs to the set-up, not to the test.
  MainLoop::main().runDue();
  // The observer captures this, so it must be removed before the fixture goes away.
  notificationToken_ = NotificationCenter::defaultCenter()->addObserverForName(
      "", nullptr, [this](const Notification& n) { recordNotification(n); });
}

// The result of settle() is not used: a stuck queue adds a failure, and the clean-up goes on
// regardless.
void PlatformTest::TearDown() {
  // A death test that stopped before its fork.
  resumeAfterFork();
  // Background work finishes inside the test it belongs to.
  settle();
  // Removed before the shared state is reset, so that notifications posted during the reset no
  // longer reach this fixture.
  if (notificationToken_) notificationToken_->remove();
  notificationToken_ = nullptr;
  if (server_) server_->stop();

  // Farewells write pending settings into this test's home, so they go
  // before the home does.
  processState().reset();
  MainLoop::main().useRealClock();
  Date::setNowSource(nullptr);

  Reachability::setStatusForTesting(std::nullopt, std::nullopt);
  Device::resetCurrentDevice();
  Screen::setMainScreen(Size{320, 568}, 2);
  gfx::TextLayout::setUsesFixedMetrics(previousFixedMetrics_);
  TimeZone::resetDefault();
  if (previousTZ_) {
    setenv("TZ", previousTZ_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  Bundle::setMainBundlePath("");
  Keychain::setStorePath("");
  Sandbox::resetHome();

  // Empty when mkdtemp() failed, and then there is no folder to remove.
  if (!scratch_.empty()) {
    if (getenv("QV_KEEP_TEST_HOME") != nullptr) {
      std::fprintf(stderr, "test home kept: %s\n", scratch_.c_str());
    } else {
      FileManager::removeItem(scratch_);
    }
  }
  // The server goes last: a failure above still shows its requests.
  {
    // The fixture is unpublished before server_ and log_ are destroyed; in the other order a
    // failure printed on another thread could read freed objects.
    std::lock_guard<std::mutex> lock(currentMutex());
    if (currentTest() == this) currentTest() = nullptr;
  }
  server_.reset();
  log_.reset();
}

std::string PlatformTest::writeHomeFile(const std::string& relative, const Data& contents) {
  return writeBelow(home_, relative, contents);
}

void PlatformTest::advance(double seconds) { MainLoop::main().advance(seconds); }

// Settling comes first so that the workers are retired when the queues are idle. A false result
// always comes with a failure, added either by settle() or by the thread count below.
bool PlatformTest::prepareToFork(double timeoutSeconds) {
  if (!settle(timeoutSeconds)) return false;
  pf::detail::WorkerPool::shared().retireWorkers();
  pf::detail::LongLivedThreads::endAll();
  // The main thread is left, and ThreadSanitizer's own (started with the
  // first thread the program starts), which it does not count as one of
  // the process's.
#if defined(__SANITIZE_THREAD__)
  constexpr size_t kMost = 2;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  // The check is nested because a compiler without __has_feature could not parse the call on the
  // line that tests whether it is defined.
  constexpr size_t kMost = 2;
#else
  constexpr size_t kMost = 1;
#endif
#else
  constexpr size_t kMost = 1;
#endif
  // Linux keeps one entry here for each thread of the process, the main one included. A listing
  // that cannot be read counts as a failure and is reported as 0 threads.
  const auto threads = FileManager::contentsOfDirectory("/proc/self/task");
  if (!threads || threads->size() > kMost) {
    ADD_FAILURE() << "the process is to fork with its main thread alone, but "
                  << (threads ? threads->size() : 0) << " threads run (" << kMost
                  << " at most): one of them is not ended before a fork";
    return false;
  }
  return true;
}

// TearDown calls this for each test, so startAll() is also reached when the threads were never
// ended or already run again.
void PlatformTest::resumeAfterFork() { pf::detail::LongLivedThreads::startAll(); }

bool PlatformTest::settle(double timeoutSeconds) {
  if (MainLoop::main().settle(timeoutSeconds)) return true;
  std::string busy;
  // The queues are asked after the time-out, so one that finished in between is not named; with no
  // names left the message says "(none)".
  for (const auto& label : MainLoop::main().busyQueues()) busy += (busy.empty() ? "" : ", ") + label;
  ADD_FAILURE() << "the main loop did not settle within " << timeoutSeconds
                << " s; still busy: " << (busy.empty() ? "(none)" : busy);
  return false;
}

bool PlatformTest::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  return MainLoop::main().runUntil(done, timeoutSeconds);
}

Date PlatformTest::now() { return Date(fixtureClock()); }

void PlatformTest::ensureOwnBundle() {
  // A non-empty path doubles as the sign that the switch was made, so later files join the earlier
  // ones.
  if (!ownBundle_.empty()) return;
  ownBundle_ = scratch_ + "/bundle";
  EXPECT_TRUE(FileManager::createDirectory(ownBundle_, true)) << ownBundle_;
  Bundle::setMainBundlePath(ownBundle_);
}

std::string PlatformTest::bundleFile(const std::string& name, const Data& contents) {
  // The switch comes before the name is checked, so even a refused name leaves the main bundle on
  // the test's folder.
  ensureOwnBundle();
  return writeBelow(ownBundle_, name, contents);
}

std::string PlatformTest::bundlePlist(const std::string& name, const Value& value) {
  Error error;
  const Data data = plist::write(value, &error);
  // Execution goes on after this failure, so the file is then still written, with whatever data
  // there is.
  EXPECT_GT(data.length(), 0u) << "no property list for " << name << ": " << error.message;
  return bundleFile(name, data);
}

std::string PlatformTest::bundlePath() const { return Bundle::mainBundle()->bundlePath(); }

// ---- Captures ----

std::vector<std::string> PlatformTest::logs() const {
  // log_ is null before SetUp and after TearDown.
  return log_ ? log_->lines() : std::vector<std::string>{};
}

bool PlatformTest::logsContain(std::string_view fragment) const {
  for (const auto& line : logs()) {
    // An empty fragment is found in any line, so the answer is then true as soon as something was
    // logged.
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void PlatformTest::expectNoSecretInLogs(std::initializer_list<std::string_view> secrets) const {
  // One snapshot serves all secrets. A line holding two of them gives two failures.
  const auto lines = logs();
  for (std::string_view secret : secrets) {
    if (secret.empty()) {
      ADD_FAILURE() << "an empty secret matches every line; the test meant something else";
      continue;
    }
    for (const auto& line : lines) {
      if (line.find(secret) != std::string::npos) {
        ADD_FAILURE() << "a secret was logged: \"" << secret << "\" in: " << line;
      }
    }
  }
}

void PlatformTest::recordNotification(const Notification& notification) {
  std::lock_guard<std::mutex> lock(notificationsMutex_);
  // The raw pointer is for comparing identities only and may outlive its object; to use the
  // sender, lock the weak reference.
  notifications_.push_back(PostedNotification{notification.name, notification.object,
                                              notification.object.get(), notification.userInfo});
}

std::vector<PostedNotification> PlatformTest::notifications() const {
  // The copy is made under the lock, so callers can walk it while other threads go on posting.
  std::lock_guard<std::mutex> lock(notificationsMutex_);
  return notifications_;
}

std::vector<std::string> PlatformTest::notificationNames() const {
  std::vector<std::string> names;
  for (const auto& posted : notifications()) names.push_back(posted.name);
  return names;
}

void PlatformTest::clearNotifications() {
  std::lock_guard<std::mutex> lock(notificationsMutex_);
  notifications_.clear();
}

std::vector<std::string> PlatformTest::openedURLs() const {
  return Application::sharedApplication()->openedURLs();
}

size_t PlatformTest::backgroundTaskCount() const {
  return Application::sharedApplication()->runningBackgroundTaskCount();
}

std::vector<std::string> PlatformTest::pasteboardStrings() const {
  return Pasteboard::generalPasteboard()->strings();
}

// ---- Server ----

TestServer& PlatformTest::server() {
  if (!server_) {
    server_ = std::make_unique<TestServer>();
    // A failed start is reported once; the object stays, so later calls return it without another
    // attempt.
    EXPECT_TRUE(server_->start()) << "the test server could not bind a port";
  }
  return *server_;
}

std::string PlatformTest::serverURL(std::string_view pathAndQuery) {
  return server().url(pathAndQuery);
}

std::vector<RecordedRequest> PlatformTest::requests() const {
  return server_ ? server_->requests() : std::vector<RecordedRequest>{};
}

std::optional<RecordedRequest> PlatformTest::lastRequest() const {
  auto all = requests();
  if (all.empty()) return std::nullopt;
  return std::move(all.back());
}

std::vector<RecordedRequest> PlatformTest::requestsWithAction(std::string_view action) const {
  std::vector<RecordedRequest> matching;
  // requests() returns a copy that lives as long as the loop, so matching entries can be moved out
  // of it.
  for (auto& request : requests()) {
    if (actionOf(request) == action) matching.push_back(std::move(request));
  }
  return matching;
}

void PlatformTest::replyJSON(const std::string& action, const Value& json, int status) {
  Error error;
  const auto text = jsonString(json, {}, &error);
  // A failed ASSERT leaves this helper only: the calling test runs on with no reply scripted for
  // the action.
  ASSERT_TRUE(text.has_value()) << "no JSON for the reply to " << action << ": " << error.message;
  replyJSONText(action, *text, status);
}

void PlatformTest::replyJSONText(const std::string& action, std::string_view jsonText,
                                 int status) {
  Reply reply = Reply::text(jsonText, status);
  reply.contentType = "application/json; charset=utf-8";
  server().replyToAction(action, std::move(reply));
}

void PlatformTest::replyStatus(const std::string& action, int status, std::string_view body) {
  server().replyToAction(action, Reply::text(body, status));
}

void PlatformTest::replyFile(const std::string& action, const std::string& path,
                             const std::string& contentType) {
  // Checked while scripting, so a wrong path is reported here and not first when a client asks for
  // it.
  EXPECT_TRUE(FileManager::isRegularFile(path)) << "no file to reply with: " << path;
  Reply reply;
  reply.bodyFile = path;
  reply.contentType = contentType;
  server().replyToAction(action, std::move(reply));
}

void PlatformTest::failWith(const std::string& action, FailKind kind) {
  Reply reply;
  switch (kind) {
    case FailKind::ConnectionDropped:
      reply.body = Data::fromString("never seen");
      // Closing at zero bytes means the client never gets the body text; finding "never seen" in a
      // result shows that the cut did not work.
      reply.closeAfterBytes = 0;
      break;
    case FailKind::Timeout:
      reply.body = Data::fromString("never seen");
      // The connection stays open but silent, so the client's own time-out has to end the request.
      reply.stallAfterBytes = 0;
      break;
    case FailKind::ServerError:
      reply.status = 500;
      break;
    case FailKind::MalformedJSON:
      // The text breaks off inside an array, so only parsing fails; status and content type look
      // normal.
      reply = Reply::text("{\"code\": 0, \"data\": [", 200);
      reply.contentType = "application/json; charset=utf-8";
      break;
    case FailKind::RedirectLoop:
      reply.redirectLoop = true;
      break;
  }
  server().replyToAction(action, std::move(reply));
}

std::string PlatformTest::failureContext() const {
  std::string out;
  const auto lines = logs();
  out += "captured log (" + std::to_string(lines.size()) + " lines):\n";
  const size_t firstLine = lines.size() > kFailureLogLines ? lines.size() - kFailureLogLines : 0;
  if (firstLine > 0) out += "  ... " + std::to_string(firstLine) + " earlier lines\n";
  for (size_t i = firstLine; i < lines.size(); ++i) out += "  " + lines[i] + "\n";
  if (server_) {
    const auto all = requests();
    out += "recorded requests (" + std::to_string(all.size()) + "):\n";
    const size_t first = all.size() > kFailureRequests ? all.size() - kFailureRequests : 0;
    if (first > 0) out += "  ... " + std::to_string(first) + " earlier requests\n";
    for (size_t i = first; i < all.size(); ++i) out += "  " + describeRequest(all[i]) + "\n";
  } else {
    // Tells a server that was never used from one that ran and recorded "(0)" requests.
    out += "recorded requests: the test server was not used\n";
  }
  return out;
}

}  // namespace pf::testing
