/*
 * Draws paths, bitmaps and gradients through cairo onto an image surface, while the canvas itself
 * owns the transform and the clip. Clip calls change only a region of device pixels and mark it
 * dirty; a drawing call first checks its geometry, then lets prepare bring the cairo context in
 * line, draws, and ends in checkStatus. Since a cairo context that has failed stays failed, it is
 * replaced, and the next prepare rebuilds it from the canvas's own state. Code that writes pixels
 * directly must do so between beginPixelAccess and endPixelAccess.
 */
#include "engine/render/output_canvas.h"

#include <algorithm>
#include <cmath>

#include "base/log/log.h"

namespace {

constexpr const char* kLogComponent = "output.canvas";
// cairo keeps coordinates in 24.8 fixed point; beyond this they wrap.
constexpr double kMaxDeviceCoordinate = double(1 << 22);

// Cairo's order is xx, yx, xy, yy, x0, y0, so x becomes a * x + c * y + tx and y becomes b * x + d
// * y + ty.
cairo_matrix_t toCairo(const QVAffine& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

}  // namespace

// The colour is A<<24 | R<<16 | G<<8 | B with straight alpha, as cairo expects here: 0x80FF0000 is
// passed as full red at alpha 0.502.
void qvSetSourceColor(cairo_t* cr, QVColor color) {
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        (color & 0xFF) / 255.0, ((color >> 24) & 0xFF) / 255.0);
}

// Takes a reference of its own, which the destructor gives back, so the caller may drop its one.
// The clip starts as the whole device.
QVCanvas::QVCanvas(cairo_surface_t* surface)
    : surface_(cairo_surface_reference(surface)),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {
  clip_ = QVPixelRegion::makeRect(deviceBox());
  createContext();
}

QVCanvas::~QVCanvas() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  // Finishes pending drawing, so that another holder of the surface finds complete pixels.
  cairo_surface_flush(surface_);
  cairo_surface_destroy(surface_);
}

void QVCanvas::createContext() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  cr_ = cairo_create(surface_);
  // A new context has no clip, so the next prepare must apply the region again.
  clipDirty_ = true;
}

// After an error cairo ignores further drawing on that context. Replacing it costs the failed
// drawing but lets later ones through; matrix, clip and save stack live in the canvas and survive.
void QVCanvas::checkStatus() {
  const cairo_status_t status = cairo_status(cr_);
  if (status != CAIRO_STATUS_SUCCESS) {
    QV_LOG_WARN(kLogComponent, "drawing context failed (%s); starting a new one",
                cairo_status_to_string(status));
    ++resets_;
    createContext();
  }
}

void QVCanvas::save() { stack_.push_back({matrix_, clip_}); }

void QVCanvas::restore() {
  // A restore without a matching save does nothing.
  if (stack_.empty()) return;
  matrix_ = stack_.back().matrix;
  // Comparing first spares the next drawing a clip rebuild when the clip did not change since the
  // save.
  if (!(clip_ == stack_.back().clip)) {
    clip_ = stack_.back().clip;
    clipDirty_ = true;
  }
  stack_.pop_back();
}

void QVCanvas::combineClip(const QVPixelRegion& region, QVRegionOp op) {
  clip_.op(region, op);
  // Growing operations never reach past the device.
  clip_.intersectBox(deviceBox());
  clipDirty_ = true;
}

void QVCanvas::clipRect(const __QV_BOX& box, QVRegionOp op) {
  // A transform with infinite or NaN terms leaves the clip as it was.
  if (!matrix_.isFinite()) return;
  // A quarter turn also keeps rectangles, but has b and c set, so it takes the path route below.
  if (matrix_.b == 0.0 && matrix_.c == 0.0) {  // scales, shifts and mirrors keep rectangles
    const __QV_POS a = matrix_.map({box.left, box.top});
    const __QV_POS b = matrix_.map({box.right, box.bottom});
    combineClip(QVPixelRegion::makeRect(QVPixelRegion::roundBox({a.x, a.y, b.x, b.y})), op);
    return;
  }
  QVPathData path;
  path.addRect(box);
  clipPath(path, op);
}

void QVCanvas::clipPath(const QVPathData& path, QVRegionOp op) {
  if (!matrix_.isFinite()) return;
  // Only the device matters: pixels outside it are outside every clip.
  combineClip(rasterizePath(path, &matrix_, deviceBox()), op);
}

// Gives the clip's bounds in user coordinates. False, with the output untouched, means an empty
// clip or a transform that cannot be inverted.
bool QVCanvas::clipBounds(__QV_BOX* out) const {
  QVPixelBox b;
  if (!clip_.bounds(&b) || b.isEmpty()) return false;
  QVAffine inverse;
  if (!matrix_.invert(&inverse)) return false;
  // One device pixel is added on each side, so the box errs on the large side: under a scale of 2,
  // a clip from 0 to 100 gives -0.5 to 50.5.
  const double l = b.left - 1.0, t = b.top - 1.0, r = b.right + 1.0, bo = b.bottom + 1.0;
  const __QV_POS corners[4] = {inverse.map({l, t}), inverse.map({r, t}), inverse.map({r, bo}),
                               inverse.map({l, bo})};
  __QV_BOX box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  // Under a rotation or skew any corner can be the outermost, so all four are compared.
  for (const auto& p : corners) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  *out = box;
  return true;
}

// Must succeed before anything is drawn. It leaves the context with the current clip and matrix
// and an empty path; false means there is nothing to draw on or the context is in error.
bool QVCanvas::prepare(const QVPaint& paint) {
  if (cr_ == nullptr || clip_.isEmpty() || !matrix_.isInvertible()) return false;
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) checkStatus();
  if (clipDirty_) {
    // The clip is kept in device pixels, so its rectangles must not go through the drawing matrix.
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    const QVPixelRegion device = QVPixelRegion::makeRect(deviceBox());
    if (!(clip_ == device)) {
      cairo_new_path(cr_);
      // The rectangles go into one path and are clipped once; clipping one by one would intersect
      // them and leave nothing of separate pieces.
      for (const auto& r : clip_.rectangles()) {
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
      }
      cairo_clip(cr_);
    }
    clipDirty_ = false;
  }
  const cairo_matrix_t m = toCairo(matrix_);
  // Replaces the matrix rather than multiplying into it, so nothing from an earlier drawing adds
  // up.
  cairo_set_matrix(cr_, &m);
  cairo_set_antialias(cr_, paint.antiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_new_path(cr_);
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

bool QVCanvas::pathIsDrawable(const QVPathData& path) const {
  // Points are checked before the bounds are taken, because a NaN can drop out of min and max
  // comparisons unnoticed.
  for (const auto& e : path.elements()) {
    if (e.verb == kPathClose) continue;
    for (int i = 0; i < e.pointCount(); ++i) {
      if (!std::isfinite(e.pts[i].x) || !std::isfinite(e.pts[i].y)) return false;
    }
  }
  __QV_BOX b;
  if (!path.pointBounds(&b)) return false;
  // The transform is affine, so the mapped points stay inside the shape spanned by these four
  // corners; checking them is enough.
  const __QV_POS corners[4] = {matrix_.map({b.left, b.top}), matrix_.map({b.right, b.top}),
                               matrix_.map({b.right, b.bottom}), matrix_.map({b.left, b.bottom})};
  for (const auto& p : corners) {
    // The limit is 4,194,304 pixels, half of what signed 24.8 numbers can hold.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxDeviceCoordinate ||
        std::fabs(p.y) > kMaxDeviceCoordinate) {
      return false;
    }
  }
  return true;
}

void QVCanvas::appendPath(const QVPathData& path) {
  // Followed by hand in user coordinates, because a quadratic needs its start point to become a
  // cubic.
  __QV_POS current;
  for (const auto& e : path.elements()) {
    switch (e.verb) {
      case kPathMove:
        cairo_move_to(cr_, e.pts[0].x, e.pts[0].y);
        current = e.pts[0];
        break;
      case kPathLine:
        cairo_line_to(cr_, e.pts[0].x, e.pts[0].y);
        current = e.pts[0];
        break;
      case kPathQuad: {
        // cairo has no quadratic segments: the cubic with control points two
        // thirds of the way towards the quadratic's control is the same curve.
        const __QV_POS& c = e.pts[0];
        const __QV_POS& p = e.pts[1];
        // From (0, 0) with control (3, 3) to (6, 0), the cubic's control points are (2, 2) and (4,
        // 2).
        cairo_curve_to(cr_, current.x + 2.0 / 3.0 * (c.x - current.x), current.y + 2.0 / 3.0 * (c.y - current.y),
                       p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y), p.x, p.y);
        current = p;
        break;
      }
      case kPathCubic:
        cairo_curve_to(cr_, e.pts[0].x, e.pts[0].y, e.pts[1].x, e.pts[1].y, e.pts[2].x, e.pts[2].y);
        current = e.pts[2];
        break;
      case kPathClose:
        cairo_close_path(cr_);
        {
          double x = 0.0, y = 0.0;
          // Closing moves the current point back to the start of the subpath, and a quadratic that
          // follows must begin there.
          cairo_get_current_point(cr_, &x, &y);
          current = {x, y};
        }
        break;
      default:
        break;
    }
  }
}

void QVCanvas::drawPath(const QVPathData& path, const QVPaint& paint) {
  if (!pathIsDrawable(path) || !prepare(paint)) return;
  appendPath(path);
  qvSetSourceColor(cr_, paint.color);
  if (paint.style == QVPaint::kStroke) {
    const QVStrokeStyle& s = paint.stroke;
    if (!std::isfinite(s.width) || s.width < 0.0) {
      // A negative or non-finite width draws nothing, and the path already added is dropped.
      cairo_new_path(cr_);
      return;
    }
    // Width 0 is a hairline: one device pixel whatever the transform.
    double width = s.width;
    if (width == 0.0) {
      // Takes a step of one device pixel back to user space and uses its length: under a scale of
      // 4 the width becomes 0.25.
      double dx = 1.0, dy = 0.0;
      cairo_device_to_user_distance(cr_, &dx, &dy);
      width = std::sqrt(dx * dx + dy * dy);
    }
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, s.cap == kCapRound    ? CAIRO_LINE_CAP_ROUND
                            : s.cap == kCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                  : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, s.join == kJoinRound   ? CAIRO_LINE_JOIN_ROUND
                             : s.join == kJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                    : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, std::isfinite(s.miterLimit) ? s.miterLimit : 4.0);
    // Cairo puts the context into an error state for a dash pattern with negative or only zero
    // lengths, so an unusable pattern is drawn as a solid line.
    if (dashPatternUsable(s.dashes) && std::isfinite(s.dashPhase)) {
      cairo_set_dash(cr_, s.dashes.data(), static_cast<int>(s.dashes.size()), s.dashPhase);
    } else {
      cairo_set_dash(cr_, nullptr, 0, 0.0);
    }
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0.0);
  } else {
    // The rule stays set on the context, so each path fill sets its own.
    cairo_set_fill_rule(cr_, path.fillRule() == kFillEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }
  checkStatus();
}

void QVCanvas::drawRect(const __QV_BOX& box, const QVPaint& paint) {
  QVPathData path;
  path.addRect(box);
  drawPath(path, paint);
}

void QVCanvas::drawBitmapRect(const QVBitmap& bitmap, const __QV_BOX& dst, const QVPaint& paint) {
  if (!bitmap.hasPixels()) return;
  // A negative width or height is allowed and mirrors the picture; zero is turned away because the
  // scale below divides by it.
  const double dw = dst.right - dst.left;
  const double dh = dst.bottom - dst.top;
  if (!std::isfinite(dw) || !std::isfinite(dh) || dw == 0.0 || dh == 0.0) return;
  QVPathData outline;
  outline.moveTo({dst.left, dst.top});
  outline.lineTo({dst.right, dst.bottom});
  if (!pathIsDrawable(outline) || !prepare(paint)) return;
  // Cairo borrows the pixels without copying them, so the bitmap must outlive this surface. It is
  // only a source, so the const_cast leads to no writes. ARGB32 has the bitmap's own layout:
  // premultiplied, in host order.
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels())), CAIRO_FORMAT_ARGB32,
      bitmap.width(), bitmap.height(), bitmap.rowBytes());
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_matrix_t m;
  // Maps user space to picture pixels, the shift acting before the scale. A picture 100 wide drawn
  // from 10 to 60 has scale 2, so x = 35 reads column (35 - 10) * 2 = 50. Drawn from 60 to 10 the
  // scale is -2, and x = 10 reads the far edge, 100.
  cairo_matrix_init_scale(&m, bitmap.width() / dw, bitmap.height() / dh);
  cairo_matrix_translate(&m, -dst.left, -dst.top);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, paint.filterBitmap() ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  // Repeats the edge pixels outwards, so filtering at the border does not blend in transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // The clip to the target is undone by the restore below. Left in place it would cut later
  // drawings, since clipDirty_ would not tell of it.
  cairo_save(cr_);
  cairo_rectangle(cr_, std::min(dst.left, dst.right), std::min(dst.top, dst.bottom), std::fabs(dw), std::fabs(dh));
  cairo_clip(cr_);
  cairo_set_source(cr_, pattern);
  cairo_paint_with_alpha(cr_, paint.alpha() / 255.0);
  cairo_restore(cr_);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(image);
  checkStatus();
}

void QVCanvas::drawBitmap(const QVBitmap& bitmap, double x, double y, const QVPaint& paint) {
  drawBitmapRect(bitmap, {x, y, x + bitmap.width(), y + bitmap.height()}, paint);
}

void QVCanvas::drawLinearGradient(const __QV_POS& start, const __QV_POS& end, const QVGradientStops& stops,
                                  const __QV_BOX& rect, const QVPaint& paint) {
  // Colours and positions are read with one index, so lists of different length draw nothing.
  if (stops.colors.empty() || stops.colors.size() != stops.positions.size()) return;
  QVPathData outline;
  outline.moveTo({rect.left, rect.top});
  outline.lineTo({rect.right, rect.bottom});
  // The gradient's end points also reach cairo as coordinates, so they join the range check though
  // they are never drawn.
  outline.lineTo({start.x, start.y});
  outline.lineTo({end.x, end.y});
  if (!pathIsDrawable(outline) || !prepare(paint)) return;
  cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  for (size_t i = 0; i < stops.colors.size(); ++i) {
    const uint32_t c = stops.colors[i];
    const double offset = std::clamp<double>(stops.positions[i], 0.0, 1.0);
    cairo_pattern_add_color_stop_rgba(pattern, offset, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                      (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
  }
  // Beyond the start and end points the outermost colours continue.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_set_source(cr_, pattern);
  cairo_fill(cr_);
  cairo_pattern_destroy(pattern);
  checkStatus();
}

// The flush completes cairo's pending drawing before the caller touches the memory. Step from row
// to row by stride().
unsigned char* QVCanvas::beginPixelAccess() {
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

// Tells cairo that the pixels in this device box were changed behind its back. An empty box means
// nothing was written.
void QVCanvas::endPixelAccess(const QVPixelBox& dirty) {
  if (dirty.isEmpty()) return;
  cairo_surface_mark_dirty_rectangle(surface_, dirty.left, dirty.top, dirty.right - dirty.left,
                                     dirty.bottom - dirty.top);
}

int QVCanvas::stride() const { return cairo_image_surface_get_stride(surface_); }
