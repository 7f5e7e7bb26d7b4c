// Helpers shared by the files of platform/gfx; not for other folders.
#pragma once

#include <cstdint>

namespace pf::gfx::detail {

// Blurs `height` rows of `width` pixels of `bytesPerPixel` bytes (1 for an
// alpha mask, 4 for premultiplied ARGB) in place, each channel on its own:
// three box passes each way, which come close to a Gaussian of standard
// deviation `sigma` pixels. Outside the pixels counts as transparent, so
// edges fade out. Does nothing for a sigma below a fifth of a pixel.
void blurPixels(unsigned char* pixels, int width, int height, int stride, int bytesPerPixel,
                double sigma);

}  // namespace pf::gfx::detail
