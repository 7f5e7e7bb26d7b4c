#include "platform/ui/toolbar.h"

#include <algorithm>

#include "platform/ui/button.h"

namespace pf::ui {

namespace {

Size itemSize(View& view, double barHeight) {
  Size size = view.frame().size;
  if (auto* button = dynamic_cast<Button*>(&view); button && size.width == 0) {
    size = button->sizeThatFits(Size{200, barHeight});
    size.width = std::max(size.width, Toolbar::kMinimumButtonWidth);
    size.height = std::min(barHeight, std::max(size.height, barHeight));
  }
  return size;
}

}  // namespace

bool Toolbar::initWithFrame(const Rect& frame) {
  return View::initWithFrame(frame);
}

void Toolbar::setItems(const std::vector<Ref<BarButtonItem>>& items) {
  for (const auto& view : itemViews_) {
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
  size_t shown = 0;
  for (const auto& item : items_) {
    if (!item) continue;
    if (item->isFixedSpace()) {
      taken += item->width();
    } else if (item->isSpace()) {
      ++flexible;
    } else if (shown < itemViews_.size()) {
      taken += itemSize(*itemViews_[shown++], b.height()).width;
    }
  }
  if (shown > 1) taken += kItemSpacing * double(shown - 1);
  const double share = flexible > 0 ? std::max(0.0, b.width() - taken) / double(flexible) : 0;

  double x = kEdgeMargin;
  shown = 0;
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
    if (shown >= itemViews_.size()) break;
    View& view = *itemViews_[shown++];
    if (!first) x += kItemSpacing;
    first = false;
    const Size size = itemSize(view, b.height());
    view.setFrame(makeRect(x, (b.height() - size.height) / 2, size.width, size.height));
    x += size.width;
  }
}

}  // namespace pf::ui
