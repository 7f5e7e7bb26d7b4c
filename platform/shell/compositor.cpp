#include "platform/shell/compositor.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "platform/gfx/context.h"
#include "platform/system/application.h"
#include "platform/ui/render.h"

namespace pf::shell {

namespace {

// Past this many rectangles one around them all costs less than the clips.
constexpr size_t kMaxPending = 16;

PixelRect unite(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

bool touches(const PixelRect& a, const PixelRect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

}  // namespace

Compositor::Compositor(Size points, double pixelScale)
    : points_(points),
      scale_(pixelScale),
      width_(std::max(1, static_cast<int>(std::lround(points.width * pixelScale)))),
      height_(std::max(1, static_cast<int>(std::lround(points.height * pixelScale)))) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  damageAll();
}

Compositor::~Compositor() { cairo_surface_destroy(surface_); }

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

void Compositor::addDamage(const Rect& r) {
  if (r.width() <= 0 || r.height() <= 0) return;
  // Outwards to whole pixels, inside the picture.
  const int x0 = std::max(0, static_cast<int>(std::floor(r.minX() * scale_)));
  const int y0 = std::max(0, static_cast<int>(std::floor(r.minY() * scale_)));
  const int x1 = std::min(width_, static_cast<int>(std::ceil(r.maxX() * scale_)));
  const int y1 = std::min(height_, static_cast<int>(std::ceil(r.maxY() * scale_)));
  if (x1 <= x0 || y1 <= y0) return;
  PixelRect p{x0, y0, x1 - x0, y1 - y0};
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
  if (first_ || !(now == last_)) {
    // The windows themselves changed: what lay under them shows now.
    for (const auto& w : ui::windows()) w->takeDamage();
    damageAll();
  } else {
    for (const auto& w : ui::windows()) {
      const Rect f = w->frame();
      for (Rect d : w->takeDamage()) {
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
  context->setFillColor(gfx::Color::blackColor());
  context->fillRect(makeRect(0, 0, points_.width, points_.height));
  const auto stack = ui::windows();
  if (!stack.empty()) {
    const Rect f = stack.front()->frame();
    context->translateCTM(f.minX(), f.minY());
    ui::renderWindowStack(*stack.front(), *context);
  }
  cairo_surface_flush(surface_);
  ++draws_;
  return drawn;
}

const uint8_t* Compositor::pixels() const { return cairo_image_surface_get_data(surface_); }

int Compositor::stride() const { return cairo_image_surface_get_stride(surface_); }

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
