// The engine's geometric records, in page pixels with y growing downwards,
// and the few geometry rules that drawing and layout share.
#pragma once

#include <cmath>

struct __QV_BOX {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  double width() const { return right - left; }
  double height() const { return bottom - top; }

  // Puts each pair in order: left <= right and top <= bottom.
  void normalize() {
    if (left > right) {
      const double t = left;
      left = right;
      right = t;
    }
    if (top > bottom) {
      const double t = top;
      top = bottom;
      bottom = t;
    }
  }

  // Moves every edge onto a whole pixel. A pair that rounds to one value is
  // widened to one pixel around its midpoint, so a hairline still covers a
  // pixel instead of vanishing.
  void snapToPixels() {
    snapPair(left, right);
    snapPair(top, bottom);
  }

 private:
  static double roundHalfAway(double v) {
    return std::trunc(v >= 0.0 ? v + 0.5001 : v - 0.5001);
  }

  static void snapPair(double& low, double& high) {
    const double a = roundHalfAway(low);
    const double b = roundHalfAway(high);
    if (a != b) {
      low = a;
      high = b;
      return;
    }
    double mid = (low + high) / 2.0 + 0.0001;
    if (mid < 0.0) {
      mid -= 1.0;
    }
    const double m = std::trunc(mid);
    // The edge that was the smaller one before rounding takes m.
    if (low <= high) {
      low = m;
      high = m + 1.0;
    } else {
      high = m;
      low = m + 1.0;
    }
  }
};

struct __QV_POS {
  double x = 0.0;
  double y = 0.0;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct __QV_MATRIX {
  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float tx = 0.0f;
  float ty = 0.0f;

  // True when the matrix rotates, skews or mirrors; false for a pure scale
  // and translation, which drawing can take as an axis-aligned rectangle.
  bool isGeneral() const {
    const auto nearZero = [](float v) { return v > -0.0001f && v < 0.0001f; };
    return !nearZero(b) || !nearZero(c) || a < 0.0f || d < 0.0f;
  }

  // True when the matrix leaves every point where it is (within 0.0001), so
  // drawing can skip the transform.
  bool IsDefaultMatrix() const {
    const auto nearZero = [](float v) { return v > -0.0001f && v < 0.0001f; };
    return std::fabs(a - 1.0f) <= 0.0001f && std::fabs(d - 1.0f) <= 0.0001f && nearZero(b) && nearZero(c) &&
           nearZero(tx) && nearZero(ty);
  }
};

// The angle in radians from u to v, in [-pi, pi]: negative when v lies
// clockwise of u in y-up terms (the cross product u.x*v.y - u.y*v.x is
// negative). 0 when either vector has no length.
inline double vectorAngle(const __QV_POS& u, const __QV_POS& v) {
  const double lengths = (u.x * u.x + u.y * u.y) * (v.x * v.x + v.y * v.y);
  if (!(lengths > 0.0)) {
    return 0.0;
  }
  double cosine = (u.x * v.x + u.y * v.y) / std::sqrt(lengths);
  // Rounding can push the quotient a hair outside [-1, 1], where acos gives NaN.
  if (cosine > 1.0) cosine = 1.0;
  if (cosine < -1.0) cosine = -1.0;
  const double angle = std::acos(cosine);
  return (u.x * v.y - u.y * v.x) < 0.0 ? -angle : angle;
}
