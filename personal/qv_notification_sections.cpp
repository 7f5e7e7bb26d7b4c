#include "personal/qv_notification_sections.h"

#include <algorithm>

#include "foundation/qv_utility.h"

namespace {

constexpr int64_t kDaySeconds = 86400;

// The group key of one personal message.
pf::String personKey(const QVNotification& message, double now) {
  switch (QVNotificationSections::daysFromTimeToNow(message.iTime(), now)) {
    case 0: return QVNotificationSections::kToday;
    case 1: return QVNotificationSections::kYesterday;
    default: return message.iDate();
  }
}

}  // namespace

int QVNotificationSections::daysFromTimeToNow(int64_t time, double now) {
  // The clock of now, split into its fields: year, month, day, hour, minute, second.
  const auto fields = QVUtility::arrFromTimeString(QVUtility::timeFromTimestamp(now));
  auto field = [&](size_t i) { return i < fields.size() ? std::atoi(fields[i].c_str()) : 0; };
  const double startOfToday = now - (field(3) * 3600 + field(4) * 60 + field(5));
  if (double(time) > startOfToday) return 0;
  return startOfToday - double(time) < double(kDaySeconds) ? 1 : 2;
}

std::vector<QVNotificationSection> QVNotificationSections::sortedDataFromArray(
    const std::vector<pf::Ref<QVNotification>>& messages, double now) {
  std::vector<QVNotificationSection> groups{{kToday, {}}, {kYesterday, {}}, {kEarlier, {}}};
  for (const auto& message : messages) {
    if (message) groups[size_t(daysFromTimeToNow(message->iTime(), now))].messages.push_back(message);
  }
  std::erase_if(groups, [](const QVNotificationSection& g) { return g.messages.empty(); });
  return groups;
}

std::vector<QVNotificationSection> QVNotificationSections::sortedDataFromPersonArray(
    const std::vector<pf::Ref<QVNotification>>& messages, double now) {
  std::vector<QVNotificationSection> groups;
  for (const auto& message : messages) {
    if (!message) continue;
    const pf::String key = personKey(*message, now);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.key == key; });
    if (it == groups.end()) it = groups.insert(groups.end(), QVNotificationSection{key, {}});
    it->messages.push_back(message);
  }
  auto rank = [](const pf::String& key) {
    if (key == pf::String(kToday)) return 0;
    return key == pf::String(kYesterday) ? 1 : 2;
  };
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
    if (rank(a.key) != rank(b.key)) return rank(a.key) < rank(b.key);
    return rank(a.key) == 2 && a.key.utf8() > b.key.utf8();
  });
  return groups;
}

std::string QVNotificationSections::timeText(const QVNotification& message, const pf::String& sectionKey,
                                             bool publicList) {
  // "yyyy-MM-dd,HH:mm:ss"
  const std::string time = QVUtility::timeFromTimestamp(double(message.iTime()));
  const size_t comma = time.find(',');
  if (comma == std::string::npos) return std::string();
  if (publicList && sectionKey == pf::String(kEarlier)) return time.substr(std::min<size_t>(5, comma), comma - std::min<size_t>(5, comma));
  return time.substr(comma + 1, 5);
}
