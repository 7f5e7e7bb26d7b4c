/*
 * Runs requests in the order they were added, with at most maxConcurrent_ started at a time.
 * addRequest, a changed limit and an ended request each call takeStartableLocked under mutex_ to
 * claim free slots, then start the claimed requests once the lock is released. Hooks placed on
 * each request report progress and its end back to the queue, which keeps the byte sums across
 * finished and current requests.
 */
#include "platform/net/network_queue.h"

#include <algorithm>

namespace pf::net {

int NetworkQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(mutex_);
  return maxConcurrent_;
}

void NetworkQueue::setMaxConcurrentOperationCount(int count) {
  std::vector<Ref<Request>> start;
  {
    std::lock_guard lock(mutex_);
    // A limit below 1 would leave waiting requests with no slot to start in. Lowering the limit
    // stops nothing already running; it holds back new starts until enough have ended.
    maxConcurrent_ = std::max(1, count);
    start = takeStartableLocked();
  }
  for (const auto& request : start) request->start();
}

void NetworkQueue::addRequest(const Ref<Request>& request) {
  if (!request) return;
  // The taps hold the queue weakly: a queue dropped by its owner lets its
  // requests finish on their own.
  Weak<NetworkQueue> weak = weakSelf<NetworkQueue>();
  // The hooks go on before the entry is listed, because from then on another thread may claim and
  // start the request.
  request->queueProgress_ = [weak](Request& r, const Progress& progress) {
    if (auto queue = weak.lock()) queue->onProgress(r, progress);
  };
  request->queueEnded_ = [weak](Request& r) {
    if (auto queue = weak.lock()) queue->onEnded(r);
  };
  std::vector<Ref<Request>> start;
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{request});
    start = takeStartableLocked();
  }
  for (const auto& r : start) r->start();
}

// Call with mutex_ held. Marking entries as running here keeps two threads from starting the same
// request. With a limit of 2, one running and two waiting, it returns the first waiting one.
std::vector<Ref<Request>> NetworkQueue::takeStartableLocked() {
  int running = 0;
  for (const auto& entry : entries_) running += entry.running ? 1 : 0;
  std::vector<Ref<Request>> start;
  for (auto& entry : entries_) {
    if (running >= maxConcurrent_) break;
    if (entry.running) continue;
    entry.running = true;
    ++running;
    start.push_back(entry.request);
  }
  return start;
}

std::vector<Ref<Request>> NetworkQueue::requests() const {
  std::lock_guard lock(mutex_);
  std::vector<Ref<Request>> out;
  for (const auto& entry : entries_) out.push_back(entry.request);
  return out;
}

size_t NetworkQueue::requestsCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void NetworkQueue::cancelAllRequests() {
  // Loops over a copy, so the lock is free during cancel and entries_ may change meanwhile.
  for (const auto& request : requests()) request->cancel();
}

int64_t NetworkQueue::bytesDownloadedSoFar() const {
  std::lock_guard lock(mutex_);
  // Bytes of ended requests stay in the sum: 300 finished plus 50 so far in a current one gives
  // 350.
  int64_t done = finishedDone_;
  for (const auto& entry : entries_) done += entry.done;
  return done;
}

int64_t NetworkQueue::totalBytesToDownload() const {
  std::lock_guard lock(mutex_);
  int64_t total = finishedTotal_;
  for (const auto& entry : entries_) total += entry.total;
  return total;
}

void NetworkQueue::setProgressHandler(std::function<void(NetworkQueue&)> handler) {
  progress_ = std::move(handler);
}

void NetworkQueue::onProgress(Request& request, const Progress& progress) {
  // Upload progress is left out, as the sums cover downloads.
  if (progress.direction != Progress::Direction::kDownload) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) {
      if (entry.request.get() != &request) continue;
      entry.done = progress.doneBytes;
      entry.total = progress.totalBytes;
    }
  }
  if (progress_) progress_(*this);
}

void NetworkQueue::onEnded(Request& request) {
  std::vector<Ref<Request>> start;
  Ref<Request> ended;  // released after the lock
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.request.get() == &request; });
    if (it != entries_.end()) {
      finishedDone_ += it->done;
      finishedTotal_ += it->total;
      ended = std::move(it->request);
      entries_.erase(it);
    }
    // Runs after the erase, so the slot just freed can go to the next waiting request.
    start = takeStartableLocked();
  }
  for (const auto& r : start) r->start();
}

}  // namespace pf::net
