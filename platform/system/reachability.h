// pf::Reachability: whether the local (Wi-Fi) link and the internet can be
// reached, read from the machine's network interfaces.
//
// The local link counts as reachable via Wi-Fi when a non-loopback
// interface is up, running and has an address; the internet when, besides,
// the routing table has a default route. A desktop has no mobile network,
// so ReachableViaWWAN only comes from setStatusForTesting. Each status call
// looks afresh. refresh() (and startNotifier()'s timer, every
// kPollInterval seconds on the main loop) posts
// kReachabilityChangedNotification when either status changed since the
// last look. Safe from any thread.
#pragma once

#include <optional>

namespace pf {

class Reachability {
 public:
  enum class Status { NotReachable, ReachableViaWiFi, ReachableViaWWAN };

  static constexpr const char* kReachabilityChangedNotification = "kReachabilityChangedNotification";
  static constexpr double kPollInterval = 2.0;

  static Status localWiFiStatus();
  static Status internetStatus();

  // Tests (and the desktop shell's network switch): answers these instead
  // of the interfaces; nullopt goes back to the interfaces. Posts the
  // notification when a status changes.
  static void setStatusForTesting(std::optional<Status> localWiFi, std::optional<Status> internet);
  static void refresh();
  static void startNotifier();
  static void stopNotifier();
};

}  // namespace pf
