// Operations and operation queues: units of background work with a limit on
// how many run at once, priorities, suspension and cancellation.
//
// A queue starts waiting operations while it is not suspended and fewer than
// maxConcurrentOperationCount are running, always the waiting operation of
// highest priority, and among equal priorities the one added first.
// Priorities run from -8 (very low) to 8 (very high); a change to a waiting
// operation's priority counts at the next start. Each operation runs on a
// worker thread.
//
// Cancelling sets a flag that the running work tests (isCancelled()); it never
// interrupts. A waiting operation that is cancelled leaves its queue at once,
// finished, and never starts; one added already cancelled never starts either.
//
// Plain operations override main() (or use BlockOperation); the queue calls
// start(), which runs main() and marks the operation finished. A self-managed
// operation answers isAsynchronous() true and overrides start() (and usually
// cancel()); it reports its own state with setExecuting()/setFinished() and
// holds its place in the queue's running count until it reports finished,
// which may happen on any thread. Reporting finished more than once is
// harmless; only the first report counts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace pf {

namespace detail {
struct OperationQueueCore;
}

class Operation : public Object {
 public:
  enum QueuePriority : int {
    kPriorityVeryLow = -8,
    kPriorityLow = -4,
    kPriorityNormal = 0,
    kPriorityHigh = 4,
    kPriorityVeryHigh = 8,
  };

  std::string className() const override { return "Operation"; }

  // Called by the queue on a worker thread. The default runs main() unless the
  // operation was cancelled, then marks it finished.
  virtual void start();
  virtual void main() {}
  // Any thread.
  virtual void cancel();
  virtual bool isAsynchronous() const { return false; }

  bool isCancelled() const { return cancelled_.load(); }
  bool isExecuting() const { return executing_.load(); }
  bool isFinished() const { return finished_.load(); }
  bool isReady() const { return true; }

  int queuePriority() const { return priority_.load(); }
  // Clamped to -8...8.
  void setQueuePriority(int priority);

  // Blocks the calling thread until the operation is finished or `timeoutSeconds`
  // pass; true when it finished. Never call it from the operation itself.
  bool waitUntilFinished(double timeoutSeconds);

 protected:
  // For self-managed operations.
  void setExecuting(bool executing) { executing_.store(executing); }
  void setFinished(bool finished);

 private:
  friend class OperationQueue;
  friend struct detail::OperationQueueCore;

  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> priority_{kPriorityNormal};

  mutable std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::weak_ptr<detail::OperationQueueCore> queue_;  // guarded by mutex_
  bool enqueued_ = false;                            // guarded by mutex_
  // Guarded by the queue's mutex.
  bool started_ = false;
  uint64_t sequence_ = 0;
};

class BlockOperation : public Operation {
 public:
  static Ref<BlockOperation> operationWithBlock(std::function<void()> block);
  std::string className() const override { return "BlockOperation"; }
  void main() override;

 private:
  std::function<void()> block_;
};

class OperationQueue : public Object {
 public:
  // No limit of our own: as many as the worker pool allows.
  static constexpr int kDefaultMaxConcurrentOperationCount = -1;

  // `label` names the queue in settle() reports and logs.
  static Ref<OperationQueue> create(const std::string& label);
  OperationQueue();
  // Releasing a queue cancels every operation it still holds.
  ~OperationQueue() override;

  std::string className() const override { return "OperationQueue"; }
  const std::string& label() const;

  // False (and nothing changes) when the operation is null, finished, or
  // already belongs to a queue.
  bool addOperation(const Ref<Operation>& operation);
  Ref<BlockOperation> addOperationWithBlock(std::function<void()> block);

  // Waiting and running operations, in the order they were added.
  std::vector<Ref<Operation>> operations() const;
  size_t operationCount() const;
  void cancelAllOperations();

  int maxConcurrentOperationCount() const;
  // 0 stops new starts; negative means no limit of our own.
  void setMaxConcurrentOperationCount(int count);
  bool isSuspended() const;
  // While suspended no operation starts; running ones go on.
  void setSuspended(bool suspended);

  // Blocks until the queue holds no operation or `timeoutSeconds` pass; true
  // when it emptied. Never call it from one of the queue's own operations.
  bool waitUntilAllOperationsAreFinished(double timeoutSeconds);

 private:
  std::shared_ptr<detail::OperationQueueCore> core_;
};

}  // namespace pf
