// The output system over cairo: draws into a caller's pixel buffer in place.
//
// One system lives for one page: created for the caller's surface,
// attached, given render flags and gamma, drawn with, detached and deleted.
// Nothing in it is shared between threads.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/output_canvas.h"
#include "engine/render/output_interfaces.h"
#include "engine/render/output_objects.h"

// The stops of one gradient fill, built per call.
class CQVSkiaShadingArray {
 public:
  virtual ~CQVSkiaShadingArray() = default;
  std::vector<uint32_t> colors;   // 0xAARRGGBB, not premultiplied
  std::vector<float> positions;
  uint32_t used = 0;
};

// Upper bounds that keep a hostile gradient cheap: stops taken from the
// caller, samples asked of a colour function, and stops after repetition.
constexpr uint32_t kMaxShadingSourceStops = 1024;
constexpr int kMaxShadingSamples = 1024;
constexpr uint32_t kMaxShadingStops = 16384;

// Builds the stops of an axial gradient of axis length `axis` and period
// `period` (both in pixels). False when none could be built.
bool buildShadingStops(const __QV_SHADING& shading, double axis, double period, CQVSkiaShadingArray* out);

// Column (or row) pairs of a mirrored tiling: how many pairs of tiles of
// size `tile` reach from `origin` to the far `edge` (far edge is the right
// or bottom for a positive tile, the left or top for a negative one).
int tilePairCount(double tile, double origin, double nearEdge, double farEdge);

class CQVSkiaOutputSystem : public IQVOutputSystem {
 public:
  // Whether a surface of this kind can be drawn into.
  static bool isValidSurface(int32_t kind, const __QV_SURFACE* surface);
  // A new unattached system, or null when mode is above 1 or the surface is invalid.
  static CQVSkiaOutputSystem* create(int mode, int32_t kind, const __QV_SURFACE* surface);

  CQVSkiaOutputSystem();
  ~CQVSkiaOutputSystem() override;
  CQVSkiaOutputSystem(const CQVSkiaOutputSystem&) = delete;
  CQVSkiaOutputSystem& operator=(const CQVSkiaOutputSystem&) = delete;

  bool isAvailable() const override { return true; }
  bool attachSurface(int32_t kind, const __QV_SURFACE* surface, int32_t reserved, const void* extra) override;
  bool detachSurface() override;
  int reservedA(int value) override { return value; }
  void reservedB() override {}
  void getResolution(double* x, double* y) const override;
  IQVOutputBrush* brush() override;
  IQVOutputPen* pen() override;
  void setRenderFlags(int32_t flags) override;
  int32_t renderFlags() const override { return renderFlags_; }
  int filtersImages() const override { return (renderFlags_ & 0x2) ? 1 : 0; }
  int antialiases() const override { return (renderFlags_ & 0x4) ? 1 : 0; }
  int textModeEnabled() const override { return (renderFlags_ & 0x8) ? 1 : 0; }
  int textMode() const override { return textMode_; }
  void setGamma(double gamma) override;
  double gamma() const override { return gamma_; }
  const void* surfaceExtra() const override { return extra_ ? extra_->data() : nullptr; }
  IQVOutputPath* createPath(const IQVOutputPath* from) override;
  void strokePath(const IQVOutputPath* path) override;
  void fillPath(const IQVOutputPath* path) override;
  IQVOutputRegion* saveClip() override;
  void restoreClip(IQVOutputRegion* saved) override;
  void discardClip(IQVOutputRegion* saved) override;
  __QV_BOX clipBounds() const override;
  void clipPath(const IQVOutputPath* path, int op) override;
  void clipRegion(const IQVOutputRegion* region, int op) override;
  void clipRect(double left, double top, double right, double bottom, int op) override;
  IQVOutputRegion* createRegion() override;
  IQVOutputImage* createImage(const void* bytes, int length, int wantedWidth, int wantedHeight,
                              int formatHint) override;
  void releaseImage(IQVOutputImage* image) override;
  void drawImageAt(IQVOutputImage* image, const __QV_POS* at, float alpha, const __QV_MATRIX* matrix) override;
  void drawImageInRect(IQVOutputImage* image, const __QV_BOX* box, float alpha,
                       const __QV_MATRIX* matrix) override;
  void drawGlyph(const __QV_GLYPH_IMAGE* glyph, double x, double y) override;
  void fillShading(const __QV_SHADING* shading) override;
  void tileImage(IQVOutputImage* image, double tileWidth, double tileHeight, const __QV_POS* origin,
                 const __QV_BOX* area, int mode, const __QV_MATRIX* matrix) override;

  // For tests and tools.
  bool attached() const { return canvas_ != nullptr; }
  const std::array<uint8_t, 256>& gammaTable() const { return gammaTable_; }
  const QVPaint& imagePaint() const { return imagePaint_; }
  const QVCanvas* canvas() const { return canvas_.get(); }
  // True when drawing goes through an aligned copy of the caller's rows.
  bool usesShadowBuffer() const { return !shadow_.empty(); }

 private:
  void drawTile(const QVBitmap& bitmap, double x, double y, double tileWidth, double tileHeight,
                const __QV_BOX* clipBounds);
  void drawTilePass(const QVBitmap& bitmap, double stepX, int countX, double stepY, int countY,
                    double tileWidth, double tileHeight);
  void blendGlyphRect(const __QV_GLYPH_IMAGE& glyph, int skipX, int skipY, const QVPixelBox& target,
                      unsigned char* pixels, int stride);
  void copyShadowBack();
  // Lets go of the caller's buffer; settings stay.
  void releaseSurface();

  int32_t resolutionX_ = 0;
  int32_t resolutionY_ = 0;
  std::unique_ptr<QVCanvas> canvas_;
  cairo_surface_t* surface_ = nullptr;
  int32_t format_ = 0;
  int32_t renderFlags_ = 0;
  int textMode_ = 0;
  double gamma_ = 1.0;
  std::array<uint8_t, 256> gammaTable_{};
  std::unique_ptr<CSkiaOutputPen> pen_;
  std::unique_ptr<CSkiaOutputBrush> brush_;
  std::unique_ptr<std::array<uint32_t, 256>> glyphColors_;
  QVColor glyphColorsFor_ = 0;
  double glyphColorsGamma_ = 1.0;  // a gamma changed between glyphs rebuilds the table too
  QVPaint imagePaint_;
  std::unique_ptr<std::array<uint8_t, 24>> extra_;
  // The caller's rows when cairo cannot draw on them directly.
  std::vector<uint8_t> shadow_;
  __QV_SURFACE attachedSurface_;
};
