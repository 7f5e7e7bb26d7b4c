// Dates as text and back, in a time zone, over ICU.
//
// pf::TimeZone names a zone ("Asia/Shanghai", "UTC", "GMT+08:00"); the
// default zone is the host's until setDefault() (tests fix one). A
// pf::DateFormatter takes the default zone when it is made, formats with an
// ICU pattern ("yyyyMMddHHmmssSSS", "yyyy-MM-dd,HH:mm:ss", "yyyy-MM-dd HH:mm")
// in the fixed en_US_POSIX locale, so digits and month names never depend
// on the user's language, and parses strictly: the whole text must match.
// A formatter may be shared between threads (one lock inside).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf {

namespace detail {
struct IcuZone;
struct IcuFormat;
}  // namespace detail

class TimeZone {
 public:
  // nullopt for a name ICU does not know.
  static std::optional<TimeZone> timeZoneWithName(const std::string& name);
  static TimeZone utc();
  static TimeZone defaultTimeZone();
  static void setDefault(const TimeZone& zone);
  // Back to the host's zone.
  static void resetDefault();

  const std::string& name() const { return name_; }
  // Offset from UTC at `date`, daylight saving included.
  int secondsFromGMT(Date date) const;
  friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.name_ == b.name_; }

 private:
  friend class DateFormatter;
  friend Date startOfDay(Date date, const TimeZone& zone);
  std::string name_;
  std::shared_ptr<const detail::IcuZone> zone_;
};

class DateFormatter : public Object {
 public:
  DateFormatter();
  ~DateFormatter() override;
  std::string className() const override { return "DateFormatter"; }

  const std::string& dateFormat() const { return pattern_; }
  void setDateFormat(const std::string& pattern);
  TimeZone timeZone() const;
  void setTimeZone(const TimeZone& zone);

  // "" when no pattern is set.
  std::string stringFromDate(Date date) const;
  // nullopt when the text does not match the pattern from start to end.
  std::optional<Date> dateFromString(const std::string& text) const;

 private:
  void rebuildLocked();

  mutable std::mutex mutex_;
  std::string pattern_;                                 // guarded by mutex_
  TimeZone zone_;                                       // guarded by mutex_
  std::unique_ptr<detail::IcuFormat> format_;  // guarded by mutex_
};

// The first moment of `date`'s calendar day in `zone` (midnight, or the
// first existing time where a clock change skips midnight).
Date startOfDay(Date date, const TimeZone& zone = TimeZone::defaultTimeZone());

}  // namespace pf
