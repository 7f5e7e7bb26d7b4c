// pf::Device: what the application may know about the machine it runs on.
//
// The values stand in for a phone's: the system we present ourselves as
// ("iOS", version "7.1"), the model ("iPhone"), the machine name (the
// kernel's hardware name, e.g. "x86_64"), the phone idiom, the hardware
// address of the first non-loopback interface, and per-domain identifiers.
// Every value can be set for tests; resetCurrentDevice() goes back to the
// machine's. Safe from any thread: currentDevice() hands out a snapshot,
// setters replace it.
//
// The battery is not part of the snapshot: it is the machine's one battery,
// read from /sys/class/power_supply. Its level is known only while
// monitoring is on (-1 otherwise, and on a machine without a battery); while
// on, it is read again every kBatteryPollInterval seconds on the main loop's
// clock, and a change posts kBatteryLevelDidChangeNotification (no object)
// on the main thread. Monitoring is switched on the main thread.
//
// The orientation the device is held in is not part of the snapshot either:
// nothing senses it on a desktop, so the shell and the tests set it
// (setOrientation), which posts kOrientationDidChangeNotification (no
// object) when it changed. The interface itself stays portrait unless a
// presented controller is turned (ViewController::autorotateTo...).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/object.h"

namespace pf {

enum class UserInterfaceIdiom { Phone, Pad };

// The phone's numbering, which callers store and compare as integers.
enum class DeviceOrientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6,
};

class Device : public Object {
 public:
  using HardwareAddress = std::array<uint8_t, 6>;

  static Ref<Device> currentDevice();
  static void resetCurrentDevice();
  static void setSystemName(const std::string& name);
  static void setSystemVersion(const std::string& version);
  static void setModel(const std::string& model);
  static void setMachineName(const std::string& name);
  static void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
  static void setHardwareAddress(const std::optional<HardwareAddress>& address);
  // The secret identifiers are derived from (normally the machine id).
  static void setIdentifierSecret(const std::string& secret);

  // -- Battery (see above).
  static constexpr const char* kBatteryLevelDidChangeNotification =
      "DeviceBatteryLevelDidChangeNotification";
  static constexpr double kBatteryPollInterval = 60;
  static constexpr const char* kPowerSupplyFolder = "/sys/class/power_supply";
  bool isBatteryMonitoringEnabled() const;
  // Main thread. Switching on reads the level at once.
  void setBatteryMonitoringEnabled(bool enabled);
  // 0.0 to 1.0, or -1 when unknown.
  double batteryLevel() const;
  // Tests: a level that replaces the machine's (nullopt reads the machine
  // again); while monitoring it is taken at once, with the notification
  // when it changed. The folder the power supplies are read from.
  static void setBatteryLevel(std::optional<double> level);
  static void setPowerSupplyFolder(const std::string& folder);

  // -- Orientation (see above). Portrait until set; main thread.
  static constexpr const char* kOrientationDidChangeNotification =
      "DeviceOrientationDidChangeNotification";
  DeviceOrientation orientation() const;
  static void setOrientation(DeviceOrientation orientation);

  std::string className() const override { return "Device"; }
  const std::string& systemName() const { return systemName_; }
  const std::string& systemVersion() const { return systemVersion_; }
  const std::string& model() const { return model_; }
  const std::string& machineName() const { return machineName_; }
  UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
  // nullopt when the machine has no interface with one.
  const std::optional<HardwareAddress>& hardwareAddress() const { return hardwareAddress_; }
  // A stable identifier ("XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case
  // hexadecimal) for `domain` and `key` on this machine: the same every time,
  // different for another domain or key, and derived one-way (HMAC-SHA-256),
  // so it does not reveal the machine id.
  std::string identifierForDomain(const std::string& domain, const std::string& key) const;

  // Use currentDevice(); public for pf::make.
  Device() = default;

 private:
  static Ref<Device> fromMachine();
  Ref<Device> clone() const;

  std::string systemName_;
  std::string systemVersion_;
  std::string model_;
  std::string machineName_;
  UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
  std::optional<HardwareAddress> hardwareAddress_;
  std::string secret_;
};

}  // namespace pf
