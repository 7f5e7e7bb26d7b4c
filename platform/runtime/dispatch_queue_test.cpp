/*
 * Exercises the three kinds of queue from the test's thread, which must be the main thread since
 * it pumps MainLoop. The fixture puts the loop on the virtual clock, so delays pass only when a
 * test advances it. Results written on workers are atomic or guarded by a mutex, and each test
 * waits for its blocks before its locals go out of scope.
 */
#include "platform/runtime/dispatch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/log/log.h"

namespace pf {
namespace {

// Spins (yielding) until `done` or ten seconds; a bound, not a delay.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class DispatchQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { MainLoop::main().useVirtualClock(); }
  void TearDown() override {
    // Lets background work finish before the clock restarts at zero and calls still waiting for
    // their time are dropped.
    EXPECT_TRUE(MainLoop::main().settle());
    MainLoop::main().useVirtualClock();
  }
};

TEST_F(DispatchQueueTest, SerialQueueRunsOneAtATimeInOrder) {
  auto queue = DispatchQueue::createSerial("serial-order");
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  for (int i = 0; i < 100; ++i) {
    queue->async([&, i] {
      // Two blocks overlapping would raise inside to 2, and maxInside would keep that value for
      // the check at the end.
      const int now = ++inside;
      maxInside = std::max(maxInside.load(), now);
      {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      }
      --inside;
    });
  }
  queue->sync([] {});  // everything before it has run
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(maxInside.load(), 1);
}

TEST_F(DispatchQueueTest, SyncOntoTheCurrentQueueRunsInline) {
  auto queue = DispatchQueue::createSerial("reentrant");
  std::atomic<bool> innerRan{false};
  std::atomic<bool> wasCurrent{false};
  queue->sync([&] {
    wasCurrent = queue->isCurrent();
    queue->sync([&] { innerRan = true; });  // would wait for itself forever otherwise
  });
  EXPECT_TRUE(innerRan);
  EXPECT_TRUE(wasCurrent);
  EXPECT_FALSE(queue->isCurrent());

  bool mainRan = false;
  DispatchQueue::main()->sync([&] { mainRan = true; });  // on the main thread: inline
  EXPECT_TRUE(mainRan);
}

TEST_F(DispatchQueueTest, SyncToMainFromAWorkerCompletesWhileTheLoopIsPumped) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> workerDone{false};
  DispatchQueue::global()->async([&] {
    DispatchQueue::main()->sync([&] { ranOnMain = MainLoop::isMainThread(); });
    // The block has run by the time sync returns.
    EXPECT_TRUE(ranOnMain);
    workerDone = true;
  });
  // The main thread has to pump here, as the worker's sync needs the loop to run its block.
  // Waiting for workerDone, not ranOnMain, keeps the locals alive until the worker is through with
  // them.
  EXPECT_TRUE(MainLoop::main().runUntil([&] { return workerDone.load(); }, 10));
  EXPECT_TRUE(ranOnMain);
}

TEST_F(DispatchQueueTest, SyncToMainIsReleasedWhenTheLoopDropsIt) {
  std::atomic<bool> blockRan{false};
  std::atomic<bool> workerDone{false};
  QVLogCapture capture;
  DispatchQueue::global()->async([&] {
    DispatchQueue::main()->sync([&] { blockRan = true; });
    workerDone = true;
  });
  // Uses eventually() because runUntil() would run the pending call instead of leaving it to be
  // dropped. A count of 1 means that the worker's sync has reached the loop.
  ASSERT_TRUE(eventually([] { return MainLoop::main().pendingCount() == 1; }));
  MainLoop::main().useVirtualClock();  // drops the pending call
  ASSERT_TRUE(eventually([&] { return workerDone.load(); }));
  EXPECT_FALSE(blockRan);
  EXPECT_TRUE(capture.contains("dropped before it ran"));
}

TEST_F(DispatchQueueTest, GlobalQueueRunsBlocksInParallel) {
  // Two blocks that each wait for the other can only finish side by side.
  std::atomic<int> arrived{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < 2; ++i) {
    DispatchQueue::global()->async([&] {
      ++arrived;
      // Run one after the other, the first block would give up with arrived at 1 and only the
      // second would see 2, leaving finished at 1.
      if (eventually([&] { return arrived.load() == 2; })) ++finished;
    });
  }
  ASSERT_TRUE(MainLoop::main().settle());
  EXPECT_EQ(finished.load(), 2);
}

TEST_F(DispatchQueueTest, AfterWaitsForTheClock) {
  auto queue = DispatchQueue::createSerial("delayed");
  std::atomic<int> ran{0};
  queue->after(2, [&] { ++ran; });
  const auto cancelled = queue->after(1, [&] { ran += 100; });
  MainLoop::main().cancel(cancelled);
  // Calls due later do not hold settle() up, so with the clock at 0 the call due at 2 stays
  // queued.
  ASSERT_TRUE(MainLoop::main().settle());
  EXPECT_EQ(ran.load(), 0);
  MainLoop::main().advance(2);
  // advance() only hands the block to the serial queue; this waits for the worker to run it. A
  // failed cancel would have added 100.
  ASSERT_TRUE(MainLoop::main().settle());
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace pf
