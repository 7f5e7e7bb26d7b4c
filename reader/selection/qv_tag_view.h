// The two selection handles (type 0 at the start, 1 at the end) and the
// magnifier that follows the finger while selecting. Both are single
// instances that move between page views. Main thread only.
#pragma once

#include "platform/gfx/color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class QVTagView : public pf::ui::View {
 public:
  std::string className() const override { return "QVTagView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVTagView> tagViewWithType(int32_t type);

  // 0 start handle (disc on top at the right), 1 end handle (disc below at
  // the left); any other type draws nothing.
  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  const pf::Ref<pf::gfx::Color>& tagColor() const { return tagColor_; }
  void setTagColor(pf::Ref<pf::gfx::Color> color) { tagColor_ = std::move(color); }
  float tagWidth() const { return tagWidth_; }
  void setTagWidth(float w) { tagWidth_ = w; }
  float tagHeight() const { return tagHeight_; }
  void setTagHeight(float h) { tagHeight_ = h; }

  void drawRect(const pf::Rect& rect) override;

 private:
  int32_t type_ = 0;
  pf::Ref<pf::gfx::Color> tagColor_;
  float tagWidth_ = 0;
  float tagHeight_ = 0;
};

class Loupe : public pf::ui::View {
 public:
  static constexpr double kSize = 80;
  static constexpr double kGap = 20;
  static constexpr double kTopFloor = 10;

  std::string className() const override { return "Loupe"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static const pf::Ref<Loupe>& loupe();
  // Whether loupe() has been asked for yet: the loupe, and its glass picture,
  // are made on first use, not by code that only takes it off the screen.
  static bool made();
  static const pf::Ref<Loupe>& loupeWithView(const pf::Ref<pf::ui::View>& view);

  // Floats the loupe above `point` (its superview's coordinates), never
  // closer than 10 points to the superview's top, and redraws.
  void updateWithPoint(pf::Point point);

  const pf::Ref<pf::ui::View>& magnificatedView() const { return magnificatedView_; }
  void setMagnificatedView(pf::Ref<pf::ui::View> view) { magnificatedView_ = std::move(view); }
  pf::Point focusPoint() const { return focusPoint_; }
  void setFocusPoint(pf::Point p) { focusPoint_ = p; }
  float scaleFactor() const { return scaleFactor_; }
  void setScaleFactor(float f) { scaleFactor_ = f; }
  const pf::Ref<pf::ui::ImageView>& skin() const { return skin_; }

  void drawRect(const pf::Rect& rect) override;

 private:
  pf::Ref<pf::ui::View> magnificatedView_;
  pf::Point focusPoint_{};
  float scaleFactor_ = 1.4f;
  pf::Ref<pf::ui::ImageView> skin_;
};
