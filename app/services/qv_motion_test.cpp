#include "app/services/qv_motion.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/services/qv_stand_in.h"
#include "platform/testing/platform_test.h"

namespace {

class MotionStandInTest : public pf::testing::PlatformTest {
 protected:
  std::vector<double> xs;
  QVMotionManager::Handler recorder() {
    // The handler captures the fixture, which outlives the managers local to a test.
    return [this](const QVAcceleration& a) { xs.push_back(a.x); };
  }
};

TEST_F(MotionStandInTest, FedSamplesReachRunningManagersOnTheMainQueueOnly) {
  auto running = qvMakeMotionManager();
  auto stopped = qvMakeMotionManager();
  EXPECT_TRUE(running->isAccelerometerAvailable()) << "no answer: there is one";
  running->setAccelerometerUpdateInterval(0.1);
  running->startAccelerometerUpdatesWithHandler(recorder());
  stopped->startAccelerometerUpdatesWithHandler(recorder());
  stopped->stopAccelerometerUpdates();
  EXPECT_FALSE(stopped->isAccelerometerActive());

  // Two managers were started, but one has left the registry again, so the count is 1.
  EXPECT_EQ(QVStandInMotion::feed({1.5, -3, 9}), 1);
  EXPECT_TRUE(xs.empty()) << "never inside the call";
  ASSERT_TRUE(settle());
  EXPECT_EQ(xs, std::vector<double>{1.5});

  EXPECT_EQ(QVStandInMotion::feedShake(), 1);
  // Released before the samples are due: nothing arrives, nothing breaks.
  running.reset();
  ASSERT_TRUE(settle());
  // Still the single 1.5 from before: the three shake samples were queued while the manager ran,
  // but found no entry after its release.
  EXPECT_EQ(xs.size(), 1u);
  EXPECT_EQ(QVStandInMotion::feed({3, 0, 0}), 0);
  // Five feeds: one sample, three of the shake and the last one. The release records no stop.
  EXPECT_EQ(QVStandIn::callNames(),
            (std::vector<std::string>{"motion.setAccelerometerUpdateInterval", "motion.startAccelerometerUpdates",
                                      "motion.startAccelerometerUpdates", "motion.stopAccelerometerUpdates",
                                      "motion.feed", "motion.feed", "motion.feed", "motion.feed", "motion.feed"}));
}

TEST_F(MotionStandInTest, AnUnavailableAccelerometerDeliversNothing) {
  QVStandIn::setAnswers(pf::Dictionary{{"motion", pf::Dictionary{{"available", false}}}});
  auto manager = qvMakeMotionManager();
  EXPECT_FALSE(manager->isAccelerometerAvailable());
  manager->startAccelerometerUpdatesWithHandler(recorder());
  // The manager is registered all the same; its samples are dropped when they are delivered.
  QVStandInMotion::feedShake();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(xs.empty());
}

TEST_F(MotionStandInTest, ARegisteredFactoryMakesTheManagers) {
  auto made = std::make_shared<QVStandInMotionManager>();
  qvSetMotionManagerFactory([made] { return made; });
  EXPECT_EQ(qvMakeMotionManager(), made);
  qvSetMotionManagerFactory(nullptr);
  // `made` is still alive, so the addresses can't coincide.
  EXPECT_NE(qvMakeMotionManager(), made);
}

}  // namespace
