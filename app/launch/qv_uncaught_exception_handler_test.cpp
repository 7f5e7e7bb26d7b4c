// The crash handler, each case in a child process of its own. The
// sanitizer leaves SEGV, BUS, FPE, ILL and ABRT to the handler (the test's
// environment says so), as the phone leaves them to the application.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "app/launch/qv_uncaught_exception_handler.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"

namespace {

// Installs the handler and prints what the notification carries:
// "posted <name> | <reason> | signal=<n> | stack=<frames>".
void installAndReport() {
  QVInstallUncaughtExceptionHandler();
  static pf::Ref<pf::NotificationToken> token = pf::NotificationCenter::defaultCenter()->addObserverForName(
      kUIApplicationOnExceptionNotification, nullptr, [](const pf::Notification& n) {
        auto exception = std::dynamic_pointer_cast<QVException>(n.object);
        if (!exception) return;
        const pf::Value stack = exception->userInfo().get(kUncaughtExceptionHandlerAddressesKey);
        std::fprintf(stderr, "posted %s | %s | signal=%lld | stack=%zu\n", exception->name().c_str(),
                     exception->reason().c_str(),
                     static_cast<long long>(exception->userInfo().get(kUncaughtExceptionHandlerSignalKey).integerValue()),
                     stack.array() ? stack.array()->count() : 0);
      });
}

void writeToUnmappedMemory() {
  // Not null (which the sanitizer reports itself): a page that is never mapped.
  volatile uintptr_t address = 16;  // read at run time: the compiler sees no fixed bad address
  *reinterpret_cast<volatile int*>(address) = 1;
}

[[noreturn]] __attribute__((noinline)) void throwBoom() { throw std::runtime_error("boom"); }
__attribute__((noinline)) void escapeNoexcept() noexcept { throwBoom(); }

class CrashHandlerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CrashHandlerDeathTest, ASegfaultPostsTheNotificationAndEndsTheProcess) {
  EXPECT_EXIT(
      {
        installAndReport();
        writeToUnmappedMemory();
      },
      ::testing::KilledBySignal(SIGSEGV),
      "posted UncaughtExceptionHandlerSignalExceptionName \\| Signal 11 was raised. \\| signal=11 \\| stack=[1-5]");
}

TEST_F(CrashHandlerDeathTest, AnUncaughtExceptionPostsItsNameAndReasonAndEndsTheProcess) {
  EXPECT_EXIT(
      {
        installAndReport();
        escapeNoexcept();
      },
      ::testing::KilledBySignal(SIGABRT), "posted std::runtime_error \\| boom \\| signal=0 \\| stack=[1-5]");
}

TEST_F(CrashHandlerDeathTest, AFaultOnAnotherThreadIsPostedOnTheMainThread) {
  EXPECT_EXIT(
      {
        installAndReport();
        std::thread([] { writeToUnmappedMemory(); }).detach();
        pf::MainLoop::main().runUntil([] { return false; }, 30);
      },
      ::testing::KilledBySignal(SIGSEGV), "posted .*Signal 11 was raised");
}

TEST_F(CrashHandlerDeathTest, AFaultWhileTheMainThreadIsBlockedStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        installAndReport();
        QVUncaughtExceptionHandler::setWaitSeconds(0.2);
        std::thread([] { writeToUnmappedMemory(); }).detach();
        // Blocked: never runs the loop the handler posts to.
        ::sleep(30);
        std::fprintf(stderr, "survived\n");
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(CrashHandlerDeathTest, ASignalFromAnotherProcessEndsTheProcess) {
  // Returning from the handler would not repeat anything here: the handler
  // raises the signal again itself.
  EXPECT_EXIT(
      {
        installAndReport();
        ::kill(::getpid(), SIGFPE);
        pf::MainLoop::main().runUntil([] { return false; }, 5);
        std::fprintf(stderr, "survived\n");
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGFPE), "Signal 8 was raised");
}

TEST_F(CrashHandlerDeathTest, APipeClosedAtTheOtherEndIsAnErrorNotTheEnd) {
  EXPECT_EXIT(
      {
        installAndReport();
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(2);
        ::close(fds[0]);
        const ssize_t written = ::write(fds[1], "x", 1);
        ::raise(SIGPIPE);
        std::fprintf(stderr, "alive written=%zd epipe=%d\n", written, errno == EPIPE);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "alive written=-1 epipe=1");
}

}  // namespace
