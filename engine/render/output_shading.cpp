// Gradient fills and image tiling: the output system's two painting
// operations that take more than one drawing call.
#include <algorithm>
#include <cmath>

#include "engine/render/output_system.h"

namespace {

// Lengths below this count as zero, and so does the fraction left when a gradient's repetitions
// are counted.
constexpr double kEpsilon = 0.0001;
// Tiles one call may draw, whatever the tile size asked for.
constexpr int64_t kMaxTilesPerCall = 1 << 20;
// Pairs counted along one axis.
constexpr double kMaxTilePairs = double(1 << 24);

uint32_t interpolate(uint32_t c0, uint32_t c1, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (c0 >> shift) & 0xFF;
    const double b = (c1 >> shift) & 0xFF;
    const double v = std::clamp(a + t * (b - a), 0.0, 255.0);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

}  // namespace

bool buildShadingStops(const __QV_SHADING& shading, double axis, double period, CQVSkiaShadingArray* out) {
  // Written as a negated >=, so that NaN is turned away along with lengths near zero.
  if (!(std::fabs(axis) >= kEpsilon) || !(std::fabs(period) >= kEpsilon) || shading.stops == nullptr) return false;
  uint32_t ownCount = std::min(shading.stopCount, kMaxShadingSourceStops);
  if (ownCount < 2) return false;

  std::vector<__QV_SHADING_STOP> source(shading.stops, shading.stops + ownCount);
  const __QV_SHADING_FUNCTION* fn = shading.function;
  if (fn != nullptr && fn->callback != nullptr && fn->context != nullptr) {
    // The number of intervals follows the period: 30 gives 10, 4 stays 4 and 1 becomes 2. The
    // limit of 1e9 keeps the value within the integer's range before the cast.
    int64_t d = static_cast<int64_t>(std::trunc(std::min(period, 1.0e9) + 1.0 - kEpsilon));
    if (d > 5) {
      d /= 3;
    } else if (d <= 2) {
      d = 2;
    }
    d = std::min<int64_t>(d, kMaxShadingSamples);
    // One more sample than intervals, so that both position 0 and position 1 are included.
    std::vector<__QV_SHADING_STOP> sampled(static_cast<size_t>(d + 1));
    for (int64_t k = 0; k <= d; ++k) {
      sampled[static_cast<size_t>(k)].position = static_cast<double>(k) / static_cast<double>(d);
      sampled[static_cast<size_t>(k)].color = 0;
    }
    // Zero from the callback means the samples are used. On any other result the shading's own
    // stops, already in source, remain.
    if (fn->callback(fn->context, fn->first, fn->second, sampled.data(), static_cast<uint32_t>(sampled.size())) == 0) {
      source.swap(sampled);
    }
  }

  double n = axis / period;
  // So many repetitions that their stops would not fit: fewer, longer
  // repetitions keep the colours with fewer bands.
  const double maxRepetitions = std::max<double>(1.0, kMaxShadingStops / source.size());
  if (!(n <= maxRepetitions)) n = maxRepetitions;
  // An axis of 100 with a period of 40 gives n = 2.5 and so 3 repetitions, the last one cut at
  // half its length.
  const double frac = std::fabs(std::trunc(n) - n);
  const int repetitions = static_cast<int>(std::trunc(n)) + (frac > kEpsilon ? 1 : 0);
  if (repetitions < 1) return false;

  const size_t count = source.size();
  out->colors.clear();
  out->positions.clear();
  out->colors.reserve(count * static_cast<size_t>(repetitions));
  out->positions.reserve(count * static_cast<size_t>(repetitions));
  bool stopped = false;
  for (int i = 0; i < repetitions && !stopped; ++i) {
    const bool mirrored = shading.repeatKind == 2 && (i % 2) == 1;
    bool havePrevious = false;
    double p0 = 0.0;
    uint32_t c0 = 0;
    for (size_t k = 0; k < count; ++k) {
      // A mirrored repetition reads its stops from the back so that positions still rise. With n =
      // 2.5, a stop at 0.25 in repetition 1 lands at 1.25 / 2.5 = 0.5, or mirrored at 1.75 / 2.5 =
      // 0.7.
      const __QV_SHADING_STOP& stop = source[mirrored ? count - 1 - k : k];
      const double p1 = stop.position;
      const double position = mirrored ? (i + 1 - p1) / n : (i + p1) / n;
      // Compared as float, the stored precision, so a position that only rounding puts above 1 is
      // kept as an ordinary stop.
      if (i == repetitions - 1 && frac > kEpsilon && static_cast<float>(position) > 1.0f) {
        // The last, partial repetition ends at the axis's end, with the
        // colour the gradient has there.
        double t = 0.0;
        if (havePrevious && std::fabs(p1 - p0) >= kEpsilon) {
          // For n = 2.5 and stops at 0 and 1, repetition 2 places them at 0.8 and 1.2. The axis
          // ends at t = (2.5 - 2) / 1 = 0.5, so the final stop gets the colour halfway between.
          t = mirrored ? (n - (i + 1 - p0)) / (p0 - p1) : (n - (i + p0)) / (p1 - p0);
          t = std::min(t, 1.0);
        }
        out->positions.push_back(1.0f);
        out->colors.push_back(havePrevious ? interpolate(c0, stop.color, t) : stop.color);
        stopped = true;
        break;
      }
      out->positions.push_back(static_cast<float>(position));
      out->colors.push_back(stop.color);
      havePrevious = true;
      p0 = p1;
      c0 = stop.color;
    }
  }
  out->used = static_cast<uint32_t>(out->colors.size());
  return out->used > 0;
}

// Counts pairs of tiles, each 2 * tile long, from the origin in the direction of the tile's sign.
// For tile 10 and a far edge 45 away the answer is 3; 40 away fits exactly and gives 2.
int tilePairCount(double tile, double origin, double nearEdge, double farEdge) {
  double count = 0.0;
  if (tile > 0.0) {
    if (farEdge < origin) return 0;
    const double d = farEdge - origin;
    const double k = std::trunc(d * 0.5 / tile);
    count = k + (std::fabs(2.0 * tile * k - d) <= kEpsilon ? 0.0 : 1.0);
  } else if (tile < 0.0) {
    if (nearEdge > origin) return 0;
    const double d = origin - nearEdge;
    // The added 1.0 makes this direction count further: tile -10 with the near edge 45 away gives
    // 4 pairs.
    const double k = std::trunc(d * -0.5 / tile + 1.0);
    count = k + (std::fabs(-2.0 * tile * k - d) <= kEpsilon ? 0.0 : 1.0);
  }
  if (!(count > 0.0)) return 0;
  // Limited before the cast, and low enough that callers can double the count and stay within an
  // int.
  return static_cast<int>(std::min(count, kMaxTilePairs));
}

// Draws the gradient as a horizontal one under a rotated canvas, with the repetitions already
// spelled out as stops by buildShadingStops.
void CQVSkiaOutputSystem::fillShading(const __QV_SHADING* shading) {
  if (!canvas_ || shading == nullptr || shading->stops == nullptr || shading->stopCount < 2) return;
  const double dx = shading->end.x - shading->start.x;
  const double dy = shading->end.y - shading->start.y;
  if (std::fabs(dx) < kEpsilon && std::fabs(dy) < kEpsilon) return;
  const double axis = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(axis)) return;
  const bool repeats = shading->repeatKind == 1 || shading->repeatKind == 2;
  // Without repetition the period is the axis itself, so n is 1 and the stops are laid out once.
  const double period = (repeats && shading->period > 0.0) ? shading->period : axis;

  CQVSkiaShadingArray stops;
  if (!buildShadingStops(*shading, axis, period, &stops)) return;

  // Turn the axis horizontal, so the gradient is one horizontal shader
  // drawn in rotated coordinates.
  const double theta = vectorAngle({1.0, 0.0}, {dx, shading->start.y - shading->end.y});
  const QVAffine turn = QVAffine::rotation(theta);
  const __QV_POS start = turn.map(shading->start);
  const __QV_POS end = turn.map(shading->end);

  QVPaint paint;
  paint.style = QVPaint::kFill;
  paint.flags = kPaintAntiAlias;
  canvas_->save();
  // Undoes turn: a point rotated by theta above is drawn back at its original place, so the ends
  // have to be passed on in their turned form.
  canvas_->concat(QVAffine::rotation(-theta));
  __QV_BOX bounds;
  // Asked for after the rotation, because the clip boxes below mix these bounds with start.x and
  // end.x. Without bounds nothing is drawn, but the restore still runs.
  if (canvas_->clipBounds(&bounds)) {
    // 0 paints only between the two ends, 1 also before the start, 2 also past the end, and other
    // values paint on both sides.
    switch (shading->extend) {
      case 0:
        canvas_->clipRect({start.x, bounds.top, end.x, bounds.bottom}, QVRegionOp::Intersect);
        break;
      case 1:
        canvas_->clipRect({bounds.left, bounds.top, end.x, bounds.bottom}, QVRegionOp::Intersect);
        break;
      case 2:
        canvas_->clipRect({start.x, bounds.top, bounds.right, bounds.bottom}, QVRegionOp::Intersect);
        break;
      default:
        break;
    }
    QVGradientStops gradient{stops.colors, stops.positions};
    canvas_->drawLinearGradient(start, end, gradient, bounds, paint);
  }
  canvas_->restore();
}

void CQVSkiaOutputSystem::drawTile(const QVBitmap& bitmap, double x, double y, double tileWidth, double tileHeight,
                                   const __QV_BOX* clipBounds) {
  const double bw = bitmap.width();
  const double bh = bitmap.height();
  // Skips a tile whose bitmap misses the clip. The bounds must be in the same coordinates as x and
  // y.
  if (clipBounds != nullptr &&
      (x + bw <= clipBounds->left || x >= clipBounds->right || y + bh <= clipBounds->top || y >= clipBounds->bottom)) {
    return;
  }
  canvas_->save();
  // A positive size measures the cell from the bitmap's left edge, a negative one from its right.
  // For a bitmap 20 wide, 30 gives x to x + 30 and -30 gives x - 10 to x + 20. A cell smaller than
  // the bitmap crops it.
  const double cellLeft = tileWidth > 0.0 ? x : x + bw + tileWidth;
  const double cellRight = tileWidth > 0.0 ? x + tileWidth : x + bw;
  const double cellTop = tileHeight > 0.0 ? y : y + bh + tileHeight;
  const double cellBottom = tileHeight > 0.0 ? y + tileHeight : y + bh;
  canvas_->clipRect({cellLeft, cellTop, cellRight, cellBottom}, QVRegionOp::Intersect);
  canvas_->drawBitmap(bitmap, x, y, imagePaint_);
  canvas_->restore();
}

namespace {

// Indexes i in [0, count) whose tile [step * i, step * i + size] can meet
// [low, high]; the exact test is made per tile.
void visibleRange(double step, int count, double size, double low, double high, int* first, int* end) {
  *first = 0;
  *end = count;
  // With step 0 all tiles coincide, so one is enough. Endless bounds cannot narrow the range,
  // which then stays full.
  if (step == 0.0 || !std::isfinite(low) || !std::isfinite(high)) {
    if (step == 0.0) *end = std::min(count, 1);
    return;
  }
  double a = (low - size) / step;
  double b = high / step;
  // A negative step reverses the order of the two limits.
  if (a > b) std::swap(a, b);
  // Widened so that rounding cannot drop an edge tile. Step 20, size 20 and bounds 100 to 200 give
  // limits 4 and 10, hence indexes 3 up to but not including 12.
  const double from = std::max(0.0, std::floor(a) - 1.0);
  const double to = std::min(static_cast<double>(count), std::ceil(b) + 2.0);
  *first = static_cast<int>(std::min(from, static_cast<double>(count)));
  *end = static_cast<int>(std::max(to, static_cast<double>(*first)));
}

}  // namespace

void CQVSkiaOutputSystem::drawTilePass(const QVBitmap& bitmap, double stepX, int countX, double stepY, int countY,
                                       double tileWidth, double tileHeight) {
  __QV_BOX bounds;
  // Read on every pass, since the matrix changes between passes. When unknown, the full ranges are
  // walked and drawTile gets no bounds to skip by.
  const bool known = canvas_->clipBounds(&bounds);
  int firstX = 0, endX = countX, firstY = 0, endY = countY;
  if (known) {
    visibleRange(stepX, countX, bitmap.width(), bounds.left, bounds.right, &firstX, &endX);
    visibleRange(stepY, countY, bitmap.height(), bounds.top, bounds.bottom, &firstY, &endY);
  }
  int64_t budget = kMaxTilesPerCall;
  for (int i = firstX; i < endX; ++i) {
    for (int j = firstY; j < endY; ++j) {
      // The budget also falls for tiles that drawTile then skips, so it limits the walk itself,
      // separately for each pass.
      if (--budget < 0) return;
      drawTile(bitmap, stepX * i, stepY * j, tileWidth, tileHeight, known ? &bounds : nullptr);
    }
  }
}

void CQVSkiaOutputSystem::tileImage(IQVOutputImage* image, double tileWidth, double tileHeight,
                                    const __QV_POS* origin, const __QV_BOX* area, int mode,
                                    const __QV_MATRIX* matrix) {
  const auto* img = dynamic_cast<const CSkiaOutputImage*>(image);
  if (!canvas_ || img == nullptr || origin == nullptr || area == nullptr || img->bitmap() == nullptr ||
      !img->bitmap()->hasPixels()) {
    return;
  }
  const QVBitmap& bitmap = *img->bitmap();
  if (bitmap.width() < 1 || bitmap.height() < 1) return;
  double tw = tileWidth;
  double th = tileHeight;
  // A tile size near zero means the bitmap's own size.
  if (std::fabs(tw) <= kEpsilon) tw = bitmap.width();
  if (std::fabs(th) <= kEpsilon) th = bitmap.height();
  if (!std::isfinite(tw) || !std::isfinite(th) || !std::isfinite(origin->x) || !std::isfinite(origin->y)) return;

  __QV_BOX a = *area;
  a.normalize();
  // These count pairs, because the mirrored modes lay plain and flipped tiles alternately; an axis
  // without mirroring uses twice the count.
  const int nx = tilePairCount(tw, origin->x, a.left, a.right);
  const int ny = tilePairCount(th, origin->y, a.top, a.bottom);

  const QVAffine m = matrix != nullptr ? QVAffine::fromMatrix(*matrix) : QVAffine();
  if (!m.isInvertible()) return;
  // A tile point is moved by the origin, then mapped by the matrix.
  const QVAffine base = m * QVAffine::translation(origin->x, origin->y);

  canvas_->save();
  canvas_->setMatrix(base);
  // Given relative to the origin, because base adds the origin back. It is set once, before the
  // flips, and holds for all passes until the restore.
  canvas_->clipRect({a.left - origin->x, a.top - origin->y, a.right - origin->x, a.bottom - origin->y},
                    QVRegionOp::Intersect);
  // Drawn whatever nx and ny are, so the image appears at the origin even when no tile is counted.
  // The passes paint over it.
  canvas_->drawBitmap(bitmap, 0.0, 0.0, imagePaint_);

  switch (mode) {
    case 1:
      // Pass 0 draws the plain columns and pass 1 the mirrored ones between them. With tw = 10 the
      // plain ones start at 0, 20, 40; the flip sends x to 20 - x, so steps of -20 land on 10 to
      // 20, 30 to 40 and so on.
      for (int pass = 0; pass < 2; ++pass) {
        const double s = pass == 0 ? 1.0 : -1.0;
        drawTilePass(bitmap, (tw > 0.0 ? s : 1.0) * 2.0 * tw, nx, th, 2 * ny, tw, th);
        // Prepares the next pass, so it has to follow the drawing. It starts again from base, so
        // flips do not build up.
        canvas_->setMatrix(base * QVAffine::translation(2.0 * tw, 0.0) * QVAffine::scaling(-1.0, 1.0));
      }
      break;
    case 2:
      for (int pass = 0; pass < 2; ++pass) {
        // The same scheme for rows: here ny steps over pairs and the columns use the doubled
        // count.
        const double s = pass == 0 ? 1.0 : -1.0;
        drawTilePass(bitmap, tw, 2 * nx, (th > 0.0 ? s : 1.0) * 2.0 * th, ny, tw, th);
        canvas_->setMatrix(base * QVAffine::translation(0.0, 2.0 * th) * QVAffine::scaling(1.0, -1.0));
      }
      break;
    case 3:
      for (int q = 0; q < 4; ++q) {
        const double sx = (q == 1 || q == 2) ? -1.0 : 1.0;
        const double sy = (q == 2 || q == 3) ? -1.0 : 1.0;
        drawTilePass(bitmap, (tw > 0.0 ? sx : 1.0) * 2.0 * tw, nx, (th > 0.0 ? sy : 1.0) * 2.0 * th, ny, tw, th);
        // These set the matrix for pass q + 1, while sx and sy belong to pass q, and the two must
        // stay in step. The passes run plain, flipped in x, flipped in both, flipped in y.
        const bool flipX = q <= 1;
        const bool flipY = q == 1 || q == 2;
        canvas_->setMatrix(base * QVAffine::translation(flipX ? 2.0 * tw : 0.0, flipY ? 2.0 * th : 0.0) *
                           QVAffine::scaling(flipX ? -1.0 : 1.0, flipY ? -1.0 : 1.0));
      }
      break;
    default:
      // No mirroring, so one pass covers both tiles of each pair by doubling the counts.
      if (nx >= 1) drawTilePass(bitmap, tw, 2 * nx, th, 2 * ny, tw, th);
      break;
  }
  canvas_->restore();
}
