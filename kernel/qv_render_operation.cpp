/*
 * Runs page drawings through one shared queue and lets the newest request overtake those already
 * waiting. An addition hops to a serial queue, pauses the render queue, cancels or lowers what
 * waits there, appends the new request and resumes. From then on the request tracks its own state
 * under its mutex: start() runs the block, cancel() may end it early, and finishOnce() lets just
 * one of them report the end. Pauses are counted per queue in a table shared by the whole process,
 * so each pause needs its own resume.
 */
#include "kernel/qv_render_operation.h"

#include <map>

#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"

namespace {

constexpr const char* kLog = "kernel.render";

struct PauseCounts {
  std::mutex mutex;  // leaf; guards depth
  // Keyed by address without holding a reference; an entry lasts from a queue's first pause to the
  // resume that brings its count to 0.
  std::map<const pf::OperationQueue*, int> depth;
};

PauseCounts& pauseCounts() {
  static PauseCounts* counts = new PauseCounts();
  return *counts;
}

pf::Ref<pf::DispatchQueue> additionsQueue() {
  static const pf::Ref<pf::DispatchQueue>* queue =
      new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("render additions"));
  return *queue;
}

}  // namespace

pf::Ref<pf::OperationQueue> QVRenderOperation::workingQueue() {
  static const pf::Ref<pf::OperationQueue>* queue = [] {
    auto q = pf::OperationQueue::create("render queue");
    q->setMaxConcurrentOperationCount(1);
    return new pf::Ref<pf::OperationQueue>(q);
  }();
  return *queue;
}

pf::Ref<QVRenderOperation> QVRenderOperation::renderWithIdentifier(const std::string& identifier) {
  return renderWithIdentifier_usingBlock(identifier, nullptr);
}

pf::Ref<QVRenderOperation> QVRenderOperation::renderWithIdentifier_usingBlock(
    const std::string& identifier, OperationBlock block) {
  auto operation = pf::make<QVRenderOperation>();
  operation->setIdentifier(identifier);
  if (block)
    operation->setOperationBlock(std::move(block));
  return operation;
}

bool QVRenderOperation::addRender_toQueue_error(const pf::Ref<QVRenderOperation>& operation,
                                                const pf::Ref<pf::OperationQueue>& queue,
                                                pf::Error*) {
  if (!operation || !queue)
    return true;
  const std::string identifier = operation->identifier();
  const std::vector<pf::Ref<pf::Operation>> waiting = queue->operations();
  const size_t count = waiting.size();
  std::vector<pf::Ref<pf::Operation>> cancelling;
  for (size_t i = 0; i < count; ++i) {
    const pf::Ref<pf::Operation>& existing = waiting[i];
    // The size test must come first: the subtraction is unsigned and would wrap with fewer than
    // four waiting. With six waiting, indexes 0 and 1 lie below 6 - 4 and are cancelled.
    if (count >= kKeptRequests && i < count - kKeptRequests)
      cancelling.push_back(existing);
    existing->setQueuePriority(pf::Operation::kPriorityLow);
    const auto render = pf::cast<QVRenderOperation>(existing);
    if (render && render->identifier() == identifier)
      cancelling.push_back(existing);
  }
  pf::logDebug(kLog, "渲染队列总数 :%u", static_cast<unsigned>(queue->operationCount()));
  for (const auto& existing : cancelling)
    existing->cancel();
  operation->setQueuePriority(pf::Operation::kPriorityNormal);
  queue->addOperation(operation);
  return true;
}

bool QVRenderOperation::addRender_error(const pf::Ref<QVRenderOperation>& operation, pf::Error*) {
  // The lambda holds its own reference to the request, but not the error pointer, since the caller
  // may have returned before this runs.
  additionsQueue()->async([operation] {
    const auto queue = workingQueue();
    pauseQueue(queue);
    addRender_toQueue_error(operation, queue, nullptr);
    resumeQueue(queue);
  });
  return true;
}

bool QVRenderOperation::addRenderWithIdentifier_usingBlock_error(const std::string& identifier,
                                                                 OperationBlock block,
                                                                 pf::Error* error) {
  return addRender_error(renderWithIdentifier_usingBlock(identifier, std::move(block)), error);
}

void QVRenderOperation::cancelOperationWithIdentifier(const std::string& identifier) {
  for (const auto& operation : workingQueue()->operations()) {
    const auto render = pf::cast<QVRenderOperation>(operation);
    if (render && render->identifier() == identifier) {
      render->cancel();
      return;
    }
  }
}

void QVRenderOperation::pauseQueue() {
  pauseQueue(workingQueue());
}
void QVRenderOperation::resumeQueue() {
  resumeQueue(workingQueue());
}

void QVRenderOperation::pauseQueue(const pf::Ref<pf::OperationQueue>& queue) {
  if (!queue)
    return;
  PauseCounts& counts = pauseCounts();
  // The count and the suspension change under one lock. Otherwise a resume that had just reached 0
  // could restart the queue after another thread's new pause.
  std::lock_guard<std::mutex> lock(counts.mutex);
  ++counts.depth[queue.get()];
  queue->setSuspended(true);
}

void QVRenderOperation::resumeQueue(const pf::Ref<pf::OperationQueue>& queue) {
  if (!queue)
    return;
  PauseCounts& counts = pauseCounts();
  std::lock_guard<std::mutex> lock(counts.mutex);
  const auto it = counts.depth.find(queue.get());
  // At depth 2 the first resume leaves 1 and returns; the second reaches 0, erases the entry and
  // restarts the queue.
  if (it != counts.depth.end() && --it->second > 0)
    return;
  if (it != counts.depth.end())
    counts.depth.erase(it);
  queue->setSuspended(false);
}

void QVRenderOperation::waitForPendingAdditions() {
  // The queue is serial, so this empty block gets its turn only after the additions scheduled
  // before it.
  additionsQueue()->sync([] {});
}

QVRenderOperation::~QVRenderOperation() {
  pf::logDebug(kLog, "%s . ", "-[QVRenderOperation dealloc]");
}

void QVRenderOperation::start() {
  pf::logDebug(kLog, " . ");
  OperationBlock block;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finishReported_)
      return;
    running_ = true;
    setExecuting(true);
    // Copied under the lock but called outside it: a block may ask for identifier() or kernel(),
    // which take the same non-recursive mutex.
    block = operationBlock_;
  }
  if (!isCancelled() && block) {
    pf::logDebug(kLog, " starting... ");
    setProgress(0, 1);
    block(self<QVRenderOperation>());
    setProgress(1, 1);
  }
  // Also reached without a block or after a cancel, so that the request still reports its end; if
  // cancel() has already done so, this does nothing.
  finishOnce();
}

void QVRenderOperation::cancel() {
  pf::logDebug(kLog, " . ");
  QVKernelTask::cancel();  // a waiting request leaves the queue here, finished
  bool wasRunning = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // False before start() and after the finish, so a late cancel does not mark a completed
    // request as cancelled while running.
    wasRunning = running_ && !finishReported_;
    if (wasRunning)
      canceledWhileRunning_ = true;
  }
  if (wasRunning)
    finishOnce();
}

void QVRenderOperation::finishOnce() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finishReported_)
      return;
    finishReported_ = true;
    setExecuting(false);
  }
  // Called with the lock released, so whatever reacts to the finish can use this request's getters
  // without a deadlock.
  setFinished(true);
}

bool QVRenderOperation::isCanceled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return canceledWhileRunning_;
}

QVRenderOperation::OperationBlock QVRenderOperation::operationBlock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return operationBlock_;
}

void QVRenderOperation::setOperationBlock(OperationBlock block) {
  std::lock_guard<std::mutex> lock(mutex_);
  operationBlock_ = std::move(block);
}

std::string QVRenderOperation::identifier() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identifier_;
}

void QVRenderOperation::setIdentifier(std::string identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  identifier_ = std::move(identifier);
}

pf::Ref<QVKernel> QVRenderOperation::kernel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kernel_;
}

void QVRenderOperation::setKernel(pf::Ref<QVKernel> kernel) {
  std::lock_guard<std::mutex> lock(mutex_);
  kernel_ = std::move(kernel);
}
