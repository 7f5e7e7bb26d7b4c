// Hit testing and selection on a laid-out page: which element lies under a
// point, which elements a drag covers, the rectangles to paint for a
// selection or for the word under a finger, the text of a range, and what a
// tap hit (a character, a picture of one of our picture classes, a link).
//
// The engine interface makes one CInterfaceImpl per call, holding a copy of
// the call's CEBookParams; the EPUB tap uses the CEpubInterfaceImpl flavour.
// Points and rectangles are page pixels. Every operation answers 0 or -1
// instead of failing: a missing reader, page, line or element ends it with
// that answer and leaves the outputs as they were (a rectangle vector keeps
// what was appended before).
//
// Readers come from an IReaderSource: the book cache in the engine, a
// hand-built reader in tests. The impl takes the reader once and holds it
// for its whole life, so a reader evicted from the cache meanwhile stays
// valid until the call ends.
//
// Threads: no lock of its own; the engine interface runs every operation
// under the engine-wide lock, which also keeps the reader from being laid
// out again while an operation reads its pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/base/engine_records.h"
#include "engine/base/qv_geometry.h"
#include "engine/base/qv_shared_ptr.h"
#include "engine/document/element_list.h"

class BaseElement;
class BaseLabel;
class BasePage;
class PageLine;
class PageRange;
class Reader;

// Tap kinds written to __ClickInfo::type.
enum ClickKind : int32_t {
  ClickKindText = 0,          // a character, or anything inside a link
  ClickKindCharacter = 1,     // a character, only inside the tap test
  ClickKindPicture = 2,       // a picture of no special class
  ClickKindRareFont = 3,      // "rareFont": a glyph drawn as a picture
  ClickKindBodyPicture = 4,   // "qv-bodyPic": a body picture with a caption
  ClickKindFootnote = 5,      // "qv-footnote": a footnote marker
  ClickKindFullScreen = 6,    // "qv-fullScreen"
  ClickKindFrontCover = 7,    // "frontCover"
  ClickKindGallery = 8,       // "qv-gallery"
  ClickKindSignature = 9,     // "signImg"
  ClickKindSmallImage = 10,   // "qv-smallImage"
};

// Where hit testing finds the readers it works on.
class IReaderSource {
 public:
  virtual ~IReaderSource();
  // The content's reader, parsed and laid out on demand; empty on failure.
  virtual qv_shared_ptr<Reader> reader(const CEBookParams& params) = 0;
  // Whether a reader that needs no new layout is already held for the
  // content. Never parses.
  virtual bool hasReader(const CEBookParams& params) = 0;
  // The page of the content holding the anchor `name`, from the pagination
  // already computed; -1 when there is none or it does not hold the anchor.
  // Never parses.
  virtual int32_t cachedAnchorPage(const CEBookParams& params, const std::string& name) = 0;
};

class CInterfaceImpl {
 public:
  // `source` is not owned and must outlive the impl.
  CInterfaceImpl(const CEBookParams& params, IReaderSource* source);
  virtual ~CInterfaceImpl();
  CInterfaceImpl(const CInterfaceImpl&) = delete;
  CInterfaceImpl& operator=(const CInterfaceImpl&) = delete;

  // Copies every field of `params` (strings, text and integers).
  void setParams(const CEBookParams& params);
  const CEBookParams& params() const { return params_; }

  // Whether there is a reader for the params (loading it on first use).
  bool hasContent() { return reader() != nullptr; }
  // The reader's element list (the reader is loaded on first use, parsing
  // on demand); an empty list when there is no reader.
  const ElementList& elements();
  // The reader's page, or null (no reader, index outside the pages).
  BasePage* page(int32_t pageIndex);
  // The element, or null for an index outside the element list.
  BaseElement* element(int32_t index);

  // 1 and the page's element range (gallery sub-pages included), or 0.
  int pageElementRange(int32_t pageIndex, PageRange* range);
  // The line of the page holding the element (searched in the page, then in
  // its current gallery sub-page, which sets *inGallery); -1 when none.
  int32_t lineIndexOfElement(int32_t pageIndex, int32_t element, bool* inGallery);
  // The line of the page, or of its current gallery sub-page; empty for an
  // index outside the lines.
  qv_shared_ptr<PageLine> line(int32_t pageIndex, int32_t lineIndex, bool fromGallery);
  // The line's box; all zero for a missing line, and for a line of pictures
  // only unless `keepPictureLines`.
  __QV_BOX lineRect(int32_t pageIndex, int32_t lineIndex, bool keepPictureLines,
                    bool fromGallery);
  // The line at (x, y), or -1. With `checkBounds` or `strict` the point must
  // lie in the page style's text area. A line's window reaches a quarter of
  // the base font size above and below it (a whole font size below the last
  // line). Without `strict` a point in no window goes to the line whose
  // middle is nearest (the upper one on a tie).
  int32_t lineAtPoint(int32_t pageIndex, double x, double y, bool checkBounds, bool strict,
                      bool fromGallery);
  // The element of `line` at (x, y): the one under x, or in a gap the nearer
  // neighbour (the right one exactly half-way). Left of the first or right
  // of the last element: -1 when `strict`, else that end element.
  int32_t elementInLine(const ElementList& elements, const PageLine& line,
                        bool strict, double x, double y);
  // The elements at A and at B, in the order of the points. On a page with
  // a gallery, a point on the shown sub-page's lines gives its element. 1,
  // or 0.
  int indexesForPoints(int32_t pageIndex, const __QV_POS& a, const __QV_POS& b, bool checkBounds,
                       bool strict, int32_t* indexA, int32_t* indexB);
  // Rectangles covering first..last (clamped to the page's range), appended
  // to `rects`: one per line, spanning each line's full height, the first
  // starting at `first` and the last ending at `last`; lines of pictures
  // only add none. 1 when both ends lie on lines of the page (for one line,
  // also a non-empty line box), else 0.
  int rectsForIndexes(int32_t pageIndex, int32_t first, int32_t last,
                      std::vector<__QV_BOX>* rects);
  // indexesForPoints (no bounds check, not strict) then rectsForIndexes of
  // the two in element order.
  int selectionRects(int32_t pageIndex, const __QV_POS& a, const __QV_POS& b,
                     std::vector<__QV_BOX>* rects);
  // The word at the point: a run of ASCII letters, a run of digits, the
  // segmenter's word inside a run of ideographs, else the character alone.
  // Its first and last element go to *first and *last; its rectangles are
  // appended. 1, or 0.
  int wordRectsAtPoint(int32_t pageIndex, const __QV_POS& point, int32_t* first, int32_t* last,
                       std::vector<__QV_BOX>* rects);
  // Appends the text that elements first to last inclusive show, clamped to
  // the element list: each character, a tab as a space, nothing for hidden
  // white space, one space for a word space that has no element, and a line
  // feed where a `br` starts a line. Pictures are skipped, and so is the
  // text of the gallery sub-pages the parameters' page does not show.
  // Nothing when last < first. 1; 0 for a null output.
  int textForIndexes(int32_t first, int32_t last, DynamicArray<unsigned short>* text);
  // The same as code points: surrogate pairs joined, a lone surrogate
  // becomes U+FFFD.
  int appendWideText(int32_t first, int32_t last, std::u32string* text);
  // Element ranges of the lines on the gallery sub-pages of the page that
  // are not shown; empty for a page without a gallery.
  std::vector<std::pair<int32_t, int32_t>> hiddenGalleryRanges(int32_t pageIndex);
  // What a tap at the point hit. Works only when a laid-out reader is held
  // already; never parses. 1 when something was hit, else 0.
  int clickAt(const __QV_POS& point, __ClickInfo* info);

 protected:
  // The reader, taken from the source once; may be empty.
  Reader* reader();

 private:
  // The word range of element `index` of the page (see wordRectsAtPoint).
  void wordRange(const ElementList& elements, int32_t index,
                 const PageRange& pageRange, int32_t* first, int32_t* last);
  void classifyPicture(const BaseElement* element, const BaseLabel* label, __ClickInfo* info);
  // The text of the caption paragraph of a captioned body picture; empty
  // when the picture has none.
  void captionText(const BaseLabel* label, DynamicArray<unsigned short>* text);

  CEBookParams params_;
  IReaderSource* source_;  // not owned
  qv_shared_ptr<Reader> reader_;
  bool readerLoaded_ = false;
  const ElementList noElements_;
};

class CEpubInterfaceImpl : public CInterfaceImpl {
 public:
  using CInterfaceImpl::CInterfaceImpl;
  ~CEpubInterfaceImpl() override;
};
