/*
 * Builds a snapshot of the machine on first request and shares it through one static Ref guarded
 * by a mutex. A setter clones the current snapshot, changes one field of the clone and swaps the
 * Ref; a reset drops the Ref, so the next request reads the machine again. Identifiers are
 * computed on demand from the secret inside the snapshot, so an older snapshot goes on answering
 * with its own secret.
 */
#include "platform/system/device.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/random.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/core/data.h"
#include "platform/core/sha256.h"
#include "platform/system/keychain.h"

namespace pf {
namespace detail {
void resetBattery();  // device_battery.cpp
void resetOrientation();  // device_orientation.cpp
}  // namespace detail
namespace {

std::mutex& deviceMutex() {
  static std::mutex mutex;
  return mutex;
}

Ref<Device>& current() {  // guarded by deviceMutex()
  // Allocated once and never deleted, so the Ref stays usable while other statics are destroyed at
  // exit.
  static Ref<Device>* device = new Ref<Device>();
  return *device;
}

// The first non-loopback interface (by name, so the answer does not depend
// on the order the kernel lists them in) with a non-zero link address.
std::optional<Device::HardwareAddress> firstHardwareAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::map<std::string, Device::HardwareAddress> found;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // ifa_addr may be null, and an interface is listed once per address. The AF_PACKET entry
    // carries the link address, and the cast to sockaddr_ll below relies on this check.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    if (link->sll_halen != 6) continue;
    Device::HardwareAddress address;
    std::memcpy(address.data(), link->sll_addr, 6);
    if (std::all_of(address.begin(), address.end(), [](uint8_t b) { return b == 0; })) continue;
    found.emplace(it->ifa_name, address);
  }
  ::freeifaddrs(list);
  if (found.empty()) return std::nullopt;
  return found.begin()->second;
}

// The machine id; without one, a random secret kept in the keychain file,
// which outlives the sandbox as the machine id would.
std::string machineSecret() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    // The text is used untrimmed, so a trailing newline is part of the secret; trimming it would
    // change the identifiers derived from it.
    if (auto data = Data::contentsOfFile(file, 4096); data && data->length() >= 16) {
      return std::string(data->view());
    }
  }
  constexpr const char* kService = "pf.device";
  constexpr const char* kAccount = "identifier-secret";
  // Looked up before generating: a fresh secret on each run would change the identifiers each
  // time.
  if (auto stored = Keychain::passwordForService(kService, kAccount)) return *stored;
  unsigned char random[32];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return "";
  const std::string secret = Data(random, sizeof random).hexString();
  Keychain::setPassword(secret, kService, kAccount);
  return secret;
}

}  // namespace

Ref<Device> Device::fromMachine() {
  auto device = make<Device>();
  device->systemName_ = "iOS";
  device->systemVersion_ = "7.1";
  device->model_ = "iPhone";
  utsname names;
  device->machineName_ = ::uname(&names) == 0 ? names.machine : "unknown";
  device->idiom_ = UserInterfaceIdiom::Phone;
  device->hardwareAddress_ = firstHardwareAddress();
  device->secret_ = machineSecret();
  return device;
}

// Copies field by field. A field added to Device must be added here too, or the next setter call
// resets it to its default.
Ref<Device> Device::clone() const {
  auto copy = make<Device>();
  copy->systemName_ = systemName_;
  copy->systemVersion_ = systemVersion_;
  copy->model_ = model_;
  copy->machineName_ = machineName_;
  copy->idiom_ = idiom_;
  copy->hardwareAddress_ = hardwareAddress_;
  copy->secret_ = secret_;
  return copy;
}

Ref<Device> Device::currentDevice() {
  // Held while the machine is read, so threads that ask first at the same moment share one
  // snapshot.
  std::lock_guard<std::mutex> lock(deviceMutex());
  if (!current()) current() = fromMachine();
  return current();
}

void Device::resetCurrentDevice() {
  {
    // Released before the battery and orientation resets, which guard their own state.
    std::lock_guard<std::mutex> lock(deviceMutex());
    current() = nullptr;
  }
  detail::resetBattery();
  detail::resetOrientation();
}

// Setters replace the snapshot so that a Ref handed out earlier never
// changes under its holder.
#define PF_DEVICE_SETTER(name, field, type)                             \
  void Device::name(type value) {                                       \
    auto base = currentDevice();                                        \
    std::lock_guard<std::mutex> lock(deviceMutex());                    \
    auto next = current() ? current()->clone() : base->clone();        \
    next->field = value;                                                \
    current() = next;                                                   \
  }

// currentDevice() runs before the setter locks because it takes the same non-recursive mutex. If a
// reset slips in between, current() is null and the clone is made from base instead.
PF_DEVICE_SETTER(setSystemName, systemName_, const std::string&)
PF_DEVICE_SETTER(setSystemVersion, systemVersion_, const std::string&)
PF_DEVICE_SETTER(setModel, model_, const std::string&)
PF_DEVICE_SETTER(setMachineName, machineName_, const std::string&)
PF_DEVICE_SETTER(setUserInterfaceIdiom, idiom_, UserInterfaceIdiom)
PF_DEVICE_SETTER(setHardwareAddress, hardwareAddress_, const std::optional<HardwareAddress>&)
PF_DEVICE_SETTER(setIdentifierSecret, secret_, const std::string&)
#undef PF_DEVICE_SETTER

std::string Device::identifierForDomain(const std::string& domain, const std::string& key) const {
  // Length-prefixed, so ("ab", "c") and ("a", "bc") differ.
  const std::string message = std::to_string(domain.size()) + ":" + domain + key;
  // ("ab", "c") gives the message "2:abc" and ("a", "bc") gives "1:abc". The first 16 of the 32
  // digest bytes are printed.
  const SHA256::Digest digest = hmacSHA256(secret_, message);
  // 32 hex digits, 4 dashes and the terminator need 37 bytes.
  char text[40];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", digest[0],
                digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7],
                digest[8], digest[9], digest[10], digest[11], digest[12], digest[13], digest[14],
                digest[15]);
  return text;
}

}  // namespace pf
