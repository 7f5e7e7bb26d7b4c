#include "ui/qv_range_events_label.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/core/logger.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "ui/qv_label.h"

namespace {

constexpr const char* kLog = "QVRangeEventsLabel";

bool inside(const pf::Rect& r, pf::Point p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// The first occurrence of each of `words` in `text` (an empty range for a
// word not there), found in one pass over the text with a trie of the words
// and its failure links: a book with thousands of authors would otherwise
// search the whole line once per name.
std::vector<pf::gfx::TextRange> firstOccurrences(const std::u16string& text, const std::vector<pf::String>& words) {
  struct Node {
    std::unordered_map<char16_t, int> next;
    int fail = 0;
    int wordsLink = -1;       // the nearest node down the failure links that ends words
    std::vector<size_t> ends;  // the words ending here
  };
  std::vector<Node> nodes(1);
  std::vector<size_t> lengths(words.size());
  for (size_t w = 0; w < words.size(); ++w) {
    const std::u16string word = words[w].utf16();
    lengths[w] = word.size();
    if (word.empty()) continue;
    int at = 0;
    for (char16_t c : word) {
      auto found = nodes[size_t(at)].next.find(c);
      if (found == nodes[size_t(at)].next.end()) {
        nodes.emplace_back();
        found = nodes[size_t(at)].next.emplace(c, int(nodes.size() - 1)).first;
      }
      at = found->second;
    }
    nodes[size_t(at)].ends.push_back(w);
  }
  auto step = [&](int at, char16_t c) {
    for (;;) {
      const auto found = nodes[size_t(at)].next.find(c);
      if (found != nodes[size_t(at)].next.end()) return found->second;
      if (at == 0) return 0;
      at = nodes[size_t(at)].fail;
    }
  };
  std::vector<int> order{0};
  for (size_t i = 0; i < order.size(); ++i) {
    const int at = order[i];
    for (const auto& [c, child] : nodes[size_t(at)].next) {
      const int fail = at == 0 ? 0 : step(nodes[size_t(at)].fail, c);
      nodes[size_t(child)].fail = fail;
      nodes[size_t(child)].wordsLink = nodes[size_t(fail)].ends.empty() ? nodes[size_t(fail)].wordsLink : fail;
      order.push_back(child);
    }
  }
  std::vector<pf::gfx::TextRange> found(words.size());
  std::vector<bool> seen(words.size(), false);
  int at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    at = step(at, text[i]);
    for (int n = nodes[size_t(at)].ends.empty() ? nodes[size_t(at)].wordsLink : at; n > 0;
         n = nodes[size_t(n)].wordsLink) {
      for (size_t w : nodes[size_t(n)].ends) {
        if (seen[w]) continue;
        seen[w] = true;
        found[w] = {i + 1 - lengths[w], lengths[w]};
      }
    }
  }
  return found;
}

// The pieces as one text. Joined in pairs, round after round, so that each
// character is copied once a round rather than once a piece: thousands of
// names cost a few copies of the line, not thousands.
pf::Ref<pf::gfx::AttributedString> joined(std::vector<pf::Ref<pf::gfx::AttributedString>> pieces) {
  if (pieces.empty()) return pf::gfx::AttributedString::attributedStringWithString_attributes(pf::String(""));
  while (pieces.size() > 1) {
    std::vector<pf::Ref<pf::gfx::AttributedString>> round;
    round.reserve((pieces.size() + 1) / 2);
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
      pieces[i]->appendAttributedString(pieces[i + 1]);
      round.push_back(std::move(pieces[i]));
    }
    if (pieces.size() % 2 == 1) round.push_back(std::move(pieces.back()));
    pieces = std::move(round);
  }
  return pieces.front();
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
  const std::u16string text = this->text().utf16();
  std::vector<TextRange> found;
  for (const auto& range : firstOccurrences(text, *words)) {
    if (range.length != 0) found.push_back(range);
  }
  // A word given twice is padded once.
  std::sort(found.begin(), found.end(), [](const TextRange& a, const TextRange& b) {
    return a.location != b.location ? a.location < b.location : a.length < b.length;
  });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // A space after each word and one before it. The first name sits right
  // after the three-character prefix and gets no space before it; nothing
  // ahead of it is padded. The spaces are counted per place of the text and
  // the padded text written once.
  std::vector<uint32_t> spacesBefore(text.size() + 1, 0);
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    ++spacesBefore[it->end()];
    if (it->location == 3) break;
    ++spacesBefore[it->location];
  }
  std::u16string padded;
  padded.reserve(text.size() + 2 * found.size());
  for (size_t i = 0; i <= text.size(); ++i) {
    padded.append(spacesBefore[i], u' ');
    if (i < text.size()) padded.push_back(text[i]);
  }
  setText(pf::String::fromUtf16(padded));
  updateRangeArrrayAndTextColor();
}

void QVRangeEventsLabel::updateRangeArrrayAndTextColor() {
  ranges_.clear();
  const auto current = attributedText();
  if (!words_ || !current) return;
  for (const auto& range : firstOccurrences(current->string().utf16(), *words_)) {
    if (range.length != 0) ranges_.push_back(range);
  }
  // The words' union, in order and without overlaps, laid over the text's
  // runs in one sweep.
  std::vector<TextRange> accented = ranges_;
  std::sort(accented.begin(), accented.end(),
            [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
  std::vector<TextRange> merged;
  for (const auto& range : accented) {
    if (!merged.empty() && range.location <= merged.back().end()) {
      merged.back().length = std::max(merged.back().end(), range.end()) - merged.back().location;
    } else {
      merged.push_back(range);
    }
  }
  // The label stands on the detail's teal header, where no tint of teal
  // reads (the brand's #2eb6aa 1.9:1, its darker text shade 1.4:1) and only
  // white reaches 4.5:1: the tappable names are white like the rest,
  // told apart by their underline.
  pf::gfx::TextAttributes accent;
  accent.foregroundColor = pf::gfx::Color::whiteColor();
  accent.underlineStyle = pf::gfx::UnderlineStyle::Single;
  const std::u16string text = current->string().utf16();
  std::vector<pf::Ref<pf::gfx::AttributedString>> pieces;
  pieces.reserve(current->runs().size() + 2 * merged.size());
  auto piece = [&](size_t from, size_t to, const pf::gfx::TextAttributes& attributes) {
    pieces.push_back(pf::gfx::AttributedString::attributedStringWithString_attributes(
        pf::String::fromUtf16(text.substr(from, to - from)), attributes));
  };
  size_t next = 0;  // the first merged range that may reach into the run
  for (const auto& run : current->runs()) {
    size_t at = run.range.location;
    while (next < merged.size() && merged[next].end() <= at) ++next;
    for (size_t m = next; m < merged.size() && merged[m].location < run.range.end(); ++m) {
      const size_t from = std::max(at, merged[m].location);
      const size_t to = std::min(run.range.end(), merged[m].end());
      if (from > at) piece(at, from, run.attributes);
      auto attributes = run.attributes;
      overlay(attributes, accent);
      piece(from, to, attributes);
      at = to;
    }
    if (at < run.range.end()) piece(at, run.range.end(), run.attributes);
  }
  setAttributedText(joined(std::move(pieces)));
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
