// QVFlatSegmentedControl: the segmented control of a coloured navigation
// bar: transparent, a rim and dividers in the tint, the selected segment
// filled with its own colour and its title in a colour of its own, the other
// titles in the tint.
#pragma once

#include "platform/ui/value_controls.h"

class QVFlatSegmentedControl : public pf::ui::SegmentedControl {
 public:
  std::string className() const override { return "QVFlatSegmentedControl"; }
  static pf::Ref<QVFlatSegmentedControl> controlWithItems(const std::vector<pf::String>& titles) {
    return pf::make<QVFlatSegmentedControl>(&QVFlatSegmentedControl::initWithItems, titles);
  }

  // Space between a segment's picture and its title (no segment has one
  // here; kept for the look's description).
  double iconSeparation() const { return iconSeparation_; }
  void setIconSeparation(double points) { iconSeparation_ = points; }
  const pf::Ref<pf::gfx::Color>& selectedFillColor() const { return selectedFill_; }
  void setSelectedFillColor(const pf::Ref<pf::gfx::Color>& color);
  const pf::Ref<pf::gfx::Color>& selectedTitleColor() const { return selectedTitle_; }
  void setSelectedTitleColor(const pf::Ref<pf::gfx::Color>& color);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);

  void drawRect(const pf::Rect& rect) override;

 private:
  double iconSeparation_ = 0;
  double borderWidth_ = 1;
  pf::Ref<pf::gfx::Color> selectedFill_;
  pf::Ref<pf::gfx::Color> selectedTitle_;
};
