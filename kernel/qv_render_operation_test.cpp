/*
 * Checks the render queue's rules by which requests drew and in what order. The fixture's requests
 * append their identifier to a shared list when their block runs, so a name missing from the list
 * means that its request never drew. Some tests build a queue of their own, while others use the
 * program's render queue and must balance their pauses and drain it. Where two blocks have to
 * overlap, signals fix the moments instead of sleeps.
 */
#include "kernel/qv_render_operation.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kernel/kernel_test_support.h"
#include "platform/runtime/main_loop.h"

namespace {

using kernel_test::KernelTest;
using kernel_test::Signal;

class RenderQueueTest : public KernelTest {
 protected:
  void TearDown() override {
    // The render queue outlives the test, and the fixture's blocks capture this object, so
    // requests left behind by a failed test must not stay queued.
    QVRenderOperation::workingQueue()->cancelAllOperations();
    KernelTest::TearDown();
  }

  // A request that records its identifier when its block runs.
  pf::Ref<QVRenderOperation> request(const std::string& identifier) {
    return QVRenderOperation::renderWithIdentifier_usingBlock(
        identifier, [this](const pf::Ref<QVRenderOperation>& operation) {
          std::lock_guard<std::mutex> lock(mutex_);
          drawn_.push_back(operation->identifier());
        });
  }

  std::vector<std::string> drawn() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_;
  }

  void resetDrawn() {
    std::lock_guard<std::mutex> lock(mutex_);
    drawn_.clear();
  }

  static pf::Ref<pf::OperationQueue> suspendedQueue() {
    auto queue = pf::OperationQueue::create("render test queue");
    // One request at a time makes the drawing order definite, and starting suspended lets requests
    // pile up for inspection before a block runs.
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    return queue;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> drawn_;
};

// Requests waiting on a paused queue, then one more added: which are
// cancelled, which are lowered, and what is drawn first.
TEST_F(RenderQueueTest, AddingLowersTheWaitingAndKeepsTheNewestFour) {
  struct Case {
    std::vector<std::string> waiting;
    std::string added;
    std::vector<std::string> cancelled;
    std::vector<std::string> drawnOrder;
  };
  // In the first row five wait, so index 0 lies below 5 - 4 and "a" goes; "f" then passes the
  // lowered rest, which keep their order. In the fifth row "a" goes for its age and "e" for its
  // identifier.
  const std::vector<Case> cases = {
      {{"a", "b", "c", "d", "e"}, "f", {"a"}, {"f", "b", "c", "d", "e"}},
      {{"a", "b", "c", "d"}, "e", {}, {"e", "a", "b", "c", "d"}},
      {{"a", "b", "c", "d", "e", "g"}, "f", {"a", "b"}, {"f", "c", "d", "e", "g"}},
      {{"a", "b", "c"}, "a", {"a"}, {"a", "b", "c"}},  // same page: the older request goes
      {{"a", "b", "c", "d", "e"}, "e", {"a", "e"}, {"e", "b", "c", "d"}},
      {{}, "a", {}, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("adding " + c.added + " after " + std::to_string(c.waiting.size()));
    auto queue = suspendedQueue();
    std::vector<pf::Ref<QVRenderOperation>> waiting;
    for (const auto& id : c.waiting) {
      waiting.push_back(request(id));
      // Added directly, so that nothing is lowered or cancelled before the one addition under
      // test.
      queue->addOperation(waiting.back());
    }
    auto added = request(c.added);
    EXPECT_TRUE(QVRenderOperation::addRender_toQueue_error(added, queue, nullptr));

    std::vector<std::string> cancelled;
    for (const auto& op : waiting) {
      if (op->isCancelled()) {
        // Collected in waiting order, so the expected names stand oldest first, whatever order
        // they were cancelled in.
        cancelled.push_back(op->identifier());
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isCanceled());  // cancelled while waiting, not while running
      } else {
        EXPECT_EQ(op->queuePriority(), pf::Operation::kPriorityLow);
      }
    }
    EXPECT_EQ(cancelled, c.cancelled);
    EXPECT_EQ(added->queuePriority(), pf::Operation::kPriorityNormal);

    queue->setSuspended(false);
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(kernel_test::kBound));
    auto order = drawn();
    EXPECT_EQ(order, c.drawnOrder);
    // The list belongs to the fixture, not to the row; without this the next row would also see
    // these names.
    resetDrawn();
  }
}

TEST_F(RenderQueueTest, CancellingTheRunningRequestLetsTheNextOneStart) {
  // The first block cannot return until releaseFirst is set, so the second can run meanwhile only
  // if the cancel gave up the queue's single place.
  Signal firstRunning, releaseFirst, firstReturned;
  auto first = QVRenderOperation::renderWithIdentifier_usingBlock(
      "load:book,1,0", [&](const pf::Ref<QVRenderOperation>&) {
        firstRunning.set();
        releaseFirst.wait();
        firstReturned.set();
      });
  Signal secondRan;
  auto second = QVRenderOperation::renderWithIdentifier_usingBlock(
      "load:book,2,0", [&](const pf::Ref<QVRenderOperation>&) { secondRan.set(); });
  auto queue = pf::OperationQueue::create("render test queue");
  queue->setMaxConcurrentOperationCount(1);

  queue->addOperation(first);
  ASSERT_TRUE(firstRunning.wait());
  queue->addOperation(second);
  EXPECT_FALSE(first->isFinished());
  first->cancel();
  EXPECT_TRUE(first->isFinished());
  EXPECT_FALSE(first->isExecuting());
  EXPECT_TRUE(first->isCanceled());
  // The first block is still drawing; the second runs meanwhile.
  ASSERT_TRUE(secondRan.wait());
  EXPECT_FALSE(firstReturned.isSet());
  releaseFirst.set();
  // The first request already counts as finished, so waiting for the queue would not cover its
  // block, which still uses the signals on this stack.
  ASSERT_TRUE(firstReturned.wait());
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(kernel_test::kBound));
  first->cancel();  // finishing again changes nothing
  EXPECT_TRUE(first->isFinished());
}

TEST_F(RenderQueueTest, ARequestCancelledBeforeItStartsNeverDraws) {
  auto queue = suspendedQueue();
  auto op = request("load:book,1,0");
  queue->addOperation(op);
  op->cancel();
  // Finished while the queue is still suspended, so a waiting request needs no start() to reach
  // its end.
  EXPECT_TRUE(op->isFinished());
  queue->setSuspended(false);
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(kernel_test::kBound));
  EXPECT_TRUE(drawn().empty());

  // A request without a block runs and finishes.
  auto empty = QVRenderOperation::renderWithIdentifier("zoom:book,3");
  queue->addOperation(empty);
  ASSERT_TRUE(empty->waitUntilFinished(kernel_test::kBound));
}

TEST_F(RenderQueueTest, CancelByIdentifierTakesTheEarlierOfTwo) {
  // The pause keeps both requests waiting, so neither can run before the cancel looks for them.
  QVRenderOperation::pauseQueue();
  const auto queue = QVRenderOperation::workingQueue();
  auto first = request("zoom:book,3");
  auto second = request("zoom:book,3");
  // Added directly, because addRender_toQueue_error would cancel the first as a duplicate of the
  // second.
  queue->addOperation(first);
  queue->addOperation(second);
  QVRenderOperation::cancelOperationWithIdentifier("zoom:book,3");
  EXPECT_TRUE(first->isCancelled());
  EXPECT_FALSE(second->isCancelled());
  QVRenderOperation::resumeQueue();
  ASSERT_TRUE(second->waitUntilFinished(kernel_test::kBound));
  EXPECT_EQ(drawn(), std::vector<std::string>{"zoom:book,3"});
  // The second passed the final setProgress(1, 1) after its block; the first never got that far
  // and stays at 0.
  EXPECT_EQ(second->completedUnitCount(), 1u);
  EXPECT_EQ(first->completedUnitCount(), 0u);
}

// Additions go through their own serial queue with the render queue paused
// around each; a screen's pause outlasts them, and the newest page is drawn
// first once the screen resumes.
TEST_F(RenderQueueTest, AdditionsRunInOrderAndNestInsideAScreensPause) {
  // This pause holds the depth at 1. Each addition raises it to 2 and brings it back to 1, so the
  // queue never restarts in between.
  QVRenderOperation::pauseQueue();
  std::vector<pf::Ref<QVRenderOperation>> requests;
  for (int page = 1; page <= 7; ++page) {
    requests.push_back(request("load:book," + std::to_string(page) + ",0"));
    EXPECT_TRUE(QVRenderOperation::addRender_error(requests.back(), nullptr));
  }
  // Needed before the checks, since addRender_error only schedules the work.
  QVRenderOperation::waitForPendingAdditions();
  const auto queue = QVRenderOperation::workingQueue();
  EXPECT_TRUE(queue->isSuspended());
  // Page 5 finds four waiting and cancels none. Page 6 finds five and cancels page 1; page 7 finds
  // pages 2 to 6 and cancels page 2.
  EXPECT_TRUE(requests[0]->isCancelled());
  EXPECT_TRUE(requests[1]->isCancelled());
  EXPECT_FALSE(requests[2]->isCancelled());
  EXPECT_EQ(queue->operationCount(), 5u);  // the newest four earlier ones and the newest
  QVRenderOperation::resumeQueue();
  EXPECT_FALSE(queue->isSuspended());
  ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(kernel_test::kBound));
  EXPECT_EQ(drawn(), (std::vector<std::string>{"load:book,7,0", "load:book,3,0", "load:book,4,0",
                                               "load:book,5,0", "load:book,6,0"}));

  // The earlier pauses are all paid back, so a single new pair must leave the queue running.
  QVRenderOperation::pauseQueue();
  QVRenderOperation::resumeQueue();
  EXPECT_FALSE(queue->isSuspended());
}

}  // namespace
