/*
 * Checks the day classes, the grouping and the row times against the harness's clock, which stands
 * at 09:30 on 2014-03-10 until a test advances it. Messages are built from dictionaries with a
 * title and a created time, placed by offsets from the start of that day. The helpers reduce
 * sections to their keys and titles, so an expectation reads as plain lists of strings.
 */
#include "personal/qv_notification_sections.h"

#include <gtest/gtest.h>

#include "foundation/qv_utility.h"
#include "model/model_classes.h"
#include "platform/testing/platform_test.h"

namespace {

class NotificationSectionsTest : public pf::testing::PlatformTest {
 protected:
  // The model classes are registered after the base set-up and before a test body makes its first
  // record.
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
  }
  // 2014-03-10 00:00:00 in the harness's time zone.
  static constexpr int64_t kStartOfToday = int64_t(kStartTime) - (9 * 3600 + 30 * 60);
  static constexpr int64_t kDay = 86400;

  // Reads the harness's clock at each call, so a test that advances it gets the new day.
  static double clock() { return now().timeIntervalSince1970(); }
  static pf::Ref<QVNotification> message(const std::string& title, int64_t time) {
    return QVNotification::notificationWithInfo(pf::Dictionary{{"title", pf::String(title)}, {"createdTime", time}});
  }
  static std::vector<std::string> keys(const std::vector<QVNotificationSection>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) out.push_back(s.key.utf8());
    return out;
  }
  static std::vector<std::string> titles(const QVNotificationSection& section) {
    std::vector<std::string> out;
    for (const auto& m : section.messages) out.push_back(m->iTitle().utf8());
    return out;
  }
};

// Walks both borders of yesterday: the start of today itself is class 1 and one second later is
// class 0; one second less than a day before it is still 1, and a full day before it is 2.
TEST_F(NotificationSectionsTest, DayClassesAroundTheStartOfToday) {
  struct Case {
    int64_t time;
    int expected;
  };
  for (const Case& c : {Case{kStartOfToday + 1, 0}, Case{int64_t(kStartTime), 0}, Case{kStartOfToday + kDay + 5, 0},
                        Case{kStartOfToday, 1}, Case{kStartOfToday - kDay + 1, 1}, Case{kStartOfToday - kDay, 2},
                        Case{kStartOfToday - 9 * kDay, 2}, Case{0, 2}}) {
    // Names the failing time in the output, as the cases share one expectation.
    SCOPED_TRACE(c.time);
    EXPECT_EQ(QVNotificationSections::daysFromTimeToNow(c.time, clock()), c.expected);
  }
}

TEST_F(NotificationSectionsTest, PublicGroupsAreRealDaysInListOrderWithTheirTimes) {
  // Yesterday at half past eleven at night, today, three and five days ago
  // and nine days ago (03-01), a message of tomorrow.
  const std::vector<pf::Ref<QVNotification>> list = {
      message("late", kStartOfToday - 1800),          message("morning", kStartOfToday + 8 * 3600 + 15 * 60),
      message("old", kStartOfToday - 3 * kDay + 3600), message("first", kStartOfToday - 9 * kDay + 36000),
      message("older", kStartOfToday - 5 * kDay + 60), message("tomorrow", kStartOfToday + kDay + 60)};
  const auto sections = QVNotificationSections::sortedDataFromArray(list, clock());
  // ASSERT rather than EXPECT, because the lines below index into the sections and need all five
  // to exist.
  ASSERT_EQ(keys(sections), (std::vector<std::string>{"今天", "昨天", "2014-03-07", "2014-03-05", "2014-03-01"}));
  EXPECT_EQ(titles(sections[0]), (std::vector<std::string>{"morning", "tomorrow"}));
  EXPECT_EQ(titles(sections[4]), std::vector<std::string>{"first"});
  EXPECT_EQ(QVNotificationSections::timeText(*sections[0].messages[0]), "08:15");
  // 1800 seconds before midnight is 23:30 of the day before.
  EXPECT_EQ(QVNotificationSections::timeText(*sections[1].messages[0]), "23:30");
  // Under its day's header an old message shows its time of day too.
  EXPECT_EQ(QVNotificationSections::timeText(*sections[2].messages[0]), "01:00");
  // The times the rows show, made with the grouping.
  EXPECT_EQ(sections[0].times, (std::vector<std::string>{"08:15", "00:01"}));
  EXPECT_EQ(sections[1].times, std::vector<std::string>{"23:30"});
  // 36000 seconds after the start of its day is ten o'clock.
  EXPECT_EQ(sections[4].times, std::vector<std::string>{"10:00"});
}

// The list is out of day order on purpose: the groups must be sorted, while the messages inside a
// group keep the order they came in.
TEST_F(NotificationSectionsTest, PersonalGroupsByDayNewestFirstWithTomorrowUnderToday) {
  const std::vector<pf::Ref<QVNotification>> list = {
      message("nine", kStartOfToday - 9 * kDay + 100), message("yesterday", kStartOfToday - 100),
      message("today", kStartOfToday + 100),          message("two", kStartOfToday - 2 * kDay + 100),
      message("tomorrow", kStartOfToday + kDay + 100), message("today2", kStartOfToday + 200)};
  const auto sections = QVNotificationSections::sortedDataFromPersonArray(list, clock());
  ASSERT_EQ(keys(sections), (std::vector<std::string>{"今天", "昨天", "2014-03-08", "2014-03-01"}));
  // One "今天" group, in list order, holding the message of tomorrow too.
  EXPECT_EQ(titles(sections[0]), (std::vector<std::string>{"today", "tomorrow", "today2"}));
  // Every personal row shows its hours and minutes, old days too.
  EXPECT_EQ(QVNotificationSections::timeText(*sections[3].messages[0]), "00:01");
  // Seconds are cut off, not rounded: 100 seconds after midnight is 00:01:40 and shows 00:01, 200
  // seconds is 00:03:20 and shows 00:03.
  EXPECT_EQ(sections[0].times, (std::vector<std::string>{"00:01", "00:01", "00:03"}));
  EXPECT_EQ(sections[3].times, std::vector<std::string>{"00:01"});
}

// One message sent at 01:00 changes its header as the clock moves on. After one day it lies 82800
// seconds before the new start of today, less than 86400, so it is yesterday; after two days it
// lies 169200 before and goes under its date.
TEST_F(NotificationSectionsTest, TheClassesFollowTheClock) {
  const std::vector<pf::Ref<QVNotification>> list = {message("today", kStartOfToday + 3600)};
  EXPECT_EQ(keys(QVNotificationSections::sortedDataFromPersonArray(list, clock())), std::vector<std::string>{"今天"});
  advance(kDay);
  EXPECT_EQ(keys(QVNotificationSections::sortedDataFromPersonArray(list, clock())), std::vector<std::string>{"昨天"});
  advance(kDay);
  EXPECT_EQ(keys(QVNotificationSections::sortedDataFromPersonArray(list, clock())),
            std::vector<std::string>{"2014-03-10"});
  // The public grouping has to give the same header as the personal one.
  EXPECT_EQ(keys(QVNotificationSections::sortedDataFromArray(list, clock())), std::vector<std::string>{"2014-03-10"});
}

}  // namespace
