#include "app/launch/qv_uncaught_exception_handler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"

std::atomic<int32_t> QVUncaughtExceptionCount{0};

namespace {

constexpr const char* kLog = "QVUncaughtExceptionHandler";
constexpr int kFatalSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
constexpr int kMaxFrames = 128;

std::atomic<double> gWaitSeconds{QVUncaughtExceptionHandler::kDefaultWaitSeconds};
// The runtime's own terminate handler, put back by the reset.
std::atomic<std::terminate_handler> gPreviousTerminate{nullptr};

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

pf::Array symbolTexts(void* const* frames, int count, int skip) {
  pf::Array list;
  char** symbols = ::backtrace_symbols(frames, count);
  if (!symbols) return list;
  for (int i = skip; i < count && i < skip + QVUncaughtExceptionHandler::kBacktraceLength; ++i) {
    list.add(pf::String(symbols[i]));
  }
  std::free(symbols);
  return list;
}

pf::Array stackArray() {
  pf::Array list;
  for (const auto& frame : QVUncaughtExceptionHandler::backtrace()) list.add(pf::String(frame));
  return list;
}

// Runs the posting on the main thread: at once there, else through the main
// loop, waiting at most waitSeconds() for it. False when it did not finish.
bool handleOnMainThread(const pf::Ref<QVException>& exception) {
  auto handler = pf::make<QVUncaughtExceptionHandler>();
  if (pf::MainLoop::isMainThread()) {
    handler->handleException(exception);
    return true;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  pf::MainLoop::main().post([handler, exception, done] {
    handler->handleException(exception);
    done->store(true);
  });
  const double deadline = monotonicSeconds() + QVUncaughtExceptionHandler::waitSeconds();
  while (!done->load() && monotonicSeconds() < deadline) {
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return done->load();
}

void setDefaultSignals() {
  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void handleSignalAction(int signal, siginfo_t*, void*) { QVHandleSignal(signal); }

// A fatal signal may arrive anywhere, inside malloc or holding a lock the
// posting needs, so its handler only does what is safe there: it keeps the
// signal and the raw return addresses in storage made at install time,
// wakes the reporter thread with a byte on a pipe, and waits (by sleeping)
// for the report, never past waitSeconds(). The reporter, a thread that was
// not interrupted, turns the addresses into texts, makes the exception and
// has it posted. A fault on the main thread leaves no loop to post through:
// the reporter posts it itself while the main thread stands in the handler.
struct SignalReport {
  int signal = 0;
  bool onMainThread = false;
  int frameCount = 0;
  void* frames[kMaxFrames];
};
SignalReport gSignalReport;
// Taken by the first handler to run; one that runs beside it only waits.
std::atomic<bool> gSignalReportTaken{false};
// Set once the report's fields are written, before the byte is sent.
std::atomic<bool> gSignalReportReady{false};
std::atomic<bool> gSignalReportPosted{false};
int gReporterWake[2] = {-1, -1};
// The process the reporter runs in: a child forked after the install has
// no reporter, and its handler ends the process without a report.
std::atomic<pid_t> gReporterProcess{0};

void postSignalReport() {
  const SignalReport& report = gSignalReport;
  pf::Dictionary userInfo;
  userInfo.set(kUncaughtExceptionHandlerSignalKey, report.signal);
  userInfo.set(kUncaughtExceptionHandlerAddressesKey,
               symbolTexts(report.frames, report.frameCount, QVUncaughtExceptionHandler::kBacktraceSkip));
  auto exception = std::make_shared<QVException>(kUncaughtExceptionHandlerSignalExceptionName,
                                                 pf::format("Signal %d was raised.", report.signal), userInfo);
  if (report.onMainThread) {
    pf::make<QVUncaughtExceptionHandler>()->handleException(exception);
  } else {
    handleOnMainThread(exception);
  }
}

void runReporter() {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(gReporterWake[0], &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  if (!gSignalReportReady.load(std::memory_order_acquire)) return;
  postSignalReport();
  gSignalReportPosted.store(true);
}

void startReporter() {
  if (gReporterProcess.load() == ::getpid()) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    pf::logError(kLog, "no pipe for the signal reporter: signals end the process unreported");
    return;
  }
  // The first call of backtrace() loads the unwinder, which allocates: done
  // here, not first in a signal handler.
  void* warm[1];
  (void)::backtrace(warm, 1);
  gReporterWake[0] = fds[0];
  gReporterWake[1] = fds[1];
  // Born with every signal blocked: a signal sent to the process must reach
  // a thread that can wait for the reporter, never the reporter itself.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    std::thread(runReporter).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    ::close(fds[0]);
    ::close(fds[1]);
    gReporterWake[0] = gReporterWake[1] = -1;
    pf::logError(kLog, "no thread for the signal reporter: signals end the process unreported");
    return;
  }
  gReporterProcess.store(::getpid());
}

__attribute__((noinline)) void recordSignal(int signal) {
  gSignalReport.signal = signal;
  gSignalReport.onMainThread = pf::MainLoop::isMainThread();
  gSignalReport.frameCount = ::backtrace(gSignalReport.frames, kMaxFrames);
}

// Async-signal-safe throughout: no allocation, no lock, only system calls.
// Not inlined: with recordSignal, QVHandleSignal and handleSignalAction it
// makes the four frames of the handler's own that the stack leaves out.
__attribute__((noinline)) void reportSignal(int signal) {
  const int savedErrno = errno;
  if (gReporterProcess.load() == ::getpid() && !gSignalReportTaken.exchange(true)) {
    recordSignal(signal);
    gSignalReportReady.store(true, std::memory_order_release);
    const char byte = 1;
    while (::write(gReporterWake[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  const double deadline = monotonicSeconds() + QVUncaughtExceptionHandler::waitSeconds();
  while (gSignalReportTaken.load() && !gSignalReportPosted.load() && monotonicSeconds() < deadline) {
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  errno = savedErrno;
}

}  // namespace

std::vector<std::string> QVUncaughtExceptionHandler::backtrace() {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  std::vector<std::string> out;
  char** symbols = ::backtrace_symbols(frames, count);
  if (!symbols) return out;
  for (int i = kBacktraceSkip; i < count && i < kBacktraceSkip + kBacktraceLength; ++i) {
    out.emplace_back(symbols[i]);
  }
  std::free(symbols);
  return out;
}

void QVUncaughtExceptionHandler::handleException(const pf::Ref<QVException>& exception) {
  pf::NotificationCenter::defaultCenter()->postNotificationName(kUIApplicationOnExceptionNotification,
                                                                exception);
  QVResetUncaughtExceptionHandler();
}

void QVUncaughtExceptionHandler::validateAndSaveCriticalApplicationData() {
  pf::logInfo(kLog, "validateAndSaveCriticalApplicationData");
}

double QVUncaughtExceptionHandler::waitSeconds() { return gWaitSeconds.load(); }

void QVUncaughtExceptionHandler::setWaitSeconds(double seconds) { gWaitSeconds.store(seconds); }

void QVInstallUncaughtExceptionHandler() {
  startReporter();
  std::terminate_handler previous = std::set_terminate(QVHandleUncaughtException);
  if (previous != QVHandleUncaughtException) gPreviousTerminate.store(previous);
  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = handleSignalAction;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  // Handling SIGPIPE would leave its default, which ends the process, in
  // place after the first event; ignored, a closed socket is an error code.
  ::signal(SIGPIPE, SIG_IGN);
}

void QVResetUncaughtExceptionHandler() {
  if (std::terminate_handler previous = gPreviousTerminate.load()) std::set_terminate(previous);
  setDefaultSignals();
}

void QVHandleUncaughtException() {
  const int32_t count = ++QVUncaughtExceptionCount;
  if (count <= QVUncaughtExceptionHandler::kMaxHandledEvents) {
    std::string name = "std::exception";
    std::string reason;
    if (std::type_info* type = abi::__cxa_current_exception_type()) {
      int status = 0;
      char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      name = demangled && status == 0 ? demangled : type->name();
      std::free(demangled);
    }
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        reason = e.what();
      } catch (...) {
      }
    }
    pf::Dictionary userInfo;
    userInfo.set(kUncaughtExceptionHandlerAddressesKey, stackArray());
    handleOnMainThread(std::make_shared<QVException>(name, reason, userInfo));
  }
  // The terminate handler must not return: end by the default path, with
  // SIGABRT now at its default.
  QVResetUncaughtExceptionHandler();
  std::abort();
}

void QVHandleSignal(int signal) {
  const int32_t count = ++QVUncaughtExceptionCount;
  if (count <= QVUncaughtExceptionHandler::kMaxHandledEvents) reportSignal(signal);
  // Whether or not the main thread took it: defaults back, and the signal
  // again, so that a fault ends the process even when returning would not
  // repeat it (a signal from another process, a blocked main thread).
  setDefaultSignals();
  ::raise(signal);
}
