#include "cloud/qv_bs_cloud_book_helper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/platform_test.h"

namespace {

class QVBSCloudBookHelperTest : public pf::testing::PlatformTest {};

constexpr double kHour = 3600;

// Starts and durations relative to now on the virtual clock (the fixture's
// start time plus the clock's time).
TEST_F(QVBSCloudBookHelperTest, RemainingTimeText) {
  advance(5000);  // the clock's own time counts too
  const double now = PlatformTest::now().timeIntervalSince1970();
  struct Case {
    const char* name;
    double start;  // absolute
    double duration;
    const char* text;
    bool expired;
  };
  const Case cases[] = {
      {"a start below 100000 is no borrowing time", 99999, 30 * 24 * kHour, "", true},
      {"NaN start", std::nan(""), kHour, "", false},
      {"ended a while ago", now - 10 * kHour, 5 * kHour, "已过期", true},
      {"ends exactly now", now - kHour, kHour, "已过期", true},
      {"25 hours left", now, 25 * kHour, "剩余1天到期", false},
      {"exactly a day left counts in hours", now - kHour, 25 * kHour, "剩余24小时到期", false},
      {"5 hours left", now - 2 * kHour, 7 * kHour, "剩余5小时到期", false},
      {"2 hours left", now - 100, 2 * kHour + 100, "剩余2小时到期", false},
      {"just under 2 hours shows 1 hour", now, 2 * kHour - 1, "剩余1小时到期", false},
      {"exactly 3600 s", now - 50, kHour + 50, "1小时内过期", false},
      {"601 s", now, 601, "1小时内过期", false},
      {"600 s", now, 600, "即将过期", false},
      {"1 s", now, 1, "即将过期", false},
      {"a start in the future counts the whole duration", now + 3 * kHour, 2 * kHour, "剩余2小时到期",
       false},
      {"a long loan in whole days", now - 1, 10 * 24 * kHour + kHour + 1, "剩余10天到期", false},
      {"a damaged huge duration does not overflow", now, 1e300, "剩余2147483647天到期", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(c.start, c.duration),
              c.text)
        << c.name;
    EXPECT_EQ(QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(c.start, c.duration), c.expired)
        << c.name;
  }
}

TEST_F(QVBSCloudBookHelperTest, ExpiryFollowsTheClock) {
  const double start = PlatformTest::now().timeIntervalSince1970();
  EXPECT_FALSE(QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(start, 601));
  EXPECT_EQ(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(start, 601), "1小时内过期");
  advance(1);
  EXPECT_EQ(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(start, 601), "即将过期");
  advance(600);
  EXPECT_TRUE(QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(start, 601));
  EXPECT_EQ(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(start, 601), "已过期");
}

}  // namespace
