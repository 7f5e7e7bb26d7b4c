// pf::MainLoop: the main thread's run loop.
//
// Everything the main thread is asked to do later sits in one queue ordered by
// (due time, scheduling sequence): queued blocks, delayed calls, `after`
// calls and timers alike, so calls due at the same time run in the order they
// were scheduled. Any thread may schedule or cancel; only the main thread
// (the process's first thread) runs the queue.
//
// The clock is real (a monotonic clock) in the product and virtual in tests.
// On the virtual clock time stands still until advance() moves it, firing
// what falls due in (time, sequence) order as it goes; settle() runs the main
// queue until no background queue has work left, without moving time. Tests
// thus never sleep: background threads stay real, and settle() waits for
// them with a bounded wait that reports the queues still busy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pf {

class MainLoop {
 public:
  using TaskId = uint64_t;  // 0 is never a task

  // The process's loop. It starts on the real clock.
  static MainLoop& main();
  // True on the process's first thread, which owns the main loop.
  static bool isMainThread();

  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Switches clocks. Both switches drop every pending call (tests start
  // clean) and the virtual clock starts at 0.
  void useVirtualClock();
  void useRealClock();
  bool usesVirtualClock() const;
  // Seconds on the loop's clock.
  double now() const;

  // Any thread. Runs `task` on the main thread once `delaySeconds` have passed
  // (negative or NaN delays count as 0). Returns an id for cancel().
  TaskId schedule(double delaySeconds, std::function<void()> task);
  TaskId post(std::function<void()> task) { return schedule(0, std::move(task)); }
  // Runs `task` at `time` on the loop's clock (a time already past is due now).
  TaskId scheduleAt(double time, std::function<void()> task);
  // Any thread. True when the task was still pending and will not run.
  bool cancel(TaskId id);
  size_t pendingCount() const;
  // How many calls the loop has started running since the process began; the
  // call running now has this number. Recorders use it to tell which turn of
  // the loop something happened in, and that it did not happen inside the
  // caller's own turn. Any thread.
  uint64_t turn() const;

  // Main thread only. Runs the calls that are due, including calls they
  // schedule that are due at once (at most kMaxRunsPerPass); returns how many ran.
  size_t runDue();
  // Main thread, virtual clock. Moves time forward by `seconds`, firing every
  // call due up to the new time in (time, sequence) order.
  void advance(double seconds);
  // Main thread. Runs due calls until no background queue is busy and nothing
  // is due. False when that has not happened after `timeoutSeconds` of real
  // time; the busy queues are then logged and reported by busyQueues().
  bool settle(double timeoutSeconds = 10.0);
  // Main thread. Runs due calls until `done()` answers true (true) or
  // `timeoutSeconds` of real time have passed (false).
  bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
  // Main thread. Runs the loop until stop() is called from any thread.
  void run();
  void stop();

  // Labels of background queues that have work in progress.
  std::vector<std::string> busyQueues() const;
  // Wakes a waiting run(), settle() or runUntil() to look again.
  void wake();

  static constexpr size_t kMaxRunsPerPass = 1000000;

 private:
  MainLoop();
  using Key = std::pair<double, TaskId>;

  void dropAll();
  // Pops the first call due at or before `limit`; false when there is none.
  bool popDue(double limit, std::function<void()>* task, double* time);
  bool hasDueLocked() const;
  double nowLocked() const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Key, std::function<void()>> tasks_;       // guarded by mutex_
  std::unordered_map<TaskId, double> timeOfTask_;    // guarded by mutex_
  TaskId nextId_ = 1;                                // guarded by mutex_
  bool virtualClock_ = false;                        // guarded by mutex_
  double virtualNow_ = 0;                            // guarded by mutex_
  bool stopRequested_ = false;                       // guarded by mutex_
  uint64_t turn_ = 0;                                // guarded by mutex_
};

}  // namespace pf
