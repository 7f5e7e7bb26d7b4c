/*
 * Keeps calls in tasks_, sorted by due time and then by id, and runs them on the main thread,
 * while other threads may schedule, cancel, stop or wake. scheduleAt() adds a call, popDue() takes
 * one off, and runDue(), repeated by settle(), runUntil() and run(), calls it with the lock
 * released. Time is the steady clock or a virtual value that advance() moves. mutex_ guards the
 * queue, the clock and the stop flag; changed_ wakes a waiting main thread. timeOfTask_ finds a
 * call's time by its id, so it must change together with tasks_.
 */
#include "platform/runtime/main_loop.h"
#include "platform/runtime/main_loop_wake.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/core/logger.h"
#include "platform/runtime/worker_pool.h"

namespace pf {
namespace {

using Clock = std::chrono::steady_clock;

double realSeconds() {
  // Fixed on the first call, which the MainLoop constructor makes, so real times count from about
  // zero, as virtual ones do.
  static const Clock::time_point origin = Clock::now();
  return std::chrono::duration<double>(Clock::now() - origin).count();
}

bool checkMainThread(const char* what) {
  if (MainLoop::isMainThread()) return true;
  logError("pf.mainloop", "%s called off the main thread; ignored", what);
  return false;
}

// Waits in short slices so that a condition the waiter cannot be notified of
// (a flag set by a background thread) is still seen soon.
constexpr auto kSlice = std::chrono::milliseconds(10);

// The due time of the main loop's first call (infinity when none), kept by
// every change of its queue under the loop's lock; read without it.
std::atomic<double> nextDue{std::numeric_limits<double>::infinity()};

template <class Tasks>
void noteNextDue(const Tasks& tasks) {
  nextDue.store(tasks.empty() ? std::numeric_limits<double>::infinity() : tasks.begin()->first.first);
}

std::mutex hookMutex;
std::shared_ptr<std::function<void()>> wakeHook;  // guarded by hookMutex

void callWakeHook() {
  std::shared_ptr<std::function<void()>> hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex);
    // The copy keeps the hook alive if another thread replaces it during the call. Calling it
    // without the lock lets the hook set a new one itself.
    hook = wakeHook;
  }
  if (hook) (*hook)();
}

}  // namespace

double mainLoopSecondsUntilNextCall() {
  const double due = nextDue.load();
  if (due == std::numeric_limits<double>::infinity()) return -1;
  // With a call due at 5.0, a clock at 3.5 gives 1.5 and a clock at 6.0 gives 0; -1 is kept for an
  // empty queue.
  return std::max(0.0, due - MainLoop::main().now());
}

void setMainLoopWakeHook(std::function<void()> hook) {
  auto held = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> lock(hookMutex);
  // The former hook ends up in held, which is declared before the lock and so destroyed after it
  // is released.
  wakeHook.swap(held);
}

MainLoop::MainLoop() { realSeconds(); }

MainLoop& MainLoop::main() {
  static MainLoop* loop = new MainLoop;  // never destroyed: workers may post until exit
  return *loop;
}

namespace {

// Bumped in a forked child, whose threads are no longer what they were.
std::atomic<uint64_t> forkGeneration{0};
// Runs in the child right after fork, where a lock held by another thread would never be released;
// it touches only an atomic.
void noteFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

bool MainLoop::isMainThread() {
  // Asked for every statement the screens run; two system calls each time
  // were a measurable part of a short write. The kernel is asked once per
  // thread, and again in a forked child, where the thread that forked
  // becomes the first thread of the new process.
  static const bool watchingForks = pthread_atfork(nullptr, nullptr, noteFork) == 0;
  struct Answer {
    uint64_t generation = 0;
    bool known = false;
    bool main = false;
  };
  thread_local Answer answer;
  const uint64_t generation = forkGeneration.load(std::memory_order_relaxed);
  // An answer cached at generation 0 no longer matches once a fork has raised the child's count to
  // 1. Without the fork handler the cache is never used.
  if (!watchingForks || !answer.known || answer.generation != generation) {
    answer = {generation, true, gettid() == getpid()};
  }
  return answer.main;
}

void MainLoop::useVirtualClock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    virtualClock_ = true;
    virtualNow_ = 0;
  }
  // Called after the block above has released mutex_, which dropAll() locks itself. Due times on
  // one clock mean nothing on the other, so no call is carried over.
  dropAll();
}

void MainLoop::useRealClock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    virtualClock_ = false;
  }
  dropAll();
}

void MainLoop::dropAll() {
  std::map<Key, std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(tasks_);
    timeOfTask_.clear();
    noteNextDue(tasks_);
    stopRequested_ = false;
  }
  // Destroyed outside the lock: a dropped call may wake a thread waiting for it.
  dropped.clear();
}

bool MainLoop::usesVirtualClock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return virtualClock_;
}

double MainLoop::nowLocked() const { return virtualClock_ ? virtualNow_ : realSeconds(); }

double MainLoop::now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nowLocked();
}

MainLoop::TaskId MainLoop::schedule(double delaySeconds, std::function<void()> task) {
  if (!(delaySeconds > 0)) delaySeconds = 0;  // also NaN
  std::unique_lock<std::mutex> lock(mutex_);
  const double time = nowLocked() + delaySeconds;
  // scheduleAt() takes the same mutex, so it must be free by then.
  lock.unlock();
  return scheduleAt(time, std::move(task));
}

MainLoop::TaskId MainLoop::scheduleAt(double time, std::function<void()> task) {
  if (!task) return 0;
  // NaN compares false with everything and would break the ordering of the map's keys.
  if (std::isnan(time)) time = 0;
  TaskId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextId_++;
    tasks_.emplace(Key{time, id}, std::move(task));
    timeOfTask_.emplace(id, time);
    noteNextDue(tasks_);
  }
  changed_.notify_all();
  callWakeHook();
  return id;
}

bool MainLoop::cancel(TaskId id) {
  // Declared before the lock so that it is destroyed after the unlock: the captures' destructors
  // may then call into the loop without deadlock.
  std::function<void()> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = timeOfTask_.find(id);
  // An id is missing once its call was started, cancelled or dropped, so true means that the call
  // will not run.
  if (found == timeOfTask_.end()) return false;
  const auto task = tasks_.find(Key{found->second, id});
  if (task != tasks_.end()) {
    dropped = std::move(task->second);
    tasks_.erase(task);
    noteNextDue(tasks_);
  }
  timeOfTask_.erase(found);
  return true;
}

size_t MainLoop::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

bool MainLoop::hasDueLocked() const {
  return !tasks_.empty() && tasks_.begin()->first.first <= nowLocked();
}

bool MainLoop::popDue(double limit, std::function<void()>* task, double* time) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return false;
  auto first = tasks_.begin();
  // The limit is the present time for runDue() and the target for advance(). The outputs are
  // written only when a call is taken.
  if (first->first.first > limit) return false;
  *time = first->first.first;
  *task = std::move(first->second);
  timeOfTask_.erase(first->first.second);
  tasks_.erase(first);
  noteNextDue(tasks_);
  ++turn_;
  return true;
}

uint64_t MainLoop::turn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return turn_;
}

size_t MainLoop::runDue() {
  if (!checkMainThread("MainLoop::runDue")) return 0;
  size_t ran = 0;
  std::function<void()> task;
  double time;
  // The time is read anew each round, so calls that fall due meanwhile run in this pass too. The
  // cap returns control to the caller, which lets runUntil() test its condition even if a call
  // keeps rescheduling itself without delay.
  while (ran < kMaxRunsPerPass && popDue(now(), &task, &time)) {
    task();
    task = nullptr;
    ++ran;
  }
  return ran;
}

void MainLoop::advance(double seconds) {
  if (!checkMainThread("MainLoop::advance")) return;
  double target;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!virtualClock_) {
      logError("pf.mainloop", "advance needs the virtual clock; ignored");
      return;
    }
    target = virtualNow_ + (seconds > 0 ? seconds : 0);
  }
  std::function<void()> task;
  double time;
  size_t ran = 0;
  while (popDue(target, &task, &time)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The clock steps to each call's own time: from 0, advance(2) with calls due at 1 and 2
      // shows them 1 and 2. An overdue call leaves it where it is, so time never runs backwards
      // here.
      if (time > virtualNow_) virtualNow_ = time;
    }
    task();
    task = nullptr;
    if (++ran == kMaxRunsPerPass * 10) {
      logError("pf.mainloop", "advance stopped after %zu calls: something reschedules itself "
                              "without delay", ran);
      break;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A call may itself have advanced the clock beyond this target.
  if (target > virtualNow_) virtualNow_ = target;
}

bool MainLoop::settle(double timeoutSeconds) {
  if (!checkMainThread("MainLoop::settle")) return false;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    runDue();
    std::unique_lock<std::mutex> lock(mutex_);
    // Both tests are made under one lock. A queue block counts as busy until it returns, so it
    // cannot post a call between them and be missed.
    if (hasDueLocked()) continue;
    if (detail::activityCount() == 0) return true;
    if (Clock::now() >= deadline) break;
    changed_.wait_for(lock, kSlice,
                      [&] { return hasDueLocked() || detail::activityCount() == 0; });
  }
  std::string busy;
  for (const auto& label : busyQueues()) busy += (busy.empty() ? "" : ", ") + label;
  logError("pf.mainloop", "settle gave up after %.1f s; still busy: %s", timeoutSeconds, busy);
  return false;
}

bool MainLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  if (!checkMainThread("MainLoop::runUntil")) return false;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    runDue();
    // Asked without the lock, so the condition may use the loop's own methods, and before the
    // deadline, so even a zero timeout gets one pass and one test.
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kSlice, [&] { return hasDueLocked(); });
  }
}

void MainLoop::run() {
  if (!checkMainThread("MainLoop::run")) return;
  for (;;) {
    runDue();
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopRequested_) {
      // Cleared so that run() can be called again. A stop() made before run() is kept, and ends it
      // after one pass.
      stopRequested_ = false;
      return;
    }
    if (hasDueLocked()) continue;
    // Sleep until the next call is due (real clock) or something changes.
    auto wait = std::chrono::duration<double>(1.0);
    if (!virtualClock_ && !tasks_.empty()) {
      // Both values count from the same origin: a call due at 12.0 with the clock at 11.75 gives a
      // wait of 0.25.
      wait = std::chrono::duration<double>(tasks_.begin()->first.first - realSeconds());
    }
    changed_.wait_for(lock, wait, [&] { return stopRequested_ || hasDueLocked(); });
  }
}

void MainLoop::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so it cannot fall between run()'s test of the flag and its sleep, where
    // the notification would be lost.
    stopRequested_ = true;
  }
  changed_.notify_all();
}

std::vector<std::string> MainLoop::busyQueues() const { return detail::activityLabels(); }

void MainLoop::wake() {
  // Taking the lock orders this wake after a waiter's last look at the state.
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
  callWakeHook();
}

}  // namespace pf
