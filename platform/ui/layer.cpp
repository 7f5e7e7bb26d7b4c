#include "platform/ui/layer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/logger.h"
#include "platform/ui/animation.h"
#include "platform/ui/paint_order.h"
#include "platform/ui/rect_ops.h"
#include "platform/ui/render.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::ui {

namespace detail {
// Set by the default drawing entry points (Layer::drawInContext of a bare
// layer, View::drawRect): the display that reaches them learns that the
// layer has nothing of its own to draw, and keeps no backing store.
thread_local bool drewNothing = false;
}  // namespace detail

namespace {

constexpr const char* kLog = "ui";
using detail::intersection;
using detail::intersects;
using detail::unite;

Rect standardized(Rect r) {
  if (r.size.width < 0) r.origin.x += r.size.width, r.size.width = -r.size.width;
  if (r.size.height < 0) r.origin.y += r.size.height, r.size.height = -r.size.height;
  return r;
}

bool finite(double v) { return std::isfinite(v); }
bool finite(Point p) { return finite(p.x) && finite(p.y); }
bool finite(const Rect& r) {
  return finite(r.origin) && finite(r.size.width) && finite(r.size.height);
}

// A pattern colour (alpha 0 of its own) shows its picture.
bool shows(const Ref<gfx::Color>& color) { return color && (color->alpha() > 0 || color->patternImage()); }

// Whether a layer draws is a matter of its class (or its view's): whether it
// overrides the drawing entry point. Learnt from the first display of each
// class, so later layers of a class that draws nothing never set up a
// backing store just to find that out. Main thread only.
std::unordered_set<std::type_index>& classesDrawingNothing() {
  static auto* classes = new std::unordered_set<std::type_index>();
  return *classes;
}

// Change stamps (paint_order.h), kept beside the layers rather than in
// them. Stamping is main-thread work like all drawing, but a layer may be
// let go on any thread, so the table has a lock of its own.
struct Stamps {
  uint64_t own = 0;     // the layer's own look or its place changed
  uint64_t tree = 0;    // it or something in its tree changed
  uint64_t hidden = 0;  // it was hidden or shown
};
struct StampTable {
  std::mutex mutex;
  uint64_t last = 0;
  std::unordered_map<const Layer*, Stamps> stamps;
};
StampTable& stampTable() {
  static auto* t = new StampTable();
  return *t;
}
Stamps stampsOf(const Layer& layer) {
  auto& t = stampTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.stamps.find(&layer);
  return it == t.stamps.end() ? Stamps{} : it->second;
}
void forgetStamps(const Layer* layer) {
  auto& t = stampTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.stamps.erase(layer);
}

}  // namespace

Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds) {
  if (content.width <= 0 || content.height <= 0) return bounds;
  const double bw = bounds.width(), bh = bounds.height();
  Size size = content;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      const double sx = bw / content.width, sy = bh / content.height;
      const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      size = Size{content.width * s, content.height * s};
      break;
    }
    default:
      break;
  }
  double x = bounds.minX() + (bw - size.width) / 2;
  double y = bounds.minY() + (bh - size.height) / 2;
  switch (mode) {
    case ContentMode::Top: y = bounds.minY(); break;
    case ContentMode::Bottom: y = bounds.maxY() - size.height; break;
    case ContentMode::Left: x = bounds.minX(); break;
    case ContentMode::Right: x = bounds.maxX() - size.width; break;
    case ContentMode::TopLeft: x = bounds.minX(), y = bounds.minY(); break;
    case ContentMode::TopRight: x = bounds.maxX() - size.width, y = bounds.minY(); break;
    case ContentMode::BottomLeft: x = bounds.minX(), y = bounds.maxY() - size.height; break;
    case ContentMode::BottomRight:
      x = bounds.maxX() - size.width, y = bounds.maxY() - size.height;
      break;
    default:
      break;
  }
  return Rect{{x, y}, size};
}

Layer::~Layer() {
  forgetStamps(this);
  for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
  for (auto& r : animations_) {
    if (r.endTask != 0) MainLoop::main().cancel(r.endTask);
  }
}

void Layer::attachToView(const Ref<View>& view) { delegate_ = view; }

// ---------------------------------------------------------------------------
// Geometry

gfx::AffineTransform Layer::transformToSuperlayer() const {
  const double ax = bounds_.minX() + anchorPoint_.x * bounds_.width();
  const double ay = bounds_.minY() + anchorPoint_.y * bounds_.height();
  auto m = gfx::AffineTransform::makeTranslation(-ax, -ay);
  if (!transform_.isIdentity()) m = gfx::AffineTransform::concat(m, transform_);
  return gfx::AffineTransform::concat(m,
                                      gfx::AffineTransform::makeTranslation(position_.x, position_.y));
}

Rect Layer::frame() const { return transformToSuperlayer().apply(bounds_); }

void Layer::setSize(Size size) {
  const Size old = bounds_.size;
  if (old == size) return;
  bounds_.size = size;
  boundsSizeDidChange(old);
}

void Layer::setFrame(const Rect& requested) {
  if (!finite(requested)) {
    logWarning(kLog, "a frame that is not finite is ignored");
    return;
  }
  const Rect f = standardized(requested);
  const Point position{f.minX() + anchorPoint_.x * f.width(), f.minY() + anchorPoint_.y * f.height()};
  if (position == position_ && f.size == bounds_.size) return;
  const bool moves = position != position_, resizes = f.size != bounds_.size;
  auto moveAction = moves ? beginChange("position") : nullptr;
  auto sizeAction = resizes ? beginChange("bounds") : nullptr;
  damageFrame();
  position_ = position;
  setSize(f.size);
  damageFrame();
  endChange("position", moveAction);
  endChange("bounds", sizeAction);
}

void Layer::setBounds(const Rect& requested) {
  if (!finite(requested)) return;
  const Rect b = standardized(requested);
  if (b == bounds_) return;
  auto action = beginChange("bounds");
  damageFrame();
  bounds_.origin = b.origin;
  setSize(b.size);
  damageFrame();
  endChange("bounds", action);
}

void Layer::setPosition(Point position) {
  if (!finite(position) || position == position_) return;
  auto action = beginChange("position");
  damageFrame();
  position_ = position;
  damageFrame();
  endChange("position", action);
}

void Layer::setAnchorPoint(Point anchor) {
  if (!finite(anchor) || anchor == anchorPoint_) return;
  damageFrame();
  anchorPoint_ = anchor;
  damageFrame();
}

void Layer::setAffineTransform(const gfx::AffineTransform& t) {
  if (t == transform_) return;
  auto action = beginChange("transform");
  damageFrame();
  transform_ = t;
  damageFrame();
  endChange("transform", action);
}

void Layer::boundsSizeDidChange(Size old) {
  // A drawing is made for one size; a new size needs a new drawing.
  if (drawsContent()) setNeedsDisplay();
  if (auto view = delegate_.lock()) view->boundsSizeChanged(old);
}

// ---------------------------------------------------------------------------
// Tree

bool Layer::insertSublayer_atIndex(const Ref<Layer>& layer, size_t index) {
  if (!layer) return false;
  for (const Layer* l = this; l != nullptr; l = l->superlayer_) {
    if (l == layer.get()) {
      logError(kLog, "refused to put a layer into itself or one of its own sublayers");
      return false;
    }
  }
  Ref<Layer> keep = layer;
  if (layer->superlayer_ != nullptr) layer->removeFromSuperlayer();
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
  layer->superlayer_ = this;
  layer->damageFrame();
  return true;
}

bool Layer::addSublayer(const Ref<Layer>& layer) {
  return insertSublayer_atIndex(layer, sublayers_.size());
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (parent == nullptr) return;
  damageFrame();
  // Whatever its superlayer paints after it now lies on what it covered.
  detail::stampChange(*parent, true);
  auto& list = parent->sublayers_;
  auto it = std::find_if(list.begin(), list.end(), [&](const Ref<Layer>& l) { return l.get() == this; });
  superlayer_ = nullptr;
  if (it != list.end()) {
    Ref<Layer> keep = *it;  // this layer may be held by nothing else
    list.erase(it);
  }
}

gfx::AffineTransform Layer::transformToRoot() const {
  gfx::AffineTransform t;
  for (const Layer* l = this; l->superlayer_ != nullptr; l = l->superlayer_) {
    t = gfx::AffineTransform::concat(t, l->transformToSuperlayer());
  }
  return t;
}

namespace {

const Layer* rootOf(const Layer* l) {
  while (l->superlayer() != nullptr) l = l->superlayer();
  return l;
}

// From `from`'s coordinates to `to`'s (the root's when null). Layers of two
// trees meet through their roots' places on the screen.
gfx::AffineTransform between(const Layer* from, const Layer* to) {
  gfx::AffineTransform up = from->transformToRoot();
  if (to == nullptr) return up;
  gfx::AffineTransform down = to->transformToRoot();
  const Layer* a = rootOf(from);
  const Layer* b = rootOf(to);
  if (a != b) {
    up = gfx::AffineTransform::concat(up, a->transformToSuperlayer());
    down = gfx::AffineTransform::concat(down, b->transformToSuperlayer());
  }
  const auto inverse = down.inverted();
  if (!inverse) return up;  // a layer squashed flat: nothing sensible to map onto
  return gfx::AffineTransform::concat(up, *inverse);
}

}  // namespace

Point Layer::convertPoint_toLayer(Point p, const Layer* layer) const {
  return between(this, layer).apply(p);
}
Point Layer::convertPoint_fromLayer(Point p, const Layer* layer) const {
  if (layer == nullptr) {
    const auto inverse = transformToRoot().inverted();
    return inverse ? inverse->apply(p) : p;
  }
  return between(layer, this).apply(p);
}
Rect Layer::convertRect_toLayer(const Rect& r, const Layer* layer) const {
  return between(this, layer).apply(r);
}
Rect Layer::convertRect_fromLayer(const Rect& r, const Layer* layer) const {
  if (layer == nullptr) {
    const auto inverse = transformToRoot().inverted();
    return inverse ? inverse->apply(r) : r;
  }
  return between(layer, this).apply(r);
}

// ---------------------------------------------------------------------------
// Look

void Layer::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  damageFrame();
  hidden_ = hidden;
  damageFrame();
  const uint64_t stamp = changeStamp();
  auto& t = stampTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.stamps[this].hidden = stamp;
}

void Layer::setOpacity(double opacity) {
  opacity = finite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
  if (opacity == opacity_) return;
  auto action = beginChange("opacity");
  opacity_ = opacity;
  damageFrame();
  endChange("opacity", action);
}

void Layer::setBackgroundColor(const Ref<gfx::Color>& color) {
  if (color == backgroundColor_) return;
  backgroundColor_ = color;
  damageRect(bounds_);
}

void Layer::setCornerRadius(double radius) {
  radius = finite(radius) ? std::max(0.0, radius) : 0.0;
  if (radius == cornerRadius_) return;
  auto action = beginChange("cornerRadius");
  cornerRadius_ = radius;
  damageFrame();
  endChange("cornerRadius", action);
}

void Layer::setMasksToBounds(bool masks) {
  if (masks == masksToBounds_) return;
  damageFrame();
  masksToBounds_ = masks;
  damageFrame();
}

void Layer::setMask(const Ref<Layer>& mask) {
  if (mask.get() == this) return;
  damageFrame();
  mask_ = mask;
  damageFrame();
}

void Layer::setBorderWidth(double width) {
  width = finite(width) ? std::max(0.0, width) : 0.0;
  if (width == borderWidth_) return;
  borderWidth_ = width;
  damageRect(bounds_);
}

void Layer::setBorderColor(const Ref<gfx::Color>& color) {
  borderColor_ = color;
  if (borderWidth_ > 0) damageRect(bounds_);
}

void Layer::setShadowColor(const Ref<gfx::Color>& color) {
  damageFrame();
  shadowColor_ = color;
  damageFrame();
}
void Layer::setShadowOpacity(double opacity) {
  damageFrame();
  shadowOpacity_ = finite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0;
  damageFrame();
}
void Layer::setShadowOffset(Size offset) {
  damageFrame();
  shadowOffset_ = offset;
  damageFrame();
}
void Layer::setShadowRadius(double radius) {
  damageFrame();
  shadowRadius_ = finite(radius) ? std::max(0.0, radius) : 0.0;
  damageFrame();
}
void Layer::setShadowPath(const Ref<gfx::BezierPath>& path) {
  damageFrame();
  shadowPath_ = path;
  damageFrame();
}

void Layer::setContents(const Ref<gfx::Image>& image) {
  if (image == contents_) return;
  damageFrame();
  contents_ = image;
  damageFrame();
}

void Layer::setContentsGravity(ContentMode gravity) {
  if (gravity == contentsGravity_) return;
  damageFrame();
  contentsGravity_ = gravity;
  damageFrame();
}

// ---------------------------------------------------------------------------
// Keyed values

Value Layer::valueForKey(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? Value() : it->second;
}

void Layer::setValue_forKey(const Value& value, std::string_view key) {
  const std::string name(key);
  auto action = value.isNumber() ? beginChange(key) : nullptr;
  willChangeValueForKey(name);
  values_[name] = value;
  didChangeValueForKey(name);
  endChange(key, action);
  if (needsDisplayForKey(key)) setNeedsDisplay();
}

bool Layer::valueForUndefinedKey(std::string_view key, Value* out) const {
  if (out != nullptr) *out = valueForKey(key);
  return true;
}

bool Layer::setValueForUndefinedKey(const Value& value, std::string_view key) {
  setValue_forKey(value, key);
  return true;
}

// ---------------------------------------------------------------------------
// Damage

Rect Layer::visibleBounds() const {
  Rect r = bounds_;
  if (shadowOpacity_ > 0 && shows(shadowColor_)) {
    // A blur of radius r reaches about 2r beyond the shape.
    const double reach = 2 * shadowRadius_ + 1;
    Rect s = shadowPath_ ? shadowPath_->bounds() : bounds_;
    s.origin.x += shadowOffset_.width - reach;
    s.origin.y += shadowOffset_.height - reach;
    s.size.width += 2 * reach;
    s.size.height += 2 * reach;
    r = unite(r, s);
  }
  if (contents_ && !masksToBounds_) {
    r = unite(r, rectForContentMode(contentsGravity_, contents_->size(), bounds_));
  }
  return r;
}

Rect Layer::extent() const {
  Rect r = visibleBounds();
  for (const auto& sub : sublayers_) {
    if (sub->hidden_) continue;
    Rect s = sub->transformToSuperlayer().apply(sub->extent());
    if (masksToBounds_) s = intersection(s, bounds_);
    r = unite(r, s);
  }
  return r;
}

namespace {
// `rect` of `from` carried up to the window at the root, unless a layer on
// the way is hidden.
void reportDamage(const Layer& from, const Rect& rect) {
  Rect r = rect;
  const Layer* l = &from;
  for (; l->superlayer() != nullptr; l = l->superlayer()) {
    if (l->isHidden()) return;
    r = l->transformToSuperlayer().apply(r);
  }
  if (l->isHidden() || r.width() <= 0 || r.height() <= 0) return;
  if (auto view = l->delegate()) {
    if (auto window = cast<Window>(view)) window->addDamage(r);
  }
}
}  // namespace

void Layer::damageRect(const Rect& rect) {
  detail::stampChange(*this, true);
  reportDamage(*this, rect);
}

void Layer::damageFrame() {
  if (reportsShowing_) {
    if (auto view = delegate_.lock()) viewMayShow(*view);
  }
  if (hidden_) return;
  // The layer's place changed, not its superlayer's look.
  detail::stampChange(*this, true);
  if (superlayer_ == nullptr) {
    reportDamage(*this, extent());
    return;
  }
  reportDamage(*superlayer_, transformToSuperlayer().apply(extent()));
}

// ---------------------------------------------------------------------------
// Painting order (paint_order.h)

namespace detail {
void stampChange(const Layer& layer, bool own) {
  auto& t = stampTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  const uint64_t stamp = ++t.last;
  Stamps& s = t.stamps[&layer];
  s.tree = stamp;
  if (own) s.own = stamp;
  // What changes inside a hidden layer does not show: its showing again is
  // the change the layers above it see.
  if (layer.isHidden()) return;
  for (const Layer* l = layer.superlayer(); l != nullptr; l = l->superlayer()) {
    t.stamps[l].tree = stamp;
    if (l->isHidden()) return;
  }
}
}  // namespace detail

uint64_t changeStamp() {
  auto& t = stampTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.last;
}

namespace {
// Nothing `layer` paints changed after `since`: nothing in its tree was
// stamped, or it is hidden and was so already.
bool quietSince(const Layer& layer, uint64_t since) {
  const Stamps s = stampsOf(layer);
  return s.tree <= since || (layer.isHidden() && s.hidden <= since);
}

// Whether the layer is painted through a picture of its own.
bool paintsAside(const Layer& layer) {
  return layer.opacity() < 1 || (layer.shadowOpacity() > 0 && shows(layer.shadowColor())) || layer.mask();
}

Layer* firstChangeIn(Layer& layer, uint64_t since) {
  if (stampsOf(layer).own > since || paintsAside(layer) || !layer.animationKeys().empty()) return &layer;
  for (const auto& sub : layer.sublayers()) {
    if (!quietSince(*sub, since)) return firstChangeIn(*sub, since);
  }
  // A change under the layer that none of its sublayers holds now.
  return &layer;
}
}  // namespace

Ref<Layer> firstChangeInPaintOrder(const std::vector<Ref<Window>>& stack, uint64_t since) {
  for (const auto& window : stack) {
    Layer& root = *window->layer();
    if (quietSince(root, since)) continue;
    return firstChangeIn(root, since)->self<Layer>();
  }
  return nullptr;
}

namespace {
thread_local PaintSplit* activeSplit = nullptr;
}  // namespace

PaintSplit::PaintSplit(const Ref<Layer>& layer, Mode mode, cairo_t* target, std::function<void()> reached)
    : layer_(layer), mode_(mode), target_(target), reachedCall_(std::move(reached)), outer_(activeSplit) {
  for (const Layer* l = layer_ ? layer_->superlayer() : nullptr; l != nullptr; l = l->superlayer()) {
    above_.push_back(l);
  }
  activeSplit = this;
}

PaintSplit::~PaintSplit() { activeSplit = outer_; }

PaintSplit* PaintSplit::active(cairo_t* target) {
  PaintSplit* s = activeSplit;
  return s != nullptr && !s->reached_ && s->target_ == target ? s : nullptr;
}

bool PaintSplit::leadsTo(const Layer& layer) const {
  return std::find(above_.begin(), above_.end(), &layer) != above_.end();
}

void PaintSplit::arrive() {
  if (reached_) return;
  reached_ = true;
  if (reachedCall_) reachedCall_();
}

bool PaintSplit::enter(const Layer& layer) {
  if (reached_) return true;
  if (&layer == layer_.get()) {
    arrive();
    return true;
  }
  // Before the split: painted as usual when capturing; when resuming only
  // the layers on the way to it are entered, their own look left out.
  return mode_ == Mode::Capture || leadsTo(layer);
}

void PaintSplit::passOver(const Layer& layer) {
  // Passing over the split, or a layer that holds it, passes its place in
  // the painting order all the same.
  if (!reached_ && (&layer == layer_.get() || leadsTo(layer))) arrive();
}

// ---------------------------------------------------------------------------
// Drawing

std::type_index Layer::drawingClass() const {
  if (auto view = delegate_.lock()) {
    const auto& drawn = *view;
    return typeid(drawn);
  }
  return typeid(*this);
}

bool Layer::drawsContent() const {
  if (drawsNothing_) return false;
  if (displayCount_ == 0 && classesDrawingNothing().count(drawingClass()) != 0) {
    drawsNothing_ = true;
    return false;
  }
  return true;
}

void Layer::setNeedsDisplay() {
  if (!drawsContent()) return;
  damageRect(bounds_);
  needsDisplay_ = true;
  requestDisplay(*this);
}

void Layer::displayIfNeeded() {
  if (needsDisplay_ && drawsContent()) display();
}

void Layer::display() {
  needsDisplay_ = false;
  drawsInPlace_ = false;
  const Size size = bounds_.size;
  if (size.width <= 0 || size.height <= 0) {
    backingStore_ = nullptr;
    return;
  }
  const double scale = screenScale();
  Ref<gfx::ImageContext> context;
  if (backingStore_ && reusesBackingStore() && backingStore_->scale() == scale &&
      backingStore_->pixelWidth() == int(std::ceil(size.width * scale)) &&
      backingStore_->pixelHeight() == int(std::ceil(size.height * scale))) {
    context = gfx::ImageContext::imageContextReusingImage(backingStore_);
  }
  if (!context) context = gfx::ImageContext::imageContextWithSize_opaque_scale(size, false, scale);
  if (!context) {
    // Larger than any picture may be: drawn straight into whatever renders
    // it, where the clip keeps the work to the part that shows.
    logInfo(kLog, "a layer of %g x %g points draws in place", size.width, size.height);
    backingStore_ = nullptr;
    drawsInPlace_ = true;
    return;
  }
  context->translateCTM(-bounds_.minX(), -bounds_.minY());
  detail::drewNothing = false;
  gfx::pushContext(context);
  {
    // Keyed values under way are drawn as they show now, so an animated
    // value that needs display redraws frame by frame.
    std::map<std::string, Value, std::less<>> model;
    if (!animations_.empty()) {
      model = values_;
      for (const auto& [k, v] : presentedValues().keyed) values_[k] = Value(v);
    }
    drawInContext(*context);
    if (!animations_.empty()) values_.swap(model);
  }
  gfx::popContext();
  if (detail::drewNothing) {
    drawsNothing_ = true;
    classesDrawingNothing().insert(drawingClass());
    backingStore_ = nullptr;
    return;
  }
  backingStore_ = context->takeImage();
  ++displayCount_;
}

void Layer::drawInContext(gfx::Context& context) {
  if (auto view = delegate_.lock()) {
    view->drawRect(bounds_);
  } else {
    detail::drewNothing = true;
  }
}

Ref<gfx::BezierPath> Layer::boundsPath() const {
  if (cornerRadius_ > 0) {
    return gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(bounds_, cornerRadius_);
  }
  return gfx::BezierPath::bezierPathWithRect(bounds_);
}

// The layer's own picture and its sublayers, without its opacity, shadow and
// mask (those apply to all of it at once).
void Layer::renderOwn(gfx::Context& ctx) {
  // A painting resumed at a layer below this one: what this layer paints
  // before its sublayers is in the target already.
  PaintSplit* split = PaintSplit::active(ctx.cairo());
  const bool ownLook = split == nullptr || !split->skips();
  if (ownLook && shows(backgroundColor_)) {
    ctx.setFillColor(backgroundColor_);
    if (cornerRadius_ > 0) {
      ctx.fillPath(*boundsPath());
    } else {
      ctx.fillRect(bounds_);
    }
  }
  ctx.saveGState();
  if (masksToBounds_) ctx.clipToPath(*boundsPath());
  if (ownLook) drawDirect(ctx);
  if (ownLook && contents_) {
    ctx.drawImageInRect(contents_, rectForContentMode(contentsGravity_, contents_->size(), bounds_));
  }
  if (ownLook) displayIfNeeded();
  if (ownLook && backingStore_) ctx.drawImageInRect(backingStore_, bounds_);
  if (ownLook && drawsInPlace_) {
    ctx.saveGState();
    ctx.clipToRect(bounds_);
    gfx::pushContext(ctx.self<gfx::Context>());
    drawInContext(ctx);
    gfx::popContext();
    ctx.restoreGState();
  }
  const Rect clip = ctx.clipBoundingBox();
  for (const auto& sub : sublayers_) {
    // Still before the split of a resumed painting: only the way to it.
    if (split != nullptr && split->skips() && !split->enter(*sub)) continue;
    if (sub->hidden_ || sub->opacity_ <= 0) {
      if (split != nullptr) split->passOver(*sub);
      continue;
    }
    const auto t = sub->transformToSuperlayer();
    if (!intersects(t.apply(sub->extent()), clip)) {
      if (split != nullptr) split->passOver(*sub);
      continue;
    }
    ctx.saveGState();
    ctx.concatCTM(t);
    sub->renderInContext(ctx);
    ctx.restoreGState();
  }
  ctx.restoreGState();
  if (borderWidth_ > 0 && shows(borderColor_)) {
    const double w = borderWidth_;
    Rect inner = bounds_;
    inner.origin.x += w / 2, inner.origin.y += w / 2;
    inner.size.width -= w, inner.size.height -= w;
    if (inner.width() > 0 && inner.height() > 0) {
      auto path = cornerRadius_ > 0 ? gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(
                                          inner, std::max(0.0, cornerRadius_ - w / 2))
                                    : gfx::BezierPath::bezierPathWithRect(inner);
      path->setLineWidth(w);
      ctx.setStrokeColor(borderColor_);
      ctx.strokePath(*path);
    }
  }
}

namespace {
thread_local int renderDepth = 0;
}  // namespace


void Layer::renderInContext(gfx::Context& ctx) {
  if (renderDepth == 0) {
    // A window painted before the split of a resumed painting costs nothing.
    if (PaintSplit* split = PaintSplit::active(ctx.cairo()); split != nullptr && !split->enter(*this)) return;
    // The outermost call shows every layer as its animations present it.
    ++renderDepth;
    {
      PresentationSwap shown(*this);
      renderInContext(ctx);
    }
    --renderDepth;
    return;
  }
  PaintSplit* split = PaintSplit::active(ctx.cairo());
  if (split != nullptr && !split->enter(*this)) return;
  if (hidden_ || opacity_ <= 0) {
    if (split != nullptr) split->passOver(*this);
    return;
  }
  const Rect reach = extent();
  if (!intersects(reach, ctx.clipBoundingBox())) {
    if (split != nullptr) split->passOver(*this);
    return;
  }
  const bool shadow = shadowOpacity_ > 0 && shows(shadowColor_);
  // The mask is drawn over the part of the layer that can show, so a layer
  // taller than any picture keeps its mask.
  Ref<gfx::Image> maskImage;
  const Rect masked = intersection(bounds_, ctx.clipBoundingBox());
  if (mask_ && masked.width() > 0 && masked.height() > 0) {
    auto m = gfx::ImageContext::imageContextWithSize_opaque_scale(masked.size, false, ctx.scale());
    if (m) {
      m->translateCTM(-masked.minX(), -masked.minY());
      m->concatCTM(mask_->transformToSuperlayer());
      mask_->renderInContext(*m);
      maskImage = m->image();
    }
  }
  if (!shadow && opacity_ >= 1 && !maskImage) {
    renderOwn(ctx);
    return;
  }
  // Drawn aside as one picture, then put down through opacity, shadow and
  // mask. The clip bounds the picture to what the layer can reach, and to
  // the whole pixels that something in it paints: a menu as large as the
  // screen, clear but for its panel, fades as a picture of the panel.
  ctx.saveGState();
  ctx.clipToRect(reach);
  cairo_t* cr = ctx.cairo();
  // A bare layer, or a view's that draws nothing, with nothing else of its
  // own to show adds only what its sublayers paint.
  std::function<Rect(const Layer&)> paintedExtent = [&](const Layer& l) {
    const bool paintsNothing = typeid(l) == typeid(Layer) && !shows(l.backgroundColor_) && !l.contents_ &&
                               !(l.borderWidth_ > 0 && shows(l.borderColor_)) &&
                               !(l.shadowOpacity_ > 0 && shows(l.shadowColor_)) && !l.backingStore_ &&
                               !l.drawsInPlace_ && !(l.needsDisplay_ && l.drawsContent());
    Rect r = paintsNothing ? Rect{} : l.visibleBounds();
    for (const auto& sub : l.sublayers_) {
      if (sub->hidden_ || sub->opacity_ <= 0) continue;
      Rect p = paintedExtent(*sub);
      if (p.width() <= 0 || p.height() <= 0) continue;
      p = sub->transformToSuperlayer().apply(p);
      if (l.masksToBounds_) p = intersection(p, l.bounds_);
      r = r.width() > 0 && r.height() > 0 ? unite(r, p) : p;
    }
    return r;
  };
  const Rect painted = paintedExtent(*this);
  if (painted.width() <= 0 || painted.height() <= 0) {
    ctx.restoreGState();
    return;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
    double x0 = painted.minX(), y0 = painted.minY(), x1 = painted.maxX(), y1 = painted.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    x0 = std::floor(x0), y0 = std::floor(y0), x1 = std::ceil(x1), y1 = std::ceil(y1);
    cairo_device_to_user(cr, &x0, &y0);
    cairo_device_to_user(cr, &x1, &y1);
    ctx.clipToRect(makeRect(x0, y0, x1 - x0, y1 - y0));
  }
  cairo_push_group(cr);
  renderOwn(ctx);
  cairo_pattern_t* picture = cairo_pop_group(cr);
  if (!shadow && !maskImage) {
    // Only the opacity: the picture goes down as it is, through the clip
    // once more. The way through the context's alpha copies it twice more
    // into pictures of the same size first, each through the clip again: a
    // translucent layer over the whole screen (a menu or a sheet fading)
    // cost three such pictures a frame, freshly allocated, and where the
    // clip cuts a pixel (a window scaled to fit its display) each pass
    // dimmed that pixel's edge once more.
    cairo_set_source(cr, picture);
    cairo_paint_with_alpha(cr, opacity_);
    cairo_pattern_destroy(picture);
    ctx.restoreGState();
    return;
  }
  ctx.setAlpha(opacity_);
  if (maskImage) ctx.clipToMask(masked, maskImage);
  Ref<gfx::Color> shadowColor;
  if (shadow) {
    shadowColor = gfx::Color::colorWithRed_green_blue_alpha(
        shadowColor_->red(), shadowColor_->green(), shadowColor_->blue(),
        shadowColor_->alpha() * shadowOpacity_);
  }
  if (shadow && shadowPath_) {
    // The shadow of the given shape, under a picture that normally covers it.
    // The blur works on a picture of the clip, so the clip is cut to where
    // the shape's shadow can reach: a thin shape on a large layer then
    // blurs only its own surroundings.
    ctx.saveGState();
    const double spread = 2 * shadowRadius_ + 1;
    Rect cast = shadowPath_->bounds();
    cast.origin.x += shadowOffset_.width - spread;
    cast.origin.y += shadowOffset_.height - spread;
    cast.size.width += 2 * spread;
    cast.size.height += 2 * spread;
    ctx.clipToRect(cast);
    ctx.setShadow_blur_color(shadowOffset_, shadowRadius_, shadowColor);
    ctx.setFillColor(shadowColor);
    ctx.fillPath(*shadowPath_);
    ctx.restoreGState();
  } else if (shadow) {
    ctx.setShadow_blur_color(shadowOffset_, shadowRadius_, shadowColor);
  }
  ctx.drawWithCairo([&](cairo_t* c) {
    cairo_set_source(c, picture);
    cairo_paint(c);
  });
  cairo_pattern_destroy(picture);
  ctx.restoreGState();
}

// ---------------------------------------------------------------------------
// GradientLayer

void GradientLayer::setColors(const std::vector<Ref<gfx::Color>>& colors) {
  colors_ = colors;
  damageRect(bounds());
}
void GradientLayer::setLocations(const std::vector<double>& locations) {
  locations_ = locations;
  damageRect(bounds());
}
void GradientLayer::setStartPoint(Point p) {
  startPoint_ = p;
  damageRect(bounds());
}
void GradientLayer::setEndPoint(Point p) {
  endPoint_ = p;
  damageRect(bounds());
}

void GradientLayer::drawDirect(gfx::Context& ctx) {
  if (colors_.empty()) return;
  auto colors = colors_;
  if (colors.size() == 1) colors.push_back(colors.front());
  auto locations = locations_;
  if (!locations.empty() && locations.size() != colors.size()) locations.clear();
  auto gradient = gfx::Gradient::gradientWithColors_locations(colors, locations);
  if (!gradient) return;
  const Rect b = bounds();
  ctx.saveGState();
  ctx.clipToPath(*(cornerRadius() > 0
                       ? gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(b, cornerRadius())
                       : gfx::BezierPath::bezierPathWithRect(b)));
  const Point start{b.minX() + startPoint_.x * b.width(), b.minY() + startPoint_.y * b.height()};
  const Point end{b.minX() + endPoint_.x * b.width(), b.minY() + endPoint_.y * b.height()};
  ctx.drawLinearGradient(gradient, start, end,
                         gfx::GradientDrawsBeforeStartLocation | gfx::GradientDrawsAfterEndLocation);
  ctx.restoreGState();
}

}  // namespace pf::ui
