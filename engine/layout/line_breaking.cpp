#include "engine/layout/line_breaking.h"

#include <linebreak.h>
// The definitions header declares its functions without C linkage of its own.
extern "C" {
#include <linebreakdef.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/base/text_utils.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/element_list.h"
#include "engine/document/elements.h"
#include "engine/document/reader_layout.h"
#include "engine/layout/base_layout.h"
#include "engine/layout/text_hyphenator.h"
#include "engine/render/book_render.h"

namespace {

constexpr double kEps = CBaseLayout::kEpsilon;
// The share of a closing mark's right blank that may hang past the edge.
constexpr double kHang = 0.75;
// Words longer than this are not offered to the hyphenator.
constexpr int32_t kMaxHyphenatedLetters = 29;

bool isText(const BaseElement* e) { return e != nullptr && e->kind() == ElementKindText; }
unsigned short charOf(const BaseElement* e) {
  return isText(e) ? static_cast<const TextElement*>(e)->character() : 0;
}
// White space that takes no room at the end of a line: a space, a tab, or
// a blank that shows nothing anyway.
bool isBlankAtLineEnd(const BaseElement* e) {
  const unsigned short c = charOf(e);
  return isText(e) && (c == 0x0020 || c == 0x0009 || e->isHiddenSpace());
}
BaseElement* elementAt(const ElementList& elements, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= elements.size()) return nullptr;
  return elements[static_cast<size_t>(index)];
}
double rightBlank(IBookRender* render, unsigned short c, double size) {
  if (render == nullptr) return 0.0;
  const double b = render->rightBearing(c, size);
  return std::isfinite(b) ? b : 0.0;
}
// The hang of the line's last element when it is a closing mark, else 0.
double closingHang(IBookRender* render, const BaseElement* e, double size) {
  const unsigned short c = charOf(e);
  if (!isText(e) || !isLineStartForbidden(c)) return 0.0;
  return kHang * rightBlank(render, c, size);
}
// True when the gap after element first + k may take spread space: a break
// is allowed there, and the gap is not inside a word of spaced text. A line
// may end after the hyphen of "iso-hybrid" or the slash of "CD/DVD", but
// inside a line such a word stays whole; the room goes after spaces, and
// between the characters of Chinese text and next to pictures.
bool takesSpread(const ElementList& elements, int32_t first,
                 const std::vector<char>& breaks, int32_t k) {
  if (!breakAllowedAfter(breaks, k)) return false;
  const BaseElement* left = elementAt(elements, first + k);
  const BaseElement* right = elementAt(elements, first + k + 1);
  if (!isText(left) || !isText(right)) return true;
  if (left->hasSoftSpace()) return true;
  const unsigned short a = charOf(left);
  return isSpaceChar(a) || a == 0x0009 || isSpacelessTextUnit(a) || isSpacelessTextUnit(charOf(right));
}
void moveBy(BaseElement* e, double dx) {
  e->setLeft(e->left() + dx);
  e->setRight(e->right() + dx);
}

// Breaking classes, looked up fast.
//
// libunibreak decides every break from the breaking classes of the
// characters alone, and finds a character's class by walking its tables
// from the front: a few hundred steps for a Chinese character, more than
// the rest of a line's layout costs. The break finder is therefore handed,
// for each character of the Basic Multilingual Plane, the character of the
// same class that its tables name first (the cheapest to look up), through
// its own reader of UTF-16: the breaks come out the same, unit for unit.
// A character's class is worked out once, from the same public tables in
// the same order (the language's own table first, then the default one),
// and kept in a table any thread may fill.
class BreakClasses {
 public:
  static constexpr const char* kLanguage = "zh";

  static BreakClasses& shared() {
    static BreakClasses* const classes = new BreakClasses();  // never destroyed: threads may still ask
    return *classes;
  }

  // The character handed to the break finder in place of `c` (a BMP unit,
  // not EOS): one of the same class, or `c` itself when none is known.
  utf32_t standIn(utf32_t c) {
    uint8_t known = knownClasses_[c].load(std::memory_order_relaxed);
    if (known == 0) {
      known = static_cast<uint8_t>(classOf(c) + 1);
      knownClasses_[c].store(known, std::memory_order_relaxed);
    }
    const utf32_t s = standIns_[known - 1];
    return s != 0 ? s : c;
  }

 private:
  BreakClasses() {
    init_linebreak();
    for (const LineBreakPropertiesLang* entry = lb_prop_lang_map; entry->lang != nullptr; ++entry) {
      if (std::strncmp(kLanguage, entry->lang, entry->namelen) == 0) {
        language_ = entry->lbp;
        break;
      }
    }
    // For each class, the character found in the fewest steps: the first
    // character of a range, where the walk through the language's table and
    // then the default one stops soonest.
    size_t bestCost[kClasses];
    std::fill(bestCost, bestCost + kClasses, SIZE_MAX);
    auto offer = [&](utf32_t c, int k, size_t cost) {
      if (c == 0 || c >= EOS || k == LBP_XX || k < 0 || k >= kClasses) return;  // XX is left as it is
      if (cost < bestCost[k]) {
        bestCost[k] = cost;
        standIns_[k] = c;
      }
    };
    if (language_ != nullptr) {
      for (const LineBreakProperties* p = language_; p->prop != LBP_Undefined; ++p) {
        size_t cost = 0;
        offer(p->start, classOf(p->start, &cost), cost);
      }
    }
    // The first character of the default table's range j is found there
    // after j + 1 steps, unless the language's table names it.
    size_t j = 0;
    for (const LineBreakProperties* p = lb_prop_default; p->prop != LBP_Undefined; ++p, ++j) {
      size_t walked = 0;
      const int own = language_ != nullptr ? walk(language_, p->start, &walked) : LBP_XX;
      if (own == LBP_XX) offer(p->start, p->prop, walked + j + 1);
    }
  }

  // The class of `c` as libunibreak finds it for the language; `steps`,
  // when given, receives the ranges walked.
  int classOf(utf32_t c, size_t* steps = nullptr) const {
    size_t walked = 0;
    int found = LBP_XX;
    if (language_ != nullptr) found = walk(language_, c, &walked);
    if (found == LBP_XX) found = walk(lb_prop_default, c, &walked);
    if (steps != nullptr) *steps = walked;
    return found;
  }

  static int walk(const LineBreakProperties* p, utf32_t c, size_t* walked) {
    for (; p->prop != LBP_Undefined && c >= p->start; ++p) {
      ++*walked;
      if (c <= p->end) return p->prop;
    }
    return LBP_XX;
  }

  static constexpr int kClasses = LBP_XX + 1;
  const LineBreakProperties* language_ = nullptr;
  utf32_t standIns_[kClasses] = {};
  // The class + 1 of each unit, 0 until looked up: zero-initialized static
  // storage, so only the pages of the units a book uses are ever touched.
  static std::atomic<uint8_t> knownClasses_[EOS];
};

std::atomic<uint8_t> BreakClasses::knownClasses_[EOS];

// libunibreak's reader of UTF-16, each BMP character then replaced by its
// class's stand-in (surrogate pairs and the end pass through).
utf32_t nextStandIn(const void* text, size_t length, size_t* position) {
  const utf32_t c = lb_get_next_char_utf16(static_cast<const utf16_t*>(text), length, position);
  return c < EOS ? BreakClasses::shared().standIn(c) : c;
}

}  // namespace

void findLineBreaks(const unsigned short* text, int32_t length, std::vector<char>& breaks) {
  BreakClasses::shared();  // the library's tables are made with it
  breaks.assign(static_cast<size_t>(std::max(length, 0)), kLineBreakNone);
  if (text == nullptr || length <= 0) return;
  set_linebreaks(text, static_cast<size_t>(length), BreakClasses::kLanguage, breaks.data(), nextStandIn);
}

bool breakAllowedAfter(const std::vector<char>& breaks, int32_t k) {
  if (k < 0 || static_cast<size_t>(k) >= breaks.size()) return false;
  const char action = breaks[static_cast<size_t>(k)];
  return action != kLineBreakNone && action != kLineBreakInsideChar;
}

double sumSqueezeGaps(const SqueezeGaps& gaps) {
  double sum = 0.0;
  for (const auto& gap : gaps) sum += gap.second;
  return sum;
}

int32_t alignLine(const ElementList& elements, int32_t first, int32_t last,
                  int32_t alignment, double extra, double right) {
  if (alignment < 2 || alignment == 4 || std::fabs(extra) <= kEps || last < first) return 0;
  const BaseElement* end = elementAt(elements, last);
  if (end == nullptr) return 0;
  double d = right - end->right();
  if (!(d > 0.0)) return 0;
  if (alignment == 3) d /= 2.0;
  for (int32_t k = first; k <= last; ++k) {
    BaseElement* e = elementAt(elements, k);
    if (e != nullptr) moveBy(e, d);
  }
  return 1;
}

int32_t spreadLine(IBookRender* render, const ElementList& elements, int32_t first,
                   int32_t last, const std::vector<char>& breaks, double extra, bool noHang,
                   double fontSize) {
  if (last < first) return 0;
  const int32_t n = last - first;
  int32_t closed = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (!takesSpread(elements, first, breaks, k)) ++closed;
  }
  if (closed >= n) return 0;  // no gap may take space (also a one-element line)
  const BaseElement* end = elementAt(elements, last);
  const double hang = noHang ? 0.0 : closingHang(render, end, fontSize);
  if (hang == 0.0 && extra == 0.0) return 0;
  const double share = std::max(0.0, extra + hang) / (n - closed);
  if (!std::isfinite(share)) return 0;
  const BaseElement* before = elementAt(elements, first);
  for (int32_t k = first; k < last; ++k) {
    BaseElement* e = elementAt(elements, k + 1);
    if (e == nullptr) continue;
    if (before == nullptr) {
      before = e;
      continue;
    }
    const double width = e->right() - e->left();
    double left = before->right();
    double pullIn = 0.0;
    if (takesSpread(elements, first, breaks, k - first)) {
      left += share;
    } else if (k + 1 == last && isText(e) && isLineStartForbidden(charOf(e))) {
      pullIn = kHang * rightBlank(render, charOf(e), fontSize);
    }
    e->setLeft(left);
    e->setRight(left + width - pullIn);
    before = e;
  }
  return 1;
}

int32_t squeezeLine(IBookRender* render, const ElementList& elements, int32_t first,
                    int32_t last, const std::vector<char>& breaks, const SqueezeGaps& gaps,
                    double overflow, double fontSize) {
  if (last < first) return 0;
  double w = std::trunc(std::fabs(overflow));
  if (!std::isfinite(w)) return 0;
  BaseElement* end = elementAt(elements, last);
  const double hang = closingHang(render, end, fontSize);
  if (hang > 0.0) {
    // The mark's own blank may hang: squeeze only what that does not cover.
    if (w < hang) {
      return spreadLine(render, elements, first, last, breaks, hang - w, true, fontSize);
    }
    w = std::trunc(w - hang);
  }
  if (w > sumSqueezeGaps(gaps) + kEps) return 0;
  int32_t places = 0;
  for (const auto& gap : gaps) {
    if (gap.first >= first && gap.first <= last) ++places;
  }
  const double share = places > 0 ? w / places : 0.0;
  double shift = 0.0;
  for (int32_t k = first; k <= last; ++k) {
    BaseElement* e = elementAt(elements, k);
    if (e == nullptr) continue;
    if (shift != 0.0) moveBy(e, -shift);
    if (places > 0 && gaps.count(k) != 0) {
      e->setRight(e->right() - share);
      shift += share;
    }
  }
  if (end != nullptr && hang > 0.0) end->setRight(end->right() - hang);
  return 1;
}

int32_t justifyLine(IBookRender* render, const ElementList& elements, int32_t first,
                    int32_t last, const std::vector<char>& breaks, const SqueezeGaps& gaps,
                    int32_t alignment, int32_t kind, double extra, double right, double fontSize) {
  if (last < first) return 0;
  if (alignment != 1 && alignment != 4) {
    return alignLine(elements, first, last, alignment, extra, right);
  }
  if (kind == kJustifySpread) {
    return spreadLine(render, elements, first, last, breaks, extra, false, fontSize);
  }
  if (kind == kJustifySqueeze) {
    return squeezeLine(render, elements, first, last, breaks, gaps, extra, fontSize);
  }
  return 0;
}

bool CBaseLayout::canSqueeze(const BaseElement* element, const CssStyle* style,
                             const SqueezeGaps& gaps, double overflow) {
  if (style == nullptr || (style->textAlign() != 1 && style->textAlign() != 4)) return false;
  if (isText(element)) {
    const unsigned short c = charOf(element);
    if (!isLineStartForbidden(c)) return false;
    if (isCJKStopPunctuation(c)) overflow -= kHang * rightBearing(c, fontSize_);
  }
  return overflow >= -kEps && overflow <= sumSqueezeGaps(gaps) + kEps;
}

bool CBaseLayout::hyphenateWord(const ElementList& elements, int32_t* breakIndex,
                                int32_t last, const __QV_BOX& area, double* hyphenWidth) {
  *hyphenWidth = 0.0;
  const int32_t b = *breakIndex;
  const BaseElement* at = elementAt(elements, b);
  const BaseElement* head = elementAt(elements, b + 1);
  if (at == nullptr || head == nullptr || b + 1 > last) return false;
  if (area.right - at->right() <= 3.0 * fontSize_ || !isAsciiLetter(charOf(head))) return false;
  const BaseLabel* label = head->label();
  unsigned short word[kMaxHyphenatedLetters];
  // Right edges the letters would have on this line.
  double rights[kMaxHyphenatedLetters];
  int32_t n = 0;
  double x = at->right();
  for (int32_t k = b + 1; k <= last && n < kMaxHyphenatedLetters; ++k) {
    const BaseElement* e = elementAt(elements, k);
    if (!isText(e) || e->label() != label || !isAsciiLetter(charOf(e))) break;
    word[n] = charOf(e);
    x += std::trunc(charAdvance(word[n], fontSize_));
    rights[n] = x;
    ++n;
  }
  if (n <= 4) return false;
  std::vector<uint8_t> marks;
  CTextHyphenator::instance().hyphenate(word, n, marks);
  const double hyphen = charAdvance(0x002D, fontSize_);
  // Letter k sits at element b + 1 + k; two letters at least stay on each side.
  for (int32_t k = n - 4; k >= 2; --k) {
    if (marks[static_cast<size_t>(k)] && rights[k] + hyphen <= area.right + kEps) {
      *breakIndex = b + 1 + k;
      *hyphenWidth = hyphen;
      return true;
    }
  }
  return false;
}

void CBaseLayout::breakLine(const ElementList& elements, int32_t first,
                            int32_t current, int32_t last, int32_t* next, const __QV_BOX& area,
                            bool countOnly, bool keepAlone, double elementBottom,
                            int32_t alignment, double* lineBottom, bool* hyphen) {
  int32_t c = current - 1;
  int32_t step = 1;
  BaseElement* overflowing = elementAt(elements, current);
  const auto soft = softSpaces_.find(current);
  if (isBlankAtLineEnd(overflowing)) {
    // A space at the edge takes no room; the next line starts after it.
    overflowing->setLeft(area.right);
    overflowing->setRight(area.right);
    step = 2;
  } else if (soft != softSpaces_.end() && overflowing->right() - soft->second <= area.right + kEps) {
    // Only its word space runs past the edge: the line ends after it.
    c = current;
  } else {
    c = first - 1;
    for (int32_t j = current - 1; j >= first; --j) {
      if (breakAllowedAfter(breaks_, j - first)) {
        c = j;
        break;
      }
    }
    if (c < first) {
      // No opportunity on the line. An element that cannot fit even an
      // empty line stands alone where waiting gains nothing (a full-width
      // area, a page top); otherwise it is forced onto the next line.
      c = current == first && keepAlone ? current : current - 1;
    }
  }
  double hyphenWidth = 0.0;
  if (c >= first && step == 1 && c < current &&
      hyphenateWord(elements, &c, last, area, &hyphenWidth)) {
    if (hyphen != nullptr) *hyphen = true;
  } else if (c >= first && step == 1) {
    // The blanks before the break take no room at the line's end, nor does
    // a word space that has no element.
    const int32_t breakAt = c;
    for (BaseElement* end = elementAt(elements, c); c >= first && isBlankAtLineEnd(end);
         end = elementAt(elements, --c)) {
      end->setLeft(area.right);
      end->setRight(area.right);
    }
    const auto endSoft = softSpaces_.find(c);
    if (c == breakAt && endSoft != softSpaces_.end()) {
      BaseElement* end = elementAt(elements, c);
      end->setRight(end->right() - endSoft->second);
      softSpaces_.erase(endSoft);
    }
    step = breakAt - c + 1;
  }
  if (!countOnly && c >= first) {
    BaseElement* end = elementAt(elements, c);
    if (end != nullptr) {
      const unsigned short ch = charOf(end);
      // A mark squeezed against its neighbour regains its width at the end.
      if (isText(end) && isCJKPunctuation(ch)) {
        end->setRight(end->left() + charAdvance(ch, fontSize_));
      }
      static const SqueezeGaps kNoGaps;
      justifyLine(render_, elements, first, c, breaks_, kNoGaps, alignment, kJustifySpread,
                  area.right - end->right() - hyphenWidth, area.right - hyphenWidth, fontSize_);
    }
  }
  if (c == first && first == current && elementBottom > *lineBottom) *lineBottom = elementBottom;
  *next = c + step;
}
