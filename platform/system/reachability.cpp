/*
 * Answers reachability queries from the interface list and the kernel's routing tables, unless an
 * override is set. refresh() measures both statuses, compares them with the pair it stored last
 * time and posts a notification on a difference; the poll timer and setStatusForTesting both go
 * through it. All shared state sits behind one mutex, which is not held while measuring, posting
 * or invalidating the timer, since the status calls take it themselves.
 */
#include "platform/system/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/data.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/timer.h"

namespace pf {
namespace {

struct State {
  std::mutex mutex;
  std::optional<Reachability::Status> wifiOverride;      // guarded by mutex
  std::optional<Reachability::Status> internetOverride;  // guarded by mutex
  // Local Wi-Fi first, internet second; empty until the first refresh().
  std::optional<std::pair<Reachability::Status, Reachability::Status>> last;  // guarded by mutex
  Ref<Timer> poll;                                        // guarded by mutex
};

State& state() {
  // Allocated once and never freed, so it stays usable while other statics are destroyed at exit.
  static State* shared = new State();
  return *shared;
}

bool linkIsUp() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* it = list; it != nullptr && !up; it = it->ifa_next) {
    // getifaddrs lists interfaces without an address too, with a null ifa_addr.
    if (it->ifa_addr == nullptr) continue;
    const int family = it->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned flags = it->ifa_flags;
    up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  ::freeifaddrs(list);
  return up;
}

// A default route in the IPv4 or IPv6 routing table.
bool hasDefaultRoute() {
  if (auto table = Data::contentsOfFile("/proc/net/route", 1 << 20)) {
    const std::string text(table->view());
    size_t line = text.find('\n');  // past the header
    while (line != std::string::npos && line + 1 < text.size()) {
      const size_t end = text.find('\n', line + 1);
      // On a last row without a newline end is npos, and as a count it takes the rest of the text.
      const std::string row = text.substr(line + 1, end == std::string::npos ? end : end - line - 1);
      char name[64];
      char destination[16];
      // The destination is printed as eight hex digits: a row starting "eth0 00000000" matches,
      // while "eth0 0002A8C0" is only a route to one subnet. The widths leave room for the
      // terminating zero in each buffer.
      if (std::sscanf(row.c_str(), "%63s %15s", name, destination) == 2 &&
          std::strcmp(destination, "00000000") == 0 && std::strcmp(name, "lo") != 0) {
        return true;
      }
      line = end;
    }
  }
  if (auto table = Data::contentsOfFile("/proc/net/ipv6_route", 1 << 20)) {
    const std::string text(table->view());
    // A row starting with the all-zero destination and prefix length 0.
    const std::string zero(32, '0');
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string row = text.substr(at, end - at);
      // 32 zeros and the four characters " 00 " make the 36 compared; a shorter row simply does
      // not match.
      if (row.compare(0, 36, zero + " 00 ") == 0 && row.find(" lo") == std::string::npos) {
        return true;
      }
      at = end + 1;
    }
  }
  return false;
}

Reachability::Status measuredWiFi() {
  return linkIsUp() ? Reachability::Status::ReachableViaWiFi : Reachability::Status::NotReachable;
}

Reachability::Status measuredInternet() {
  return linkIsUp() && hasDefaultRoute() ? Reachability::Status::ReachableViaWiFi
                                         : Reachability::Status::NotReachable;
}

}  // namespace

Reachability::Status Reachability::localWiFiStatus() {
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().wifiOverride) return *state().wifiOverride;
  }
  return measuredWiFi();
}

Reachability::Status Reachability::internetStatus() {
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().internetOverride) return *state().internetOverride;
  }
  return measuredInternet();
}

void Reachability::setStatusForTesting(std::optional<Status> localWiFi,
                                       std::optional<Status> internet) {
  refresh();  // the statuses before, to tell whether this changes them
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().wifiOverride = localWiFi;
    state().internetOverride = internet;
  }
  refresh();
}

void Reachability::refresh() {
  const auto now = std::make_pair(localWiFiStatus(), internetStatus());
  bool changed;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    // The first look has nothing to compare with, so it only records the pair.
    changed = state().last.has_value() && *state().last != now;
    state().last = now;
  }
  if (changed) {
    NotificationCenter::defaultCenter()->postNotificationName(kReachabilityChangedNotification);
  }
}

void Reachability::startNotifier() {
  refresh();
  std::lock_guard<std::mutex> lock(state().mutex);
  if (state().poll && state().poll->isValid()) return;
  state().poll = Timer::scheduledTimer(kPollInterval, true, [](Timer&) { refresh(); });
}

void Reachability::stopNotifier() {
  Ref<Timer> poll;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    poll = std::move(state().poll);
  }
  if (poll) poll->invalidate();
}

}  // namespace pf
