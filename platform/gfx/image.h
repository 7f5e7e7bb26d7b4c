// pf::gfx::Image: a bitmap held as a cairo ARGB32 surface, with a scale of
// pixels per point (an image of 640 pixels at scale 2 is 320 points wide).
//
// Images are made from 32-bit pixel buffers (the engine's and the PDF layer's
// page buffers) or from PNG data, and written back out as PNG. The pixels are
// copied: the buffer may be reused once the image is made. An image never
// changes after it is made, so it may be handed between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/data.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pf::gfx {

class Image : public Object {
 public:
  // Images wider or taller than this are refused.
  static constexpr int kMaxDimension = 16384;

  // `pixels` holds rows of `width` pixels, top row first, `width` x 4 bytes a
  // row and no padding; each pixel is blue, green, red and an ignored byte
  // (BGRX: the little-endian word 0xXXRRGGBB) or red, green, blue and an
  // ignored byte (RGBX). Width and height are truncated to whole pixels. Null
  // for an empty buffer, a buffer shorter than width x height x 4 bytes, a
  // size below 1 or above kMaxDimension, or a scale that is not positive.
  static Ref<Image> imageWithBGRXData(const Data& pixels, double width, double height,
                                      double scale = 1.0);
  static Ref<Image> imageWithRGBXData(const Data& pixels, double width, double height,
                                      double scale = 1.0);
  // Null when the data is not a PNG cairo can read or is too large.
  static Ref<Image> imageWithPNGData(const Data& png, double scale = 1.0);
  static Ref<Image> imageWithContentsOfFile(const std::string& path, double scale = 1.0);

  ~Image() override;
  std::string className() const override { return "Image"; }

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  // In points.
  Size size() const { return Size{width_ / scale_, height_ / scale_}; }

  // The pixel at (x, y) from the top left as 0xAARRGGBB (premultiplied, as
  // stored); 0 outside the image.
  uint32_t pixelAt(int x, int y) const;
  std::optional<Data> pngData() const;
  // Written atomically (see Data::writeToFile).
  bool writePNGToFile(const std::string& path) const;

  // Borrowed: valid while the image lives. Never draw into it.
  cairo_surface_t* cairoSurface() const { return surface_; }

 private:
  static Ref<Image> fromPixels(const Data& pixels, double width, double height, double scale,
                               bool bgr);
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1;
};

}  // namespace pf::gfx
