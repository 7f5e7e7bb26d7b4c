// pf::ConditionLock: a mutex with a condition variable, used where one thread
// must wait for a state another thread changes.
//
//   lock.lock();
//   while (!ready) lock.waitFor(0.1);  // re-test: wake-ups can be spurious or missed
//   lock.unlock();
//
// wait() and waitFor() must be called with the lock held; they release it
// while waiting and hold it again when they return. signal() and broadcast()
// may be called with or without the lock. The mutex is not recursive.
#pragma once

#include <condition_variable>
#include <mutex>

namespace pf {

class ConditionLock {
 public:
  ConditionLock() = default;
  ConditionLock(const ConditionLock&) = delete;
  ConditionLock& operator=(const ConditionLock&) = delete;

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool tryLock() { return mutex_.try_lock(); }

  void wait();
  // False when `seconds` passed without a signal (the lock is held again either way).
  bool waitFor(double seconds);
  void signal() { condition_.notify_one(); }
  void broadcast() { condition_.notify_all(); }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
};

}  // namespace pf
