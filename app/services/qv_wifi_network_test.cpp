#include "app/services/qv_wifi_network.h"

#include <gtest/gtest.h>

#include "app/services/qv_stand_in.h"
#include "platform/testing/platform_test.h"

namespace {

using pf::testing::PlatformTest;

class WifiNetworkTest : public PlatformTest {
 protected:
  void TearDown() override {
    QVWifiNetwork::setInterfacesForTesting(nullptr);
    PlatformTest::TearDown();
  }
};

TEST_F(WifiNetworkTest, TheNamedInterfaceElseTheFirstRunningOneThatIsNotLoopback) {
  const std::vector<QVNetworkInterface> list = {{"lo", "127.0.0.1", true, true},
                                                {"eth9", "10.1.1.1", false, false},  // down
                                                {"eth0", "192.0.2.10", true, false},
                                                {"wlan0", "192.0.2.20", true, false},
                                                {"wlan0", "192.0.2.21", true, false}};
  struct Case {
    const char* preferred;
    const char* address;
  } cases[] = {{"wlan0", "192.0.2.21"}, {"lo", "127.0.0.1"}, {"", "192.0.2.10"}, {"en0", "192.0.2.10"}};
  for (const auto& c : cases) EXPECT_EQ(QVWifiNetwork::addressFromInterfaces(list, c.preferred), c.address);
  EXPECT_EQ(QVWifiNetwork::addressFromInterfaces({{"lo", "127.0.0.1", true, true}}, "en0"), "");
  EXPECT_EQ(QVWifiNetwork::addressFromInterfaces({}, ""), "");
}

// Only an address another computer can open: a link-local one is passed
// over, and a tunnel's serves only when no network interface has one.
TEST_F(WifiNetworkTest, AnAddressAComputerOnTheNetworkCanReach) {
  const QVNetworkInterface lo{"lo", "127.0.0.1", true, true};
  const QVNetworkInterface unconfigured{"eth0", "169.254.13.7", true, false};
  const QVNetworkInterface tunnel{"tun0", "10.8.0.6", true, false, true};
  const QVNetworkInterface lan{"wlan0", "192.168.1.23", true, false};
  struct Case {
    std::vector<QVNetworkInterface> list;
    const char* address;
  } cases[] = {
      {{lo, unconfigured, lan}, "192.168.1.23"},
      {{lo, tunnel, lan}, "192.168.1.23"},
      {{lo, unconfigured, tunnel}, "10.8.0.6"},
      {{lo, unconfigured}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QVWifiNetwork::addressFromInterfaces(c.list, ""), c.address);
}

TEST_F(WifiNetworkTest, AnswersComeFromTheStandInsWifiMember) {
  QVWifiNetwork::setInterfacesForTesting([] {
    return std::vector<QVNetworkInterface>{{"lo", "127.0.0.1", true, true}, {"eth0", "192.0.2.10", true, false}};
  });
  QVStandIn::setAnswers(pf::Dictionary{});
  EXPECT_EQ(QVWifiNetwork::currentIPAddress(), "192.0.2.10");
  EXPECT_EQ(QVWifiNetwork::currentWifiSSID(), "");
  QVStandIn::setAnswers(pf::Dictionary{{"motion", pf::Dictionary{{"available", false}}}});
  QVStandIn::setServiceAnswers("wifi", pf::Dictionary{{"interface", "lo"}, {"ssid", "书房"}});
  EXPECT_FALSE(QVStandIn::answers("motion").get("available").boolValue());  // the others stay
  EXPECT_EQ(QVWifiNetwork::currentIPAddress(), "127.0.0.1");
  EXPECT_EQ(QVWifiNetwork::currentWifiSSID(), "书房");
  QVWifiNetwork::setInterfacesForTesting([] { return std::vector<QVNetworkInterface>{}; });
  EXPECT_EQ(QVWifiNetwork::currentIPAddress(), "");
  // The machine's own list holds at least its loopback.
  QVWifiNetwork::setInterfacesForTesting(nullptr);
  EXPECT_EQ(QVWifiNetwork::currentIPAddress(), "127.0.0.1");
}

}  // namespace
