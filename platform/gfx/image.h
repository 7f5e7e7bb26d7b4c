// pf::gfx::Image: a bitmap held as a cairo ARGB32 surface, with a scale of
// pixels per point (an image of 640 pixels at scale 2 is 320 points wide).
//
// Images are made from 32-bit pixel buffers (the engine's and the PDF layer's
// page buffers) or from PNG data, and written back out as PNG. The pixels of
// a Data buffer are copied: the buffer may be reused once the image is made.
// A PixelBuffer is taken over instead, with no copy: the page renderer draws
// straight into the memory the image keeps. An image never changes after it
// is made, so it may be handed between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/data.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pf::gfx {

class PixelBuffer;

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
  // Takes the buffer's memory over, with no copy; its pixels are BGRX as
  // above and the ignored byte is made opaque in place. The buffer is left
  // empty. Null for an empty buffer or a scale that is not positive (the
  // buffer is then left as it was).
  static Ref<Image> imageAdoptingBGRXBuffer(PixelBuffer&& buffer, double scale = 1.0);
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
  static Ref<Image> fromSurface(cairo_surface_t* surface, int width, int height, double scale);
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1;
};

// Memory for the pixels of one image, `width` x 4 bytes a row with no
// padding, to be drawn into and then handed to Image::imageAdoptingBGRXBuffer.
// Its contents start undefined: the owner writes every pixel. Owned by one
// thread at a time; movable, not copyable.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Empty (isEmpty) for a size below 1 or above Image::kMaxDimension, or
  // when the memory cannot be had.
  PixelBuffer(int width, int height);
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  bool isEmpty() const { return pixels_ == nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t stride() const { return static_cast<size_t>(width_) * 4; }
  size_t length() const { return stride() * static_cast<size_t>(height_); }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(pixels_); }
  uint32_t* words() { return pixels_; }

 private:
  friend class Image;
  void release();
  uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace pf::gfx
