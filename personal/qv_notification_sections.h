// How the message lists are grouped by day and what time each row shows.
// Plain functions over the records, so the screen only wires them to its
// tables. Days are those of the device's time zone.
//
// A grouping reads the clock once and formats with one formatter for the
// whole list: the screen groups once per reply and keeps the result, so a
// row coming into view costs no date work at all.
#pragma once

#include <string>
#include <vector>

#include "model/qv_notification.h"
#include "platform/core/pf_string.h"

struct QVNotificationSection {
  pf::String key;  // the header: "今天", "昨天" or a day "yyyy-MM-dd"
  std::vector<pf::Ref<QVNotification>> messages;
  // What each message's row shows as its time (timeText), in the same
  // order: formatted once with the grouping, not each time a row shows.
  std::vector<std::string> times;
};

class QVNotificationSections {
 public:
  static constexpr const char* kToday = "今天";
  static constexpr const char* kYesterday = "昨天";

  // 0 for a time after the start of today (today, or later), 1 for one less
  // than a day before it, 2 for anything older; `now` in seconds since 1970.
  static int daysFromTimeToNow(int64_t time, double now);

  // Both lists by day: "今天" (today and any later day), "昨天", then one
  // group per older day under its date, newest day first; each in list
  // order. An old message is never put under a day it was not sent on.
  static std::vector<QVNotificationSection> sortedDataFromArray(
      const std::vector<pf::Ref<QVNotification>>& messages, double now);
  static std::vector<QVNotificationSection> sortedDataFromPersonArray(
      const std::vector<pf::Ref<QVNotification>>& messages, double now);

  // What a row shows as its time, under its day's header: the hours and
  // minutes ("HH:mm").
  static std::string timeText(const QVNotification& message);

  // The start of the day of `now` (seconds since 1970), in the device's
  // time zone, as daysFromTimeToNow counts it.
  static double startOfToday(double now);
  // daysFromTimeToNow against a start of today already worked out.
  static int daysFromTimeToStartOfToday(int64_t time, double startOfToday);
};
