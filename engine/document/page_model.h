// The page model: what layout produces and drawing, hit testing and the
// kernels consume.
//
// A BasePage holds its laid-out lines (PageLine, shared), the rectangles of
// the blocks whose backgrounds and borders are painted before the text
// (RectInfo), and for picture galleries its sub-pages (CGallaryPage). A
// PageInfo condenses a content file's pagination: one PageRange of element
// indexes per page plus the named anchors and the page each falls on.
//
// Element indexes are positions in the reader's element list, ranges include
// both ends; rectangles are page pixels with the origin at the top left.
// Pages are owned by their reader; a PageInfo outlives the reader it was made
// from and is only read once built.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/qv_geometry.h"
#include "engine/base/qv_shared_ptr.h"
#include "engine/document/element_list.h"

class BaseLabel;
class CssStyle;
class CGallaryPage;

// The marker of a list item: its elements in drawing order (owned) and the
// list-style position code layout gives it.
class ListMarker {
 public:
  ListMarker() = default;
  ListMarker(const ListMarker&) = delete;
  ListMarker& operator=(const ListMarker&) = delete;

  // Appends the marker's text, each character under `label`, then a "."
  // when `addDot` is set, and always a space, under the same label. An
  // empty text adds nothing.
  void build(const unsigned short* text, size_t length, BaseLabel* label, bool addDot);
  // Appends a picture marker (owned from then on) and a space under the
  // picture's label.
  void buildPicture(ImageElement* picture);

  const ElementList& elements() const { return elements_; }
  int32_t position() const { return position_; }
  void setPosition(int32_t position) { position_ = position; }

 private:
  // A marker has a few elements and a page may have dozens of markers: a
  // handful of cells at a time from the heap, not a reader's chunks.
  static constexpr size_t kCellsPerChunk = 4;
  ElementList elements_{kCellsPerChunk};
  int32_t position_ = 0;
};

// One laid-out line.
class PageLine {
 public:
  PageLine() = default;
  virtual ~PageLine();
  PageLine(const PageLine&) = delete;
  PageLine& operator=(const PageLine&) = delete;

  int32_t startIndex() const { return startIndex_; }
  void setStartIndex(int32_t index) { startIndex_ = index; }
  int32_t endIndex() const { return endIndex_; }
  void setEndIndex(int32_t index) { endIndex_ = index; }
  __QV_BOX box() const { return box_; }
  void setBox(const __QV_BOX& box) { box_ = box; }
  // The list-item marker drawn at the start of the line; the line owns it.
  ListMarker* marker() const { return marker_; }
  void setMarker(ListMarker* marker);
  // The line ends inside a word: the renderer draws a hyphen after it.
  bool hyphenated() const { return hyphenated_; }
  void setHyphenated(bool hyphenated) { hyphenated_ = hyphenated; }

 private:
  int32_t startIndex_ = 0;
  int32_t endIndex_ = 0;
  __QV_BOX box_;
  ListMarker* marker_ = nullptr;
  bool hyphenated_ = false;
};

// One block rectangle of a page. `depth` is the nesting depth of the block's
// label (the body 0); among rectangles of equal size the outer block is
// painted first.
struct RectInfo {
  __QV_BOX box;
  CssStyle* style = nullptr;  // not owned
  int32_t depth = 0;
};

class BasePage {
 public:
  enum Kind : int32_t { KindOrdinary = 0, KindFullPagePicture = 1, KindGallery = 4 };

  BasePage();
  virtual ~BasePage();
  BasePage(const BasePage&) = delete;
  BasePage& operator=(const BasePage&) = delete;

  std::vector<qv_shared_ptr<PageLine>>& lines() { return lines_; }
  const std::vector<qv_shared_ptr<PageLine>>& lines() const { return lines_; }
  // The line at `index`; any index outside the lines appends a new empty
  // line and answers it (layout opens lines this way).
  qv_shared_ptr<PageLine> lineAt(int32_t index);
  // The first line whose end is at or after `element`, or -1 when the element
  // lies outside the page's lines; `line`, when given, receives that line.
  int32_t lineOfElement(int32_t element, qv_shared_ptr<PageLine>* line = nullptr) const;
  // The line holding `element`, searched in the page and then in its current
  // gallery sub-page (then *inGallery is true and the index is the sub-page's).
  int32_t lineIndexOfElement(int32_t element, bool* inGallery) const;
  // First and last element of the page, gallery sub-pages included; 0 when
  // the page has no lines.
  int elementRange(int32_t* first, int32_t* last) const;

  void addRect(const __QV_BOX& box, CssStyle* style, int32_t depth = 0);
  const std::vector<RectInfo>& rects() const { return rects_; }
  // Widest first so that inner backgrounds paint over outer ones. Equal
  // widths: taller first, then the shallower label first, then the later
  // added first (layout adds a block's rectangle after its children's).
  void sortRects();

  int32_t kind() const { return kind_; }
  void setKind(int32_t kind) { kind_ = kind; }

  const __QV_BOX& galleryBox() const { return galleryBox_; }
  const std::vector<CGallaryPage*>& galleryPages() const { return galleryPages_; }
  int32_t currentGallery() const { return currentGallery_; }
  // Makes sub-page `index` the one drawn and hit-tested (-1: none).
  void setCurrentGallery(int32_t index) { currentGallery_ = index; }
  CGallaryPage* currentGalleryPage() const;
  // Appends a sub-page; the page owns it.
  void AddGallaryPage(CGallaryPage* page);
  // Deletes every sub-page; the page becomes an ordinary one. Returns 1.
  int clearGalleries();
  // Stores the area the current sub-page is shown in and moves to the next
  // sub-page (from -1 the first call selects sub-page 0).
  virtual void setGalleryBox(const __QV_BOX& box, int32_t index);

 private:
  std::vector<qv_shared_ptr<PageLine>> lines_;
  std::vector<RectInfo> rects_;
  __QV_BOX galleryBox_;
  std::vector<CGallaryPage*> galleryPages_;
  int32_t currentGallery_ = -1;
  int32_t kind_ = KindOrdinary;
};

// One gallery sub-page: a page of its own lines and rectangles.
class CGallaryPage : public BasePage {
 public:
  explicit CGallaryPage(BasePage* owner = nullptr) : owner_(owner) {}
  BasePage* owner() const { return owner_; }
  void setOwner(BasePage* owner) { owner_ = owner; }

 private:
  BasePage* owner_;  // not owned
};

class PageRange {
 public:
  PageRange() = default;
  PageRange(int32_t start, int32_t end) : startIndex_(start), endIndex_(end) {}
  int32_t startIndex() const { return startIndex_; }
  void setStartIndex(int32_t index) { startIndex_ = index; }
  int32_t endIndex() const { return endIndex_; }
  void setEndIndex(int32_t index) { endIndex_ = index; }

 private:
  int32_t startIndex_ = 0;
  int32_t endIndex_ = 0;
};

class AnchorPoint {
 public:
  // A null name gives an empty one.
  AnchorPoint(const char* name, int32_t startIndex, int32_t endIndex);
  const std::string& name() const { return name_; }
  int32_t startIndex() const { return startIndex_; }
  int32_t endIndex() const { return endIndex_; }
  int32_t pageIndex() const { return pageIndex_; }
  void setPageIndex(int32_t index) { pageIndex_ = index; }

 private:
  int32_t startIndex_;
  int32_t endIndex_;
  int32_t pageIndex_ = -1;
  std::string name_;
};

// The pagination of one content file or TXT chapter.
class PageInfo {
 public:
  PageInfo() = default;
  virtual ~PageInfo();
  PageInfo(const PageInfo&) = delete;
  PageInfo& operator=(const PageInfo&) = delete;

  void addPageRange(const PageRange& range) { pageRanges_.push_back(range); }
  int32_t pageCount() const { return static_cast<int32_t>(pageRanges_.size()); }
  const std::vector<PageRange>& pageRanges() const { return pageRanges_; }
  // Appends an anchor named `name` over the elements first..last on page
  // `pageIndex` (-1: on no page).
  // FIXME: the overload taking a hyperlink label (its anchor name and element
  // range) arrives with the labels.
  void addAnchor(const char* name, int32_t first, int32_t last, int32_t pageIndex);
  const std::vector<AnchorPoint*>& anchors() const { return anchors_; }
  // The page of the first anchor with exactly this name (-1 when that
  // anchor is on no page), or -1 when none has it or the name is empty.
  // Answered from an index of the names made at the first look-up: a book
  // whose table of contents leads into one big content file looks up
  // hundreds of its thousands of anchors, one by one. Any thread.
  int32_t pageOfAnchor(const std::string& name) const;

 private:
  std::vector<PageRange> pageRanges_;
  std::vector<AnchorPoint*> anchors_;  // owned
  // The index of pageOfAnchor, made when first asked for and dropped by
  // addAnchor; guarded by anchorIndexMutex_.
  mutable std::mutex anchorIndexMutex_;
  mutable bool anchorIndexMade_ = false;
  mutable std::unordered_map<std::string, int32_t> anchorPages_;
};
