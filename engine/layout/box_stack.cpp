/*
 * Keeps a stack of nested block areas and, for each, a list of rectangles already used on its
 * page. The layout opens a block, asks for the next area, places content there and reports the
 * used box back; each new query works from that list. Used boxes are stored against the item's
 * outer edges, without insets: insets are applied when an area is handed out and removed when a
 * box comes in. An ordinary block borrows its parent's list while open and returns it on closing,
 * whereas a float keeps its own and leaves one rectangle behind. Only the innermost item is laid
 * out at a time.
 */
#include "engine/layout/box_stack.h"

#include <algorithm>
#include <cmath>

#include "engine/document/css_style.h"

namespace {

constexpr double kEps = BoxStack::kEpsilon;

bool same(double a, double b) { return std::fabs(a - b) <= kEps; }

// Horizontal spans that touch end to end or overlap at one end only; equal
// spans, nested spans and spans with a gap between them do not meet.
bool spansMeet(const __QV_BOX& n, const __QV_BOX& o) {
  // Example: 0..50 and 30..100 meet, since each sticks out at one end. 0..100 and 30..100 do not,
  // because they share the right edge and one lies within the other.
  if (same(n.left, o.right) || same(n.right, o.left)) return true;
  if (n.left < o.left - kEps && n.right > o.left + kEps && n.right < o.right - kEps) return true;
  if (n.left > o.left + kEps && n.left < o.right - kEps && n.right > o.right + kEps) return true;
  return false;
}

// Mode 1 floats to the left and 2 to the right, as placeFloat() shows. Any other value, or a null
// style, counts as not floating.
int floatModeOf(const CssStyle* style) {
  if (style == nullptr) return 0;
  const int mode = style->floatMode();
  return mode == 1 || mode == 2 ? mode : 0;
}

// Keeps NaN and infinite lengths out of the sums in initItem(), where one of them would spoil
// every inset derived from it.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

BoxStack::BoxStack(const __QV_BOX& pageBox, const __QV_BOX& margins) {
  items_.reserve(32);
  spans_.reserve(32);
  edges_.reserve(32);
  levels_.reserve(32);
  RectStackItem root;
  root.box.left = pageBox.left + margins.left;
  root.box.top = pageBox.top + margins.top;
  root.box.right = pageBox.right - margins.right;
  root.box.bottom = pageBox.bottom - margins.bottom;
  // Kept apart from the root's box because moveToNextPage() and popBlock() reset the top of any
  // item to this height when its page changes.
  pageTop_ = root.box.top;
  items_.push_back(std::move(root));
  current_ = 0;
}

void BoxStack::currentBox(__QV_BOX* out) const {
  if (out != nullptr) *out = current().box;
}

bool BoxStack::spansFullWidth(const __QV_BOX& box, const RectStackItem& item) const {
  return same(box.left, item.box.left) && same(box.right, item.box.right);
}

// Only a side that lies on the item's own edge gets its inset. With an item 0..600 and a left
// inset of 40, the area 0..600 becomes 40..600, but a band 200..600 beside a float keeps its left
// edge at 200.
void BoxStack::applyInsets(__QV_BOX& box) const {
  const RectStackItem& item = current();
  const bool atLeft = same(box.left, item.box.left);
  const bool atRight = same(box.right, item.box.right);
  if (atLeft) box.left += item.leftInset;
  if (atRight) box.right -= item.rightInset;
}

// The inverse of applyInsets(): a line box 40..600 in an item 0..600 with a left inset of 40 goes
// back to 0..600. Without this step spansFullWidth() would not recognise boxes that fill an
// indented block.
void BoxStack::removeInsets(__QV_BOX& box) const {
  const RectStackItem& item = current();
  const bool atLeft = same(box.left, item.box.left + item.leftInset);
  const bool atRight = same(box.right, item.box.right - item.rightInset);
  if (atLeft) box.left = item.box.left;
  if (atRight) box.right = item.box.right;
}

void BoxStack::pushBlock(CssStyle* style, double extraLeftIndent) {
  RectStackItem item;
  // initItem reads the parent, which must not move while the new item is
  // appended: fill a local item first.
  initItem(item, current(), style, finiteOr(extraLeftIndent, 0.0));
  // The index changes only after the append: initItem() and placeFloat() use the current item as
  // the parent, so it must still be the parent while they run.
  items_.push_back(std::move(item));
  current_ = items_.size() - 1;
}

void BoxStack::initItem(RectStackItem& item, const RectStackItem& parent, CssStyle* style,
                        double indent) {
  // The room between the parent's insets, which is what the style's lengths are computed against,
  // not the full width of the box.
  const double available =
      std::fabs(parent.box.right - parent.box.left) - parent.leftInset - parent.rightInset;
  item.style = style;
  item.pageIndex = parent.pageIndex;
  double width = 0.0;
  double leftEdge = 0.0;
  double rightEdge = 0.0;
  if (style != nullptr) {
    width = finiteOr(style->widthPixels(available), 0.0);
    leftEdge = finiteOr(style->edgePixels(CSS_SIDE_LEFT, available), 0.0);
    rightEdge = finiteOr(style->edgePixels(CSS_SIDE_RIGHT, available), 0.0);
  }
  // A float's box already includes its edges, so the insets only mark them off inside it. The
  // parent's placed list stays with the parent, because popBlock() adds the float's extent to it
  // later. The extra indent is not used here.
  if (floatModeOf(style) != 0) {
    item.box = placeFloat(width + leftEdge + rightEdge, style);
    item.leftInset = leftEdge;
    item.rightInset = rightEdge;
    item.floated = 1;
    return;
  }
  item.box = parent.box;
  // Margins, paddings and list indents add up with every level: a list a
  // hundred deep, or a block with a margin wider than its room, would leave
  // its lines no width at all, or put them off the page. What a block adds
  // is scaled down so that its lines keep kMinRoomEms of its font (or all
  // the room there is, when the parent has less), and the insets never
  // reach outside the page's content box.
  const double em = style != nullptr ? finiteOr(style->fontSizePixels(), 0.0) : 0.0;
  // With a 16 pixel font the floor is 80 pixels; if the parent has only 50 left, the floor is 50.
  const double floor = std::min(std::max(available, 0.0), std::max(em, 0.0) * kMinRoomEms);
  // Positive and negative amounts are summed apart, since only the positive ones may be scaled.
  // Negative margins give room back and keep their size.
  const double added = std::max(leftEdge, 0.0) + std::max(indent, 0.0) + std::max(rightEdge, 0.0);
  const double taken = std::min(leftEdge, 0.0) + std::min(indent, 0.0) + std::min(rightEdge, 0.0);
  if (added > 0.0 && available - added - taken < floor) {
    // Example: 300 available, floor 80, left edge 200 and right edge 100. The scale is (300 - 80)
    // / 300, about 0.73, so the edges become about 146.7 and 73.3 and 80 pixels remain for the
    // lines.
    const double scale = std::clamp((available - taken - floor) / added, 0.0, 1.0);
    if (leftEdge > 0.0) leftEdge *= scale;
    if (indent > 0.0) indent *= scale;
    if (rightEdge > 0.0) rightEdge *= scale;
  }
  // Insets accumulate because the block shares its parent's box: each level's inset is measured
  // from the same outer edges.
  item.leftInset = std::max(0.0, parent.leftInset + leftEdge + indent);
  item.rightInset = std::max(0.0, parent.rightInset + rightEdge);
  // The new block uses the parent's space on this page until it is closed.
  item.placed = std::move(items_[current_].placed);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  items_[current_].placed.clear();
  item.floated = 0;
  // A width of 0 stands for no set width, and the block then fills its room. A positive width also
  // implies a non-null style, which the margin queries below depend on.
  if (width > 0.0) {
    // A block wider than its parent's room takes just that room: its text
    // stays on the page instead of running past the right edge.
    const double rest = std::max(0.0, available - width - leftEdge - rightEdge);
    const bool leftAuto = style->marginUnit(CSS_SIDE_LEFT) == CSS_UNIT_AUTO;
    const bool rightAuto = style->marginUnit(CSS_SIDE_RIGHT) == CSS_UNIT_AUTO;
    // Example: 600 available and a width of 400 leave a rest of 200. Two auto margins take 100
    // each and centre the block; a single auto left margin takes all 200 and pushes it to the
    // right.
    if (leftAuto && rightAuto) {
      item.leftInset += rest / 2.0;
      item.rightInset += rest / 2.0;
    } else if (leftAuto) {
      item.leftInset += rest;
    } else {
      // The indent has already used part of the rest. With a rest of 200 and an indent of 40 the
      // right inset grows by 160, which leaves 600 - 40 - 160 = 400 for the content.
      item.rightInset += std::max(0.0, rest - indent);
    }
  }
}

// Runs before the float is pushed, so the current item is its parent. It only chooses a box;
// nothing is recorded as used until popBlock().
__QV_BOX BoxStack::placeFloat(double width, const CssStyle* style) {
  const RectStackItem& parent = current();
  const int mode = floatModeOf(style);
  const double available = std::max(
      0.0, std::fabs(parent.box.right - parent.box.left) - parent.leftInset - parent.rightInset);
  // A float wider than its block gets the block's width: its content is
  // placed (narrower) instead of waiting for room that never comes.
  width = std::clamp(finiteOr(width, 0.0), 0.0, available);
  __QV_BOX box;
  // If the last placed box spans the full width there is nothing to sit beside, and the float
  // simply starts below it. Otherwise a band next to the obstacles is searched for.
  if (!parent.placed.empty() && !spansFullWidth(parent.placed.back(), parent)) {
    __QV_BOX band;
    bool found = freeBand(&band, width);
    applyInsets(band);
    // Example: a float 200 wide finds a band 0..210, but a left inset of 40 leaves 170. The second
    // search asks for 240 and may settle on a lower band.
    if (found && band.right - band.left < width - kEps) {
      // The insets took part of the band: ask again with room for them.
      found = freeBand(&band, width + parent.leftInset + parent.rightInset);
      applyInsets(band);
    }
    const double room = std::max(0.0, band.right - band.left);
    const double w = std::min(width, room);
    box.top = band.top;
    // The float reaches down to its parent's bottom rather than the band's, so its content is not
    // cut off where a neighbouring box ends.
    box.bottom = current().box.bottom;
    if (mode == 2) {
      box.right = band.right;
      box.left = band.right - w;
    } else {
      box.left = band.left;
      box.right = band.left + w;
    }
    return box;
  }
  box.top = parent.placed.empty() ? parent.box.top : parent.placed.back().bottom;
  box.bottom = parent.box.bottom;
  if (box.top > box.bottom) box.top = box.bottom;
  if (mode == 2) {
    box.right = parent.box.right - parent.rightInset;
    box.left = box.right - width;
  } else {
    box.left = parent.box.left + parent.leftInset;
    box.right = box.left + width;
  }
  return box;
}

void BoxStack::popBlock() {
  if (current_ == 0 || items_.size() < 2) return;
  const size_t childIndex = current_;
  const size_t parentIndex = current_ - 1;
  RectStackItem& child = items_[childIndex];
  RectStackItem& parent = items_[parentIndex];
  // The child moved on to a later page, so the parent follows. Its placed boxes belong to the page
  // left behind and must go before the child's extent or list is taken over.
  if (child.pageIndex != parent.pageIndex) {
    parent.placed.clear();
    parent.pageIndex = child.pageIndex;
    parent.box.top = pageTop_;
  }
  // A float is reduced to one rectangle: its box's left and right edges, and the top and bottom
  // reached by whatever was placed in it.
  if (child.floated != 0) {
    __QV_BOX extent;
    extent.left = child.box.left;
    extent.right = child.box.right;
    if (child.placed.empty()) {
      extent.top = child.box.top;
      // The height must exceed kEpsilon, or occupy() could take the box for one that did not fit
      // and mark the whole last area as used.
      extent.bottom = child.box.top + kEmptyFloatHeight;
    } else {
      extent.top = child.placed.front().top;
      extent.bottom = child.placed.front().bottom;
      for (const __QV_BOX& b : child.placed) {
        extent.top = std::min(extent.top, b.top);
        extent.bottom = std::max(extent.bottom, b.bottom);
      }
    }
    // occupy() writes to the current item, so the parent has to be current first.
    current_ = parentIndex;
    occupy(extent);
  } else {
    // The list can be handed back unchanged, because a block that does not float has the same left
    // and right edges as its parent.
    parent.placed = std::move(child.placed);
    current_ = parentIndex;
  }
  items_[childIndex].placed.clear();
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(childIndex));
  // A snapshot of the closed item is dropped; otherwise restore() could write it into another
  // block later pushed at the same depth. The remembered area is dropped for the same reason.
  if (savedDepth_ >= static_cast<int32_t>(items_.size())) savedDepth_ = -1;
  if (lastAreaItem_ >= items_.size()) lastAreaItem_ = SIZE_MAX;
}

// Moves this item alone. Its ancestors keep their old page until popBlock() passes the change up,
// level by level.
void BoxStack::moveToNextPage(RectStackItem& item) const {
  item.pageIndex += 1;
  item.placed.clear();
  item.box.top = pageTop_;
}

void BoxStack::freeStretches(const RectStackItem& item, double y) {
  spans_.clear();
  edges_.clear();
  for (const __QV_BOX& b : item.placed) {
    // A box that ends at y no longer blocks that height, while one that starts there does.
    if (b.top <= y + kEps && b.bottom > y + kEps) {
      const double l = std::max(b.left, item.box.left);
      const double r = std::min(b.right, item.box.right);
      if (r - l > kEps) spans_.emplace_back(l, r);
    }
  }
  std::sort(spans_.begin(), spans_.end());
  double cursor = item.box.left;
  for (const auto& span : spans_) {
    if (span.first > cursor + kEps) {
      edges_.push_back(cursor);
      edges_.push_back(span.first);
    }
    // The maximum matters for overlapping spans: after 0..300, a span 50..100 must not pull the
    // cursor back and report used space as free.
    cursor = std::max(cursor, span.second);
  }
  if (item.box.right > cursor + kEps) {
    edges_.push_back(cursor);
    edges_.push_back(item.box.right);
  }
}

// Finds the highest band that is wide enough and, at equal height, the leftmost. It changes the
// scratch vectors but not the item.
bool BoxStack::freeBand(__QV_BOX* band, double width) {
  const RectStackItem& item = current();
  // Everything above the lowest box that spans the whole width is used.
  double top = item.box.top;
  for (const __QV_BOX& b : item.placed) {
    if (spansFullWidth(b, item)) top = std::max(top, b.bottom);
  }
  // The heights to try: the top, then each height where a box ends. The
  // search therefore ends after one pass over the boxes, whatever they hold.
  levels_.clear();
  levels_.push_back(top);
  for (const __QV_BOX& b : item.placed) {
    if (b.bottom > top + kEps && b.bottom < item.box.bottom - kEps) levels_.push_back(b.bottom);
  }
  // The first entry stays in place, as every other height collected is greater than it.
  std::sort(levels_.begin() + 1, levels_.end());
  double lowest = top;
  double previous = -HUGE_VAL;
  for (double y : levels_) {
    if (y <= previous + kEps) continue;
    previous = y;
    if (y >= item.box.bottom - kEps) break;
    lowest = y;
    freeStretches(item, y);
    for (size_t k = 0; k + 1 < edges_.size(); k += 2) {
      const double l = edges_[k];
      const double r = edges_[k + 1];
      if (r - l < width - kEps) continue;
      // The band ends where any box beside it ends (the room may change
      // there) or where a box below starts inside it.
      double bottom = item.box.bottom;
      // Example: beside a left float 0..200 that ends at height 150, a band in an item 0..600 is
      // 200..600 and stops at 150. The search at height 150 then offers the full width.
      for (const __QV_BOX& b : item.placed) {
        if (b.bottom <= y + kEps) continue;
        if (b.top <= y + kEps) {
          bottom = std::min(bottom, b.bottom);
        } else if (b.left < r - kEps && b.right > l + kEps) {
          bottom = std::min(bottom, b.top);
        }
      }
      band->left = l;
      band->right = r;
      band->top = y;
      band->bottom = bottom;
      return true;
    }
  }
  // Nothing that wide: the item's whole width below everything placed.
  double bottomOfAll = lowest;
  for (const __QV_BOX& b : item.placed) bottomOfAll = std::max(bottomOfAll, b.bottom);
  band->left = item.box.left;
  band->right = item.box.right;
  band->top = std::min(bottomOfAll, item.box.bottom);
  band->bottom = item.box.bottom;
  return false;
}

bool BoxStack::fitArea(__QV_BOX* area) {
  const RectStackItem& item = current();
  // An empty item gets its whole box without a height check, so one page change is enough for
  // nextArea() to have an area to give.
  if (item.placed.empty()) {
    *area = item.box;
    return true;
  }
  const __QV_BOX& last = item.placed.back();
  // Shortcut for plain text flow: when the last box spans the full width, the space below it is
  // free and no band search is needed.
  if (spansFullWidth(last, item)) {
    *area = item.box;
    area->top = last.bottom;
    // Too little height left is reported as false, which makes nextArea() turn the page.
    return area->bottom - area->top > kEps;
  }
  return freeBand(area, 0.0) && area->bottom - area->top > kEps;
}

// Remembers the area without insets, because occupy() compares it with boxes whose insets have
// been removed. The full-width flag is also taken before insets, so an indented block can still
// report 1.
void BoxStack::giveArea(__QV_BOX* area, int32_t* pageIndex, uint8_t* fullWidth,
                        const __QV_BOX& found) {
  const RectStackItem& root = items_.front();
  lastArea_ = found;
  lastAreaItem_ = current_;
  lastAreaPage_ = current().pageIndex;
  if (pageIndex != nullptr) *pageIndex = current().pageIndex;
  if (fullWidth != nullptr) {
    *fullWidth = same(found.left, root.box.left) && same(found.right, root.box.right) ? 1 : 0;
  }
  __QV_BOX inset = found;
  applyInsets(inset);
  if (area != nullptr) *area = inset;
}

// The return value tells whether the page stayed the same; an area is handed out in both cases.
bool BoxStack::nextArea(__QV_BOX* area, int32_t* pageIndex, uint8_t* fullWidth) {
  __QV_BOX found;
  const bool onThisPage = fitArea(&found);
  if (!onThisPage) {
    moveToNextPage(cur());
    fitArea(&found);  // nothing is placed now: the item's whole box
  }
  giveArea(area, pageIndex, fullWidth, found);
  return onThisPage;
}

void BoxStack::areaOnFreshPage(__QV_BOX* area, int32_t* pageIndex, uint8_t* fullWidth) {
  // An item with nothing placed stays where it is, so asking twice in a row does not skip a page.
  if (!current().placed.empty()) moveToNextPage(cur());
  nextArea(area, pageIndex, fullWidth);
}

// Compares the new box with one placed box and may enlarge the new one. The list itself is left
// alone; occupy() edits it according to the result.
int BoxStack::mergeBoxes(__QV_BOX& n, size_t index) {
  RectStackItem& item = cur();
  const __QV_BOX o = item.placed[index];
  const bool sameTop = same(o.top, n.top);
  const bool meet = spansMeet(n, o);
  // Stacked lines grow into one box: 0..20 followed by 20..40 with equal sides becomes 0..40,
  // which keeps the list short.
  if (same(o.left, n.left) && same(o.right, n.right) && same(n.top, o.bottom)) {
    n.top = std::min(n.top, o.top);
    n.bottom = std::max(n.bottom, o.bottom);
    return 0;
  }
  if (sameTop && same(o.bottom, n.bottom) && meet) {
    n.left = std::min(n.left, o.left);
    n.right = std::max(n.right, o.right);
    n.top = std::min(n.top, o.top);
    n.bottom = std::max(n.bottom, o.bottom);
    return 0;
  }
  // The new box is taller than its neighbour and takes over its width, so the space under the
  // shorter one counts as used too. A box 0..100 of height 20 beside a new 100..600 of height 50
  // gives 0..600 of height 50.
  if (sameTop && n.bottom > o.bottom + kEps && meet) {
    n.left = std::min(n.left, o.left);
    n.right = std::max(n.right, o.right);
    return 1;
  }
  // The older box is taller and the two together fill the item's width, as when a line ends beside
  // a float that continues below it.
  if (sameTop && o.bottom > n.bottom + kEps && meet &&
      std::min(n.left, o.left) <= item.box.left + kEps &&
      std::max(n.right, o.right) >= item.box.right - kEps) {
    return 2;
  }
  return 3;
}

void BoxStack::occupy(const __QV_BOX& box) {
  __QV_BOX n = box;
  if (!std::isfinite(n.left) || !std::isfinite(n.top) || !std::isfinite(n.right) ||
      !std::isfinite(n.bottom)) {
    return;
  }
  // Has to come before the comparison with lastArea_ and before any merging, since both work on
  // outer edges.
  removeInsets(n);
  RectStackItem& item = cur();
  if (current_ == lastAreaItem_ && item.pageIndex == lastAreaPage_ &&
      n.bottom - n.top <= kEps && same(n.top, lastArea_.top) &&
      n.left >= lastArea_.left - kEps && n.right <= lastArea_.right + kEps) {
    // Example: the last area ran from height 0 to 150 and a box 0..0 comes in. It is stretched to
    // 150, so the next query starts below instead of giving the same area again.
    n.bottom = std::max(n.bottom, lastArea_.bottom);
  }
  std::vector<__QV_BOX>& placed = item.placed;
  // Remembers the slot of the last box removed, so the merged box takes its place in the list; if
  // none was removed, it is appended.
  size_t insertAt = SIZE_MAX;
  size_t k = 0;
  auto eraseAt = [&](size_t index) {
    placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(index));
    if (insertAt != SIZE_MAX && index < insertAt) --insertAt;
    insertAt = index;
  };
  while (k < placed.size()) {
    switch (mergeBoxes(n, k)) {
      case 0:
        // k stays put, as the next box has just slid into this index.
        eraseAt(k);
        break;
      case 1:
        // The new box may have grown sideways, so boxes already passed can now touch it; the scan
        // therefore starts over.
        eraseAt(k);
        if (spansFullWidth(n, item)) {
          for (__QV_BOX& other : placed) {
            // A box that reaches below the new full-width one keeps only its lower part, so it
            // still blocks the lines that follow.
            if (other.top < n.bottom - kEps && other.bottom > n.bottom + kEps) {
              other.top = n.bottom;
            }
          }
        }
        // Every pass removes a box, so the restarts end.
        k = 0;
        break;
      case 2: {
        const __QV_BOX old = placed[k];
        __QV_BOX full;
        full.left = item.box.left;
        full.right = item.box.right;
        full.top = old.top;
        full.bottom = n.bottom;
        __QV_BOX rest;
        rest.left = old.left;
        rest.right = old.right;
        rest.top = n.bottom;
        rest.bottom = old.bottom;
        // The boxes before it lie above the new full-width box: its bottom
        // is now where the search for free space begins.
        placed.erase(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(k));
        // After the erase, index 0 holds the old box, which the full-width part replaces. The new
        // box is contained in that part, so the function returns without inserting it.
        placed[0] = full;
        placed.insert(placed.begin() + 1, rest);
        return;
      }
      default:
        ++k;
        break;
    }
  }
  if (insertAt == SIZE_MAX || insertAt > placed.size()) insertAt = placed.size();
  placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(insertAt), n);
}

// The side the float clings to stays fixed and the other one moves. The last placed box follows,
// so that it still reaches the item's new edge.
void BoxStack::setFloatWidth(double width) {
  RectStackItem& item = cur();
  const int mode = item.floated != 0 ? floatModeOf(item.style) : 0;
  if (mode == 0 || !std::isfinite(width)) return;
  if (mode == 1) {
    item.box.right = item.box.left + width + item.leftInset + item.rightInset;
    if (!item.placed.empty()) item.placed.back().right = item.box.right;
  } else {
    item.box.left = item.box.right - width - item.leftInset - item.rightInset;
    if (!item.placed.empty()) item.placed.back().left = item.box.left;
  }
}

void BoxStack::labelBox(__QV_BOX* out) const {
  if (out == nullptr) return;
  const RectStackItem& item = current();
  __QV_BOX box = item.box;
  box.left += item.leftInset;
  box.right -= item.rightInset;
  if (item.style != nullptr) {
    const double reference = std::fabs(item.box.right - item.box.left);
    // Adding padding and border back leaves the margin outside. With a margin of 20, a border of 2
    // and a padding of 10, the inset is 32 and the left edge ends up 20 from the item's.
    box.left -= item.style->paddingPixels(CSS_SIDE_LEFT, reference) +
                item.style->borderWidthPixels(CSS_SIDE_LEFT, reference);
    box.right += item.style->paddingPixels(CSS_SIDE_RIGHT, reference) +
                 item.style->borderWidthPixels(CSS_SIDE_RIGHT, reference);
  }
  *out = box;
}

// Holds a full copy of one item, including its placed list; a second call replaces the first.
void BoxStack::snapshot() {
  savedItem_ = current();
  savedDepth_ = static_cast<int32_t>(current_);
}

// Fails once the saved item has been popped. After a success the copy is kept, so the same state
// can be restored again. Ancestors of the saved item are not reset.
bool BoxStack::restore() {
  if (savedDepth_ < 0 || savedDepth_ >= static_cast<int32_t>(items_.size())) return false;
  const size_t depth = static_cast<size_t>(savedDepth_);
  // Blocks opened since the snapshot are discarded without popBlock(), so their boxes and page
  // changes never reach the saved item.
  while (items_.size() > depth + 1) {
    items_.back().placed.clear();
    items_.pop_back();
  }
  current_ = depth;
  RectStackItem& item = items_[depth];
  item.style = savedItem_.style;
  item.box = savedItem_.box;
  item.leftInset = savedItem_.leftInset;
  item.rightInset = savedItem_.rightInset;
  item.pageIndex = savedItem_.pageIndex;
  item.floated = savedItem_.floated;
  // A block opened after the snapshot may have taken this list, so it is copied back from the
  // saved item.
  item.placed = savedItem_.placed;
  if (lastAreaItem_ >= items_.size()) lastAreaItem_ = SIZE_MAX;
  return true;
}
