/*
 * Divides the remaining seconds by the length of the unit and leaves the rounding to one shared
 * helper.
 */
#include "app/screens/qv_borrow_time_left.h"

#include <climits>
#include <cmath>

namespace {

int nearestWhole(double units) {
  if (!(units > 0)) return 0;  // NaN too
  const double rounded = std::floor(units + 0.5);
  // The limit is checked before the cast, because converting a double beyond int's range is
  // undefined.
  return rounded >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(rounded);
}

}  // namespace

int QVBorrowTimeLeft::days(double remainingSeconds) { return nearestWhole(remainingSeconds / 86400); }

int QVBorrowTimeLeft::hours(double remainingSeconds) { return nearestWhole(remainingSeconds / 3600); }

int QVBorrowTimeLeft::minutes(double remainingSeconds) { return nearestWhole(remainingSeconds / 60); }
