/*
 * Walks a tree of labels and turns it into pages of lines. layoutLabel picks a routine by layout
 * kind; most of them gather inline text into a run of element indexes, which layoutRun pours into
 * the free areas handed out by the BoxStack. Each pass runs nextArea, applyTopSpacing, fillLines
 * and finishRun in that order, sharing area, y, edges, topMode and blockFlags as members. Bit 1 of
 * blockFlags marks a block's start, bit 2 its last run. Opening a page finishes an earlier one, so
 * finishPages has to follow the walk. CReaderBlockLayout owns the stack and the layout and
 * forwards to them.
 */
#include "engine/layout/block_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/formats/reader.h"
#include "engine/layout/box_stack.h"
#include "engine/layout/page_rect.h"

namespace {

constexpr double kEps = CBaseLayout::kEpsilon;

bool same(double a, double b) { return std::fabs(a - b) <= kEps; }

// Keeps a NaN or infinite style value out of the edge sums, where it would spread to every later
// y.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Truncates rather than rounds, so 399.9 becomes 399, and accepts edges in either order. The cap
// keeps the cast within int32_t, since converting a larger double is undefined.
int32_t wholeExtent(double from, double to) {
  const double d = std::fabs(to - from);
  if (!std::isfinite(d)) return 0;
  return d > 1e9 ? 1000000000 : static_cast<int32_t>(d);
}

// The child counts as its parent's first (last) child when everything
// before (after) it floats: floated siblings take no part in the flow.
bool isFirstInFlow(const BaseLabel* child, const BaseLabel* parent) {
  // An index of 0 or below counts as first. A null or unstyled sibling counts as part of the flow,
  // so it breaks the chain just as an unfloated one does.
  const int32_t index = child->childIndex();
  if (index <= 0) return true;
  const auto& siblings = parent->children();
  for (int32_t k = 0; k < index && k < static_cast<int32_t>(siblings.size()); ++k) {
    const BaseLabel* s = siblings[static_cast<size_t>(k)];
    if (s == nullptr || s->style() == nullptr || s->style()->floatMode() == 0) return false;
  }
  return true;
}

bool isLastInFlow(const BaseLabel* child, const BaseLabel* parent) {
  const auto& siblings = parent->children();
  const int32_t count = static_cast<int32_t>(siblings.size());
  const int32_t index = child->childIndex();
  if (index < 0 || index >= count - 1) return true;
  for (int32_t k = count - 1; k > index; --k) {
    const BaseLabel* s = siblings[static_cast<size_t>(k)];
    if (s == nullptr || s->style() == nullptr || s->style()->floatMode() == 0) return false;
  }
  return true;
}

// Both indexes are inclusive, so start equal to end is a valid run of one element.
bool validRange(const BaseLabel* label) {
  return label->startIndex() >= 0 && label->endIndex() >= label->startIndex();
}

}  // namespace

// The base class gets whole-pixel extents, while contentBox keeps the exact edges that later
// page-top and page-bottom tests compare against. The stack is borrowed: the destructor frees only
// pageRect.
CBlockLayout::CBlockLayout(BoxStack* stack, BaseReader* reader, const __QV_BOX& box,
                           bool countOnlyLayout, IBookRender* render, PageStyle* pageStyle)
    : CBaseLayout(reader, wholeExtent(box.left, box.right), wholeExtent(box.top, box.bottom), render,
                  pageStyle),
      boxStack(stack),
      contentBox(box),
      countOnly(countOnlyLayout ? 1 : 0) {
  // pageRect is given the address of labelBoxes, which is still empty here and fills up as the
  // walk meets decorated labels.
  pageRect = new PageRect(contentBox, reader, &labelBoxes);
}

CBlockLayout::~CBlockLayout() {
  delete pageRect;
  pageRect = nullptr;
}

// ---------------------------------------------------------------------------
// The walk

void CBlockLayout::layoutLabel(BaseLabel* label) {
  // Drops any open run, so a caller must flush its pending text first, as layoutChildren does
  // before it descends into a block child.
  pendingStart = -1;
  pendingEnd = -1;
  if (isCancelled() || label == nullptr || reader_ == nullptr || boxStack == nullptr) return;
  if (label->style() == nullptr || depth_ >= kMaxNestingDepth) {
    // Character data straight inside a list, a hand-made label, or a tree
    // nested past our bound: its elements still get their place on a page
    // (their own labels carry the styles the lines need).
    layoutFlat(label);
    return;
  }
  const LabelLayoutKind kind = label->layoutKind();
  double indent = 0.0;
  if (kind == LabelLayoutList) {
    // The indent grows with nesting: 16-pixel text gives 2 x 16 x 2 = 64 at listDepth 0 and 96 at
    // listDepth 1.
    indent = finiteOr(2.0 * label->style()->fontSizePixels() * (listDepth + 2), 0.0);
  }
  computeEdges(label, false);
  // Each pushBlock needs the popBlock at the end, so no case of the switch may return early. The
  // label box is recorded after the push because it is read from the stack.
  boxStack->pushBlock(label->style(), indent);
  ++depth_;
  if (label->hasDecoration()) recordLabelBox(label);
  switch (kind) {
    case LabelLayoutHeading:
      layoutHeading(label);
      break;
    case LabelLayoutBodyPicture:
      layoutBodyPicture(label);
      break;
    case LabelLayoutDropCap:
      layoutDropCap(label);
      break;
    case LabelLayoutSinglePara:
      layoutSingleParagraph(label);
      break;
    case LabelLayoutGallery:
      layoutGallery(label);
      break;
    case LabelLayoutList:
      layoutList(label);
      break;
    default:
      layoutChildren(label, true);
      break;
  }
  --depth_;
  boxStack->popBlock();
}

void CBlockLayout::layoutFlat(const BaseLabel* label) {
  if (!validRange(label)) return;
  // Only the start bit is set, so the run gets top spacing but finishRun adds no bottom edge for
  // it. firstLine is cleared, so the line is not treated as a paragraph's first.
  blockFlags |= 1;
  firstLine = 0;
  layoutRun(label->startIndex(), label->endIndex());
}

void CBlockLayout::computeEdges(const BaseLabel* label, bool force) {
  // The result is cached by label pointer alone; force recomputes it for the same label.
  if (label == nullptr || (!force && edges.label == label)) return;
  const double ref = reference();
  const CssStyle* s = label->style();
  const double top = s != nullptr ? finiteOr(s->edgePixels(CSS_SIDE_TOP, ref), 0.0) : 0.0;
  const double bottom = s != nullptr ? finiteOr(s->edgePixels(CSS_SIDE_BOTTOM, ref), 0.0) : 0.0;
  const double topMargin = s != nullptr ? finiteOr(s->marginPixels(CSS_SIDE_TOP, ref), 0.0) : 0.0;
  const double bottomMargin =
      s != nullptr ? finiteOr(s->marginPixels(CSS_SIDE_BOTTOM, ref), 0.0) : 0.0;
  // Two sums are kept for each side. The chain values stop growing at the first ancestor in which
  // the label is not first (or last) in the flow, and serve between blocks. The "All" values go on
  // to the root, and serve where the block meets the top or bottom of the content box. Each total
  // includes its margin, which is also kept apart so that it can be subtracted.
  edges.topChain = edges.topAll = top;
  edges.bottomChain = edges.bottomAll = bottom;
  edges.topChainMargin = edges.topAllMargin = topMargin;
  edges.bottomChainMargin = edges.bottomAllMargin = bottomMargin;
  bool topChain = true;
  bool bottomChain = true;
  // The reader bounds the tree's depth, so this walk is short.
  for (const BaseLabel *child = label, *parent = label->parent(); parent != nullptr;
       child = parent, parent = parent->parent()) {
    // Once broken, a chain stays broken: a higher ancestor's edge no longer touches this label,
    // even if the nodes between are first children.
    if (topChain) topChain = isFirstInFlow(child, parent);
    if (topChain) {
      parent->collapseEdge(CSS_SIDE_TOP, edges.topChain, edges.topChainMargin, ref);
      edges.topAll = edges.topChain;
      edges.topAllMargin = edges.topChainMargin;
    } else {
      parent->collapseEdge(CSS_SIDE_TOP, edges.topAll, edges.topAllMargin, ref);
    }
    if (bottomChain) bottomChain = isLastInFlow(child, parent);
    if (bottomChain) {
      parent->collapseEdge(CSS_SIDE_BOTTOM, edges.bottomChain, edges.bottomChainMargin, ref);
      edges.bottomAll = edges.bottomChain;
      edges.bottomAllMargin = edges.bottomChainMargin;
    } else {
      parent->collapseEdge(CSS_SIDE_BOTTOM, edges.bottomAll, edges.bottomAllMargin, ref);
    }
  }
  edges.label = label;
}

void CBlockLayout::layoutChildren(BaseLabel* label, bool topCall) {
  if (label == nullptr || label->children().empty()) return;
  // Inline children add to one open run until a block child or the end closes it. Ranges 5..9 and
  // 10..14, for example, become the single run 5..14, so lines break across label borders.
  blockFlags = 1;
  bool stoppedFull = false;
  for (BaseLabel* child : label->children()) {
    if (isCancelled()) return;
    if (child == nullptr) continue;
    if (child->layoutKind() == LabelLayoutInline) {
      // A leaf, or a label holding just one text child, can be taken by its own range. Anything
      // deeper is walked because it may hide a block, unless the depth bound is reached; then its
      // whole range is taken as text.
      const bool simple =
          child->childCount() == 0 ||
          (child->childCount() == 1 && child->children()[0] != nullptr &&
           child->children()[0]->kind() == LabelKindText);
      if (simple || depth_ >= kMaxNestingDepth) {
        // A label whose end is missing or before its start adds nothing:
        // the run never gets a range that makes an empty line.
        if (validRange(child)) {
          if (pendingStart < 0) pendingStart = child->startIndex();
          pendingEnd = std::max(pendingEnd, child->endIndex());
        }
      } else {
        ++depth_;
        layoutChildren(child, false);
        --depth_;
      }
      continue;
    }
    if (pendingStart >= 0) {
      flushRun(label);
      // In these two modes a full area ends the container at once; in the others layoutRun has
      // already gone on to further areas.
      if (pageFull != 0 && (mode == kBlockModeBodyPicture || mode == kBlockModeGallery)) {
        stoppedFull = true;
        break;
      }
    }
    layoutLabel(child);
    // The child has replaced edges with its own, so this label's are restored before any text that
    // follows. That text then starts as a new block, with top spacing.
    computeEdges(label, false);
    blockFlags = 1;
    if (pageFull != 0 && (mode == kBlockModeBodyPicture || mode == kBlockModeGallery)) {
      stoppedFull = true;
      break;
    }
  }
  // A nested inline call returns with its run still open, so the outer call can join the text that
  // follows to it.
  if (!topCall || isCancelled()) return;
  if (pendingStart < 0 || stoppedFull) {
    // The content ended with a block, so no text run is left to carry this label's bottom edge.
    // Its margin is stored for the next block to collapse with, but only when the next area lies
    // below the page top, where there is something to collapse against.
    pendingStart = pendingEnd = -1;
    if (!label->hasNoEdge(CSS_SIDE_BOTTOM, reference())) {
      computeEdges(label, false);
      boxStack->nextArea(&area, &pageIndex, &fullWidth);
      if (area.top > contentBox.top + kEps && mode != kBlockModeBodyPicture &&
          mode != kBlockModeDropCap && mode != kBlockModeGallery) {
        pendingBottomMargin =
            label->style() != nullptr
                ? finiteOr(label->style()->marginPixels(CSS_SIDE_BOTTOM, reference()), 0.0)
                : 0.0;
      }
    }
    blockFlags = 0;
  } else {
    // Marks the last run, so that finishRun adds the bottom edge once its final line is placed.
    blockFlags |= 2;
    flushRun(label);
  }
}

void CBlockLayout::flushRun(const BaseLabel* label) {
  const int32_t first = pendingStart;
  const int32_t last = pendingEnd;
  // Cleared before the layout starts, so the same range cannot be flushed twice.
  pendingStart = pendingEnd = -1;
  if (first < 0 || last < first) return;
  if ((blockFlags & 1) != 0) {
    if (label != nullptr && label->kind() == LabelKindLI && first == label->startIndex()) {
      firstLine = 0;  // the marker stands there
    } else if (dropCapCount == 0) {
      firstLine = 1;
    } else {
      // While the count lasts, each starting run uses up one and leaves firstLine unchanged
      // instead of requesting first-line treatment.
      --dropCapCount;
    }
  }
  layoutRun(first, last);
}

// ---------------------------------------------------------------------------
// Runs and lines

void CBlockLayout::layoutRun(int32_t first, int32_t last) {
  if (mode == kBlockModeBodyPicture || mode == kBlockModeGallery) {
    layoutRunInPicture(first, last);
    return;
  }
  int32_t emptyPasses = 0;
  while (first <= last && !isCancelled()) {
    // finishRun occupies each area that was tried, so this call moves on with every pass, even one
    // that placed nothing.
    boxStack->nextArea(&area, &pageIndex, &fullWidth);
    applyTopSpacing(false);
    const bool atPageTop = topMode == 0;
    int32_t next = first;
    fillLines(first, last, &next);
    if (pageFull == 0) break;
    if (next > first) {
      emptyPasses = 0;
      first = next;
      continue;
    }
    // Nothing fitted in this area. Lower areas and later pages are tried,
    // but an element that does not fit even at the top of an empty page
    // would open pages for ever: it gets a line of its own there.
    if (atPageTop || ++emptyPasses > 1000) {
      // Away from a page top this is reached on the 1001st empty pass in a row, which bounds the
      // search. Placing one element always advances the run.
      first = forceLine(first);
      emptyPasses = 0;
    }
  }
}

int32_t CBlockLayout::forceLine(int32_t first) {
  BaseElement* element = first >= 0 && static_cast<size_t>(first) < reader_->elements().size()
                             ? reader_->elements()[static_cast<size_t>(first)]
                             : nullptr;
  // The element shrinks to zero width and height at the current position but still gets a recorded
  // line, so it belongs to a page. The state changes below match those fillLines makes after an
  // ordinary line.
  __QV_BOX box;
  box.left = area.left;
  box.right = area.left;
  box.top = y;
  box.bottom = y;
  if (element != nullptr) {
    element->setLeft(area.left);
    element->setRight(area.left);
    element->setTop(y);
    element->setBottom(y);
    if (element->kind() == ElementKindImage) {
      static_cast<ImageElement*>(element)->setDisplayWidth(0);
      static_cast<ImageElement*>(element)->setDisplayHeight(0);
    }
  }
  pageAt(pageIndex, true);
  addLine(first, first, box, false);
  ++lineIndex;
  pendingMarker = nullptr;
  firstLine = 0;
  blockFlags &= ~1;
  return first + 1;
}

void CBlockLayout::applyTopSpacing(bool afterMove) {
  if (afterMove && savedLineIndex < lineIndex) return;
  // At the page top the margin is dropped and the rest of the edge kept: topAll 30 with margin 20
  // starts the text 10 lower.
  if (same(area.top, contentBox.top)) {
    topMode = 0;
    y = area.top + edges.topAll - edges.topAllMargin;
  } else if ((blockFlags & 1) != 0) {
    // The previous block's margin p already lies inside the occupied area, so only the excess is
    // added and the larger margin wins. With topChain 30 and margin 20, p = 12 gives an offset of
    // 18, a margin of 12 + 8 = 20 in total; p = 25 gives 10, and the 25 stands.
    const double p = pendingBottomMargin;
    const double m = edges.topChainMargin;
    if (m > p + kEps) {
      topMode = 1;
      y = area.top + edges.topChain - p;
    } else {
      topMode = 2;
      y = area.top + edges.topChain - m;
    }
  } else {
    topMode = 3;
    y = area.top;
  }
  if (same(area.bottom, contentBox.bottom)) {
    // Holds back room for the closing edges, without their margin, at the foot of the page.
    // finishRun adds the same amount back before the area is occupied.
    reservedBottom = edges.bottomAll - edges.bottomAllMargin;
    area.bottom -= reservedBottom;
  } else {
    reservedBottom = 0.0;
  }
}

void CBlockLayout::fillLines(int32_t first, int32_t last, int32_t* next) {
  int32_t after = first;
  pageFull = 0;
  // A range of -1..-1 still enters the loop once, which sets the marker alone. It returns before
  // finishRun, so the area is not occupied.
  const bool markerOnly = first == -1 && last == -1;
  while (first <= last) {
    if (isCancelled()) break;
    int32_t pictureKind = 0;
    bool hyphen = false;
    const int32_t made =
        layoutLine(first, last, &after, pendingMarker, firstLine != 0, topMode, area, countOnly != 0,
                   fullWidth != 0, &y, &lineBox_, &halfLeading, &pictureKind, &hyphen);
    if (markerOnly) {
      // A marker placed beside its line records no line and closes no run.
      if (next != nullptr) *next = first;
      return;
    }
    // A call that makes no progress counts as a full area too; otherwise the loop could repeat on
    // the same element.
    if (made == 0 || after <= first) {
      pageFull = 1;
      break;
    }
    pendingMarker = nullptr;
    firstLine = 0;
    topMode = 3;
    blockFlags &= ~1;
    if (mode == kBlockModeDropCap) raiseDropCapLine(first, after - 1, &lineBox_);
    BasePage* page = pageAt(pageIndex, true);
    if (mode == kBlockModeGallery && pictureKind == kPagePictureBlock) {
      page->setGalleryBox(lineBox_, page->currentGallery() + 1);
      page->setKind(BasePage::KindGallery);
    } else if (pictureKind == kPagePictureFullScreen || pictureKind == kPagePictureCover) {
      page->setKind(BasePage::KindFullPagePicture);
    }
    // `after` is exclusive and line ends are inclusive: first 3 and after 10 record elements 3..9.
    addLine(first, after - 1, lineBox_, hyphen);
    ++lineIndex;
    first = after;
  }
  if (next != nullptr) *next = first;
  finishRun();
}

void CBlockLayout::finishRun() {
  area.bottom += reservedBottom;
  if (pageFull == 0) {
    double m;
    // Bit 2 survives a full area, so a run split over pages gets its bottom edge only after its
    // last part.
    if ((blockFlags & 2) != 0) {
      if (mode == kBlockModeDropCap) halfLeading = 0.0;
      blockFlags &= ~2;
      y += edges.bottomChain;
      m = edges.bottomChainMargin;
      const BaseLabel* ended = edges.label;
      if (ended == nullptr || ended->hasNoEdge(CSS_SIDE_BOTTOM, reference())) {
        // With no edge to absorb it, the half leading acts as a minimum margin: half leading 4 and
        // margin 1 raise both m and y by 3. Otherwise the padding absorbs it, and only the part
        // beyond the padding is added to y.
        const double t = std::max(halfLeading, m) - m;
        m += t;
        y += t;
      } else {
        const double p = finiteOr(ended->style()->paddingPixels(CSS_SIDE_BOTTOM, reference()), 0.0);
        y += std::max(halfLeading, p) - p;
      }
    } else {
      m = halfLeading;
    }
    if (mode != kBlockModeDropCap && mode != kBlockModeGallery) pendingBottomMargin = m;
    if (mode == kBlockModeGallery && y >= area.bottom - kEps) pictureOverflow = 1;
    area.bottom = std::min(y, contentBox.bottom);
  }
  // A finished run gives up the area only down to y, leaving the rest for the next block; a full
  // one takes the area whole.
  boxStack->occupy(area);
}

// ---------------------------------------------------------------------------
// Pages

BasePage* CBlockLayout::pageAt(int32_t index, bool whole) {
  std::vector<BasePage*>& pages = reader_->pages();
  if (index < 0) index = 0;
  BasePage* page = nullptr;
  if (static_cast<size_t>(index) < pages.size()) {
    page = pages[static_cast<size_t>(index)];
  } else {
    while (pages.size() <= static_cast<size_t>(index)) {
      // Must run before the push, because it takes the last page in the list to be the previous
      // one. finished_ grows in step with the pages.
      finishPreviousPage();
      pages.push_back(new BasePage());
      finished_.push_back(0);
    }
    page = pages.back();
    lineIndex = 0;
  }
  if (mode == kBlockModeGallery && !whole) {
    CGallaryPage* gallery = page->currentGalleryPage();
    if (gallery == nullptr) {
      gallery = new CGallaryPage(page);
      page->AddGallaryPage(gallery);
      // Lines before the gallery's first picture still need a sub-page to
      // go to: make the new one current instead of opening one per line.
      page->setCurrentGallery(static_cast<int32_t>(page->galleryPages().size()) - 1);
    }
    return gallery;
  }
  return page;
}

void CBlockLayout::addLine(int32_t first, int32_t last, const __QV_BOX& box, bool hyphen) {
  BasePage* page = pageAt(pageIndex, false);
  // Lines are appended: an index that does not follow the page's last line
  // (a float or picture that went back and forth) must not overwrite a line
  // whose elements would then be on no page.
  const int32_t count = static_cast<int32_t>(page->lines().size());
  qv_shared_ptr<PageLine> line = page->lineAt(count);
  line->setStartIndex(first);
  line->setEndIndex(last);
  line->setBox(box);
  line->setHyphenated(hyphen);
  if (dynamic_cast<CGallaryPage*>(page) == nullptr) lineIndex = count;  // the caller counts it
}

qv_shared_ptr<PageLine> CBlockLayout::lineAt(int32_t page, int32_t n) {
  std::vector<BasePage*>& pages = reader_->pages();
  if (page < 0 || static_cast<size_t>(page) >= pages.size()) return qv_shared_ptr<PageLine>();
  BasePage* p = pages[static_cast<size_t>(page)];
  // An n past the page's lines falls through to the first line of the next page: on a page of 12
  // lines, n = 12 gives that line. The pointer is empty if there is none.
  if (n >= 0 && static_cast<size_t>(n) < p->lines().size()) return p->lines()[static_cast<size_t>(n)];
  if (static_cast<size_t>(page) + 1 < pages.size()) {
    BasePage* following = pages[static_cast<size_t>(page) + 1];
    if (!following->lines().empty()) return following->lines().front();
  }
  return qv_shared_ptr<PageLine>();
}

void CBlockLayout::finishPreviousPage() {
  const int32_t created = static_cast<int32_t>(reader_->pages().size());
  // In picture modes finishing lags one page behind: opening page 5 finishes a pending page 3 and
  // leaves page 4 pending.
  if (pendingPage >= 0) {
    finishPage(pendingPage);
    pendingPage = -1;
  }
  const int32_t previous = created - 1;
  if (previous < 0) return;
  if (mode == kBlockModeBodyPicture || mode == kBlockModeGallery) {
    // A picture may still move lines off it.
    pendingPage = previous;
  } else {
    finishPage(previous);
  }
}

void CBlockLayout::finishPage(int32_t index) {
  std::vector<BasePage*>& pages = reader_->pages();
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) return;
  if (finished_.size() < pages.size()) finished_.resize(pages.size(), 0);
  // Finishing is idempotent, which lets finishPages simply go over every page.
  if (finished_[static_cast<size_t>(index)] != 0) return;
  finished_[static_cast<size_t>(index)] = 1;
  if (countOnly == 0) {
    BasePage* page = pages[static_cast<size_t>(index)];
    pageRect->init(page);
    pageRect->build();
    for (CGallaryPage* gallery : page->galleryPages()) {
      pageRect->init(gallery);
      pageRect->build();
    }
  } else {
    collapseCountedPage(pages[static_cast<size_t>(index)]);
  }
  // Pages may finish late, so reaching the bound is not enough: with a bound of 2, pages 0, 1 and
  // 2 must all be done before the walk is cancelled. The size test keeps the iterator range valid.
  if (stopAfterPage_ >= 0 && index <= stopAfterPage_ && !stoppedAfterPage_ &&
      finished_.size() > static_cast<size_t>(stopAfterPage_) &&
      std::all_of(finished_.begin(), finished_.begin() + stopAfterPage_ + 1,
                  [](uint8_t done) { return done != 0; })) {
    stoppedAfterPage_ = true;
    cancel();
  }
}

// A page laid out for counting is never drawn: what is read of it is its
// first and last element (the count's page ranges, the pages of anchors). Its
// first line is kept, stretched to the page's last element, and the others
// are freed at once, so that the next page's lines take memory still in the
// cache instead of a whole content file's worth of lines held to its end.
// Gallery sub-pages keep their lines: they are few and moved as a whole.
void CBlockLayout::collapseCountedPage(BasePage* page) {
  if (page == nullptr || !page->galleryPages().empty()) return;
  std::vector<qv_shared_ptr<PageLine>>& lines = page->lines();
  if (lines.size() < 2 || !lines.front() || !lines.back()) return;
  lines.front()->setEndIndex(lines.back()->endIndex());
  lines.resize(1);
}

void CBlockLayout::finishPages() {
  std::vector<BasePage*>& pages = reader_->pages();
  if (pages.empty()) return;
  if (pendingPage >= 0) {
    finishPage(pendingPage);
    pendingPage = -1;
  }
  // Normally only the last page is left; a page a cancelled picture move
  // kept back is finished here too.
  for (size_t i = 0; i < pages.size(); ++i) finishPage(static_cast<int32_t>(i));
}

void CBlockLayout::dropPagesAfter(int32_t page) {
  std::vector<BasePage*>& pages = reader_->pages();
  while (pages.size() > static_cast<size_t>(page) + 1) {
    // The reader's list holds raw pointers, so pages are deleted here. Trimming finished_ as well
    // lets a page reopened at the same index be finished again.
    delete pages.back();
    pages.pop_back();
  }
  if (finished_.size() > pages.size()) finished_.resize(pages.size());
  if (pendingPage > page) pendingPage = -1;
  pageIndex = page;
}

// ---------------------------------------------------------------------------
// Headings, single paragraphs, label boxes

void CBlockLayout::layoutHeading(BaseLabel* label) {
  if (!validRange(label)) return;
  const BaseLabel* parent = label->parent();
  const int32_t index = label->childIndex();
  // A heading directly after another heading follows it without a fresh page, so stacked titles
  // stay together.
  if (parent != nullptr && index > 0 && index <= parent->childCount()) {
    const BaseLabel* previous = parent->children()[static_cast<size_t>(index - 1)];
    if (previous != nullptr && previous->layoutKind() == LabelLayoutHeading) {
      layoutChildren(label, true);
      return;
    }
  }
  layoutRunOnFreshPage(label);
}

void CBlockLayout::layoutRunOnFreshPage(const BaseLabel* label) {
  boxStack->areaOnFreshPage(&area, &pageIndex, &fullWidth);
  // On its fresh page the block keeps its whole top margin: the bottom
  // margin of the paragraph that ended the page before has nothing to
  // collapse with.
  if (same(area.top, contentBox.top)) pendingBottomMargin = 0.0;
  __QV_BOX used = area;
  // Takes just a 0.01-pixel strip of the fresh page, leaving practically all its height to
  // layoutRun.
  used.bottom = area.top + 0.01;
  boxStack->occupy(used);
  // The whole label is one run, both first and last, so it gets its top spacing and its bottom
  // edge.
  blockFlags = 3;
  firstLine = 1;
  layoutRun(label->startIndex(), label->endIndex());
}

void CBlockLayout::layoutSingleParagraph(BaseLabel* label) {
  if (!validRange(label)) return;
  layoutRunOnFreshPage(label);
  if (isCancelled()) return;
  // Whatever follows starts on a page of its own.
  boxStack->areaOnFreshPage(&area, &pageIndex, &fullWidth);
}

void CBlockLayout::recordLabelBox(const BaseLabel* label) {
  // The first box recorded for a label stands, and only its horizontal extent is kept.
  if (labelBoxes.count(label) != 0) return;
  __QV_BOX box;
  boxStack->labelBox(&box);
  labelBoxes[label] = LabelHInfo{box.left, box.right};
}

// ---------------------------------------------------------------------------
// The reader seam

CReaderBlockLayout::CReaderBlockLayout(const ReaderLayoutRequest& request, IBookRender* render,
                                       PageStyle* pageStyle) {
  // The stack comes first because the content box is read from it.
  stack_ = new BoxStack(request.pageBox, request.margins);
  __QV_BOX content;
  stack_->currentBox(&content);
  layout_ = new CBlockLayout(stack_, request.reader, content, request.countOnly, render, pageStyle);
  // Set before any layout; a negative page never triggers the stop in finishPage.
  layout_->stopAfterPage(request.lastPage);
}

CReaderBlockLayout::~CReaderBlockLayout() {
  // The layout goes first, as it still points to the stack.
  delete layout_;
  delete stack_;
}

void CReaderBlockLayout::layoutLabel(BaseLabel* root) { layout_->layoutLabel(root); }

void CReaderBlockLayout::cancel() { layout_->cancel(); }

bool CReaderBlockLayout::isCancelled() const { return layout_->isCancelled(); }

// Call after layoutLabel: a page is otherwise finished only when a later one opens, so the last
// would stay unfinished.
void CReaderBlockLayout::finishPages() { layout_->finishPages(); }
