/*
 * Drives the clock, its labels and the battery gauge with simulated time and levels. The tests
 * move time with advance, which fires the timer and runs what was posted to the main loop, and
 * then read label texts, the clock's time or the bar's frame. Expected times count from
 * kStartTime.
 */
#include "reader/pages/qv_clock.h"

#include <gtest/gtest.h>

#include "platform/system/application.h"
#include "platform/system/device.h"
#include "platform/testing/ui_test.h"
#include "reader/pages/qv_battery_view.h"

namespace {

using pf::testing::PlatformTest;

class ClockTest : public pf::testing::UiTest {
 protected:
  pf::Ref<QVTimeLabel> label(int style) {
    return pf::make<QVTimeLabel>(&QVTimeLabel::initWithFrame_timeStyle, pf::makeRect(0, 0, 80, 12),
                                 style);
  }
};

TEST_F(ClockTest, TimeTextsOfTheLocalDay) {
  // kStartTime is 09:30:00 in the test time zone.
  const double nineOhFive = PlatformTest::kStartTime - 25 * 60;
  // Twelve hours and seven seconds after 09:05:00 is 21:05:07.
  const double evening = nineOhFive + 12 * 3600 + 7;
  struct Case {
    double time;
    int style;
    const char* text;
  };
  // Style 7 stands for any value other than 1. The last row goes back 9 h 5 min from 09:05 to
  // reach midnight, which must print as 00 and not 24.
  const Case cases[] = {
      {nineOhFive, 0, "09:05"},
      {evening, 0, "21:05"},
      {evening, 1, "21:05:07"},
      {evening, 7, "21:05"},
      {nineOhFive - 9 * 3600 - 5 * 60, 1, "00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVTimeLabel::timeStringForTime(c.time, c.style), c.text) << c.time;
  }
}

TEST_F(ClockTest, LabelsFollowTheClockFiveSecondsATick) {
  auto seconds = label(1);
  auto minutes = pf::make<QVTimeLabel>(&QVTimeLabel::initWithFrame, pf::makeRect(0, 0, 40, 12));
  EXPECT_EQ(seconds->text().utf8(), "09:30:00");
  EXPECT_EQ(minutes->text().utf8(), "09:30");
  seconds->setText(pf::String("12:00"));  // ignored
  EXPECT_EQ(seconds->text().utf8(), "09:30:00");

  advance(QVClock::kTickInterval);
  EXPECT_EQ(seconds->text().utf8(), "09:30:05");
  advance(QVClock::kTickInterval * 2);
  EXPECT_EQ(seconds->text().utf8(), "09:30:15");
  // Fifteen seconds have passed, which is not enough to change the minute.
  EXPECT_EQ(minutes->text().utf8(), "09:30");

  // The new style shows without a tick.
  seconds->setTimeStyle(0);
  EXPECT_EQ(seconds->text().utf8(), "09:30");
}

TEST_F(ClockTest, TheClockStopsInTheBackgroundAndResynchronisesInTheForeground) {
  auto l = label(1);
  auto clock = QVClock::sharedClock();
  EXPECT_TRUE(clock->isRunning());
  auto app = pf::Application::sharedApplication();
  advance(5);
  app->enterBackground();
  EXPECT_FALSE(clock->isRunning());
  // An hour without ticks leaves the label at the time of the last one.
  advance(3600);
  EXPECT_EQ(l->text().utf8(), "09:30:05");
  app->enterForeground();
  EXPECT_TRUE(clock->isRunning());
  // The announcement is posted, not sent directly, so the loop has to run once before the label
  // changes.
  advance(0);
  EXPECT_EQ(l->text().utf8(), "10:30:05");
  // The 5 s before the background and the 3600 s in it add up to 3605.
  EXPECT_DOUBLE_EQ(clock->time(), PlatformTest::kStartTime + 3605);
}

TEST_F(ClockTest, StartingTwiceRunsOneTimerAndTicksPostOnTheMainQueue) {
  auto clock = QVClock::sharedClock();
  const double start = clock->time();
  // The shared clock already runs, so both calls must do nothing; extra timers would add more than
  // 5 s below.
  clock->startTick();
  clock->startTick();
  // Leaves only what the next tick posts in the list.
  clearNotifications();
  advance(QVClock::kTickInterval);
  EXPECT_DOUBLE_EQ(clock->time(), start + 5);
  EXPECT_EQ(notificationNames(), (std::vector<std::string>{QVClock::kTimeChangedNotification}));

  clock->stopTick();
  clock->stopTick();
  EXPECT_FALSE(clock->isRunning());
  advance(QVClock::kTickInterval * 3);
  EXPECT_DOUBLE_EQ(clock->time(), start + 5);
}

TEST_F(ClockTest, BatteryBarFollowsTheLevel) {
  struct Case {
    double level;
    double width;
  };
  for (const Case& c : {Case{0.5, 8}, Case{-1, 16}, Case{0, 0}, Case{1, 16}}) {
    // The level is set before the gauge is made, so this checks the first reading and not the
    // notification.
    pf::Device::setBatteryLevel(c.level);
    auto gauge = pf::make<QVBatteryView>(&QVBatteryView::initWithFrame, pf::makeRect(0, 0, 22, 12));
    EXPECT_DOUBLE_EQ(gauge->batteryPercentView()->frame().width(), c.width) << c.level;
    EXPECT_EQ(gauge->batteryPercentView()->frame().origin, (pf::Point{2, 2}));
    EXPECT_TRUE(pf::Device::currentDevice()->isBatteryMonitoringEnabled());
  }
  // The gauge follows a change; the night look has a white bar on a white
  // outline, the day look grey ones.
  auto night = pf::make<QVBatteryView>(&QVBatteryView::initWithFrame_nightMode,
                                       pf::makeRect(0, 0, 40, 20), true);
  // (40 - 22) / 2 = 9 and (20 - 12) / 2 = 4.
  EXPECT_EQ(night->batteryBgView()->frame(), pf::makeRect(9, 4, 22, 12));
  pf::Device::setBatteryLevel(0.25);
  // 16 * 0.25 = 4, reached by the existing gauge through the notification.
  EXPECT_DOUBLE_EQ(night->batteryPercentView()->frame().width(), 4);
  EXPECT_EQ(night->batteryPercentView()->backgroundColor()->red(), 1);
  EXPECT_NE(night->batteryBgView()->image(), nullptr);
  auto day = pf::make<QVBatteryView>(&QVBatteryView::initWithFrame, pf::makeRect(0, 0, 22, 12));
  // The day grey has a red part of 0x8c, or 140 / 255, about 0.55.
  EXPECT_LT(day->batteryPercentView()->backgroundColor()->red(), 0.6);
  EXPECT_NE(day->batteryBgView()->image(), nullptr);
}

}  // namespace
