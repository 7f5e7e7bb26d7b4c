// pf::gfx::Color: an RGB colour with alpha, components from 0 to 1, or a
// pattern of a picture repeated over what is painted.
// Components outside 0...1 are clamped when the colour is made (NaN becomes
// 0); a colour never changes afterwards, so it may be shared between threads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/object.h"

namespace pf::gfx {

class Image;

class Color : public Object {
 public:
  static Ref<Color> colorWithRed_green_blue_alpha(double red, double green, double blue,
                                                  double alpha);
  static Ref<Color> colorWithWhite_alpha(double white, double alpha);
  // 0xRRGGBB; each component becomes byte / 255.
  static Ref<Color> colorWithHex(uint32_t rgb, double alpha = 1.0);
  static Ref<Color> blackColor() { return colorWithWhite_alpha(0, 1); }
  static Ref<Color> whiteColor() { return colorWithWhite_alpha(1, 1); }
  static Ref<Color> clearColor() { return colorWithWhite_alpha(0, 0); }
  // Paints the image repeated from the origin of the drawing, at its own
  // scale. Such a colour has no components: each reads as 0. Null for a
  // null image.
  static Ref<Color> colorWithPatternImage(const Ref<Image>& image);

  std::string className() const override { return "Color"; }
  // "rgba(r, g, b, a)" with components 0...1
  std::string description() const override;

  double red() const { return red_; }
  double green() const { return green_; }
  double blue() const { return blue_; }
  double alpha() const { return alpha_; }
  // The picture of a pattern colour; null for a plain colour.
  const Ref<Image>& patternImage() const { return patternImage_; }

 private:
  Ref<Image> patternImage_;
  double red_ = 0;
  double green_ = 0;
  double blue_ = 0;
  double alpha_ = 1;
};

}  // namespace pf::gfx
