// Helpers shared by the files of platform/gfx; not for other folders.
#pragma once

#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

namespace pf::gfx::detail {

// Blurs `height` rows of `width` pixels of `bytesPerPixel` bytes (1 for an
// alpha mask, 4 for premultiplied ARGB) in place, each channel on its own:
// three box passes each way, which come close to a Gaussian of standard
// deviation `sigma` pixels. Outside the pixels counts as transparent, so
// edges fade out. Does nothing for a sigma below a fifth of a pixel.
void blurPixels(unsigned char* pixels, int width, int height, int stride, int bytesPerPixel,
                double sigma);

// A transparent ARGB32 surface of w x h pixels (check its status as any
// cairo surface's). A large one lies over fresh pages from the system, which
// cost nothing until drawn on.
cairo_surface_t* transparentSurface(int w, int h);

}  // namespace pf::gfx::detail
