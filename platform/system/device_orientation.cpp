// The orientation of pf::Device: one value for the process, set by whoever
// stands in for the motion sensor.
#include <atomic>

#include "platform/runtime/notification_center.h"
#include "platform/system/device.h"

namespace pf {
namespace {

std::atomic<int>& orientationValue() {
  static std::atomic<int> value{static_cast<int>(DeviceOrientation::Portrait)};
  return value;
}

}  // namespace

namespace detail {
void resetOrientation() { orientationValue().store(static_cast<int>(DeviceOrientation::Portrait)); }
}  // namespace detail

DeviceOrientation Device::orientation() const {
  return static_cast<DeviceOrientation>(orientationValue().load());
}

void Device::setOrientation(DeviceOrientation orientation) {
  const int value = static_cast<int>(orientation);
  if (value < 0 || value > static_cast<int>(DeviceOrientation::FaceDown)) return;
  if (orientationValue().exchange(value) == value) return;
  NotificationCenter::defaultCenter()->postNotificationName(kOrientationDidChangeNotification);
}

}  // namespace pf
