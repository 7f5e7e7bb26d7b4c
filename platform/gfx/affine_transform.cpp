/*
 * Builds, composes and inverts 2-D affine maps and finds the bounds of a mapped rectangle. The
 * step methods each make a one-step matrix and pass it to concat as the first operand, so the
 * order of composition is settled there. Results are new values; the transform itself is left
 * unchanged.
 */
#include "platform/gfx/affine_transform.h"

#include <algorithm>
#include <cmath>

namespace pf::gfx {

AffineTransform AffineTransform::makeRotation(double angle) {
  const double cs = std::cos(angle);
  const double sn = std::sin(angle);
  return {cs, sn, -sn, cs, 0, 0};
}

// t1's translation passes through t2's linear part: moving by 10 and then scaling by 2 gives tx =
// 20, the reverse order 10.
AffineTransform AffineTransform::concat(const AffineTransform& t1, const AffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,
          t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,
          t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx,
          t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransform::translatedBy(double x, double y) const {
  return concat(makeTranslation(x, y), *this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const {
  return concat(makeScale(sx, sy), *this);
}

AffineTransform AffineTransform::rotatedBy(double angle) const {
  return concat(makeRotation(angle), *this);
}

std::optional<AffineTransform> AffineTransform::inverted() const {
  const double det = a * d - b * c;
  // NaN is unequal to 0, so only the finite test catches it.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  return AffineTransform{d / det,
                         -b / det,
                         -c / det,
                         a / det,
                         (c * ty - d * tx) / det,
                         (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const {
  // Rotation can make any corner the extreme one, so all four are mapped.
  const Point corners[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                            apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
  double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Point& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return makeRect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace pf::gfx
