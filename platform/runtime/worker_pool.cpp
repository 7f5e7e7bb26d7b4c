#include "platform/runtime/worker_pool.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/runtime/main_loop.h"

namespace pf::detail {

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wakeUp;
  std::deque<std::function<void()>> jobs;  // guarded by mutex
  int threads = 0;                         // guarded by mutex
  int idle = 0;                            // guarded by mutex
  // Workers' threads by number, and those of workers that have returned,
  // for retireWorkers to join; guarded by mutex.
  uint64_t nextNumber = 0;
  std::map<uint64_t, std::thread> running;
  std::vector<std::thread> ended;
  bool retiring = false;             // guarded by mutex
  std::condition_variable allEnded;  // threads dropped to 0 while retiring
  // The process is exiting: idle workers end at once, and those that end
  // after endAtExit collected the ended ones detach their own threads.
  bool exiting = false;      // guarded by mutex
  bool detachOnEnd = false;  // guarded by mutex
  // The process whose threads the pool holds; a child forked from it has
  // none of them, and maybe a copy of the mutex locked by one.
  pid_t owner = 0;  // guarded by mutex
};

WorkerPool& WorkerPool::shared() {
  // Never destroyed: workers may still be finishing when the program exits.
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

WorkerPool::State& WorkerPool::state() {
  static State* s = [] {
    State* made = new State;
    std::atexit(endAtExit);
    return made;
  }();
  return *s;
}

void WorkerPool::endAtExit() {
  State& s = state();
  // A forked child exits without the parent's threads; it must neither
  // join them nor wait for a lock one of them held.
  if (s.owner != getpid()) return;
  std::vector<std::thread> ended;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.exiting = true;
    s.wakeUp.notify_all();
    // Idle workers wake at once and end; a busy one may be blocked in its
    // job for good, so the exit waits for none of them.
    s.allEnded.wait(lock, [&] { return s.idle == 0; });
    s.detachOnEnd = true;
    ended.swap(s.ended);
  }
  joinEnded(ended);
}

void WorkerPool::submit(std::function<void()> job) {
  State& s = state();
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.jobs.push_back(std::move(job));
    // Each idle worker takes one job; start a thread for what they cannot take.
    if (static_cast<int>(s.jobs.size()) > s.idle && s.threads < kMaxWorkers) {
      ++s.threads;
      // Made under the lock: the worker takes it first thing, so its
      // thread is among the running before it can end.
      const uint64_t number = s.nextNumber++;
      s.owner = getpid();
      s.running.emplace(number, std::thread([this, number] { workerLoop(number); }));
      ended.swap(s.ended);
    }
  }
  s.wakeUp.notify_one();
  joinEnded(ended);
}

void WorkerPool::joinEnded(std::vector<std::thread>& ended) {
  // Threads of workers that returned: ended, or about to be. A worker's own
  // thread is among them when something its ending runs (a thread-local's
  // destructor) hands the pool a job: it cannot wait for itself.
  for (std::thread& thread : ended) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void WorkerPool::retireWorkers() {
  State& s = state();
  std::vector<std::thread> ended;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.retiring = true;
    s.wakeUp.notify_all();
    s.allEnded.wait(lock, [&] { return s.threads == 0; });
    s.retiring = false;
    ended.swap(s.ended);
  }
  joinEnded(ended);
}

void WorkerPool::workerLoop(uint64_t number) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    ++s.idle;
    const bool gotWork = s.wakeUp.wait_for(lock, std::chrono::seconds(5), [&] {
      return !s.jobs.empty() || s.retiring || s.exiting;
    }) && !s.jobs.empty();
    --s.idle;
    if (!gotWork) {
      --s.threads;
      auto self = s.running.extract(number);
      if (s.detachOnEnd) {
        self.mapped().detach();
      } else {
        s.ended.push_back(std::move(self.mapped()));
      }
      if (s.threads == 0 || s.exiting) s.allEnded.notify_all();
      return;
    }
    if (s.exiting) s.allEnded.notify_all();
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
