// Path storage and the geometry the drawing library does not give us in the
// shape we need: flattening, non-anti-aliased rasterising into pixel
// regions (for clips and region objects), point-in-fill tests, and a
// stroker that turns a stroked path into a fillable outline.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/qv_geometry.h"
#include "engine/render/pixel_region.h"

// Element verbs as they are read back from a path.
enum QVPathVerb : int32_t {
  kPathMove = 0,
  kPathLine = 1,
  kPathQuad = 2,
  kPathCubic = 3,
  kPathClose = 4,
  kPathEnd = 5,
};

struct QVPathElement {
  int32_t verb = kPathMove;
  __QV_POS pts[3];  // move/line: pts[0]; quad: control, end; cubic: c1, c2, end
  int pointCount() const;
  const __QV_POS& endPoint() const { return pts[pointCount() - 1]; }
};

// An affine map in doubles: (a*x + c*y + tx, b*x + d*y + ty).
struct QVAffine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

  static QVAffine fromMatrix(const __QV_MATRIX& m);
  static QVAffine translation(double x, double y);
  static QVAffine scaling(double sx, double sy);
  static QVAffine rotation(double radians);
  __QV_POS map(const __QV_POS& p) const;
  // this * other: `other` is applied first.
  QVAffine operator*(const QVAffine& other) const;
  bool isFinite() const;
  bool isInvertible() const;
  bool invert(QVAffine* out) const;
  // No rotation, skew or mirroring.
  bool isAxisAligned() const;
};

// Fill rules: 0 even-odd, 1 non-zero winding.
constexpr int kFillEvenOdd = 0;
constexpr int kFillWinding = 1;

class QVPathData {
 public:
  // A move right after a move replaces it.
  void moveTo(const __QV_POS& p);
  // A segment with no open figure first moves to the start of the last
  // figure (or to the origin in an empty path).
  void lineTo(const __QV_POS& p);
  void quadTo(const __QV_POS& c, const __QV_POS& p);
  void cubicTo(const __QV_POS& c1, const __QV_POS& c2, const __QV_POS& p);
  void close();
  // A closed figure around the box: top left, top right, bottom right,
  // bottom left.
  void addRect(const __QV_BOX& box);
  void clear();

  bool isEmpty() const { return elements_.empty(); }
  bool lastPoint(__QV_POS* out) const;
  const std::vector<QVPathElement>& elements() const { return elements_; }
  // Appends the other path's elements unchanged.
  void append(const QVPathData& other);
  void transform(const QVAffine& m);
  // Bounds of every point, control points included; false for an empty path.
  bool pointBounds(__QV_BOX* out) const;

  int fillRule() const { return fillRule_; }
  void setFillRule(int rule) { fillRule_ = rule; }

 private:
  void injectMoveIfNeeded();

  std::vector<QVPathElement> elements_;
  int fillRule_ = kFillWinding;
  __QV_POS figureStart_;
  bool figureOpen_ = false;
};

struct QVPolyline {
  std::vector<__QV_POS> points;
  bool closed = false;
};

// Curves become straight segments that stay within `tolerance` of them.
// Every figure becomes one polyline (a figure is a move and what follows).
std::vector<QVPolyline> flattenPath(const QVPathData& path, double tolerance);
// Number of straight pieces a curve is cut into for a tolerance (1..1024).
int curveSegmentCount(const QVPathElement& element, const __QV_POS& start, double tolerance);
__QV_POS evalCurve(const QVPathElement& element, const __QV_POS& start, double t);

// The pixels whose centres the path's fill covers (every figure closed),
// mapped through `m` when given, limited to `limit`.
QVPixelRegion rasterizePath(const QVPathData& path, const QVAffine* m, const QVPixelBox& limit);

// Whether the fill covers the point (x, y).
bool fillContains(const QVPathData& path, double x, double y);

enum QVLineCap { kCapButt = 0, kCapRound = 1, kCapSquare = 2 };
enum QVLineJoin { kJoinMiter = 0, kJoinRound = 1, kJoinBevel = 2 };

struct QVStrokeStyle {
  double width = 1.0;  // 0 is a one-pixel hairline
  int cap = kCapButt;
  int join = kJoinMiter;
  double miterLimit = 4.0;
  std::vector<double> dashes;  // empty: solid
  double dashPhase = 0.0;
};

// Dash lengths the stroker and the drawing library both accept: finite,
// non-negative and not all zero. Anything else strokes solid.
bool dashPatternUsable(const std::vector<double>& dashes);

// The area stroking the path covers, as closed figures of one orientation
// to be filled with the non-zero rule.
QVPathData strokeOutline(const QVPathData& path, const QVStrokeStyle& style);
