/*
 * Wraps ICU to turn dates into text and back in a chosen time zone. A TimeZone shares an immutable
 * ICU zone between its copies; a DateFormatter builds an ICU format from its pattern and zone, and
 * rebuilds it when either changes. The default zone is the override if one is set, otherwise the
 * host's, cached by the value of TZ. ICU counts milliseconds and Date counts seconds, so values
 * are scaled at each crossing.
 */
#include "platform/system/date_formatter.h"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>

#include "platform/core/logger.h"

namespace pf {
namespace detail {

// The header only declares this struct and the next, which keeps ICU's headers out of the files
// that include it.
struct IcuZone {
  std::unique_ptr<icu::TimeZone> zone;
};

struct IcuFormat {
  std::unique_ptr<icu::SimpleDateFormat> format;
};

}  // namespace detail

namespace {

std::mutex& defaultMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<TimeZone>& defaultOverride() {  // guarded by defaultMutex()
  static auto* zone = new std::optional<TimeZone>();
  return *zone;
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

UDate toUDate(Date date) { return date.timeIntervalSince1970() * 1000.0; }

}  // namespace

std::optional<TimeZone> TimeZone::timeZoneWithName(const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto icuZone = std::make_shared<detail::IcuZone>();
  icuZone->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
  // ICU does not return null for an unknown name but its "unknown" zone, so that has to be
  // compared for. The name is then kept as the caller wrote it, and equality compares names: two
  // aliases of one zone are not equal.
  if (!icuZone->zone || *icuZone->zone == icu::TimeZone::getUnknown()) return std::nullopt;
  TimeZone zone;
  zone.name_ = name;
  zone.zone_ = std::move(icuZone);
  return zone;
}

TimeZone TimeZone::utc() { return *timeZoneWithName("UTC"); }

TimeZone TimeZone::defaultTimeZone() {
  // Detecting the host's zone reads the zone files every time (a list of
  // ten thousand dates spent a third of its time there): it is detected
  // once for each value of TZ, which is what names it when it changes.
  struct Host {
    std::optional<std::string> tz;
    std::optional<TimeZone> zone;
  };
  static auto* host = new Host();  // guarded by defaultMutex()
  const char* env = std::getenv("TZ");
  const std::optional<std::string> tz = env ? std::optional<std::string>(env) : std::nullopt;
  {
    // The lock is released before the slow detection below. Two threads may then both detect the
    // zone; each stores a complete result under the lock, and the later one stays.
    std::lock_guard<std::mutex> lock(defaultMutex());
    if (defaultOverride()) return *defaultOverride();
    if (host->zone && host->tz == tz) return *host->zone;
  }
  std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  if (detected) detected->getID(id);
  // Falls back to UTC when the host's zone cannot be detected or has a name ICU does not know.
  TimeZone zone = timeZoneWithName(toUtf8(id)).value_or(utc());
  std::lock_guard<std::mutex> lock(defaultMutex());
  host->tz = tz;
  host->zone = zone;
  return zone;
}

void TimeZone::setDefault(const TimeZone& zone) {
  std::lock_guard<std::mutex> lock(defaultMutex());
  defaultOverride() = zone;
}

void TimeZone::resetDefault() {
  std::lock_guard<std::mutex> lock(defaultMutex());
  defaultOverride().reset();
}

int TimeZone::secondsFromGMT(Date date) const {
  if (!zone_) return 0;
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The false says that the date is in UTC, not local time. The offsets come in milliseconds: New
  // York in summer gives -18000000 and 3600000, together -14400 seconds.
  zone_->zone->getOffset(toUDate(date), false, raw, dst, status);
  return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

DateFormatter::DateFormatter() : zone_(TimeZone::defaultTimeZone()) {}

DateFormatter::~DateFormatter() = default;

// Call with mutex_ held. The old format is dropped first, so after an empty or unusable pattern
// format_ stays null; formatting then gives "" and parsing nullopt.
void DateFormatter::rebuildLocked() {
  format_.reset();
  if (pattern_.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern_),
                                                        icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) {
    logWarning("pf.date", "unusable date pattern \"%@\": %s", pattern_, u_errorName(status));
    return;
  }
  // A lenient format would roll month 13 over into the next year instead of failing.
  format->setLenient(false);
  // setTimeZone() copies the zone, so the shared one stays untouched.
  if (zone_.zone_) format->setTimeZone(*zone_.zone_->zone);
  format_ = std::make_unique<detail::IcuFormat>();
  format_->format = std::move(format);
}

void DateFormatter::setDateFormat(const std::string& pattern) {
  std::lock_guard<std::mutex> lock(mutex_);
  pattern_ = pattern;
  rebuildLocked();
}

TimeZone DateFormatter::timeZone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return zone_;
}

void DateFormatter::setTimeZone(const TimeZone& zone) {
  std::lock_guard<std::mutex> lock(mutex_);
  zone_ = zone;
  rebuildLocked();
}

std::string DateFormatter::stringFromDate(Date date) const {
  // Needed although the method is const: an ICU format works on an internal calendar and must not
  // be used by two threads at once.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!format_ || !std::isfinite(date.timeIntervalSince1970())) return "";
  icu::UnicodeString text;
  format_->format->format(toUDate(date), text);
  return toUtf8(text);
}

std::optional<Date> DateFormatter::dateFromString(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!format_ || text.empty()) return std::nullopt;
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  icu::ParsePosition position(0);
  const UDate parsed = format_->format->parse(input, position);
  // parse() is content with a matching beginning. In "2014-05-14,00:53:20 trailing" it stops at
  // index 19, short of the length, so the text is refused.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  return Date(parsed / 1000.0);
}

Date startOfDay(Date date, const TimeZone& zone) {
  if (!zone.zone_) return date;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(zone.zone_->zone->clone(), icu::Locale("en_US_POSIX"), status));
  if (U_FAILURE(status)) return date;
  calendar->setTime(toUDate(date), status);
  const int32_t year = calendar->get(UCAL_YEAR, status);
  const int32_t month = calendar->get(UCAL_MONTH, status);
  const int32_t day = calendar->get(UCAL_DATE, status);
  // set() with six fields leaves the milliseconds alone. Without clear() the fraction of the
  // original time would survive into the result.
  calendar->clear();
  // A lenient calendar moves a midnight that the clock skips forward to the
  // first time that exists.
  calendar->set(year, month, day, 0, 0, 0);
  const UDate start = calendar->getTime(status);
  return U_SUCCESS(status) ? Date(start / 1000.0) : date;
}

}  // namespace pf
