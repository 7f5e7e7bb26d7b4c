// A set of whole pixels: either the whole plane (kept as a flag, since no
// finite box can stand for it) or a finite pixman region. The output system
// keeps its clip in one and the region objects wrap one each.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <vector>

#include "engine/base/qv_geometry.h"

enum class QVRegionOp { Replace = 0, Intersect = 1, Union = 2, Xor = 3, Difference = 4, ReverseDifference = 5 };

// Clip operation codes outside 0..5 intersect.
QVRegionOp regionOpFromCode(int code);

struct QVPixelBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // exclusive
  int32_t bottom = 0;  // exclusive
  bool isEmpty() const { return left >= right || top >= bottom; }
};

class QVPixelRegion {
 public:
  // Finite coordinates are kept inside [-2^29, 2^29] so that widths and
  // heights never overflow 32 bits inside pixman. Only the infinite flag
  // stands for the whole plane.
  static constexpr int32_t kPlaneMin = -(1 << 29);
  static constexpr int32_t kPlaneMax = (1 << 29);

  QVPixelRegion();  // the whole plane
  QVPixelRegion(const QVPixelRegion& other);
  QVPixelRegion& operator=(const QVPixelRegion& other);
  ~QVPixelRegion();

  static QVPixelRegion makeEmpty();
  static QVPixelRegion makeRect(const QVPixelBox& box);
  // Builds a region from boxes that may overlap.
  static QVPixelRegion makeFromBoxes(const std::vector<QVPixelBox>& boxes);

  // A box in doubles: normalised, each coordinate rounded half away from
  // zero and clamped into the finite plane.
  static QVPixelBox roundBox(__QV_BOX box);

  void setInfinite();
  void setEmpty();
  void setRect(const QVPixelBox& box);

  bool isInfinite() const { return infinite_; }
  bool isEmpty() const;
  bool isRect() const;

  void op(const QVPixelRegion& other, QVRegionOp op);
  void intersectBox(const QVPixelBox& box);

  bool contains(int32_t x, int32_t y) const;
  bool containsBox(const QVPixelBox& box) const;
  bool intersectsBox(const QVPixelBox& box) const;
  // False (and nothing written) for the whole plane; an empty region gives
  // an empty box.
  bool bounds(QVPixelBox* out) const;
  // The rectangles of a finite region in y-x band order; empty for the plane.
  std::vector<QVPixelBox> rectangles() const;
  bool operator==(const QVPixelRegion& other) const;

 private:
  // Turns the plane flag into the finite plane box so pixman can combine it.
  void materialize(pixman_region32_t* out) const;
  void collapsePlane();

  bool infinite_ = true;
  pixman_region32_t region_;
};
