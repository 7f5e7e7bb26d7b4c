// QVSpinningCircleView: a quiet activity view, three quarters of a ring in
// one colour turning round its centre; used as the loading box's own view.
// It spins from creation until stopAnimating. Main thread only.
#pragma once

#include "platform/gfx/color.h"
#include "platform/ui/view.h"

enum QVSpinningCircleSize : int {
  QVSpinningCircleSizeSmall = 0,    // 20 points across
  QVSpinningCircleSizeDefault = 1,  // 32 points
  QVSpinningCircleSizeLarge = 2,    // 44 points
};

class QVSpinningCircleView : public pf::ui::View {
 public:
  static constexpr const char* kSpinKey = "spin";
  static constexpr double kDefaultSpeed = 1.0;

  std::string className() const override { return "QVSpinningCircleView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  // A square of the size's side at the origin; a size outside the three
  // counts as the default one.
  bool initWithCircleSize(int size);
  static pf::Ref<QVSpinningCircleView> viewWithCircleSize(int size) {
    return pf::make<QVSpinningCircleView>(&QVSpinningCircleView::initWithCircleSize, size);
  }
  static double sideForCircleSize(int size);

  const pf::Ref<pf::gfx::Color>& color() const { return color_; }
  void setColor(const pf::Ref<pf::gfx::Color>& color);
  // Seconds for one full turn; a speed that is not positive and finite
  // keeps the one set before.
  double speed() const { return speed_; }
  void setSpeed(double speed);

  bool isAnimating() const { return animating_; }
  void startAnimating();
  void stopAnimating();

  void drawRect(const pf::Rect& rect) override;
  pf::Size sizeThatFits(pf::Size size) const override;

 private:
  void addSpin();

  int circleSize_ = QVSpinningCircleSizeDefault;
  pf::Ref<pf::gfx::Color> color_;
  double speed_ = kDefaultSpeed;
  bool animating_ = false;
};
