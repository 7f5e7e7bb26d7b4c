/*
 * Lays bar items out in one row by measuring first and placing second. setItems collects the views
 * of the items that have one into itemViews_, in item order, and layoutSubviews walks the items
 * twice, matching views to them by that order alone. Null items stay in items_ but are skipped
 * throughout.
 */
#include "platform/ui/toolbar.h"

#include <algorithm>
#include <vector>

#include "platform/ui/button.h"

namespace pf::ui {

namespace {

// Only a button without a width is measured; one that fits in 18 points becomes 30 wide and as
// high as the bar. Once placed it has a width, so later passes keep that size.
Size itemSize(View& view, double barHeight) {
  Size size = view.frame().size;
  if (auto* button = dynamic_cast<Button*>(&view); button && size.width == 0) {
    size = button->sizeThatFits(Size{200, barHeight});
    size.width = std::max(size.width, Toolbar::kMinimumButtonWidth);
    size.height = barHeight;
  }
  return size;
}

}  // namespace

void Toolbar::setItems(const std::vector<Ref<BarButtonItem>>& items) {
  for (const auto& view : itemViews_) {
    // A view may have moved to another parent since, and must not be taken from there.
    if (view->superview() == this) view->removeFromSuperview();
  }
  items_ = items;
  itemViews_.clear();
  for (const auto& item : items_) {
    if (!item) continue;
    if (auto view = item->barView()) {
      itemViews_.push_back(view);
      addSubview(view);
    }
  }
  setNeedsLayout();
  // Laid out at once, so the frames are right when the call returns.
  layoutIfNeeded();
}

void Toolbar::setBarTintColor(const Ref<gfx::Color>& color) {
  barTintColor_ = color;
  setBackgroundColor(color);
}

void Toolbar::layoutSubviews() {
  const Rect b = bounds();
  // First pass: the width the fixed parts take, and how many flexible
  // spaces share the rest.
  double taken = kEdgeMargin * 2;
  size_t flexible = 0;
  std::vector<Size> sizes;  // of the item views, measured once
  sizes.reserve(itemViews_.size());
  for (const auto& item : items_) {
    if (!item) continue;
    if (item->isFixedSpace()) {
      taken += item->width();
    } else if (item->isSpace()) {
      ++flexible;
    } else if (sizes.size() < itemViews_.size()) {
      // The count of sizes so far is also the index of the next view.
      sizes.push_back(itemSize(*itemViews_[sizes.size()], b.height()));
      taken += sizes.back().width;
    }
  }
  // Gaps lie between views only; spaces add none.
  if (sizes.size() > 1) taken += kItemSpacing * double(sizes.size() - 1);
  // A 320 bar with 40, flexible, 60, 40 has 24 + 140 + 16 = 180 taken and 140 to share. A row that
  // is too wide gets 0 and runs past the right edge.
  const double share = flexible > 0 ? std::max(0.0, b.width() - taken) / double(flexible) : 0;

  double x = kEdgeMargin;
  size_t shown = 0;
  bool first = true;
  for (const auto& item : items_) {
    if (!item) continue;
    if (item->isFixedSpace()) {
      x += item->width();
      continue;
    }
    if (item->isSpace()) {
      x += share;
      continue;
    }
    if (shown >= sizes.size()) break;
    View& view = *itemViews_[shown];
    const Size size = sizes[shown++];
    if (!first) x += kItemSpacing;
    first = false;
    view.setFrame(makeRect(x, (b.height() - size.height) / 2, size.width, size.height));
    x += size.width;
  }
}

}  // namespace pf::ui
