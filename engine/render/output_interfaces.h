// The abstract drawing interface of the engine: an output system that draws
// into a caller's pixel buffer, and the objects it hands out (brush, pen,
// path, region, decoded image). Nothing here names the library underneath;
// callers speak in device pixels as doubles and colours as 0xAARRGGBB.
//
// The output system owns its one brush and one pen. Paths, regions and
// images are created through it and deleted by whoever asked for them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/qv_geometry.h"
#include "engine/render/output_types.h"

class IQVOutputPen;
class IQVOutputPath;

class IQVOutputBrush {
 public:
  virtual ~IQVOutputBrush() = default;
  virtual int kind() const = 0;
  virtual QVColor color() const = 0;
  virtual void setColor(QVColor color) = 0;
};

// Cap codes: 1 or 17 square, 2 or 18 round, any other butt. Join codes:
// 0 miter, 1 bevel, 2 round, 3 miter, any other miter. Style 3 is dashed.
class IQVOutputPen {
 public:
  virtual ~IQVOutputPen() = default;
  virtual void setWidth(double width) = 0;
  virtual void setColor(QVColor color) = 0;
  virtual void setStartCap(int code) = 0;
  virtual void setEndCap(int code) = 0;
  virtual void setMiterLimit(double limit) = 0;
  virtual void setJoin(int code) = 0;
  virtual void setDash(const double* pattern, int count, double phase) = 0;
  virtual void setStyle(int style) = 0;
  virtual void setReserved(int value) = 0;
  virtual void setTransform(const __QV_MATRIX* matrix) = 0;
};

class IQVOutputPath {
 public:
  virtual ~IQVOutputPath() = default;
  virtual __QV_POS currentPoint() const = 0;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void quadTo(const __QV_POS& control, const __QV_POS& end) = 0;
  virtual void cubicTo(const __QV_POS& control1, const __QV_POS& control2, const __QV_POS& end) = 0;
  virtual void addRoundRect(const __QV_BOX& box, double rx, double ry, const __QV_MATRIX* matrix) = 0;
  virtual int reset() = 0;
  virtual int startFigure() = 0;
  virtual int closeFigure() = 0;
  virtual void addLine(double x0, double y0, double x1, double y1) = 0;
  virtual void addBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y,
                         double x1, double y1) = 0;
  virtual int addEllipse(double x, double y, double w, double h) = 0;
  virtual int addRect(double x, double y, double w, double h) = 0;
  virtual void rotate(float degrees) = 0;
  virtual void appendPath(const IQVOutputPath* path, int reserved) = 0;
  // 0 even-odd, 1 non-zero winding; other values are ignored.
  virtual void setFillRule(int rule) = 0;
  virtual bool bounds(__QV_BOX* out, double strokeWidth) const = 0;
  virtual IQVOutputPath* clone() const = 0;
  virtual void reverse() = 0;
  virtual void strokeToFill(const IQVOutputPen* pen) = 0;
  virtual int flatten(double tolerance, std::vector<__QV_POS>& points,
                      std::vector<uint32_t>& starts) const = 0;
  virtual int transform(const __QV_MATRIX* matrix) = 0;
  virtual bool snapRectangle() = 0;
  virtual bool containsPoint(double x, double y) const = 0;
  virtual bool strokeContainsPoint(double x, double y, const IQVOutputPen* pen) const = 0;
};

// A set of whole pixels. Boxes are normalised, then every coordinate is
// rounded half away from zero.
class IQVOutputRegion {
 public:
  virtual ~IQVOutputRegion() = default;
  virtual void setInfinite() = 0;
  virtual void intersectRect(__QV_BOX box) = 0;
  virtual void intersectPath(const IQVOutputPath* path) = 0;
  virtual void intersectRegion(const IQVOutputRegion* region) = 0;
  virtual bool intersectsRect(__QV_BOX box) const = 0;
  virtual bool contains(double x, double y) const = 0;
  virtual bool containsRect(__QV_BOX box) const = 0;
  virtual void uniteRect(__QV_BOX box) = 0;
  virtual void unitePath(const IQVOutputPath* path) = 0;
  virtual void uniteRegion(const IQVOutputRegion* region) = 0;
  // Integer bounds; the whole plane gives (0, 0, -1, -1).
  virtual __QV_BOX bounds() const = 0;
};

class QVBitmap;

class IQVOutputImage {
 public:
  virtual ~IQVOutputImage() = default;
  virtual IQVOutputImage* clone() const = 0;
  virtual const QVBitmap* bitmap() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Four bytes in memory order (blue, green, red, alpha); returns alpha.
  // Coordinates outside the bitmap read as zero and write nothing.
  virtual int getPixel(int x, int y, uint8_t out[4]) const = 0;
  virtual void setPixel(int x, int y, const uint8_t in[4]) = 0;
  virtual int reservedQueryA() const = 0;
  virtual int reservedQueryB() const = 0;
  virtual int reservedQueryC() const = 0;
  virtual void setFactorX(double v) = 0;
  virtual void setFactorY(double v) = 0;
  virtual void setValueA(int v) = 0;
  virtual void setValueB(int v) = 0;
  virtual double factorX() const = 0;
  virtual double factorY() const = 0;
  virtual int valueA() const = 0;
  virtual int valueB() const = 0;
  virtual void* pixels() = 0;
  virtual int byteSize() const = 0;
};

// Clip operation codes: 0 replace, 1 intersect, 2 union, 3 exclusive or,
// 4 difference (current minus new), 5 reverse difference; any other intersects.
//
// Render flags: 0x2 filter scaled images, 0x4 anti-alias, 0x8 text mode
// allowed, 0x10 text mode 1, 0x20 text mode 2.
class IQVOutputSystem {
 public:
  virtual ~IQVOutputSystem() = default;
  virtual bool isAvailable() const = 0;
  virtual bool attachSurface(int32_t kind, const __QV_SURFACE* surface, int32_t reserved,
                             const void* extra) = 0;
  virtual bool detachSurface() = 0;
  virtual int reservedA(int value) = 0;
  virtual void reservedB() = 0;
  virtual void getResolution(double* x, double* y) const = 0;
  virtual IQVOutputBrush* brush() = 0;
  virtual IQVOutputPen* pen() = 0;
  virtual void setRenderFlags(int32_t flags) = 0;
  virtual int32_t renderFlags() const = 0;
  virtual int filtersImages() const = 0;
  virtual int antialiases() const = 0;
  virtual int textModeEnabled() const = 0;
  virtual int textMode() const = 0;
  virtual void setGamma(double gamma) = 0;
  virtual double gamma() const = 0;
  virtual const void* surfaceExtra() const = 0;
  virtual IQVOutputPath* createPath(const IQVOutputPath* from) = 0;
  virtual void strokePath(const IQVOutputPath* path) = 0;
  virtual void fillPath(const IQVOutputPath* path) = 0;
  virtual IQVOutputRegion* saveClip() = 0;
  virtual void restoreClip(IQVOutputRegion* saved) = 0;
  virtual void discardClip(IQVOutputRegion* saved) = 0;
  virtual __QV_BOX clipBounds() const = 0;
  virtual void clipPath(const IQVOutputPath* path, int op) = 0;
  virtual void clipRegion(const IQVOutputRegion* region, int op) = 0;
  virtual void clipRect(double left, double top, double right, double bottom, int op) = 0;
  virtual IQVOutputRegion* createRegion() = 0;
  virtual IQVOutputImage* createImage(const void* bytes, int length, int wantedWidth,
                                      int wantedHeight, int formatHint) = 0;
  virtual void releaseImage(IQVOutputImage* image) = 0;
  virtual void drawImageAt(IQVOutputImage* image, const __QV_POS* at, float alpha,
                           const __QV_MATRIX* matrix) = 0;
  virtual void drawImageInRect(IQVOutputImage* image, const __QV_BOX* box, float alpha,
                               const __QV_MATRIX* matrix) = 0;
  virtual void drawGlyph(const __QV_GLYPH_IMAGE* glyph, double x, double y) = 0;
  virtual void fillShading(const __QV_SHADING* shading) = 0;
  virtual void tileImage(IQVOutputImage* image, double tileWidth, double tileHeight,
                         const __QV_POS* origin, const __QV_BOX* area, int mode,
                         const __QV_MATRIX* matrix) = 0;
};

// Makes an output system for a surface (kind 1: a pixel buffer). Returns 0
// with a new, unattached system in *out, which the caller attaches, draws
// with, detaches and deletes; or 7 with none: an unknown kind, a surface
// that cannot be drawn into, a missing pixel buffer are all refusals the
// caller must see.
int createOutputSystem(int32_t kind, const __QV_SURFACE* surface, IQVOutputSystem** out);
