// QVBorrowTimeLeft: the whole days, hours and minutes left of a borrowing,
// as every screen that shows them counts them.
//
// The book detail, the shelf and the cloud shelf word the time left each in
// their own way ("还剩30天", "剩余30天到期"), but the number is always this
// one, so that one borrowing reads the same everywhere: the nearest whole
// unit, a half rounding up. A thirty-day borrowing taken a moment ago reads
// thirty days, not twenty-nine.
//
// A remaining time that is not a positive finite number counts 0; a count
// too large for an int stops at INT_MAX (a damaged figure, not a borrowing).
#pragma once

class QVBorrowTimeLeft {
 public:
  static int days(double remainingSeconds);
  static int hours(double remainingSeconds);
  static int minutes(double remainingSeconds);
};
