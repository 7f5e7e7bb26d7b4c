// Small views the screens share: CheckBox, BadgeView and BlurView.
// Main thread only.
#pragma once

#include "platform/core/pf_string.h"
#include "platform/gfx/image.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace pf::ui {

// A box and a title; a tap (up inside) ticks or unticks it and sends
// ValueChanged. Its default frame is the box, kSpacing and the title, at
// least kHeight high.
class CheckBox : public Control {
 public:
  static constexpr double kBoxSize = 20;
  static constexpr double kSpacing = 8;
  static constexpr double kHeight = 30;

  std::string className() const override { return "CheckBox"; }
  bool initWithFrame(const Rect& frame) override;
  bool initWithTitle(const String& title);
  static Ref<CheckBox> checkBoxWithTitle(const String& title) {
    return make<CheckBox>(&CheckBox::initWithTitle, title);
  }

  bool isChecked() const { return checked_; }
  // From code: no event.
  void setChecked(bool checked);
  const String& title() const { return titleLabel_->text(); }
  void setTitle(const String& title);
  const Ref<Label>& titleLabel() const { return titleLabel_; }
  // Pictures of the box (drawn boxes when null).
  void setCheckedImage(const Ref<gfx::Image>& image);
  void setUncheckedImage(const Ref<gfx::Image>& image);
  const Ref<ImageView>& boxView() const { return box_; }

  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  void endTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;

 private:
  void applyLook();
  bool checked_ = false;
  Ref<gfx::Image> checkedImage_, uncheckedImage_;
  Ref<ImageView> box_;
  Ref<Label> titleLabel_;
};

// A red pill with white text (a count, "new", ...), or a plain dot; hidden
// while it has nothing to show. It sizes itself around its text, centred on
// where it was, at least kHeight wide.
class BadgeView : public View {
 public:
  static constexpr double kHeight = 18;
  static constexpr double kDotSize = 8;
  static constexpr double kPadding = 5;

  std::string className() const override { return "BadgeView"; }
  bool initWithFrame(const Rect& frame) override;

  const String& text() const { return label_->text(); }
  void setText(const String& text);
  // A count: "%d", "99+" from 100 on, hidden at 0 and below.
  void setCount(int count);
  // The dot ignores the text.
  bool isDot() const { return dot_; }
  void setDot(bool dot);
  const Ref<gfx::Color>& badgeColor() const { return color_; }
  void setBadgeColor(const Ref<gfx::Color>& color);
  const Ref<Label>& label() const { return label_; }

  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;

 private:
  void refit();
  bool dot_ = false;
  Ref<gfx::Color> color_;
  Ref<Label> label_;
};

enum class BlurEffectStyle { ExtraLight, Light, Dark };

// Shows what lies under it blurred and tinted by its style. The picture is
// taken from the superview when the view is laid out or on updateBlur (the
// view does not follow later changes beneath it by itself).
class BlurView : public View {
 public:
  static constexpr double kBlurRadius = 10;

  std::string className() const override { return "BlurView"; }
  bool initWithFrame(const Rect& frame) override;
  BlurEffectStyle style() const { return style_; }
  void setStyle(BlurEffectStyle style);
  void updateBlur();
  void layoutSubviews() override { updateBlur(); }
  // The blurred picture shown (null until taken).
  Ref<gfx::Image> blurredImage() const { return layer()->contents(); }

 private:
  BlurEffectStyle style_ = BlurEffectStyle::Light;
};

}  // namespace pf::ui
