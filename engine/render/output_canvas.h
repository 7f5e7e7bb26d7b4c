// The canvas the output system draws on: a cairo context over an image
// surface, plus the state we keep ourselves because we need to read it back
// or combine it in ways cairo does not offer: the transform and the device
// clip as a pixel region, both saved and restored together.
//
// cairo's errors are sticky, so every value that could put the context in an
// error state (matrices, dash patterns, coordinates) is checked first, and a
// context that failed anyway is replaced by a fresh one.
#pragma once

#include <cairo.h>

#include <vector>

#include "engine/render/output_bitmap.h"
#include "engine/render/output_paint.h"
#include "engine/render/path_geometry.h"
#include "engine/render/pixel_region.h"

struct QVGradientStops {
  std::vector<uint32_t> colors;  // 0xAARRGGBB, not premultiplied
  std::vector<float> positions;
};

class QVCanvas {
 public:
  // `surface` is a cairo image surface; the canvas keeps a reference.
  explicit QVCanvas(cairo_surface_t* surface);
  ~QVCanvas();
  QVCanvas(const QVCanvas&) = delete;
  QVCanvas& operator=(const QVCanvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  QVPixelBox deviceBox() const { return {0, 0, width_, height_}; }

  const QVAffine& matrix() const { return matrix_; }
  void setMatrix(const QVAffine& m) { matrix_ = m; }
  void concat(const QVAffine& m) { matrix_ = matrix_ * m; }

  // Saves and restores the transform and the clip together.
  void save();
  void restore();
  int saveDepth() const { return static_cast<int>(stack_.size()); }

  // The device clip, always inside the device.
  const QVPixelRegion& clip() const { return clip_; }
  void combineClip(const QVPixelRegion& deviceRegion, QVRegionOp op);
  // In current coordinates.
  void clipRect(const __QV_BOX& box, QVRegionOp op);
  void clipPath(const QVPathData& path, QVRegionOp op);
  // The clip's bounds widened by one pixel, mapped back into current
  // coordinates; false for an empty clip or a transform that cannot be inverted.
  bool clipBounds(__QV_BOX* out) const;

  void drawPath(const QVPathData& path, const QVPaint& paint);
  void drawRect(const __QV_BOX& box, const QVPaint& paint);
  void drawBitmapRect(const QVBitmap& bitmap, const __QV_BOX& dst, const QVPaint& paint);
  void drawBitmap(const QVBitmap& bitmap, double x, double y, const QVPaint& paint);
  void drawLinearGradient(const __QV_POS& start, const __QV_POS& end, const QVGradientStops& stops,
                          const __QV_BOX& rect, const QVPaint& paint);

  // Direct access to the pixels for blending glyphs.
  unsigned char* beginPixelAccess();
  void endPixelAccess(const QVPixelBox& dirty);
  int stride() const;

  // True when the context had to be replaced since construction.
  int contextResets() const { return resets_; }

 private:
  bool prepare(const QVPaint& paint);
  bool pathIsDrawable(const QVPathData& path) const;
  void appendPath(const QVPathData& path);
  void checkStatus();
  void createContext();

  struct State {
    QVAffine matrix;
    QVPixelRegion clip;
  };

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  QVAffine matrix_;
  QVPixelRegion clip_;
  std::vector<State> stack_;
  bool clipDirty_ = true;
  int resets_ = 0;
};

// A color in cairo's terms.
void qvSetSourceColor(cairo_t* cr, QVColor color);
