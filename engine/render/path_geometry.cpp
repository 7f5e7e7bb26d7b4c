/*
 * Holds path outlines and turns them into pixels, hit tests and stroke outlines without a drawing
 * library. Curves are first flattened into polylines. For filling, these become directed edges
 * that rasterizePath scans row by row into boxes, and fillContains counts the same kind of edges
 * for one point. For stroking, strokeOutline optionally cuts the polylines into dashes and lets
 * Stroker cover them with overlapping polygons, giving a new path that must be filled with the
 * winding rule.
 */
#include "engine/render/path_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Stroking and dashing stop adding pieces past this many, so a hostile
// pattern (tiny dashes over a long path) costs bounded time and memory.
constexpr size_t kMaxStrokePieces = 200000;
// Rows a single rasterisation may walk.
constexpr int64_t kMaxRasterRows = int64_t{1} << 22;

bool finitePoint(const __QV_POS& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

__QV_POS lerp(const __QV_POS& a, const __QV_POS& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

double length(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace

// A close also reports 1 although it has no point of its own, so loops over points have to skip
// closes themselves, as transform and pointBounds do.
int QVPathElement::pointCount() const {
  switch (verb) {
    case kPathQuad:
      return 2;
    case kPathCubic:
      return 3;
    default:
      return 1;
  }
}

// ---- QVAffine ----

QVAffine QVAffine::fromMatrix(const __QV_MATRIX& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

QVAffine QVAffine::translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

QVAffine QVAffine::scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

// The angle is in radians and (1, 0) maps to (cos r, sin r). With y pointing down, a positive
// angle turns clockwise on screen.
QVAffine QVAffine::rotation(double r) {
  const double cs = std::cos(r);
  const double sn = std::sin(r);
  return {cs, sn, -sn, cs, 0, 0};
}

__QV_POS QVAffine::map(const __QV_POS& p) const {
  return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

// The product applies o first and this transform second. translation(10, 0) * scaling(2, 2) maps x
// = 3 to 16, while the reverse order gives 26.
QVAffine QVAffine::operator*(const QVAffine& o) const {
  QVAffine r;
  r.a = a * o.a + c * o.b;
  r.b = b * o.a + d * o.b;
  r.c = a * o.c + c * o.d;
  r.d = b * o.c + d * o.d;
  r.tx = a * o.tx + c * o.ty + tx;
  r.ty = b * o.tx + d * o.ty + ty;
  return r;
}

bool QVAffine::isFinite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(tx) && std::isfinite(ty);
}

// The limit on the determinant is absolute, so a very small but regular scale counts as singular
// too: 1e-7 on both axes gives 1e-14.
bool QVAffine::isInvertible() const {
  const double det = a * d - b * c;
  return isFinite() && std::isfinite(det) && std::fabs(det) > 1e-12;
}

// On failure out is left untouched. The result is built in a local, so out may point at this same
// object.
bool QVAffine::invert(QVAffine* out) const {
  if (!isInvertible()) return false;
  const double det = a * d - b * c;
  QVAffine r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  // The inverse has to move the old translation back to the origin, so its offset is the already
  // inverted linear part applied to (tx, ty) and negated.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  *out = r;
  return true;
}

// True only for positive scales with a translation. Mirroring and quarter turns give false even
// though they keep rectangles upright.
bool QVAffine::isAxisAligned() const { return b == 0.0 && c == 0.0 && a > 0.0 && d > 0.0; }

// ---- QVPathData ----

void QVPathData::moveTo(const __QV_POS& p) {
  // A move right after a move replaces it, so repeated moves leave no empty figures behind.
  if (!elements_.empty() && elements_.back().verb == kPathMove) {
    elements_.back().pts[0] = p;
  } else {
    QVPathElement e;
    e.verb = kPathMove;
    e.pts[0] = p;
    elements_.push_back(e);
  }
  figureStart_ = p;
  figureOpen_ = true;
}

// Drawing after a close continues from the start of the closed figure, and a new figure needs its
// own move because flattenPath begins a new polyline there. Without it the next line would be
// added to the figure already closed.
void QVPathData::injectMoveIfNeeded() {
  if (!figureOpen_) {
    moveTo(elements_.empty() ? __QV_POS{} : figureStart_);
  }
}

void QVPathData::lineTo(const __QV_POS& p) {
  injectMoveIfNeeded();
  QVPathElement e;
  e.verb = kPathLine;
  e.pts[0] = p;
  elements_.push_back(e);
}

void QVPathData::quadTo(const __QV_POS& c, const __QV_POS& p) {
  injectMoveIfNeeded();
  QVPathElement e;
  e.verb = kPathQuad;
  e.pts[0] = c;
  e.pts[1] = p;
  elements_.push_back(e);
}

void QVPathData::cubicTo(const __QV_POS& c1, const __QV_POS& c2, const __QV_POS& p) {
  injectMoveIfNeeded();
  QVPathElement e;
  e.verb = kPathCubic;
  e.pts[0] = c1;
  e.pts[1] = c2;
  e.pts[2] = p;
  elements_.push_back(e);
}

// Right along the top, down, back left, then closed. A box with one pair of sides swapped runs the
// other way round, which matters under the winding rule when it overlaps other figures.
void QVPathData::addRect(const __QV_BOX& box) {
  moveTo({box.left, box.top});
  lineTo({box.right, box.top});
  lineTo({box.right, box.bottom});
  lineTo({box.left, box.bottom});
  close();
}

void QVPathData::close() {
  // Closing an empty figure or closing twice adds nothing.
  if (elements_.empty() || elements_.back().verb == kPathClose || elements_.back().verb == kPathMove) {
    if (!elements_.empty() && elements_.back().verb == kPathMove) {
      // A lone move closed: the figure holds nothing to close.
      figureOpen_ = false;
    }
    return;
  }
  QVPathElement e;
  e.verb = kPathClose;
  elements_.push_back(e);
  figureOpen_ = false;
}

// The fill rule is not reset here.
void QVPathData::clear() {
  elements_.clear();
  figureStart_ = {};
  figureOpen_ = false;
}

// Skips closes, so after addRect the answer is the left bottom corner, the last point drawn, and
// not the figure's start. With no points, out is left as it was.
bool QVPathData::lastPoint(__QV_POS* out) const {
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
    if (it->verb != kPathClose) {
      *out = it->endPoint();
      return true;
    }
  }
  return false;
}

void QVPathData::append(const QVPathData& other) {
  // Adding to the vector while iterating over it would invalidate the iterators, so appending a
  // path to itself goes through a copy.
  if (&other == this) {
    const QVPathData copy = other;
    append(copy);
    return;
  }
  for (const auto& e : other.elements_) {
    elements_.push_back(e);
  }
  // Takes over the other path's open figure, so a following lineTo continues from there. An empty
  // path changes nothing, and the fill rule stays that of this path.
  if (!other.elements_.empty()) {
    figureStart_ = other.figureStart_;
    figureOpen_ = other.figureOpen_;
  }
}

void QVPathData::transform(const QVAffine& m) {
  for (auto& e : elements_) {
    for (int i = 0; i < e.pointCount(); ++i) {
      if (e.verb != kPathClose) e.pts[i] = m.map(e.pts[i]);
    }
  }
  // The remembered start has to move with the points, or a line after a close would resume at the
  // untransformed place.
  figureStart_ = m.map(figureStart_);
}

// Bounds the control points, so the box may be larger than the curve: a quadratic from (0, 0) over
// (5, 10) to (10, 0) reports bottom 10 though it only reaches 5. A lone move counts as a point.
bool QVPathData::pointBounds(__QV_BOX* out) const {
  bool any = false;
  __QV_BOX b;
  for (const auto& e : elements_) {
    if (e.verb == kPathClose) continue;
    for (int i = 0; i < e.pointCount(); ++i) {
      const __QV_POS& p = e.pts[i];
      if (!any) {
        b = {p.x, p.y, p.x, p.y};
        any = true;
      } else {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
      }
    }
  }
  if (any) *out = b;
  return any;
}

// ---- flattening ----

int curveSegmentCount(const QVPathElement& e, const __QV_POS& s, double tolerance) {
  // Written as a negation so that NaN is replaced along with zero and negative values.
  if (!(tolerance > 1e-4)) tolerance = 1e-4;
  double deviation = 0.0;
  if (e.verb == kPathQuad) {
    const double dx = s.x - 2 * e.pts[0].x + e.pts[1].x;
    const double dy = s.y - 2 * e.pts[0].y + e.pts[1].y;
    // The greatest distance of a quadratic from its chord. Cutting it into n equal parts divides
    // this by n squared, hence the square root below: a deviation of 50 at tolerance 0.1 gives the
    // root of 500, rounded up to 23 segments.
    deviation = length(dx, dy) / 4.0;
  } else if (e.verb == kPathCubic) {
    const double d1 = length(s.x - 2 * e.pts[0].x + e.pts[1].x, s.y - 2 * e.pts[0].y + e.pts[1].y);
    const double d2 = length(e.pts[0].x - 2 * e.pts[1].x + e.pts[2].x,
                             e.pts[0].y - 2 * e.pts[1].y + e.pts[2].y);
    // An upper bound for a cubic: an eighth of its largest second derivative, which is six times
    // the larger of these differences.
    deviation = 0.75 * std::max(d1, d2);
  } else {
    return 1;
  }
  const double n = std::ceil(std::sqrt(deviation / tolerance));
  if (!(n >= 1.0)) return 1;  // also catches NaN
  return n > 1024.0 ? 1024 : static_cast<int>(n);
}

// Repeated interpolation between the control points, with s as the start point that the element
// itself does not store. A line or move gives its own point whatever t is.
__QV_POS evalCurve(const QVPathElement& e, const __QV_POS& s, double t) {
  if (e.verb == kPathQuad) {
    const __QV_POS a = lerp(s, e.pts[0], t);
    const __QV_POS b = lerp(e.pts[0], e.pts[1], t);
    return lerp(a, b, t);
  }
  if (e.verb == kPathCubic) {
    const __QV_POS a = lerp(s, e.pts[0], t);
    const __QV_POS b = lerp(e.pts[0], e.pts[1], t);
    const __QV_POS c = lerp(e.pts[1], e.pts[2], t);
    const __QV_POS ab = lerp(a, b, t);
    const __QV_POS bc = lerp(b, c, t);
    return lerp(ab, bc, t);
  }
  return e.pts[0];
}

// Closing is recorded as a flag and the first point is not repeated, so users of a closed polyline
// add the last side themselves.
std::vector<QVPolyline> flattenPath(const QVPathData& path, double tolerance) {
  std::vector<QVPolyline> out;
  __QV_POS current;
  for (const auto& e : path.elements()) {
    switch (e.verb) {
      case kPathMove:
        out.push_back({});
        out.back().points.push_back(e.pts[0]);
        current = e.pts[0];
        break;
      case kPathLine:
        if (out.empty()) out.push_back({{current}, false});
        out.back().points.push_back(e.pts[0]);
        current = e.pts[0];
        break;
      case kPathQuad:
      case kPathCubic: {
        if (out.empty()) out.push_back({{current}, false});
        const int n = curveSegmentCount(e, current, tolerance);
        // Only inner points are evaluated. The end point is copied exactly below, so the next
        // element starts on the very same coordinates with no rounding gap.
        for (int i = 1; i < n; ++i) {
          out.back().points.push_back(evalCurve(e, current, static_cast<double>(i) / n));
        }
        out.back().points.push_back(e.endPoint());
        current = e.endPoint();
        break;
      }
      case kPathClose:
        if (!out.empty()) {
          out.back().closed = true;
          current = out.back().points.front();
        }
        break;
      default:
        break;
    }
  }
  return out;
}

// ---- rasterising ----

namespace {

// Infinities become 1e12 here, but NaN passes through std::clamp unchanged, so buildEdges still
// has to test for finite points afterwards.
__QV_POS clampPoint(const __QV_POS& p) {
  constexpr double kFar = 1e12;
  return {std::clamp(p.x, -kFar, kFar), std::clamp(p.y, -kFar, kFar)};
}

// An edge covers y0 up to but not including y1, so a scan line through a shared vertex meets only
// one of two edges that continue in the same direction.
struct Edge {
  double x0, y0, x1, y1;  // y0 < y1
  int direction;          // +1 downwards in the original figure, -1 upwards
};

// Horizontal sides are dropped because a scan line cannot cross them, and this also keeps the
// later division by y1 - y0 away from zero. A two-point line yields two opposite edges that
// enclose nothing.
std::vector<Edge> buildEdges(const std::vector<QVPolyline>& lines) {
  std::vector<Edge> edges;
  for (const auto& line : lines) {
    const size_t n = line.points.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      // Every figure is filled closed. Coordinates far beyond any pixel we
      // rasterise are pulled in so the arithmetic below stays finite.
      const __QV_POS p = clampPoint(line.points[i]);
      const __QV_POS q = clampPoint(line.points[(i + 1) % n]);
      if (!finitePoint(p) || !finitePoint(q) || p.y == q.y) continue;
      if (p.y < q.y) {
        edges.push_back({p.x, p.y, q.x, q.y, 1});
      } else {
        edges.push_back({q.x, q.y, p.x, p.y, -1});
      }
    }
  }
  return edges;
}

// Testing the lowest bit also works for negative windings, so -1 is odd. A winding of 2 is inside
// under the winding rule and outside under even-odd.
bool insideByRule(int winding, int rule) {
  return rule == kFillEvenOdd ? (winding & 1) != 0 : winding != 0;
}

}  // namespace

QVPixelRegion rasterizePath(const QVPathData& path, const QVAffine* m, const QVPixelBox& limit) {
  QVPathData mapped = path;
  // Mapped before flattening, so that the tolerance of 0.1 is in target pixels however large the
  // scale is. A null matrix means the path is in pixels already.
  if (m != nullptr) mapped.transform(*m);
  std::vector<Edge> edges = buildEdges(flattenPath(mapped, 0.1));
  if (edges.empty() || limit.isEmpty()) return QVPixelRegion::makeEmpty();

  double minY = edges[0].y0;
  double maxY = edges[0].y1;
  for (const auto& e : edges) {
    minY = std::min(minY, e.y0);
    maxY = std::max(maxY, e.y1);
  }
  // Row r is sampled at its centre r + 0.5.
  const auto clampRow = [&limit](double v) {
    // Clamped as a double before the cast, since coordinates can be as large as 1e12. With both
    // ends inside the limit, the later casts to int32_t fit as well.
    return static_cast<int64_t>(std::clamp<double>(v, limit.top, limit.bottom));
  };
  const int64_t firstRow = clampRow(std::floor(minY - 0.5));
  int64_t endRow = clampRow(std::ceil(maxY + 0.5));
  if (endRow - firstRow > kMaxRasterRows) endRow = firstRow + kMaxRasterRows;
  if (firstRow >= endRow) return QVPixelRegion::makeEmpty();

  // Sorted by top so that nextEdge only moves forward. The active list points into this vector, so
  // it must not be resized or reordered from here on.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<const Edge*> active;
  size_t nextEdge = 0;
  std::vector<std::pair<double, int>> crossings;
  std::vector<std::pair<int32_t, int32_t>> spans;
  std::vector<std::pair<int32_t, int32_t>> previousSpans;
  std::vector<QVPixelBox> boxes;
  int64_t bandTop = firstRow;

  // Emits one box per span of the finished band. It reads previousSpans and bandTop, so it has to
  // run before either is replaced.
  auto flushBand = [&](int64_t bandEnd) {
    for (const auto& s : previousSpans) {
      boxes.push_back({s.first, static_cast<int32_t>(bandTop), s.second, static_cast<int32_t>(bandEnd)});
    }
  };

  for (int64_t row = firstRow; row < endRow; ++row) {
    const double yc = static_cast<double>(row) + 0.5;
    // An edge joins once its top is at or above the row centre, and the removal below drops it
    // when its bottom is. Edges lying wholly between two centres come and go without a crossing.
    while (nextEdge < edges.size() && edges[nextEdge].y0 <= yc) {
      active.push_back(&edges[nextEdge]);
      ++nextEdge;
    }
    active.erase(std::remove_if(active.begin(), active.end(), [yc](const Edge* e) { return e->y1 <= yc; }),
                 active.end());
    crossings.clear();
    for (const Edge* e : active) {
      if (e->y0 <= yc && yc < e->y1) {
        const double t = (yc - e->y0) / (e->y1 - e->y0);
        crossings.emplace_back(e->x0 + (e->x1 - e->x0) * t, e->direction);
      }
    }
    // Crossings must run from left to right, since the winding is summed along the row.
    std::sort(crossings.begin(), crossings.end());
    spans.clear();
    int winding = 0;
    for (size_t i = 0; i < crossings.size(); ++i) {
      const bool wasInside = insideByRule(winding, mapped.fillRule());
      winding += crossings[i].second;
      const bool isInside = insideByRule(winding, mapped.fillRule());
      if (!wasInside && isInside) {
        spans.emplace_back(0, 0);
        // A pixel belongs to the span when its centre does. Crossings at 10 and 20 give ceil(9.5)
        // = 10 and ceil(19.5) = 20, so pixels 10 to 19; a crossing at 10.6 starts at pixel 11.
        spans.back().first = static_cast<int32_t>(
            std::clamp<double>(std::ceil(crossings[i].first - 0.5), limit.left, limit.right));
      } else if (wasInside && !isInside && !spans.empty()) {
        spans.back().second = static_cast<int32_t>(
            std::clamp<double>(std::ceil(crossings[i].first - 0.5), limit.left, limit.right));
        // A sliver that contains no pixel centre leaves no span.
        if (spans.back().second <= spans.back().first) spans.pop_back();
      }
    }
    // Rows with equal spans are merged into one band, so an upright rectangle becomes a single box
    // rather than one per row.
    if (spans != previousSpans) {
      flushBand(row);
      previousSpans = spans;
      bandTop = row;
    }
  }
  // The last band has no following change to end it.
  flushBand(endRow);
  return QVPixelRegion::makeFromBoxes(boxes);
}

// Sums the directions of edges lying left of the point on its own row. For a rectangle from 0 to
// 10 and the point (5, 5), only the left side counts, giving -1, which is inside. A point that is
// not finite is outside.
bool fillContains(const QVPathData& path, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const std::vector<Edge> edges = buildEdges(flattenPath(path, 0.05));
  int winding = 0;
  for (const auto& e : edges) {
    if (e.y0 <= y && y < e.y1) {
      const double t = (y - e.y0) / (e.y1 - e.y0);
      if (e.x0 + (e.x1 - e.x0) * t < x) winding += e.direction;
    }
  }
  return insideByRule(winding, path.fillRule());
}

// ---- stroking ----

bool dashPatternUsable(const std::vector<double>& dashes) {
  // A sum above zero is required because dashPolyline takes the phase modulo the sum and needs the
  // pattern to advance. Single zero entries are allowed.
  if (dashes.empty()) return false;
  double sum = 0.0;
  for (double d : dashes) {
    if (!std::isfinite(d) || d < 0.0) return false;
    sum += d;
  }
  return sum > 0.0 && std::isfinite(sum);
}

namespace {

// Covers a line with separate polygons for segments, joins and caps, which may overlap freely
// because they all wind the same way. It keeps a reference to the style, which must outlive it.
class Stroker {
 public:
  // A width of zero or less, or NaN, is stroked as 1.
  explicit Stroker(const QVStrokeStyle& style)
      : style_(style), half_((style.width > 0.0 ? style.width : 1.0) / 2.0) {}

  void strokePolyline(const std::vector<__QV_POS>& input, bool closed) {
    std::vector<__QV_POS> pts;
    for (const auto& p : input) {
      if (!finitePoint(p)) continue;
      // Dropping repeated points leaves segments of non-zero length, which the division for square
      // caps below relies on.
      if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
    }
    if (closed && pts.size() > 2 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) {
      pts.pop_back();
    }
    if (pts.size() == 1) {
      // A figure of zero length shows only through its caps.
      if (input.size() >= 2) dot(pts[0]);
      return;
    }
    if (pts.empty()) return;
    const size_t n = pts.size();
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments && !full(); ++i) {
      __QV_POS p = pts[i];
      __QV_POS q = pts[(i + 1) % n];
      // Square caps lengthen the first and last segments by half the width. With a single segment
      // both ends move.
      if (!closed && style_.cap == kCapSquare) {
        const double len = length(q.x - p.x, q.y - p.y);
        const double ux = (q.x - p.x) / len;
        const double uy = (q.y - p.y) / len;
        if (i == 0) p = {p.x - ux * half_, p.y - uy * half_};
        if (i == segments - 1) q = {q.x + ux * half_, q.y + uy * half_};
      }
      segment(p, q);
    }
    // An open line is joined only at its inner points. Adding n before subtracting 1 in the loop
    // keeps the unsigned index from wrapping at 0.
    const size_t firstJoin = closed ? 0 : 1;
    const size_t endJoin = closed ? n : n - 1;
    for (size_t i = firstJoin; i < endJoin && !full(); ++i) {
      join(pts[(i + n - 1) % n], pts[i], pts[(i + 1) % n]);
    }
    if (!closed && style_.cap == kCapRound) {
      circle(pts.front());
      circle(pts.back());
    }
  }

  QVPathData take() {
    // Overlapping pieces add up to windings such as 2, which even-odd filling would show as holes.
    out_.setFillRule(kFillWinding);
    return out_;
  }
  bool full() const { return pieces_ >= kMaxStrokePieces; }

 private:
  void polygon(std::vector<__QV_POS> pts) {
    if (pts.size() < 3 || full()) return;
    double area = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const __QV_POS& a = pts[i];
      const __QV_POS& b = pts[(i + 1) % pts.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area == 0.0) return;
    // The sign of the area gives the direction, and negative polygons are reversed. Pieces of
    // opposite direction would cancel to 0 where they overlap and leave gaps.
    if (area < 0.0) std::reverse(pts.begin(), pts.end());
    out_.moveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) out_.lineTo(pts[i]);
    out_.close();
    ++pieces_;
  }

  void segment(const __QV_POS& p, const __QV_POS& q) {
    const double len = length(q.x - p.x, q.y - p.y);
    if (!(len > 0.0)) return;
    // The vector (nx, ny) is the segment's normal, half a width long. From (10, 5.5) to (70, 5.5)
    // at width 1 it is 0.5 down, so the piece spans y from 5 to 6.
    const double nx = -(q.y - p.y) / len * half_;
    const double ny = (q.x - p.x) / len * half_;
    polygon({{p.x + nx, p.y + ny}, {q.x + nx, q.y + ny}, {q.x - nx, q.y - ny}, {p.x - nx, p.y - ny}});
  }

  void circle(const __QV_POS& c) {
    // About one side per unit of width, between 8 and 64: a width of 20 gives 20 sides, a width of
    // 3 gives 8.
    const int steps = std::clamp(static_cast<int>(std::ceil(half_ * 2.0)), 8, 64);
    std::vector<__QV_POS> pts;
    for (int i = 0; i < steps; ++i) {
      const double a = 2.0 * kPi * i / steps;
      pts.push_back({c.x + half_ * std::cos(a), c.y + half_ * std::sin(a)});
    }
    polygon(pts);
  }

  // There is no direction to follow, so the square is upright, and a cap that is neither round nor
  // square draws nothing.
  void dot(const __QV_POS& c) {
    if (style_.cap == kCapRound) {
      circle(c);
    } else if (style_.cap == kCapSquare) {
      polygon({{c.x - half_, c.y - half_}, {c.x + half_, c.y - half_}, {c.x + half_, c.y + half_},
               {c.x - half_, c.y + half_}});
    }
  }

  // Fills the wedge that two segments leave open on the outside of a turn. cross gives the side of
  // the turn and dot the cosine of its angle.
  void join(const __QV_POS& prev, const __QV_POS& v, const __QV_POS& next) {
    const double l0 = length(v.x - prev.x, v.y - prev.y);
    const double l1 = length(next.x - v.x, next.y - v.y);
    if (!(l0 > 0.0) || !(l1 > 0.0)) return;
    const double u0x = (v.x - prev.x) / l0, u0y = (v.y - prev.y) / l0;
    const double u1x = (next.x - v.x) / l1, u1y = (next.y - v.y) / l1;
    const double cross = u0x * u1y - u0y * u1x;
    const double dot = u0x * u1x + u0y * u1y;
    // Needs dot as well, because a line turning straight back also has a cross product near 0 but
    // still wants a join.
    if (std::fabs(cross) < 1e-9 && dot > 0.0) return;  // straight on
    if (style_.join == kJoinRound) {
      circle(v);
      return;
    }
    const double s = cross > 0.0 ? -1.0 : 1.0;  // the outer side of the turn
    // a and b are the outer corners of the two segments at v. Turning from (1, 0) to (0, 1) gives
    // s = -1, so a lies half a width above v and b half a width to its right.
    const __QV_POS a{v.x + s * -u0y * half_, v.y + s * u0x * half_};
    const __QV_POS b{v.x + s * -u1y * half_, v.y + s * u1x * half_};
    if (style_.join == kJoinMiter && dot > -1.0 + 1e-9) {
      // Miter length over stroke width is 1 / sin(theta / 2), theta the
      // angle between the segments; cos(phi / 2) below is that sine.
      const double cosHalf = std::sqrt((1.0 + dot) / 2.0);
      // A right angle has dot 0 and a ratio of about 1.41. Sharper turns raise it, and past the
      // limit the join falls through to the bevel below.
      if (cosHalf > 0.0 && 1.0 / cosHalf <= style_.miterLimit) {
        // The tip lies along the sum of both normals at half_ / cosHalf from v. In the right-angle
        // turn above, that is half a width up and half a width to the right.
        double mx = -u0y - u1y;
        double my = u0x + u1x;
        const double ml = length(mx, my);
        if (ml > 0.0) {
          mx = mx / ml * half_ / cosHalf * s;
          my = my / ml * half_ / cosHalf * s;
          polygon({v, a, {v.x + mx, v.y + my}, b});
          return;
        }
      }
    }
    polygon({v, a, b});
  }

  const QVStrokeStyle& style_;
  double half_;
  QVPathData out_;
  size_t pieces_ = 0;
};

// Cuts a polyline into its dashes.
void dashPolyline(const QVPolyline& line, const std::vector<double>& pattern, double phase,
                  std::vector<QVPolyline>& out, size_t& budget) {
  std::vector<__QV_POS> pts = line.points;
  // A closed line is walked back to its start, and the dashes cut from it are open lines with caps
  // of their own.
  if (line.closed && !pts.empty()) pts.push_back(pts.front());
  if (pts.size() < 2) return;
  double total = 0.0;
  for (double d : pattern) total += d;
  // fmod keeps the sign of the phase, so a negative remainder is moved up into the range of one
  // pattern.
  double offset = std::fmod(phase, total);
  if (offset < 0.0) offset += total;
  size_t index = 0;
  // Finds the entry the phase falls in: with 6, 6 and phase 8 it is the second entry with 2 used
  // up, so the line starts with a gap of 4. Stopping at offset 0 keeps a leading zero-length dash
  // from being skipped.
  while (offset >= pattern[index] && offset > 0.0) {
    offset -= pattern[index];
    index = (index + 1) % pattern.size();
  }
  double remaining = pattern[index] - offset;
  // Even entries are dashes and odd ones gaps, which stays true after wrapping only if the pattern
  // has an even length.
  bool on = (index % 2) == 0;
  QVPolyline current;
  if (on) current.points.push_back(pts[0]);
  for (size_t i = 0; i + 1 < pts.size() && budget > 0; ++i) {
    __QV_POS p = pts[i];
    const __QV_POS q = pts[i + 1];
    double segLen = length(q.x - p.x, q.y - p.y);
    while (segLen > remaining && budget > 0) {
      const __QV_POS cut = lerp(p, q, remaining / segLen);
      if (on) {
        // A dash of length 0 gets the same cut point twice, and strokePolyline then draws it as a
        // dot.
        current.points.push_back(cut);
        out.push_back(current);
        --budget;
        current.points.clear();
      } else {
        current.points.assign(1, cut);
      }
      segLen -= remaining;
      p = cut;
      on = !on;
      index = (index + 1) % pattern.size();
      remaining = pattern[index];
    }
    // The unused part of the entry carries over to the next segment, so a dash may bend round a
    // corner and keeps that point for a join.
    remaining -= segLen;
    if (on) current.points.push_back(q);
  }
  if (on && current.points.size() >= 2 && budget > 0) {
    out.push_back(current);
    --budget;
  }
}

}  // namespace

QVPathData strokeOutline(const QVPathData& path, const QVStrokeStyle& style) {
  // Wider strokes tolerate coarser curves: width 1 gives 0.05 and width 4 gives 0.2, held between
  // 0.02 and 0.25.
  const double tolerance = std::clamp(style.width / 20.0, 0.02, 0.25);
  std::vector<QVPolyline> lines = flattenPath(path, tolerance);
  // An unusable pattern leaves the line solid.
  if (dashPatternUsable(style.dashes)) {
    std::vector<double> pattern = style.dashes;
    if (pattern.size() % 2 == 1) {
      // An odd pattern repeats with its on and off parts exchanged.
      const size_t n = pattern.size();
      // Uses the length saved beforehand because the vector grows in the loop. A pattern of 4, 2,
      // 1 becomes 4 on, 2 off, 1 on, 4 off, 2 on, 1 off.
      for (size_t i = 0; i < n; ++i) pattern.push_back(pattern[i]);
    }
    std::vector<QVPolyline> dashed;
    // One budget is shared by the figures of the path, while the phase starts afresh for each
    // figure.
    size_t budget = kMaxStrokePieces;
    for (const auto& line : lines) dashPolyline(line, pattern, style.dashPhase, dashed, budget);
    lines.swap(dashed);
  }
  Stroker stroker(style);
  for (const auto& line : lines) {
    if (stroker.full()) break;
    stroker.strokePolyline(line.points, line.closed);
  }
  return stroker.take();
}
