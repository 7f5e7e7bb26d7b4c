/*
 * Turns the damage reported by the windows into pixel rectangles and repaints just those in one
 * cairo image surface. collectDamage gathers rectangles in pending_, and draw takes them out,
 * makes them the clip and calls paint. paint either copies back the pixels kept in backdrop_ and
 * resumes at the layer they lie under, or paints from black upwards and keeps such pixels on the
 * way. Change stamps decide between the two, so each paint records its stamp for the next one.
 */
#include "platform/shell/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>

#include "platform/gfx/context.h"
#include "platform/system/application.h"
#include "platform/ui/paint_order.h"
#include "platform/ui/render.h"

namespace pf::shell {

namespace {

// Past this many rectangles one around them all costs less than the clips.
constexpr size_t kMaxPending = 16;

// The bounding box of both, which may take in pixels of neither: {0,0,10,10} and {20,0,10,10} give
// {0,0,30,10}.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

// The comparisons include equality, so rectangles that merely share an edge count: {0,0,10,10}
// touches {10,0,5,10}, and addDamage joins them into one 15 wide.
bool touches(const PixelRect& a, const PixelRect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

// Sizes round to the nearest pixel but never below 1, so a tiny size still gets a surface with
// pixels. The whole picture starts out damaged, since nothing has been painted yet.
Compositor::Compositor(Size points, double pixelScale)
    : points_(points),
      scale_(pixelScale),
      width_(std::max(1, static_cast<int>(std::lround(points.width * pixelScale)))),
      height_(std::max(1, static_cast<int>(std::lround(points.height * pixelScale)))) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  damageAll();
}

// The buffer has the surface's stride and height, so one byte offset names the same pixel in both.
// A buffer already there is left alone, because filling it again would wipe pixels still in use.
void Compositor::prepareKeptPixels() {
  if (backdrop_.pixels.empty()) {
    backdrop_.pixels.assign(static_cast<size_t>(cairo_image_surface_get_stride(surface_)) * height_, 0);
  }
}

Compositor::~Compositor() { cairo_surface_destroy(surface_); }

// Window order is part of the state, so restacking alone makes two states differ. The window
// pointer is only compared, never followed.
Compositor::ScreenState Compositor::currentState() {
  ScreenState s;
  for (const auto& w : ui::windows()) {
    s.windows.push_back(
        {w.get(), w->frame(), w->windowLevel(), w->layer()->affineTransform().isIdentity()});
  }
  s.barHidden = Application::sharedApplication()->isStatusBarHidden();
  s.barStyle = ui::statusBarStyle();
  return s;
}

void Compositor::damageAll() {
  pending_.assign(1, PixelRect{0, 0, width_, height_});
}

// With scale 2, a span from 10.3 to 20.2 points becomes pixels 20 to 41, so a partly covered pixel
// is redrawn too. Empty rectangles and those wholly off the picture are dropped.
void Compositor::addDamage(const Rect& r) {
  if (r.width() <= 0 || r.height() <= 0) return;
  // Outwards to whole pixels, inside the picture.
  const int x0 = std::max(0, static_cast<int>(std::floor(r.minX() * scale_)));
  const int y0 = std::max(0, static_cast<int>(std::floor(r.minY() * scale_)));
  const int x1 = std::min(width_, static_cast<int>(std::ceil(r.maxX() * scale_)));
  const int y1 = std::min(height_, static_cast<int>(std::ceil(r.maxY() * scale_)));
  if (x1 <= x0 || y1 <= y0) return;
  PixelRect p{x0, y0, x1 - x0, y1 - y0};
  // A union may touch rectangles the scan has already passed, so the scan starts over after each
  // merge; the erase also ends the use of the iterator. Each round removes one entry, so this
  // ends, and no two pending rectangles touch.
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (touches(*it, p)) {
        p = unite(p, *it);
        pending_.erase(it);
        merged = true;
        break;
      }
    }
  }
  pending_.push_back(p);
  if (pending_.size() > kMaxPending) {
    PixelRect all = pending_.front();
    for (const auto& q : pending_) all = unite(all, q);
    pending_.assign(1, all);
  }
}

bool Compositor::collectDamage() {
  ScreenState now = currentState();
  // Damage is still taken from the windows here though its value is unused: the full redraw covers
  // it, and left in place it would be reported again next time.
  if (first_ || !(now == last_)) {
    // The windows themselves changed: what lay under them shows now.
    for (const auto& w : ui::windows()) w->takeDamage();
    damageAll();
    backdrop_.valid = false;
  } else {
    for (const auto& w : ui::windows()) {
      const Rect f = w->frame();
      for (Rect d : w->takeDamage()) {
        // Adding the frame's origin places damage correctly only for an untransformed window.
        // Otherwise the whole screen is redrawn.
        if (!w->layer()->affineTransform().isIdentity()) {
          damageAll();
          continue;
        }
        d.origin.x += f.minX();
        d.origin.y += f.minY();
        addDamage(d);
      }
    }
  }
  last_ = std::move(now);
  first_ = false;
  return hasDamage();
}

// Swapping empties pending_ before painting starts, so damage added meanwhile waits for the next
// draw.
std::vector<PixelRect> Compositor::draw() {
  std::vector<PixelRect> drawn;
  drawn.swap(pending_);
  if (drawn.empty()) return drawn;
  auto context = gfx::Context::contextWithSurface(surface_, scale_);
  if (!context) return {};
  cairo_t* cr = context->cairo();
  // One clip made of every rectangle, in points.
  cairo_new_path(cr);
  for (const auto& p : drawn) {
    cairo_rectangle(cr, p.x / scale_, p.y / scale_, p.width / scale_, p.height / scale_);
  }
  cairo_clip(cr);
  paint(*context, drawn);
  // pixels() hands out the surface's memory directly, so cairo must have finished writing to it.
  cairo_surface_flush(surface_);
  ++draws_;
  return drawn;
}

void Compositor::paint(gfx::Context& context, const std::vector<PixelRect>& rects) {
  ui::detail::stampAnimatingLayers();
  const auto stack = ui::windows();
  const uint64_t stamp = ui::changeStamp();
  const uint64_t since = lastPaintStamp_;
  // Moves on whichever route is taken below, while backdrop_.stamp stays at the frame that kept
  // the pixels.
  lastPaintStamp_ = stamp;
  auto paintStack = [&] {
    if (stack.empty()) return;
    context.saveGState();
    const Rect f = stack.front()->frame();
    context.translateCTM(f.minX(), f.minY());
    ui::renderWindowStack(*stack.front(), context);
    context.restoreGState();
  };
  cairo_t* cr = context.cairo();

  // The kept pixels serve when the frame's first change is still the layer
  // they lie under, or inside it, and they cover all that is to be painted.
  if (backdrop_.valid) {
    auto split = backdrop_.split.lock();
    // Each rectangle must fit within a single kept one; a rectangle spread over two kept ones
    // counts as uncovered and leads to a full paint.
    const bool covered = std::all_of(rects.begin(), rects.end(), [&](const PixelRect& r) {
      return std::any_of(backdrop_.rects.begin(), backdrop_.rects.end(),
                         [&](const PixelRect& kept) { return contains(kept, r); });
    });
    bool inside = false;
    if (split && covered) {
      // Asks for changes since the pixels were kept, not since the last paint, as several frames
      // may have resumed from them. With no change found the loop does not run and the frame is
      // painted whole.
      const auto first = ui::firstChangeInPaintOrder(stack, backdrop_.stamp);
      for (const ui::Layer* l = first.get(); l != nullptr && !inside; l = l->superlayer()) inside = l == split.get();
    }
    if (inside) {
      // The kept pixels go back first because the resumed layers are painted over them. If the
      // split is not reached, the full paint below covers them with black.
      copyRects(rects, false);
      ui::PaintSplit resume(split, ui::PaintSplit::Mode::Resume, cr);
      paintStack();
      if (resume.reached()) {
        ++resumed_;
        return;
      }
    }
  }

  // Painted whole; the pixels under this frame's first change are kept on
  // the way, unless nothing lies under it.
  backdrop_.valid = false;
  context.setFillColor(gfx::Color::blackColor());
  context.fillRect(makeRect(0, 0, points_.width, points_.height));
  auto split = ui::firstChangeInPaintOrder(stack, since);
  if (!split || stack.empty() || split == stack.front()->layer()) {
    paintStack();
    return;
  }
  // The callback runs in the middle of painting, when the surface holds just what lies under the
  // split. The flush brings that into memory before the copy. valid is set last and only here, so
  // a split that is never reached leaves nothing to resume from.
  ui::PaintSplit capture(split, ui::PaintSplit::Mode::Capture, cr, [&] {
    cairo_surface_flush(surface_);
    copyRects(rects, true);
    backdrop_.split = split;
    backdrop_.rects = rects;
    backdrop_.stamp = stamp;
    backdrop_.valid = true;
  });
  paintStack();
}

void Compositor::copyRects(const std::vector<PixelRect>& rects, bool toBackdrop) {
  if (toBackdrop) prepareKeptPixels();
  const int stride = cairo_image_surface_get_stride(surface_);
  uint8_t* screen = cairo_image_surface_get_data(surface_);
  if (!toBackdrop) cairo_surface_flush(surface_);
  for (const auto& r : rects) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      // Four bytes a pixel: with a stride of 1280, pixel (10, 2) starts at 2 * 1280 + 10 * 4 =
      // 2600.
      const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(r.x) * 4;
      uint8_t* from = toBackdrop ? screen + at : backdrop_.pixels.data() + at;
      uint8_t* to = toBackdrop ? backdrop_.pixels.data() + at : screen + at;
      std::memcpy(to, from, static_cast<size_t>(r.width) * 4);
    }
  }
  // The rows were written behind cairo's back, so it has to be told before it draws on them again.
  if (!toBackdrop) cairo_surface_mark_dirty(surface_);
}

const uint8_t* Compositor::pixels() const { return cairo_image_surface_get_data(surface_); }

int Compositor::stride() const { return cairo_image_surface_get_stride(surface_); }

// Copies into a surface of its own, so later draws leave the image unchanged. The SOURCE operator
// replaces the pixels, alpha included, instead of blending them.
Ref<gfx::Image> Compositor::image() const {
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return gfx::Image::imageAdoptingSurface(copy, scale_, false);
}

}  // namespace pf::shell
