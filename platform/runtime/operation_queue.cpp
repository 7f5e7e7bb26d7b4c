/*
 * Runs operations on the shared worker pool, up to a set number at a time, highest priority first.
 * OperationQueue is a thin front for a shared OperationQueueCore that holds the list and the
 * counts, and operations refer back to that core weakly. Adding or finishing an operation,
 * changing the limit and resuming all lead to pump(), which marks and submits what may start. An
 * operation's end travels through setFinished() to the core's finished(), which frees the slot and
 * pumps again. An operation's mutex_ and the core's mutex are never held together, so no lock
 * order has to be kept between them.
 */
#include "platform/runtime/operation_queue.h"

#include <algorithm>
#include <chrono>

#include "platform/runtime/worker_pool.h"

namespace pf {
namespace detail {

struct OperationQueueCore : std::enable_shared_from_this<OperationQueueCore> {
  // Read without the lock: it is set only while the queue is being created.
  std::string label;

  mutable std::mutex mutex;
  std::condition_variable emptied;
  std::vector<Ref<Operation>> operations;  // waiting and running, in add order; guarded by mutex
  // Started and not yet finished. May exceed a lowered limit: with 4 running and a new limit of 2,
  // nothing starts until three have finished and 1 < 2 holds.
  int running = 0;                         // guarded by mutex
  int maxConcurrent = OperationQueue::kDefaultMaxConcurrentOperationCount;  // guarded by mutex
  bool suspended = false;                  // guarded by mutex
  uint64_t nextSequence = 0;               // guarded by mutex

  // Starts what may start now.
  void pump() {
    std::vector<Ref<Operation>> starting;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A limit of 0 starts nothing; a negative one is capped by the size of the pool.
      const int limit = maxConcurrent < 0 ? WorkerPool::kMaxWorkers : maxConcurrent;
      while (!suspended && running < limit) {
        Operation* best = nullptr;
        // Each round scans for the best waiting operation; equal priorities go by sequence. With A
        // low, then B and C high, and a limit of 2, B and C start and A waits for a slot.
        for (const auto& op : operations) {
          if (op->started_) continue;
          if (best == nullptr || op->queuePriority() > best->queuePriority() ||
              (op->queuePriority() == best->queuePriority() && op->sequence_ < best->sequence_)) {
            best = op.get();
          }
        }
        if (best == nullptr) break;
        // Set under the lock, so another pump() cannot pick it again and removeIfWaiting() will
        // leave it alone.
        best->started_ = true;
        ++running;
        starting.push_back(std::static_pointer_cast<Operation>(best->shared_from_this()));
      }
    }
    for (auto& op : starting) {
      // Comes before submit, as a fast worker could otherwise reach activityEnd first.
      activityBegin(label);
      // Holding core lets a plain operation still report to finished() when the OperationQueue has
      // been destroyed meanwhile.
      WorkerPool::shared().submit([op, core = shared_from_this()] {
        op->start();
        // A plain operation is done when start returns, whatever start did.
        if (!op->isAsynchronous()) op->setFinished(true);
      });
    }
  }

  void finished(Operation* op) {
    Ref<Operation> removed;  // released after the lock: its destructor is the owner's code
    bool wasRunning = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const auto it = std::find_if(operations.begin(), operations.end(),
                                   [op](const Ref<Operation>& o) { return o.get() == op; });
      // Already taken out by removeIfWaiting(), or cancelled before it was ever listed; no slot is
      // held, so nothing is freed.
      if (it == operations.end()) return;
      // An operation can be finished while it still waits. It took no slot and began no activity,
      // so neither is given back.
      wasRunning = op->started_;
      if (wasRunning) --running;
      removed = *it;
      operations.erase(it);
    }
    emptied.notify_all();
    pump();  // the next operation's activity begins before this one's ends
    if (wasRunning) activityEnd(label);
  }

  // A waiting operation that is cancelled leaves the queue without starting.
  bool removeIfWaiting(Operation* op) {
    Ref<Operation> removed;
    {
      // pump() marks operations under this same lock, so an operation is either started or removed
      // here, not both.
      std::lock_guard<std::mutex> lock(mutex);
      const auto it = std::find_if(operations.begin(), operations.end(),
                                   [op](const Ref<Operation>& o) { return o.get() == op; });
      if (it == operations.end() || op->started_) return false;
      removed = *it;
      operations.erase(it);
    }
    emptied.notify_all();
    return true;
  }
};

}  // namespace detail

// ---- Operation ----

void Operation::setQueuePriority(int priority) {
  // Does not pump: a new priority counts the next time a slot is filled, and has no effect once
  // the operation has started.
  priority_.store(std::clamp(priority, static_cast<int>(kPriorityVeryLow),
                             static_cast<int>(kPriorityVeryHigh)));
}

void Operation::start() {
  // Covers a cancel that arrives after pump() chose the operation but before a worker got to it:
  // main() is skipped, yet the operation still finishes, which frees its slot.
  if (!isCancelled()) {
    setExecuting(true);
    main();
    setExecuting(false);
  }
  setFinished(true);
}

void Operation::cancel() {
  const auto keepAlive = weak_from_this().lock();  // the queue may hold the last reference
  // A running operation only gets this flag; its main() has to look at it to stop early. One not
  // yet queued is finished as soon as it is added.
  cancelled_.store(true);
  std::shared_ptr<detail::OperationQueueCore> queue;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue = queue_.lock();
  }
  if (queue && queue->removeIfWaiting(this)) setFinished(true);
}

void Operation::setFinished(bool finished) {
  if (!finished) return;  // finished is for good
  // Only the first caller goes on, so waiters are notified and the slot is given back once, even
  // though start() and the worker both call this.
  if (finished_.exchange(true)) return;
  const auto keepAlive = weak_from_this().lock();  // the queue may hold the last reference
  std::shared_ptr<detail::OperationQueueCore> queue;
  {
    // Taking the lock also orders this change after a waiter's last look.
    std::lock_guard<std::mutex> lock(mutex_);
    queue = queue_.lock();
  }
  finishedChanged_.notify_all();
  // Runs after the waiters are notified, so waitUntilFinished() may return while operations()
  // still lists this one.
  if (queue) queue->finished(this);
}

bool Operation::waitUntilFinished(double timeoutSeconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return finishedChanged_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                   [this] { return isFinished(); });
}

Ref<BlockOperation> BlockOperation::operationWithBlock(std::function<void()> block) {
  auto op = make<BlockOperation>();
  op->block_ = std::move(block);
  return op;
}

void BlockOperation::main() {
  // An operation with an empty block is valid; it does nothing and finishes.
  if (block_) block_();
}

// ---- OperationQueue ----

OperationQueue::OperationQueue() : core_(std::make_shared<detail::OperationQueueCore>()) {
  core_->label = "operation queue";
}

OperationQueue::~OperationQueue() { cancelAllOperations(); }

Ref<OperationQueue> OperationQueue::create(const std::string& label) {
  auto queue = make<OperationQueue>();
  if (!label.empty()) queue->core_->label = label;
  return queue;
}

const std::string& OperationQueue::label() const { return core_->label; }

bool OperationQueue::addOperation(const Ref<Operation>& operation) {
  if (!operation || operation->isFinished()) return false;
  {
    std::lock_guard<std::mutex> lock(operation->mutex_);
    // enqueued_ is not cleared again, so an operation can be added once in its life, to one queue.
    if (operation->enqueued_) return false;
    operation->enqueued_ = true;
    operation->queue_ = core_;
  }
  if (operation->isCancelled()) {
    operation->setFinished(true);  // never starts
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Numbered under the same lock as the push, so sequence order and list order agree.
    operation->sequence_ = core_->nextSequence++;
    core_->operations.push_back(operation);
  }
  core_->pump();
  return true;
}

Ref<BlockOperation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
  auto op = BlockOperation::operationWithBlock(std::move(block));
  addOperation(op);
  return op;
}

std::vector<Ref<Operation>> OperationQueue::operations() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->operations;
}

size_t OperationQueue::operationCount() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->operations.size();
}

void OperationQueue::cancelAllOperations() {
  // Works on the copy operations() returns, because cancel() takes the core's mutex and erases
  // from the list.
  for (const auto& op : operations()) op->cancel();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->maxConcurrent = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
  }
  core_->pump();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->suspended;
}

void OperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->suspended = suspended;
  }
  // Suspending only keeps waiting operations from starting; those already running go on to their
  // end.
  if (!suspended) core_->pump();
}

bool OperationQueue::waitUntilAllOperationsAreFinished(double timeoutSeconds) {
  std::unique_lock<std::mutex> lock(core_->mutex);
  // Waiting operations count too, so on a suspended queue that still holds some this runs into the
  // timeout and returns false.
  return core_->emptied.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                 [this] { return core_->operations.empty(); });
}

}  // namespace pf
