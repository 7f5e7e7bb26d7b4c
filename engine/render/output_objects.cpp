/*
 * Implements the brush, pen, path, region and image objects that callers reach through the
 * abstract drawing interfaces. Brush and pen turn setter calls into ready paint descriptions, and
 * the path reads the pen's stroke when it widens itself or hit-tests a stroke. Regions turn path
 * geometry into whole pixels before combining it. Objects passed in through an interface are cast
 * to the concrete class here, and a null or foreign one is ignored or replaced by a default. Path
 * building shares one flag, newFigure_, which decides whether the next addLine or addBezier starts
 * a figure or continues the last one.
 */
#include "engine/render/output_objects.h"

#include <algorithm>
#include <cmath>

#include "engine/render/image_decoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a cubic quarter ellipse.
constexpr double kKappa = 0.5522847498307936;
// Also the floor for drawn dash lengths, in the same units as the pattern handed to setDash.
constexpr double kMinimumDash = 0.015;

// A null pointer counts as the default matrix, so callers may dereference the matrix once this has
// returned false.
bool isDefaultMatrix(const __QV_MATRIX* m) { return m == nullptr || m->IsDefaultMatrix(); }

// Rounds 2.5 to 3 and -2.5 to -3. The clamp comes before the cast because converting an
// out-of-range double to an integer is undefined; NaN and infinities become 0 for the same reason.
int32_t roundHalfAway(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  return static_cast<int32_t>(std::clamp<double>(r, QVPixelRegion::kPlaneMin, QVPixelRegion::kPlaneMax));
}

}  // namespace

// ---- brush ----

CSkiaOutputBrush::CSkiaOutputBrush() {
  fill_.style = QVPaint::kFill;
  fill_.color = color_;
  outline_.style = QVPaint::kStroke;
  outline_.stroke.width = 0.0;
  outline_.color = color_;
}

// The color is held three times, here and in both paints, so all three have to change together.
void CSkiaOutputBrush::setColor(QVColor color) {
  color_ = color;
  fill_.color = color;
  outline_.color = color;
}

// ---- pen ----

CSkiaOutputPen::CSkiaOutputPen() {
  paint_.style = QVPaint::kStroke;
  paint_.color = 0xFF000000;
  updateStrokeWidth();
}

// Stroke width is the requested width times the transform's scale, never under 0.75: width 0.5 at
// scale 1 gives 0.75, width 2 at scale 3 gives 6. A rejected product leaves the paint's previous
// width in force, while width_ and scale_ keep their new values for the next call.
void CSkiaOutputPen::updateStrokeWidth() {
  const double w = width_ * scale_;
  // A negative or non-number width is one the paint would not take.
  if (std::isfinite(w) && w >= 0.0) {
    paint_.stroke.width = std::max(0.75, w);
  }
}

void CSkiaOutputPen::setWidth(double width) {
  width_ = width;
  updateStrokeWidth();
}

void CSkiaOutputPen::setColor(QVColor color) { paint_.color = color; }

void CSkiaOutputPen::setStartCap(int code) {
  paint_.stroke.cap = (code == 1 || code == 17) ? kCapSquare : (code == 2 || code == 18) ? kCapRound : kCapButt;
}

// The stroke has a single cap for both ends, so whichever of the two cap setters ran last decides
// it.
void CSkiaOutputPen::setEndCap(int code) { setStartCap(code); }

void CSkiaOutputPen::setMiterLimit(double limit) {
  // NaN fails the first comparison, so it keeps the earlier limit just as a negative or infinite
  // value does.
  if (limit >= 0.0 && std::isfinite(limit)) paint_.stroke.miterLimit = limit;
}

void CSkiaOutputPen::setJoin(int code) {
  static const int kJoins[4] = {kJoinMiter, kJoinBevel, kJoinRound, kJoinMiter};
  // The range test has to come before the lookup, since the code is used directly as an index into
  // the table.
  paint_.stroke.join = (code >= 0 && code < 4) ? kJoins[code] : kJoinMiter;
}

// Stores the phase in slot 0 and the lengths after it: pattern {3, 2} with phase 1 becomes {1, 3,
// 2}. The record is kept in any style, so a pattern set while the pen is solid takes effect once
// the dashed style is chosen. Rejected input leaves the earlier record alone.
void CSkiaOutputPen::setDash(const double* pattern, int count, double phase) {
  if (pattern == nullptr || count <= 0 || count > kMaxDashCount) return;
  dashRecord_.assign(1, phase);
  dashRecord_.insert(dashRecord_.end(), pattern, pattern + count);
  if (style_ == kDashedStyle) rebuildDashEffect();
}

// Leaving the dashed style empties only the paint's dashes; dashRecord_ survives, so switching
// back restores the same pattern.
void CSkiaOutputPen::setStyle(int style) {
  style_ = style;
  paint_.stroke.dashes.clear();
  paint_.stroke.dashPhase = 0.0;
  rebuildDashEffect();
}

// Derives the paint's dashes afresh from dashRecord_ and never alters the record, so repeated
// rebuilds do not accumulate adjustments. Every early return leaves the dashes empty, which means
// a solid line.
void CSkiaOutputPen::rebuildDashEffect() {
  paint_.stroke.dashes.clear();
  paint_.stroke.dashPhase = 0.0;
  if (style_ != kDashedStyle || dashRecord_.size() < 2) return;
  // Slot 0 is the phase, so the lengths start at slot 1. From here on, even indices are drawn
  // dashes and odd ones are gaps.
  std::vector<double> lengths(dashRecord_.begin() + 1, dashRecord_.end());
  double maxOn = 0.0;
  double maxOff = 0.0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    double& m = (i % 2 == 0) ? maxOn : maxOff;
    m = std::max(m, lengths[i]);
  }
  // Dots drawn as zero-length dashes would vanish; a dash never gets shorter
  // than a small fraction of the widest gap when the pattern is all gaps.
  double minimum = kMinimumDash;
  // For {0, 10} the widest dash is 0 and the widest gap 10, so the minimum becomes 10 / 20 = 0.5.
  // The 0.3 threshold matches the fixed floor, as 0.3 / 20 = 0.015; smaller gaps would otherwise
  // lower the minimum below kMinimumDash.
  if (maxOn <= kMinimumDash && maxOn * 20.0 < maxOff && maxOff > 0.3) minimum = maxOff / 20.0;
  // Steps by two so that only drawn dashes are raised; gaps keep the length they were given.
  for (size_t i = 0; i < lengths.size(); i += 2) {
    if (lengths[i] < minimum) lengths[i] = minimum;
  }
  // Lengths as the drawing library's floats.
  for (double& l : lengths) l = static_cast<float>(l);
  // The check runs on the narrowed values because those are the ones the paint receives.
  if (!dashPatternUsable(lengths)) return;
  paint_.stroke.dashes = lengths;
  paint_.stroke.dashPhase = static_cast<float>(dashRecord_[0]);
}

// Takes the scale from a and b alone: a = 3, b = 4 gives 5, so a width of 2 is stroked at 10. When
// one of them is almost zero, the other's magnitude is used directly. The new scale replaces the
// old one and is applied to the original width_, so successive transforms do not compound.
void CSkiaOutputPen::setTransform(const __QV_MATRIX* matrix) {
  if (matrix == nullptr) return;
  const double a = matrix->a;
  const double b = matrix->b;
  if (std::fabs(a) < 0.0001) {
    scale_ = std::fabs(b);
  } else if (std::fabs(b) < 0.0001) {
    scale_ = std::fabs(a);
  } else {
    scale_ = std::sqrt(a * a + b * b);
  }
  updateStrokeWidth();
}

// ---- path ----

__QV_POS CSkiaOutputPath::currentPoint() const {
  __QV_POS p;
  data_.lastPoint(&p);
  return p;
}

void CSkiaOutputPath::moveTo(double x, double y) {
  // Coordinates are narrowed to float before they are stored; joinTo narrows its start point the
  // same way, so the two compare at equal precision.
  data_.moveTo({static_cast<float>(x), static_cast<float>(y)});
  newFigure_ = false;
}

void CSkiaOutputPath::lineTo(double x, double y) {
  data_.lineTo({static_cast<float>(x), static_cast<float>(y)});
  newFigure_ = false;
}

void CSkiaOutputPath::quadTo(const __QV_POS& c, const __QV_POS& p) {
  data_.quadTo({static_cast<float>(c.x), static_cast<float>(c.y)}, {static_cast<float>(p.x), static_cast<float>(p.y)});
  newFigure_ = false;
}

void CSkiaOutputPath::cubicTo(const __QV_POS& c1, const __QV_POS& c2, const __QV_POS& p) {
  data_.cubicTo({static_cast<float>(c1.x), static_cast<float>(c1.y)},
                {static_cast<float>(c2.x), static_cast<float>(c2.y)},
                {static_cast<float>(p.x), static_cast<float>(p.y)});
  newFigure_ = false;
}

namespace {

void addRoundRectTo(QVPathData& path, __QV_BOX box, double rx, double ry) {
  box.normalize();
  const double w = box.right - box.left;
  const double h = box.bottom - box.top;
  // Radii are limited to half the side, so opposite corners meet at most in the middle: rx = 8 on
  // a box 10 wide becomes 5.
  rx = std::min(rx, w / 2.0);
  ry = std::min(ry, h / 2.0);
  const double l = box.left, t = box.top, r = box.right, b = box.bottom;
  // Written as negated comparisons so that a NaN radius also falls back to the plain rectangle,
  // along with zero and negative ones.
  if (!(rx > 0.0) || !(ry > 0.0)) {
    path.moveTo({l, t});
    path.lineTo({r, t});
    path.lineTo({r, b});
    path.lineTo({l, b});
    path.close();
    return;
  }
  // Distance of each control point from the arc's end along the tangent. With rx = 10 it is about
  // 5.52, which puts the top right corner's first control point about 4.48 short of the right
  // edge.
  const double kx = rx * kKappa, ky = ry * kKappa;
  path.moveTo({l + rx, t});
  path.lineTo({r - rx, t});
  path.cubicTo({r - rx + kx, t}, {r, t + ry - ky}, {r, t + ry});
  path.lineTo({r, b - ry});
  path.cubicTo({r, b - ry + ky}, {r - rx + kx, b}, {r - rx, b});
  path.lineTo({l + rx, b});
  path.cubicTo({l + rx - kx, b}, {l, b - ry + ky}, {l, b - ry});
  path.lineTo({l, t + ry});
  path.cubicTo({l, t + ry - ky}, {l + rx - kx, t}, {l + rx, t});
  path.close();
}

}  // namespace

void CSkiaOutputPath::addRoundRect(const __QV_BOX& box, double rx, double ry, const __QV_MATRIX* matrix) {
  if (isDefaultMatrix(matrix)) {
    addRoundRectTo(data_, box, rx, ry);
  } else {
    // The shape is built on its own first, so that the matrix moves only the new rectangle and not
    // the figures already in the path.
    QVPathData shape;
    addRoundRectTo(shape, box, rx, ry);
    shape.transform(QVAffine::fromMatrix(*matrix));
    data_.append(shape);
  }
  newFigure_ = false;
}

int CSkiaOutputPath::reset() {
  data_.clear();
  newFigure_ = true;
  return 1;
}

// The move to the origin is only a placeholder for addLine and addBezier, which see newFigure_ and
// move to their own start point first. A plain lineTo makes no such move.
int CSkiaOutputPath::startFigure() {
  data_.moveTo({0.0, 0.0});
  newFigure_ = true;
  return 1;
}

int CSkiaOutputPath::closeFigure() {
  data_.close();
  // With the figure closed, the next addLine or addBezier begins a new one instead of bridging
  // from here.
  newFigure_ = true;
  return 1;
}

// Runs before addLine and addBezier add their segment, to bring the path to that segment's start.
// With the last point at (10, 10), a start at (10, 10.00005) adds nothing, while a start at (12,
// 10) adds a connecting line.
void CSkiaOutputPath::joinTo(double x0, double y0) {
  const __QV_POS start{static_cast<float>(x0), static_cast<float>(y0)};
  if (newFigure_) {
    data_.moveTo(start);
    return;
  }
  // Lines that meet stay one figure; a gap is bridged by a straight segment.
  __QV_POS last;
  // The lastPoint test comes first so that last is compared only when the path has a last point.
  if (!data_.lastPoint(&last) || std::fabs(last.x - start.x) > 0.0001 || std::fabs(last.y - start.y) > 0.0001) {
    data_.lineTo(start);
  }
}

void CSkiaOutputPath::addLine(double x0, double y0, double x1, double y1) {
  joinTo(x0, y0);
  data_.lineTo({static_cast<float>(x1), static_cast<float>(y1)});
  newFigure_ = false;
}

void CSkiaOutputPath::addBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                                double y1) {
  joinTo(x0, y0);
  data_.cubicTo({static_cast<float>(c1x), static_cast<float>(c1y)}, {static_cast<float>(c2x), static_cast<float>(c2y)},
                {static_cast<float>(x1), static_cast<float>(y1)});
  newFigure_ = false;
}

// Takes the corner and size of the enclosing box: (0, 0, 20, 10) gives the center (10, 5) and a
// start at (20, 5). Four cubics, one per quarter, lead back to that start before the close.
int CSkiaOutputPath::addEllipse(double x, double y, double w, double h) {
  const double rx = w / 2.0, ry = h / 2.0;
  const double cx = x + rx, cy = y + ry;
  const double kx = rx * kKappa, ky = ry * kKappa;
  // Clockwise on the page (y grows downwards): right, bottom, left, top.
  data_.moveTo({cx + rx, cy});
  data_.cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  data_.cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  data_.cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  data_.cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  data_.close();
  newFigure_ = true;
  return 1;
}

int CSkiaOutputPath::addRect(double x, double y, double w, double h) {
  data_.addRect({x, y, x + w, y + h});
  newFigure_ = true;
  return 1;
}

// Applies to everything already in the path; segments added later are not turned.
void CSkiaOutputPath::rotate(float degrees) {
  data_.transform(QVAffine::rotation(static_cast<double>(degrees) * kPi / 180.0));
}

void CSkiaOutputPath::appendPath(const IQVOutputPath* path, int) {
  const auto* other = dynamic_cast<const CSkiaOutputPath*>(path);
  if (other == nullptr) return;
  data_.append(other->data_);
  newFigure_ = true;
}

void CSkiaOutputPath::setFillRule(int rule) {
  if (rule == kFillEvenOdd || rule == kFillWinding) data_.setFillRule(rule);
}

bool CSkiaOutputPath::bounds(__QV_BOX* out, double strokeWidth) const {
  // The negated comparison rejects a NaN width as well as a negative one, and in those cases *out
  // is not written.
  if (out == nullptr || !(strokeWidth >= 0.0)) return false;
  __QV_BOX b;
  data_.pointBounds(&b);
  // Half the stroke lies on each side of the line, so a width of 4 widens the box by 2 on every
  // side.
  const double half = strokeWidth / 2.0;
  *out = {b.left - half, b.top - half, b.right + half, b.bottom + half};
  return true;
}

IQVOutputPath* CSkiaOutputPath::clone() const { return new CSkiaOutputPath(*this); }

// Rebuilds the path so that it runs the other way: move A, line B, line C becomes move C, line B,
// line A. The elements are copied first because data_ is cleared and refilled while they are read,
// and the fill rule is carried across the clear.
void CSkiaOutputPath::reverse() {
  const std::vector<QVPathElement> elements = data_.elements();
  const int rule = data_.fillRule();
  data_.clear();
  data_.setFillRule(rule);
  newFigure_ = true;
  // Figures from the last to the first; within a figure, segments from the
  // last to the first with their points in reverse order.
  size_t figureEnd = elements.size();
  while (figureEnd > 0) {
    size_t figureStart = figureEnd;
    while (figureStart > 0 && elements[figureStart - 1].verb != kPathMove) --figureStart;
    // Segments ahead of the first move form a figure without one; their start is taken as a
    // default point.
    const bool hasMove = figureStart > 0;
    if (hasMove) --figureStart;  // now at the move
    bool closed = false;
    // The close is remembered here because the backward walk skips it; it is added again after the
    // figure's last reversed segment.
    for (size_t i = figureStart; i < figureEnd; ++i) closed = closed || elements[i].verb == kPathClose;
    // Start points of each segment.
    std::vector<__QV_POS> starts(figureEnd - figureStart);
    __QV_POS current = hasMove ? elements[figureStart].pts[0] : __QV_POS{};
    for (size_t i = figureStart; i < figureEnd; ++i) {
      // Holds the position before element i, which is where that segment ends once it is reversed.
      starts[i - figureStart] = current;
      if (elements[i].verb != kPathClose) current = elements[i].endPoint();
    }
    bool drew = false;
    // The test compares before it decrements, so the unsigned index reaches figureStart without
    // wrapping below zero when that is 0.
    for (size_t i = figureEnd; i-- > figureStart;) {
      const QVPathElement& e = elements[i];
      const __QV_POS& s = starts[i - figureStart];
      if (e.verb != kPathLine && e.verb != kPathQuad && e.verb != kPathCubic) continue;
      // The move is written only once a segment is found, so a figure consisting of a lone move
      // disappears from the result.
      if (!drew) {
        data_.moveTo(e.endPoint());
        drew = true;
      }
      if (e.verb == kPathLine) {
        data_.lineTo(s);
      } else if (e.verb == kPathQuad) {
        data_.quadTo(e.pts[0], s);
      } else {
        // A cubic run backwards swaps its two control points; a quadratic has only one and keeps
        // it.
        data_.cubicTo(e.pts[1], e.pts[0], s);
      }
    }
    if (drew && closed) data_.close();
    // The last assignment to stick comes from the original's first figure, which is now the final
    // one; an open figure can still be continued by addLine.
    newFigure_ = closed;
    figureEnd = figureStart;
  }
}

void CSkiaOutputPath::strokeToFill(const IQVOutputPen* pen) {
  const auto* p = dynamic_cast<const CSkiaOutputPen*>(pen);
  if (p == nullptr) return;
  // Uses the pen's finished stroke, so its transform scale, minimum width, dashes, caps and joins
  // are all part of the new outline.
  data_ = strokeOutline(data_, p->paint().stroke);
}

// Turns the path into one list of points, with starts holding the index of each move's point: a
// figure of three points followed by another gives starts {0, 3}. A close adds neither a point nor
// a mark, so callers cannot tell closed figures from open ones.
int CSkiaOutputPath::flatten(double tolerance, std::vector<__QV_POS>& points, std::vector<uint32_t>& starts) const {
  points.clear();
  starts.clear();
  points.reserve(15);
  starts.reserve(3);
  const float tol = static_cast<float>(tolerance);
  __QV_POS current;
  for (const auto& e : data_.elements()) {
    switch (e.verb) {
      case kPathMove:
        starts.push_back(static_cast<uint32_t>(points.size()));
        points.push_back(e.pts[0]);
        current = e.pts[0];
        break;
      case kPathLine:
        points.push_back(e.pts[0]);
        current = e.pts[0];
        break;
      case kPathQuad:
      case kPathCubic: {
        const int n = curveSegmentCount(e, current, tol);
        // The curve's start is already in the list, so sampling begins at i = 1; with n = 4 it
        // adds the points at 0.25, 0.5 and 0.75. The end point is added separately and exactly, so
        // that evaluation error does not carry into the next segment.
        for (int i = 1; i < n; ++i) points.push_back(evalCurve(e, current, static_cast<double>(i) / n));
        points.push_back(e.endPoint());
        current = e.endPoint();
        break;
      }
      default:
        break;
    }
  }
  return 1;
}

int CSkiaOutputPath::transform(const __QV_MATRIX* matrix) {
  // The result tells whether the path was touched: 1 means there was nothing to apply, 0 that the
  // points were transformed.
  if (isDefaultMatrix(matrix)) return 1;
  data_.transform(QVAffine::fromMatrix(*matrix));
  return 0;
}

namespace {

// Elements as a reader walks them: each segment with its start point, and
// a close preceded by the straight segment back to the figure's start when
// the figure does not end there.
struct WalkedElement {
  int32_t verb;
  __QV_POS start;
  __QV_POS end;
};

std::vector<WalkedElement> walkWithClosingSegments(const QVPathData& path) {
  std::vector<WalkedElement> out;
  __QV_POS figureStart;
  __QV_POS last;
  for (const auto& e : path.elements()) {
    switch (e.verb) {
      case kPathMove:
        out.push_back({kPathMove, e.pts[0], e.pts[0]});
        figureStart = last = e.pts[0];
        break;
      case kPathClose:
        // The comparison is exact, so even a tiny gap yields its own closing segment.
        if (last.x != figureStart.x || last.y != figureStart.y) {
          out.push_back({kPathLine, last, figureStart});
        }
        out.push_back({kPathClose, figureStart, figureStart});
        last = figureStart;
        break;
      default:
        out.push_back({e.verb, last, e.endPoint()});
        last = e.endPoint();
        break;
    }
  }
  // The end marker lets a reader tell an open path that has run out from one followed by another
  // element.
  out.push_back({kPathEnd, last, last});
  return out;
}

}  // namespace

// Replaces a path that is an axis-aligned rectangle by one on whole pixels. Counting begins after
// the first drawn segment: for corners A, B, C, D and a close, AB is passed over and BC, CD and
// the closing DA are counted, giving three. The path is changed only after every test has passed,
// so a false result leaves it as it was.
bool CSkiaOutputPath::snapRectangle() {
  constexpr double kEps = 1.0 / 4096.0;
  const std::vector<WalkedElement> walked = walkWithClosingSegments(data_);
  size_t i = 0;
  while (i < walked.size() && walked[i].verb == kPathMove) ++i;
  if (i < walked.size() && (walked[i].verb == kPathLine || walked[i].verb == kPathQuad || walked[i].verb == kPathCubic)) {
    ++i;
  }
  if (i >= walked.size() || walked[i].verb != kPathLine) return false;
  int count = 0;
  bool lastHorizontal = false;
  __QV_POS s, c, lastEnd;
  for (; i < walked.size() && walked[i].verb == kPathLine; ++i) {
    const WalkedElement& w = walked[i];
    const double dx = std::fabs(w.end.x - w.start.x);
    const double dy = std::fabs(w.end.y - w.start.y);
    // A segment must run along exactly one axis. A slanted one fails both tests, and so does one
    // shorter than kEps in both directions.
    const bool horizontal = dy < kEps && dx >= kEps;
    const bool vertical = dx < kEps && dy >= kEps;
    if (!horizontal && !vertical) return false;
    if (count == 0) {
      s = w.start;
    } else if (horizontal == lastHorizontal) {
      return false;  // every segment must turn
    }
    ++count;
    // After two turning segments the end lies diagonally opposite s, so s and c fix the box; in
    // the A, B, C, D case they are B and D.
    if (count == 2) c = w.end;
    if (count > 4) return false;
    lastHorizontal = horizontal;
    lastEnd = w.end;
  }
  if (i >= walked.size()) return false;
  const int32_t terminator = walked[i].verb;
  const bool closesAtStart = std::fabs(lastEnd.x - s.x) < kEps && std::fabs(lastEnd.y - s.y) < kEps;
  // Three counted sides need a real close. Four must come back to s within kEps, and may then
  // finish with either a close or the end of the path.
  const bool accepted = (count == 3 && terminator == kPathClose) ||
                        (count == 4 && closesAtStart && (terminator == kPathClose || terminator == kPathEnd));
  if (!accepted) return false;
  // After the close only moves may follow, up to the end or another close. Any further drawn
  // segment means the path holds more than the rectangle.
  if (terminator == kPathClose) {
    ++i;
    while (i < walked.size() && walked[i].verb == kPathMove) ++i;
    if (i >= walked.size() || (walked[i].verb != kPathClose && walked[i].verb != kPathEnd)) return false;
  }
  __QV_BOX box{std::min(s.x, c.x), std::min(s.y, c.y), std::max(s.x, c.x), std::max(s.y, c.y)};
  box.snapToPixels();
  const int rule = data_.fillRule();
  data_.clear();
  data_.setFillRule(rule);
  addRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
  // Leaves the current point at the unrounded corner s, while newFigure_ makes a following addLine
  // start on its own.
  data_.moveTo(s);
  newFigure_ = true;
  return true;
}

bool CSkiaOutputPath::containsPoint(double x, double y) const {
  // Tests the center of the pixel the point rounds to: x = 2.4 is tested at 2.5, and x = 2.5 at
  // 3.5.
  return fillContains(data_, roundHalfAway(x) + 0.5, roundHalfAway(y) + 0.5);
}

bool CSkiaOutputPath::strokeContainsPoint(double x, double y, const IQVOutputPen* pen) const {
  // Used when the pen is null or of another class, so the test still runs with a stroke of width
  // 0.
  QVStrokeStyle hairline;
  hairline.width = 0.0;
  const auto* p = dynamic_cast<const CSkiaOutputPen*>(pen);
  const QVStrokeStyle& style = p != nullptr ? p->paint().stroke : hairline;
  return fillContains(strokeOutline(data_, style), roundHalfAway(x) + 0.5, roundHalfAway(y) + 0.5);
}

// ---- region ----

namespace {

const QVPixelBox kWholePlane{QVPixelRegion::kPlaneMin, QVPixelRegion::kPlaneMin, QVPixelRegion::kPlaneMax,
                             QVPixelRegion::kPlaneMax};

}  // namespace

void CSkiaOutputRegion::intersectRect(__QV_BOX box) {
  region_.intersectBox(QVPixelRegion::roundBox(box));
}

void CSkiaOutputRegion::intersectPath(const IQVOutputPath* path) {
  const auto* p = dynamic_cast<const CSkiaOutputPath*>(path);
  if (p == nullptr) return;
  // Pixels outside the region's own bounds cannot survive an intersection, so only that box needs
  // rasterizing. The whole plane is the starting value for a region that reports no bounds.
  QVPixelBox limit = kWholePlane;
  region_.bounds(&limit);
  region_.op(rasterizePath(p->data(), nullptr, limit), QVRegionOp::Intersect);
}

void CSkiaOutputRegion::intersectRegion(const IQVOutputRegion* region) {
  const auto* r = dynamic_cast<const CSkiaOutputRegion*>(region);
  if (r != nullptr) region_.op(r->region_, QVRegionOp::Intersect);
}

bool CSkiaOutputRegion::intersectsRect(__QV_BOX box) const {
  return region_.intersectsBox(QVPixelRegion::roundBox(box));
}

bool CSkiaOutputRegion::contains(double x, double y) const {
  return region_.contains(roundHalfAway(x), roundHalfAway(y));
}

bool CSkiaOutputRegion::containsRect(__QV_BOX box) const {
  return region_.containsBox(QVPixelRegion::roundBox(box));
}

void CSkiaOutputRegion::uniteRect(__QV_BOX box) {
  region_.op(QVPixelRegion::makeRect(QVPixelRegion::roundBox(box)), QVRegionOp::Union);
}

void CSkiaOutputRegion::unitePath(const IQVOutputPath* path) {
  const auto* p = dynamic_cast<const CSkiaOutputPath*>(path);
  if (p == nullptr) return;
  // A union can add pixels anywhere, so the region's current bounds must not limit the rasterizing
  // here.
  region_.op(rasterizePath(p->data(), nullptr, kWholePlane), QVRegionOp::Union);
}

void CSkiaOutputRegion::uniteRegion(const IQVOutputRegion* region) {
  const auto* r = dynamic_cast<const CSkiaOutputRegion*>(region);
  if (r != nullptr) region_.op(r->region_, QVRegionOp::Union);
}

__QV_BOX CSkiaOutputRegion::bounds() const {
  QVPixelBox b;
  if (!region_.bounds(&b)) return {0.0, 0.0, -1.0, -1.0};
  return {static_cast<double>(b.left), static_cast<double>(b.top), static_cast<double>(b.right),
          static_cast<double>(b.bottom)};
}

// ---- images ----

int CSkiaOutputImage::getPixel(int x, int y, uint8_t out[4]) const {
  if (!bitmap_ || !bitmap_->hasPixels() || out == nullptr || x < 0 || y < 0 || x >= bitmap_->width() ||
      y >= bitmap_->height()) {
    // A failed read clears the output, and its result of 0 looks the same as that of a fully
    // transparent pixel.
    if (out != nullptr) out[0] = out[1] = out[2] = out[3] = 0;
    return 0;
  }
  // The row is widened to size_t before multiplying, so the index of a large bitmap does not
  // overflow int.
  const uint32_t p = bitmap_->pixels()[static_cast<size_t>(y) * bitmap_->width() + x];
  // Shifts fix the order whatever the machine's byte order: 0x80FF4020 gives 0x20, 0x40, 0xFF,
  // 0x80 and returns 128.
  out[0] = static_cast<uint8_t>(p);
  out[1] = static_cast<uint8_t>(p >> 8);
  out[2] = static_cast<uint8_t>(p >> 16);
  out[3] = static_cast<uint8_t>(p >> 24);
  return out[3];
}

void CSkiaOutputImage::setPixel(int x, int y, const uint8_t in[4]) {
  if (!bitmap_ || !bitmap_->hasPixels() || in == nullptr || x < 0 || y < 0 || x >= bitmap_->width() ||
      y >= bitmap_->height()) {
    return;
  }
  // The inverse of getPixel's unpacking. Each byte is widened to unsigned first, because an alpha
  // of 128 or more shifted by 24 would not fit a signed int.
  bitmap_->row(y)[x] = uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

int CSkiaOutputImage::byteSize() const {
  if (!bitmap_ || !bitmap_->hasPixels()) return 0;
  return bitmap_->rowBytes() * bitmap_->height();
}

CQVSkiaOutputImage::CQVSkiaOutputImage(const void* bytes, int length, int wantedWidth, int wantedHeight, int,
                                       bool boundsOnly) {
  // Each failure in this constructor leaves bitmap_ unset, since a constructor returns nothing;
  // the other methods test bitmap_ before using it.
  if (bytes == nullptr || length <= 0) return;
  const auto* data = static_cast<const uint8_t*>(bytes);
  const auto size = static_cast<size_t>(length);
  std::unique_ptr<QVBitmap> decoded;
  // Both wanted sizes must be nonzero before the header is read for scaling, which also keeps the
  // divisions below from dividing by zero. If either is 0, the picture is decoded with factors of
  // 1.
  if (boundsOnly || (wantedWidth != 0 && wantedHeight != 0)) {
    int w = 0;
    int h = 0;
    if (!readImageHeader(data, size, &w, &h)) return;
    if (boundsOnly) {
      decoded = QVBitmap::sizeOnly(w, h);
    } else {
      // Integer division as the layout expects, but never a factor of 0
      // (a picture asked for at more than its size decodes at its size).
      const int sampleX = std::max(1, w / wantedWidth);
      const int sampleY = std::max(1, h / wantedHeight);
      decoded = decodeImage(data, size, sampleX, sampleY);
    }
  } else {
    decoded = decodeImage(data, size, 1, 1);
  }
  if (decoded) {
    decoded->setOpaque(false);
    bitmap_ = std::move(decoded);
  }
}

// The copy starts from the default constructor, so each field has to be carried over by hand, and
// a new field must be added here too. The caller owns the result.
IQVOutputImage* CQVSkiaOutputImage::clone() const {
  auto* copy = new CQVSkiaOutputImage();
  if (bitmap_) copy->bitmap_ = bitmap_->copy();
  copy->factorX_ = factorX_;
  copy->factorY_ = factorY_;
  copy->valueA_ = valueA_;
  copy->valueB_ = valueB_;
  return copy;
}

// Reads only the header, through a temporary bounds-only image. The return value is 1 even for
// null or empty input, which reports 0 by 0, so callers have to look at the sizes to notice a
// failure.
int CQVSkiaOutputImage::imageSize(const void* bytes, int length, int* width, int* height, int) {
  int w = 0;
  int h = 0;
  if (bytes != nullptr && length > 0) {
    CQVSkiaOutputImage probe(bytes, length, 0, 0, 0, true);
    w = probe.width();
    h = probe.height();
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return 1;
}
