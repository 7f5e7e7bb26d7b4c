// QVSegmentView: a row of equal buttons acting as a segmented control with
// the application's own colours.
//
// Segment i is a custom button tagged i + 10. A tap gives the tapped segment
// the selected look (and disables it, so it cannot be tapped again while
// selected), gives the segment selected before the normal look, and tells
// the delegate the index. Taps do not change `selectedIndex`: that is the
// owner's starting selection, set with setSelectedIndex, which only paints
// the segment and leaves any other as it is. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/core/pf_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

class QVSegmentView;

class QVSegmentViewDelegate {
 public:
  virtual ~QVSegmentViewDelegate() = default;
  virtual void segmentView_didClickSegmentIndex(QVSegmentView& view, long index) = 0;
};

class QVSegmentView : public pf::ui::View {
 public:
  // The tag of segment 0.
  static constexpr long kFirstTag = 10;

  std::string className() const override { return "QVSegmentView"; }
  // A plain view without segments.
  bool initWithFrame(const pf::Rect& frame) override;
  // Null colours take the defaults: white, black (and no border), blue, red.
  // A selected colour that is given also draws a rounded border in it.
  bool initWithFrame_segmentCount_normalColor_selectedColor_normalTitleColor_selectedTitleColor(
      const pf::Rect& frame, long segmentCount, const pf::Ref<pf::gfx::Color>& normalColor,
      const pf::Ref<pf::gfx::Color>& selectedColor, const pf::Ref<pf::gfx::Color>& normalTitleColor,
      const pf::Ref<pf::gfx::Color>& selectedTitleColor);
  static pf::Ref<QVSegmentView> segmentViewWithFrame(
      const pf::Rect& frame, long segmentCount, const pf::Ref<pf::gfx::Color>& normalColor = nullptr,
      const pf::Ref<pf::gfx::Color>& selectedColor = nullptr,
      const pf::Ref<pf::gfx::Color>& normalTitleColor = nullptr,
      const pf::Ref<pf::gfx::Color>& selectedTitleColor = nullptr);

  // Adds segmentCount buttons across the view.
  void initButtonView();

  long segmentCount() const { return segmentCount_; }
  void setSegmentCount(long count) { segmentCount_ = count; }
  const std::vector<pf::String>& titleArray() const { return titleArray_; }
  // Title i goes to segment i; segments beyond the titles given stay untitled.
  void setTitleArray(const std::vector<pf::String>& titles);
  const pf::Ref<pf::gfx::Font>& titleFont() const { return titleFont_; }
  void setTitleFont(const pf::Ref<pf::gfx::Font>& font);
  long selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(long index);

  pf::Weak<QVSegmentViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVSegmentViewDelegate>& delegate) { delegate_ = delegate; }

  const pf::Ref<pf::gfx::Color>& normalColor() const { return normalColor_; }
  void setNormalColor(const pf::Ref<pf::gfx::Color>& color) { normalColor_ = color; }
  const pf::Ref<pf::gfx::Color>& selectedColor() const { return selectedColor_; }
  void setSelectedColor(const pf::Ref<pf::gfx::Color>& color) { selectedColor_ = color; }
  const pf::Ref<pf::gfx::Color>& normalTitleColor() const { return normalTitleColor_; }
  void setNormalTitleColor(const pf::Ref<pf::gfx::Color>& color) { normalTitleColor_ = color; }
  const pf::Ref<pf::gfx::Color>& selectedTitleColor() const { return selectedTitleColor_; }
  void setSelectedTitleColor(const pf::Ref<pf::gfx::Color>& color) { selectedTitleColor_ = color; }
  const pf::Ref<pf::gfx::Image>& normalImage() const { return normalImage_; }
  void setNormalImage(const pf::Ref<pf::gfx::Image>& image) { normalImage_ = image; }
  const pf::Ref<pf::gfx::Image>& selectedImage() const { return selectedImage_; }
  void setSelectedImage(const pf::Ref<pf::gfx::Image>& image) { selectedImage_ = image; }
  // The segment selected by the last tap; null before the first.
  pf::Ref<pf::ui::Button> selectedButton() const { return selectedButton_.lock(); }

  // The segment button of `index`; null outside 0 ... segmentCount - 1.
  pf::Ref<pf::ui::Button> segmentButton(long index);
  void buttonDidClick(pf::ui::Button* button);

 private:
  void applyNormalLook(pf::ui::Button& button) const;
  void applySelectedLook(pf::ui::Button& button) const;

  long segmentCount_ = 0;
  std::vector<pf::String> titleArray_;
  pf::Ref<pf::gfx::Font> titleFont_;
  long selectedIndex_ = 0;
  pf::Weak<QVSegmentViewDelegate> delegate_;
  pf::Ref<pf::gfx::Color> normalColor_, selectedColor_, normalTitleColor_, selectedTitleColor_;
  pf::Ref<pf::gfx::Image> normalImage_, selectedImage_;
  pf::Weak<pf::ui::Button> selectedButton_;
};
