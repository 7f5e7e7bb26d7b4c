// Internals shared by the background queues: the pool of worker threads they
// run on, and the record of background work in progress that
// MainLoop::settle waits for.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pf::detail {

// Threads are started on demand, up to kMaxWorkers, and end after a few
// seconds without work. A job that blocks (waiting for the main thread, say)
// holds its thread, so the pool starts another for the next job rather than
// letting queued work wait behind it.
class WorkerPool {
 public:
  static constexpr int kMaxWorkers = 64;
  static WorkerPool& shared();
  void submit(std::function<void()> job);

 private:
  WorkerPool() = default;
  void workerLoop();
  struct State;
  State& state();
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
