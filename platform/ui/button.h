// pf::ui::Button: a control showing a title and a picture per state.
//
// Titles, title colours, pictures and background pictures are kept per
// state; the shown one is the current state's, else the selected state's
// (when selected), else the normal state's. A system button draws its
// title in the tint colour and dims it while highlighted; a custom button
// shows only what it is given.
//
// Layout: the content rectangle is the bounds less contentEdgeInsets. The
// picture and the title sit side by side (picture first) as one group,
// placed by the content alignments. Each of them is then placed as if the
// group were laid out in the content rectangle less its own insets, so a
// left inset of L moves the picture L/2 to the right under the centre
// alignment and a top inset of T moves it T/2 down. The title is at most
// as wide as what its rectangle leaves beside the picture. The background
// picture fills the bounds. Main thread only.
#pragma once

#include <map>

#include "platform/core/pf_string.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace pf::ui {

enum class ButtonType { Custom, System };

class Button : public Control {
 public:
  std::string className() const override { return "Button"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<Button> buttonWithType(ButtonType type);
  ButtonType buttonType() const { return type_; }

  void setTitle_forState(const String& title, unsigned state);
  void setTitleColor_forState(const Ref<gfx::Color>& color, unsigned state);
  void setImage_forState(const Ref<gfx::Image>& image, unsigned state);
  void setBackgroundImage_forState(const Ref<gfx::Image>& image, unsigned state);
  // What was set for exactly `state` (null or empty when nothing was).
  String titleForState(unsigned state) const;
  Ref<gfx::Color> titleColorForState(unsigned state) const;
  Ref<gfx::Image> imageForState(unsigned state) const;
  Ref<gfx::Image> backgroundImageForState(unsigned state) const;

  // What the button shows in its current state.
  String currentTitle() const;
  Ref<gfx::Color> currentTitleColor() const;
  Ref<gfx::Image> currentImage() const;
  Ref<gfx::Image> currentBackgroundImage() const;

  // The system button's colour (blue by default).
  const Ref<gfx::Color>& tintColor() const { return tintColor_; }
  void setTintColor(const Ref<gfx::Color>& color);

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(const EdgeInsets& insets);
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& insets);
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(const EdgeInsets& insets);

  // The views showing the title and the picture (font and such are set on
  // titleLabel; its text and colour follow the state).
  const Ref<Label>& titleLabel() const { return titleLabel_; }
  const Ref<ImageView>& imageView() const { return imageView_; }

  Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
  Rect contentRectForBounds(const Rect& bounds) const;
  Rect titleRectForContentRect(const Rect& contentRect) const;
  Rect imageRectForContentRect(const Rect& contentRect) const;

  void layoutSubviews() override;
  // The picture and title with the content insets (at least the
  // background picture's size).
  Size sizeThatFits(Size size) const override;

 private:
  template <class T>
  static T lookup(const std::map<unsigned, T>& values, unsigned state);
  Size titleSize(double maxWidth) const;
  Size imageSize() const;
  // Shows the state's title, colour and pictures (showState) and lays out again.
  void applyState();
  void showState();

  ButtonType type_ = ButtonType::Custom;
  std::map<unsigned, String> titles_;
  std::map<unsigned, Ref<gfx::Color>> titleColors_;
  std::map<unsigned, Ref<gfx::Image>> images_;
  std::map<unsigned, Ref<gfx::Image>> backgrounds_;
  Ref<gfx::Color> tintColor_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  Ref<ImageView> backgroundView_;
  Ref<ImageView> imageView_;
  Ref<Label> titleLabel_;
};

}  // namespace pf::ui
