#include "platform/runtime/condition_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pf {
namespace {

TEST(ConditionLockTest, WaiterSeesAFlagSetAndSignalledWithoutTheLock) {
  // The pagination pattern: one thread holds the lock and waits while a flag
  // is set; another clears the flag and signals without taking the lock.
  ConditionLock condition;
  std::atomic<bool> waiting{true};
  condition.lock();
  std::thread other([&] {
    waiting = false;
    condition.signal();
  });
  int rounds = 0;
  while (waiting.load() && rounds++ < 1000) condition.waitFor(0.01);  // re-test on every wake-up
  EXPECT_FALSE(waiting.load());
  condition.unlock();
  other.join();
}

TEST(ConditionLockTest, WaitHoldsTheLockAgainOnReturn) {
  ConditionLock condition;
  int shared = 0;  // guarded by condition
  std::thread producer([&] {
    condition.lock();
    shared = 1;
    condition.broadcast();
    condition.unlock();
  });
  condition.lock();
  while (shared == 0) condition.wait();
  EXPECT_FALSE(condition.tryLock());  // still ours
  shared = 2;
  condition.unlock();
  producer.join();
  EXPECT_TRUE(condition.tryLock());
  condition.unlock();
}

TEST(ConditionLockTest, TimedWaitReportsTimeout) {
  ConditionLock condition;
  condition.lock();
  EXPECT_FALSE(condition.waitFor(0.001));
  EXPECT_FALSE(condition.waitFor(-1));
  condition.unlock();
}

}  // namespace
}  // namespace pf
