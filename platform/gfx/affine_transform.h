// pf::gfx::AffineTransform: a 2-D affine map, the matrix
//
//   | a  b  0 |
//   | c  d  0 |
//   | tx ty 1 |
//
// applied to row vectors: x' = a x + c y + tx, y' = b x + d y + ty. A plain
// value, safe to copy between threads.
#pragma once

#include <optional>

#include "platform/core/geometry.h"

namespace pf::gfx {

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Angle in radians; positive turns the x axis towards the y axis (clockwise
  // on a screen whose y grows downwards).
  static AffineTransform makeRotation(double angle);

  // `first` then `second`: applying the result is applying `first` and then
  // `second` to what came out.
  static AffineTransform concat(const AffineTransform& first, const AffineTransform& second);

  // These put the new step before the transform, so the step acts in the
  // transform's own (untransformed) coordinates, as a drawing context does.
  AffineTransform translatedBy(double x, double y) const;
  AffineTransform scaledBy(double sx, double sy) const;
  AffineTransform rotatedBy(double angle) const;

  // Empty when the transform cannot be inverted (its determinant is 0 or not
  // finite).
  std::optional<AffineTransform> inverted() const;
  bool isIdentity() const { return *this == AffineTransform{}; }

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // Sizes are vectors: the translation does not apply.
  Size apply(Size s) const {
    return {a * s.width + c * s.height, b * s.width + d * s.height};
  }
  // The smallest upright rectangle holding the transformed corners.
  Rect apply(const Rect& r) const;

  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace pf::gfx
