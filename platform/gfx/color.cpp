/*
 * Makes colours whose components are clamped once, in the four-component factory that the others
 * end in, so readers need no range checks. A pattern colour goes the same way, then gains its
 * image.
 */
#include "platform/gfx/color.h"

#include <cmath>

#include "platform/core/value.h"
#include "platform/gfx/image.h"

namespace pf::gfx {
namespace {

double component(double c) {
  if (!(c > 0)) return 0;  // also NaN
  return c < 1 ? c : 1;
}

}  // namespace

Ref<Color> Color::colorWithRed_green_blue_alpha(double red, double green, double blue,
                                                double alpha) {
  auto color = make<Color>();
  color->red_ = component(red);
  color->green_ = component(green);
  color->blue_ = component(blue);
  color->alpha_ = component(alpha);
  return color;
}

Ref<Color> Color::colorWithWhite_alpha(double white, double alpha) {
  return colorWithRed_green_blue_alpha(white, white, white, alpha);
}

// 0xFF8000 gives 1, 128 / 255 (about 0.502) and 0. Bits above the low 24 are masked off, so alpha
// comes only from its argument.
Ref<Color> Color::colorWithHex(uint32_t rgb, double alpha) {
  return colorWithRed_green_blue_alpha(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                       (rgb & 0xFF) / 255.0, alpha);
}

Ref<Color> Color::colorWithPatternImage(const Ref<Image>& image) {
  if (image == nullptr) return nullptr;
  // Zeros here keep code that reads only components painting nothing for a pattern.
  auto color = colorWithRed_green_blue_alpha(0, 0, 0, 0);
  color->patternImage_ = image;
  return color;
}

std::string Color::description() const {
  return "rgba(" + Value(red_).description() + ", " + Value(green_).description() + ", " +
         Value(blue_).description() + ", " + Value(alpha_).description() + ")";
}

}  // namespace pf::gfx
