/*
 * Turns a book's marks into timeline rows in one pass from newest to oldest, so
 * QVTraceRowsForMarks needs them as QVTraceSortMarks leaves them. Times go through usableTime
 * before they are compared or dated; dayIn then shifts them into the zone and civilFromDays splits
 * the day count into a date.
 */
#include "personal/qv_trace_rows.h"

#include <algorithm>
#include <cmath>

#include "platform/core/format.h"
#include "platform/system/date_formatter.h"

namespace {

// About ±30,000 years: every day in between has a calendar date, and the
// sums below stay far inside 64 bits.
constexpr double kReach = 1e12;

double usableTime(double seconds) { return std::isfinite(seconds) && std::fabs(seconds) < kReach ? seconds : 0; }

// The proleptic Gregorian date of a count of days since 1970-01-01.
QVTraceDay civilFromDays(int64_t z) {
  // Counting from 1 March of year 0 puts the leap day at the end of a year, so one formula gives
  // the months. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which is 1
  // January, and the correction for January and February makes the year 1970.
  z += 719468;
  // Rounds down for negative counts too; plain division would round toward zero and make doe
  // negative.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return QVTraceDay{unsigned(y), unsigned(m), unsigned(d)};
}

QVTraceDay dayIn(double seconds, const pf::TimeZone& zone) {
  const double t = usableTime(seconds);
  const double local = t + zone.secondsFromGMT(pf::Date(t));
  // Rounding down keeps times before 1970 on their own day: in UTC, -1 second gives day -1, 31
  // December 1969, where a bare cast would give day 0.
  return civilFromDays(int64_t(std::floor(local / 86400)));
}

}  // namespace

QVTraceNotesGroup::QVTraceNotesGroup() {
  buff_.reserve(kCapacity);
  notes_.reserve(kCapacity);
  marks_.reserve(kCapacity);
}

void QVTraceNotesGroup::addMark(const pf::Ref<QVBookMark>& mark) {
  addObject(mark);
  (mark->type() == QVBookMark::kTypeBookmark ? marks_ : notes_).push_back(mark);
}

QVTraceDay QVTraceDayOf(double secondsSince1970) {
  return dayIn(secondsSince1970, pf::TimeZone::defaultTimeZone());
}

pf::String QVTraceBeginText(const QVTraceDay& day) {
  return pf::format("%u-%u-%u 您开始阅读本书", day.year, day.month, day.day);
}

pf::String QVTraceFinishText(const QVTraceDay& day) {
  return pf::format("%u-%u-%u 您读完了此书", day.year, day.month, day.day);
}

void QVTraceSortMarks(std::vector<pf::Ref<QVBookMark>>& marks) {
  // usableTime keeps this a strict weak ordering, which NaN would break; marks equal in all three
  // keys stay in their given order.
  std::stable_sort(marks.begin(), marks.end(), [](const pf::Ref<QVBookMark>& a, const pf::Ref<QVBookMark>& b) {
    const double ta = usableTime(a->addTime());
    const double tb = usableTime(b->addTime());
    if (ta != tb) return ta > tb;
    if (a->chapterIndex() != b->chapterIndex()) return a->chapterIndex() < b->chapterIndex();
    return a->elementStartIndex() > b->elementStartIndex();
  });
}

QVTraceRows QVTraceRowsForMarks(const QVEBook& book, const std::vector<pf::Ref<QVBookMark>>& marks, double now) {
  const pf::TimeZone zone = pf::TimeZone::defaultTimeZone();
  const double firstRead = usableTime(book.firstReadTime());
  const double finished = usableTime(book.readFinishedTime());

  auto milestone = pf::make<QVTraceMilestoneModel>();
  milestone->setType(QVTraceMilestoneModel::kTypeBegin);
  // Without a first reading time the oldest mark stands in for it, and with
  // no mark at all the day the trace is looked at.
  milestone->setText(QVTraceBeginText(dayIn(marks.empty() ? now : marks.back()->addTime(), zone)));

  QVTraceRows rows;
  rows.reserve(marks.size() + marks.size() / 4 + 3);
  pf::Ref<QVTraceNotesGroup> group;
  QVTraceDay current;
  bool finishRowMade = false;
  for (const auto& mark : marks) {
    const double added = usableTime(mark->addTime());
    const QVTraceDay day = dayIn(added, zone);
    if (!group) {
      group = pf::make<QVTraceNotesGroup>();
      rows.push_back(group);
      current = day;
    }
    // The finish can split a day: finished at 12:00 with marks at 13:00 and 9:00 gives day row,
    // mark, finish row, day row, mark.
    if (!finishRowMade && finished != 0 && finished > added) {
      // The first mark made before the book was finished: the finish row
      // goes above it, and a day row of its own under the finish row.
      if (group->count() == 0) {
        // Empty only when the newest mark is already older than the finish. Its day row was just
        // pushed and is still last, so it comes off and goes back in under the finish row.
        rows.pop_back();
      } else {
        group = pf::make<QVTraceNotesGroup>();
      }
      auto end = pf::make<QVTimelineEndGroup>();
      end->setText(QVTraceFinishText(dayIn(finished, zone)));
      rows.push_back(end);
      finishRowMade = true;
      group->setHasFinished(true);
      rows.push_back(group);
      current = day;
    } else if (!(day == current)) {
      group = pf::make<QVTraceNotesGroup>();
      rows.push_back(group);
      current = day;
    }
    group->addMark(mark);
    rows.push_back(mark);
  }
  // No mark is older than the finish, or there are none: the finish row lands right above the
  // begin row and no day row is flagged.
  if (!finishRowMade && finished != 0) {
    auto end = pf::make<QVTimelineEndGroup>();
    end->setText(QVTraceFinishText(dayIn(finished, zone)));
    rows.push_back(end);
  }
  if (firstRead != 0) milestone->setText(QVTraceBeginText(dayIn(firstRead, zone)));
  milestone->setHasMarks(!marks.empty());
  rows.push_back(milestone);
  return rows;
}
