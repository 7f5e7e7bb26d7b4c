// The drawing objects of the output system. The class names are the ones
// the rest of the engine knows them by; underneath they are our own path and
// region code and a cairo canvas.
#pragma once

#include <memory>
#include <vector>

#include "engine/render/output_bitmap.h"
#include "engine/render/output_interfaces.h"
#include "engine/render/output_paint.h"
#include "engine/render/path_geometry.h"
#include "engine/render/pixel_region.h"

// Three copies of the colour exist: color_ and one in each paint. color() reads only color_, so a
// colour written straight into fillPaint() does not show there; setColor is the call that reaches
// all three.
class CSkiaOutputBrush : public IQVOutputBrush {
 public:
  CSkiaOutputBrush();
  int kind() const override { return reserved_; }
  QVColor color() const override { return color_; }
  void setColor(QVColor color) override;

  QVPaint& fillPaint() { return fill_; }
  const QVPaint& fillPaint() const { return fill_; }
  const QVPaint& outlinePaint() const { return outline_; }

 private:
  int reserved_ = 0;
  QVPaint fill_;
  QVPaint outline_;
  // Opaque white, with alpha in the top byte as QVPaint::alpha() reads it. QVPaint starts at
  // opaque black, so this default alone does not colour the two paints.
  QVColor color_ = 0xFFFFFFFF;
};

// The pen keeps what its caller set (width, scale, style, dash record) beside the stroke derived
// from it in paint_. Setting the pattern before or after the dashed style gives the same dashes.
class CSkiaOutputPen : public IQVOutputPen {
 public:
  // Longest dash pattern taken; longer ones are ignored.
  static constexpr int kMaxDashCount = 1024;
  static constexpr int kDashedStyle = 3;

  CSkiaOutputPen();
  // A negative width is refused and the previous one stays.
  void setWidth(double width) override;
  void setColor(QVColor color) override;
  void setStartCap(int code) override;
  void setEndCap(int code) override;
  void setMiterLimit(double limit) override;
  void setJoin(int code) override;
  // A null pattern or a count of 0 leaves the record as it was. A pattern with a negative length,
  // such as {3, -1}, strokes solid.
  void setDash(const double* pattern, int count, double phase) override;
  void setStyle(int style) override;
  void setReserved(int value) override { reserved_ = value; }
  // Only a scale is taken from the matrix, from its first two values: {3, 4, ...} gives 5, so
  // width 1 strokes at 5. The product is raised to 0.75 when smaller.
  void setTransform(const __QV_MATRIX* matrix) override;

  QVPaint& paint() { return paint_; }
  const QVPaint& paint() const { return paint_; }
  // The phase first, then the pattern lengths.
  const std::vector<double>& dashRecord() const { return dashRecord_; }
  int style() const { return style_; }
  double width() const { return width_; }
  double transformScale() const { return scale_; }
  int reserved() const { return reserved_; }

 private:
  void rebuildDashEffect();
  void updateStrokeWidth();

  QVPaint paint_;
  // Kept while the style is solid too, so a later switch to the dashed style can build its dashes
  // without a new setDash.
  std::vector<double> dashRecord_;
  int style_ = 1;
  double width_ = 1.0;
  double scale_ = 1.0;
  int reserved_ = 0;
};

// Wraps the element list in data_ and adds newFigure_, which decides how addLine and addBezier
// attach the start point they are given.
class CSkiaOutputPath : public IQVOutputPath {
 public:
  CSkiaOutputPath() = default;
  __QV_POS currentPoint() const override;
  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void quadTo(const __QV_POS& control, const __QV_POS& end) override;
  void cubicTo(const __QV_POS& control1, const __QV_POS& control2, const __QV_POS& end) override;
  void addRoundRect(const __QV_BOX& box, double rx, double ry, const __QV_MATRIX* matrix) override;
  int reset() override;
  int startFigure() override;
  int closeFigure() override;
  void addLine(double x0, double y0, double x1, double y1) override;
  void addBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                 double y1) override;
  int addEllipse(double x, double y, double w, double h) override;
  int addRect(double x, double y, double w, double h) override;
  void rotate(float degrees) override;
  void appendPath(const IQVOutputPath* path, int reserved) override;
  void setFillRule(int rule) override;
  bool bounds(__QV_BOX* out, double strokeWidth) const override;
  // Returns a new, independent path that the caller owns.
  IQVOutputPath* clone() const override;
  void reverse() override;
  void strokeToFill(const IQVOutputPen* pen) override;
  // Each entry of starts is the index in points of a figure's first point. Closing a figure adds
  // no point.
  int flatten(double tolerance, std::vector<__QV_POS>& points, std::vector<uint32_t>& starts) const override;
  // Returns 1 when the matrix is within 0.0001 of the identity and the path is left alone, 0 when
  // the points were mapped.
  int transform(const __QV_MATRIX* matrix) override;
  bool snapRectangle() override;
  bool containsPoint(double x, double y) const override;
  bool strokeContainsPoint(double x, double y, const IQVOutputPen* pen) const override;

  const QVPathData& data() const { return data_; }
  bool newFigure() const { return newFigure_; }

 private:
  void joinTo(double x0, double y0);

  QVPathData data_;
  // While set, the next addLine or addBezier opens a figure at its own start point. Otherwise that
  // point is joined by a line, or by nothing if the path already ends there.
  bool newFigure_ = true;
};

// Starts as the whole plane, so intersecting narrows it while uniting leaves it the plane. Narrow
// a new region first if it is meant to collect shapes.
class CSkiaOutputRegion : public IQVOutputRegion {
 public:
  CSkiaOutputRegion() = default;  // the whole plane
  explicit CSkiaOutputRegion(const QVPixelRegion& region) : region_(region) {}
  void setInfinite() override { region_.setInfinite(); }
  void intersectRect(__QV_BOX box) override;
  void intersectPath(const IQVOutputPath* path) override;
  void intersectRegion(const IQVOutputRegion* region) override;
  bool intersectsRect(__QV_BOX box) const override;
  bool contains(double x, double y) const override;
  bool containsRect(__QV_BOX box) const override;
  void uniteRect(__QV_BOX box) override;
  void unitePath(const IQVOutputPath* path) override;
  void uniteRegion(const IQVOutputRegion* region) override;
  // The whole plane has no finite box and is reported as left 0, right -1, bottom -1, which
  // callers must tell apart from real bounds.
  __QV_BOX bounds() const override;

  const QVPixelRegion& pixels() const { return region_; }

 private:
  QVPixelRegion region_;
};

// bitmap_ may be empty, and the size and pixel accessors then answer 0 or null. The factors and
// values are stored independently of it.
class CSkiaOutputImage : public IQVOutputImage {
 public:
  const QVBitmap* bitmap() const override { return bitmap_.get(); }
  int width() const override { return bitmap_ ? bitmap_->width() : 0; }
  int height() const override { return bitmap_ ? bitmap_->height() : 0; }
  int getPixel(int x, int y, uint8_t out[4]) const override;
  void setPixel(int x, int y, const uint8_t in[4]) override;
  int reservedQueryA() const override { return 1; }
  int reservedQueryC() const override { return 0; }
  void setFactorX(double v) override { factorX_ = v; }
  void setFactorY(double v) override { factorY_ = v; }
  void setValueA(int v) override { valueA_ = v; }
  void setValueB(int v) override { valueB_ = v; }
  double factorX() const override { return factorX_; }
  double factorY() const override { return factorY_; }
  int valueA() const override { return valueA_; }
  int valueB() const override { return valueB_; }
  void* pixels() override { return bitmap_ ? bitmap_->pixels() : nullptr; }
  int byteSize() const override;

 protected:
  // Sole owner of the pixels: pointers from bitmap() and pixels() end with the image. It also
  // makes the class non-copyable, so duplicates come from clone().
  std::unique_ptr<QVBitmap> bitmap_;
  double factorX_ = 1.0;
  double factorY_ = 1.0;
  int valueA_ = 0;
  int valueB_ = 0;
};

class CQVSkiaOutputImage : public CSkiaOutputImage {
 public:
  // Decodes `bytes` (kept alive by the caller during construction only).
  // With bounds-only set only the header is read. With both wanted sizes
  // non-zero the picture is sampled down by header size / wanted size.
  CQVSkiaOutputImage(const void* bytes, int length, int wantedWidth, int wantedHeight, int formatHint,
                     bool boundsOnly);
  IQVOutputImage* clone() const override;
  int reservedQueryB() const override { return 0; }

  // Reads the header only; always 1, with both sizes 0 when it cannot be read.
  static int imageSize(const void* bytes, int length, int* width, int* height, int reserved);

 private:
  // Private, so outside code cannot make an image without going through the decoding constructor.
  CQVSkiaOutputImage() = default;
};
