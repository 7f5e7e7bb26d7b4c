// A decoded picture: 32-bit premultiplied pixels, A<<24 | R<<16 | G<<8 | B
// in host order (blue first in memory on a little-endian machine), rows back
// to back. A bitmap may carry only a size (a header was read, no pixels).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QVBitmap {
 public:
  // Pixels allocated and zeroed; null when the size is not positive or
  // exceeds the decoder's pixel budget.
  static std::unique_ptr<QVBitmap> allocate(int width, int height);
  static std::unique_ptr<QVBitmap> sizeOnly(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int rowBytes() const { return width_ * 4; }
  bool hasPixels() const { return !pixels_.empty(); }
  uint32_t* pixels() { return pixels_.empty() ? nullptr : pixels_.data(); }
  const uint32_t* pixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  uint32_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  std::unique_ptr<QVBitmap> copy() const;

 private:
  QVBitmap() = default;
  int width_ = 0;
  int height_ = 0;
  bool opaque_ = false;
  std::vector<uint32_t> pixels_;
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
