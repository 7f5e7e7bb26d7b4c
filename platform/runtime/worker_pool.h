// Internals shared by the background queues: the pool of worker threads they
// run on, and the record of background work in progress that
// MainLoop::settle waits for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pf::detail {

// Threads are started on demand, up to kMaxWorkers, and end after a few
// seconds without work, or at once when the process exits. A job that
// blocks (waiting for the main thread, say) holds its thread, so the pool
// starts another for the next job rather than letting queued work wait
// behind it.
class WorkerPool {
 public:
  static constexpr int kMaxWorkers = 64;
  static WorkerPool& shared();
  void submit(std::function<void()> job);
  // Ends every worker once the jobs queued are done, and returns when each
  // of their threads has ended. A process forked meanwhile by another
  // thread (a death test) could otherwise inherit a lock of the allocator
  // that a worker held as it ran or ended: a thread that ends after its idle
  // seconds frees its caches at a moment nobody chooses. The pool starts
  // threads again for the next job. Not from a job of the pool, which would
  // wait for its own thread.
  void retireWorkers();

 private:
  WorkerPool() = default;
  void workerLoop(uint64_t number);
  // Run at the process's exit: idle workers end and every thread that has
  // ended is joined, so none is left finished but unjoined; a worker still in
  // its job is not waited for, and detaches its thread when it ends.
  static void endAtExit();
  static void joinEnded(std::vector<std::thread>& ended);
  struct State;
  static State& state();
};

// Background work in progress, by queue label. A queue begins an entry when it
// accepts work and ends it when the work is done; every end wakes the main
// loop so settle() can see the change. A queue that hands work on (an
// operation finishing starts the next) begins the new entry before ending the
// old one, so the count never drops to zero in between.
void activityBegin(const std::string& label);
void activityEnd(const std::string& label);
size_t activityCount();
// "label" or "label x3", sorted by label.
std::vector<std::string> activityLabels();

}  // namespace pf::detail
