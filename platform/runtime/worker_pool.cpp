#include "platform/runtime/worker_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/runtime/main_loop.h"

namespace pf::detail {

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wakeUp;
  std::deque<std::function<void()>> jobs;  // guarded by mutex
  int threads = 0;                         // guarded by mutex
  int idle = 0;                            // guarded by mutex
};

WorkerPool& WorkerPool::shared() {
  // Never destroyed: workers may still be finishing when the program exits.
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

WorkerPool::State& WorkerPool::state() {
  static State* s = new State;
  return *s;
}

void WorkerPool::submit(std::function<void()> job) {
  State& s = state();
  bool spawn = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.jobs.push_back(std::move(job));
    // Each idle worker takes one job; start a thread for what they cannot take.
    if (static_cast<int>(s.jobs.size()) > s.idle && s.threads < kMaxWorkers) {
      ++s.threads;
      spawn = true;
    }
  }
  if (spawn) {
    std::thread([this] { workerLoop(); }).detach();
  } else {
    s.wakeUp.notify_one();
  }
}

void WorkerPool::workerLoop() {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    ++s.idle;
    const bool gotWork =
        s.wakeUp.wait_for(lock, std::chrono::seconds(5), [&] { return !s.jobs.empty(); });
    --s.idle;
    if (!gotWork) {
      --s.threads;
      return;
    }
    std::function<void()> job = std::move(s.jobs.front());
    s.jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // release what the job held before waiting again
    lock.lock();
  }
}

namespace {

struct Activity {
  std::mutex mutex;
  std::map<std::string, int> byLabel;  // guarded by mutex
  std::atomic<size_t> total{0};
};

Activity& activity() {
  static Activity* a = new Activity;
  return *a;
}

}  // namespace

void activityBegin(const std::string& label) {
  Activity& a = activity();
  std::lock_guard<std::mutex> lock(a.mutex);
  ++a.byLabel[label];
  ++a.total;
}

void activityEnd(const std::string& label) {
  Activity& a = activity();
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    auto found = a.byLabel.find(label);
    if (found == a.byLabel.end()) return;
    if (--found->second == 0) a.byLabel.erase(found);
    --a.total;
  }
  MainLoop::main().wake();
}

size_t activityCount() { return activity().total.load(); }

std::vector<std::string> activityLabels() {
  Activity& a = activity();
  std::lock_guard<std::mutex> lock(a.mutex);
  std::vector<std::string> out;
  for (const auto& [label, count] : a.byLabel) {
    out.push_back(count > 1 ? label + " x" + std::to_string(count) : label);
  }
  return out;
}

}  // namespace pf::detail
