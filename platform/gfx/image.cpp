#include "platform/gfx/image.h"

#include <cairo.h>
#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/gfx/color.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/gfx/image_source.h"
#include "platform/system/bundle.h"
#include "platform/system/screen.h"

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

// The ARGB32 surface holding the pixels of a PNG cairo decoded, which it
// takes over. An ARGB32 or RGB24 surface (the same layout, the top byte
// unused, here made opaque) is wrapped as ARGB32 over the same memory and
// kept alive by the wrapper: cairo marks what it decoded with the file's
// bytes, and such a surface may not be marked as changed, which images are
// when made. Any other format is painted into a new surface. Null on
// failure (`decoded` is then released).
cairo_surface_t* adoptDecodedPng(cairo_surface_t* decoded, cairo_format_t format, int w, int h) {
  // The copy of the file's bytes is of no use here.
  cairo_surface_set_mime_data(decoded, CAIRO_MIME_TYPE_PNG, nullptr, 0, nullptr, nullptr);
  if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) {
    cairo_surface_flush(decoded);
    unsigned char* data = cairo_image_surface_get_data(decoded);
    const int stride = cairo_image_surface_get_stride(decoded);
    if (data != nullptr && stride == cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w)) {
      if (format == CAIRO_FORMAT_RGB24) {
        for (int y = 0; y < h; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
          for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
      }
      cairo_surface_t* wrapper = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride);
      static const cairo_user_data_key_t kDecodedKey{};
      if (cairo_surface_status(wrapper) == CAIRO_STATUS_SUCCESS &&
          cairo_surface_set_user_data(wrapper, &kDecodedKey, decoded,
                                      [](void* held) { cairo_surface_destroy(static_cast<cairo_surface_t*>(held)); }) ==
              CAIRO_STATUS_SUCCESS) {
        return wrapper;
      }
      cairo_surface_destroy(wrapper);
    }
  }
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
  return surface;
}

cairo_status_t writePng(void* closure, const unsigned char* bytes, unsigned int length) {
  static_cast<std::vector<uint8_t>*>(closure)->insert(
      static_cast<std::vector<uint8_t>*>(closure)->end(), bytes, bytes + length);
  return CAIRO_STATUS_SUCCESS;
}

// Rows of 32-bit pixels as 8-bit RGB (or unpremultiplied RGBA) in a PNG
// appended to `out`, at libpng's quickest settings that still pack a screen
// well: zlib's fastest level and the "sub" filter alone (runs of one colour
// become runs of zeros, gradients small numbers) instead of trying all five
// filters on every row. The unpremultiplied values are rounded as cairo's
// writer rounds them. False when libpng fails. libpng reports a failure by a
// long jump back into this function, so everything the jump must find
// intact belongs to the caller.
bool encodePng(const unsigned char* data, int width, int height, int stride, bool alpha,
               std::vector<uint8_t>& line, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep bytes, png_size_t length) {
        auto* sink = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        sink->insert(sink->end(), bytes, bytes + length);
      },
      nullptr);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    uint8_t* o = line.data();
    for (int x = 0; x < width; ++x) {
      const uint32_t p = px[x];
      const uint32_t a = p >> 24;
      uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (alpha && a != 0xff) {
        if (a == 0) {
          r = g = b = 0;
        } else {
          r = (r * 255 + a / 2) / a;
          g = (g * 255 + a / 2) / a;
          b = (b * 255 + a / 2) / a;
        }
      }
      *o++ = uint8_t(r);
      *o++ = uint8_t(g);
      *o++ = uint8_t(b);
      if (alpha) *o++ = uint8_t(a);
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A PNG of an image's surface written the fast way, with the colour type
// cairo's own writer picks (RGB when no pixel is translucent), so the file
// decodes to the pixels cairo's file does.
std::optional<Data> fastPng(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return std::nullopt;
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (data == nullptr || width <= 0 || height <= 0) return std::nullopt;
  bool alpha = false;
  for (int y = 0; y < height && !alpha; ++y) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    alpha = std::any_of(px, px + width, [](uint32_t p) { return (p >> 24) != 0xff; });
  }
  std::vector<uint8_t> line(size_t(width) * (alpha ? 4 : 3));
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(width) * size_t(height) / 4);
  if (!encodePng(data, width, height, stride, alpha, line, bytes)) return std::nullopt;
  return Data(std::move(bytes));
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

// Memory for large pixel blocks. A page image is a few megabytes, and on a
// fresh mapping every 4 KB page of it faults in zeroed on first touch: the
// faults cost more than drawing the page. Blocks of a megabyte or more are
// mapped on their own, from a 2 MB boundary, and offered to the system as
// huge pages, so one fault brings in each whole 2 MB of the block. The
// mapping ends with the block (to the next 4 KB), so its last part, short of
// 2 MB, faults in page by page: made a huge page as well, it was zeroed and
// held whole, 1.6 MB more for each image of a 640 x 960 page, and the first
// page took longer to draw on a virtual machine. Smaller blocks come from
// malloc, whose free lists serve them well.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallPage = size_t{4} << 10;
constexpr size_t kMappedMinBytes = size_t{1} << 20;

size_t mappedLength(size_t bytes) { return (bytes + kSmallPage - 1) / kSmallPage * kSmallPage; }

void* allocateBlock(size_t bytes) {
  if (bytes < kMappedMinBytes) return std::malloc(bytes);
  const size_t length = mappedLength(bytes);
  if (length < bytes || length > SIZE_MAX - kHugePage) return nullptr;
  // Map one huge page more than needed and trim both ends: the block starts
  // on the alignment and the mapping ends with it.
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const size_t tail = start + length + kHugePage - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: without huge pages the block works the same, faulting in
  // page by page.
  madvise(block, length, MADV_HUGEPAGE);
  return block;
}

void freeBlock(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kMappedMinBytes) {
    std::free(block);
    return;
  }
  munmap(block, mappedLength(bytes));
}

// Page images come and go with every page turned. A few freed blocks wait
// here for the next image of the same size, already faulted in, so turning
// pages touches no fresh memory at all. Shared by every thread; `mutex_`
// guards the list.
class SpareBlocks {
 public:
  // Blocks smaller than this are not kept: malloc's own free lists do that.
  static constexpr size_t kMinBytes = size_t{256} << 10;
  static constexpr size_t kMaxBlocks = 2;

  static SpareBlocks& shared() {
    // Never destroyed: images may still be freed while the program exits.
    static SpareBlocks* const blocks = new SpareBlocks();
    return *blocks;
  }

  // A block of `bytes`, kept or new; null when memory runs out.
  void* take(size_t bytes) {
    if (bytes >= kMinBytes) {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = count_; i-- > 0;) {
        if (blocks_[i].bytes == bytes) {
          void* p = blocks_[i].pointer;
          blocks_[i] = blocks_[--count_];
          return p;
        }
      }
    }
    return allocateBlock(bytes);
  }

  // Keeps a block from take() for a later take, dropping the oldest kept one
  // when full (the size in use changes with the page style).
  void give(void* pointer, size_t bytes) {
    if (pointer == nullptr) return;
    if (bytes < kMinBytes) {
      freeBlock(pointer, bytes);
      return;
    }
    Block dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ == kMaxBlocks) {
        dropped = blocks_[0];
        for (size_t i = 1; i < count_; ++i) blocks_[i - 1] = blocks_[i];
        --count_;
      }
      blocks_[count_++] = Block{pointer, bytes};
    }
    freeBlock(dropped.pointer, dropped.bytes);
  }

 private:
  struct Block {
    void* pointer = nullptr;
    size_t bytes = 0;
  };
  std::mutex mutex_;
  Block blocks_[kMaxBlocks];
  size_t count_ = 0;
};

// What a surface made over our own memory keeps, so that the memory goes
// back to the spares when cairo lets go of the surface.
struct OwnedPixels {
  void* pointer;
  size_t bytes;
};

void releaseOwnedPixels(void* data) {
  auto* owned = static_cast<OwnedPixels*>(data);
  SpareBlocks::shared().give(owned->pointer, owned->bytes);
  delete owned;
}

// An ARGB32 surface over `pixels` (w x h, rows w x 4 bytes apart) that hands
// the memory back when destroyed. Null on failure, the memory still the
// caller's.
cairo_surface_t* surfaceOwning(uint32_t* pixels, int w, int h) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (stride < 0 || static_cast<size_t>(stride) != static_cast<size_t>(w) * 4) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, w, h, stride);
  static cairo_user_data_key_t ownedPixels;
  auto* owned = new OwnedPixels{pixels, static_cast<size_t>(stride) * static_cast<size_t>(h)};
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &ownedPixels, owned, releaseOwnedPixels) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    delete owned;
    return nullptr;
  }
  return surface;
}

// What a surface over a fresh mapping keeps, so that the mapping goes back
// to the system when cairo lets go of the surface. Not given to the spares:
// it is mostly never written, and a spare is taken for a whole page image.
void releaseFreshPixels(void* data) {
  auto* owned = static_cast<OwnedPixels*>(data);
  freeBlock(owned->pointer, owned->bytes);
  delete owned;
}

}  // namespace

namespace detail {

cairo_surface_t* transparentSurface(int w, int h) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  const size_t bytes =
      stride > 0 && h > 0 ? static_cast<size_t>(stride) * static_cast<size_t>(h) : 0;
  if (bytes < kMappedMinBytes)
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // A fresh mapping reads as zero, transparent, without being written: only
  // the pages drawn on fault in. A recycled heap block of this size would be
  // cleared whole first, which a layer that draws a line of text, or
  // nothing at all, pays for every time.
  void* pixels = allocateBlock(bytes);
  if (pixels == nullptr)
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, w, h, stride);
  static cairo_user_data_key_t freshPixels;
  auto* owned = new OwnedPixels{pixels, bytes};
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &freshPixels, owned, releaseFreshPixels) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    delete owned;
    freeBlock(pixels, bytes);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }
  return surface;
}

}  // namespace detail

PixelBuffer::PixelBuffer(int width, int height) {
  if (width < 1 || height < 1 || width > Image::kMaxDimension || height > Image::kMaxDimension)
    return;
  width_ = width;
  height_ = height;
  pixels_ = static_cast<uint32_t*>(SpareBlocks::shared().take(length()));
  if (pixels_ == nullptr) width_ = height_ = 0;
}

PixelBuffer::~PixelBuffer() { release(); }

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : pixels_(std::exchange(other.pixels_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    release();
    pixels_ = std::exchange(other.pixels_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
  }
  return *this;
}

void PixelBuffer::release() {
  if (pixels_ != nullptr) SpareBlocks::shared().give(pixels_, length());
  pixels_ = nullptr;
  width_ = height_ = 0;
}

Ref<Image> Image::fromSurface(cairo_surface_t* surface, int width, int height, double scale) {
  cairo_surface_mark_dirty(surface);
  auto image = make<Image>();
  image->surface_ = surface;
  image->width_ = width;
  image->height_ = height;
  image->scale_ = scale;
  return image;
}

Ref<Image> Image::imageAdoptingBGRXBuffer(PixelBuffer&& buffer, double scale) {
  if (buffer.isEmpty() || !validScale(scale)) return nullptr;
  const int w = buffer.width();
  const int h = buffer.height();
  uint32_t* pixels = buffer.words();
  // BGRX in memory is cairo's native 0xXXRRGGBB on a little-endian machine;
  // only the ignored byte must be made opaque.
  static_assert(std::endian::native == std::endian::little, "pixel layouts assume little-endian");
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i)
    pixels[i] |= 0xFF000000u;
  return imageAdoptingOpaqueBuffer(std::move(buffer), scale);
}

Ref<Image> Image::imageAdoptingOpaqueBuffer(PixelBuffer&& buffer, double scale) {
  if (buffer.isEmpty() || !validScale(scale)) return nullptr;
  const int w = buffer.width();
  const int h = buffer.height();
  cairo_surface_t* surface = surfaceOwning(buffer.words(), w, h);
  if (surface == nullptr) return nullptr;
  // The surface owns the memory now.
  buffer.pixels_ = nullptr;
  buffer.width_ = buffer.height_ = 0;
  return fromSurface(surface, w, h, scale);
}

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
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  PixelBuffer buffer(w, h);
  if (buffer.isEmpty()) return nullptr;
  uint32_t* target = buffer.words();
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
  cairo_surface_t* surface = surfaceOwning(target, w, h);
  if (surface == nullptr) return nullptr;
  buffer.pixels_ = nullptr;  // the surface owns the memory now
  buffer.width_ = buffer.height_ = 0;
  return fromSurface(surface, w, h, scale);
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
  const cairo_format_t format = cairo_image_surface_get_format(decoded);
  const bool alpha = format != CAIRO_FORMAT_RGB24;
  // Every image is ARGB32, whatever the PNG held, so pixels read the same way.
  // The decoded pixels are taken as they are: a copy into a new surface was
  // a third of a first launch (the first-start guide's full-screen pictures),
  // most of it the faults of touching the fresh memory.
  cairo_surface_t* surface = adoptDecodedPng(decoded, format, w, h);
  if (surface == nullptr) return nullptr;
  auto image = fromSurface(surface, w, h, scale);
  image->hasAlpha_ = alpha;
  return image;
}

bool imageSizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= Image::kMaxDimension &&
         height <= Image::kMaxDimension && width * height <= Image::kMaxPixels;
}

Ref<Image> Image::imageAdoptingSurface(cairo_surface_t* surface, double scale, bool hasAlpha) {
  if (surface == nullptr) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 || !validScale(scale)) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto image = fromSurface(surface, cairo_image_surface_get_width(surface),
                           cairo_image_surface_get_height(surface), scale);
  image->hasAlpha_ = hasAlpha;
  return image;
}

Ref<Image> Image::imageWithData(const Data& data, double scale) {
  const std::string_view bytes = data.view();
  if (bytes.size() >= 8 && bytes.substr(1, 3) == "PNG") return imageWithPNGData(data, scale);
  if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xD8)
    return imageWithJPEGData(data, scale);
  if (bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a")) {
    const auto source = ImageSource::imageSourceWithData(data);
    if (source == nullptr) return nullptr;
    for (size_t i = 0; i < source->frameCount(); ++i) {
      if (auto frame = source->imageAtIndex(i, scale)) return frame;
    }
  }
  return nullptr;
}

Ref<Image> Image::imageWithContentsOfFile(const std::string& path, double scale) {
  const auto data = Data::contentsOfFile(path);
  return data ? imageWithData(*data, scale) : nullptr;
}

namespace {

// "@2x" for 2. Appended, not "@" + std::to_string(scale): GCC's optimiser
// sees an overlapping copy in the literal's insertion that cannot happen.
std::string scaleMark(int scale) {
  std::string mark = "@";
  mark += std::to_string(scale);
  mark += 'x';
  return mark;
}

// The scale a file name states: 2 for "a@2x.png", 3 for "a@3x.png", else 0.
int namedScale(const std::string& file) {
  const std::string stem = path::deletingExtension(path::lastComponent(file));
  for (int scale : {2, 3}) {
    const std::string mark = scaleMark(scale);
    if (stem.size() >= mark.size() && stem.compare(stem.size() - mark.size(), mark.size(), mark) == 0) return scale;
  }
  return 0;
}

// "dir/a@Nx.png" for "dir/a.png" (the name itself at scale 1).
std::string scaleSibling(const std::string& file, int scale) {
  if (scale == 1) return file;
  const std::string ext = path::extension(file);
  const std::string stem = path::deletingExtension(file);
  const std::string mark = scaleMark(scale);
  return ext.empty() ? stem + mark : stem + mark + "." + ext;
}

double mainScreenScale() {
  const auto screen = Screen::mainScreen();
  return screen ? screen->scale() : 1.0;
}

// The scales to look a picture up at: the screen's first, then the nearest
// ones (the sharper of two as near), so a picture shipped at one scale only
// still shows on every screen.
std::vector<int> scalesToTry() {
  const double want = mainScreenScale();
  std::vector<int> scales{1, 2, 3};
  std::stable_sort(scales.begin(), scales.end(), [want](int a, int b) {
    const double da = std::fabs(a - want), db = std::fabs(b - want);
    return da != db ? da < db : a > b;
  });
  return scales;
}

// The picture of `file` at the nearest scale `exists` finds, loaded at that
// scale; a name that states its scale is taken as it is.
template <class Exists>
Ref<Image> nearestScale(const std::string& file, Exists exists) {
  if (const int stated = namedScale(file)) {
    const std::string path = exists(file);
    return path.empty() ? nullptr : Image::imageWithContentsOfFile(path, stated);
  }
  for (int scale : scalesToTry()) {
    const std::string path = exists(scaleSibling(file, scale));
    if (path.empty()) continue;
    if (auto image = Image::imageWithContentsOfFile(path, scale)) return image;
  }
  return nullptr;
}

}  // namespace

Ref<Image> Image::imageWithContentsOfFile(const std::string& file) {
  return nearestScale(file, [](const std::string& candidate) {
    std::error_code error;
    return std::filesystem::is_regular_file(candidate, error) ? candidate : std::string();
  });
}

namespace {

// The named-image cache: pictures of the resources by the name they were
// asked for. Main thread only, like its callers.
std::unordered_map<std::string, Ref<Image>>& namedImages() {
  static auto* images = new std::unordered_map<std::string, Ref<Image>>();
  return *images;
}

}  // namespace

Ref<Image> Image::imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  auto& cache = namedImages();
  if (auto found = cache.find(name); found != cache.end()) return found->second;
  std::vector<std::string> candidates{name};
  if (path::extension(name).empty()) candidates.insert(candidates.begin(), name + ".png");
  Ref<Image> image;
  const auto bundle = Bundle::mainBundle();
  auto resourcePath = [&](const std::string& file) { return bundle->pathForResource(file, ""); };
  for (const std::string& candidate : candidates) {
    if ((image = nearestScale(candidate, resourcePath))) break;
  }
  if (image) cache[name] = image;
  return image;
}

void Image::clearNamedImageCache() { namedImages().clear(); }

Ref<Image> Image::imageWithColor_size(const Ref<Color>& color, Size size, double scale) {
  if (!validScale(scale) || !(size.width > 0) || !(size.height > 0)) return nullptr;
  const double w = std::ceil(size.width * scale);
  const double h = std::ceil(size.height * scale);
  if (!(w <= kMaxDimension && h <= kMaxDimension) || !imageSizeAllowed(int64_t(w), int64_t(h)))
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  cairo_t* cr = cairo_create(surface);
  if (color) {
    cairo_set_source_rgba(cr, color->red(), color->green(), color->blue(), color->alpha());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  return imageAdoptingSurface(surface, scale, !color || color->alpha() < 1);
}

Ref<Image> Image::imageByCroppingToRect(const Rect& rect) const {
  if (surface_ == nullptr) return nullptr;
  const double x0 = std::max(0.0, std::floor(rect.minX() * scale_));
  const double y0 = std::max(0.0, std::floor(rect.minY() * scale_));
  const double x1 = std::min<double>(width_, std::ceil(rect.maxX() * scale_));
  const double y1 = std::min<double>(height_, std::ceil(rect.maxY() * scale_));
  if (!(x1 > x0) || !(y1 > y0)) return nullptr;
  const int w = int(x1 - x0), h = int(y1 - y0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, -x0, -y0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return imageAdoptingSurface(surface, scale_, hasAlpha_);
}

Ref<Image> Image::imageByScalingToSize(Size size) const {
  if (surface_ == nullptr || !(size.width > 0) || !(size.height > 0)) return nullptr;
  const double w = std::round(size.width * scale_);
  const double h = std::round(size.height * scale_);
  if (!(w >= 1 && h >= 1 && w <= kMaxDimension && h <= kMaxDimension) ||
      !imageSizeAllowed(int64_t(w), int64_t(h)))
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, w / width_, h / height_);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Pad, so the edge pixels do not blend with transparent outside.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return imageAdoptingSurface(surface, scale_, hasAlpha_);
}

Ref<Image> Image::resizableImageWithCapInsets(const EdgeInsets& insets) const {
  if (surface_ == nullptr) return nullptr;
  auto image = make<Image>();
  image->surface_ = cairo_surface_reference(surface_);
  image->width_ = width_;
  image->height_ = height_;
  image->scale_ = scale_;
  image->hasAlpha_ = hasAlpha_;
  auto clampInset = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  image->capInsets_ = EdgeInsets{clampInset(insets.top), clampInset(insets.left),
                                 clampInset(insets.bottom), clampInset(insets.right)};
  return image;
}

Ref<Image> Image::imageByBlurringWithRadius(double radius) const {
  if (surface_ == nullptr) return nullptr;
  if (!(radius > 0)) return std::const_pointer_cast<Image>(self<Image>());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  cairo_t* cr = cairo_create(surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  detail::blurPixels(cairo_image_surface_get_data(surface), width_, height_,
                     cairo_image_surface_get_stride(surface), 4, radius * scale_);
  cairo_surface_mark_dirty(surface);
  // Edges fade into transparency, so the result has alpha whatever it came from.
  return imageAdoptingSurface(surface, scale_, true);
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

std::optional<Data> Image::pngData(PngEffort effort) const {
  if (surface_ == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (effort == PngEffort::Fast) {
    if (auto fast = fastPng(surface_)) return fast;
  }
  if (cairo_surface_write_to_png_stream(surface_, writePng, &bytes) != CAIRO_STATUS_SUCCESS) {
    return std::nullopt;
  }
  return Data(std::move(bytes));
}

bool Image::writePNGToFile(const std::string& path, PngEffort effort, Data::Durability durability) const {
  const auto png = pngData(effort);
  return png && png->writeToFile(path, true, durability);
}

}  // namespace pf::gfx
