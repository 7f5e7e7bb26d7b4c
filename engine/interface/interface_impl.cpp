/*
 * Answers questions about a laid-out book page: what lies under a point, which rectangles and text
 * belong to a range of elements, which word was tapped, and what a tap means. Points are turned
 * into a line first and then into an element index, and rectangles and text are worked out from
 * such indexes. Pages, lines and labels refer to elements by index in one list held by the reader,
 * and the ranges include both ends. The reader is fetched on first need for the current parameters
 * and dropped when they change. A page may show one sub-page of a gallery, whose lines are
 * numbered separately, so a line index has to travel with its gallery flag.
 */
#include "engine/interface/interface_impl.h"

#include <algorithm>
#include <cmath>

#include "engine/base/text_utils.h"
#include "engine/document/a_label.h"
#include "engine/document/base_label.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/reader.h"
#include "engine/interface/application.h"
#include "engine/layout/word_seg.h"

namespace {

// Two points closer than this in both coordinates are one tap.
constexpr double kSamePointTolerance = 0.0001;

// Plain substring search: a name also matches inside a longer class name, so "qv-bodyPic" is found
// in "qv-bodyPicLarge".
bool contains(const std::string& text, const char* name) {
  return text.find(name) != std::string::npos;
}

bool isText(const BaseElement* element) {
  return element != nullptr && element->kind() == ElementKindText;
}

// The cast is unchecked, so the element must have passed isText first.
unsigned short characterOf(const BaseElement* element) {
  return static_cast<const TextElement*>(element)->character();
}

// Both sizes must be exactly zero; a box that is flat in one direction only still counts as a
// rectangle.
bool isDegenerate(const __QV_BOX& box) { return box.left == box.right && box.top == box.bottom; }

// UTF-16 writes a character above 0xFFFF as a high unit followed by a low one, each carrying ten
// bits. The two ranges do not overlap, so a single unit tells which half it is.
bool isHighSurrogate(unsigned short unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned short unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

IReaderSource::~IReaderSource() = default;

// Fetches nothing yet; the first call that needs the reader does. A null source is accepted and
// behaves like a book without content.
CInterfaceImpl::CInterfaceImpl(const CEBookParams& params, IReaderSource* source)
    : params_(params), source_(source) {}

CInterfaceImpl::~CInterfaceImpl() = default;

CEpubInterfaceImpl::~CEpubInterfaceImpl() = default;

// Clearing readerLoaded_ matters as much as dropping the reader: with the flag still set, reader()
// would keep returning null for the new parameters.
void CInterfaceImpl::setParams(const CEBookParams& params) {
  params_ = params;
  reader_ = qv_shared_ptr<Reader>();
  readerLoaded_ = false;
}

// The flag is raised before the source is asked, so a null answer is remembered too and the source
// is asked at most once per set of parameters.
Reader* CInterfaceImpl::reader() {
  if (!readerLoaded_) {
    readerLoaded_ = true;
    if (source_ != nullptr) {
      reader_ = source_->reader(params_);
    }
  }
  return reader_.get();
}

// Without a reader this gives the member noElements_, so callers can rely on their index checks
// alone. Do not keep the reference across setParams, which lets go of the reader behind it.
const ElementList& CInterfaceImpl::elements() {
  Reader* current = reader();
  return current == nullptr ? noElements_ : current->elements();
}

// Null covers a missing reader as well as an index outside the pages, so callers need just one
// test. The negative check comes before the cast to an unsigned type.
BasePage* CInterfaceImpl::page(int32_t pageIndex) {
  Reader* current = reader();
  if (current == nullptr || pageIndex < 0) {
    return nullptr;
  }
  const std::vector<BasePage*>& pages = current->pages();
  if (static_cast<size_t>(pageIndex) >= pages.size()) {
    return nullptr;
  }
  return pages[static_cast<size_t>(pageIndex)];
}

BaseElement* CInterfaceImpl::element(int32_t index) {
  const ElementList& list = elements();
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    return nullptr;
  }
  return list[static_cast<size_t>(index)];
}

// Returns 0 and leaves range untouched when the page is missing or reports no elements. A null
// range merely asks whether there are any.
int CInterfaceImpl::pageElementRange(int32_t pageIndex, PageRange* range) {
  const BasePage* target = page(pageIndex);
  int32_t first = 0;
  int32_t last = 0;
  if (target == nullptr || target->elementRange(&first, &last) == 0) {
    return 0;
  }
  if (range != nullptr) {
    range->setStartIndex(first);
    range->setEndIndex(last);
  }
  return 1;
}

// The flag is cleared before anything can fail, so the caller reads false along with a -1. When it
// comes back true, the index counts the gallery sub-page's lines and must be passed on with
// fromGallery set.
int32_t CInterfaceImpl::lineIndexOfElement(int32_t pageIndex, int32_t element, bool* inGallery) {
  if (inGallery != nullptr) {
    *inGallery = false;
  }
  const BasePage* target = page(pageIndex);
  if (target == nullptr) {
    return -1;
  }
  return target->lineIndexOfElement(element, inGallery);
}

// An empty pointer stands for a missing page, an index out of range, or a gallery request on a
// page that shows no sub-page.
qv_shared_ptr<PageLine> CInterfaceImpl::line(int32_t pageIndex, int32_t lineIndex,
                                             bool fromGallery) {
  const BasePage* target = page(pageIndex);
  if (target != nullptr && fromGallery) {
    target = target->currentGalleryPage();
  }
  if (target == nullptr || lineIndex < 0 ||
      static_cast<size_t>(lineIndex) >= target->lines().size()) {
    return qv_shared_ptr<PageLine>();
  }
  return target->lines()[static_cast<size_t>(lineIndex)];
}

// With keepPictureLines false, a line without a single text element gives a default box, which
// keeps pictures out of selections. clickAt passes true because it needs the height of a picture's
// line as well.
__QV_BOX CInterfaceImpl::lineRect(int32_t pageIndex, int32_t lineIndex, bool keepPictureLines,
                                  bool fromGallery) {
  const qv_shared_ptr<PageLine> found = line(pageIndex, lineIndex, fromGallery);
  if (!found) {
    return __QV_BOX();
  }
  if (!keepPictureLines) {
    bool anyText = false;
    for (int32_t i = found->startIndex(); i <= found->endIndex() && !anyText; ++i) {
      anyText = isText(element(i));
    }
    if (!anyText) {
      return __QV_BOX();
    }
  }
  return found->box();
}

// Works in two passes: first the line whose slightly enlarged box holds the point, then, unless
// strict, the line whose middle is vertically nearest. Either flag rejects points outside the
// content area; strict also turns off the second pass. Returns -1 when no line qualifies.
int32_t CInterfaceImpl::lineAtPoint(int32_t pageIndex, double x, double y, bool checkBounds,
                                    bool strict, bool fromGallery) {
  PageStyle* style = Application::instance()->pageStyle();
  // Settles the side margin before it is read.
  const double fontSize = style->fontSize();
  if (checkBounds || strict) {
    const double left = style->marginSide();
    const double top = style->marginTop();
    if (x < left || x > style->contentWidth() + left || y < top ||
        y > style->contentHeight() + top) {
      return -1;
    }
  }
  const BasePage* target = page(pageIndex);
  if (target != nullptr && fromGallery) {
    target = target->currentGalleryPage();
  }
  if (target == nullptr || target->lines().empty()) {
    return -1;
  }
  const std::vector<qv_shared_ptr<PageLine>>& lines = target->lines();
  const int32_t count = static_cast<int32_t>(lines.size());
  // Uses the same margins as the loop below for the first and last line, so it gives up early on
  // points above or below the text. It takes the lines to be stored from top to bottom.
  if (strict && (y < lines.front()->box().top - fontSize / 4.0 ||
                 y > lines.back()->box().bottom + fontSize)) {
    return -1;
  }
  // With a font size of 16, a line from 100 to 120 accepts y from 96 to 124, or up to 136 if it is
  // the last. Windows of close lines can overlap, and then the earlier line wins: with the next
  // line at 122 to 142, y = 121 gives the first.
  for (int32_t i = 0; i < count; ++i) {
    const __QV_BOX box = lines[static_cast<size_t>(i)]->box();
    // The last line's window reaches further down: a finger below the text
    // still means its last line.
    const double below = i == count - 1 ? fontSize : fontSize / 4.0;
    if (y >= box.top - fontSize / 4.0 && y <= box.bottom + below && x >= box.left &&
        x <= box.right) {
      return i;
    }
  }
  if (strict) {
    return -1;
  }
  // The horizontal position plays no part here, so a point beside the text still finds a line.
  // Since there is at least one line, this pass always yields an index.
  int32_t nearest = -1;
  double nearestDistance = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const __QV_BOX box = lines[static_cast<size_t>(i)]->box();
    const double distance = std::fabs((box.top + box.bottom) / 2.0 - y);
    // Strictly nearer only: on a tie the upper line, met first, stays.
    if (nearest < 0 || distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  return nearest;
}

// Finds the element by x alone, as the line is already chosen. Beyond either end of the line,
// strict gives -1 while the loose mode snaps to the first or last element. Gaps between elements
// are resolved in both modes.
int32_t CInterfaceImpl::elementInLine(const ElementList& list, const PageLine& line,
                                      bool strict, double x, double y) {
  const int32_t size = static_cast<int32_t>(list.size());
  // A line always refers to its reader's elements; a page that disagrees
  // with its element list must not make us read outside it.
  const int32_t first = std::max(line.startIndex(), 0);
  const int32_t last = std::min(line.endIndex(), size - 1);
  if (first > last || list[static_cast<size_t>(first)] == nullptr ||
      list[static_cast<size_t>(last)] == nullptr) {
    return -1;
  }
  if (x < list[static_cast<size_t>(first)]->left()) {
    return strict ? -1 : first;
  }
  if (x >= list[static_cast<size_t>(last)]->right()) {
    return strict ? -1 : last;
  }
  for (int32_t i = first; i <= last; ++i) {
    const BaseElement* current = list[static_cast<size_t>(i)];
    if (current == nullptr) {
      continue;
    }
    // The right edge is excluded, so where two elements touch, the shared edge belongs to the
    // right one and no x matches twice.
    if (current->left() <= x && x < current->right()) {
      return i;
    }
    if (i < last) {
      const BaseElement* next = list[static_cast<size_t>(i) + 1];
      if (next != nullptr && current->right() <= x && x < next->left()) {
        // The nearer neighbour gets the gap, and a tie goes to the right. With elements at 10 to
        // 20 and 24 to 34, x = 21 gives the left one and x = 22 the right one.
        return std::fabs(x - current->right()) < std::fabs(x - next->left()) ? i : i + 1;
      }
    }
  }
  return -1;
}

// Turns two points into element indexes. Both must hit something; otherwise it returns 0 and
// writes neither output. The indexes follow the order of the points, so indexA can be larger than
// indexB.
int CInterfaceImpl::indexesForPoints(int32_t pageIndex, const __QV_POS& a, const __QV_POS& b,
                                     bool checkBounds, bool strict, int32_t* indexA,
                                     int32_t* indexB) {
  if (page(pageIndex) == nullptr) {
    return 0;
  }
  const ElementList& list = elements();
  // The element under a point: its line first, then the element in it; -1
  // when either misses.
  const bool hasGallery = page(pageIndex)->currentGalleryPage() != nullptr;
  auto elementAtPoint = [&](const __QV_POS& p) -> int32_t {
    if (hasGallery) {
      // The shown sub-page's lines lie inside the gallery's rectangle, where
      // the page has none of its own: a point on one of them means it.
      const int32_t galleryLine = lineAtPoint(pageIndex, p.x, p.y, checkBounds, true, true);
      // The line search above is strict whatever the caller asked for; a loose one would pull
      // points from elsewhere on the page to the nearest gallery line.
      const qv_shared_ptr<PageLine> found =
          galleryLine >= 0 ? line(pageIndex, galleryLine, true) : qv_shared_ptr<PageLine>();
      const int32_t hit = found ? elementInLine(list, *found, strict, p.x, p.y) : -1;
      if (hit >= 0) {
        return hit;
      }
    }
    // Reached when there is no gallery or the point misses its lines; the page's own lines are
    // then searched as strictly as the caller wants.
    const int32_t lineIndex = lineAtPoint(pageIndex, p.x, p.y, checkBounds, strict, false);
    if (lineIndex < 0) {
      return -1;
    }
    const qv_shared_ptr<PageLine> found = line(pageIndex, lineIndex, false);
    return found ? elementInLine(list, *found, strict, p.x, p.y) : -1;
  };
  const bool samePoint =
      std::fabs(a.x - b.x) <= kSamePointTolerance && std::fabs(a.y - b.y) <= kSamePointTolerance;
  const int32_t elementA = elementAtPoint(a);
  if (elementA < 0) {
    return 0;
  }
  // A tap passes the same point twice, and reusing the first result saves the second search.
  const int32_t elementB = samePoint ? elementA : elementAtPoint(b);
  if (elementB < 0) {
    return 0;
  }
  if (indexA != nullptr) {
    *indexA = elementA;
  }
  if (indexB != nullptr) {
    *indexB = elementB;
  }
  return 1;
}

// Adds one box per line of the range to rects without clearing it. The first line starts at the
// range's first element, the last ends at its last element, and lines between keep their full
// width. Lines without text add no box.
int CInterfaceImpl::rectsForIndexes(int32_t pageIndex, int32_t first, int32_t last,
                                    std::vector<__QV_BOX>* rects) {
  PageRange range;
  if (rects == nullptr || pageElementRange(pageIndex, &range) == 0) {
    return 0;
  }
  // Indexes may come in either order (a drag upwards); clamping each end to
  // its own side of the page keeps both orders giving the same rectangles.
  if (last < first) {
    std::swap(first, last);
  }
  // On a page holding elements 100 to 199, a request for 90 to 120 becomes 100 to 120.
  last = std::min(last, range.endIndex());
  first = std::max(first, range.startIndex());

  bool firstInGallery = false;
  bool lastInGallery = false;
  const int32_t firstLine = lineIndexOfElement(pageIndex, first, &firstInGallery);
  int32_t lastLine = lineIndexOfElement(pageIndex, last, &lastInGallery);
  if (firstInGallery != lastInGallery) {
    // A range that leaves the page's own lines for the gallery's shows only
    // where it starts.
    last = first;
    lastLine = firstLine;
  }
  if (firstLine < 0 || lastLine < 0) {
    return 0;
  }
  const BaseElement* firstElement = element(first);
  const BaseElement* lastElement = element(last);
  if (firstElement == nullptr || lastElement == nullptr) {
    return 0;
  }

  if (firstLine == lastLine) {
    __QV_BOX box = lineRect(pageIndex, firstLine, false, firstInGallery);
    // This test must come before left and right are overwritten; afterwards a line without text
    // would look like a real rectangle.
    if (isDegenerate(box)) {
      return 0;
    }
    box.left = firstElement->left();
    box.right = lastElement->right();
    rects->push_back(box);
    return 1;
  }

  // From here on the order of the lines counts, not that of the elements. If firstLine is the
  // larger number, the last element supplies the left edge on the upper line and the first element
  // the right edge on the lower one.
  const int32_t lo = std::min(firstLine, lastLine);
  const int32_t hi = std::max(firstLine, lastLine);
  const BaseElement* startElement = firstLine == lo ? firstElement : lastElement;
  const BaseElement* endElement = firstLine == lo ? lastElement : firstElement;
  for (int32_t i = lo; i <= hi; ++i) {
    __QV_BOX box = lineRect(pageIndex, i, false, firstInGallery);
    if (isDegenerate(box)) {
      continue;
    }
    if (i == lo) {
      box.left = startElement->left();
    }
    if (i == hi) {
      box.right = endElement->right();
    }
    rects->push_back(box);
  }
  return 1;
}

// Neither bounds nor strictness is asked for, so a drag that ends in a margin or below the text
// still snaps to the nearest line and element.
int CInterfaceImpl::selectionRects(int32_t pageIndex, const __QV_POS& a, const __QV_POS& b,
                                   std::vector<__QV_BOX>* rects) {
  int32_t indexA = -1;
  int32_t indexB = -1;
  if (indexesForPoints(pageIndex, a, b, false, false, &indexA, &indexB) == 0) {
    return 0;
  }
  return rectsForIndexes(pageIndex, indexA, indexB, rects);
}

// Grows from the tapped element over neighbours of the same class: ASCII letters, ideographs or
// ASCII digits. In "abc123" a tap on b selects "abc". The element at index must be a text element
// inside the list, because its character is read unchecked.
void CInterfaceImpl::wordRange(const ElementList& list, int32_t index,
                               const PageRange& pageRange, int32_t* first, int32_t* last) {
  // Growth stops at the page's edges, so for a word split over two pages only the part on this
  // page is selected.
  const int32_t lowest = std::max(pageRange.startIndex(), 0);
  const int32_t highest = std::min(pageRange.endIndex(), static_cast<int32_t>(list.size()) - 1);
  const unsigned short c = characterOf(list[static_cast<size_t>(index)]);
  bool (*sameClass)(unsigned short) = nullptr;
  if (isAsciiLetter(c)) {
    sameClass = isAsciiLetter;
  } else if (isCJKIdeograph(c)) {
    sameClass = isCJKIdeograph;
  } else if (isAsciiDigit(c)) {
    sameClass = isAsciiDigit;
  }
  *first = index;
  *last = index;
  // Other characters, such as a comma, are selected alone.
  if (sameClass == nullptr) {
    return;
  }
  const auto inRun = [&](int32_t i) {
    const BaseElement* candidate = list[static_cast<size_t>(i)];
    return isText(candidate) && sameClass(characterOf(candidate));
  };
  // A word space without an element of its own ends a word as well.
  const auto spacedAfter = [&](int32_t i) { return list[static_cast<size_t>(i)]->hasSoftSpace(); };
  int32_t start = index;
  // A soft space is recorded on the element before it. Going left, the candidate itself is asked;
  // going right, the current end is. In "to be", the space kept on the "o" stops growth from
  // either side.
  while (start - 1 >= lowest && inRun(start - 1) && !spacedAfter(start - 1)) {
    --start;
  }
  int32_t end = index;
  while (end + 1 <= highest && inRun(end + 1) && !spacedAfter(end)) {
    ++end;
  }
  if (sameClass != isCJKIdeograph) {
    *first = start;
    *last = end;
    return;
  }
  // Ideographs carry no spaces between words: the segmenter picks the word
  // out of the run.
  DynamicArray<unsigned short> run;
  // Adds one unit per element, so a position in run plus start is again an element index.
  for (int32_t i = start; i <= end; ++i) {
    const unsigned short unit = characterOf(list[static_cast<size_t>(i)]);
    run.addData(&unit, 1);
  }
  int32_t wordStart = -1;
  int32_t wordEnd = -1;
  // With start 40 and index 42 the segmenter is asked about position 2; an answer of 2 to 3
  // becomes elements 42 to 43.
  Application::instance()->wordSegmenter()->wordRange(run, index - start, &wordStart, &wordEnd);
  // A segmenter that finds no word (or answers outside the run) leaves the
  // tapped character selected rather than the run's first one.
  if (wordStart < 0 || wordEnd < wordStart || wordEnd > end - start ||
      index - start < wordStart || index - start > wordEnd) {
    return;
  }
  *first = start + wordStart;
  *last = start + wordEnd;
}

// The point must lie in the content area, but the search is loose, so a tap beside a line still
// picks its nearest end. Returns 0 when the element found is not text. The word's indexes are
// written before the rectangles are built, so they can be set even if the result is 0.
int CInterfaceImpl::wordRectsAtPoint(int32_t pageIndex, const __QV_POS& point, int32_t* first,
                                     int32_t* last, std::vector<__QV_BOX>* rects) {
  int32_t index = -1;
  int32_t unused = -1;
  if (indexesForPoints(pageIndex, point, point, true, false, &index, &unused) == 0) {
    return 0;
  }
  const ElementList& list = elements();
  if (!isText(element(index))) {
    return 0;
  }
  PageRange range;
  if (pageElementRange(pageIndex, &range) == 0) {
    return 0;
  }
  int32_t wordFirst = index;
  int32_t wordLast = index;
  wordRange(list, index, range, &wordFirst, &wordLast);
  if (first != nullptr) {
    *first = wordFirst;
  }
  if (last != nullptr) {
    *last = wordLast;
  }
  return rectsForIndexes(pageIndex, wordFirst, wordLast, rects);
}

// Appends to text and keeps what is already there. Unlike rectsForIndexes it does not swap its
// ends: a reversed or empty range adds nothing and still returns 1. The range is not limited to
// one page.
int CInterfaceImpl::textForIndexes(int32_t first, int32_t last,
                                   DynamicArray<unsigned short>* text) {
  if (text == nullptr) {
    return 0;
  }
  const ElementList& list = elements();
  // Indexes come from the screens: clamp them to the content (the part of it held).
  first = std::max(first, static_cast<int32_t>(list.firstHeld()));
  last = std::min(last, static_cast<int32_t>(list.size()) - 1);
  // Collected once before the loop, and for the current page only, so that gallery sub-pages not
  // on show stay out of the text.
  const auto hidden = hiddenGalleryRanges(params_.pageIndex);
  auto isHidden = [&hidden](int32_t i) {
    for (const auto& range : hidden) {
      if (range.first <= i && i <= range.second) return true;
    }
    return false;
  };
  // The text as it shows: hidden white space is left out, a tab is one
  // space, a word space without an element of its own is one space (unless
  // it ends the range), and a line the content breaks (`br`) starts with a
  // line feed.
  const unsigned short space = 0x0020;
  const unsigned short lineFeed = 0x000A;
  // The cast gives null for a missing reader or one of another type; the text then simply has no
  // line feeds.
  const auto* breaks = dynamic_cast<const BaseReader*>(reader());
  const int32_t before = text->length;
  for (int32_t i = first; i <= last; ++i) {
    const BaseElement* current = list[static_cast<size_t>(i)];
    if (current == nullptr || isHidden(i)) continue;
    // Comparing with the length at entry keeps a line feed from opening the appended part. A range
    // over "ab", a break and "cd" gives a feed in the middle, while one starting at "c" gives
    // none.
    if (breaks != nullptr && text->length > before && breaks->startsNewLine(i)) {
      text->addData(&lineFeed, 1);
    }
    if (isText(current) && !current->isHiddenSpace()) {
      const unsigned short unit = characterOf(current);
      text->addData(unit == 0x0009 ? &space : &unit, 1);
    }
    // Stands outside the text test on purpose of the result: a space after a picture, or after a
    // hidden white space element, is kept too.
    if (current->hasSoftSpace() && i < last) text->addData(&space, 1);
  }
  return 1;
}

// Gives one inclusive index pair per line of each sub-page other than the one on show. If none is
// on show, the lines of all sub-pages are listed.
std::vector<std::pair<int32_t, int32_t>> CInterfaceImpl::hiddenGalleryRanges(int32_t pageIndex) {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  const BasePage* target = page(pageIndex);
  if (target == nullptr) {
    return ranges;
  }
  const CGallaryPage* shown = target->currentGalleryPage();
  for (const CGallaryPage* sub : target->galleryPages()) {
    if (sub == shown) {
      continue;
    }
    for (const auto& subLine : sub->lines()) {
      ranges.emplace_back(subLine->startIndex(), subLine->endIndex());
    }
  }
  return ranges;
}

// Collects the text as UTF-16 first and then joins surrogate pairs, since the two halves can come
// from separate elements. The result is appended to text.
int CInterfaceImpl::appendWideText(int32_t first, int32_t last, std::u32string* text) {
  if (text == nullptr) {
    return 0;
  }
  DynamicArray<unsigned short> units;
  textForIndexes(first, last, &units);
  for (int i = 0; i < units.length; ++i) {
    const unsigned short unit = units.data[i];
    // The length is checked before the next unit is read, so a high half at the very end falls
    // through to the replacement branch.
    if (isHighSurrogate(unit) && i + 1 < units.length && isLowSurrogate(units.data[i + 1])) {
      const char32_t high = unit - 0xD800u;
      const char32_t low = units.data[i + 1] - 0xDC00u;
      // For 0xD83D and 0xDE00, high is 0x3D and low is 0x200, which gives 0x10000 + 0xF400 + 0x200
      // = 0x1F600. The extra step of i then skips the low half.
      text->push_back(0x10000u + (high << 10) + low);
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      // Half a pair is no character: the kernels decode these units as
      // UTF-32, where a surrogate is invalid.
      text->push_back(U'\uFFFD');
    } else {
      text->push_back(unit);
    }
  }
  return 1;
}

// Climbs from the label, itself included, to the nearest picture division and appends the text of
// its first caption paragraph. Only direct children are looked at. Without a division or a
// caption, text stays as it was.
void CInterfaceImpl::captionText(const BaseLabel* label, DynamicArray<unsigned short>* text) {
  const BaseLabel* division = label;
  while (division != nullptr &&
         !(division->kind() == LabelKindDiv && contains(division->className(), "qv-bodyPic"))) {
    division = division->parent();
  }
  if (division == nullptr) {
    return;
  }
  for (const BaseLabel* child : division->children()) {
    if (child != nullptr && child->kind() == LabelKindP &&
        contains(child->classPath(), "imgDescript")) {
      if (child->endIndex() >= child->startIndex()) {
        textForIndexes(child->startIndex(), child->endIndex(), text);
      }
      return;
    }
  }
}

// The order of the tests decides: small images come first and get neither size nor text, body
// pictures take their caption, and the others take the alternative text. The element must be an
// image, as the cast is unchecked; a null label counts as having no classes.
void CInterfaceImpl::classifyPicture(const BaseElement* element, const BaseLabel* label,
                                     __ClickInfo* info) {
  const auto* picture = static_cast<const ImageElement*>(element);
  static const std::string kNoClass;
  const std::string& classes = label != nullptr ? label->classPath() : kNoClass;
  info->imageSrc = picture->src();
  if (contains(classes, "qv-smallImage")) {
    info->type = ClickKindSmallImage;
    return;
  }
  info->imageWidth = picture->naturalWidth();
  info->imageHeight = picture->naturalHeight();
  if (contains(classes, "qv-bodyPic")) {
    info->type = ClickKindBodyPicture;
    // captionText only appends, so the text is reset first.
    info->text.reset();
    captionText(label, &info->text);
    return;
  }
  info->text = picture->altText();
  static const struct {
    const char* name;
    ClickKind kind;
  } kClasses[] = {
      {"qv-footnote", ClickKindFootnote}, {"frontCover", ClickKindFrontCover},
      {"qv-fullScreen", ClickKindFullScreen}, {"rareFont", ClickKindRareFont},
      {"qv-gallery", ClickKindGallery},   {"signImg", ClickKindSignature},
  };
  info->type = ClickKindPicture;
  // The first match in table order wins: a picture with both "qv-footnote" and "qv-gallery" in its
  // classes is a footnote. With no match the plain picture kind set above remains.
  for (const auto& entry : kClasses) {
    if (contains(classes, entry.name)) {
      info->type = entry.kind;
      break;
    }
  }
}

// Fills info for the element under a tap and returns 1, or returns 0 with the type set to text
// when nothing is hit. The search is strict, so a tap in empty space does not snap to a nearby
// element.
int CInterfaceImpl::clickAt(const __QV_POS& point, __ClickInfo* info) {
  if (info == nullptr) {
    return 0;
  }
  info->type = ClickKindText;
  // A tap must answer at once: without a laid-out reader at hand there is
  // nothing on screen we know of, and parsing here would stall the finger.
  if (source_ == nullptr || !source_->hasReader(params_)) {
    return 0;
  }
  const int32_t pageIndex = params_.pageIndex;
  int32_t index = -1;
  int32_t unused = -1;
  if (indexesForPoints(pageIndex, point, point, true, true, &index, &unused) == 0) {
    return 0;
  }
  const BaseElement* hit = element(index);
  if (hit == nullptr) {
    return 0;
  }
  const BaseLabel* label = hit->label();

  bool inGallery = false;
  const int32_t lineIndex = lineIndexOfElement(pageIndex, index, &inGallery);
  // The element gives the width of the tapped box and its line gives the height, so a small
  // character gets a box as tall as its line.
  const __QV_BOX lineBox = lineRect(pageIndex, lineIndex, true, inGallery);
  info->box.left = hit->left();
  info->box.right = hit->right();
  info->box.top = lineBox.top;
  info->box.bottom = lineBox.bottom;

  switch (hit->kind()) {
    case ElementKindText:
      info->type = ClickKindCharacter;
      break;
    case ElementKindImage:
      classifyPicture(hit, label, info);
      break;
    default:
      info->type = ClickKindText;
      break;
  }

  bool inLink = false;
  // Walks up to the nearest enclosing link and stops there or at the body. The link fields are
  // written only when a link is found; otherwise they keep what the caller passed in.
  for (const BaseLabel* up = label; up != nullptr && up->kind() != LabelKindBody;
       up = up->parent()) {
    if (up->kind() != LabelKindA) {
      continue;
    }
    const auto* link = static_cast<const ALabel*>(up);
    inLink = true;
    info->linkKind = link->linkKind();
    info->href = link->target();
    info->fragment = link->fragment();
    info->targetPage = -1;
    if (link->linkKind() == LinkKindFragment) {
      // An anchor in the tapped file itself: such links carry no target.
      info->targetPage = source_->cachedAnchorPage(params_, link->fragment());
    } else if (link->linkKind() == LinkKindFile || link->linkKind() == LinkKindFileFragment) {
      // The link names another file of the same book type, so the lookup needs parameters of its
      // own.
      CEBookParams target(link->target().c_str(), params_.type);
      info->targetPage = source_->cachedAnchorPage(target, link->fragment());
    }
    break;
  }

  // ClickKindCharacter never reaches the caller. A picture inside a link is reported as text as
  // well, if its kind is ClickKindPicture or a later value, with the link fields already filled
  // in. The comparison depends on the order of the ClickKind values, so moving one changes which
  // pictures keep their kind.
  if (info->type == ClickKindCharacter || (info->type >= ClickKindPicture && inLink)) {
    info->type = ClickKindText;
  }
  return 1;
}
