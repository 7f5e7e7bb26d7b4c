#include "platform/system/device.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/core/data.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/reachability.h"

namespace pf {
namespace {

class DeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { Device::resetCurrentDevice(); }
};

TEST_F(DeviceTest, AnswersAsAPhoneAndCanBeSet) {
  const auto device = Device::currentDevice();
  EXPECT_EQ(device->systemName(), "iOS");
  EXPECT_EQ(device->systemVersion(), "7.1");
  EXPECT_EQ(device->model(), "iPhone");
  EXPECT_FALSE(device->machineName().empty());
  EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Phone);

  Device::setSystemVersion("5.0");
  Device::setMachineName("iPhone6,2");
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
  for (size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    EXPECT_TRUE(dash ? id[i] == '-' : std::isxdigit(id[i]) && !std::islower(id[i])) << id;
  }
  EXPECT_EQ(id, device->identifierForDomain("net.quorvina.reader", "QmTrellisOnyxHarbor"));
  EXPECT_NE(id, device->identifierForDomain("net.quorvina.other", "QmTrellisOnyxHarbor"));
  EXPECT_NE(id, device->identifierForDomain("net.quorvina.reader", "another key"));
  EXPECT_NE(device->identifierForDomain("ab", "c"), device->identifierForDomain("a", "bc"));
  EXPECT_EQ(id.find("0123"), std::string::npos);
  Device::setIdentifierSecret("another machine");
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
  posted = 0;
  Reachability::startNotifier();
  Reachability::setStatusForTesting(S::ReachableViaWiFi, S::ReachableViaWWAN);
  EXPECT_EQ(Reachability::localWiFiStatus(), S::ReachableViaWiFi);
  EXPECT_EQ(Reachability::internetStatus(), S::ReachableViaWWAN);
  EXPECT_EQ(posted, 1);
  Reachability::setStatusForTesting(S::ReachableViaWiFi, S::ReachableViaWWAN);
  MainLoop::main().advance(Reachability::kPollInterval * 3);
  EXPECT_EQ(posted, 1);  // nothing changed, nothing posted
  Reachability::setStatusForTesting(S::NotReachable, S::ReachableViaWWAN);
  EXPECT_EQ(posted, 2);
  Reachability::stopNotifier();
  Reachability::setStatusForTesting(std::nullopt, std::nullopt);
  // From the interfaces: the internet is never reachable without the local link.
  if (Reachability::localWiFiStatus() == S::NotReachable) {
    EXPECT_EQ(Reachability::internetStatus(), S::NotReachable);
  }
  MainLoop::main().useVirtualClock();
}

}  // namespace
}  // namespace pf
