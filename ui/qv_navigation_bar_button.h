// QVNavigationBarButton: the buttons the base screens put in the navigation
// bar, each made for one of a fixed set of looks. A style outside the set
// (0, above 11) leaves the button blank. Every style is 44 points wide.
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/button.h"

enum QVNavigationBarButtonStyle : unsigned {
  QVNavigationBarButtonStyleBack = 1,
  QVNavigationBarButtonStyleBackText = 2,
  QVNavigationBarButtonStyleSubmit = 3,
  QVNavigationBarButtonStyleWriteReview = 4,
  QVNavigationBarButtonStyleSearchGreen = 5,
  QVNavigationBarButtonStyleBackWhite = 6,
  QVNavigationBarButtonStyleSearchWhite = 7,
  QVNavigationBarButtonStyleMessageWhite = 8,
  QVNavigationBarButtonStyleSettingWhite = 9,
  QVNavigationBarButtonStyleShareWhite = 10,
  QVNavigationBarButtonStyleStoreSearch = 11,
};

class QVNavigationBarButton : public pf::ui::Button {
 public:
  static constexpr double kWidth = 44;

  std::string className() const override { return "QVNavigationBarButton"; }
  // The back button's look.
  bool initWithFrame(const pf::Rect& frame) override;
  bool initWithFrame_withStyle(const pf::Rect& frame, unsigned style);
  static pf::Ref<QVNavigationBarButton> buttonWithFrame(const pf::Rect& frame, unsigned style) {
    return pf::make<QVNavigationBarButton>(&QVNavigationBarButton::initWithFrame_withStyle, frame,
                                           style);
  }

  unsigned style() const { return style_; }
  // A new style applies its look; the same style again does nothing.
  void setStyle(unsigned style);
  unsigned navigationPosition() const { return navigationPosition_; }
  void setNavigationPosition(unsigned position) { navigationPosition_ = position; }
  pf::Size imageSize() const { return imageSize_; }
  void setImageSize(pf::Size size) { imageSize_ = size; }
  double navigationBarButtonWidth() const { return kWidth; }

  void inner_InitializeButtonWithStyle(unsigned style);

 private:
  unsigned style_ = 0;
  unsigned navigationPosition_ = 0;
  pf::Size imageSize_{20, 20};
};
