#include "platform/runtime/main_loop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "base/log/log.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop_wake.h"
#include "platform/runtime/timer.h"

namespace pf {
namespace {

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { loop().useVirtualClock(); }
  void TearDown() override {
    EXPECT_TRUE(loop().settle());
    loop().useVirtualClock();
  }
  static MainLoop& loop() { return MainLoop::main(); }
  std::vector<std::string> order_;
  void note(const std::string& what) { order_.push_back(what); }
};

TEST_F(MainLoopTest, VirtualClockFiresInTimeThenSchedulingOrder) {
  loop().schedule(2, [&] { note("b@2"); });
  loop().schedule(1, [&] { note("a@1"); });
  loop().schedule(2, [&] { note("c@2"); });
  auto timer = Timer::scheduledTimer(1, true, [&](Timer&) {
    note("timer@" + std::to_string(static_cast<int>(loop().now())));
  });
  loop().schedule(1, [&] {
    note("d@1");
    // Scheduled while firing: due at 1.5, before everything at 2.
    loop().schedule(0.5, [&] { note("e@1.5"); });
    loop().post([&] { note("f@1 now"); });
  });
  DispatchQueue::main()->after(2, [&] { note("after@2"); });

  loop().runDue();
  EXPECT_TRUE(order_.empty());  // nothing is due before time moves
  loop().advance(1);
  EXPECT_EQ(loop().now(), 1);
  loop().advance(1.5);
  timer->invalidate();
  loop().advance(10);
  const std::vector<std::string> expected = {
      "a@1", "timer@1", "d@1", "f@1 now", "e@1.5", "b@2", "c@2", "after@2",
      "timer@2",  // rescheduled at 1, after the `after` call was scheduled
  };
  EXPECT_EQ(order_, expected);
  EXPECT_EQ(loop().now(), 12.5);
  EXPECT_EQ(loop().pendingCount(), 0u);
}

// A loop that sleeps elsewhere (a window waiting for input) learns how long
// it may sleep and is woken by every call scheduled meanwhile, from any thread.
TEST_F(MainLoopTest, TheNextDueTimeAndTheWakeHookTellAWaiterWhenToLook) {
  EXPECT_LT(mainLoopSecondsUntilNextCall(), 0) << "nothing pending";
  // Only this test's own threads are counted: a pool thread of an earlier
  // test may still be on its way out, and its last act is a wake.
  static thread_local bool counted = false;
  counted = true;
  std::atomic<int> wakes{0};
  setMainLoopWakeHook([&] {
    if (counted) ++wakes;
  });
  const auto later = loop().schedule(2.5, [&] { note("later"); });
  EXPECT_DOUBLE_EQ(mainLoopSecondsUntilNextCall(), 2.5);
  EXPECT_EQ(wakes.load(), 1);
  std::thread worker([&] {
    counted = true;
    loop().post([&] { note("posted"); });
  });
  worker.join();
  EXPECT_EQ(wakes.load(), 2) << "a post from a worker wakes the waiter";
  EXPECT_DOUBLE_EQ(mainLoopSecondsUntilNextCall(), 0) << "the post is due now";
  loop().wake();
  EXPECT_EQ(wakes.load(), 3);
  loop().runDue();
  EXPECT_DOUBLE_EQ(mainLoopSecondsUntilNextCall(), 2.5);
  loop().advance(1);
  EXPECT_DOUBLE_EQ(mainLoopSecondsUntilNextCall(), 1.5);
  setMainLoopWakeHook(nullptr);
  loop().cancel(later);
  loop().post([] {});
  EXPECT_EQ(wakes.load(), 3) << "a removed hook is not called";
  loop().runDue();
  EXPECT_EQ(order_, std::vector<std::string>{"posted"});
  counted = false;
}

TEST_F(MainLoopTest, CancelledCallsNeverRun) {
  const auto keep = loop().schedule(1, [&] { note("kept"); });
  const auto drop = loop().schedule(1, [&] { note("dropped"); });
  EXPECT_NE(keep, drop);
  EXPECT_TRUE(loop().cancel(drop));
  EXPECT_FALSE(loop().cancel(drop));
  EXPECT_FALSE(loop().cancel(987654321));
  loop().advance(1);
  EXPECT_EQ(order_, std::vector<std::string>{"kept"});
  EXPECT_FALSE(loop().cancel(keep));  // already ran
}

TEST_F(MainLoopTest, OddDelaysAreDueAtOnce) {
  loop().schedule(-5, [&] { note("negative"); });
  loop().schedule(std::nan(""), [&] { note("nan"); });
  EXPECT_EQ(loop().runDue(), 2u);
  EXPECT_EQ(order_, (std::vector<std::string>{"negative", "nan"}));
}

TEST_F(MainLoopTest, EachCallRunsInATurnOfItsOwn) {
  const uint64_t before = loop().turn();
  std::vector<uint64_t> turns;
  loop().post([&] {
    turns.push_back(loop().turn());
    turns.push_back(loop().turn());  // same call, same turn
    loop().post([&] { turns.push_back(loop().turn()); });
  });
  loop().post([&] { turns.push_back(loop().turn()); });
  EXPECT_EQ(loop().turn(), before);  // scheduling starts no turn
  loop().runDue();
  EXPECT_EQ(turns, (std::vector<uint64_t>{before + 1, before + 1, before + 2, before + 3}));
}

TEST_F(MainLoopTest, SettleRunsBackgroundReplies) {
  std::atomic<int> replies{0};
  for (int i = 0; i < 20; ++i) {
    DispatchQueue::global()->async([&] {
      DispatchQueue::main()->async([&] { ++replies; });
    });
  }
  ASSERT_TRUE(loop().settle());
  EXPECT_EQ(replies.load(), 20);
}

TEST_F(MainLoopTest, SettleReportsTheQueueThatIsStillBusy) {
  std::atomic<bool> release{false};
  auto queue = DispatchQueue::createSerial("stuck-queue");
  queue->async([&] {
    while (!release.load()) std::this_thread::yield();
  });
  QVLogCapture capture;
  EXPECT_FALSE(loop().settle(0.2));
  EXPECT_TRUE(capture.contains("stuck-queue"));
  EXPECT_EQ(loop().busyQueues(), std::vector<std::string>{"stuck-queue"});
  release = true;
  EXPECT_TRUE(loop().settle());
  EXPECT_TRUE(loop().busyQueues().empty());
}

TEST_F(MainLoopTest, DrivingCallsOffTheMainThreadAreRefused) {
  QVLogCapture capture;
  loop().post([&] { note("ran"); });
  size_t ran = 99;
  std::thread([&] { ran = loop().runDue(); }).join();
  EXPECT_EQ(ran, 0u);
  EXPECT_TRUE(capture.contains("off the main thread"));
  EXPECT_EQ(loop().runDue(), 1u);
}

// The answer is kept per thread; a thread that forks becomes the first
// thread of the child, and is asked about again there.
TEST_F(MainLoopTest, TheMainThreadIsTheProcesssFirstEvenAfterAFork) {
  EXPECT_TRUE(MainLoop::isMainThread());
  bool otherIsMain = true;
  int childStatus = -1;
  std::thread([&] {
    otherIsMain = MainLoop::isMainThread();
    const pid_t child = fork();
    if (child == 0) _exit(MainLoop::isMainThread() ? 0 : 3);
    if (child > 0) waitpid(child, &childStatus, 0);
    // The parent's own threads are unchanged by the fork.
    if (MainLoop::isMainThread()) childStatus = -2;
  }).join();
  EXPECT_FALSE(otherIsMain);
  ASSERT_TRUE(WIFEXITED(childStatus)) << childStatus;
  EXPECT_EQ(WEXITSTATUS(childStatus), 0);
  EXPECT_TRUE(MainLoop::isMainThread());
}

TEST_F(MainLoopTest, RealClockRunsUntilStopped) {
  loop().useRealClock();
  std::thread([&] {
    DispatchQueue::main()->async([&] { note("from a thread"); });
    loop().schedule(0.01, [&] { loop().stop(); });
  }).join();
  loop().run();
  EXPECT_EQ(order_, std::vector<std::string>{"from a thread"});
  loop().useVirtualClock();
}

}  // namespace
}  // namespace pf
