/*
 * Converts lengths between points and pixels and turns raw page buffers into images. Each
 * conversion asks for the screen's scale again, so a stored result goes stale if the scale
 * changes. Sizes and rectangles keep their fractions, while whole lengths pass through one
 * clamping truncation.
 */
#include "kernel/qv_point_pixel.h"

#include <cmath>

#include "platform/system/screen.h"

double QVScreenScale() {
  const auto screen = pf::Screen::mainScreen();
  return screen ? screen->scale() : 1.0;
}

namespace {

float scaleF() {
  return static_cast<float>(QVScreenScale());
}

// Truncation to an unsigned 32-bit number that stays defined for negative,
// huge or NaN products.
uint32_t truncateToUInt32(double value) {
  // Written as a negated comparison so that NaN, which fails every ordering test, also gives 0.
  if (!(value > 0))
    return 0;
  if (value >= 4294967295.0)
    return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace

pf::Size QVPixelSizeFromPointSize(float width, float height) {
  const float s = scaleF();
  return pf::Size{width * s, height * s};
}

pf::Size QVPointSizeFromPixelSize(float width, float height) {
  const float s = scaleF();
  return pf::Size{width / s, height / s};
}

pf::Rect QVPointRectFromPixelRect(float x, float y, float width, float height) {
  const float s = scaleF();
  return pf::makeRect(x / s, y / s, width / s, height / s);
}

uint32_t QVPixelsFromPoints(uint32_t points) {
  // At scale 1.5, 3 points make 4.5 and return 4. A float holds whole numbers exactly only up to
  // 16777216, so longer lengths may be rounded first.
  return truncateToUInt32(static_cast<float>(points) * scaleF());
}

uint32_t QVPointsFromPixels(uint32_t pixels) {
  return truncateToUInt32(static_cast<float>(pixels) / scaleF());
}

pf::Ref<pf::gfx::Image> QVImageFromBGRXData(const pf::Data& pixels, float width, float height) {
  if (pixels.isEmpty())
    return nullptr;
  return pf::gfx::Image::imageWithBGRXData(pixels, std::trunc(width), std::trunc(height), 1.0);
}

pf::Ref<pf::gfx::Image> QVImageFromRGBXData(const pf::Data& pixels, float width, float height) {
  if (pixels.isEmpty())
    return nullptr;
  return pf::gfx::Image::imageWithRGBXData(pixels, std::trunc(width), std::trunc(height), 1.0);
}
