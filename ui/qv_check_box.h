// QVCheckBox: a check box with a picture and a text beside it. A tap turns
// it over; the owner reads `isChecked` when it needs to (no value-changed
// event is sent). The picture and the text colour follow the state at the
// next layout pass. Main thread only.
#pragma once

#include <string>

#include "platform/core/pf_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class QVCheckBox : public pf::ui::Control {
 public:
  static constexpr double kIconSide = 19;
  static constexpr double kTextLeft = 29;

  std::string className() const override { return "QVCheckBox"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVCheckBox> checkBoxWithFrame(const pf::Rect& frame) {
    return pf::make<QVCheckBox>(&QVCheckBox::initWithFrame, frame);
  }

  bool isChecked() const { return checked_; }
  // Asks for layout only when the state changes.
  void setChecked(bool checked);
  const pf::String& text() const { return text_; }
  void setText(const pf::String& text);
  const pf::Ref<pf::gfx::Image>& uncheckedImage() const { return uncheckedImage_; }
  void setUncheckedImage(const pf::Ref<pf::gfx::Image>& image) { uncheckedImage_ = image; }
  const pf::Ref<pf::gfx::Image>& checkedImage() const { return checkedImage_; }
  void setCheckedImage(const pf::Ref<pf::gfx::Image>& image) { checkedImage_ = image; }
  const pf::Ref<pf::gfx::Color>& uncheckedTextColor() const { return uncheckedTextColor_; }
  void setUncheckedTextColor(const pf::Ref<pf::gfx::Color>& color) { uncheckedTextColor_ = color; }
  const pf::Ref<pf::gfx::Color>& checkedTextColor() const { return checkedTextColor_; }
  void setCheckedTextColor(const pf::Ref<pf::gfx::Color>& color) { checkedTextColor_ = color; }

  const pf::Ref<pf::ui::ImageView>& iconView() const { return iconView_; }
  const pf::Ref<pf::ui::Label>& textLabel() const { return textLabel_; }

  // Turns the box over (its touch-up-inside action).
  void pressed(pf::ui::Control* sender);
  void layoutSubviews() override;

 private:
  bool checked_ = false;
  pf::String text_;
  pf::Ref<pf::ui::ImageView> iconView_;
  pf::Ref<pf::ui::Label> textLabel_;
  pf::Ref<pf::gfx::Image> uncheckedImage_, checkedImage_;
  pf::Ref<pf::gfx::Color> uncheckedTextColor_, checkedTextColor_;
};
