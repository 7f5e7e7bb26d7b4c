/*
 * Drives timers by advancing a virtual clock, so fire times and counts are exact. The tests cover
 * repeating and one-shot timers, the minimum interval, and firing by hand.
 */
#include "platform/runtime/timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace pf {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { MainLoop::main().useVirtualClock(); }
  void TearDown() override { MainLoop::main().useVirtualClock(); }
};

TEST_F(TimerTest, RepeatingTimerFiresEachStepUntilInvalidated) {
  std::vector<double> fired;
  auto timer = Timer::scheduledTimer(1, true, [&](Timer& t) {
    fired.push_back(MainLoop::main().now());
    if (fired.size() == 3) t.invalidate();
  });
  MainLoop::main().advance(10);
  EXPECT_EQ(fired, (std::vector<double>{1, 2, 3}));
  EXPECT_FALSE(timer->isValid());
  // The next step, at 4, was scheduled before the third block ran; invalidate() cancelled it.
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);
}

TEST_F(TimerTest, OneShotTimerLivesWhileScheduledAndFiresOnce) {
  int count = 0;
  Weak<Timer> weak = Timer::scheduledTimer(0.5, false, [&](Timer&) { ++count; });
  EXPECT_FALSE(weak.expired());  // the loop holds it
  MainLoop::main().advance(5);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(weak.expired());  // and lets it go after the last fire
}

TEST_F(TimerTest, ZeroIntervalIsRaisedSoAdvanceEnds) {
  int count = 0;
  auto timer = Timer::scheduledTimer(0, true, [&](Timer&) { ++count; });
  // Ending half a step past the tenth fire keeps rounding from deciding whether it counts.
  MainLoop::main().advance(Timer::kMinimumInterval * 10.5);
  EXPECT_EQ(count, 10);
  timer->invalidate();
}

TEST_F(TimerTest, FireRunsNowAndEndsAOneShotTimer) {
  int count = 0;
  auto timer = Timer::scheduledTimer(5, false, [&](Timer&) { ++count; });
  EXPECT_EQ(timer->fireDate(), 5);
  timer->fire();
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(timer->isValid());
  // Moves past the original date at 5 to show that the scheduled fire no longer runs.
  MainLoop::main().advance(10);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace pf
