// The battery of pf::Device: one state for the process, read from the
// kernel's power-supply folder while monitoring is on.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/timer.h"
#include "platform/system/device.h"

namespace pf {
namespace {

struct BatteryState {
  std::mutex mutex;
  bool monitoring = false;              // guarded by mutex
  double level = -1;                    // guarded by mutex
  std::optional<double> forced;         // guarded by mutex
  std::string folder = Device::kPowerSupplyFolder;  // guarded by mutex
  Ref<Timer> poll;                      // main thread only
};

BatteryState& battery() {
  static BatteryState* state = new BatteryState();
  return *state;
}

// A small text file of the power-supply folder, trimmed; nullopt when missing.
std::optional<std::string> readValue(const std::string& path) {
  auto data = Data::contentsOfFile(path, 256);
  if (!data) return std::nullopt;
  std::string text(data->view());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<double> readNumber(const std::string& path) {
  auto text = readValue(path);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text->c_str(), &end);
  if (end == text->c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The first present battery (by name) of `folder`: its capacity in percent,
// or its charge or energy against the full value; -1 without one.
double machineLevel(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return -1;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string base = folder + "/" + name + "/";
    if (readValue(base + "type") != std::optional<std::string>("Battery")) continue;
    if (auto present = readNumber(base + "present"); present && *present == 0) continue;
    std::optional<double> fraction;
    if (auto capacity = readNumber(base + "capacity")) {
      fraction = *capacity / 100;
    } else {
      for (const char* kind : {"charge", "energy"}) {
        auto now = readNumber(base + kind + "_now");
        auto full = readNumber(base + kind + "_full");
        if (now && full && *full > 0) {
          fraction = *now / *full;
          break;
        }
      }
    }
    if (fraction) return std::clamp(*fraction, 0.0, 1.0);
  }
  return -1;
}

// Reads the level (the forced one in tests) and posts the change.
void refresh() {
  auto& b = battery();
  bool changed = false;
  {
    std::unique_lock<std::mutex> lock(b.mutex);
    if (!b.monitoring) return;
    const auto forced = b.forced;
    const std::string folder = b.folder;
    lock.unlock();
    const double level = forced ? *forced : machineLevel(folder);
    lock.lock();
    if (!b.monitoring) return;
    changed = level != b.level;
    b.level = level;
  }
  if (changed) {
    NotificationCenter::defaultCenter()->postNotificationName(
        Device::kBatteryLevelDidChangeNotification);
  }
}

}  // namespace

namespace detail {

// Part of Device::resetCurrentDevice: monitoring off, the machine's level.
void resetBattery() {
  auto& b = battery();
  Ref<Timer> poll;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    b.monitoring = false;
    b.level = -1;
    b.forced.reset();
    b.folder = Device::kPowerSupplyFolder;
    poll = std::move(b.poll);
  }
  if (poll) poll->invalidate();
}

}  // namespace detail

bool Device::isBatteryMonitoringEnabled() const {
  auto& b = battery();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.monitoring;
}

void Device::setBatteryMonitoringEnabled(bool enabled) {
  auto& b = battery();
  Ref<Timer> stale;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.monitoring == enabled) return;
    b.monitoring = enabled;
    if (!enabled) {
      b.level = -1;
      stale = std::move(b.poll);
    }
  }
  if (stale) stale->invalidate();
  if (!enabled) return;
  refresh();
  auto poll = Timer::scheduledTimer(kBatteryPollInterval, true, [](Timer&) { refresh(); });
  std::lock_guard<std::mutex> lock(b.mutex);
  b.poll = std::move(poll);
}

double Device::batteryLevel() const {
  auto& b = battery();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.monitoring ? b.level : -1;
}

void Device::setBatteryLevel(std::optional<double> level) {
  {
    auto& b = battery();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.forced = level;
  }
  refresh();
}

void Device::setPowerSupplyFolder(const std::string& folder) {
  {
    auto& b = battery();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.folder = folder;
  }
  refresh();
}

}  // namespace pf
