// QVBookReviewsSuperscript: a count badge, drawn in code. In the number style
// a red capsule with the count in it ("99+" from 100 on) and a white
// outline; in any other style a 9 x 9 point red dot. A count of 0 hides it.
//
// The owner sets the style and `iLeftTop` (the badge's top-left corner in
// its superview; it moves there at once), then the count, which sizes the
// badge: `clientSize` (20 x 20) in the number style, widened to the text
// plus 8 points for a text wider than that less 8. Colours, font, style and
// `clientSize` show from the next count set. The dot style makes
// `clientSize` 9 x 9; the next count in the number style brings back the
// base the number had before. Main thread only.
#pragma once

#include <string>

#include "platform/core/geometry.h"
#include "platform/core/pf_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/ui/view.h"

class QVBookReviewsSuperscript : public pf::ui::View {
 public:
  static constexpr unsigned kStyleNumber = 2;
  static constexpr double kBaseSide = 20;
  static constexpr double kDotSide = 9;
  // How far the drawn capsule stays inside the view on every side.
  static constexpr double kInset = 2;

  std::string className() const override { return "QVBookReviewsSuperscript"; }
  // Number style, clear background; hidden until a count is set.
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsSuperscript> superscript() {
    return pf::make<QVBookReviewsSuperscript>(&QVBookReviewsSuperscript::initWithFrame, pf::Rect{});
  }

  unsigned iSuperscriptValue() const { return iSuperscriptValue_; }
  // Stores the count, shows or hides the badge, sizes and redraws it.
  void setISuperscriptValue(unsigned value);
  const pf::Ref<pf::gfx::Color>& iBGColor() const { return iBGColor_; }
  void setIBGColor(pf::Ref<pf::gfx::Color> color) { iBGColor_ = std::move(color); }
  const pf::Ref<pf::gfx::Color>& iWordColor() const { return iWordColor_; }
  void setIWordColor(pf::Ref<pf::gfx::Color> color) { iWordColor_ = std::move(color); }
  pf::Point iLeftTop() const { return iLeftTop_; }
  void setILeftTop(pf::Point point);
  const pf::Ref<pf::gfx::Font>& font() const { return font_; }
  void setFont(pf::Ref<pf::gfx::Font> font) { font_ = std::move(font); }
  // The text the number style shows.
  const pf::String& stringValue() const { return stringValue_; }
  void setStringValue(pf::String text) { stringValue_ = std::move(text); }
  pf::Size clientSize() const { return clientSize_; }
  void setClientSize(pf::Size size);
  // The one-line size of `stringValue` in `font`.
  pf::Size stringSize() const { return stringSize_; }
  void setStringSize(pf::Size size) { stringSize_ = size; }
  unsigned superscriptStyle() const { return superscriptStyle_; }
  void setSuperscriptStyle(unsigned style) { superscriptStyle_ = style; }

  void drawRect(const pf::Rect& rect) override;

 private:
  unsigned iSuperscriptValue_ = 0;
  pf::Ref<pf::gfx::Color> iBGColor_;
  pf::Ref<pf::gfx::Color> iWordColor_;
  pf::Point iLeftTop_;
  pf::Ref<pf::gfx::Font> font_;
  pf::String stringValue_;
  pf::Size clientSize_{kBaseSide, kBaseSide};
  pf::Size stringSize_;
  unsigned superscriptStyle_ = kStyleNumber;
  // The number style's base while the dot style has put its own size in
  // `clientSize_`.
  pf::Size numberBase_{kBaseSide, kBaseSide};
  bool dotSized_ = false;
};
