// The special blocks of CBlockLayout: body pictures kept with their
// captions, galleries on sub-pages, drop capitals and lists with markers.
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/base/book_paths.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/document/base_label.h"
#include "engine/document/content_paths.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/book_reader.h"
#include "engine/formats/css_parse.h"
#include "engine/formats/reader.h"
#include "engine/formats/xhtml_reader.h"
#include "engine/layout/block_layout.h"
#include "engine/layout/box_stack.h"
#include "engine/render/book_render.h"

namespace {

constexpr double kEps = CBaseLayout::kEpsilon;

// Absolute tolerance, which suits page pixels; layoutRunInPicture uses it to tell whether a
// picture began at the very top of the content box.
bool same(double a, double b) { return std::fabs(a - b) <= kEps; }

// Replaces NaN and infinity from style values, since one of them would spread through every sum
// and leave the positions after it unusable.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// White space a cut picture block may lose without losing content.
bool isDroppableSpace(const BaseElement* e) {
  // A missing element counts as space: there is no content to lose, so it must not raise an
  // overflow.
  if (e == nullptr) return true;
  if (e->kind() != ElementKindText) return false;
  const unsigned short c = static_cast<const TextElement*>(e)->character();
  // Tab, line feed, carriage return, space and the ideographic space U+3000. Other spaces, such as
  // U+00A0, count as content.
  return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0x3000;
}

bool isList(const BaseLabel* label) {
  return label != nullptr && (label->kind() == LabelKindUL || label->kind() == LabelKindOL);
}

// Top and bottom move by the same amount, so the height is unchanged; a negative value moves the
// element up the page.
void shiftVertically(BaseElement* e, double v) {
  if (e == nullptr) return;
  e->setTop(e->top() + v);
  e->setBottom(e->bottom() + v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Body pictures

void CBlockLayout::layoutBodyPicture(BaseLabel* label) {
  // Sets up the state that layoutRunInPicture and movePictureLines share, then walks the children.
  // The outer mode is remembered because a picture may sit inside a gallery, whose later runs
  // still need gallery treatment.
  const int32_t outerMode = mode;
  mode = kBlockModeBodyPicture;
  // Lines from this index on belong to the picture; movePictureLines takes exactly these off the
  // page and leaves the earlier ones.
  savedLineIndex = lineIndex;
  pictureMoved = 0;
  pictureOverflow = 0;
  // Negative means that no run of this picture has been placed yet; the first run replaces it with
  // its real offset.
  pictureTextOffset = -1.0;
  const double keptMargin = pendingBottomMargin;
  boxStack->nextArea(&area, &pageIndex, &fullWidth);
  // Where the picture began. It decides later whether a move can gain room, and it is the origin
  // from which the shift is measured.
  savedArea = area;
  layoutChildren(label, true);
  // A floated picture leaves the margin that was pending before it, so its own bottom margin does
  // not affect the block that follows in the flow.
  if (label->style() != nullptr && label->style()->floatMode() != 0) {
    pendingBottomMargin = keptMargin;
  }
  mode = outerMode == kBlockModeGallery ? kBlockModeGallery : kBlockModeNormal;
  pageFull = 0;
}

// Tries the run in the current area first. If it does not fit, a body picture moves once to the
// next area with its earlier lines, and what still remains flows on as ordinary text; in a gallery
// the remainder is reported through pictureOverflow instead.
void CBlockLayout::layoutRunInPicture(int32_t first, int32_t last) {
  // Once one run of a gallery child has overflowed, its later runs are skipped: layoutGallery
  // discards this attempt and lays the child out again.
  if (pictureOverflow != 0) {
    pageFull = 1;
    blockFlags = 0;
    return;
  }
  boxStack->nextArea(&area, &pageIndex, &fullWidth);
  applyTopSpacing(false);
  // Distance from the area's top to the first text, spacing included. Only the first run records
  // it, because the whole picture is shifted by the position of its first line.
  if (pictureTextOffset < 0.0) pictureTextOffset = y - area.top;
  int32_t next = first;
  fillLines(first, last, &next);
  if (pageFull == 0) return;

  if (same(savedArea.top, contentBox.top)) {
    // Begun at a page top: moving cannot give it more room.
    pictureMoved = 1;
  } else if (pictureMoved == 0) {
    // The new area must be fetched before the lines move: movePictureLines reads the new page
    // index and area top, and expects the old lines on the page just before.
    boxStack->nextArea(&area, &pageIndex, &fullWidth);
    applyTopSpacing(true);
    if (mode != kBlockModeGallery) {
      movePictureLines();
      // Resumes at the first element not yet placed; the elements before it are already in the
      // lines that have just moved.
      fillLines(next, last, &next);
    } else {
      pictureMoved = 1;
    }
  }
  if (pageFull == 0) return;

  if (mode == kBlockModeGallery) {
    // A gallery child must fit its sub-page: when real content is left over
    // the gallery tells (layoutGallery starts it again on a page of its own
    // or lays it out as plain blocks), white space alone may go.
    const ElementList& elements = reader_->elements();
    for (int32_t k = next; k <= last; ++k) {
      const BaseElement* e =
          static_cast<size_t>(k) < elements.size() ? elements[static_cast<size_t>(k)] : nullptr;
      if (!isDroppableSpace(e)) {
        pictureOverflow = 1;
        break;
      }
    }
    pageFull = 1;
    blockFlags = 0;
    return;
  }
  // The picture has moved as far as it can: the rest of its text goes on to
  // the following pages like any run, so that nothing is lost.
  const int32_t pictureMode = mode;
  // Normal mode applies only to the remainder; the picture's mode comes back afterwards for the
  // runs that follow in the same block.
  mode = kBlockModeNormal;
  layoutRun(next, last);
  mode = pictureMode;
  pageFull = 0;
}

// Carries the picture's lines from the previous page to the current one, shifting elements,
// markers and line boxes alike. With no lines to carry it only resets the counters and marks the
// move as done.
void CBlockLayout::movePictureLines() {
  std::vector<BasePage*>& pages = reader_->pages();
  const int32_t from = pageIndex - 1;
  int32_t moved = 0;
  if (savedLineIndex < lineIndex && from >= 0 && static_cast<size_t>(from) < pages.size()) {
    // New text top minus old text top; the margin is left out at the top of the new page. With a
    // new area top of 40, edges of 20 of which 15 is margin, an old area top of 500 and an offset
    // of 20, the shift is 45 - 520 = -475.
    const double v =
        (area.top + edges.topAll - edges.topAllMargin) - (savedArea.top + pictureTextOffset);
    BasePage* previous = pages[static_cast<size_t>(from)];
    auto& oldLines = previous->lines();
    const size_t begin = std::min(static_cast<size_t>(std::max(savedLineIndex, 0)), oldLines.size());
    const size_t end = std::min(static_cast<size_t>(lineIndex), oldLines.size());
    // Taken before the new page exists: creating it resets the line count.
    std::vector<qv_shared_ptr<PageLine>> lines(oldLines.begin() + static_cast<std::ptrdiff_t>(begin),
                                               oldLines.begin() + static_cast<std::ptrdiff_t>(end));
    oldLines.resize(begin);
    BasePage* current = pageAt(pageIndex, true);
    const ElementList& elements = reader_->elements();
    for (qv_shared_ptr<PageLine>& line : lines) {
      for (int32_t k = line->startIndex(); k <= line->endIndex(); ++k) {
        if (k >= 0 && static_cast<size_t>(k) < elements.size()) {
          shiftVertically(elements[static_cast<size_t>(k)], v);
        }
      }
      if (line->marker() != nullptr) {
        // Marker elements are built apart from the reader's element list, so the loop over the
        // line's indexes does not reach them.
        for (BaseElement* e : line->marker()->elements()) shiftVertically(e, v);
      }
      __QV_BOX box = line->box();
      box.top += v;
      box.bottom += v;
      line->setBox(box);
      // The line object itself moves, with its marker.
      current->lines().push_back(line);
      ++moved;
    }
    // The fill position follows the moved lines, so the next line lands directly below them and
    // not at its old height.
    y += v;
    lineBox_.top += v;
    lineBox_.bottom += v;
  }
  // The new page holds just the moved lines so far, so counting goes on from their number. Setting
  // pictureMoved prevents a second move of the same picture.
  lineIndex = moved;
  savedLineIndex = 0;
  pictureMoved = 1;
}

// ---------------------------------------------------------------------------
// Galleries

void CBlockLayout::layoutGallery(BaseLabel* label) {
  // Lays every child out from the same starting point, so that they overlay each other as
  // sub-pages. If one does not fit, the whole gallery restarts once on a fresh page; if that fails
  // too, the children become plain blocks. The box stack snapshot is what makes each attempt start
  // equal.
  std::vector<BasePage*>& pages = reader_->pages();
  boxStack->snapshot();
  int32_t startPage = pageIndex;
  int32_t startLine = lineIndex;
  __QV_BOX rect;
  const double s =
      label->style() != nullptr ? finiteOr(label->style()->fontSizePixels(), 10.0) : 10.0;
  bool restarted = false;
  const auto& children = label->children();
  size_t i = 0;
  while (i < children.size()) {
    if (isCancelled()) break;
    BaseLabel* child = children[i];
    lineIndex = savedLineIndex = startLine;
    pictureOverflow = 0;
    // After the restart the picture counts as already moved, so layoutRunInPicture does not ask
    // for another area and reports leftover content straight away.
    pictureMoved = restarted ? 1 : 0;
    pictureTextOffset = -1.0;
    boxStack->restore();
    boxStack->nextArea(&area, &pageIndex, &fullWidth);
    // Fetching the first area may itself turn the page, so the gallery's page is known only now.
    if (i == 0) startPage = pageIndex;
    // One font size is held back below each child and added again once, when the whole gallery is
    // occupied.
    area.bottom -= s;
    savedArea = area;
    if (i == 0) rect = area;
    mode = kBlockModeGallery;
    if (child != nullptr && child->kind() == LabelKindDiv && child->style() != nullptr) {
      layoutChildren(child, true);
    }
    // The tallest child sets the gallery's height: bottoms of 300 and 420 with a font size of 16
    // occupy the page down to 436.
    rect.bottom = i == 0 ? area.bottom : std::max(rect.bottom, area.bottom);
    if (pageIndex > startPage || pictureOverflow != 0) {
      if (!restarted) {
        // The gallery does not fit the rest of its page: it starts again,
        // whole, on the next one.
        if (static_cast<size_t>(startPage) < pages.size()) {
          pages[static_cast<size_t>(startPage)]->clearGalleries();
        }
        boxStack->restore();
        boxStack->areaOnFreshPage(&area, &pageIndex, &fullWidth);
        const int32_t fresh = pageIndex;
        // Removes pages the failed attempt created beyond the fresh one. The fresh page may itself
        // hold lines of that attempt, so it is emptied below.
        dropPagesAfter(std::max(fresh, startPage));
        if (fresh > startPage && static_cast<size_t>(fresh) < pages.size()) {
          pages[static_cast<size_t>(fresh)]->clearGalleries();
          pages[static_cast<size_t>(fresh)]->lines().clear();
        }
        pageIndex = fresh;
        // Later children must return to the fresh page, so the old snapshot is replaced before the
        // loop starts again at the first child.
        boxStack->snapshot();
        startPage = fresh;
        startLine = 0;
        restarted = true;
        i = 0;
        continue;
      }
      // Even a page of its own is too short for one of its pictures: the
      // gallery gives up its sub-pages and its children follow each other
      // as plain blocks, over as many pages as they need.
      if (static_cast<size_t>(startPage) < pages.size()) {
        pages[static_cast<size_t>(startPage)]->clearGalleries();
      }
      boxStack->restore();
      dropPagesAfter(startPage);
      // layoutGalleryAsBlocks counts lines from zero, so the page has to be empty before it is
      // called.
      if (static_cast<size_t>(startPage) < pages.size()) {
        pages[static_cast<size_t>(startPage)]->lines().clear();
      }
      layoutGalleryAsBlocks(label, startPage);
      return;
    }
    mode = kBlockModeNormal;
    ++i;
  }
  mode = kBlockModeNormal;
  pageFull = 0;
  // The children's changes to the box stack are undone and replaced by one occupied rectangle, so
  // the text after the gallery continues below the tallest child. After a cancel nothing is
  // occupied.
  boxStack->restore();
  pageIndex = startPage;
  rect.bottom += s;
  if (!isCancelled()) boxStack->occupy(rect);
  if (static_cast<size_t>(pageIndex) < pages.size()) {
    BasePage* page = pages[static_cast<size_t>(pageIndex)];
    if (!page->galleryPages().empty()) page->setCurrentGallery(0);
  }
  // The gallery's lines do not count among the page's own, so the line index returns to where it
  // stood before the gallery.
  lineIndex = savedLineIndex = startLine;
}

void CBlockLayout::layoutGalleryAsBlocks(BaseLabel* label, int32_t page) {
  pageIndex = page;
  lineIndex = savedLineIndex = 0;
  pictureOverflow = 0;
  pictureMoved = 0;
  pageFull = 0;
  mode = kBlockModeNormal;
  for (BaseLabel* child : label->children()) {
    if (isCancelled()) break;
    // The same condition as in layoutGallery, so both ways of laying out show the same children.
    if (child != nullptr && child->kind() == LabelKindDiv && child->style() != nullptr) {
      layoutLabel(child);
    }
  }
  mode = kBlockModeNormal;
  pageFull = 0;
}

// ---------------------------------------------------------------------------
// Drop capitals

void CBlockLayout::layoutDropCap(BaseLabel* label) {
  const ElementList& elements = reader_->elements();
  const int32_t start = label->startIndex();
  const int32_t end = label->endIndex();
  // The element right after the label supplies the text style to match. An empty or invalid range,
  // or a label that ends the content, gives none.
  const BaseElement* following =
      start >= 0 && start <= end && static_cast<size_t>(end) + 1 < elements.size()
          ? elements[static_cast<size_t>(end) + 1]
          : nullptr;
  const CssStyle* t =
      following != nullptr && following->label() != nullptr ? following->label()->style() : nullptr;
  CssStyle* d = label->style();
  if (t == nullptr || d == nullptr) {
    // Nothing follows to be as tall as: the capital is ordinary text.
    layoutChildren(label, true);
    return;
  }
  mode = kBlockModeDropCap;
  dropCapCount = 1;

  // At least one line, so that the size below never falls under that of the text itself.
  const int lines = std::clamp(d->dropCapsLines(), 1, CssParse::kMaxDropCapsLines);
  const double f = finiteOr(t->fontSizePixels(), 0.0);
  const double h = finiteOr(t->lengthPixels(t->lineHeight(), f), f);
  const double v = finiteOr(t->verticalSpaceFactor(), 1.0);
  const double b = std::max(1, t->baseFontSize());
  // The capital spans the first text line's font size plus the full line advance of the others, in
  // units of the base size. With text of 20, line height 30, factor 1, three lines and base 20:
  // (20 + 2 * 30) / 20 = 4 em.
  const double e = (f + (lines - 1) * h * v) / b;
  const double bd = std::max(1, d->baseFontSize());
  const double vd = d->verticalSpaceFactor() > 0.0 ? d->verticalSpaceFactor() : 1.0;
  // Gives the capital the same leading as the text. Continuing the example with base 20 and factor
  // 1: (80 + 10) / 80 = 1.125, so its line is 90 high, exactly three text lines of 30. The test
  // guards the division.
  const double lineHeightEm = e > 0.0 ? (e * bd + (h * v - f)) / (e * bd * vd) : 1.0;

  _CssValue size;
  size.fontSize = CssLength{CSS_UNIT_EM, finiteOr(e, 1.0)};
  _CssValue height;
  height.lineHeight = CssLength{CSS_UNIT_EM, finiteOr(lineHeightEm, 1.0)};
  _CssValue zero;
  // Indent and margins would push the capital away from the text beside it, so all three are
  // cleared.
  zero.textIndent = CssLength{CSS_UNIT_EM, 0.0};
  zero.marginTop = CssLength{CSS_UNIT_EM, 0.0};
  zero.marginBottom = CssLength{CSS_UNIT_EM, 0.0};
  CssBlock block;
  block[CSSKEY_FONT_SIZE] = &size;
  block[CSSKEY_LINE_HEIGHT] = &height;
  block[CSSKEY_TEXT_INDENT] = &zero;
  block[CSSKEY_MARGIN_TOP] = &zero;
  block[CSSKEY_MARGIN_BOTTOM] = &zero;
  // The block holds pointers to the local values above, which must therefore outlive this call. It
  // changes the label's own style, so edges and width are computed only afterwards.
  d->apply(&block);
  d->applyPageStyle(*pageStyle_);

  computeEdges(label, true);
  // The width must reach the box stack before the area is requested, because that area is the
  // capital's float.
  boxStack->setFloatWidth(dropCapWidth(label));
  boxStack->nextArea(&area, &pageIndex, &fullWidth);
  applyTopSpacing(false);
  int32_t next = start;
  fillLines(start, end, &next);
  // One more try in the next area for what did not fit; there is no further attempt after that.
  if (pageFull != 0 && next <= end && !isCancelled()) {
    boxStack->nextArea(&area, &pageIndex, &fullWidth);
    applyTopSpacing(false);
    fillLines(next, end, &next);
  }
  blockFlags = 0;
  mode = kBlockModeNormal;
}

double CBlockLayout::dropCapWidth(const BaseLabel* label) {
  const CssStyle* style = label->style();
  const ElementList& elements = reader_->elements();
  double sum = 0.0;
  if (style == nullptr) return sum;
  const int32_t start = label->startIndex();
  const int32_t end = std::min<int32_t>(label->endIndex(), static_cast<int32_t>(elements.size()) - 1);
  bool selected = false;
  for (int32_t k = std::max(start, 0); k <= end; ++k) {
    const BaseElement* e = elements[static_cast<size_t>(k)];
    if (e == nullptr || e->kind() != ElementKindText) continue;
    const unsigned short c = static_cast<const TextElement*>(e)->character();
    if (!selected) {
      // The font is chosen once, by the first character; charAdvance then measures with the size
      // this leaves in fontSize_.
      useStyle(style, c);
      selected = true;
    }
    // Each advance is truncated on its own, so 41.7 and 12.9 give 53, not 54.
    sum += std::trunc(charAdvance(c, fontSize_));
    // An opening mark, which may not end a line, has its blank left side taken off the width when
    // it comes first.
    if (k == start && isLineEndForbidden(c) && render_ != nullptr) {
      sum -= finiteOr(render_->leftBearing(c, fontSize_), 0.0);
    }
  }
  const double page = pageWidth() - 2.0 * (pageStyle_ != nullptr ? pageStyle_->marginSide() : 0.0);
  // Never wider than the page between its side margins, nor negative after the bearing is
  // subtracted.
  if (sum > page) sum = std::trunc(page);
  return std::max(0.0, sum);
}

void CBlockLayout::raiseDropCapLine(int32_t first, int32_t last, __QV_BOX* lineBox) {
  const double u = (lineBox->bottom - lineBox->top) / 10.0;
  const ElementList& elements = reader_->elements();
  for (int32_t k = std::max(first, 0); k <= last && static_cast<size_t>(k) < elements.size(); ++k) {
    shiftVertically(elements[static_cast<size_t>(k)], -u);
  }
  lineBox->top -= u;
  lineBox->bottom -= u;
}

// ---------------------------------------------------------------------------
// Lists

void CBlockLayout::layoutList(BaseLabel* list) {
  // Starts from -1, so the outermost list has depth 0 and a list inside it 1. A cancel leaves the
  // loop, not the method, so the decrement at the end still runs.
  ++listDepth;
  int32_t count = 0;
  std::vector<BasePage*>& pages = reader_->pages();
  const ElementList& elements = reader_->elements();
  for (BaseLabel* child : list->children()) {
    if (isCancelled()) break;
    if (child == nullptr) continue;
    if (child->kind() != LabelKindLI || child->style() == nullptr) {
      // Such a child takes no number: the count advances only for styled list items.
      layoutLabel(child);
      continue;
    }
    // The item's first line will be the next line of the last page.
    const int32_t notePage = pages.empty() ? 0 : static_cast<int32_t>(pages.size()) - 1;
    const int32_t noteLine =
        pages.empty() ? 0 : static_cast<int32_t>(pages.back()->lines().size());

    blockFlags = 3;
    computeEdges(child, false);
    boxStack->pushBlock(child->style(), 0.0);
    // An item indented past the right edge (lists nested deeper than the
    // page is wide) is still laid out, as narrow as any other block: its
    // text must not vanish from the pages.
    boxStack->nextArea(&area, &pageIndex, &fullWidth);
    // The marker is freed here unless a line takes it. pendingMarker is a plain pointer to it and
    // must be cleared before that can happen.
    std::unique_ptr<ListMarker> marker(buildMarker(child, list, listDepth, count));
    applyTopSpacing(false);
    if (child->hasDecoration()) recordLabelBox(child);
    // Left edge of the item's content, kept now because laying out the children changes the area.
    const double x0 = area.left;
    ++depth_;
    // An outside marker (position 0) is placed after the item, once its first line is known; an
    // inside one is made pending first, so that it takes its place within the text.
    if (marker->position() == 0) {
      pendingMarker = nullptr;
      layoutChildren(child, true);
    } else {
      if (!marker->elements().empty()) pendingMarker = marker.get();
      layoutChildren(child, true);
    }
    --depth_;
    pendingMarker = nullptr;
    qv_shared_ptr<PageLine> line = lineAt(notePage, noteLine);
    // Only a line of this item may carry its marker: an empty item has none.
    const bool ownLine = line.get() != nullptr && line->startIndex() >= child->startIndex() &&
                         line->startIndex() <= child->endIndex();
    if (ownLine) {
      ListMarker* recorded = marker.release();
      line->setMarker(recorded);
      // A count-only layout needs no marker positions, so the placement is skipped there.
      if (recorded->position() == 0 && countOnly == 0 && !recorded->elements().empty() &&
          line->startIndex() >= 0 && static_cast<size_t>(line->startIndex()) < elements.size() &&
          elements[static_cast<size_t>(line->startIndex())] != nullptr) {
        const CssStyle* s = child->style();
        const double x = x0 - (finiteOr(s->paddingPixels(CSS_SIDE_LEFT, reference()), 0.0) +
                               finiteOr(s->borderWidthPixels(CSS_SIDE_LEFT, reference()), 0.0));
        // The marker is placed by the ordinary line code, which overwrites these fields. They are
        // restored below so that the next item continues under this item's text and not under its
        // marker.
        const __QV_BOX keptArea = area;
        const __QV_BOX keptLine = lineBox_;
        const double keptY = y;
        const double keptLeading = halfLeading;
        const int32_t keptTopMode = topMode;
        area = line->box();
        // The marker's area ends at the item's outer border edge and is one content width wide:
        // content at 100 with padding 40 and no border gives a right edge of 60. Its left edge may
        // lie off the page.
        area.right = x;
        area.left = x - (contentBox.right - contentBox.left);
        pendingMarker = recorded;
        y = elements[static_cast<size_t>(line->startIndex())]->top();
        // Measured in the face chosen for the marker's own first character,
        // as it is drawn, not in the one the item's text left selected.
        currentStyle_ = nullptr;
        // The range -1..-1 names no elements, so the pending marker is all there is to place.
        // Clearing the style again afterwards makes the next text select its own font.
        fillLines(-1, -1);
        currentStyle_ = nullptr;
        pendingMarker = nullptr;
        area = keptArea;
        lineBox_ = keptLine;
        y = keptY;
        halfLeading = keptLeading;
        topMode = keptTopMode;
      }
    }
    boxStack->popBlock();
    ++count;
  }
  --listDepth;
}

ListMarker* CBlockLayout::buildMarker(const BaseLabel* item, const BaseLabel* list, int32_t depth,
                                      int32_t count) {
  // The caller owns the result, which is never null. A list without a style gives a marker without
  // elements, which layoutList does not place.
  auto* marker = new ListMarker();
  const CssStyle* s = list->style();
  if (s == nullptr) return marker;
  int type = s->listStyleType();
  if (type == CSS_LIST_STYLE_UNSET) {
    type = list->kind() == LabelKindUL ? CSS_LIST_STYLE_DISC
                                       : (list->kind() == LabelKindOL ? CSS_LIST_STYLE_DECIMAL : 0);
  }
  bool picture = false;
  if (!s->listStyleImage().empty()) {
    std::string path = s->listStyleImage();
    // Normalized first, because the checks below compare the path as text.
    normalizePath(path);
    // The picture must belong to the book the content comes from: a style
    // sheet may not make us read files elsewhere on the device.
    std::string from = reader_->sourcePath();
    if (from.empty()) {
      if (const auto* book = dynamic_cast<const BookReader*>(reader_)) {
        if (book->xmlReader() != nullptr) from = book->xmlReader()->filePath();
      }
    }
    if (from.empty()) from = reader_->cssPath();
    const std::string root = contentRootOf(from);
    // An empty root has to be refused explicitly, as every path would match it as a prefix.
    const bool inside = !path.empty() && !root.empty() && path.compare(0, root.size(), root) == 0 &&
                        path.find("/../") == std::string::npos &&
                        staysInRealFolder(realBookFolder(root), path);
    if (inside && ZLFile(path).exists()) {
      int32_t w = 0;
      int32_t h = 0;
      if (render_ != nullptr) render_->imageSize(path, &w, &h);
      auto* image = new ImageElement(w, h, path.c_str(), "");
      image->setLabel(const_cast<BaseLabel*>(item));
      marker->buildPicture(image);
      picture = true;
    }
  }
  // Also reached when the list names a picture that is outside the book or does not exist, so the
  // item still gets its bullet or number.
  if (!picture) {
    DynamicArray<unsigned short> text;
    listMarkerText(type, depth, count, text);
    marker->build(text.data, static_cast<size_t>(text.length), const_cast<BaseLabel*>(item),
                  type > CSS_LIST_STYLE_SQUARE);
  }
  int position = s->listStylePosition();
  // 2 stands for a position not set on this list. In ul > li > ul the inner list takes the outer
  // one's value; any ancestor that is neither item nor list, such as a div, ends the search and
  // leaves 0.
  if (position == 2) {
    position = 0;
    // Inherit from the nearest enclosing list that says; the items between
    // are part of that list's structure.
    for (const BaseLabel* up = list->parent(); up != nullptr; up = up->parent()) {
      if (up->kind() == LabelKindLI) continue;
      if (!isList(up)) break;
      if (up->style() != nullptr && up->style()->listStylePosition() != 2) {
        position = up->style()->listStylePosition();
        break;
      }
    }
  }
  marker->setPosition(position == 1 ? 1 : 0);
  return marker;
}
