#include "ui/qv_range_events_label.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/logger.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "ui/qv_label.h"

namespace {

constexpr const char* kLog = "QVRangeEventsLabel";

// The first occurrence of `word` in `text`, or an empty range.
bool inside(const pf::Rect& r, pf::Point p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

pf::gfx::TextRange findWord(const std::u16string& text, const pf::String& word) {
  const std::u16string w = word.utf16();
  if (w.empty()) return {};
  const size_t at = text.find(w);
  if (at == std::u16string::npos) return {};
  return {at, w.size()};
}

void overlay(pf::gfx::TextAttributes& into, const pf::gfx::TextAttributes& over) {
  if (over.font) into.font = over.font;
  if (over.foregroundColor) into.foregroundColor = over.foregroundColor;
  if (over.backgroundColor) into.backgroundColor = over.backgroundColor;
  if (over.paragraphStyle) into.paragraphStyle = over.paragraphStyle;
  if (over.underlineStyle != pf::gfx::UnderlineStyle::None) into.underlineStyle = over.underlineStyle;
  if (over.shadow) into.shadow = over.shadow;
}

// A copy of `text` with `over` laid over every run inside `range`.
pf::Ref<pf::gfx::AttributedString> withAttributes(const pf::Ref<pf::gfx::AttributedString>& text,
                                                  const pf::gfx::TextAttributes& over,
                                                  pf::gfx::TextRange range) {
  auto copy = text->copy();
  for (const auto& run : text->runs()) {
    const size_t from = std::max(run.range.location, range.location);
    const size_t to = std::min(run.range.end(), range.end());
    if (from >= to) continue;
    auto attributes = run.attributes;
    overlay(attributes, over);
    copy->setAttributes_range(attributes, {from, to - from});
  }
  return copy;
}

}  // namespace

bool QVRangeEventsLabel::initWithFrame(const pf::Rect& frame) {
  if (!Label::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  setTextColor(pf::gfx::Color::whiteColor());
  setUserInteractionEnabled(true);
  // Hue 0.41 at no saturation is a plain grey of brightness 0.76.
  touchingAttributes_.backgroundColor =
      pf::gfx::Color::colorWithRed_green_blue_alpha(0.76, 0.76, 0.76, 1);
  return true;
}

void QVRangeEventsLabel::setText(const pf::String& text) {
  setAttributedText(QVLabelAttributedText(*this, text, iLineSpacing_));
}

void QVRangeEventsLabel::setEventWordsArray(const std::optional<std::vector<pf::String>>& words) {
  words_ = words;
  if (!words) {
    ranges_.clear();
    return;
  }
  std::u16string text = this->text().utf16();
  std::vector<TextRange> found;
  for (const auto& word : *words) {
    const auto range = findWord(text, word);
    if (range.length == 0) continue;
    // A word given twice is padded once.
    if (std::find(found.begin(), found.end(), range) == found.end()) found.push_back(range);
  }
  std::sort(found.begin(), found.end(),
            [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
  // From the end, so the earlier locations stay valid. The first name sits
  // right after the three-character prefix and gets no space before it;
  // nothing ahead of it is padded.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    text.insert(it->end(), u" ");
    if (it->location == 3) break;
    text.insert(it->location, u" ");
  }
  setText(pf::String::fromUtf16(text));
  updateRangeArrrayAndTextColor();
}

void QVRangeEventsLabel::updateRangeArrrayAndTextColor() {
  ranges_.clear();
  const auto current = attributedText();
  if (!words_ || !current) return;
  const std::u16string text = current->string().utf16();
  auto coloured = current->copy();
  pf::gfx::TextAttributes accent;
  accent.foregroundColor = pf::gfx::Color::colorWithHex(0x2eb6aa);
  for (const auto& word : *words_) {
    const auto range = findWord(text, word);
    if (range.length == 0) continue;
    ranges_.push_back(range);
    coloured = withAttributes(coloured, accent, range);
  }
  setAttributedText(coloured);
}

void QVRangeEventsLabel::drawTextInRect(const pf::Rect& rect) {
  const auto text = attributedText();
  auto context = pf::gfx::getCurrentContext();
  if (!text || text->length() == 0 || !context) return;

  // The layout draws backgrounds as plain boxes; ours are rounded and a
  // little larger, so they are taken out of the layout and drawn here.
  auto plain = text->copy();
  for (const auto& run : text->runs()) {
    if (!run.attributes.backgroundColor) continue;
    auto attributes = run.attributes;
    attributes.backgroundColor = nullptr;
    plain->setAttributes_range(attributes, run.range);
  }
  layout_ = pf::gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
      plain, bounds().size, static_cast<size_t>(std::max(0, numberOfLines())));
  layoutOrigin_ = pf::Point{bounds().minX(), rect.minY()};
  lineRects_.clear();
  rangeTable_ = ranges_;
  std::sort(rangeTable_.begin(), rangeTable_.end(),
            [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
  if (!layout_) return;
  for (const auto& line : layout_->lines()) {
    pf::Rect r = line.inkBounds;
    r.origin.x += layoutOrigin_.x;
    r.origin.y += layoutOrigin_.y;
    lineRects_.push_back(r);
  }

  for (const auto& run : layout_->runs()) {
    const auto& original = text->attributesAtIndex(run.range.location);
    if (!original.backgroundColor) continue;
    const auto& line = layout_->lines()[run.line];
    const double x = std::ceil(layoutOrigin_.x) + run.origin.x;
    const double top = std::ceil(layoutOrigin_.y) + line.origin.y - line.ascent;
    pf::Rect box = pf::makeRect(std::floor(x), std::floor(top), 0, 0);
    box.size.width = std::ceil(x + run.width) - box.minX();
    box.size.height = std::ceil(top + line.ascent + line.descent) - box.minY();
    box = pf::makeRect(box.minX() - 2, box.minY() - 2, box.width() + 4, box.height() + 4);
    // Kept inside the label where it would stick out.
    if (x <= 0) box = pf::makeRect(box.minX() + 2, box.minY(), box.width() - 2, box.height());
    if (top <= 0) box = pf::makeRect(box.minX(), box.minY() + 2, box.width(), box.height() - 2);
    context->setFillColor(original.backgroundColor);
    context->fillPath(*pf::gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(box, 3));
  }
  layout_->drawAtPoint(*context, layoutOrigin_);
}

QVRangeEventsLabel::TextRange QVRangeEventsLabel::RangeAtPoint(pf::Point p) const {
  if (!layout_ || !inside(bounds(), p)) return {};
  // Lines top to bottom: a point below a rectangle looks further down.
  size_t lo = 0, hi = lineRects_.size();
  std::optional<size_t> lineIndex;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const auto& r = lineRects_[mid];
    if (inside(r, p)) {
      lineIndex = mid;
      break;
    }
    if (p.y >= r.maxY()) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (!lineIndex) return {};
  const pf::Point inLayout{p.x - layoutOrigin_.x, p.y - layoutOrigin_.y};
  size_t index = layout_->characterIndexAtPoint(inLayout);
  // The nearest boundary may lie after the touched character: the finger
  // is on the character before the caret.
  if (index > 0 && inLayout.x < layout_->caretOffsetForIndex(index)) --index;

  lo = 0;
  hi = rangeTable_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const auto& r = rangeTable_[mid];
    if (index < r.location) {
      hi = mid;
    } else if (index >= r.end()) {
      lo = mid + 1;
    } else {
      return r;
    }
  }
  return {};
}

void QVRangeEventsLabel::handleTouches(const std::vector<pf::ui::Touch>& touches) {
  if (touches.empty()) return;
  touched_ = RangeAtPoint(touches.front().locationInView(this));
  if (touched_.length == 0 || !textBeforeTouching_) return;
  setAttributedText(withAttributes(textBeforeTouching_, touchingAttributes_, touched_));
}

void QVRangeEventsLabel::reset() {
  if (textBeforeTouching_) setAttributedText(textBeforeTouching_);
  touched_ = {};
  textBeforeTouching_ = nullptr;
}

void QVRangeEventsLabel::touchesBegan_withEvent(const std::vector<pf::ui::Touch>& touches,
                                                const pf::ui::Event&) {
  if (!textBeforeTouching_) textBeforeTouching_ = attributedText();
  handleTouches(touches);
}

void QVRangeEventsLabel::touchesMoved_withEvent(const std::vector<pf::ui::Touch>& touches,
                                                const pf::ui::Event&) {
  reset();
  textBeforeTouching_ = attributedText();
  handleTouches(touches);
}

void QVRangeEventsLabel::touchesEnded_withEvent(const std::vector<pf::ui::Touch>&,
                                                const pf::ui::Event&) {
  const pf::Ref<pf::Object> keep = self();
  if (touched_.length > 0 && touched_.end() <= text().length()) {
    const pf::String word = text().substring(touched_.location, touched_.length);
    pf::logInfo(kLog, "text is %@", word.utf8());
    if (auto delegate = delegate_.lock()) delegate->authorNameWordClicked(word);
  }
  reset();
}

void QVRangeEventsLabel::touchesCancelled_withEvent(const std::vector<pf::ui::Touch>&,
                                                    const pf::ui::Event&) {
  reset();
}
