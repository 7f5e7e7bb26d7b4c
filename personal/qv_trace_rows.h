// The rows of a book's reading trace: the timeline under the progress circle,
// built from the marks the reader stored for the book.
//
// From the top the rows read: one day row (QVTraceNotesGroup) for each day
// with marks, each followed by its marks (QVBookMark rows), newest first; the
// finish row (QVTimelineEndGroup) before the first mark made before the book
// was finished, and the day row after it flagged hasFinished; the begin row
// (QVTraceMilestoneModel) last. A row's kind is told by its class, the end
// group before the day group it derives from.
//
// Days are the calendar days of the default time zone. Plain records, built
// and read on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "model/qv_book_mark.h"
#include "model/qv_ebook.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"

// The begin row (type 0); a type-1 milestone would stand for the end.
class QVTraceMilestoneModel : public pf::Object {
 public:
  enum Type : uint32_t { kTypeBegin = 0, kTypeEnd = 1 };

  std::string className() const override { return "QVTraceMilestoneModel"; }

  uint32_t type() const { return type_; }
  void setType(uint32_t type) { type_ = type; }
  const pf::String& text() const { return text_; }
  void setText(const pf::String& text) { text_ = text; }
  // Whether the book has at least one mark.
  bool hasMarks() const { return hasMarks_; }
  void setHasMarks(bool has) { hasMarks_ = has; }

 private:
  uint32_t type_ = kTypeBegin;
  pf::String text_;
  bool hasMarks_ = false;
};

// A day row and the marks under it.
class QVTraceNotesGroup : public pf::Object {
 public:
  static constexpr size_t kCapacity = 12;

  QVTraceNotesGroup();
  std::string className() const override { return "QVTraceNotesGroup"; }

  // Appends to buff only.
  void addObject(const pf::Ref<QVBookMark>& mark) { buff_.push_back(mark); }
  pf::Ref<QVBookMark> lastObject() const { return buff_.empty() ? nullptr : buff_.back(); }
  size_t count() const { return buff_.size(); }
  // addObject, then the mark goes to marks (a bookmark) or to notes.
  void addMark(const pf::Ref<QVBookMark>& mark);

  // Every mark of the group, in the order added.
  const std::vector<pf::Ref<QVBookMark>>& buff() const { return buff_; }
  // Notes and underlines.
  const std::vector<pf::Ref<QVBookMark>>& notes() const { return notes_; }
  // Bookmarks.
  const std::vector<pf::Ref<QVBookMark>>& marks() const { return marks_; }
  // Empty for a day row; the finish line for an end row.
  const pf::String& text() const { return text_; }
  void setText(const pf::String& text) { text_ = text; }
  // The day row that comes right after the finish row.
  bool hasFinished() const { return hasFinished_; }
  void setHasFinished(bool finished) { hasFinished_ = finished; }

 private:
  std::vector<pf::Ref<QVBookMark>> buff_;
  std::vector<pf::Ref<QVBookMark>> notes_;
  std::vector<pf::Ref<QVBookMark>> marks_;
  pf::String text_;
  bool hasFinished_ = false;
};

// The finish row: "<day> 您读完了此书".
class QVTimelineEndGroup : public QVTraceNotesGroup {
 public:
  std::string className() const override { return "QVTimelineEndGroup"; }
};

// A calendar day in the default time zone.
struct QVTraceDay {
  unsigned year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  bool operator==(const QVTraceDay&) const = default;
};
// A time that is not a number or out of any calendar's reach counts as 0.
QVTraceDay QVTraceDayOf(double secondsSince1970);

using QVTraceRows = std::vector<pf::Ref<pf::Object>>;

// The order the rows are built in: newest addTime first, marks of one time
// by place (chapter up, start in the chapter down). A damaged time that is
// not a number sorts as 0, oldest.
void QVTraceSortMarks(std::vector<pf::Ref<QVBookMark>>& marks);

// The rows for `marks` as QVTraceSortMarks leaves them. The begin date is
// the book's firstReadTime; without one, the day of the oldest mark, and for
// a book without marks the day of `now`.
QVTraceRows QVTraceRowsForMarks(const QVEBook& book, const std::vector<pf::Ref<QVBookMark>>& marks,
                                double now);

// The texts of the begin and the finish row for a day.
pf::String QVTraceBeginText(const QVTraceDay& day);
pf::String QVTraceFinishText(const QVTraceDay& day);
