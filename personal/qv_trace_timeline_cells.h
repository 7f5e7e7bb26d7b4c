// The rows of the reading trace's timeline, and the header above it.
//
// The timeline is one vertical line at x = kLineX that runs through every
// row: each cell draws its own part of it from edge to edge, an icon sitting
// on it. A part above the icon shows only when a row stands above (the first
// row of the timeline starts at its icon); the begin row, the last, has no
// part below its icon.
//
//   QVTraceTimelineBeginEndCell  the begin row (44 points) and the finish
//                                row (56 points)
//   QVTraceTimelineContentCell   one bookmark, note or underline in a
//                                bordered panel (79 points)
//   QVTraceTimelineHeader        a day row with its date and counts (56
//                                points), and without a date the header of
//                                the timeline section (44 points)
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "ui/qv_border_view.h"

namespace qv_trace {
// Where the timeline runs, and how wide.
inline constexpr double kLineX = 28;
inline constexpr double kLineWidth = 2;
// Where a row's text starts.
inline constexpr double kTextX = 48;
}  // namespace qv_trace

class QVTraceTimelineBeginEndCell : public pf::ui::TableViewCell {
 public:
  std::string className() const override { return "QVTraceTimelineBeginEndCell"; }
  // `finishRow` gives the finish row's look: its line goes on below the icon.
  static pf::Ref<QVTraceTimelineBeginEndCell> cellWithReuseIdentifier(const std::string& identifier, bool finishRow);
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  void layoutSubviews() override;

  // The upper line shows exactly when hasMarks is set.
  void updateCell();

  const pf::Ref<pf::ui::ImageView>& beginIcon() const { return beginIcon_; }
  const pf::Ref<pf::ui::ImageView>& endIcon() const { return endIcon_; }
  const pf::Ref<pf::ui::Label>& stringLabel() const { return stringLabel_; }
  const pf::Ref<pf::ui::View>& upperLine() const { return upperLine_; }
  const pf::Ref<pf::ui::View>& downLine() const { return downLine_; }
  bool hasMarks() const { return hasMarks_; }
  void setHasMarks(bool has) { hasMarks_ = has; }

 private:
  pf::Ref<pf::ui::ImageView> beginIcon_;
  pf::Ref<pf::ui::ImageView> endIcon_;
  pf::Ref<pf::ui::Label> stringLabel_;
  pf::Ref<pf::ui::View> upperLine_;
  pf::Ref<pf::ui::View> downLine_;
  bool hasMarks_ = false;
};

class QVTraceTimelineContentCell : public pf::ui::TableViewCell {
 public:
  enum ContentType : int { kTypeNone = -1, kTypeBookmark = 1, kTypeNote = 2, kTypeUnderline = 3 };

  std::string className() const override { return "QVTraceTimelineContentCell"; }
  static pf::Ref<QVTraceTimelineContentCell> cellWithReuseIdentifier(const std::string& identifier);
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  void layoutSubviews() override;

  int contentType() const { return contentType_; }
  // Stores the kind and colours the panel and the text after it; another
  // kind keeps the colours as they are.
  void setContentType(int type);

  const pf::Ref<pf::ui::Label>& contentLabel() const { return contentLabel_; }
  const pf::Ref<pf::ui::ImageView>& icon() const { return icon_; }
  const pf::Ref<QVBorderView>& contentPanel() const { return contentPanel_; }
  const pf::Ref<pf::ui::View>& line() const { return line_; }

 private:
  pf::Ref<pf::ui::Label> contentLabel_;
  pf::Ref<pf::ui::ImageView> icon_;
  pf::Ref<QVBorderView> contentPanel_;
  pf::Ref<pf::ui::View> line_;
  int contentType_ = kTypeNone;
};

class QVTraceTimelineHeader : public pf::ui::TableViewCell {
 public:
  // The fixed texts around the two counts.
  static constexpr const char* kMessage1 = "笔记";
  static constexpr const char* kMessage2 = "条 · 书签";
  static constexpr const char* kMessage3 = "个";

  std::string className() const override { return "QVTraceTimelineHeader"; }
  // A day row, with its date label.
  static pf::Ref<QVTraceTimelineHeader> dayRowWithReuseIdentifier(const std::string& identifier);
  // The header of the timeline section: no date, no timeline.
  static pf::Ref<QVTraceTimelineHeader> sectionHeader();
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  // Count labels in 14 points with a date label (the day row), 18 without;
  // the date and the fixed texts in 14; then the texts placed in a row.
  void layoutSubviews() override;

  // The upper line shows when the row follows the finish row or any other
  // row (hasRowAbove).
  void updateCell();

  const pf::Ref<pf::ui::Label>& noteNumberLabel() const { return noteNumberLabel_; }
  const pf::Ref<pf::ui::Label>& bookmarkNumberLabel() const { return bookmarkNumberLabel_; }
  // Null in the section header.
  const pf::Ref<pf::ui::Label>& dateLabel() const { return dateLabel_; }
  const pf::Ref<pf::ui::Label>& message1() const { return message1_; }
  const pf::Ref<pf::ui::Label>& message2() const { return message2_; }
  const pf::Ref<pf::ui::Label>& message3() const { return message3_; }
  const pf::Ref<pf::ui::ImageView>& icon() const { return icon_; }
  const pf::Ref<pf::ui::View>& upperLine() const { return upperLine_; }
  const pf::Ref<pf::ui::View>& downLine() const { return downLine_; }
  bool hasFinished() const { return hasFinished_; }
  void setHasFinished(bool finished) { hasFinished_ = finished; }
  // Whether any row stands above this one in the timeline: the line then
  // comes down to the icon unbroken.
  bool hasRowAbove() const { return hasRowAbove_; }
  void setHasRowAbove(bool above) { hasRowAbove_ = above; }

 private:
  bool build(bool dayRow);

  pf::Ref<pf::ui::Label> noteNumberLabel_;
  pf::Ref<pf::ui::Label> bookmarkNumberLabel_;
  pf::Ref<pf::ui::Label> dateLabel_;
  pf::Ref<pf::ui::Label> message1_;
  pf::Ref<pf::ui::Label> message2_;
  pf::Ref<pf::ui::Label> message3_;
  pf::Ref<pf::ui::ImageView> icon_;
  pf::Ref<pf::ui::View> upperLine_;
  pf::Ref<pf::ui::View> downLine_;
  bool hasFinished_ = false;
  bool hasRowAbove_ = false;
};
