// A decoded picture: 32-bit premultiplied pixels, A<<24 | R<<16 | G<<8 | B
// in host order (blue first in memory on a little-endian machine), rows back
// to back. A bitmap may carry only a size (a header was read, no pixels).
//
// A picture is decoded for one drawing and released after it, and a big one
// (a screenshot is 3 to 5 MB of pixels) is mapped on its own and unmapped
// with it. From the heap, such blocks came and went among the allocator's
// freed pages, and when it handed a freed one back the next picture took
// another stretch of the heap while the first was filled again: drawing
// every page of a handbook with a few dozen screenshots ended 3 to 7 MB
// higher in one run of three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Gives a bitmap's pixels back as they were taken: unmapped or deleted.
struct QVPixelRelease {
  size_t bytes;
  void operator()(uint32_t* pixels) const;
};

class QVBitmap {
 public:
  // Pixels allocated and zeroed; null when the size is not positive,
  // exceeds the decoder's pixel budget or finds no memory.
  static std::unique_ptr<QVBitmap> allocate(int width, int height);
  static std::unique_ptr<QVBitmap> sizeOnly(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int rowBytes() const { return width_ * 4; }
  bool hasPixels() const { return pixels_ != nullptr; }
  uint32_t* pixels() { return pixels_.get(); }
  const uint32_t* pixels() const { return pixels_.get(); }
  uint32_t* row(int y) { return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  // Null when there is no memory for the copy's pixels.
  std::unique_ptr<QVBitmap> copy() const;

  // Pixels of this many bytes or more are mapped on their own.
  static constexpr size_t kMappedBytes = size_t{1} << 20;

 private:
  QVBitmap() = default;
  // Zeroed pixels for this bitmap's size; false when there is no memory.
  bool takePixels();

  int width_ = 0;
  int height_ = 0;
  bool opaque_ = false;
  std::unique_ptr<uint32_t[], QVPixelRelease> pixels_{nullptr, QVPixelRelease{0}};
};

// Premultiplies an 8-bit straight colour.
inline uint32_t qvPremultiply(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  if (a != 255) {
    r = static_cast<uint8_t>((r * a + 127) / 255);
    g = static_cast<uint8_t>((g * a + 127) / 255);
    b = static_cast<uint8_t>((b * a + 127) / 255);
  }
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
         (static_cast<uint32_t>(g) << 8) | b;
}
