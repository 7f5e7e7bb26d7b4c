// Small image helpers: one-colour images and an image scaled into a box.
// Every image made here has scale 1, so its points are its pixels.
#pragma once

#include "platform/core/geometry.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace UIImage_PureColor {
// An image of the rectangle's size in which the rectangle, at its own origin,
// is filled with the colour (an origin other than 0,0 leaves part of the
// image transparent). Null for an empty size.
pf::Ref<pf::gfx::Image> imagePureColorWithRect_color(const pf::Rect& rect,
                                                     const pf::Ref<pf::gfx::Color>& color);
}  // namespace UIImage_PureColor

namespace UIImage_PDF {
// An image of `size` filled with the colour; null for an empty size.
pf::Ref<pf::gfx::Image> imageWithColor_imageSize(const pf::Ref<pf::gfx::Color>& color,
                                                 pf::Size size);
}  // namespace UIImage_PDF

namespace UIImage_Scale {
// An image of `size` with the picture drawn as large as fits, in proportion,
// centred (its offsets cut to whole numbers); the rest is transparent. The
// picture's own size counts in pixels. Null for a null image or an empty size.
pf::Ref<pf::gfx::Image> scaleToSize(const pf::Ref<pf::gfx::Image>& image, pf::Size size);
}  // namespace UIImage_Scale
