/*
 * Holds sets of pixels as pixman regions plus a flag for the infinite plane, which pixman cannot
 * store. While the flag is set the pixman region stays empty, so queries look at the flag before
 * they read the region. Set operations go through op(), which settles the simple cases by the
 * flag; for the others it turns the plane into a large finite box and turns such a box back into
 * the flag afterwards.
 */
#include "engine/render/pixel_region.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t clampCoordinate(double v) {
  // Only NaN differs from itself. It would fail both range tests below and reach the cast, which
  // is undefined for it.
  if (!(v == v)) {
    return 0;
  }
  // Half away from zero, then into the finite plane.
  const double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  // The limits are applied while the value is still a double, because casting one outside the
  // range of int32_t is undefined. Infinities end up on the limits too.
  if (r <= QVPixelRegion::kPlaneMin) return QVPixelRegion::kPlaneMin;
  if (r >= QVPixelRegion::kPlaneMax) return QVPixelRegion::kPlaneMax;
  return static_cast<int32_t>(r);
}

pixman_box32_t toPixman(const QVPixelBox& b) { return {b.left, b.top, b.right, b.bottom}; }

}  // namespace

QVRegionOp regionOpFromCode(int code) {
  switch (code) {
    case 0:
      return QVRegionOp::Replace;
    case 2:
      return QVRegionOp::Union;
    case 3:
      return QVRegionOp::Xor;
    case 4:
      return QVRegionOp::Difference;
    case 5:
      return QVRegionOp::ReverseDifference;
    // Code 1 and unknown codes land here; intersecting can only shrink a set.
    default:
      return QVRegionOp::Intersect;
  }
}

QVPixelRegion::QVPixelRegion() { pixman_region32_init(&region_); }

QVPixelRegion::QVPixelRegion(const QVPixelRegion& other) : infinite_(other.infinite_) {
  pixman_region32_init(&region_);
  pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
}

QVPixelRegion& QVPixelRegion::operator=(const QVPixelRegion& other) {
  if (this != &other) {
    infinite_ = other.infinite_;
    pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
  }
  return *this;
}

QVPixelRegion::~QVPixelRegion() { pixman_region32_fini(&region_); }

QVPixelRegion QVPixelRegion::makeEmpty() {
  QVPixelRegion r;
  r.setEmpty();
  return r;
}

QVPixelRegion QVPixelRegion::makeRect(const QVPixelBox& box) {
  QVPixelRegion r;
  r.setRect(box);
  return r;
}

QVPixelRegion QVPixelRegion::makeFromBoxes(const std::vector<QVPixelBox>& boxes) {
  QVPixelRegion r;
  r.infinite_ = false;
  std::vector<pixman_box32_t> raw;
  raw.reserve(boxes.size());
  for (const auto& b : boxes) {
    if (!b.isEmpty()) raw.push_back(toPixman(b));
  }
  // pixman_region32_init_rects sets up a region from scratch, so the one the constructor made is
  // released first. Each path below must leave the region initialised again, since the destructor
  // finishes it.
  pixman_region32_fini(&r.region_);
  if (raw.empty()) {
    pixman_region32_init(&r.region_);
  } else if (!pixman_region32_init_rects(&r.region_, raw.data(), static_cast<int>(raw.size()))) {
    // Allocation failure inside pixman: an empty set draws nothing rather than everything.
    pixman_region32_init(&r.region_);
  }
  return r;
}

// Each edge is rounded on its own, so boxes that share an edge still share it afterwards. A thin
// box can lose its width: 2.6 to 3.4 becomes 3 to 3.
QVPixelBox QVPixelRegion::roundBox(__QV_BOX box) {
  box.normalize();
  return {clampCoordinate(box.left), clampCoordinate(box.top), clampCoordinate(box.right),
          clampCoordinate(box.bottom)};
}

void QVPixelRegion::setInfinite() {
  infinite_ = true;
  pixman_region32_clear(&region_);
}

void QVPixelRegion::setEmpty() {
  infinite_ = false;
  pixman_region32_clear(&region_);
}

void QVPixelRegion::setRect(const QVPixelBox& box) {
  infinite_ = false;
  pixman_region32_fini(&region_);
  if (box.isEmpty()) {
    pixman_region32_init(&region_);
  } else {
    // pixman wants a size here, not the far corner: left 10 and right 25 pass a width of 15.
    pixman_region32_init_rect(&region_, box.left, box.top,
                              static_cast<unsigned>(box.right - box.left),
                              static_cast<unsigned>(box.bottom - box.top));
  }
}

bool QVPixelRegion::isEmpty() const {
  return !infinite_ && !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&region_));
}

// The infinite plane counts as a rectangle; an empty set, having zero rectangles, does not.
bool QVPixelRegion::isRect() const {
  return infinite_ || pixman_region32_n_rects(const_cast<pixman_region32_t*>(&region_)) == 1;
}

// Initialises `out` itself, so the caller passes a raw struct and must finish it later.
void QVPixelRegion::materialize(pixman_region32_t* out) const {
  if (infinite_) {
    pixman_region32_init_rect(out, kPlaneMin, kPlaneMin, static_cast<unsigned>(kPlaneMax - kPlaneMin),
                              static_cast<unsigned>(kPlaneMax - kPlaneMin));
  } else {
    pixman_region32_init(out);
    pixman_region32_copy(out, const_cast<pixman_region32_t*>(&region_));
  }
}

// Undoes what materialize() does to the plane: the plane minus an empty set comes out as the full
// finite box and becomes infinite again here.
void QVPixelRegion::collapsePlane() {
  if (infinite_) return;
  if (pixman_region32_n_rects(&region_) != 1) return;
  const pixman_box32_t* e = pixman_region32_extents(&region_);
  if (e->x1 == kPlaneMin && e->y1 == kPlaneMin && e->x2 == kPlaneMax && e->y2 == kPlaneMax) {
    setInfinite();
  }
}

void QVPixelRegion::op(const QVPixelRegion& other, QVRegionOp op) {
  switch (op) {
    case QVRegionOp::Replace:
      *this = other;
      return;
    case QVRegionOp::Intersect:
      // The plane is neutral for intersection, so when one side is infinite the result is the
      // other side.
      if (other.infinite_) return;
      if (infinite_) {
        *this = other;
        return;
      }
      pixman_region32_intersect(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
      return;
    case QVRegionOp::Union:
      if (infinite_) return;
      if (other.infinite_) {
        setInfinite();
        return;
      }
      pixman_region32_union(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
      collapsePlane();
      return;
    default:
      break;
  }
  // Exclusive or and the differences need both sides finite.
  pixman_region32_t a;
  pixman_region32_t b;
  // Working on copies lets `other` be this same object, since region_ is not written until the
  // result is complete.
  materialize(&a);
  other.materialize(&b);
  pixman_region32_t result;
  pixman_region32_init(&result);
  if (op == QVRegionOp::Difference) {
    pixman_region32_subtract(&result, &a, &b);
  } else if (op == QVRegionOp::ReverseDifference) {
    pixman_region32_subtract(&result, &b, &a);
  } else {
    // Exclusive or is the union of both differences. With a spanning 0 to 10 and b 5 to 15 on one
    // axis, ab is 0 to 5 and ba is 10 to 15.
    pixman_region32_t ab;
    pixman_region32_t ba;
    pixman_region32_init(&ab);
    pixman_region32_init(&ba);
    pixman_region32_subtract(&ab, &a, &b);
    pixman_region32_subtract(&ba, &b, &a);
    pixman_region32_union(&result, &ab, &ba);
    pixman_region32_fini(&ab);
    pixman_region32_fini(&ba);
  }
  // The flag must be dropped before collapsePlane(), which returns at once while it is set.
  infinite_ = false;
  pixman_region32_copy(&region_, &result);
  pixman_region32_fini(&result);
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  collapsePlane();
}

void QVPixelRegion::intersectBox(const QVPixelBox& box) { op(makeRect(box), QVRegionOp::Intersect); }

// Right and bottom edges are outside: a box from 0 to 10 contains x = 9 but not x = 10.
bool QVPixelRegion::contains(int32_t x, int32_t y) const {
  if (infinite_) return true;
  return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&region_), x, y, nullptr) != 0;
}

// True only if the whole box is covered; a partial overlap counts in intersectsBox() instead. An
// empty box gives false in both, even on the infinite plane.
bool QVPixelRegion::containsBox(const QVPixelBox& box) const {
  if (box.isEmpty()) return false;
  if (infinite_) return true;
  pixman_box32_t b = toPixman(box);
  return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&region_), &b) ==
         PIXMAN_REGION_IN;
}

bool QVPixelRegion::intersectsBox(const QVPixelBox& box) const {
  if (box.isEmpty()) return false;
  if (infinite_) return true;
  pixman_box32_t b = toPixman(box);
  return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&region_), &b) !=
         PIXMAN_REGION_OUT;
}

// False means the set has no finite bounds, and `out` is then left untouched. An empty set does
// succeed, with a default box.
bool QVPixelRegion::bounds(QVPixelBox* out) const {
  if (infinite_) return false;
  if (isEmpty()) {
    *out = {};
    return true;
  }
  const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(&region_));
  *out = {e->x1, e->y1, e->x2, e->y2};
  return true;
}

std::vector<QVPixelBox> QVPixelRegion::rectangles() const {
  std::vector<QVPixelBox> out;
  // The infinite plane gives the same empty list as an empty set; isEmpty() tells them apart.
  if (infinite_) return out;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region_), &n);
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  }
  return out;
}

// A finite region never equals the infinite plane, even when it spans kPlaneMin to kPlaneMax, so
// collapsePlane() matters for comparing results of op().
bool QVPixelRegion::operator==(const QVPixelRegion& other) const {
  if (infinite_ || other.infinite_) return infinite_ == other.infinite_;
  return pixman_region32_equal(const_cast<pixman_region32_t*>(&region_),
                               const_cast<pixman_region32_t*>(&other.region_)) != 0;
}
