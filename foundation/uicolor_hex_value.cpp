/*
 * Reads a colour's components back as numbers. The single accessors and the packed forms share
 * scaled, which snaps and clamps; the packed forms then truncate through byteOf, while rgbaValue
 * returns the components unscaled.
 */
#include "foundation/uicolor_hex_value.h"

#include <cmath>

namespace UIColor_HexValue {
namespace {

// The component times 255, snapped to the whole number when it is within
// rounding error of one.
double scaled(double component) {
  double v = component * 255.0;
  const double nearest = std::round(v);
  // Without the snap, a product such as 28.9999999 would be truncated to 28 instead of 29.
  if (std::fabs(v - nearest) < 1e-6) v = nearest;
  // Written as a negation so that NaN, which fails every comparison, also gives 0 and does not
  // reach the integer cast.
  if (!(v > 0)) return 0;
  return v < 255 ? v : 255;
}

// scaled keeps the value within 0 to 255, so the result fits the byte it is shifted into.
uint32_t byteOf(double component) { return static_cast<uint32_t>(scaled(component)); }

}  // namespace

float redValue(const pf::Ref<pf::gfx::Color>& color) {
  return color ? static_cast<float>(scaled(color->red())) : 0.0f;
}

float greenValue(const pf::Ref<pf::gfx::Color>& color) {
  return color ? static_cast<float>(scaled(color->green())) : 0.0f;
}

float blueValue(const pf::Ref<pf::gfx::Color>& color) {
  return color ? static_cast<float>(scaled(color->blue())) : 0.0f;
}

float alphaValue(const pf::Ref<pf::gfx::Color>& color) {
  return color ? static_cast<float>(scaled(color->alpha())) : 0.0f;
}

std::array<double, 4> rgbaValue(const pf::Ref<pf::gfx::Color>& color) {
  if (!color) return {0, 0, 0, 0};
  return {color->red(), color->green(), color->blue(), color->alpha()};
}

uint32_t hexRGBValue(const pf::Ref<pf::gfx::Color>& color) {
  if (!color) return 0;
  return (byteOf(color->red()) << 16) | (byteOf(color->green()) << 8) | byteOf(color->blue());
}

uint32_t hexRGBAValue(const pf::Ref<pf::gfx::Color>& color) {
  if (!color) return 0;
  return (byteOf(color->red()) << 24) | (byteOf(color->green()) << 16) |
         (byteOf(color->blue()) << 8) | byteOf(color->alpha());
}

}  // namespace UIColor_HexValue
