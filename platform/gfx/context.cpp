/*
 * Draws shapes, gradients and images onto a cairo image surface, keeping in state_ what cairo has
 * no setting for: separate fill and stroke colours, alpha, shadow and mask. Transform, clip and
 * line style live in cr_ itself, so saving and restoring must move both stacks in step. Painting
 * methods pass a lambda to drawWithCairo, which runs it straight on cr_ or, when an effect is set,
 * inside a group that is then painted through the effects. clearRect goes around that path. Image
 * contexts make or reuse the bitmap beneath and turn it into an Image, and a per-thread stack
 * holds the current contexts.
 */
#include "platform/gfx/context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/gfx/gfx_internal.h"
#include "platform/system/screen.h"

namespace pf::gfx {
namespace {

// NaN and infinity fail here too, so a value that passes can be divided by or handed to cairo as a
// scale.
bool positive(double v) { return std::isfinite(v) && v > 0; }

cairo_line_cap_t cairoCap(LineCap cap) {
  switch (cap) {
    case LineCap::Round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_BUTT;
  }
}

cairo_line_join_t cairoJoin(LineJoin join) {
  switch (join) {
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_MITER;
  }
}

// An A8 surface of the image's pixels: its alpha, or its luminance when it
// has no alpha.
cairo_surface_t* maskPlane(const Image& image) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  cairo_surface_t* plane = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  // A failed surface is still an object that the caller has to destroy, so it is returned as it
  // is, before its pixels are touched.
  if (cairo_surface_status(plane) != CAIRO_STATUS_SUCCESS) return plane;
  cairo_surface_flush(plane);
  unsigned char* out = cairo_image_surface_get_data(plane);
  const int stride = cairo_image_surface_get_stride(plane);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = image.pixelAt(x, y);
      uint32_t v = p >> 24;
      if (!image.hasAlpha()) {
        // The weights add up to 1000 and the 500 rounds to nearest: white gives 255, and pure red
        // gives (299 * 255 + 500) / 1000 = 76.
        v = (299 * (p >> 16 & 0xFF) + 587 * (p >> 8 & 0xFF) + 114 * (p & 0xFF) + 500) / 1000;
      }
      // Rows are stride bytes apart, which can be more than w because cairo aligns them. The cast
      // makes the offset a size_t product, out of reach of int overflow.
      out[static_cast<size_t>(y) * stride + x] = static_cast<unsigned char>(v);
    }
  }
  cairo_surface_mark_dirty(plane);
  return plane;
}

}  // namespace

// ---------------------------------------------------------------------------
// Gradient

Ref<Gradient> Gradient::gradientWithColors_locations(const std::vector<Ref<Color>>& colors,
                                                     const std::vector<double>& locations) {
  if (colors.empty() || (!locations.empty() && locations.size() != colors.size())) return nullptr;
  auto gradient = make<Gradient>();
  for (size_t i = 0; i < colors.size(); ++i) {
    if (colors[i] == nullptr) return nullptr;
    // An even spread puts three colours at 0, 0.5 and 1. A single colour is taken apart because
    // its divisor would be 0.
    double at = locations.empty() ? (colors.size() == 1 ? 0.0 : double(i) / (colors.size() - 1))
                                  : locations[i];
    if (!std::isfinite(at)) at = 0;
    gradient->stops_.push_back({std::clamp(at, 0.0, 1.0), colors[i]});
  }
  return gradient;
}

// ---------------------------------------------------------------------------
// Context

Ref<Context> Context::contextWithSurface(cairo_surface_t* surface, double scale) {
  return make<Context>(&Context::initWithSurface, surface, scale);
}

bool Context::initWithSurface(cairo_surface_t* surface, double scale) {
  if (surface == nullptr || !positive(scale) ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    return false;
  }
  // cairo_create takes its own reference to the surface, so the caller may drop its own
  // afterwards.
  cr_ = cairo_create(surface);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return false;
  scale_ = scale;
  size_ = Size{cairo_image_surface_get_width(surface) / scale,
               cairo_image_surface_get_height(surface) / scale};
  // The scale becomes the base of cairo's transform, so callers work in points: at scale 2, a line
  // to x = 10 ends at pixel 20. getCTM divides the same factor out again.
  cairo_scale(cr_, scale, scale);
  state_.fillColor = Color::blackColor();
  state_.strokeColor = Color::blackColor();
  return true;
}

// The current state and each saved one own one reference to their mask, even where several share a
// surface, so each gives back exactly one.
Context::~Context() {
  if (state_.mask != nullptr) cairo_surface_destroy(state_.mask);
  for (State& s : saved_) {
    if (s.mask != nullptr) cairo_surface_destroy(s.mask);
  }
  if (cr_ != nullptr) cairo_destroy(cr_);
}

cairo_surface_t* Context::targetSurface() const { return cairo_get_target(cr_); }

void Context::replaceCairo(cairo_t* cr) {
  // Destroying the old cairo_t also drops its reference to the old target. Whoever still needs
  // that surface must hold a reference before calling.
  if (cr_ != nullptr) cairo_destroy(cr_);
  cr_ = cr;
}

void Context::saveGState() {
  cairo_save(cr_);
  // The copy duplicates the bare mask pointer, so the surface then has two owners and needs the
  // extra reference taken below. Colours count their own references.
  saved_.push_back(state_);
  if (state_.mask != nullptr) cairo_surface_reference(state_.mask);
}

void Context::restoreGState() {
  // cairo_restore without a matching cairo_save puts the cairo_t into a lasting error state, after
  // which it draws nothing. saved_ serves as the count of saves that guards against this.
  if (saved_.empty()) return;
  cairo_restore(cr_);
  // The current mask is let go before it is overwritten. The saved mask's reference moves over
  // with its pointer, so its count stays as it is.
  if (state_.mask != nullptr) cairo_surface_destroy(state_.mask);
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

void Context::translateCTM(double tx, double ty) { cairo_translate(cr_, tx, ty); }
// A zero factor would make the matrix singular, which cairo answers with a permanent error. Such a
// call is ignored and the transform stays as it was.
void Context::scaleCTM(double sx, double sy) {
  if (sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy)) cairo_scale(cr_, sx, sy);
}
void Context::rotateCTM(double angle) {
  if (std::isfinite(angle)) cairo_rotate(cr_, angle);
}

void Context::concatCTM(const AffineTransform& t) {
  if (!t.inverted()) return;  // cairo refuses singular matrices for good
  // cairo_matrix_t lists xx, yx, xy, yy, x0, y0, the same order as a, b, c, d, tx, ty, so the
  // fields go across one to one. The new transform applies to coordinates before those already
  // set.
  cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  cairo_transform(cr_, &m);
}

AffineTransform Context::getCTM() const {
  // A fresh context at scale 2 has xx = 2 in cairo and reports a = 1 here, so callers see only the
  // transforms they added.
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // cairo's matrix maps to pixels; ours to the target's points.
  return AffineTransform{m.xx / scale_, m.yx / scale_, m.xy / scale_,
                         m.yy / scale_, m.x0 / scale_, m.y0 / scale_};
}

void Context::setFillColor(const Ref<Color>& color) {
  // Null is stored as the clear colour, so filling with it paints nothing.
  state_.fillColor = color ? color : Color::clearColor();
}
void Context::setStrokeColor(const Ref<Color>& color) {
  state_.strokeColor = color ? color : Color::clearColor();
}
void Context::setAlpha(double alpha) {
  // NaN and infinity count as fully opaque; finite values are clamped, so 1.5 becomes 1.
  state_.alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
}
void Context::setLineWidth(double width) {
  if (std::isfinite(width) && width >= 0) cairo_set_line_width(cr_, width);
}
void Context::setLineCap(LineCap cap) { cairo_set_line_cap(cr_, cairoCap(cap)); }
void Context::setLineJoin(LineJoin join) { cairo_set_line_join(cr_, cairoJoin(join)); }
void Context::setMiterLimit(double limit) {
  if (positive(limit)) cairo_set_miter_limit(cr_, limit);
}
namespace {

// cairo puts a context into an error state for good on dashes that are
// negative or all zero, so those are never handed to it.
bool usableDashes(const std::vector<double>& lengths) {
  // An empty list sums to 0 and is refused like an all-zero one, which is how callers turn dashing
  // off.
  double total = 0;
  for (double d : lengths) {
    if (!std::isfinite(d) || d < 0) return false;
    total += d;
  }
  return total > 0;
}

}  // namespace

void Context::setLineDash(double phase, const std::vector<double>& lengths) {
  // Anything unusable gives a solid line instead of leaving the earlier dashes in force.
  if (usableDashes(lengths) && std::isfinite(phase)) {
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
  } else {
    cairo_set_dash(cr_, nullptr, 0, 0);
  }
}

void Context::setShadow_blur_color(Size offset, double blur, const Ref<Color>& color) {
  // drawWithCairo reads these values to decide whether there is a shadow at all, so bad numbers
  // become 0 and cannot turn one on or reach the blur's size sums.
  state_.shadowOffset = Size{std::isfinite(offset.width) ? offset.width : 0,
                             std::isfinite(offset.height) ? offset.height : 0};
  state_.shadowBlur = positive(blur) ? blur : 0;
  state_.shadowColor = color;
}

void Context::setShadow_blur(Size offset, double blur) {
  setShadow_blur_color(offset, blur, Color::colorWithWhite_alpha(0, 1.0 / 3));
}

void Context::setSource(const Ref<Color>& color) {
  // The pattern has to be tested first, because such a colour's components read as 0 and would
  // paint nothing.
  if (color && color->patternImage()) {
    const auto& image = color->patternImage();
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->cairoSurface());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A pattern matrix maps user space to the picture, the reverse of the usual direction. For an
    // image at scale 2, point 10 reads pixel 20, so a tile 40 pixels wide repeats every 20 points.
    cairo_matrix_init_scale(&m, image->scale(), image->scale());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr_, pattern);
    // cairo_set_source has taken its own reference, so this gives up only the one from creation.
    cairo_pattern_destroy(pattern);
    return;
  }
  if (!color) {
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);
    return;
  }
  cairo_set_source_rgba(cr_, color->red(), color->green(), color->blue(), color->alpha());
}

// Makes the shadow from the alpha of what was drawn: copies it into a padded A8 mask, blurs that,
// and paints the shadow colour through it. drawWithCairo calls this before painting the drawing,
// so the shadow lies underneath.
void Context::paintShadow(cairo_surface_t* group) {
  const Ref<Color>& color = state_.shadowColor;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(group, &ox, &oy);
  const int gw = cairo_image_surface_get_width(group);
  const int gh = cairo_image_surface_get_height(group);
  // The blur is in points and sigma is half of it in pixels. Blur 4 at scale 2 gives sigma 4 and
  // padding of 12 + 1 = 13 pixels on each side, room for the blur to spread three sigmas.
  const double sigma = state_.shadowBlur * scale_ / 2;
  const int pad = static_cast<int>(std::ceil(sigma * 3)) + 1;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, gw + 2 * pad, gh + 2 * pad);
  if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
    cairo_t* m = cairo_create(mask);
    // The group keeps its place in device space through its device offset;
    // clear it for the copy so the mask starts at the group's first pixel.
    cairo_surface_set_device_offset(group, 0, 0);
    // The A8 target keeps only the group's alpha, so the drawing's own colours do not tint the
    // shadow.
    cairo_set_source_surface(m, group, pad, pad);
    cairo_paint(m);
    cairo_surface_set_device_offset(group, ox, oy);
    cairo_destroy(m);
    // The blur writes the bytes behind cairo's back: the flush finishes pending drawing before it,
    // and mark_dirty tells cairo to read them again after it.
    cairo_surface_flush(mask);
    detail::blurPixels(cairo_image_surface_get_data(mask), gw + 2 * pad, gh + 2 * pad,
                       cairo_image_surface_get_stride(mask), 1, sigma);
    cairo_surface_mark_dirty(mask);
    cairo_save(cr_);
    // The mask is already in device pixels and the shadow offset ignores the transform, so the
    // user transform must not act here.
    cairo_identity_matrix(cr_);
    cairo_set_source_rgba(cr_, color->red(), color->green(), color->blue(), color->alpha());
    // The device offset is the negative of the group's position. A group starting at device x 40
    // has ox = -40; with padding 13, shadow width 3 and scale 2, the mask goes to 40 - 13 + 6 =
    // 33.
    cairo_mask_surface(cr_, mask, -ox - pad + state_.shadowOffset.width * scale_,
                       -oy - pad + state_.shadowOffset.height * scale_);
    cairo_restore(cr_);
  }
  cairo_surface_destroy(mask);
}

void Context::drawWithCairo(const std::function<void(cairo_t*)>& draw) {
  // A shadow needs a visible plain colour and some blur or offset; with neither of the last two it
  // would lie hidden exactly beneath the drawing.
  const bool shadow = state_.shadowColor && state_.shadowColor->alpha() > 0 &&
                      !state_.shadowColor->patternImage() &&
                      (state_.shadowBlur > 0 || state_.shadowOffset.width != 0 ||
                       state_.shadowOffset.height != 0);
  // With no effect set, the drawing goes straight to the target and saves the cost of a group. The
  // save and restore keep the lambda's clip, source and line style from leaking into later calls.
  if (!shadow && state_.alpha >= 1 && state_.mask == nullptr) {
    cairo_save(cr_);
    draw(cr_);
    cairo_restore(cr_);
    return;
  }
  cairo_push_group(cr_);
  cairo_save(cr_);
  draw(cr_);
  cairo_restore(cr_);
  // Popping drops cairo's hold on the group surface, and paintShadow needs its pixels, so a
  // reference is taken while the group is still current.
  cairo_surface_t* group = cairo_surface_reference(cairo_get_group_target(cr_));
  cairo_pattern_t* drawn = cairo_pop_group(cr_);
  // Shadow and drawing together, then through alpha and mask.
  const bool compose = state_.alpha < 1 || state_.mask != nullptr;
  // A second group joins shadow and drawing so that they fade as one. At alpha 0.5, an opaque
  // drawing over its shadow comes out at 0.5, whereas fading each by itself would let the shadow
  // show through the drawing.
  if (compose) cairo_push_group(cr_);
  if (shadow && cairo_surface_get_type(group) == CAIRO_SURFACE_TYPE_IMAGE) paintShadow(group);
  cairo_set_source(cr_, drawn);
  cairo_paint(cr_);
  if (compose) {
    cairo_pattern_t* composed = cairo_pop_group(cr_);
    cairo_save(cr_);
    // The group lines up with user space as it is now: take it as the
    // source before going to device space for the mask, or a scaled
    // context would place it scaled a second time.
    cairo_set_source(cr_, composed);
    cairo_identity_matrix(cr_);
    if (state_.mask != nullptr) {
      if (state_.alpha < 1) {
        // cairo_mask_surface takes no alpha, so the fading is first painted into a group that then
        // becomes the source for the mask.
        cairo_push_group(cr_);
        cairo_paint_with_alpha(cr_, state_.alpha);
        cairo_pop_group_to_source(cr_);
      }
      // state_.mask covers the whole target pixel for pixel, so under the identity matrix it
      // belongs at 0, 0.
      cairo_mask_surface(cr_, state_.mask, 0, 0);
    } else {
      cairo_paint_with_alpha(cr_, state_.alpha);
    }
    cairo_restore(cr_);
    cairo_pattern_destroy(composed);
  }
  cairo_pattern_destroy(drawn);
  cairo_surface_destroy(group);
}

void Context::replayPath(const BezierPath& path) {
  // Points left from an earlier path would otherwise join this one. The path goes into cr_, which
  // is also what drawWithCairo hands its lambda, so callers may go on to fill or stroke through
  // either.
  cairo_new_path(cr_);
  for (const auto& e : path.elements()) {
    switch (e.type) {
      case BezierPath::ElementType::MoveTo: cairo_move_to(cr_, e.points[0].x, e.points[0].y); break;
      case BezierPath::ElementType::LineTo: cairo_line_to(cr_, e.points[0].x, e.points[0].y); break;
      case BezierPath::ElementType::CurveTo:
        cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                       e.points[2].x, e.points[2].y);
        break;
      case BezierPath::ElementType::Close: cairo_close_path(cr_); break;
    }
  }
}

// strokePath calls this inside drawWithCairo, whose restore then brings the context's own style
// back. An unusable miter limit or an empty dash list leaves the context's setting in force, while
// a negative or NaN width becomes 1.
void Context::applyLineStyle(const BezierPath& path) {
  cairo_set_line_width(cr_, path.lineWidth() >= 0 ? path.lineWidth() : 1);
  cairo_set_line_cap(cr_, cairoCap(path.lineCapStyle()));
  cairo_set_line_join(cr_, cairoJoin(path.lineJoinStyle()));
  if (positive(path.miterLimit())) cairo_set_miter_limit(cr_, path.miterLimit());
  if (!path.lineDash().empty()) setLineDash(path.lineDashPhase(), path.lineDash());
}

void Context::fillRect(const Rect& r) {
  drawWithCairo([&](cairo_t* cr) {
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    // The source is set inside the lambda because it belongs to cairo's saved state: set outside,
    // it would not be undone after the call.
    setSource(state_.fillColor);
    cairo_fill(cr);
  });
}

void Context::strokeRect(const Rect& r) {
  // No line style is applied here, so width, cap, join and dashes are those set on the context,
  // unlike in strokePath.
  drawWithCairo([&](cairo_t* cr) {
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    setSource(state_.strokeColor);
    cairo_stroke(cr);
  });
}

void Context::clearRect(const Rect& r) {
  // This bypasses drawWithCairo because the clear operator inside a group would clear only the
  // group and leave the target as it was. The clip still limits it, and the restore brings the
  // normal operator back.
  cairo_save(cr_);
  cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Context::fillEllipseInRect(const Rect& rect) {
  fillPath_evenOdd(*BezierPath::bezierPathWithOvalInRect(rect), false);
}

void Context::fillPath(const BezierPath& path) {
  fillPath_evenOdd(path, path.usesEvenOddFillRule());
}

void Context::fillPath_evenOdd(const BezierPath& path, bool evenOdd) {
  drawWithCairo([&](cairo_t* cr) {
    replayPath(path);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setSource(state_.fillColor);
    cairo_fill(cr);
  });
}

void Context::strokePath(const BezierPath& path) {
  drawWithCairo([&](cairo_t* cr) {
    replayPath(path);
    applyLineStyle(path);
    setSource(state_.strokeColor);
    cairo_stroke(cr);
  });
}

void Context::clipToRect(const Rect& r) {
  // cairo_clip uses the whole current path, so leftovers are dropped first. The new clip is
  // intersected with the old one; only restoreGState widens it again.
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
  cairo_clip(cr_);
}

void Context::clipToPath(const BezierPath& path) {
  replayPath(path);
  // The fill rule stays set on cr_ afterwards; fillPath_evenOdd sets its own before filling, so it
  // does not depend on this one.
  cairo_set_fill_rule(cr_, path.usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD
                                                      : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

// Renders the image's coverage into an A8 surface as large as the target, multiplies it by any
// mask already set, and stores the result for drawWithCairo to paint through. A null image or an
// empty rectangle leaves the state unchanged.
void Context::clipToMask(const Rect& rect, const Ref<Image>& mask) {
  if (mask == nullptr || !(rect.width() > 0) || !(rect.height() > 0)) return;
  cairo_surface_t* target = cairo_get_target(cr_);
  const int w = cairo_image_surface_get_width(target);
  const int h = cairo_image_surface_get_height(target);
  cairo_surface_t* plane = maskPlane(*mask);
  cairo_surface_t* combined = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* m = cairo_create(combined);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  // The mask surface takes on the current transform, so rect lands where drawing in user space
  // would land now. Later transform changes do not move it.
  cairo_set_matrix(m, &ctm);
  cairo_translate(m, rect.minX(), rect.minY());
  // From here one unit is one mask pixel: a 100-pixel mask in a 50-point rectangle scales by 0.5.
  cairo_scale(m, rect.width() / mask->pixelWidth(), rect.height() / mask->pixelHeight());
  cairo_set_source_surface(m, plane, 0, 0);
  // Without padding, smoothing would mix the border pixels with transparency and soften the mask's
  // edges. Outside the filled rectangle the surface stays 0, so nothing shows there.
  cairo_pattern_set_extend(cairo_get_source(m), CAIRO_EXTEND_PAD);
  cairo_rectangle(m, 0, 0, mask->pixelWidth(), mask->pixelHeight());
  cairo_fill(m);
  if (state_.mask != nullptr) {
    cairo_identity_matrix(m);
    // DEST_IN multiplies the new coverage by the old: 0.5 under 0.5 leaves 0.25, and 0 in either
    // hides the pixel.
    cairo_set_operator(m, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_surface(m, state_.mask, 0, 0);
    cairo_paint(m);
    // Only this state's reference goes. A saved state may share the old mask, which is why the
    // result is built in a new surface and not written into the old one.
    cairo_surface_destroy(state_.mask);
  }
  cairo_destroy(m);
  cairo_surface_destroy(plane);
  state_.mask = combined;
}

Rect Context::clipBoundingBox() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  return makeRect(x0, y0, x1 - x0, y1 - y0);
}

namespace {

void addStops(cairo_pattern_t* pattern, const Gradient& gradient) {
  for (const auto& stop : gradient.stops()) {
    const auto& c = stop.color;
    // Only components are read, so a pattern colour adds a fully transparent stop. The colour
    // cannot be null, since gradientWithColors_locations refuses lists that hold one.
    cairo_pattern_add_color_stop_rgba(pattern, stop.location, c->red(), c->green(), c->blue(),
                                      c->alpha());
  }
}

}  // namespace

void Context::drawLinearGradient(const Ref<Gradient>& gradient, Point start, Point end,
                                 unsigned options) {
  if (gradient == nullptr) return;
  drawWithCairo([&](cairo_t* cr) {
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(pattern, *gradient);
    // cairo extends both ends or neither; clip away the side not asked for.
    const bool before = options & GradientDrawsBeforeStartLocation;
    const bool after = options & GradientDrawsAfterEndLocation;
    cairo_pattern_set_extend(pattern, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    if (before != after) {
      // A half plane through the end not extended, as a big rectangle in the
      // gradient's own frame.
      const double dx = end.x - start.x, dy = end.y - start.y;
      const double len = std::hypot(dx, dy);
      // With start and end at the same point there is no direction to cut along, so no clip is
      // added.
      if (len > 0) {
        const double big = 1e6;
        cairo_save(cr);
        cairo_translate(cr, start.x, start.y);
        cairo_rotate(cr, std::atan2(dy, dx));
        if (before) {
          // In this frame the line runs along x from 0 to len. For a length of 100 the rectangle
          // reaches from -1e6 to 100, keeping the start side and cutting at the end; the other
          // branch starts at 0 and keeps the end side.
          cairo_rectangle(cr, -big, -big, big + len, 2 * big);
        } else {
          cairo_rectangle(cr, 0, -big, big, 2 * big);
        }
        // The restore comes before the clip for two reasons: the path keeps the place it was given
        // under the rotated frame, and a clip set before it would be undone and not limit the
        // paint below.
        cairo_restore(cr);
        cairo_clip(cr);
      }
    }
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
  });
}

void Context::drawRadialGradient(const Ref<Gradient>& gradient, Point startCenter,
                                 double startRadius, Point endCenter, double endRadius,
                                 unsigned options) {
  if (gradient == nullptr) return;
  drawWithCairo([&](cairo_t* cr) {
    cairo_pattern_t* pattern = cairo_pattern_create_radial(
        startCenter.x, startCenter.y, std::max(0.0, startRadius), endCenter.x, endCenter.y,
        std::max(0.0, endRadius));
    addStops(pattern, *gradient);
    const bool after = options & GradientDrawsAfterEndLocation;
    cairo_pattern_set_extend(pattern, after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    // When the end is not extended, the clip holds the paint within the end circle. A negative
    // radius counts as 0, both here and in the pattern.
    if (!after) {
      cairo_arc(cr, endCenter.x, endCenter.y, std::max(0.0, endRadius), 0, 2 * M_PI);
      cairo_clip(cr);
    }
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
  });
}

void Context::drawPiece(cairo_surface_t* surface, double sx, double sy, double sw, double sh,
                        const Rect& dest) {
  // Nine-part drawing makes empty pieces where an inset is 0 or the middle has shrunk away. They
  // are skipped, which also keeps sw and sh from being zero divisors below.
  if (!(sw > 0) || !(sh > 0) || !(dest.width() > 0) || !(dest.height() > 0)) return;
  // A sub-surface, so the filter never reaches pixels of the next piece. A
  // piece that is the whole picture has no neighbour to keep out, and is
  // drawn from the picture itself: cairo copies a sub-surface into a fresh
  // image whenever the filter reaches past its edge (any scale other than
  // 1, or a fraction of a pixel off), which for a window scaled to fit its
  // display was most of a frame's time, a full-screen layer's picture copied
  // on every frame. Padding the picture's own edge samples the same pixels.
  const bool whole = cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE && sx == 0 && sy == 0 &&
                     sw == cairo_image_surface_get_width(surface) && sh == cairo_image_surface_get_height(surface);
  // Either way piece is a reference of our own, so one destroy at the end fits both cases.
  cairo_surface_t* piece =
      whole ? cairo_surface_reference(surface) : cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
  cairo_save(cr_);
  // The clip is set in user space before the scaling. It is needed because a padded source has no
  // edge, and the paint would otherwise cover everything.
  cairo_rectangle(cr_, dest.minX(), dest.minY(), dest.width(), dest.height());
  cairo_clip(cr_);
  cairo_translate(cr_, dest.minX(), dest.minY());
  // After this one unit is one source pixel: 10 pixels into 20 points scales by 2.
  cairo_scale(cr_, dest.width() / sw, dest.height() / sh);
  cairo_set_source_surface(cr_, piece, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(piece);
}

void Context::drawImageInRect(const Ref<Image>& image, const Rect& rect) {
  if (image == nullptr || image->cairoSurface() == nullptr) return;
  // All pieces go through one drawing call, so shadow, alpha and mask act on the finished picture
  // and not on each piece, where shadows would fall on neighbouring pieces.
  drawWithCairo([&](cairo_t*) {
    cairo_surface_t* surface = image->cairoSurface();
    const double s = image->scale();
    const double w = image->pixelWidth(), h = image->pixelHeight();
    const EdgeInsets& in = image->capInsets();
    if (in == EdgeInsets{}) {
      drawPiece(surface, 0, 0, w, h, rect);
      return;
    }
    // Edges in pixels of the image, never more than the image holds.
    const double left = std::min(in.left * s, w), right = std::min(in.right * s, w - left);
    const double top = std::min(in.top * s, h), bottom = std::min(in.bottom * s, h - top);
    // Edges in points of the destination, shrunk in proportion when the
    // rectangle is smaller than both edges together.
    double dl = left / s, dr = right / s, dt = top / s, db = bottom / s;
    // Edges of 10 and 10 points in a width of 10 give k = 0.5, so each takes 5 and the middle
    // column is left with no width.
    if (dl + dr > rect.width() && dl + dr > 0) {
      const double k = rect.width() / (dl + dr);
      dl *= k;
      dr *= k;
    }
    if (dt + db > rect.height() && dt + db > 0) {
      const double k = rect.height() / (dt + db);
      dt *= k;
      db *= k;
    }
    // Columns and rows split in three. A 30-pixel image at scale 1 with insets of 10, drawn 100
    // wide, takes source widths 10, 10, 10 to 10, 80, 10: corners keep their size, sides stretch
    // one way and the centre both.
    const double sx[3] = {0, left, w - right}, sw[3] = {left, w - left - right, right};
    const double sy[3] = {0, top, h - bottom}, sh[3] = {top, h - top - bottom, bottom};
    const double dx[3] = {rect.minX(), rect.minX() + dl, rect.maxX() - dr};
    const double dw[3] = {dl, rect.width() - dl - dr, dr};
    const double dy[3] = {rect.minY(), rect.minY() + dt, rect.maxY() - db};
    const double dh[3] = {dt, rect.height() - dt - db, db};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        drawPiece(surface, sx[col], sy[row], sw[col], sh[row],
                  makeRect(dx[col], dy[row], dw[col], dh[row]));
      }
    }
  });
}

void Context::drawImageAtPoint(const Ref<Image>& image, Point point) {
  if (image == nullptr) return;
  drawImageInRect(image, Rect{point, image->size()});
}

// ---------------------------------------------------------------------------
// Image contexts and the per-thread stack

Ref<ImageContext> ImageContext::imageContextWithSize_opaque_scale(Size size, bool opaque,
                                                                  double scale) {
  // Written as a negation so that NaN, like 0 or a negative scale, takes the screen's.
  if (!(scale > 0)) {
    const auto screen = Screen::mainScreen();
    scale = screen ? screen->scale() : 1.0;
  }
  if (!positive(size.width) || !positive(size.height) || !positive(scale)) return nullptr;
  // Rounding up keeps a partly covered last pixel: 10.2 points at scale 2 is 20.4, so 21 pixels.
  const double w = std::ceil(size.width * scale), h = std::ceil(size.height * scale);
  // The limits are tested as doubles first, so the conversions to integers that follow stay in
  // range.
  if (!(w <= Image::kMaxDimension && h <= Image::kMaxDimension) ||
      !imageSizeAllowed(static_cast<int64_t>(w), static_cast<int64_t>(h))) {
    return nullptr;
  }
  cairo_surface_t* surface = detail::transparentSurface(static_cast<int>(w), static_cast<int>(h));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto context = make<ImageContext>(&ImageContext::initWithSurface, surface, scale);
  cairo_surface_destroy(surface);  // the context holds its own reference
  if (context == nullptr) return nullptr;
  context->opaque_ = opaque;
  if (opaque) {
    cairo_t* cr = context->cairo();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return context;
}

Ref<ImageContext> ImageContext::imageContextReusingImage(Ref<Image>& image) {
  // A use count of 1 means that the caller's reference is the only one. The surface's own count is
  // checked next, since something could hold the pixels without holding the image.
  if (image == nullptr || image.use_count() != 1 || !(image->capInsets() == EdgeInsets{})) return nullptr;
  cairo_surface_t* surface = image->cairoSurface();
  if (surface == nullptr || cairo_surface_get_reference_count(surface) != 1 ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    return nullptr;
  }
  const double scale = image->scale();
  // This reference must come before the reset: letting the image go drops its hold on the surface,
  // and the pixels would be freed with it.
  cairo_surface_reference(surface);
  image.reset();
  auto context = make<ImageContext>(&ImageContext::initWithSurface, surface, scale);
  cairo_surface_destroy(surface);  // the context holds its own reference
  if (context == nullptr) return nullptr;
  cairo_t* cr = context->cairo();
  cairo_save(cr);
  // The old picture is still in the bitmap and would show wherever the new drawing is transparent.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  return context;
}

Ref<Image> ImageContext::image() const {
  cairo_surface_t* target = targetSurface();
  cairo_surface_flush(target);
  const int w = cairo_image_surface_get_width(target);
  const int h = cairo_image_surface_get_height(target);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, target, 0, 0);
  // SOURCE copies each pixel with its alpha and does no blending.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (opaque_) {
    // Clearing can still punch holes into an opaque context; its image has
    // no alpha, so they read as black.
    cairo_surface_flush(copy);
    unsigned char* data = cairo_image_surface_get_data(copy);
    const int stride = cairo_image_surface_get_stride(copy);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      // Pixels are premultiplied, so the colour bytes already equal the colour laid over black;
      // raising alpha to 255 is enough, and a cleared pixel 0x00000000 becomes 0xFF000000.
      for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
    cairo_surface_mark_dirty(copy);
  }
  return Image::imageAdoptingSurface(copy, scale(), !opaque_);
}

Ref<Image> ImageContext::takeImage() {
  // An opaque context's image needs its alpha set, on a copy.
  if (opaque_) return image();
  // targetSurface is only borrowed, and replaceCairo below destroys the cairo_t that keeps it
  // alive, so the bitmap needs a reference of its own first.
  cairo_surface_t* target = cairo_surface_reference(targetSurface());
  cairo_surface_flush(target);
  // The context still needs a working cairo_t, as its methods use cr_ without a check. Drawing
  // into this one pixel cannot reach the bitmap given to the image.
  cairo_surface_t* spare = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(spare);
  cairo_surface_destroy(spare);
  // The new cairo_t starts with the identity, and getCTM expects the scale to be part of its
  // matrix.
  cairo_scale(cr, scale(), scale());
  replaceCairo(cr);
  return Image::imageAdoptingSurface(target, scale(), true);
}

namespace {

std::vector<Ref<Context>>& contextStack() {
  // Each thread gets its own stack on first use, so no lock is needed. The entries are counted
  // references, which keep a pushed context alive until it is popped.
  thread_local std::vector<Ref<Context>> stack;
  return stack;
}

}  // namespace

Ref<Context> getCurrentContext() {
  auto& stack = contextStack();
  return stack.empty() ? nullptr : stack.back();
}

void pushContext(const Ref<Context>& context) {
  if (context != nullptr) contextStack().push_back(context);
}

void popContext() {
  auto& stack = contextStack();
  if (!stack.empty()) stack.pop_back();
}

Ref<ImageContext> beginImageContextWithOptions(Size size, bool opaque, double scale) {
  auto context = ImageContext::imageContextWithSize_opaque_scale(size, opaque, scale);
  // Null is not pushed, so endImageContext should follow only a non-null result; otherwise it pops
  // the context beneath.
  pushContext(context);
  return context;
}

Ref<Image> getImageFromCurrentImageContext() {
  // The stack is left alone and the image is a copy, so this can be called several times while
  // drawing goes on.
  auto context = cast<ImageContext>(getCurrentContext());
  return context ? context->image() : nullptr;
}

void endImageContext() { popContext(); }

}  // namespace pf::gfx
