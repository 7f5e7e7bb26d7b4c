#include "app/services/qv_wifi_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <mutex>

#include "app/services/qv_stand_in.h"

namespace {

std::mutex& listMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<std::vector<QVNetworkInterface>()>& listOverride() {
  static std::function<std::vector<QVNetworkInterface>()> list;
  return list;
}

std::vector<QVNetworkInterface> interfaces() {
  {
    std::lock_guard<std::mutex> lock(listMutex());
    // The test's function runs with the lock held, so it must not call setInterfacesForTesting
    // itself.
    if (listOverride()) return listOverride()();
  }
  return QVWifiNetwork::systemInterfaces();
}

// 169.254.0.0/16: taken by a machine that no network gave an address; a
// computer elsewhere on the network has no route to it.
bool isLinkLocal(const std::string& dotted) {
  in_addr address{};
  if (::inet_pton(AF_INET, dotted.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) & 0xFFFF0000u) == 0xA9FE0000u;
}

}  // namespace

std::vector<QVNetworkInterface> QVWifiNetwork::systemInterfaces() {
  std::vector<QVNetworkInterface> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An entry may have no address at all, and an interface is listed once for each address, so
    // the IPv6 ones are passed over here.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    out.push_back({entry->ifa_name ? entry->ifa_name : "", text, (entry->ifa_flags & IFF_RUNNING) != 0,
                   (entry->ifa_flags & IFF_LOOPBACK) != 0, (entry->ifa_flags & IFF_POINTOPOINT) != 0});
  }
  ::freeifaddrs(list);
  return out;
}

void QVWifiNetwork::setInterfacesForTesting(std::function<std::vector<QVNetworkInterface>()> list) {
  std::lock_guard<std::mutex> lock(listMutex());
  // An empty function brings the system's list back.
  listOverride() = std::move(list);
}

std::string QVWifiNetwork::addressFromInterfaces(const std::vector<QVNetworkInterface>& list,
                                                 const std::string& preferred) {
  std::string named;
  for (const auto& entry : list) {
    // No break, so with several entries of that name the last one counts. A preferred entry is
    // taken without the checks below, even when it is not running.
    if (!preferred.empty() && entry.name == preferred) named = entry.ipv4;
  }
  if (!named.empty()) return named;
  std::string tunnel;
  for (const auto& entry : list) {
    if (!entry.running || entry.loopback || entry.ipv4.empty() || isLinkLocal(entry.ipv4)) continue;
    if (!entry.pointToPoint) return entry.ipv4;
    if (tunnel.empty()) tunnel = entry.ipv4;
  }
  return tunnel;
}

std::string QVWifiNetwork::currentIPAddress() {
  const pf::Value preferred = QVStandIn::answers(kService).get("interface");
  // Without an "interface" answer the name is empty, which skips the search by name.
  return addressFromInterfaces(interfaces(), preferred.isNil() ? "" : preferred.description());
}

std::string QVWifiNetwork::currentWifiSSID() {
  const pf::Value ssid = QVStandIn::answers(kService).get("ssid");
  return ssid.isNil() ? "" : ssid.description();
}
