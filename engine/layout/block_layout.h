// CBlockLayout: turns the label tree of one content file into pages.
//
// The layout walks the tree and decides where each block starts. It keeps
// one nested area per block on the box stack, gathers the inline content
// between two blocks into one run of element indexes, and hands each run to
// the line level (CBaseLayout::layoutLine) line after line, opening a new
// page whenever the area is used up. Vertical spacing is applied here:
// margins that collapse, borders and paddings repeated on every page a
// block crosses, the half leading of the last line. Horizontal placement,
// breaking and justification belong to the line level, float areas to the
// box stack, and the decoration rectangles of each page to PageRect.
//
// The special blocks are chosen by BaseLabel::layoutKind: headings h1-h3
// open a page, "qv-singlePara" paragraphs stand alone on theirs, and the
// treatments in block_layout_special.cpp: "qv-bodyPic" pictures kept with
// their captions, "qv-gallery" galleries on sub-pages, "qv-dropCaps"
// capitals and ul/ol lists with markers.
//
// Pages are created in order as lines reach them and are finished (their
// rectangles built) one page late, two while a picture may still move lines
// off the previous page, and the last ones by finishPages().
//
// Lengths are page pixels held as doubles, y downwards; comparisons allow
// 1e-4. A layout is driven by one thread; cancel() may come from another.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/base/qv_geometry.h"
#include "engine/base/qv_shared_ptr.h"
#include "engine/document/reader_layout.h"
#include "engine/layout/base_layout.h"

class BaseLabel;
class BasePage;
class BaseReader;
class BoxStack;
class CssStyle;
class ListMarker;
class PageLine;
class PageRect;

// The horizontal border-box extent of a decorated label.
struct LabelHInfo {
  double left = 0.0;
  double right = 0.0;
};

// The edges of the label whose block is open, seen through its ancestors:
// totals of margin, border and padding through the ancestors of which the
// label is the first (last) child, and through all ancestors, each with the
// collapsed margin that belongs to it.
struct BlockEdges {
  const BaseLabel* label = nullptr;
  double topChain = 0.0;
  double bottomChain = 0.0;
  double topAll = 0.0;
  double bottomAll = 0.0;
  double topChainMargin = 0.0;
  double bottomChainMargin = 0.0;
  double topAllMargin = 0.0;
  double bottomAllMargin = 0.0;
};

enum BlockMode : int32_t {
  kBlockModeNormal = 1,
  kBlockModeBodyPicture = 3,
  kBlockModeDropCap = 4,
  kBlockModeGallery = 6,
};

class CBlockLayout : public CBaseLayout {
 public:
  // Blocks nested deeper than this are laid out as one run of their
  // elements: the walk's recursion stays bounded whatever the tree.
  static constexpr int32_t kMaxNestingDepth = 256;

  // `render` and `pageStyle` as for CBaseLayout (null: the application's).
  CBlockLayout(BoxStack* stack, BaseReader* reader, const __QV_BOX& contentBox, bool countOnly,
               IBookRender* render = nullptr, PageStyle* pageStyle = nullptr);
  ~CBlockLayout() override;

  // Lays out a label and everything under it.
  void layoutLabel(BaseLabel* label);
  // Any thread: the layout stops before its next child; lines already made stay.
  void cancel() { cancelled.store(1, std::memory_order_relaxed); }
  bool isCancelled() const { return cancelled.load(std::memory_order_relaxed) != 0; }
  // After the root is laid out (not after a cancel): finishes the deferred
  // page and the last page.
  void finishPages();
  // The layout stops once pages 0..`page` are finished (their lines final
  // and their rectangles built), as a cancel stops it; -1 (the default)
  // lays out everything. Set before layoutLabel().
  void stopAfterPage(int32_t page) { stopAfterPage_ = page; }
  // Whether it stopped so (pages after `page` may be unfinished).
  bool stoppedAfterPage() const { return stoppedAfterPage_; }

  // Read access for tests and tools.
  const std::map<const BaseLabel*, LabelHInfo>& labelBoxMap() const { return labelBoxes; }
  int32_t currentPageIndex() const { return pageIndex; }

 protected:
  // --- block level (block_layout.cpp) ---
  void computeEdges(const BaseLabel* label, bool force);
  void layoutChildren(BaseLabel* label, bool topCall);
  void flushRun(const BaseLabel* label);
  void layoutRun(int32_t first, int32_t last);
  void applyTopSpacing(bool afterMove);
  // Fills lines of first..last into `area`; *next (optional) receives the
  // first element not placed.
  void fillLines(int32_t first, int32_t last, int32_t* next = nullptr);
  void finishRun();
  BasePage* pageAt(int32_t index, bool whole);
  // Reduces a finished page of a count-only layout to one line spanning it.
  static void collapseCountedPage(BasePage* page);
  void addLine(int32_t first, int32_t last, const __QV_BOX& box, bool hyphen);
  qv_shared_ptr<PageLine> lineAt(int32_t page, int32_t n);
  void finishPreviousPage();
  void finishPage(int32_t index);
  void layoutHeading(BaseLabel* label);
  void layoutSingleParagraph(BaseLabel* label);
  // Starts a fresh page and lays the label's elements out as one run at its top.
  void layoutRunOnFreshPage(const BaseLabel* label);
  void recordLabelBox(const BaseLabel* label);
  // A label the walk does not descend into: its elements as one run.
  void layoutFlat(const BaseLabel* label);
  // Forces the element `first` onto a line of its own at the top of the
  // area when nothing else fits anywhere; the next index.
  int32_t forceLine(int32_t first);

  // --- special blocks (block_layout_special.cpp) ---
  void layoutBodyPicture(BaseLabel* label);
  void layoutRunInPicture(int32_t first, int32_t last);
  void movePictureLines();
  void layoutGallery(BaseLabel* label);
  // A gallery too tall for any one page: its child divs as ordinary blocks,
  // starting at the top of `page` (already empty).
  void layoutGalleryAsBlocks(BaseLabel* label, int32_t page);
  void layoutDropCap(BaseLabel* label);
  double dropCapWidth(const BaseLabel* label);
  void raiseDropCapLine(int32_t first, int32_t last, __QV_BOX* lineBox);
  void layoutList(BaseLabel* list);
  ListMarker* buildMarker(const BaseLabel* item, const BaseLabel* list, int32_t depth,
                          int32_t count);
  // Drops every page after `page` (made by a gallery that is cut) and goes
  // back to it.
  void dropPagesAfter(int32_t page);

  double reference() const { return contentBox.right - contentBox.left; }

  BoxStack* boxStack = nullptr;  // not owned
  __QV_BOX area;
  __QV_BOX contentBox;
  int32_t pageIndex = 0;
  int32_t lineIndex = 0;
  uint8_t fullWidth = 0;
  int32_t listDepth = -1;
  int32_t pendingPage = -1;
  double y = 0.0;
  BlockEdges edges;
  double pendingBottomMargin = 0.0;
  double halfLeading = 0.0;
  int32_t pageFull = 0;
  int32_t mode = kBlockModeNormal;
  int32_t dropCapCount = 0;
  __QV_BOX savedArea;
  int32_t savedLineIndex = 0;
  uint8_t pictureMoved = 0;
  uint8_t pictureOverflow = 0;
  double pictureTextOffset = -1.0;
  int32_t blockFlags = 0;
  uint8_t firstLine = 0;
  int32_t topMode = 0;
  uint8_t countOnly = 0;
  std::atomic<uint8_t> cancelled{0};
  PageRect* pageRect = nullptr;  // owned
  std::map<const BaseLabel*, LabelHInfo> labelBoxes;
  int32_t pendingStart = -1;
  int32_t pendingEnd = -1;
  ListMarker* pendingMarker = nullptr;
  double reservedBottom = 0.0;

  // Our own bookkeeping.
  __QV_BOX lineBox_;            // the last line's box, kept from line to line
  int32_t depth_ = 0;           // blocks open in the walk
  std::vector<uint8_t> finished_;  // pages whose rectangles are built
  int32_t stopAfterPage_ = -1;
  bool stoppedAfterPage_ = false;
};

// The block layout behind the reader layout seam: owns the box stack for one
// run over a reader.
class CReaderBlockLayout : public IReaderLayout {
 public:
  explicit CReaderBlockLayout(const ReaderLayoutRequest& request, IBookRender* render = nullptr,
                              PageStyle* pageStyle = nullptr);
  ~CReaderBlockLayout() override;

  void layoutLabel(BaseLabel* root) override;
  void cancel() override;
  bool isCancelled() const override;
  void finishPages() override;
  bool stoppedAfterLastPage() const override { return layout_->stoppedAfterPage(); }

  CBlockLayout* layout() const { return layout_; }

 private:
  BoxStack* stack_ = nullptr;
  CBlockLayout* layout_ = nullptr;
};
