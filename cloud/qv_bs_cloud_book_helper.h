// QVBSCloudBookHelper: the rules of a borrowed book's period, shared by the
// cloud shelf and the shelf's cells. Times are seconds since 1970, "now" is
// pf::Date::now(). Class methods only; any thread.
#pragma once

#include <string>

class QVBSCloudBookHelper {
 public:
  // Starts below this are no borrowing time at all (unset or damaged rows).
  static constexpr double kMinimumBorrowCreateTime = 100000;

  // YES when now is at or past start + duration.
  static bool isBorrowExpiredWithCreateDate_borrowDuration(double createDate, double borrowDuration);

  // The remaining time as the shelf shows it: "" for a start below
  // kMinimumBorrowCreateTime; otherwise, with now raised to the start when it
  // is earlier and R = start + duration - now: "已过期" when R is not above 0,
  // "剩余%d天到期" with the whole days of R above a day, "剩余%d小时到期" with
  // the whole hours of R when there is at least one and R is not exactly an
  // hour, "1小时内过期" for R above 600 up to 3600, else "即将过期".
  static std::string expiredTimeStringWithBorrowCreateTime_borrowDuration(double createTime,
                                                                          double borrowDuration);
};
