/*
 * Draws into new non-opaque contexts of scale 1 and returns their images. Both colour helpers end
 * in imagePureColorWithRect_color; scaleToSize fits an existing picture instead. A context that
 * cannot be made becomes a null result.
 */
#include "foundation/uiimage_categories.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/context.h"

namespace UIImage_PureColor {

pf::Ref<pf::gfx::Image> imagePureColorWithRect_color(const pf::Rect& rect,
                                                     const pf::Ref<pf::gfx::Color>& color) {
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(rect.size, false, 1);
  if (!context)
    return nullptr;
  // A null colour skips the fill and still returns an image, fully transparent.
  if (color) {
    context->setFillColor(color);
    context->fillRect(rect);
  }
  return context->image();
}

}  // namespace UIImage_PureColor

namespace UIImage_PDF {

pf::Ref<pf::gfx::Image> imageWithColor_imageSize(const pf::Ref<pf::gfx::Color>& color,
                                                 pf::Size size) {
  return UIImage_PureColor::imagePureColorWithRect_color(pf::Rect{{0, 0}, size}, color);
}

}  // namespace UIImage_PDF

namespace UIImage_Scale {

pf::Ref<pf::gfx::Image> scaleToSize(const pf::Ref<pf::gfx::Image>& image, pf::Size size) {
  if (!image)
    return nullptr;
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(size, false, 1);
  if (!context)
    return nullptr;
  const double w = image->pixelWidth(), h = image->pixelHeight();
  // The smaller ratio fits both sides: 100 x 50 into 50 x 50 gives min(0.5, 1) = 0.5.
  const double factor = std::min(size.width / w, size.height / h);
  const double drawnWidth = w * factor, drawnHeight = h * factor;
  // Only the offsets are cut; the drawn width and height may stay fractional.
  const double x = std::trunc((size.width - drawnWidth) / 2);
  const double y = std::trunc((size.height - drawnHeight) / 2);
  context->drawImageInRect(image, pf::Rect{{x, y}, {drawnWidth, drawnHeight}});
  return context->image();
}

}  // namespace UIImage_Scale
