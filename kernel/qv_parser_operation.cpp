/*
 * Runs pagination tasks on one shared queue and lets requests for a single chapter go ahead of
 * whole-book counts. Requests raise and lower a counter in a process-wide gate; a whole-book count
 * sleeps there until the counter is zero or its own task is cancelled. Both events wake the
 * sleepers, which then test the state again.
 */
#include "kernel/qv_parser_operation.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

struct Gate {
  std::mutex mutex;  // leaf lock
  std::condition_variable changed;
  std::atomic<int> pending{0};  // written under mutex; read anywhere
};

Gate& gate() {
  static Gate* g = new Gate();  // never freed: tasks may run while the process exits
  return *g;
}

void wakeGate() {
  Gate& g = gate();
  // Taking the lock orders this wake after a waiter's last look at the state.
  { std::lock_guard<std::mutex> lock(g.mutex); }
  g.changed.notify_all();
}

}  // namespace

pf::Ref<QVParserOperation> QVParserOperation::operationWithTask_startNow(TaskBlock task,
                                                                         bool startNow) {
  auto operation = pf::make<QVParserOperation>();
  // Set before the task is queued, since a queue thread may enter main() at once.
  operation->setTaskBlock(std::move(task));
  if (startNow)
    addOperation(operation);
  return operation;
}

void QVParserOperation::addOperation(const pf::Ref<QVParserOperation>& task) {
  if (task)
    taskQueue()->addOperation(task);
}

void QVParserOperation::cancelAllTasks() {
  taskQueue()->cancelAllOperations();
}

pf::Ref<pf::OperationQueue> QVParserOperation::taskQueue() {
  // The limit is set inside the static initialiser, so no caller can get the queue before it
  // applies.
  static const pf::Ref<pf::OperationQueue>* queue = [] {
    auto q = pf::OperationQueue::create("pagination tasks");
    q->setMaxConcurrentOperationCount(kMaxConcurrentTasks);
    return new pf::Ref<pf::OperationQueue>(q);
  }();
  return *queue;
}

pf::ConditionLock& QVParserOperation::sharedCondition() {
  static pf::ConditionLock* condition = new pf::ConditionLock();
  return *condition;
}

bool QVParserOperation::isWaitting() {
  return gate().pending.load() > 0;
}

int QVParserOperation::pendingChapterRequests() {
  return gate().pending.load();
}

QVParserOperation::ChapterRequest::ChapterRequest() {
  Gate& g = gate();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.pending.fetch_add(1);
}

QVParserOperation::ChapterRequest::~ChapterRequest() {
  Gate& g = gate();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.pending.fetch_sub(1);
  }
  // Wakes waiters on each leave, even if others remain: going from 2 to 1, a waiter tests again
  // and sleeps on.
  g.changed.notify_all();
}

bool QVParserOperation::waitWhileChapterRequestsPending(const pf::Operation& task) {
  Gate& g = gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  g.changed.wait(lock, [&] { return g.pending.load() == 0 || task.isCancelled(); });
  // Cancellation wins even when the gate is already empty.
  return !task.isCancelled();
}

void QVParserOperation::main() {
  if (taskBlock_)
    taskBlock_(*this);
}

void QVParserOperation::cancel() {
  // Mark first, then wake: a waiter woken before the mark would find nothing changed and sleep
  // again.
  QVKernelTask::cancel();
  wakeGate();
}
