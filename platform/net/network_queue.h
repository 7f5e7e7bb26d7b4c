// pf::net::NetworkQueue: runs requests with a limit on how many run at once.
//
// Requests start in the order they were added as running ones end. The
// failure of one request leaves the others alone. The queue follows the bytes
// of its requests (downloads only) so a caller can show one progress for all.
// Adding and the snapshot work from any thread; the progress and the hand-over
// to the next waiting request happen on the main thread, where requests end.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/object.h"
#include "platform/net/request.h"

namespace pf::net {

class NetworkQueue : public Object {
 public:
  static constexpr int kDefaultMaxConcurrent = 4;

  std::string className() const override { return "NetworkQueue"; }

  int maxConcurrentOperationCount() const;
  // Values below 1 count as 1. Raising the limit starts waiting requests.
  void setMaxConcurrentOperationCount(int count);

  // Takes the request over (the queue starts it; do not start it yourself).
  void addRequest(const Ref<Request>& request);
  // Waiting and running requests, in the order they were added.
  std::vector<Ref<Request>> requests() const;
  size_t requestsCount() const;
  // Cancels every waiting and running request; each reports kCancelled.
  void cancelAllRequests();

  // Downloaded bytes of the requests this queue has run, and the bytes they
  // announced (requests that have not announced a length yet add nothing).
  int64_t bytesDownloadedSoFar() const;
  int64_t totalBytesToDownload() const;
  // Main thread, after every download step of any request.
  void setProgressHandler(std::function<void(NetworkQueue&)> handler);

 private:
  struct Entry {
    Ref<Request> request;
    bool running = false;
    int64_t done = 0;
    int64_t total = 0;
  };
  // Starts waiting requests while there is room; returns those to start,
  // which the caller starts outside the lock.
  std::vector<Ref<Request>> takeStartableLocked();
  void onProgress(Request& request, const Progress& progress);
  void onEnded(Request& request);

  mutable std::mutex mutex_;
  std::deque<Entry> entries_;  // guarded by mutex_
  int maxConcurrent_ = kDefaultMaxConcurrent;  // guarded by mutex_
  int64_t finishedDone_ = 0;   // guarded by mutex_: bytes of requests that have ended
  int64_t finishedTotal_ = 0;  // guarded by mutex_
  std::function<void(NetworkQueue&)> progress_;  // main thread
};

}  // namespace pf::net
