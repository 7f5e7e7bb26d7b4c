// The device's local network, as the Wi-Fi transfer shows it: the address a
// computer's browser types, and the name of the Wi-Fi network.
//
// A desktop has no Wi-Fi association to ask about, so this stands in: the
// "wifi" member of the stand-in answers ({"interface": "wlan0", "ssid":
// "Home"}) names the interface and the network. The address is the IPv4
// address of that interface (the last one when it has several), else of the
// first running interface that is not loopback and whose address another
// computer on the network can reach: a link-local address (169.254/16, what
// a machine takes when no network gave it one) is not, and a point-to-point
// link (a VPN tunnel) serves only when there is nothing else; "" when there
// is none or the interfaces cannot be read. The name is the "ssid" answer, "" without
// one. Tests may replace the interface list. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct QVNetworkInterface {
  std::string name;
  std::string ipv4;  // dotted form
  bool running = false;
  bool loopback = false;
  bool pointToPoint = false;
};

class QVWifiNetwork {
 public:
  static constexpr const char* kService = "wifi";

  static std::string currentIPAddress();
  static std::string currentWifiSSID();

  // The system's IPv4 interfaces, in its order.
  static std::vector<QVNetworkInterface> systemInterfaces();
  // Nil puts the system's list back.
  static void setInterfacesForTesting(std::function<std::vector<QVNetworkInterface>()> list);
  // The address chosen from a list for the interface named (see above).
  static std::string addressFromInterfaces(const std::vector<QVNetworkInterface>& interfaces,
                                           const std::string& preferred);
};
