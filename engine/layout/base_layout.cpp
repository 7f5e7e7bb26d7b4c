/*
 * Turns a run of document elements into one positioned line per call: layoutLine picks the route,
 * and fillLine, placeBlockImage or fitPageImage writes the boxes. fillLine walks the run with a
 * pen position x and a running baseline v, measures through the renderer, and at the first
 * overflow hands the line to the break and justify functions. Its working state (line text, soft
 * spaces, squeeze gaps) lives in members and is cleared at the start of each call, so two lines
 * cannot be in progress on one object. The font, font size and line height set by useStyle carry
 * over from line to line and must match the element being measured.
 */
#include "engine/layout/base_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/text_utils.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/reader.h"
#include "engine/layout/box_stack.h"
#include "engine/render/book_render.h"

namespace {

constexpr double kEps = CBaseLayout::kEpsilon;
// Stands in the line text for an element that is passed over: a zero-width
// space, which lets the line break around it.
constexpr unsigned short kPassedOverUnit = 0x200B;

enum VerticalAlign { kBaseline = 0, kSuper = 1, kSub = 2 };
enum TextAlign { kAlignUnset = 0, kAlignLeft = 1, kAlignRight = 2, kAlignCenter = 3, kAlignJustify = 4 };

// Whole pixels toward zero; NaN and infinities (which a hostile style can
// produce) count as 0 so that no box ever holds them.
double wholePixels(double v) {
  if (!std::isfinite(v)) return 0.0;
  if (v > 1e9) return 1e9;
  if (v < -1e9) return -1e9;
  return std::trunc(v);
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Converting an out-of-range double to int32_t is undefined behaviour, so the value is bounded
// before the cast. For example -3.7 gives -3 and NaN gives 0.
int32_t toInt32(double v) {
  const double w = wholePixels(v);
  if (w >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (w <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(w);
}

bool isText(const BaseElement* e) { return e != nullptr && e->kind() == ElementKindText; }
bool isHidden(const BaseElement* e) { return isText(e) && e->isHiddenSpace(); }
bool isPicture(const BaseElement* e) { return e != nullptr && e->kind() == ElementKindImage; }
// Gives 0 for null and for pictures, so callers can pass an unchecked neighbour and compare the
// result directly.
unsigned short charOf(const BaseElement* e) {
  return isText(e) ? static_cast<const TextElement*>(e)->character() : 0;
}
bool isHighSurrogate(unsigned short c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(unsigned short c) { return c >= 0xDC00 && c <= 0xDFFF; }

const CssStyle* styleOf(const BaseElement* e) {
  if (e == nullptr || e->label() == nullptr) return nullptr;
  return e->label()->style();
}

// Only these two alignments take a first-line indent; unset, right and centre do not.
bool leftOrJustify(int32_t align) { return align == kAlignLeft || align == kAlignJustify; }

// Any index outside the list gives null, which lets fillLine look up "previous" while it is still
// -1 and the neighbour after the last element.
BaseElement* elementAt(const ElementList& elements, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= elements.size()) return nullptr;
  return elements[static_cast<size_t>(index)];
}

}  // namespace

CBaseLayout::CBaseLayout(BaseReader* reader, int32_t contentWidth, int32_t contentHeight,
                         IBookRender* render, PageStyle* pageStyle)
    : contentWidth_(contentWidth),
      contentHeight_(contentHeight),
      reader_(reader),
      render_(render),
      pageStyle_(pageStyle) {
  // A null argument is replaced by the shared object, which the layout uses without owning; the
  // page style chosen here also decides whether the page size or the content size is reported
  // below.
  if (render_ == nullptr) render_ = engineBookRender();
  if (pageStyle_ == nullptr) pageStyle_ = sharedPageStyle();
  lineText_.reserve(1024);
  breaks_.reserve(1024);
}

CBaseLayout::~CBaseLayout() = default;

double CBaseLayout::pageWidth() const {
  return pageStyle_ != nullptr ? pageStyle_->pageWidth() : contentWidth_;
}

double CBaseLayout::pageHeight() const {
  return pageStyle_ != nullptr ? pageStyle_->pageHeight() : contentHeight_;
}

__QV_BOX CBaseLayout::pageContentBox() const {
  __QV_BOX box;
  if (pageStyle_ != nullptr) {
    box.left = pageStyle_->marginSide();
    box.top = pageStyle_->marginTop();
    box.right = pageStyle_->pageWidth() - pageStyle_->marginSide();
    box.bottom = pageStyle_->pageHeight() - pageStyle_->marginBottom();
  } else {
    box.right = contentWidth_;
    box.bottom = contentHeight_;
  }
  return box;
}

// A non-finite bearing counts as 0, because it is added to pen positions and would spoil every box
// after it on the line.
double CBaseLayout::leftBearing(unsigned short c, double size) {
  return render_ != nullptr ? finiteOr(render_->leftBearing(c, size), 0.0) : 0.0;
}

double CBaseLayout::rightBearing(unsigned short c, double size) {
  return render_ != nullptr ? finiteOr(render_->rightBearing(c, size), 0.0) : 0.0;
}

// charWidth is given no size, so it measures in whatever font useStyle selected last. Call this
// only after the element's own style has been made current. Without a renderer every character is
// as wide as the font size.
double CBaseLayout::charAdvance(unsigned short c, double fontSize) {
  if (isCJKIdeograph(c) || render_ == nullptr) return wholePixels(fontSize);
  return finiteOr(render_->charWidth(c), 0.0);
}

// `style` must not be null, and only the pointer is kept. fillLine calls this when the style
// pointer differs from the current one, so fontSize_ and lineHeight_ stay valid across elements
// and lines that share a style.
void CBaseLayout::useStyle(const CssStyle* style, unsigned short sample) {
  fontSize_ = finiteOr(style->fontSizePixels(), 0.0);
  // The line height is resolved against the font size just stored above, so that assignment has to
  // come first. A non-finite result falls back to the font size, which means no leading.
  lineHeight_ =
      finiteOr(style->lengthPixels(style->lineHeight(), fontSize_) * style->verticalSpaceFactor(),
               fontSize_);
  currentStyle_ = style;
  if (render_ != nullptr) {
    // The renderer draws a run in the face chosen for its first character:
    // measure in the same one.
    const int32_t slot = isAsciiLetter(sample) || isAsciiDigit(sample) ? 2 : 1;
    render_->selectFont(style->fontFamilies(), toInt32(fontSize_), slot, style->fontFlags());
  }
}

int32_t CBaseLayout::classifyPagePicture(const BaseElement* element) {
  if (!isPicture(element) || element->label() == nullptr) return kPagePictureNone;
  // The cover test comes first, so a path holding both marks counts as a cover.
  const std::string& path = element->label()->classPath();
  if (path.find("frontCover") != std::string::npos) return kPagePictureCover;
  if (path.find("qv-fullScreen") != std::string::npos) return kPagePictureFullScreen;
  return kPagePictureNone;
}

// Works in one of three ways: glyph-like pictures follow the text size, pictures without a usable
// CSS width are shrunk to the room, and the others take the declared width. Results are truncated
// to whole pixels, and either output pointer may be null.
void CBaseLayout::scaleImage(const ImageElement* picture, const CssStyle* style,
                             double availableWidth, double availableHeight, bool fitHeight,
                             double* width, double* height, bool ignoreCssWidth) {
  double w = 0.0;
  double h = 0.0;
  const double c = picture != nullptr ? picture->naturalWidth() : 0.0;
  const double d = picture != nullptr ? picture->naturalHeight() : 0.0;
  // Without a natural size there is nothing to scale: every ratio below
  // would divide by zero.
  if (c > 0.0 && d > 0.0) {
    const double declared =
        style != nullptr ? std::max(0.0, finiteOr(style->widthPixels(availableWidth), 0.0)) : 0.0;
    const BaseLabel* label = picture->label();
    const bool rareFont = label != nullptr && label->classPath().find("rareFont") != std::string::npos;
    const bool footnote =
        label != nullptr && label->className().find("qv-footnote") != std::string::npos;
    // How much a length must shrink to fit into `room`: infinite for no room.
    auto ratio = [](double length, double room) {
      return room > 0.0 ? length / room : std::numeric_limits<double>::infinity();
    };
    if (rareFont || footnote) {
      // A picture standing for a glyph: its smaller side becomes the text size.
      const double target = declared > 0.0 ? declared : (style != nullptr ? style->fontSizePixels() : 0.0);
      if (target > 0.0 && std::isfinite(target)) {
        // One divisor serves both sides, so the proportions hold. A 40 x 20 picture at text size
        // 16 gives k = 20 / 16 = 1.25 and so 32 x 16. It is then shrunk again only if that exceeds
        // the room.
        const double k = std::min(c, d) / target;
        w = wholePixels(c / k);
        h = wholePixels(d / k);
        const double s = std::max(ratio(w, availableWidth), ratio(h, availableHeight));
        if (s > 1.0) {
          w = wholePixels(w / s);
          h = wholePixels(h / s);
        }
      }
    } else if (declared <= 0.0 || ignoreCssWidth) {
      // An 800 x 600 picture in a width of 400 gives k = 2 and so 400 x 300. With no room k is
      // infinite and both sides become 0.
      double k = ratio(c, availableWidth);
      // The height limits the picture only on request or when the room is more than half a page;
      // otherwise the result may be taller than availableHeight, and the caller has to check.
      if (fitHeight || availableHeight > pageHeight() / 2.0) k = std::max(k, ratio(d, availableHeight));
      // A divisor below 1 would enlarge the picture; this branch only shrinks.
      k = std::max(k, 1.0);
      w = wholePixels(c / k);
      h = wholePixels(d / k);
    } else {
      // The height follows the declared width: 800 x 600 declared 200 wide becomes 200 x 150.
      // Neither side is held to the room here, which is why placeBlockImage may call again with
      // ignoreCssWidth set.
      w = wholePixels(declared);
      h = wholePixels(d * declared / c);
    }
  }
  if (width != nullptr) *width = std::max(0.0, w);
  if (height != nullptr) *height = std::max(0.0, h);
}

// Returns where the element would rest: the baseline for text, the lower edge for a picture. It
// also reports the advance and height but moves nothing. It reads fontSize_ and lineHeight_, so
// useStyle must have run for this element.
double CBaseLayout::elementBottom(const BaseElement* element, const CssStyle* style, double y,
                                  int32_t topMode, const __QV_BOX& area,
                                  const __QV_BOX& previousLine, bool isMarker, double* advance,
                                  double* height) {
  const double halfLeading = (lineHeight_ - fontSize_) * 0.5;
  if (isText(element)) {
    const unsigned short c = charOf(element);
    *advance = wholePixels(charAdvance(c, fontSize_));
    *height = wholePixels(fontSize_);
    // A marker stays on the y it was given, whatever the top mode.
    if (isMarker) return y;
    // With font size 16, line height 24 and y = 100, half the leading is 4: the baseline is 116 at
    // a page top, 120 at a block's start and 124 on a following line. In that last case y is the
    // previous baseline, so baselines lie one line height apart.
    if (topMode == 0) return y + fontSize_;
    if (topMode == 1 || topMode == 2) return y + halfLeading + fontSize_;
    return y + lineHeight_;
  }
  // A picture in an area of at most half a page is measured against the whole page's content box.
  // It therefore keeps its size and fails the fit test in fillLine rather than being squashed into
  // a small remainder.
  const auto* picture = static_cast<const ImageElement*>(element);
  const __QV_BOX room =
      area.bottom - area.top > pageHeight() / 2.0 ? area : pageContentBox();
  scaleImage(picture, style, room.right - room.left, room.bottom - room.top, true, advance, height,
             false);
  if (isMarker) return y;
  if (topMode != 3) return y + *height;
  // The previous line's box reaches below its baseline, so a y inside that box is moved to its
  // bottom to keep the picture from overlapping the text.
  const double from = y > previousLine.top && y < previousLine.bottom ? previousLine.bottom : y;
  return from + *height + halfLeading;
}

// Moves elements first..upTo, both included, onto a baseline that a later element pushed down.
// Only vertical positions change, so it can run after justification.
void CBaseLayout::alignBaseline(const ElementList& elements, int32_t first,
                                int32_t upTo, double baseline) {
  for (int32_t k = first; k <= upTo; ++k) {
    BaseElement* e = elementAt(elements, k);
    if (e == nullptr) continue;
    const CssStyle* s = styleOf(e);
    if (isPicture(e)) {
      // The height is taken before the bottom moves, so the picture is shifted and not stretched.
      const double h = e->bottom() - e->top();
      e->setBottom(baseline);
      e->setTop(baseline - h);
      continue;
    }
    double v = baseline;
    // The shift is a quarter of the element's own font size: at size 16 on a baseline of 200, a
    // subscript goes to 204 and a superscript to 196.
    if (s != nullptr && s->verticalAlign() == kSub) v += 0.25 * s->fontSizePixels();
    if (s != nullptr && s->verticalAlign() == kSuper) v -= 0.25 * s->fontSizePixels();
    e->setTop(v);
    e->setBottom(v);
  }
}

// Places elements until one overflows, a forced break comes, or the run ends. If an element is too
// low for the area it returns false with *next back at first; *y and *lineBox are then untouched,
// but elements already visited have new positions. With countOnly the elements are still placed,
// while justification and the final baseline correction are skipped.
bool CBaseLayout::fillLine(const ElementList& elements, int32_t first,
                           int32_t last, int32_t* next, bool firstLine, int32_t topMode,
                           const __QV_BOX& area, bool countOnly, bool fullWidth, double* y,
                           __QV_BOX* lineBox, double* halfLeading, bool isMarker, bool* hyphen) {
  *next = first;
  double x = area.left;
  // v is the line's baseline so far and only ever moves down; *y keeps the starting value for
  // measuring until the line is finished.
  double v = *y;
  lineText_.clear();
  squeezeGaps_.clear();
  softSpaces_.clear();
  const __QV_BOX previousLine = *lineBox;
  int32_t previous = -1;        // the element placed before, on this line
  int32_t firstPlaced = -1;
  int32_t lastPlaced = -1;
  int32_t lowerUpTo = -1;       // elements first..lowerUpTo come down to the baseline
  const CssStyle* lastStyle = nullptr;
  bool haveBox = false;
  bool overflowed = false;
  double boxTop = v;
  double boxBottom = v;

  // Collects the vertical extent of what is placed. The first call replaces the starting values,
  // so the incoming y does not count as part of the box.
  auto widenBox = [&](double top, double bottom) {
    if (!haveBox) {
      boxTop = top;
      boxBottom = bottom;
      haveBox = true;
    } else {
      boxTop = std::min(boxTop, top);
      boxBottom = std::max(boxBottom, bottom);
    }
  };

  for (int32_t i = first; i <= last; ++i) {
    // The first element is exempt: a break in front of it is what began this line, and testing it
    // again would give an empty line and no progress.
    if (i > first && !isMarker && reader_ != nullptr && reader_->startsNewLine(i)) {
      // A `br` ends the line here; the line is not full, so it is only
      // aligned.
      *next = i;
      break;
    }
    BaseElement* e = elementAt(elements, i);
    const CssStyle* s = styleOf(e);
    if (e == nullptr || s == nullptr || (!isText(e) && !isPicture(e))) {
      // Nothing to measure: the element keeps a zero-width place on the
      // line (so it is never drawn where an old layout left it) and the
      // line goes on past it.
      lineText_.push_back(isText(e) ? charOf(e) : kPassedOverUnit);
      if (e != nullptr) {
        e->setLeft(x);
        e->setRight(x);
        e->setTop(v);
        e->setBottom(v);
      }
      *next = i + 1;
      continue;
    }
    const unsigned short c = charOf(e);
    if (s != currentStyle_) useStyle(s, c);
    *halfLeading = (lineHeight_ - fontSize_) * 0.5;
    if (i == first && firstLine && leftOrJustify(s->textAlign())) {
      // An indent keeps the rest of the line a few font sizes wide (or all
      // of it, when the line is narrower), and a hanging one stops at the
      // page's edge.
      const double indent = finiteOr(s->lengthPixels(s->textIndent(), 0.0), 0.0);
      const double room = std::max(0.0, area.right - x);
      const double most = std::max(0.0, room - BoxStack::kMinRoomEms * s->fontSizePixels());
      // std::clamp needs its lower bound not to exceed the upper one; here the lower is at most 0
      // and the upper at least 0. With x = 10 an indent of -30 is cut to -10, which puts the line
      // at 0.
      x += std::clamp(indent, -std::max(0.0, x), most);
    }
    double advance = 0.0;
    double height = 0.0;
    double d = elementBottom(e, s, *y, topMode, area, previousLine, isMarker, &advance, &height);
    if (isText(e) && isHighSurrogate(c) && render_ != nullptr && i < last) {
      // The pair's first unit carries the whole character's width.
      const unsigned short low = charOf(elementAt(elements, i + 1));
      if (isText(elementAt(elements, i + 1)) && isLowSurrogate(low)) {
        // For the units D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        const uint32_t codePoint = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (low - 0xDC00u);
        advance = wholePixels(finiteOr(render_->codePointWidth(codePoint), 0.0));
      }
    }
    // The tolerance keeps rounding noise from rejecting an element that ends exactly on the area's
    // bottom edge.
    if (d > area.bottom + kEps && topMode != 0) {
      *next = first;
      return false;
    }
    // At a page top nothing lower down can do better: an element taller than
    // the area is placed all the same, so that every page takes something.
    d = std::max(d, v);
    // These shifts come after d has been held to the baseline, and v follows only elements with
    // baseline alignment. A subscript therefore sits lower without dragging the whole line down.
    if (s->verticalAlign() == kSub) d += 0.25 * fontSize_;
    if (s->verticalAlign() == kSuper) d -= 0.5 * fontSize_;
    if (isText(e)) {
      // Text is taken to reach 0.85 of the font size above its baseline and 0.15 below: size 20 on
      // baseline 100 covers 83 to 103.
      widenBox(d - 0.85 * fontSize_, d + 0.15 * fontSize_);
    } else {
      widenBox(d - height, d);
    }
    *next = i + 1;
    // A tab shows as one space; hidden white space takes no room.
    if (isText(e) && c == 0x0009) advance = wholePixels(charAdvance(0x0020, fontSize_));
    if (isHidden(e)) advance = 0.0;
    double soft = 0.0;
    // The soft space becomes part of this element's right edge and is remembered by element index,
    // because a break may be made there although the line text holds no space.
    if (isText(e) && e->hasSoftSpace()) {
      soft = wholePixels(charAdvance(0x0020, fontSize_));
      softSpaces_[i] = soft;
    }
    if (isText(e)) {
      lineText_.push_back(isHidden(e) || c == 0x0009 ? (c == 0 ? kPassedOverUnit : 0x0020) : c);
      // Pulls the character left by its blank side so that its ink starts at the line's edge. The
      // line box adds the same bearing back at the end.
      if (i == first && isLineEndForbidden(c)) x -= leftBearing(c, fontSize_);
      BaseElement* before = elementAt(elements, previous);
      const unsigned short p = charOf(before);
      if (before != nullptr && isText(before) && isCJKPunctuation(p) && isCJKPunctuation(c)) {
        // Two marks in a row share the blanks between them.
        const double shift = (rightBearing(p, fontSize_) + leftBearing(c, fontSize_)) / 2.0;
        before->setRight(before->right() - shift);
        x -= shift;
        // The blank after the earlier mark has just been used, so it must not be offered for
        // squeezing a second time.
        if (isCJKStopPunctuation(p)) squeezeGaps_.erase(previous);
      }
      // The second unit of a surrogate pair is drawn with the first: it
      // takes no room of its own.
      if (isLowSurrogate(c) && previous == i - 1 && isHighSurrogate(p)) advance = 0.0;
      e->setLeft(x);
      e->setTop(d);
      e->setBottom(d);
      x += advance + soft;
      e->setRight(x);
    } else {
      lineText_.push_back(0x0020);
      auto* picture = static_cast<ImageElement*>(e);
      picture->setDisplayWidth(toInt32(advance));
      picture->setDisplayHeight(toInt32(height));
      e->setLeft(x);
      e->setTop(d - height);
      x += advance;
      e->setRight(x);
      e->setBottom(d);
    }
    if (firstPlaced < 0) firstPlaced = i;
    lastPlaced = i;
    lastStyle = s;

    // For a right edge of 300, a last word ending at 298 with a soft space of 5 reaches 303; the
    // space is dropped and the line ends at 298 without counting as overflowing.
    if (i == last && soft > 0.0 && x > area.right + kEps && x - soft <= area.right + kEps) {
      // Only the word space runs past the edge, and nothing follows it.
      x -= soft;
      e->setRight(x);
      softSpaces_.erase(i);
    }
    // Markers may run past the edge without being broken, and so may a space that is the run's
    // last element.
    if (x > area.right + kEps && !isMarker && !(i == last && isSpaceChar(c) && isText(e))) {
      // The line is full: look at the break after this element together
      // with its right neighbour.
      BaseElement* after = elementAt(elements, i + 1);
      if (i < last && isText(after)) lineText_.push_back(isHidden(after) ? 0x0020 : charOf(after));
      findLineBreaks(lineText_.data(), static_cast<int32_t>(lineText_.size()), breaks_);
      // A soft space is a word space the line text does not hold.
      for (const auto& entry : softSpaces_) {
        // Break entries count from the line's first element, while soft spaces are keyed by
        // element index.
        const int32_t k = entry.first - first;
        if (k >= 0 && static_cast<size_t>(k) < breaks_.size()) breaks_[static_cast<size_t>(k)] = kLineBreakAllow;
      }
      const double overflow = x - area.right;
      // Squeezing keeps the overflowing element on this line, so it needs both enough blank to
      // give up and a permitted break right after that element.
      if (canSqueeze(e, s, squeezeGaps_, overflow) && breakAllowedAfter(breaks_, i - first)) {
        if (!countOnly) {
          justifyLine(render_, elements, first, i, breaks_, squeezeGaps_, s->textAlign(),
                      kJustifySqueeze, overflow, area.right, fontSize_);
        }
        *next = i + 1;
      } else {
        // At a page top, as on a full-width line, a lone element that is too wide is kept;
        // otherwise the line would take nothing and layout could not advance.
        breakLine(elements, first, i, last, next, area, countOnly, fullWidth || topMode == 0, d,
                  s->textAlign(), &boxBottom, hyphen);
      }
      // A pair split by the break stays together on the line it began.
      BaseElement* low = elementAt(elements, *next);
      // Applies only when the break fell directly between the two units. The low unit gets a
      // zero-width box at the end of the high one.
      if (*next == i + 1 && *next <= last && isHighSurrogate(c) && isText(e) &&
          isLowSurrogate(charOf(low))) {
        low->setLeft(e->right());
        low->setRight(e->right());
        low->setTop(e->bottom());
        low->setBottom(e->bottom());
        *next = i + 2;
      }
      // Hidden white space never starts a line: it stays, without room, at
      // the end of this one.
      for (BaseElement* tail = elementAt(elements, *next - 1); *next <= last && *next > first;) {
        BaseElement* h = elementAt(elements, *next);
        if (!isHidden(h) || tail == nullptr) break;
        h->setLeft(tail->right());
        h->setRight(tail->right());
        h->setTop(tail->bottom());
        h->setBottom(tail->bottom());
        ++*next;
      }
      if (*next > i && d > v + kEps && s->verticalAlign() == kBaseline) {
        // The overflowing element stays: the line's baseline must hold it.
        v = d;
        // Earlier elements were placed on the old, higher baseline. The current one already lies
        // on the new one, so the range to lower ends just before it.
        if (i > first) lowerUpTo = i - 1;
      }
      overflowed = true;
      break;
    }
    if (d > v + kEps && s->verticalAlign() == kBaseline) {
      v = d;
      if (i > first) lowerUpTo = i - 1;
    }
    // Records the blank on the right of a stop mark as space that canSqueeze and justifyLine may
    // use if a later element overflows.
    if (isText(e) && isCJKStopPunctuation(c)) squeezeGaps_[i] = rightBearing(c, fontSize_);
    previous = i;
  }

  if (!overflowed && lastPlaced >= 0 && lastStyle != nullptr && !countOnly) {
    // The line ends its run: only alignment applies to it.
    BaseElement* end = elementAt(elements, lastPlaced);
    // Even justified text is only aligned here, so the last line of a run or one ended by a forced
    // break is not stretched. A marker is aligned right, towards the right edge of its area.
    const int32_t alignment = isMarker ? kAlignRight : lastStyle->textAlign();
    justifyLine(render_, elements, first, lastPlaced, breaks_, squeezeGaps_, alignment,
                kJustifyAlignOnly, area.right - end->right(), area.right, fontSize_);
  }
  if (!countOnly && lowerUpTo >= first) alignBaseline(elements, first, lowerUpTo, v);
  // The line box: from the first element's ink to the last element's right.
  BaseElement* head = elementAt(elements, firstPlaced);
  // The line's last element may be one pulled in after the break or one passed over, so it is
  // found from *next and not from lastPlaced.
  BaseElement* tail = elementAt(elements, *next - 1);
  if (tail == nullptr) tail = elementAt(elements, lastPlaced);
  if (head != nullptr) {
    double left = head->left();
    const unsigned short h = charOf(head);
    if (isText(head) && isLineEndForbidden(h)) left += leftBearing(h, fontSize_);
    lineBox->left = left;
    lineBox->right = tail != nullptr ? tail->right() : head->right();
    lineBox->top = boxTop;
    lineBox->bottom = boxBottom;
  } else {
    // Nothing measurable was placed: the box is empty, at the area's left edge on the current
    // baseline.
    lineBox->left = area.left;
    lineBox->right = area.left;
    lineBox->top = v;
    lineBox->bottom = v;
  }
  *y = v;
  return *next > first;
}

// Returns 0 when the element is not a picture or does not fit, and in that case neither the
// picture, *y nor *lineBox has been changed.
int32_t CBaseLayout::placeBlockImage(int32_t index, const __QV_BOX& area, double x, double* y,
                                     int32_t topMode, __QV_BOX* lineBox) {
  if (reader_ == nullptr) return 0;
  BaseElement* e = elementAt(reader_->elements(), index);
  if (!isPicture(e)) return 0;
  auto* picture = static_cast<ImageElement*>(e);
  const CssStyle* s = styleOf(e);
  double top = *y;
  // Below a page top the picture gets the half leading a text line would have: font size 16 with a
  // line height of 24 lowers it by 4.
  if (topMode != 0 && s != nullptr) {
    const double size = s->fontSizePixels();
    top += finiteOr((s->lengthPixels(s->lineHeight(), size) * s->verticalSpaceFactor() - size) * 0.5,
                    0.0);
  }
  const double areaWidth = area.right - area.left;
  double w = 0.0;
  double h = 0.0;
  scaleImage(picture, s, areaWidth, area.bottom - area.top, topMode == 0, &w, &h, false);
  if (top + h > area.bottom + kEps) {
    if (topMode != 0) return 0;
    // At a page top the picture shrinks to what is left of the page.
    scaleImage(picture, s, areaWidth, area.bottom - top, true, &w, &h, true);
  }
  const double bottom = top + h;
  const int32_t alignment = s != nullptr ? s->textAlign() : kAlignUnset;
  double left;
  if (alignment == kAlignRight) {
    left = area.right - w;
  } else if (alignment == kAlignLeft) {
    left = x;
  } else {
    // Unset, centred and justified pictures all end up in the middle: width 200 in an area from 0
    // to 600 starts at 200.
    left = area.left + (areaWidth - w) / 2.0;
  }
  picture->setDisplayWidth(toInt32(w));
  picture->setDisplayHeight(toInt32(h));
  e->setLeft(left);
  e->setTop(bottom - h);
  e->setRight(left + w);
  e->setBottom(bottom);
  lineBox->left = left;
  lineBox->top = bottom - h;
  lineBox->right = left + w;
  lineBox->bottom = bottom;
  *y = bottom;
  return 1;
}

// Uses the full page and ignores the margins, and unlike scaleImage it also enlarges. `picture`
// must not be null. The return value is the page height and not the picture's own bottom, so the
// caller can mark the whole page as used.
double CBaseLayout::fitPageImage(ImageElement* picture, __QV_BOX* lineBox) {
  const int32_t pageW = toInt32(pageWidth());
  const int32_t pageH = toInt32(pageHeight());
  const double a = picture->naturalWidth();
  const double b = picture->naturalHeight();
  int32_t left = 0;
  int32_t top = 0;
  int32_t w = std::max(0, pageW);
  int32_t h = std::max(0, pageH);
  // Letterboxed to the page; a picture without a size simply covers it.
  if (a > 0.0 && b > 0.0 && pageW > 0 && pageH > 0) {
    // The side with the larger ratio fills the page. A 1200 x 800 picture on a 600 x 800 page has
    // ratios 2 and 1, so it becomes 600 x 400 with top at 200.
    if (a / pageW > b / pageH) {
      h = toInt32(b / (a / pageW));
      top = (pageH - h) / 2;
    } else {
      w = toInt32(a / (b / pageH));
      left = (pageW - w) / 2;
    }
  }
  picture->setDisplayWidth(w);
  picture->setDisplayHeight(h);
  picture->setLeft(left);
  picture->setTop(top);
  picture->setRight(left + w);
  picture->setBottom(top + h);
  lineBox->left = left;
  lineBox->top = top;
  lineBox->right = left + w;
  lineBox->bottom = top + h;
  return pageHeight();
}

// Tries the routes in order: a marker without a run, a marker at the start of the run, a run of
// exactly one picture, and last an ordinary line. An empty run without such a marker returns 1
// with *next equal to first, so a result of 1 alone does not prove progress.
int32_t CBaseLayout::layoutLine(int32_t first, int32_t last, int32_t* next, ListMarker* marker,
                                bool firstLine, int32_t topMode, const __QV_BOX& area,
                                bool countOnly, bool fullWidth, double* y, __QV_BOX* lineBox,
                                double* halfLeading, int32_t* pictureKind, bool* hyphen) {
  *pictureKind = kPagePictureNone;
  *hyphen = false;
  *next = first;
  static const ElementList kNoElements;
  const ElementList& elements = reader_ != nullptr ? reader_->elements() : kNoElements;
  const bool haveRun = first >= 0 && last >= first;
  // A marker placed on its own (outside) or at the line's start (inside);
  // any other position leaves the run to be laid out as it is.
  const int32_t position = marker != nullptr ? marker->position() : -1;
  if (position == 0 && !haveRun) {
    if (marker->elements().empty()) return 1;
    // The marker is laid out on copies, so a failure leaves the caller's y, box and leading as
    // they were. Its own *next is dropped because it indexes the marker's elements and not the
    // reader's.
    double markerY = *y;
    __QV_BOX markerBox = *lineBox;
    double markerLeading = *halfLeading;
    int32_t markerNext = 0;
    const int32_t count = static_cast<int32_t>(marker->elements().size());
    if (!fillLine(marker->elements(), 0, count - 1, &markerNext, firstLine, topMode, area, countOnly,
                  true, &markerY, &markerBox, &markerLeading, true, hyphen)) {
      return 0;
    }
    *y = markerY;
    *lineBox = markerBox;
    *halfLeading = markerLeading;
    return 1;
  }
  if (!haveRun) return 1;

  if (position == 1 && !marker->elements().empty()) {
    double markerY = *y;
    __QV_BOX markerBox = *lineBox;
    double markerLeading = *halfLeading;
    int32_t markerNext = 0;
    bool markerHyphen = false;
    const int32_t count = static_cast<int32_t>(marker->elements().size());
    __QV_BOX runArea = area;
    if (fillLine(marker->elements(), 0, count - 1, &markerNext, firstLine, topMode, area, countOnly,
                 true, &markerY, &markerBox, &markerLeading, false, &markerHyphen)) {
      // The run starts where the marker ends; the limit keeps the area from having its left side
      // beyond its right. If the marker did not fit, the run uses the full area.
      runArea.left = std::min(markerBox.right, area.right);
    }
    // firstLine is false because the marker already took the indent. The run starts from the
    // caller's original y, not the marker's.
    const bool placed = fillLine(elements, first, last, next, false, topMode, runArea, countOnly,
                                 fullWidth, y, lineBox, halfLeading, false, hyphen);
    if (placed) {
      // If the run ended on a lower baseline, for instance because of larger text, the marker is
      // brought down to it.
      if (*y > markerY + kEps) {
        for (BaseElement* e : marker->elements()) {
          if (e == nullptr) continue;
          e->setTop(*y);
          e->setBottom(*y);
        }
      }
    }
    return placed ? 1 : 0;
  }

  if (first == last && isPicture(elementAt(elements, first))) {
    auto* picture = static_cast<ImageElement*>(elementAt(elements, first));
    // y is still inside the previous line's box, so the picture starts from that box's bottom.
    if (topMode == 3 && *y > lineBox->top && *y < lineBox->bottom) *y = lineBox->bottom;
    const int32_t kind = classifyPagePicture(picture);
    bool placed = false;
    if (kind == kPagePictureCover || kind == kPagePictureFullScreen) {
      // Only at a page top: anywhere else it waits for the next page.
      if (topMode == 0) {
        // The page height comes back here, and the larger of it and the area's bottom becomes the
        // new y, so nothing is left below the picture on this page.
        const double bottom = fitPageImage(picture, lineBox);
        *y = std::max(bottom, area.bottom);
        *pictureKind = kind;
        placed = true;
      }
    } else if (placeBlockImage(first, area, area.left, y, topMode, lineBox) != 0) {
      *pictureKind = kPagePictureBlock;
      placed = true;
    }
    *next = placed ? first + 1 : first;
    *halfLeading = 0.0;
    // On failure *next stays at first, so the same picture can be offered again with another area.
    return placed ? 1 : 0;
  }
  return fillLine(elements, first, last, next, firstLine, topMode, area, countOnly, fullWidth, y,
                  lineBox, halfLeading, false, hyphen)
             ? 1
             : 0;
}
