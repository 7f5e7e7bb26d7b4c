// The application's last word before it ends: an uncaught C++ exception
// (std::set_terminate) or a fatal signal (SIGABRT, SIGILL, SIGSEGV, SIGFPE,
// SIGBUS) is turned into an exception record with a short call stack and
// posted on the main thread as "UIApplicationOnExceptionNotification" (the
// hook for a crash screen or a last save); then the default handling is put
// back and the program ends by the system's normal path.
//
// - The handlers run on the thread that failed. When that is not the main
//   thread they hand the posting to the main loop and wait for it, but never
//   longer than waitSeconds(): a main thread that is blocked, or itself the
//   cause, must not keep a crashed process alive. After the wait (done or
//   not) the signal handler restores the defaults and raises the signal
//   again, so a signal sent by another process ends the program too.
// - The signal handler itself only records the signal and the raw call
//   stack and wakes a reporter thread started by the install, which makes
//   the exception and has it posted: a fault inside the allocator or under
//   a lock must not hang the handler. A fault on the main thread is posted
//   by the reporter while the main thread waits in the handler.
// - SIGPIPE is ignored rather than handled: a write to a closed socket then
//   fails with EPIPE where the caller sees it, instead of ending the app.
// - At most kMaxHandledEvents events are handled per process.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/value.h"

inline constexpr const char* kUIApplicationOnExceptionNotification = "UIApplicationOnExceptionNotification";
inline constexpr const char* kUncaughtExceptionHandlerSignalExceptionName =
    "UncaughtExceptionHandlerSignalExceptionName";
inline constexpr const char* kUncaughtExceptionHandlerSignalKey = "UncaughtExceptionHandlerSignalKey";
inline constexpr const char* kUncaughtExceptionHandlerAddressesKey = "UncaughtExceptionHandlerAddressesKey";

// What the notification carries as its object.
class QVException : public pf::Object {
 public:
  QVException(std::string name, std::string reason, pf::Dictionary userInfo)
      : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)) {}
  std::string className() const override { return "QVException"; }
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  const pf::Dictionary& userInfo() const { return userInfo_; }

 private:
  std::string name_;
  std::string reason_;
  pf::Dictionary userInfo_;
};

class QVUncaughtExceptionHandler : public pf::Object {
 public:
  static constexpr int kMaxHandledEvents = 10;
  static constexpr int kBacktraceSkip = 4;
  static constexpr int kBacktraceLength = 5;
  static constexpr double kDefaultWaitSeconds = 3;

  std::string className() const override { return "QVUncaughtExceptionHandler"; }

  // The call stack as symbol texts: five frames after the handler's own four.
  static std::vector<std::string> backtrace();
  // Posts the notification, then puts back the default handling.
  void handleException(const pf::Ref<QVException>& exception);
  void validateAndSaveCriticalApplicationData();
  bool dismissed() const { return dismissed_; }
  void alertView_clickedButtonAtIndex(pf::Object& alert, int64_t index) {
    if (index == 0) dismissed_ = true;
  }

  // How long a handler on another thread waits for the main thread.
  static double waitSeconds();
  static void setWaitSeconds(double seconds);

 private:
  bool dismissed_ = false;
};

extern std::atomic<int32_t> QVUncaughtExceptionCount;

void QVInstallUncaughtExceptionHandler();
void QVHandleUncaughtException();
void QVHandleSignal(int signal);
// The handlers taken away again: terminate and the five signals at their
// defaults, SIGPIPE still ignored.
void QVResetUncaughtExceptionHandler();
