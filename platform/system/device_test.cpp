/*
 * Checks device snapshots and identifiers, reachability announcements, battery readings and the
 * orientation. The state under test belongs to the process, so tests set overrides and resets put
 * the machine's values back. Battery tests write a fake power-supply folder under the test's home
 * and move a clock forward to trigger polls, then compare the level and the number of
 * notifications posted. The order of steps matters in them, because each expected count includes
 * the changes made earlier in the same test.
 */
#include "platform/system/device.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/data.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/reachability.h"
#include "platform/testing/platform_test.h"

namespace pf {
namespace {

// The snapshot outlives a test, so each one ends with a reset; otherwise a version or secret set
// here would leak into the next test.
class DeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { Device::resetCurrentDevice(); }
};

TEST_F(DeviceTest, AnswersAsAPhoneAndCanBeSet) {
  // Held across the setters below to show that they replace the snapshot and leave this one alone.
  const auto device = Device::currentDevice();
  EXPECT_EQ(device->systemName(), "iOS");
  EXPECT_EQ(device->systemVersion(), "7.1");
  EXPECT_EQ(device->model(), "iPhone");
  EXPECT_FALSE(device->machineName().empty());
  EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Phone);

  Device::setSystemVersion("5.0");
  Device::setMachineName("iPhone6,2");
  // nullopt is a value in its own right here, meaning no address; it does not bring the machine's
  // address back.
  Device::setHardwareAddress(std::nullopt);
  EXPECT_EQ(Device::currentDevice()->systemVersion(), "5.0");
  EXPECT_EQ(Device::currentDevice()->machineName(), "iPhone6,2");
  EXPECT_FALSE(Device::currentDevice()->hardwareAddress().has_value());
  EXPECT_EQ(device->systemVersion(), "7.1");  // a snapshot handed out earlier stays
  Device::setHardwareAddress(Device::HardwareAddress{0, 0x1b, 0x63, 0x84, 0x45, 0xe6});
  EXPECT_EQ((*Device::currentDevice()->hardwareAddress())[5], 0xe6);
}

TEST_F(DeviceTest, IdentifiersAreStablePerDomainAndHideTheSecret) {
  Device::setIdentifierSecret("0123456789abcdef0123456789abcdef");
  const auto device = Device::currentDevice();
  const std::string id = device->identifierForDomain("net.quorvina.reader", "QmTrellisOnyxHarbor");
  ASSERT_EQ(id.size(), 36u);
  // Dashes at 8, 13, 18 and 23 split the text into groups of 8, 4, 4, 4 and 12 digits: 32 digits
  // and 4 dashes make the 36 characters.
  for (size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    EXPECT_TRUE(dash ? id[i] == '-' : std::isxdigit(id[i]) && !std::islower(id[i])) << id;
  }
  EXPECT_EQ(id, device->identifierForDomain("net.quorvina.reader", "QmTrellisOnyxHarbor"));
  EXPECT_NE(id, device->identifierForDomain("net.quorvina.other", "QmTrellisOnyxHarbor"));
  EXPECT_NE(id, device->identifierForDomain("net.quorvina.reader", "another key"));
  // Both pairs join to "abc", so they differ through the length prefix alone.
  EXPECT_NE(device->identifierForDomain("ab", "c"), device->identifierForDomain("a", "bc"));
  // The secret begins with "0123", so this would catch its text being copied into the identifier.
  // The inputs are fixed, so the outcome is the same on each run.
  EXPECT_EQ(id.find("0123"), std::string::npos);
  Device::setIdentifierSecret("another machine");
  // Asks for the current device again, since `device` still holds the earlier secret and would
  // return the same identifier.
  EXPECT_NE(id, Device::currentDevice()->identifierForDomain("net.quorvina.reader",
                                                             "QmTrellisOnyxHarbor"));
}

TEST(ReachabilityTest, OverridesAnswerAndChangesAreAnnounced) {
  MainLoop::main().useVirtualClock();
  int posted = 0;
  auto token = NotificationCenter::defaultCenter()->addObserverForName(
      Reachability::kReachabilityChangedNotification, nullptr, [&](const Notification&) { ++posted; });
  using S = Reachability::Status;
  Reachability::setStatusForTesting(S::NotReachable, S::NotReachable);
  // Starts the count afresh, whether or not the setup call above posted.
  posted = 0;
  Reachability::startNotifier();
  Reachability::setStatusForTesting(S::ReachableViaWiFi, S::ReachableViaWWAN);
  EXPECT_EQ(Reachability::localWiFiStatus(), S::ReachableViaWiFi);
  EXPECT_EQ(Reachability::internetStatus(), S::ReachableViaWWAN);
  // Both statuses changed in one call, and that counts as one announcement.
  EXPECT_EQ(posted, 1);
  Reachability::setStatusForTesting(S::ReachableViaWiFi, S::ReachableViaWWAN);
  // Long enough for three polls, none of which may announce an unchanged status.
  MainLoop::main().advance(Reachability::kPollInterval * 3);
  EXPECT_EQ(posted, 1);  // nothing changed, nothing posted
  Reachability::setStatusForTesting(S::NotReachable, S::ReachableViaWWAN);
  EXPECT_EQ(posted, 2);
  Reachability::stopNotifier();
  // nullopt drops the overrides, so the answers below depend on the machine running the test;
  // hence the condition rather than fixed expectations.
  Reachability::setStatusForTesting(std::nullopt, std::nullopt);
  // From the interfaces: the internet is never reachable without the local link.
  if (Reachability::localWiFiStatus() == S::NotReachable) {
    EXPECT_EQ(Reachability::internetStatus(), S::NotReachable);
  }
  MainLoop::main().useVirtualClock();
}

}  // namespace
}  // namespace pf

namespace pf {
namespace {

// A power-supply folder of the test's own, in the shape the kernel gives it.
class BatteryTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    folder_ = home() + "/power_supply";
    // A mains supply alone is not a battery, so the level stays at -1 until a test adds one.
    supply("AC", "Mains", {{"online", "1"}});
    Device::setPowerSupplyFolder(folder_);
  }
  // Writes the type file and the given values, each ending in a newline as the kernel's do. A
  // second call for the same name replaces just the values it lists: "present" written once stays
  // while "capacity" changes.
  void supply(const std::string& name, const std::string& type,
              std::vector<std::pair<std::string, std::string>> values) {
    writeHomeFile("power_supply/" + name + "/type", type + "\n");
    for (const auto& [key, value] : values) writeHomeFile("power_supply/" + name + "/" + key, value + "\n");
  }
  size_t changes() const {
    size_t n = 0;
    for (const auto& name : notificationNames()) n += name == Device::kBatteryLevelDidChangeNotification;
    return n;
  }
  std::string folder_;
};

TEST_F(BatteryTest, LevelIsReadWhileMonitoredAndEveryMinute) {
  auto device = Device::currentDevice();
  supply("BAT0", "Battery", {{"present", "1"}, {"capacity", "80"}});
  EXPECT_EQ(device->batteryLevel(), -1);  // not monitored yet
  device->setBatteryMonitoringEnabled(true);
  EXPECT_TRUE(device->isBatteryMonitoringEnabled());
  EXPECT_DOUBLE_EQ(device->batteryLevel(), 0.8);
  // The first reading moves the level from -1 to 0.8, which already counts as a change.
  EXPECT_EQ(changes(), 1u);

  supply("BAT0", "Battery", {{"capacity", "55"}});
  // 59 seconds in, the new file content is not yet seen; the one further second below completes
  // the 60-second interval and brings the poll.
  advance(Device::kBatteryPollInterval - 1);
  EXPECT_DOUBLE_EQ(device->batteryLevel(), 0.8);
  advance(1);
  EXPECT_DOUBLE_EQ(device->batteryLevel(), 0.55);
  EXPECT_EQ(changes(), 2u);
  advance(Device::kBatteryPollInterval);  // unchanged: no notification
  EXPECT_EQ(changes(), 2u);

  device->setBatteryMonitoringEnabled(false);
  // Switching off sets the level back to -1 without posting, so the count stays at 2 through the
  // end of the test.
  EXPECT_EQ(device->batteryLevel(), -1);
  supply("BAT0", "Battery", {{"capacity", "10"}});
  advance(Device::kBatteryPollInterval * 2);
  EXPECT_EQ(changes(), 2u);
}

TEST_F(BatteryTest, WhatCountsAsTheBattery) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> values;
    double level;
  };
  // Capacity is tried first, then charge, then energy. "lots" fails to parse and no other pair
  // exists, giving -1; 104 percent becomes 1.04 and is clamped to 1; a full value of 0 is passed
  // over before any division.
  const Case cases[] = {
      {"no battery", {}, -1},
      {"charge against full", {{"charge_now", "1500"}, {"charge_full", "3000"}}, 0.5},
      {"energy against full", {{"energy_now", "250"}, {"energy_full", "1000"}}, 0.25},
      {"absent", {{"present", "0"}, {"capacity", "90"}}, -1},
      {"unreadable number", {{"capacity", "lots"}}, -1},
      {"over full", {{"capacity", "104"}}, 1},
      {"zero full", {{"charge_now", "5"}, {"charge_full", "0"}}, -1},
  };
  auto device = Device::currentDevice();
  // Switched on before the loop, so each change of folder below is read at once without waiting
  // for a poll.
  device->setBatteryMonitoringEnabled(true);
  int n = 0;
  for (const auto& c : cases) {
    // A folder per case keeps the value files of one case out of the next.
    const std::string folder = "cases/" + std::to_string(n++);
    writeHomeFile(folder + "/AC/type", "Mains\n");
    if (std::string(c.what) != "no battery") {
      writeHomeFile(folder + "/BAT1/type", "Battery\n");
      // Written without a newline, unlike in supply(), so numbers are read in both forms.
      for (const auto& [key, value] : c.values) writeHomeFile(folder + "/BAT1/" + key, value);
    }
    Device::setPowerSupplyFolder(home() + "/" + folder);
    EXPECT_DOUBLE_EQ(device->batteryLevel(), c.level) << c.what;
  }
  // A folder that cannot be opened reads as no battery.
  Device::setPowerSupplyFolder(home() + "/nowhere");
  EXPECT_EQ(device->batteryLevel(), -1);
}

TEST_F(BatteryTest, ASetLevelReplacesTheMachinesAndIsAnnounced) {
  auto device = Device::currentDevice();
  supply("BAT0", "Battery", {{"capacity", "80"}});
  device->setBatteryMonitoringEnabled(true);
  Device::setBatteryLevel(0.5);
  EXPECT_DOUBLE_EQ(device->batteryLevel(), 0.5);
  // One change for the first reading of 0.8 and one for the set level of 0.5.
  EXPECT_EQ(changes(), 2u);
  // The poll must keep the set level and not fall back to the 80 in the file.
  advance(Device::kBatteryPollInterval);
  EXPECT_DOUBLE_EQ(device->batteryLevel(), 0.5);
  Device::setBatteryLevel(std::nullopt);
  EXPECT_DOUBLE_EQ(device->batteryLevel(), 0.8);

  // A new test world starts unmonitored.
  Device::resetCurrentDevice();
  EXPECT_FALSE(Device::currentDevice()->isBatteryMonitoringEnabled());
}

using OrientationTest = testing::PlatformTest;

TEST_F(OrientationTest, ASetOrientationIsAnnouncedOnlyWhenItChanges) {
  auto device = Device::currentDevice();
  EXPECT_EQ(device->orientation(), DeviceOrientation::Portrait);
  auto count = [this] {
    size_t n = 0;
    for (const auto& name : notificationNames()) n += name == Device::kOrientationDidChangeNotification;
    return n;
  };
  Device::setOrientation(DeviceOrientation::LandscapeLeft);
  // The second call finds the value already stored and posts nothing, so the count below is 1.
  Device::setOrientation(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(device->orientation(), DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(count(), 1u);
  // 9 lies above FaceDown (6), so it is turned away before the stored value is touched.
  Device::setOrientation(static_cast<DeviceOrientation>(9));  // no such orientation
  EXPECT_EQ(device->orientation(), DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(count(), 1u);

  Device::resetCurrentDevice();
  EXPECT_EQ(Device::currentDevice()->orientation(), DeviceOrientation::Portrait);
}

}  // namespace
}  // namespace pf
