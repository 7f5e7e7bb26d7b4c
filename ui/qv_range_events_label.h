// QVRangeEventsLabel: a label that colours a list of words in its text and
// tells its delegate which of them a finger lifted on (the tappable author
// names of a book's header). The label lays its text out itself, once per
// drawing, and keeps the line rectangles and word ranges of that drawing for
// hit-testing; before the first drawing a tap finds nothing. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/gfx/text_layout.h"
#include "platform/ui/label.h"

class QVRangeEventsLabelDelegate {
 public:
  virtual ~QVRangeEventsLabelDelegate() = default;
  virtual void authorNameWordClicked(const pf::String& word) = 0;
};

class QVRangeEventsLabel : public pf::ui::Label {
 public:
  using TextRange = pf::gfx::TextRange;

  std::string className() const override { return "QVRangeEventsLabel"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVRangeEventsLabel> labelWithFrame(const pf::Rect& frame) {
    return pf::make<QVRangeEventsLabel>(&QVRangeEventsLabel::initWithFrame, frame);
  }

  // The text in the font's line height and `iLineSpacing`; the words are
  // coloured by setEventWordsArray, not here.
  void setText(const pf::String& text) override;
  double iLineSpacing() const { return iLineSpacing_; }
  void setILineSpacing(double spacing) { iLineSpacing_ = spacing; }

  pf::Weak<QVRangeEventsLabelDelegate> elDelegate() const { return delegate_; }
  void setElDelegate(const pf::Weak<QVRangeEventsLabelDelegate>& d) { delegate_ = d; }

  // Pads each word found with a space on each side (none before a word at
  // location 3, right after the "作者：" prefix, and none at all before
  // it), sets the padded text and colours the words. nullopt clears the
  // ranges and leaves the text alone.
  const std::optional<std::vector<pf::String>>& eventWordsArray() const { return words_; }
  void setEventWordsArray(const std::optional<std::vector<pf::String>>& words);
  // Each found word's first range in the text, in the order of the words.
  const std::vector<TextRange>& eventRangesArray() const { return ranges_; }
  void updateRangeArrrayAndTextColor();

  // Laid over the word under the finger; a grey background at creation.
  const pf::gfx::TextAttributes& linkAttributesWhenTouching() const { return touchingAttributes_; }
  void setLinkAttributesWhenTouching(const pf::gfx::TextAttributes& a) { touchingAttributes_ = a; }

  // The tappable word under `p` (view coordinates), or an empty range.
  TextRange RangeAtPoint(pf::Point p) const;
  // The lines' hit rectangles of the last drawing, top to bottom.
  const std::vector<pf::Rect>& lineRects() const { return lineRects_; }
  TextRange touchedRange() const { return touched_; }

  void drawTextInRect(const pf::Rect& rect) override;

  void touchesBegan_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event& event) override;
  void touchesMoved_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event& event) override;
  void touchesEnded_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event& event) override;
  void touchesCancelled_withEvent(const std::vector<pf::ui::Touch>& touches,
                                  const pf::ui::Event& event) override;

 private:
  void handleTouches(const std::vector<pf::ui::Touch>& touches);
  void reset();

  double iLineSpacing_ = 0;
  pf::Weak<QVRangeEventsLabelDelegate> delegate_;
  std::optional<std::vector<pf::String>> words_;
  std::vector<TextRange> ranges_;
  pf::gfx::TextAttributes touchingAttributes_;
  // Of the last drawing.
  pf::Ref<pf::gfx::TextLayout> layout_;
  pf::Point layoutOrigin_;
  std::vector<pf::Rect> lineRects_;
  std::vector<TextRange> rangeTable_;  // sorted by location
  TextRange touched_;
  pf::Ref<pf::gfx::AttributedString> textBeforeTouching_;
};
