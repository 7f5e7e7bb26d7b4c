#include "app/launch/qv_uncaught_exception_handler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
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
  if (count <= QVUncaughtExceptionHandler::kMaxHandledEvents) {
    pf::Dictionary userInfo;
    userInfo.set(kUncaughtExceptionHandlerSignalKey, signal);
    userInfo.set(kUncaughtExceptionHandlerAddressesKey, stackArray());
    handleOnMainThread(std::make_shared<QVException>(kUncaughtExceptionHandlerSignalExceptionName,
                                             pf::format("Signal %d was raised.", signal), userInfo));
  }
  // Whether or not the main thread took it: defaults back, and the signal
  // again, so that a fault ends the process even when returning would not
  // repeat it (a signal from another process, a blocked main thread).
  setDefaultSignals();
  ::raise(signal);
}
