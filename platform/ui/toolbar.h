// pf::ui::Toolbar: a bar of BarButtonItems laid out in one row, left to
// right, in the order of its items.
//
// Items keep their own size (a custom view its frame's size, a made button
// the size it fits, at least kMinimumButtonWidth) and are centred on the
// bar's height. The row starts kEdgeMargin from the left edge, items sit
// kItemSpacing apart, a fixed space takes its width, and the flexible spaces
// share what is left of the width equally; without one the row simply ends
// short of the right edge. The bar tint colour becomes the background
// colour; translucency is only remembered (what lies below never shows
// through a bar that has a background colour here). Main thread only.
#pragma once

#include <vector>

#include "platform/gfx/color.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/view.h"

namespace pf::ui {

class Toolbar : public View {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kEdgeMargin = 12;
  static constexpr double kItemSpacing = 8;
  static constexpr double kMinimumButtonWidth = 30;

  std::string className() const override { return "Toolbar"; }

  const std::vector<Ref<BarButtonItem>>& items() const { return items_; }
  void setItems(const std::vector<Ref<BarButtonItem>>& items);
  void setItems_animated(const std::vector<Ref<BarButtonItem>>& items, bool animated) { setItems(items); }

  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }
  const Ref<gfx::Color>& barTintColor() const { return barTintColor_; }
  void setBarTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& tintColor() const { return tintColor_; }
  void setTintColor(const Ref<gfx::Color>& color) { tintColor_ = color; }

  // The views the bar shows, spaces left out, in the items' order.
  const std::vector<Ref<View>>& itemViews() const { return itemViews_; }

  void layoutSubviews() override;

 private:
  std::vector<Ref<BarButtonItem>> items_;
  std::vector<Ref<View>> itemViews_;
  bool translucent_ = false;
  Ref<gfx::Color> barTintColor_;
  Ref<gfx::Color> tintColor_;
};

}  // namespace pf::ui
