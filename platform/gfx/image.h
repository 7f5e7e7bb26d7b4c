// pf::gfx::Image: a bitmap held as a cairo ARGB32 surface, with a scale of
// pixels per point (an image of 640 pixels at scale 2 is 320 points wide).
//
// Images are made from 32-bit pixel buffers (the engine's and the PDF layer's
// page buffers), from PNG, JPEG or GIF data (decoded upright: a JPEG's EXIF
// orientation is applied to its pixels), from drawing (ImageContext), and
// written back out as PNG or JPEG. Decoding is bounded: no side above
// kMaxDimension and no more than kMaxPixels pixels, checked against the
// file's header before anything is allocated. The pixels of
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

class Color;
class PixelBuffer;

class Image : public Object {
 public:
  // Images wider or taller than this are refused.
  static constexpr int kMaxDimension = 16384;
  // Decoded and drawn images hold at most this many pixels (256 MB).
  static constexpr int64_t kMaxPixels = int64_t{64} << 20;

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
  // The same for a buffer whose pixels are all opaque already (the fourth
  // byte 0xFF: painted opaque, then drawn over only by blending over it),
  // taken over as it is: no pass over every pixel.
  static Ref<Image> imageAdoptingOpaqueBuffer(PixelBuffer&& buffer, double scale = 1.0);
  // Null when the data is not a PNG cairo can read or is too large.
  static Ref<Image> imageWithPNGData(const Data& png, double scale = 1.0);
  // A JPEG, turned upright by its EXIF orientation. A file cut short gives
  // the rows that decoded (the rest grey); null when not even the header
  // reads, or the image is beyond the limits.
  static Ref<Image> imageWithJPEGData(const Data& jpeg, double scale = 1.0);
  // PNG, JPEG or GIF by their signatures; a GIF gives its first frame that
  // decodes. Null for anything else.
  static Ref<Image> imageWithData(const Data& data, double scale = 1.0);
  // The file's contents through imageWithData at the given scale.
  static Ref<Image> imageWithContentsOfFile(const std::string& path, double scale);
  // The file at the main screen's scale: on a screen of scale 2 or more a
  // sibling named with "@2x" before the extension ("a@2x.png" for "a.png")
  // is preferred and read at scale 2; a file whose own name carries "@2x"
  // is read at scale 2 too.
  static Ref<Image> imageWithContentsOfFile(const std::string& path);
  // A picture of the main bundle's resources by name, with or without its
  // extension (".png" is tried when it has none), the "@2x" file preferred on
  // a screen of scale 2. Images are kept in a cache by name for the process.
  // Main thread only (the cache has no lock); null when nothing is found.
  static Ref<Image> imageNamed(const std::string& name);
  // Drops the named-image cache (tests, memory warnings). Main thread only.
  static void clearNamedImageCache();

  // An image of `size` points filled with `color` (null for an empty size
  // or one beyond the limits).
  static Ref<Image> imageWithColor_size(const Ref<Color>& color, Size size, double scale = 1.0);

  // Takes over one reference of an ARGB32 image surface (anything else is
  // refused and released). `hasAlpha` says whether its pixels mean their
  // alpha (a clip mask reads an image without alpha by its luminance).
  static Ref<Image> imageAdoptingSurface(cairo_surface_t* surface, double scale, bool hasAlpha);

  ~Image() override;
  std::string className() const override { return "Image"; }

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  // In points.
  Size size() const { return Size{width_ / scale_, height_ / scale_}; }

  // False for pictures that carry no alpha (JPEG, PNG without an alpha
  // channel, pixel buffers, opaque drawings).
  bool hasAlpha() const { return hasAlpha_; }
  // The edges kept unstretched when the image is drawn into a rectangle of
  // another size (in points); all 0 for a plain image.
  const EdgeInsets& capInsets() const { return capInsets_; }

  // The pixel at (x, y) from the top left as 0xAARRGGBB (premultiplied, as
  // stored); 0 outside the image.
  uint32_t pixelAt(int x, int y) const;
  // How hard a PNG's encoder works: Small packs the bytes as tight as
  // the usual writers do; Fast spends a fraction of the time for a larger
  // file (a screen's snapshot, thrown away or compared, not kept or sent).
  // Both decode to the same pixels.
  enum class PngEffort { Small, Fast };
  std::optional<Data> pngData(PngEffort effort = PngEffort::Small) const;
  // Baseline JPEG; quality from 0 (smallest) to 1 (best). Transparent parts
  // come out as if drawn over black. Empty only when encoding fails.
  std::optional<Data> jpegData(double quality) const;

  // The part inside `rect` (points, multiplied by the scale and rounded
  // outwards), clipped to the image; same scale. Null when nothing is left.
  Ref<Image> imageByCroppingToRect(const Rect& rect) const;
  // The picture drawn filling `size` points (stretched, not kept in
  // proportion) at the same scale. Null for an empty size or one beyond the
  // limits.
  Ref<Image> imageByScalingToSize(Size size) const;
  // The same pixels, drawn with the given edges kept and the middle
  // stretched (a nine-slice button). Shares the pixels.
  Ref<Image> resizableImageWithCapInsets(const EdgeInsets& insets) const;
  // A Gaussian-like blur (three box passes) of `radius` points; the image
  // keeps its size, edges fade out. A radius of 0 gives the image itself.
  Ref<Image> imageByBlurringWithRadius(double radius) const;
  // Written atomically (see Data::writeToFile). A picture that can be made
  // again (a snapshot, a tool's page) need not wait for the disk: kCache.
  bool writePNGToFile(const std::string& path, PngEffort effort = PngEffort::Small,
                      Data::Durability durability = Data::Durability::kSynced) const;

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
  bool hasAlpha_ = false;
  EdgeInsets capInsets_;
};

// True when a picture of w x h pixels is within Image's limits.
bool imageSizeAllowed(int64_t width, int64_t height);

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
