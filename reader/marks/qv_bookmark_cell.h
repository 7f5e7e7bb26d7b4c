// QVBookmarkCell: one row of the bookmark and note lists: the time the mark
// was made and its page number on the first line, the marked text below and,
// for a note, the note in a framed box under it. The parts are made on first
// use. Main thread only.
#pragma once

#include "model/qv_book_mark.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

class QVBookmarkCell : public pf::ui::TableViewCell {
 public:
  // The row of a mark without note text; a note adds its box below.
  static constexpr double kPlainHeight = 80;
  // Width the note text is measured in.
  static constexpr double kNoteMeasureWidth = 220;

  std::string className() const override { return "QVBookmarkCell"; }
  bool initWithFrame(const pf::Rect& frame) override;

  // 80 without note text; otherwise 80 + 20 + 15 + the note's height.
  static double cellHeightWithContent_noteText(const pf::String& content,
                                               const pf::String& noteText);
  void configCellWithBookmark_nightMode(const pf::Ref<QVBookMark>& mark, bool nightMode);
  // A clear label in the application font with tail truncation.
  static pf::Ref<pf::ui::Label> labelWithFrame_textColor_fontSize(
      const pf::Rect& frame, const pf::Ref<pf::gfx::Color>& color, double fontSize);

  const pf::Ref<pf::ui::Label>& timeLabel();
  const pf::Ref<pf::ui::Label>& pageNumLabel();
  const pf::Ref<pf::ui::Label>& contentLabel();
  const pf::Ref<pf::ui::Label>& noteTextLabel();
  const pf::Ref<pf::ui::View>& noteTextBackgroundView();

 private:
  double contentWidth() const;

  pf::Ref<pf::ui::Label> timeLabel_;
  pf::Ref<pf::ui::Label> pageNumLabel_;
  pf::Ref<pf::ui::Label> contentLabel_;
  pf::Ref<pf::ui::Label> noteTextLabel_;
  pf::Ref<pf::ui::View> noteTextBackgroundView_;
};
