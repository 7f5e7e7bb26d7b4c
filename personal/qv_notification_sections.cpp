/*
 * Turns a flat list of messages into day sections, with the row times formatted beforehand. The
 * clock is reduced once to the start of today, each message is classed against it as today,
 * yesterday or older, and the class or the message's own date becomes the group's key. Groups are
 * collected in the order met, then sorted, and the times are filled in last.
 */
#include "personal/qv_notification_sections.h"

#include <algorithm>
#include <map>

#include "foundation/qv_utility.h"
#include "platform/system/date_formatter.h"

namespace {

constexpr int64_t kDaySeconds = 86400;
constexpr const char* kTimePattern = "yyyy-MM-dd,HH:mm:ss";

// One formatter for a whole grouping: making one is far dearer than using it.
class TimeFormatter {
 public:
  TimeFormatter() : formatter_(std::make_shared<pf::DateFormatter>()) { formatter_->setDateFormat(kTimePattern); }
  // "yyyy-MM-dd,HH:mm:ss" of a time in seconds since 1970.
  std::string text(double seconds) const { return formatter_->stringFromDate(pf::Date(seconds)); }

 private:
  pf::Ref<pf::DateFormatter> formatter_;
};

// Takes the five characters after the comma: "2014-03-10,08:15:00" gives "08:15". A text without a
// comma gives an empty time.
std::string timeTextOf(const std::string& time) {
  const size_t comma = time.find(',');
  if (comma == std::string::npos) return std::string();
  return time.substr(comma + 1, 5);
}

// Adds one time per message, even an empty one, so an index into messages fits times too.
void fillTimes(std::vector<QVNotificationSection>& sections, const TimeFormatter& formatter) {
  for (auto& section : sections) {
    section.times.clear();
    section.times.reserve(section.messages.size());
    for (const auto& message : section.messages) {
      section.times.push_back(timeTextOf(formatter.text(double(message->iTime()))));
    }
  }
}

}  // namespace

double QVNotificationSections::startOfToday(double now) {
  // The clock of now, split into its fields: year, month, day, hour, minute, second.
  const auto fields = QVUtility::arrFromTimeString(TimeFormatter().text(now));
  // A field missing from the split text counts as 0 instead of reading past the end.
  auto field = [&](size_t i) { return i < fields.size() ? std::atoi(fields[i].c_str()) : 0; };
  // At 09:30:00 this takes off 9 * 3600 + 30 * 60 = 34200 seconds.
  return now - (field(3) * 3600 + field(4) * 60 + field(5));
}

int QVNotificationSections::daysFromTimeToStartOfToday(int64_t time, double startOfToday) {
  // Strictly later: a message stamped exactly at the start of today falls to the next line and
  // counts as 1.
  if (double(time) > startOfToday) return 0;
  return startOfToday - double(time) < double(kDaySeconds) ? 1 : 2;
}

int QVNotificationSections::daysFromTimeToNow(int64_t time, double now) {
  return daysFromTimeToStartOfToday(time, startOfToday(now));
}

std::vector<QVNotificationSection> QVNotificationSections::sortedDataFromArray(
    const std::vector<pf::Ref<QVNotification>>& messages, double now) {
  return sortedDataFromPersonArray(messages, now);
}

std::vector<QVNotificationSection> QVNotificationSections::sortedDataFromPersonArray(
    const std::vector<pf::Ref<QVNotification>>& messages, double now) {
  const double today = startOfToday(now);
  std::vector<QVNotificationSection> groups;
  // The group of each key by its place in `groups`: looking each message's
  // key up among all groups so far would grow with the square of the days.
  std::map<std::string, size_t> indexOfKey;
  for (const auto& message : messages) {
    if (!message) continue;
    pf::String key;
    switch (daysFromTimeToStartOfToday(message->iTime(), today)) {
      case 0: key = kToday; break;
      case 1: key = kYesterday; break;
      default: key = message->iDate(); break;
    }
    // emplace leaves a known key's index alone; for a new key the index is the place the push
    // below fills.
    auto [it, added] = indexOfKey.emplace(key.utf8(), groups.size());
    if (added) groups.push_back(QVNotificationSection{key, {}, {}});
    groups[it->second].messages.push_back(message);
  }
  auto rank = [](const pf::String& key) {
    if (key == pf::String(kToday)) return 0;
    return key == pf::String(kYesterday) ? 1 : 2;
  };
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
    if (rank(a.key) != rank(b.key)) return rank(a.key) < rank(b.key);
    // Older keys are compared as text, which is date order for "yyyy-MM-dd": "2014-03-08" comes
    // before "2014-03-01".
    return rank(a.key) == 2 && a.key.utf8() > b.key.utf8();
  });
  fillTimes(groups, TimeFormatter());
  return groups;
}

std::string QVNotificationSections::timeText(const QVNotification& message) {
  return timeTextOf(TimeFormatter().text(double(message.iTime())));
}
