/*
 * Reduces a colour object or a packed pixel to channels from 0 to 1, makes each linear and adds
 * them by weight; the weights sum to 1, so white gives 1.
 */
#include "ui/qv_color_contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linearChannel(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double QVRelativeLuminance(double red, double green, double blue) {
  return 0.2126 * linearChannel(red) + 0.7152 * linearChannel(green) + 0.0722 * linearChannel(blue);
}

double QVRelativeLuminance(const pf::gfx::Color& color) {
  return QVRelativeLuminance(color.red(), color.green(), color.blue());
}

double QVRelativeLuminanceOfPixel(uint32_t argb) {
  return QVRelativeLuminance(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                             (argb & 0xFF) / 255.0);
}

double QVContrastRatio(double luminance, double otherLuminance) {
  const double lighter = std::max(luminance, otherLuminance);
  const double darker = std::min(luminance, otherLuminance);
  // The 0.05 keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
  return (lighter + 0.05) / (darker + 0.05);
}
