/*
 * Shows one bookmark or note as a table row: time, page number and marked text at fixed places,
 * with a framed note box below them. Each subview is made when first asked for and then kept, so
 * configuring a reused cell only changes contents. The row height comes from a separate
 * calculation that uses the same font size, and the note box is sized from that height, so the two
 * must be changed together.
 */
#include "reader/marks/qv_bookmark_cell.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/core/format.h"
#include "ui/qv_text_colors.h"

using pf::gfx::Color;
using pf::ui::Label;
using pf::ui::View;

namespace {

// Used for the labels and for measuring the note; a different size in one of them would make the
// note box too high or too low for its text.
constexpr double kTextFontSize = 12;

}  // namespace

bool QVBookmarkCell::initWithFrame(const pf::Rect& frame) {
  if (!TableViewCell::initWithFrame(frame)) return false;
  setBackgroundColor(Color::clearColor());
  contentView()->setBackgroundColor(Color::clearColor());
  return true;
}

double QVBookmarkCell::contentWidth() const { return contentView()->bounds().width(); }

pf::Ref<Label> QVBookmarkCell::labelWithFrame_textColor_fontSize(
    const pf::Rect& frame, const pf::Ref<Color>& color, double fontSize) {
  auto label = Label::labelWithFrame(frame);
  label->setBackgroundColor(Color::clearColor());
  label->setTextColor(color);
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  return label;
}

const pf::Ref<Label>& QVBookmarkCell::timeLabel() {
  if (!timeLabel_) {
    timeLabel_ = labelWithFrame_textColor_fontSize(pf::makeRect(20, 15, 130, 12),
                                                   QVSecondaryTextColor(), kTextFontSize);
    contentView()->addSubview(timeLabel_);
  }
  return timeLabel_;
}

const pf::Ref<Label>& QVBookmarkCell::pageNumLabel() {
  if (!pageNumLabel_) {
    // With a content width of 300 the label runs from 260 to 300. The flexible left margin keeps
    // it at the right edge when the cell gets another width later.
    pageNumLabel_ = labelWithFrame_textColor_fontSize(
        pf::makeRect(contentWidth() - 40, 15, 40, 12), QVSecondaryTextColor(),
        kTextFontSize);
    pageNumLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin);
    pageNumLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
    contentView()->addSubview(pageNumLabel_);
  }
  return pageNumLabel_;
}

const pf::Ref<Label>& QVBookmarkCell::contentLabel() {
  if (!contentLabel_) {
    contentLabel_ = labelWithFrame_textColor_fontSize(pf::makeRect(20, 32, contentWidth() - 20, 35),
                                                      Color::colorWithHex(0x323232), kTextFontSize);
    contentLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
    // Zero lifts the limit on lines, so the text wraps until the 35-point height is used up.
    contentLabel_->setNumberOfLines(0);
    contentView()->addSubview(contentLabel_);
  }
  return contentLabel_;
}

const pf::Ref<View>& QVBookmarkCell::noteTextBackgroundView() {
  if (!noteTextBackgroundView_) {
    noteTextBackgroundView_ = View::viewWithFrame(pf::makeRect(20, 80, contentWidth() - 20, 40));
    noteTextBackgroundView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
    noteTextBackgroundView_->setBackgroundColor(Color::colorWithHex(0xf2eee3));
    noteTextBackgroundView_->layer()->setBorderWidth(1);
    noteTextBackgroundView_->layer()->setBorderColor(Color::colorWithHex(0xbba387));
    contentView()->addSubview(noteTextBackgroundView_);
  }
  return noteTextBackgroundView_;
}

const pf::Ref<Label>& QVBookmarkCell::noteTextLabel() {
  if (!noteTextLabel_) {
    // Asking for the box through its accessor creates it when needed, so the label has a parent
    // whichever of the two is requested first.
    const auto& box = noteTextBackgroundView();
    const pf::Rect b = box->bounds();
    noteTextLabel_ = labelWithFrame_textColor_fontSize(
        pf::makeRect(15, 10, b.width() - 30, b.height() - 20), Color::colorWithHex(0x653a10),
        kTextFontSize);
    noteTextLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                        pf::ui::ViewAutoresizingFlexibleHeight);
    noteTextLabel_->setNumberOfLines(0);
    box->addSubview(noteTextLabel_);
  }
  return noteTextLabel_;
}

double QVBookmarkCell::cellHeightWithContent_noteText(const pf::String& content,
                                                      const pf::String& noteText) {
  // Only the note changes the height, as the marked text has a fixed area.
  if (noteText.isEmpty()) return kPlainHeight;
  // The huge height leaves the measurement bound by width alone, so a long note is measured in
  // full.
  const pf::Size note = QVTextSizeInSize(noteText, QVFont::systemFontOfSize(kTextFontSize),
                                         pf::Size{kNoteMeasureWidth, 1e9});
  return kPlainHeight + 20 + 15 + note.height;
}

void QVBookmarkCell::configCellWithBookmark_nightMode(const pf::Ref<QVBookMark>& mark,
                                                      bool nightMode) {
  // A null mark leaves the cell showing what it had before.
  if (!mark) return;
  timeLabel()->setText(pf::String(QVHoursAgoString(pf::Date(mark->addTime()))));
  // Page 0 stands for no known page and leaves the label empty.
  pageNumLabel()->setText(mark->pageNum() != 0 ? pf::String(pf::format("%d", mark->pageNum()))
                                               : pf::String());
  contentLabel()->setText(mark->text());
  // Set on each call, because a reused cell may still have the colour of the other mode.
  contentLabel()->setTextColor(nightMode ? Color::whiteColor() : Color::colorWithHex(0x323232));

  const pf::String& note = mark->noteText();
  const auto& box = noteTextBackgroundView();
  if (!note.isEmpty()) {
    noteTextLabel()->setText(note);
    pf::Rect frame = box->frame();
    // The box starts at y = 80, so taking 95 off the row height ends it 15 points above the bottom
    // of the row: a row of 150 gives a box of 55 that ends at 135.
    frame.size.height = cellHeightWithContent_noteText(mark->text(), note) - 95;
    box->setFrame(frame);
  }
  // Set both ways, since a reused cell may come from a row of the other kind. Without a note the
  // label keeps its old text, and hiding the box is what keeps that text from showing.
  box->setHidden(note.isEmpty());
}
