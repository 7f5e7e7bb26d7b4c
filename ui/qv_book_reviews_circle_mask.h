// QVBookReviewsCircleMask: laid over a square avatar, it paints everything
// outside the circle inscribed in it (radius half the shorter side less half
// a point) in `iBGColor`, so the picture beneath shows through a circle. With
// an `iBorderColor` the circle and the view's edge get a 1-point outline.
// Clear background, ignores touches. Main thread only.
#pragma once

#include <string>

#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"
#include "platform/ui/view.h"

class QVBookReviewsCircleMask : public pf::ui::View {
 public:
  std::string className() const override { return "QVBookReviewsCircleMask"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsCircleMask> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsCircleMask>(&QVBookReviewsCircleMask::initWithFrame, frame);
  }

  // White by default.
  const pf::Ref<pf::gfx::Color>& iBGColor() const { return iBGColor_; }
  void setIBGColor(pf::Ref<pf::gfx::Color> color) { iBGColor_ = std::move(color); }
  // None by default.
  const pf::Ref<pf::gfx::Color>& iBorderColor() const { return iBorderColor_; }
  void setIBorderColor(pf::Ref<pf::gfx::Color> color) { iBorderColor_ = std::move(color); }

  // The rectangle `r` and the circle inside it as one path, filled by the
  // even-odd rule: the circle stays a hole.
  static pf::Ref<pf::gfx::BezierPath> maskPathForRect(const pf::Rect& r);
  void drawRect(const pf::Rect& rect) override;

 private:
  pf::Ref<pf::gfx::Color> iBGColor_;
  pf::Ref<pf::gfx::Color> iBorderColor_;
};
