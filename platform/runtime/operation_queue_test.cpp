/*
 * Exercises operation queues through operations that block on a gate, so a running or waiting
 * state holds still while it is checked. The fixture puts the main loop on a virtual clock, while
 * the operations themselves run on real worker threads, which is why the tests poll or wait with
 * timeouts. Operations capture test locals by reference, so a test opens its gate and drains the
 * queue before those locals go away. Run order is written to a journal and compared after the
 * queue is empty.
 */
#include "platform/runtime/operation_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"

namespace pf {
namespace {

// Polls until done() holds, yielding between tries; false after ten seconds. The deadline uses the
// steady clock because the main loop's clock is virtual here.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Holds operations until the test opens it (or ten seconds pass).
class Gate {
 public:
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so a pass() that comes after open() returns at
    // once. A timeout also returns, without reporting it.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
  }
  void open() {
    {
      // The flag changes under the mutex, so a waiter between its test and its sleep cannot miss
      // the notification. Nothing closes the gate again, so one open() releases every waiter.
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Records the order operations ran in.
class Journal {
 public:
  void add(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.push_back(id);
  }
  // Returns a copy made under the lock, so the caller compares it without holding the lock.
  std::vector<int> ids() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> ids_;
};

class OperationQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { MainLoop::main().useVirtualClock(); }
  void TearDown() override {
    // Settles before the clock is switched, because switching drops calls still pending on the
    // loop.
    EXPECT_TRUE(MainLoop::main().settle());
    MainLoop::main().useVirtualClock();
  }
};

TEST_F(OperationQueueTest, ConcurrencyLimitIsRespected) {
  for (int limit : {1, 5}) {
    auto queue = OperationQueue::create("limited");
    queue->setMaxConcurrentOperationCount(limit);
    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    std::atomic<int> maxRunning{0};
    for (int i = 0; i < 20; ++i) {
      queue->addOperationWithBlock([&] {
        // Counted before running, so once running reaches the limit, started is at least that
        // high, and any excess would show up in the check below.
        ++started;
        const int now = ++running;
        int seen = maxRunning.load();
        // Raises the maximum without a lock. A failed exchange reloads seen: with now 3 and seen
        // 2, if another thread stores 4 first, seen becomes 4 and the loop ends.
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        gate.pass();
        --running;
      });
    }
    ASSERT_TRUE(eventually([&] { return running.load() == limit; })) << limit;
    EXPECT_EQ(started.load(), limit);
    // Running and waiting operations both count: with limit 5, 5 are at the gate and 15 wait.
    EXPECT_EQ(queue->operationCount(), 20u);
    gate.open();
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(10)) << limit;
    EXPECT_EQ(started.load(), 20);
    // Equality checks both sides: the limit was reached and never exceeded.
    EXPECT_EQ(maxRunning.load(), limit);
  }
}

TEST_F(OperationQueueTest, WaitingOperationsStartByPriorityThenAge) {
  auto queue = OperationQueue::create("priorities");
  queue->setMaxConcurrentOperationCount(1);
  // Suspended while adding; otherwise operation 0 could start before those of higher priority
  // arrive.
  queue->setSuspended(true);
  Journal journal;
  const int priorities[] = {0, -4, 8, 4, 0, -8, 8, 99};
  std::vector<Ref<Operation>> ops;
  for (int i = 0; i < 8; ++i) {
    auto op = BlockOperation::operationWithBlock([&journal, i] { journal.add(i); });
    op->setQueuePriority(priorities[i]);
    ops.push_back(op);
    queue->addOperation(op);
  }
  EXPECT_EQ(ops[7]->queuePriority(), 8);  // clamped
  ops[1]->setQueuePriority(Operation::kPriorityHigh);  // a change while waiting counts
  queue->setSuspended(false);
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(10));
  // After clamping and the change, the priorities are 0, 4, 8, 4, 0, -8, 8, 8. That gives 2, 6, 7
  // at 8, then 1, 3 at 4, then 0, 4 at 0, and 5 last. Operation 1 precedes 3 because it was added
  // earlier.
  EXPECT_EQ(journal.ids(), (std::vector<int>{2, 6, 7, 1, 3, 0, 4, 5}));
}

TEST_F(OperationQueueTest, CancelledWaitingOperationsNeverRun) {
  auto queue = OperationQueue::create("cancelling");
  queue->setMaxConcurrentOperationCount(1);
  Gate gate;
  Journal journal;
  std::vector<Ref<Operation>> ops;
  for (int i = 0; i < 6; ++i) {
    ops.push_back(queue->addOperationWithBlock([&, i] {
      // Only operation 0 blocks; holding the single slot keeps 1 to 5 waiting.
      if (i == 0) gate.pass();
      journal.add(i);
    }));
  }
  ASSERT_TRUE(eventually([&] { return ops[0]->isExecuting(); }));
  ops[2]->cancel();
  ops[4]->cancel();
  // They leave the queue at once, finished.
  EXPECT_TRUE(ops[2]->isFinished());
  // Operation 0 is running and 1, 3 and 5 wait: six added less two cancelled.
  EXPECT_EQ(queue->operationCount(), 4u);
  auto lateCancelled = BlockOperation::operationWithBlock([&] { journal.add(99); });
  lateCancelled->cancel();
  // Adding succeeds even though the operation will never run; it is finished by the time the call
  // returns.
  EXPECT_TRUE(queue->addOperation(lateCancelled));
  EXPECT_TRUE(lateCancelled->isFinished());
  gate.open();
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(10));
  EXPECT_EQ(journal.ids(), (std::vector<int>{0, 1, 3, 5}));
}

TEST_F(OperationQueueTest, SuspensionHoldsNewWorkButNotRunningWork) {
  auto queue = OperationQueue::create("suspended");
  Gate gate;
  std::atomic<int> ran{0};
  auto running = queue->addOperationWithBlock([&] {
    gate.pass();
    ++ran;
  });
  // Suspending before this point could hold back the first operation too, and the wait for it
  // below would time out.
  ASSERT_TRUE(eventually([&] { return running->isExecuting(); }));
  queue->setSuspended(true);
  EXPECT_TRUE(queue->isSuspended());
  for (int i = 0; i < 3; ++i) queue->addOperationWithBlock([&] { ++ran; });
  gate.open();
  // Waits for the one operation, not the queue, which still holds the three suspended ones.
  ASSERT_TRUE(running->waitUntilFinished(10));
  // Given time to misbehave, the suspended queue still starts nothing.
  EXPECT_FALSE(queue->waitUntilAllOperationsAreFinished(0.05));
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(queue->operationCount(), 3u);
  queue->setSuspended(false);
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(10));
  EXPECT_EQ(ran.load(), 4);
}

// A self-managed operation: start() hands the work elsewhere and returns; the
// operation reports finished when the test says so, or at once when cancelled.
class ManagedOperation : public Operation {
 public:
  bool isAsynchronous() const override { return true; }
  void start() override {
    setExecuting(true);
    // Set after setExecuting(true), so a test that has seen started can call cancel() and rely on
    // isExecuting() being true.
    started = true;
  }
  void cancel() override {
    Operation::cancel();
    // Before start() there is no work to complete, so only the base class acts. Once executing,
    // the operation must report finished itself or it would keep its slot.
    if (isExecuting()) complete();
  }
  void complete() {
    // Finished is reported before executing is cleared, so at no moment are both flags false for a
    // started operation.
    setFinished(true);
    setExecuting(false);
  }
  std::atomic<bool> started{false};
};

TEST_F(OperationQueueTest, SelfManagedOperationHoldsItsSlotUntilItFinishes) {
  auto queue = OperationQueue::create("managed");
  queue->setMaxConcurrentOperationCount(1);
  auto managed = make<ManagedOperation>();
  std::atomic<bool> nextRan{false};
  queue->addOperation(managed);
  queue->addOperationWithBlock([&] { nextRan = true; });
  ASSERT_TRUE(eventually([&] { return managed->started.load(); }));
  // start() has returned, but the slot is still taken.
  EXPECT_FALSE(queue->waitUntilAllOperationsAreFinished(0.05));
  EXPECT_FALSE(nextRan);
  EXPECT_EQ(queue->operations().front(), managed);
  // Reports from a worker thread, since finishing may come from any thread. The lambda's own
  // reference keeps the operation alive until then.
  DispatchQueue::global()->async([managed] { managed->complete(); });
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(10));
  EXPECT_TRUE(nextRan);
  managed->complete();  // a second report changes nothing
  EXPECT_TRUE(managed->isFinished());
}

TEST_F(OperationQueueTest, CancellingARunningSelfManagedOperationFreesItsSlot) {
  auto queue = OperationQueue::create("managed-cancel");
  queue->setMaxConcurrentOperationCount(1);
  auto managed = make<ManagedOperation>();
  std::atomic<bool> nextRan{false};
  queue->addOperation(managed);
  queue->addOperationWithBlock([&] { nextRan = true; });
  ASSERT_TRUE(eventually([&] { return managed->started.load(); }));
  // Its work is never finished by anyone: only the cancel can free the slot.
  managed->cancel();
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(10));
  EXPECT_TRUE(managed->isCancelled());
  EXPECT_TRUE(managed->isFinished());
  EXPECT_TRUE(nextRan);
}

TEST_F(OperationQueueTest, OperationsListsWaitingAndRunningInAddOrder) {
  auto queue = OperationQueue::create("listing");
  queue->setMaxConcurrentOperationCount(1);
  Gate gate;
  std::atomic<bool> sawCancel{false};
  auto first = BlockOperation::operationWithBlock([&] { gate.pass(); });
  auto second = BlockOperation::operationWithBlock([] {});
  // The higher priority must not change the listing, which follows the order of adding.
  second->setQueuePriority(Operation::kPriorityVeryHigh);
  queue->addOperation(first);
  queue->addOperation(second);
  EXPECT_FALSE(queue->addOperation(second));  // one queue, once
  // Makes sure the cancel below meets a running operation; a waiting one would finish at once.
  ASSERT_TRUE(eventually([&] { return first->isExecuting(); }));
  EXPECT_EQ(queue->operations(), (std::vector<Ref<Operation>>{first, second}));
  first->cancel();
  sawCancel = first->isCancelled();
  EXPECT_FALSE(first->isFinished());  // running work is never interrupted
  gate.open();
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(10));
  EXPECT_TRUE(sawCancel);
  EXPECT_TRUE(queue->operations().empty());
  EXPECT_FALSE(queue->addOperation(first));  // finished operations cannot be added again
}

TEST_F(OperationQueueTest, SettleWaitsForOperationsThatReplyToMain) {
  auto queue = OperationQueue::create("replying");
  queue->setMaxConcurrentOperationCount(2);
  int replies = 0;  // main thread only
  for (int i = 0; i < 10; ++i) {
    queue->addOperationWithBlock([&] {
      // sync() holds the worker until the main thread has run the reply, so the test calls
      // settle(), which lets the main loop serve replies while it waits for the queue.
      DispatchQueue::main()->sync([&] { ++replies; });
    });
  }
  ASSERT_TRUE(MainLoop::main().settle());
  EXPECT_EQ(replies, 10);
  EXPECT_EQ(queue->operationCount(), 0u);
}

}  // namespace
}  // namespace pf
