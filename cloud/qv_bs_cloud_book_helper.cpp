#include "cloud/qv_bs_cloud_book_helper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/value.h"

namespace {

constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;
constexpr double kSoon = 600;

double nowSeconds() { return pf::Date::now().timeIntervalSince1970(); }

}  // namespace

bool QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(double createDate,
                                                                      double borrowDuration) {
  return nowSeconds() >= createDate + borrowDuration;
}

std::string QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(
    double createTime, double borrowDuration) {
  // NaN fails this test too, so a damaged row shows no time rather than a
  // made-up one.
  if (!(createTime >= kMinimumBorrowCreateTime)) return "";
  // A start in the future (a clock set back) counts the whole period.
  const double now = std::max(nowSeconds(), createTime);
  const double remaining = createTime + borrowDuration - now;
  if (!(remaining > 0)) return "已过期";
  // Whole days and hours as the "%d" of the text; a damaged duration stops
  // at the largest such number.
  constexpr double kMaxShown = std::numeric_limits<int>::max();
  if (remaining > kDay) return "剩余" + std::to_string(static_cast<int>(std::min(remaining / kDay, kMaxShown))) + "天到期";
  const int hours = static_cast<int>(std::min(remaining / kHour, kMaxShown));
  if (hours >= 1 && remaining != kHour) return "剩余" + std::to_string(hours) + "小时到期";
  if (remaining > kSoon && remaining <= kHour) return "1小时内过期";
  return "即将过期";
}
