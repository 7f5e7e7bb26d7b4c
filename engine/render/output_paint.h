// How a shape is painted: the state a brush or pen carries and the output
// system hands to the canvas with each drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/output_types.h"
#include "engine/render/path_geometry.h"

// Paint flags the render flags switch on.
constexpr uint32_t kPaintAntiAlias = 0x1;
constexpr uint32_t kPaintFilterBitmap = 0x2;

struct QVPaint {
  enum Style { kFill, kStroke };

  Style style = kFill;
  QVColor color = 0xFF000000;
  uint32_t flags = 0;
  // Stroke geometry; a width of 0 is a one-pixel hairline.
  QVStrokeStyle stroke;

  bool antiAlias() const { return (flags & kPaintAntiAlias) != 0; }
  bool filterBitmap() const { return (flags & kPaintFilterBitmap) != 0; }
  uint8_t alpha() const { return static_cast<uint8_t>(color >> 24); }
  void setAlpha(uint8_t a) { color = (color & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24); }
};
