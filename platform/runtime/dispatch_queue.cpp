/*
 * Runs blocks on the main loop, in parallel on pool threads, or one at a time on a pool thread,
 * according to the kind in QueueCore. async() picks the route; sync() uses it when it has to wait,
 * and after() first holds the block on the main loop's clock. A serial queue owns no thread: a
 * block added while it is idle submits drain(), which empties the list and ends. activityBegin()
 * and activityEnd() bracket pool work so that it can be waited for.
 */
#include "platform/runtime/dispatch_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/core/logger.h"
#include "platform/runtime/worker_pool.h"

namespace pf {
namespace detail {

struct QueueCore : std::enable_shared_from_this<QueueCore> {
  DispatchQueue::Kind kind;
  std::string label;

  // Serial queues only.
  std::mutex mutex;
  std::deque<std::function<void()>> blocks;  // guarded by mutex
  bool draining = false;                     // guarded by mutex

  QueueCore(DispatchQueue::Kind k, std::string l) : kind(k), label(std::move(l)) {}
};

}  // namespace detail

namespace {

using detail::QueueCore;

// The queue whose block the current thread is running.
thread_local const QueueCore* tCurrent = nullptr;

// Puts the former value back instead of clearing it, because scopes nest: a sync onto global()
// inside a serial block sets the global core, then restores the serial one.
class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(const QueueCore* core) : previous_(tCurrent) { tCurrent = core; }
  ~CurrentQueueScope() { tCurrent = previous_; }

 private:
  const QueueCore* previous_;
};

// The rendezvous of a sync call with the block it waits for. If the wrapper
// holding the ticket is destroyed without running (the main loop dropped it),
// the waiter is released all the same.
struct SyncTicket {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;  // guarded by mutex
  bool ran = false;       // guarded by mutex

  void finish(bool didRun) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The first result stands. After run() has reported true, ~SyncRunner still calls
      // finish(false), which must not overwrite ran.
      if (finished) return;
      finished = true;
      ran = didRun;
    }
    done.notify_all();
  }
};

struct SyncRunner {
  std::shared_ptr<SyncTicket> ticket;
  // Points at the caller's function, not a copy; it stays valid because sync() does not return
  // before the ticket is finished.
  const std::function<void()>* block = nullptr;
  ~SyncRunner() {
    if (ticket) ticket->finish(false);
  }
  void run() {
    (*block)();
    ticket->finish(true);
  }
};

void drain(const std::shared_ptr<QueueCore>& core) {
  CurrentQueueScope scope(core.get());
  for (;;) {
    std::function<void()> block;
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      // The empty test and the clearing of draining share one lock with the push in
      // enqueueSerial(), so a new block is either found here or sees draining false and submits
      // another drain().
      if (core->blocks.empty()) {
        core->draining = false;
        return;
      }
      block = std::move(core->blocks.front());
      core->blocks.pop_front();
    }
    block();
    // Captured objects are destroyed before the activity ends, so a thread waiting for the work to
    // finish finds them released.
    block = nullptr;
    detail::activityEnd(core->label);
  }
}

void enqueueSerial(const std::shared_ptr<QueueCore>& core, std::function<void()> block) {
  // Counted before a worker can see the block, so the matching activityEnd() cannot come first.
  detail::activityBegin(core->label);
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    core->blocks.push_back(std::move(block));
    if (!core->draining) {
      core->draining = true;
      start = true;
    }
  }
  if (start) detail::WorkerPool::shared().submit([core] { drain(core); });
}

void enqueueConcurrent(const std::shared_ptr<QueueCore>& core, std::function<void()> block) {
  detail::activityBegin(core->label);
  detail::WorkerPool::shared().submit([core, block = std::move(block)] {
    {
      CurrentQueueScope scope(core.get());
      block();
    }
    detail::activityEnd(core->label);
  });
}

}  // namespace

DispatchQueue::DispatchQueue(std::shared_ptr<detail::QueueCore> core) : core_(std::move(core)) {}

Ref<DispatchQueue> DispatchQueue::main() {
  static Ref<DispatchQueue>* queue = new Ref<DispatchQueue>(std::make_shared<DispatchQueue>(
      std::make_shared<QueueCore>(Kind::Main, "main")));
  return *queue;
}

Ref<DispatchQueue> DispatchQueue::global() {
  static Ref<DispatchQueue>* queue = new Ref<DispatchQueue>(std::make_shared<DispatchQueue>(
      std::make_shared<QueueCore>(Kind::Concurrent, "global")));
  return *queue;
}

Ref<DispatchQueue> DispatchQueue::createSerial(const std::string& label) {
  return std::make_shared<DispatchQueue>(
      std::make_shared<QueueCore>(Kind::Serial, label.empty() ? "serial" : label));
}

DispatchQueue::Kind DispatchQueue::kind() const { return core_->kind; }
const std::string& DispatchQueue::label() const { return core_->label; }

bool DispatchQueue::isCurrent() const {
  if (core_->kind == Kind::Main) return MainLoop::isMainThread();
  return tCurrent == core_.get();
}

void DispatchQueue::async(std::function<void()> block) {
  if (!block) return;
  switch (core_->kind) {
    case Kind::Main:
      MainLoop::main().post(std::move(block));
      break;
    case Kind::Concurrent:
      enqueueConcurrent(core_, std::move(block));
      break;
    case Kind::Serial:
      enqueueSerial(core_, std::move(block));
      break;
  }
}

void DispatchQueue::sync(const std::function<void()>& block) {
  if (!block) return;
  if (isCurrent()) {
    block();
    return;
  }
  if (core_->kind == Kind::Concurrent) {
    CurrentQueueScope scope(core_.get());
    block();
    return;
  }
  auto ticket = std::make_shared<SyncTicket>();
  auto runner = std::make_shared<SyncRunner>();
  runner->ticket = ticket;
  runner->block = &block;
  async([runner] { runner->run(); });
  // Leaves the queued wrapper as the only owner, so dropping it destroys the runner and releases
  // the wait below. If it was dropped already, this reset does the same, and the wait returns at
  // once because finished is set.
  runner.reset();
  std::unique_lock<std::mutex> lock(ticket->mutex);
  ticket->done.wait(lock, [&] { return ticket->finished; });
  if (!ticket->ran) {
    logError("pf.dispatch", "a sync call onto %s was dropped before it ran", core_->label);
  }
}

MainLoop::TaskId DispatchQueue::after(double seconds, std::function<void()> block) {
  if (!block) return 0;
  if (core_->kind == Kind::Main) return MainLoop::main().schedule(seconds, std::move(block));
  auto self = std::static_pointer_cast<DispatchQueue>(shared_from_this());
  // The returned id cancels only until the delay is over; from then on the block belongs to the
  // queue.
  return MainLoop::main().schedule(seconds, [self, block = std::move(block)]() mutable {
    self->async(std::move(block));
  });
}

}  // namespace pf
