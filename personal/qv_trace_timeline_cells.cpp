/*
 * Builds and lays out the timeline's table rows: begin and finish rows, mark rows, and a day row
 * whose class also serves as the section header. Initializers create the subviews with empty
 * frames, layoutSubviews places them around a vertical line centred on kLineX, and updateCell
 * turns row flags into the alpha of the line above the icon. The line pieces run to the row's
 * edges, so those of neighbouring rows can join.
 */
#include "personal/qv_trace_timeline_cells.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;
using namespace qv_trace;

namespace {

// Icon sides in points: begin and finish rows and the section header use 20, day rows 14, mark
// rows 18.
constexpr double kIconSide = 20;
constexpr double kBallSide = 14;
constexpr double kKindIconSide = 18;
constexpr double kRightMargin = 12;

pf::Ref<Color> rgb(int r, int g, int b) { return Color::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }
pf::Ref<Color> lineColor() { return rgb(172, 214, 205); }

pf::Ref<pf::ui::View> makeLine(pf::ui::View& parent) {
  auto line = pf::ui::View::viewWithFrame(pf::Rect{});
  line->setBackgroundColor(lineColor());
  parent.addSubview(line);
  return line;
}

pf::Ref<pf::ui::ImageView> makeIcon(pf::ui::View& parent) {
  auto icon = pf::make<pf::ui::ImageView>(&pf::ui::View::initWithFrame, pf::Rect{});
  icon->setContentMode(pf::ui::ContentMode::ScaleAspectFit);
  parent.addSubview(icon);
  return icon;
}

pf::Ref<pf::ui::Label> makeLabel(pf::ui::View& parent) {
  auto label = pf::ui::Label::labelWithFrame(pf::Rect{});
  label->setBackgroundColor(Color::clearColor());
  parent.addSubview(label);
  return label;
}

// The timeline's parts above and below an icon whose frame is `icon`.
void placeLines(const pf::Rect& icon, double height, pf::ui::View* upper, pf::ui::View* down) {
  const double x = kLineX - kLineWidth / 2;
  // In a row 44 high with a 20 point icon in the middle, the icon spans 12 to 32, so the pieces
  // cover 0 to 12 and 32 to 44. In a row lower than the icon the heights stop at 0 instead of
  // going negative.
  if (upper) upper->setFrame(makeRect(x, 0, kLineWidth, std::max(0.0, icon.minY())));
  if (down) down->setFrame(makeRect(x, icon.maxY(), kLineWidth, std::max(0.0, height - icon.maxY())));
}

pf::Rect iconFrame(double side, double centerY) {
  return makeRect(kLineX - side / 2, centerY - side / 2, side, side);
}

}  // namespace

// -- Begin and finish rows.

pf::Ref<QVTraceTimelineBeginEndCell> QVTraceTimelineBeginEndCell::cellWithReuseIdentifier(
    const std::string& identifier, bool finishRow) {
  auto cell = pf::make<QVTraceTimelineBeginEndCell>(&QVTraceTimelineBeginEndCell::initWithStyle_reuseIdentifier,
                                                    pf::ui::TableViewCellStyle::Default, identifier);
  // Nothing comes below the begin row.
  if (cell) cell->downLine_->setHidden(!finishRow);
  return cell;
}

bool QVTraceTimelineBeginEndCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                                const std::string& identifier) {
  if (!pf::ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  auto& content = *contentView();
  upperLine_ = makeLine(content);
  downLine_ = makeLine(content);
  beginIcon_ = makeIcon(content);
  endIcon_ = makeIcon(content);
  stringLabel_ = makeLabel(content);
  return true;
}

void QVTraceTimelineBeginEndCell::layoutSubviews() {
  pf::ui::TableViewCell::layoutSubviews();
  const pf::Rect b = contentView()->bounds();
  const pf::Rect icon = iconFrame(kIconSide, b.height() / 2);
  beginIcon_->setFrame(icon);
  endIcon_->setFrame(icon);
  placeLines(icon, b.height(), upperLine_.get(), downLine_.get());
  stringLabel_->setFrame(makeRect(kTextX, 0, std::max(0.0, b.width() - kTextX - kRightMargin), b.height()));
}

// Writes both states, so a reused cell does not keep the alpha of its former row. This is separate
// from the hidden flag that cellWithReuseIdentifier sets on the lower line.
void QVTraceTimelineBeginEndCell::updateCell() { upperLine_->setAlpha(hasMarks_ ? 1 : 0); }

// -- Mark rows.

pf::Ref<QVTraceTimelineContentCell> QVTraceTimelineContentCell::cellWithReuseIdentifier(const std::string& identifier) {
  return pf::make<QVTraceTimelineContentCell>(&QVTraceTimelineContentCell::initWithStyle_reuseIdentifier,
                                              pf::ui::TableViewCellStyle::Default, identifier);
}

bool QVTraceTimelineContentCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                               const std::string& identifier) {
  if (!pf::ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  auto& content = *contentView();
  line_ = makeLine(content);
  icon_ = makeIcon(content);
  contentPanel_ = QVBorderView::viewWithFrame(pf::Rect{});
  content.addSubview(contentPanel_);
  contentLabel_ = makeLabel(*contentPanel_);
  contentLabel_->setNumberOfLines(3);
  contentLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  return true;
}

void QVTraceTimelineContentCell::layoutSubviews() {
  pf::ui::TableViewCell::layoutSubviews();
  const pf::Rect b = contentView()->bounds();
  line_->setFrame(makeRect(kLineX - kLineWidth / 2, 0, kLineWidth, b.height()));
  // Fixed from the top, not centred: 6 + 9 + 4 puts the centre at 19 and the icon from 10 to 28,
  // starting 4 points below the panel's top edge however tall the row is.
  icon_->setFrame(iconFrame(kKindIconSide, 6 + kKindIconSide / 2 + 4));
  contentPanel_->setFrame(makeRect(kTextX, 6, std::max(0.0, b.width() - kTextX - kRightMargin), std::max(0.0, b.height() - 12)));
  // Read after the panel got its frame, since the label's size comes from it: a row 60 high gives
  // a panel of 48 and a label of 36.
  const pf::Rect panel = contentPanel_->bounds();
  contentLabel_->setFrame(makeRect(10, 6, std::max(0.0, panel.width() - 20), std::max(0.0, panel.height() - 12)));
}

// Sets colours only; the icon and the text are left alone. The fill goes to the inner colour while
// the panel's own background stays clear.
void QVTraceTimelineContentCell::setContentType(int type) {
  contentType_ = type;
  contentPanel_->setBackgroundColor(Color::clearColor());
  pf::Ref<Color> border, fill, text;
  switch (type) {
    case kTypeBookmark:
      border = rgb(255, 0, 0);
      fill = rgb(252, 245, 245);
      text = QVColorFromHexString(std::string("#c02523"));
      break;
    case kTypeNote:
      border = rgb(172, 147, 140);
      fill = rgb(239, 234, 220);
      text = QVColorFromHexString(std::string("#653f12"));
      break;
    case kTypeUnderline:
      // 2.0 / 3.0 is the grey 170 of 255; with integers it would be 0, black.
      border = Color::colorWithWhite_alpha(2.0 / 3.0, 1);
      fill = rgb(236, 236, 236);
      text = QVSecondaryTextColor();
      break;
    default:
      return;
  }
  contentPanel_->setBorderColor(border);
  contentPanel_->setInnerColor(fill);
  contentLabel_->setTextColor(text);
}

// -- Day rows and the section header.

pf::Ref<QVTraceTimelineHeader> QVTraceTimelineHeader::dayRowWithReuseIdentifier(const std::string& identifier) {
  return pf::make<QVTraceTimelineHeader>(&QVTraceTimelineHeader::initWithStyle_reuseIdentifier,
                                         pf::ui::TableViewCellStyle::Default, identifier);
}

pf::Ref<QVTraceTimelineHeader> QVTraceTimelineHeader::sectionHeader() {
  auto header = pf::make<QVTraceTimelineHeader>();
  // Calls the base initializer by its qualified name because this class's own one would run
  // build(true) and make a day row. A failure of either step gives null.
  if (!header->pf::ui::TableViewCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle::Default, "") ||
      !header->build(false)) {
    return nullptr;
  }
  return header;
}

bool QVTraceTimelineHeader::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                          const std::string& identifier) {
  return pf::ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier) && build(true);
}

// dateLabel_ is made for a day row only, and layoutSubviews tells the two forms apart by whether
// it is null. Must run once per object, as each call adds a new set of subviews.
bool QVTraceTimelineHeader::build(bool dayRow) {
  auto& content = *contentView();
  upperLine_ = makeLine(content);
  downLine_ = makeLine(content);
  icon_ = makeIcon(content);
  if (dayRow) {
    dateLabel_ = makeLabel(content);
  } else {
    // The header stands above the timeline, not on it.
    upperLine_->setHidden(true);
    downLine_->setHidden(true);
    icon_->setImage(QVUtility::imageNamed("TRACE_FOOT_ICON03"));
  }
  message1_ = makeLabel(content);
  noteNumberLabel_ = makeLabel(content);
  message2_ = makeLabel(content);
  bookmarkNumberLabel_ = makeLabel(content);
  message3_ = makeLabel(content);
  message1_->setText(kMessage1);
  message2_->setText(kMessage2);
  message3_->setText(kMessage3);
  for (const auto& label : {message1_, message2_, message3_}) label->setTextColor(QVSecondaryTextColor());
  noteNumberLabel_->setText("0");
  bookmarkNumberLabel_->setText("0");
  return true;
}

void QVTraceTimelineHeader::layoutSubviews() {
  pf::ui::TableViewCell::layoutSubviews();
  const bool dayRow = dateLabel_ != nullptr;
  const auto countFont = QVFont::systemFontOfSize(dayRow ? 14 : 18);
  const auto textFont = QVFont::systemFontOfSize(14);
  const auto countColor = QVColorFromHexString(std::string("#323232"));
  // Fonts come before the placing below, because sizeThatFits measures with them.
  noteNumberLabel_->setFont(countFont);
  bookmarkNumberLabel_->setFont(countFont);
  noteNumberLabel_->setTextColor(countColor);
  bookmarkNumberLabel_->setTextColor(countColor);
  if (dateLabel_) dateLabel_->setFont(textFont);
  for (const auto& label : {message1_, message2_, message3_}) label->setFont(textFont);

  const pf::Rect b = contentView()->bounds();
  const pf::Rect icon = iconFrame(dayRow ? kBallSide : kIconSide, b.height() / 2);
  icon_->setFrame(icon);
  placeLines(icon, b.height(), upperLine_.get(), downLine_.get());
  // The texts one after another on the middle of the row.
  double x = kTextX;
  // Rounds the width up so that a lost fraction does not cut the text, and stops it at the right
  // margin: with a row 320 wide and x at 250, a text of 61.3 wants 62 but gets 58. x is captured
  // by reference, so each call starts where the last one ended, and a label past the margin gets
  // width 0.
  auto place = [&](const pf::Ref<pf::ui::Label>& label, double gapAfter) {
    const pf::Size size = label->sizeThatFits(pf::Size{b.width(), b.height()});
    const double width = std::min(std::ceil(size.width), std::max(0.0, b.width() - kRightMargin - x));
    label->setFrame(makeRect(x, 0, width, b.height()));
    x += width + gapAfter;
  };
  // The order of the calls is the order on screen; without a date label, message1_ starts at
  // kTextX.
  if (dateLabel_) place(dateLabel_, 14);
  place(message1_, 4);
  place(noteNumberLabel_, 4);
  place(message2_, 4);
  place(bookmarkNumberLabel_, 4);
  place(message3_, 0);
}

// Either flag is enough to show the line above the ball. In the section header the line stays out
// of sight whatever the alpha, since build hid it.
void QVTraceTimelineHeader::updateCell() { upperLine_->setAlpha(hasFinished_ || hasRowAbove_ ? 1 : 0); }
