/*
 * These tests run a location manager against configured answers and compare the lines its delegate
 * collected with the expected ones. start() stores the answers before it makes the manager,
 * attaches the listener and starts updates, and the test must keep the returned manager alive to
 * hear anything. Answers are due after the call, so a test runs settle() or advance() before it
 * reads the listener.
 */
#include "app/services/qv_location.h"

#include <gtest/gtest.h>

#include "app/services/qv_stand_in.h"
#include "platform/testing/platform_test.h"

namespace {

using pf::testing::PlatformTest;

// What a delegate heard, one line an answer.
class Listener : public QVLocationManagerDelegate {
 public:
  void locationManager_didUpdateLocations(QVLocationManager&, const std::vector<QVLocation>& locations) override {
    // std::to_string prints a double with six decimals, so 39.9 is expected as "39.900000". Only
    // the last location is noted, and back() needs a list that isn't empty.
    heard.push_back("at " + std::to_string(locations.back().latitude) + "," + std::to_string(locations.back().longitude));
  }
  void locationManager_didFailWithError(QVLocationManager&, const pf::Error& error) override {
    heard.push_back("failed " + std::to_string(error.code));
  }
  void locationManager_didChangeAuthorizationStatus(QVLocationManager&, QVAuthorizationStatus status) override {
    heard.push_back("authorization " + std::to_string(static_cast<int>(status)));
  }
  std::vector<std::string> heard;
};

class LocationTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    listener_ = std::make_shared<Listener>();
  }
  void TearDown() override {
    // Runs after each test, since a registered factory would otherwise go on making the managers
    // of the next one.
    qvSetLocationManagerFactory(nullptr);
    PlatformTest::TearDown();
  }
  std::shared_ptr<QVLocationManager> start(const pf::Dictionary& answers) {
    QVStandIn::setServiceAnswers("location", answers);
    auto manager = qvMakeLocationManager();
    manager->setDelegate(listener_);
    manager->startUpdatingLocation();
    return manager;
  }
  std::shared_ptr<Listener> listener_;
};

TEST_F(LocationTest, EachStartIsAnsweredOnTheMainQueueAsConfigured) {
  struct Case {
    const char* what;
    pf::Dictionary answers;
    // Lines in the order heard; an empty list means the delegate must hear nothing. Latitude 91
    // lies beyond 90, so that case expects the failure given beside it.
    std::vector<std::string> heard;
  } cases[] = {
      {"a position", pf::Dictionary{{"latitude", 39.9}, {"longitude", 116.4}}, {"at 39.900000,116.400000"}},
      {"no position", pf::Dictionary{{"failure", 0}}, {"failed 0"}},
      {"denied as an error", pf::Dictionary{{"failure", 1}}, {"failed 1"}},
      {"denied in the settings", pf::Dictionary{{"authorization", "denied"}, {"latitude", 1}, {"longitude", 2}},
       {"authorization 2"}},
      {"a position out of range is none", pf::Dictionary{{"latitude", 91}, {"longitude", 0}, {"failure", 0}},
       {"failed 0"}},
      {"silence", pf::Dictionary{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One listener serves all cases, so lines of the previous case must go first.
    listener_->heard.clear();
    auto manager = start(c.answers);
    EXPECT_TRUE(listener_->heard.empty()) << "never inside the call";
    settle();
    EXPECT_EQ(listener_->heard, c.heard);
    manager->stopUpdatingLocation();
  }
}

TEST_F(LocationTest, ADelayedAnswerReachesOnlyAManagerStillRunning) {
  auto manager = start(pf::Dictionary{{"latitude", 30.5}, {"longitude", 114.3}, {"delay", 2}});
  // The delay is 2 seconds: at 1.9 nothing may have come, and the next 0.1 reaches it.
  advance(1.9);
  EXPECT_TRUE(listener_->heard.empty());
  advance(0.1);
  EXPECT_EQ(listener_->heard, std::vector<std::string>{"at 30.500000,114.300000"});

  listener_->heard.clear();
  manager->stopUpdatingLocation();
  manager->startUpdatingLocation();
  manager->stopUpdatingLocation();
  auto released = start(pf::Dictionary{{"latitude", 1}, {"longitude", 1}, {"delay", 1}});
  // Dropping the last reference must silence the manager as a stop does, but it records no stop:
  // the call list below ends with a start.
  released.reset();
  // Longer than both delays, 2 and 1, so an answer still pending would show up here.
  advance(5);
  EXPECT_TRUE(listener_->heard.empty());
  EXPECT_EQ(QVStandIn::callNames(),
            (std::vector<std::string>{"location.startUpdatingLocation", "location.stopUpdatingLocation",
                                      "location.startUpdatingLocation", "location.stopUpdatingLocation",
                                      "location.startUpdatingLocation"}));
}

TEST_F(LocationTest, ServicesPermissionAndItsChangeComeFromTheAnswers) {
  QVStandIn::setAnswers(pf::Dictionary{});
  EXPECT_TRUE(QVLocationManager::locationServicesEnabled());
  EXPECT_EQ(QVLocationManager::authorizationStatus(), QVAuthorizationStatus::Authorized);
  QVStandIn::setServiceAnswers("location", pf::Dictionary{{"enabled", false}, {"authorization", "notDetermined"}});
  EXPECT_FALSE(QVLocationManager::locationServicesEnabled());
  EXPECT_EQ(QVLocationManager::authorizationStatus(), QVAuthorizationStatus::NotDetermined);

  // The long delay keeps a position out of the list, which leaves the authorization change alone
  // in it.
  auto running = start(pf::Dictionary{{"delay", 10}});
  auto stopped = qvMakeLocationManager();
  stopped->setDelegate(listener_);
  // Only the started manager counts. Both share the listener, so a call to the stopped one would
  // show as a second line.
  EXPECT_EQ(QVStandInLocation::changeAuthorization(QVAuthorizationStatus::Denied), 1);
  EXPECT_TRUE(listener_->heard.empty());
  settle();
  EXPECT_EQ(listener_->heard, std::vector<std::string>{"authorization 2"});
  EXPECT_EQ(QVLocationManager::authorizationStatus(), QVAuthorizationStatus::Denied);
}

TEST_F(LocationTest, ARegisteredFactoryMakesTheManagers) {
  auto made = std::make_shared<QVStandInLocationManager>();
  qvSetLocationManagerFactory([made] { return made; });
  EXPECT_EQ(qvMakeLocationManager(), made);
  qvSetLocationManagerFactory(nullptr);
  // `made` is still held here, so a new manager can't have the same address by chance.
  EXPECT_NE(qvMakeLocationManager(), made);
}

}  // namespace
