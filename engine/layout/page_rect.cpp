/*
 * Starts from the labels of the elements on the page, climbs to their ancestors in waves, and
 * turns the decorated ones into boxes. Block labels take their sides from labelBoxes_ and their
 * height from the page's lines; inline labels take both from the lines. Both kinds reach the page
 * through addClipped(). build() sets the element range that lineSpan() clamps each label to, so
 * the helpers rely on it, and init() must come first for each page.
 */
#include "engine/layout/page_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/formats/reader.h"
#include "engine/layout/block_layout.h"

namespace {

// A NaN edge would pass through the clipping in addClipped() and cost the label its whole
// rectangle, so it counts as the fallback instead.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Nesting depth of a label (the body 0), for the painting order of equal
// rectangles. The reader bounds the depth.
int32_t depthOf(const BaseLabel* label) {
  int32_t depth = 0;
  for (const BaseLabel* up = label->parent(); up != nullptr; up = up->parent()) ++depth;
  return depth;
}

}  // namespace

PageRect::PageRect(const __QV_BOX& contentBox, BaseReader* reader,
                   const std::map<const BaseLabel*, LabelHInfo>* labelBoxes)
    : labelBoxes_(labelBoxes), contentBox_(contentBox), reader_(reader) {
  current_.reserve(32);
  next_.reserve(32);
  spare_.reserve(32);
  visited_.reserve(64);
}

PageRect::~PageRect() = default;

void PageRect::init(BasePage* page) {
  page_ = page;
  firstIndex_ = -1;
  lastIndex_ = -1;
  current_.clear();
  next_.clear();
  spare_.clear();
  // A block that continues from the previous page needs a rectangle here too, so the visited list
  // must not carry over.
  visited_.clear();
}

bool PageRect::markVisited(const BaseLabel* label) {
  // Labels of one page arrive in document order and repeat in runs, so the
  // most recent entries are the likely matches.
  for (auto it = visited_.rbegin(); it != visited_.rend(); ++it) {
    if (*it == label) return false;
  }
  visited_.push_back(label);
  return true;
}

void PageRect::build() {
  if (page_ == nullptr || reader_ == nullptr || page_->lines().empty()) return;
  const ElementList& elements = reader_->elements();
  firstIndex_ = page_->lines().front()->startIndex();
  lastIndex_ = page_->lines().back()->endIndex();
  const int32_t count = static_cast<int32_t>(elements.size());
  const BaseLabel* previous = nullptr;
  for (int32_t k = std::max(firstIndex_, 0); k <= lastIndex_ && k < count; ++k) {
    const BaseElement* e = elements[static_cast<size_t>(k)];
    const BaseLabel* label = e != nullptr ? e->label() : nullptr;
    if (label == nullptr || label == previous) continue;
    previous = label;
    if (markVisited(label)) current_.push_back(label);
  }
  // Each pass queues the unseen parents for the next one and the loop ends when none are left.
  // Labels start at different depths, so rectangles arrive in no nesting order, and sortRects()
  // has to run last.
  while (!current_.empty()) {
    next_.clear();
    for (const BaseLabel* label : current_) {
      // An undecorated label gets no rectangle, yet its parent is still queued below, since an
      // ancestor may be decorated.
      if (label->kind() != LabelKindBody && label->style() != nullptr && label->hasDecoration()) {
        if (label->kind() < LabelKindA) {
          addBlockRect(label);
        } else {
          addInlineRects(label);
        }
      }
      const BaseLabel* parent = label->parent();
      if (parent != nullptr && markVisited(parent)) next_.push_back(parent);
    }
    std::swap(current_, next_);
  }
  page_->sortRects();
}

bool PageRect::lineSpan(const BaseLabel* label, int32_t* s, int32_t* e, int32_t* a,
                        int32_t* b) const {
  *s = std::max(label->startIndex(), firstIndex_);
  *e = std::min(label->endIndex(), lastIndex_);
  // A label over elements 40 to 90 on a page holding 60 to 200 is cut to 60 to 90; one wholly off
  // the page ends up with s above e.
  if (*s > *e) return false;
  *a = page_->lineOfElement(*s);
  *b = page_->lineOfElement(*e);
  return *a >= 0 && *b >= *a;
}

const BaseElement* PageRect::elementAt(int32_t element) const {
  const auto& elements = reader_->elements();
  if (element < 0 || static_cast<size_t>(element) >= elements.size()) {
    return nullptr;
  }
  return elements[static_cast<size_t>(element)];
}

double PageRect::left(int32_t element) const {
  const BaseElement* e = elementAt(element);
  return e != nullptr ? e->left() : contentBox_.left;
}

double PageRect::right(int32_t element) const {
  const BaseElement* e = elementAt(element);
  return e != nullptr ? e->right() : contentBox_.right;
}

std::pair<double, double> PageRect::edgeSum(int side, const BaseLabel* from, const BaseLabel* to,
                                            double reference) {
  const BaseLabel* block = from;
  while (block != nullptr && !block->isBlockBox()) block = block->parent();
  if (block == nullptr || block->style() == nullptr) return {0.0, 0.0};
  double total = finiteOr(block->style()->edgePixels(side, reference), 0.0);
  double margin = finiteOr(block->style()->marginPixels(side, reference), 0.0);
  if (block == to) return {total, margin};
  // Styled block ancestors fold their edges into the running pair, `to` included. The test for
  // `to` stands apart from the block check, so the walk also stops at a `to` that is not a block
  // box.
  for (const BaseLabel* up = block->parent(); up != nullptr; up = up->parent()) {
    if (up->isBlockBox() && up->style() != nullptr) up->collapseEdge(side, total, margin, reference);
    if (up == to) break;
  }
  return {total, margin};
}

void PageRect::addBlockRect(const BaseLabel* label) {
  if (labelBoxes_ == nullptr) return;
  const auto found = labelBoxes_->find(label);
  if (found == labelBoxes_->end()) return;
  int32_t s = 0, e = 0, a = 0, b = 0;
  if (!lineSpan(label, &s, &e, &a, &b)) return;
  const auto& lines = page_->lines();
  __QV_BOX first = lines[static_cast<size_t>(a)]->box();
  if (a != b && static_cast<size_t>(a) + 1 < lines.size()) {
    // A raised first line (a drop capital) or a marker line: the line after
    // it tells where the block's text starts.
    const __QV_BOX after = lines[static_cast<size_t>(a) + 1]->box();
    if (after.top < first.top) first = after;
  }
  const double reference = contentBox_.right - contentBox_.left;
  const double t = first.top;
  const double h = first.bottom - first.top;
  const BaseElement* startElement = reader_->elements()[static_cast<size_t>(s)];
  const BaseElement* endElement = reader_->elements()[static_cast<size_t>(e)];
  // The sum starts from the label of the first element, not from this label, so the edges of
  // nested blocks that open before the same text count too.
  const auto top = edgeSum(CSS_SIDE_TOP, startElement != nullptr ? startElement->label() : label,
                           label, reference);
  const auto bottom = edgeSum(CSS_SIDE_BOTTOM, endElement != nullptr ? endElement->label() : label,
                              label, reference);
  __QV_BOX box;
  box.left = found->second.left;
  box.right = found->second.right;
  // Total less margin leaves the margin outside the box: with a line top of 100, a total of 30 and
  // a margin of 10, the box starts at 80. If the line is 20 high, a box top less than 4 below the
  // content top then moves up to it.
  box.top = t - (top.first - top.second);
  // A block whose text starts the page starts at the content top.
  if (box.top - contentBox_.top < 0.2 * h) box.top = contentBox_.top;
  box.bottom = lines[static_cast<size_t>(b)]->box().bottom + (bottom.first - bottom.second);
  addClipped(box, label);
}

void PageRect::addInlineRects(const BaseLabel* label) {
  int32_t s = 0, e = 0, a = 0, b = 0;
  if (!lineSpan(label, &s, &e, &a, &b)) return;
  const auto& lines = page_->lines();
  for (int32_t n = a; n <= b; ++n) {
    const __QV_BOX line = lines[static_cast<size_t>(n)]->box();
    __QV_BOX box = line;
    // When the label sits on one line, both this and the next condition hold; otherwise the lines
    // between the first and the last keep their full width.
    if (n == a) box.left = left(s);
    if (n == b) box.right = right(e);
    expandAndClip(box, label);
  }
}

void PageRect::expandAndClip(__QV_BOX box, const BaseLabel* label) {
  const CssStyle* s = label->style();
  const double reference = contentBox_.right - contentBox_.left;
  auto edge = [&](int side) {
    return finiteOr(s->paddingPixels(side, reference), 0.0) +
           finiteOr(s->borderWidthPixels(side, reference), 0.0);
  };
  box.left -= edge(CSS_SIDE_LEFT);
  box.top -= edge(CSS_SIDE_TOP);
  box.right += edge(CSS_SIDE_RIGHT);
  box.bottom += edge(CSS_SIDE_BOTTOM);
  addClipped(box, label);
}

void PageRect::addClipped(__QV_BOX box, const BaseLabel* label) {
  box.left = std::max(box.left, contentBox_.left);
  box.top = std::max(box.top, contentBox_.top);
  box.right = std::min(box.right, contentBox_.right);
  box.bottom = std::min(box.bottom, contentBox_.bottom);
  // The negated comparisons also reject NaN edges. A box from 700 to 720 clipped to a right edge
  // of 690 ends up inverted and is dropped.
  if (!(box.right > box.left) || !(box.bottom > box.top)) return;
  page_->addRect(box, label->style(), depthOf(label));
}
