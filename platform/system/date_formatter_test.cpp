/*
 * Checks formatting, strict parsing, daylight saving and the default zone against fixed instants.
 * The fixture sets Shanghai as the default before each test, so a formatter made without a zone
 * gives the same text on whatever host runs it. Tests that need another zone set it on the
 * formatter or pass it to startOfDay(), and the last one drops the override to reach the host's
 * zone.
 */
#include "platform/system/date_formatter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/core/object.h"

namespace pf {
namespace {

class DateFormatterTest : public ::testing::Test {
 protected:
  void SetUp() override { TimeZone::setDefault(*TimeZone::timeZoneWithName("Asia/Shanghai")); }
  void TearDown() override { TimeZone::resetDefault(); }
  static Ref<DateFormatter> formatter(const std::string& pattern) {
    auto f = make<DateFormatter>();
    f->setDateFormat(pattern);
    return f;
  }
};

TEST_F(DateFormatterTest, FormatsAndParsesTheReadersPatterns) {
  // Shanghai is eight hours ahead, so the expected texts already show 00:53:20 on the 14th.
  const Date instant(1400000000.123);  // 2014-05-13 16:53:20.123 UTC
  struct Case {
    const char* pattern;
    const char* text;
  };
  const Case cases[] = {
      {"yyyyMMddHHmmssSSS", "20140514005320123"},
      {"yyyy-MM-dd,HH:mm:ss", "2014-05-14,00:53:20"},
      {"yyyy-MM-dd HH:mm:ss", "2014-05-14 00:53:20"},
      {"yyyy-MM-dd HH:mm", "2014-05-14 00:53"},
      {"yyyy-MM-dd", "2014-05-14"},
      {"yy-MM-dd", "14-05-14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto f = formatter(c.pattern);
    EXPECT_EQ(f->stringFromDate(instant), c.text);
    const auto back = f->dateFromString(c.text);
    ASSERT_TRUE(back.has_value());
    // The texts are compared and not the instants, because most patterns drop part of the time:
    // "yyyy-MM-dd" parses back to midnight. The pattern with milliseconds recovers the instant
    // itself, as checked after the loop.
    EXPECT_EQ(f->stringFromDate(*back), c.text);
  }
  EXPECT_DOUBLE_EQ(formatter("yyyyMMddHHmmssSSS")->dateFromString("20140514005320123")
                       ->timeIntervalSince1970(),
                   1400000000.123);
}

TEST_F(DateFormatterTest, ParsingIsStrict) {
  const auto f = formatter("yyyy-MM-dd,HH:mm:ss");
  // These fail in different ways: empty, too short, text left over after a full match, fields out
  // of range, and no match at all.
  for (const char* bad : {"", "2014-05-14", "2014-05-14,00:53:20 trailing", "2014-13-40,99:00:00",
                          "yesterday"}) {
    EXPECT_FALSE(f->dateFromString(bad).has_value()) << bad;
  }
  EXPECT_EQ(make<DateFormatter>()->stringFromDate(Date(0)), "");  // no pattern yet
}

TEST_F(DateFormatterTest, TheZoneDecidesAndFollowsDaylightSaving) {
  const auto newYork = *TimeZone::timeZoneWithName("America/New_York");
  EXPECT_FALSE(TimeZone::timeZoneWithName("Mars/Olympus").has_value());
  auto f = formatter("yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(f->timeZone(), TimeZone::defaultTimeZone());  // taken when made
  f->setTimeZone(newYork);
  // 2014-03-09: clocks go from 02:00 EST straight to 03:00 EDT.
  const Date lastWinterSecond(1394348399);
  EXPECT_EQ(f->stringFromDate(lastWinterSecond), "2014-03-09 01:59:59");
  EXPECT_EQ(f->stringFromDate(Date(1394348400)), "2014-03-09 03:00:00");
  EXPECT_EQ(newYork.secondsFromGMT(lastWinterSecond), -5 * 3600);
  EXPECT_EQ(newYork.secondsFromGMT(Date(1394348400)), -4 * 3600);
  EXPECT_FALSE(f->dateFromString("2014-03-09 02:30:00").has_value());  // no such time
  EXPECT_EQ(f->dateFromString("2014-03-09 03:00:00")->timeIntervalSince1970(), 1394348400);

  // The day of the change is 23 hours long; the day it ends, 25.
  EXPECT_EQ(startOfDay(Date(1394400000), newYork).timeIntervalSince1970(), 1394341200);
  EXPECT_EQ(startOfDay(Date(1394470000), newYork).timeIntervalSince1970(), 1394341200 + 23 * 3600);
  EXPECT_EQ(startOfDay(Date(1414947600), newYork).timeIntervalSince1970(), 1414900800);
  EXPECT_EQ(startOfDay(Date(1415034000), newYork).timeIntervalSince1970(), 1414900800 + 25 * 3600);
  // Where the change skips midnight, the day starts at 01:00.
  const auto saoPaulo = *TimeZone::timeZoneWithName("America/Sao_Paulo");
  auto local = formatter("yyyy-MM-dd HH:mm");
  local->setTimeZone(saoPaulo);
  EXPECT_EQ(local->stringFromDate(startOfDay(Date(1413720000), saoPaulo)), "2014-10-19 01:00");
  // The default zone: Shanghai, no daylight saving.
  EXPECT_EQ(startOfDay(Date(1400000000.123)).timeIntervalSince1970(), 1400000000 - 53 * 60 - 20);
}

TEST_F(DateFormatterTest, TheHostZoneFollowsTZ) {
  // The override from SetUp would win over TZ, so it has to go first.
  TimeZone::resetDefault();
  const char* before = std::getenv("TZ");
  // Copied into a string because the setenv() calls below may invalidate the pointer from
  // getenv().
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  // Tokyo comes up again after New York to show that the cached host zone is replaced whenever TZ
  // differs from the value it was detected for.
  for (const char* name : {"Asia/Tokyo", "America/New_York", "Asia/Tokyo"}) {
    setenv("TZ", name, 1);
    tzset();
    EXPECT_EQ(TimeZone::defaultTimeZone().name(), name);
    EXPECT_EQ(make<DateFormatter>()->timeZone().name(), name);
  }
  // An unset TZ is not the same as an empty one, so the variable is removed if it was not there
  // before.
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace pf
