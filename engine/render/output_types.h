// Plain records the output system exchanges with its callers: the pixel
// buffer it draws into, a rendered glyph, and an axial gradient.
#pragma once

#include <cstdint>

#include "engine/base/qv_geometry.h"

// 0xAARRGGBB, not premultiplied.
using QVColor = uint32_t;

// The caller's pixel buffer. The output system never owns or frees the pixels.
struct __QV_SURFACE {
  int32_t width = 0;       // pixels per row, > 0
  int32_t height = 0;      // rows, > 0
  int32_t format = 0;      // 1 opaque 32-bit, 2 32-bit with alpha, 3 16-bit 5-6-5
  int32_t stride = 0;      // bytes from row to row; 0 means rows back to back
  int32_t resolution = 0;  // dots per inch, > 0
  void* pixels = nullptr;  // first byte of the first row
};

// Surface kinds: only a pixel buffer can be drawn into.
constexpr int32_t kQVSurfacePixelBuffer = 1;

constexpr int32_t kQVSurfaceOpaque32 = 1;
constexpr int32_t kQVSurfaceAlpha32 = 2;
constexpr int32_t kQVSurfaceRgb565 = 3;

// A rendered glyph as the font engine hands it over. Only pixel kind 0
// (one coverage byte per pixel) is drawn. The handles belong to the font
// engine, which releases them in CQVFontEngine::releaseGlyph.
struct __QV_GLYPH_IMAGE {
  int32_t pixelKind = 0;
  int32_t width = 0;
  int32_t rows = 0;
  int32_t pitch = 0;
  const unsigned char* buffer = nullptr;
  void* glyph = nullptr;        // the loaded glyph (null on the cached path)
  void* bitmapGlyph = nullptr;  // the glyph rendered into a bitmap
  void* cacheNode = nullptr;    // a pinned cache entry whose bitmap `buffer` points into
};

struct __QV_SHADING_STOP {
  double position = 0.0;  // 0..1 along the axis
  uint32_t color = 0;     // 0xAARRGGBB, not premultiplied
};

// Fills the colours of `stops` (positions already set); returns 0 on success.
using QVShadingCallback = int (*)(void* context, int32_t first, int32_t second,
                                  __QV_SHADING_STOP* stops, uint32_t count);

struct __QV_SHADING_FUNCTION {
  int32_t first = 0;
  QVShadingCallback callback = nullptr;
  void* context = nullptr;
  int32_t second = 0;
};

// An axial gradient from `start` (position 0) to `end` (position 1).
struct __QV_SHADING {
  __QV_SHADING_FUNCTION* function = nullptr;
  int32_t repeatKind = 0;  // 0 none, 1 repeat, 2 repeat mirrored
  double period = 0.0;     // pixels along the axis; <= 0 means the whole axis
  int32_t extend = 0;      // 0 between the points, 1 before, 2 after, other both
  __QV_POS start;
  __QV_POS end;
  __QV_SHADING_STOP* stops = nullptr;
  uint32_t stopCount = 0;
};
