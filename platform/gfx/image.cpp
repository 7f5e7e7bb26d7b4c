#include "platform/gfx/image.h"

#include <cairo.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/logger.h"

namespace pf::gfx {
namespace {

bool validScale(double scale) { return std::isfinite(scale) && scale > 0; }

// Whole pixels from a caller's size; 0 for anything unusable.
int dimension(double d) {
  if (!(d >= 1) || d > Image::kMaxDimension) return 0;
  return static_cast<int>(d);
}

struct PngReader {
  const Data* data;
  size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->data->length() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, reader->data->bytes() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writePng(void* closure, const unsigned char* bytes, unsigned int length) {
  static_cast<std::vector<uint8_t>*>(closure)->insert(
      static_cast<std::vector<uint8_t>*>(closure)->end(), bytes, bytes + length);
  return CAIRO_STATUS_SUCCESS;
}

// The size a PNG declares in its header, read before anything is decoded so a
// hostile file cannot make the decoder allocate gigabytes.
bool pngSize(const Data& png, uint32_t* width, uint32_t* height) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.length() < 24 || std::memcmp(png.bytes(), kSignature, 8) != 0 ||
      std::memcmp(png.bytes() + 12, "IHDR", 4) != 0) {
    return false;
  }
  const uint8_t* p = png.bytes() + 16;
  *width = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  *height = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | p[7];
  return true;
}

}  // namespace

Ref<Image> Image::fromPixels(const Data& pixels, double width, double height, double scale,
                             bool bgr) {
  const int w = dimension(width);
  const int h = dimension(height);
  if (w == 0 || h == 0 || !validScale(scale) || pixels.isEmpty()) return nullptr;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  if (pixels.length() / rowBytes < static_cast<size_t>(h)) {
    logWarning("pf.image", "a %dx%d image needs %zu bytes, the buffer has %zu", w, h,
               rowBytes * static_cast<size_t>(h), pixels.length());
    return nullptr;
  }
  // The surface gets a buffer of its own that every pixel below overwrites:
  // cairo's own would be cleared first, a whole page of writes for nothing.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (stride < 0 || static_cast<size_t>(stride) != rowBytes) return nullptr;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* target = static_cast<uint32_t*>(std::malloc(count * 4));
  if (target == nullptr) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(target), CAIRO_FORMAT_ARGB32, w, h, stride);
  static cairo_user_data_key_t ownedPixels;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &ownedPixels, target, std::free) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    std::free(target);
    return nullptr;
  }
  // The rows are contiguous on both sides, so the pixels convert as one run.
  // The fourth byte is ignored: every pixel is opaque.
  const uint8_t* in = pixels.bytes();
  static_assert(std::endian::native == std::endian::little, "pixel layouts assume little-endian");
  if (bgr) {
    // Blue, green, red, x in memory is cairo's native 0xXXRRGGBB on a
    // little-endian machine: a copy with the top byte forced.
    for (size_t i = 0; i < count; ++i) {
      uint32_t v;
      std::memcpy(&v, in + i * 4, 4);
      target[i] = v | 0xFF000000u;
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      uint32_t v;
      std::memcpy(&v, in + i * 4, 4);
      // Red in the low byte, blue in the third: swap them.
      target[i] = 0xFF000000u | (v & 0x0000FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
    }
  }
  cairo_surface_mark_dirty(surface);
  auto image = make<Image>();
  image->surface_ = surface;
  image->width_ = w;
  image->height_ = h;
  image->scale_ = scale;
  return image;
}

Ref<Image> Image::imageWithBGRXData(const Data& pixels, double width, double height, double scale) {
  return fromPixels(pixels, width, height, scale, true);
}

Ref<Image> Image::imageWithRGBXData(const Data& pixels, double width, double height, double scale) {
  return fromPixels(pixels, width, height, scale, false);
}

Ref<Image> Image::imageWithPNGData(const Data& png, double scale) {
  uint32_t declaredWidth = 0;
  uint32_t declaredHeight = 0;
  if (!validScale(scale) || !pngSize(png, &declaredWidth, &declaredHeight) ||
      declaredWidth == 0 || declaredHeight == 0 || declaredWidth > kMaxDimension ||
      declaredHeight > kMaxDimension) {
    return nullptr;
  }
  PngReader reader{&png};
  cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(decoded);
    return nullptr;
  }
  const int w = cairo_image_surface_get_width(decoded);
  const int h = cairo_image_surface_get_height(decoded);
  // Every image is ARGB32, whatever the PNG held, so pixels read the same way.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_surface(cr, decoded, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(decoded);
  cairo_surface_flush(surface);
  if (!ok || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto image = make<Image>();
  image->surface_ = surface;
  image->width_ = w;
  image->height_ = h;
  image->scale_ = scale;
  return image;
}

Ref<Image> Image::imageWithContentsOfFile(const std::string& path, double scale) {
  const auto data = Data::contentsOfFile(path);
  return data ? imageWithPNGData(*data, scale) : nullptr;
}

Image::~Image() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

uint32_t Image::pixelAt(int x, int y) const {
  if (surface_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
}

std::optional<Data> Image::pngData() const {
  if (surface_ == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (cairo_surface_write_to_png_stream(surface_, writePng, &bytes) != CAIRO_STATUS_SUCCESS) {
    return std::nullopt;
  }
  return Data(std::move(bytes));
}

bool Image::writePNGToFile(const std::string& path) const {
  const auto png = pngData();
  return png && png->writeToFile(path, true);
}

}  // namespace pf::gfx
