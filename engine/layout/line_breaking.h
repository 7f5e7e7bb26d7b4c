// Line breaking and justification by the rules of Chinese typesetting.
//
// Break opportunities come from libunibreak with the language "zh": one
// entry per UTF-16 unit of a line's text, the action after that unit. A
// line that overflows either keeps a closing mark by squeezing the blank
// halves of the stop marks already on it, or ends at the last opportunity
// and is spread evenly over the opportunities it holds. The same functions
// align right-aligned and centred lines.
//
// Element indexes are positions in the element vector handed in; `breaks`
// entry k belongs to element first + k of the line. Lengths are page pixels.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class BaseElement;
class ElementList;
class IBookRender;

// libunibreak's break actions.
enum LineBreakAction : char {
  kLineBreakMust = 0,
  kLineBreakAllow = 1,
  kLineBreakNone = 2,
  kLineBreakInsideChar = 3,
};

// How a line's space is distributed.
enum JustifyKind : int32_t {
  kJustifyAlignOnly = 0,  // the last line of a paragraph
  kJustifySpread = 1,     // a line that was broken
  kJustifySqueeze = 2,    // a line kept by squeezing
};

// Element index -> width of the blank right half of a stop mark on the line.
using SqueezeGaps = std::map<int32_t, double>;

// Fills `breaks` (resized to `length`) for the UTF-16 text.
void findLineBreaks(const unsigned short* text, int32_t length, std::vector<char>& breaks);

// True when the line may end after entry `k`: an entry outside the vector,
// "no break" and "inside a character" (the first unit of a surrogate pair)
// all forbid it.
bool breakAllowedAfter(const std::vector<char>& breaks, int32_t k);

double sumSqueezeGaps(const SqueezeGaps& gaps);

// Distributes a line's space: right and centre alignment move it, left and
// justify spread (kind 1) or squeeze (kind 2) it, kind 0 leaves a left or
// justified last line alone. `right` is the edge the line should end at.
// Non-zero when something moved.
int32_t justifyLine(IBookRender* render, const ElementList& elements, int32_t first,
                    int32_t last, const std::vector<char>& breaks, const SqueezeGaps& gaps,
                    int32_t alignment, int32_t kind, double extra, double right, double fontSize);
int32_t alignLine(const ElementList& elements, int32_t first, int32_t last,
                  int32_t alignment, double extra, double right);
// Shares `extra` (plus the hang of a closing mark at the end, unless
// `noHang`) among the gaps where a break is allowed, but for those inside
// a word of spaced text (after the hyphen of "iso-hybrid", the slash of
// "CD/DVD"), which stays whole inside the line.
int32_t spreadLine(IBookRender* render, const ElementList& elements, int32_t first,
                   int32_t last, const std::vector<char>& breaks, double extra, bool noHang,
                   double fontSize);
// Takes `overflow` back from the squeeze places of the line.
int32_t squeezeLine(IBookRender* render, const ElementList& elements, int32_t first,
                    int32_t last, const std::vector<char>& breaks, const SqueezeGaps& gaps,
                    double overflow, double fontSize);
