// Points and pixels at the kernels' boundary, and page images from pixel
// buffers.
//
// The reading screens work in points; inside a kernel every length is in
// pixels. These functions convert with the main screen's scale as it is at the
// moment of the call (1.0 when the process has no main screen, so a headless
// tool converts one to one). All of them may be called from any thread.
#pragma once

#include <cstdint>

#include "platform/core/data.h"
#include "platform/core/geometry.h"
#include "platform/gfx/image.h"

// The main screen's scale, 1.0 without a main screen.
double QVScreenScale();

// Sizes are computed in single precision, as the page style keeps them.
pf::Size QVPixelSizeFromPointSize(float width, float height);
pf::Size QVPointSizeFromPixelSize(float width, float height);
pf::Rect QVPointRectFromPixelRect(float x, float y, float width, float height);
// The length times the scale, truncated to whole pixels.
uint32_t QVPixelsFromPoints(uint32_t points);
// The length divided by the scale, truncated to whole points.
uint32_t QVPointsFromPixels(uint32_t pixels);

// An image of `width` x `height` pixels at scale 1 from rows of 4-byte pixels,
// width x 4 bytes a row: blue, green, red, ignored (the EPUB and TXT page
// buffers) or red, green, blue, ignored (the PDF page buffers). Width and
// height are truncated to whole pixels. Null for an empty buffer, or one too
// short for the size. The pixels are copied.
pf::Ref<pf::gfx::Image> QVImageFromBGRXData(const pf::Data& pixels, float width, float height);
pf::Ref<pf::gfx::Image> QVImageFromRGBXData(const pf::Data& pixels, float width, float height);
