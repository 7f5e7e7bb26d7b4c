// The animation half of Layer: running animations, presentation values,
// implicit actions and the frame clock that redraws what moves.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/core/class_registry.h"
#include "platform/ui/animation.h"
#include "platform/ui/layer.h"
#include "platform/ui/paint_order.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::ui {

namespace {

constexpr double kFrameInterval = 1.0 / 60;

// Layers with animations, visited every frame while there are any.
struct FrameClock {
  std::vector<Weak<Layer>> layers;
  MainLoop::TaskId task = 0;
};

FrameClock& frameClock() {
  static auto* c = new FrameClock();
  return *c;
}

void scheduleFrame();

void tellStop(const Ref<Animation>& animation, bool finished) {
  if (const auto& d = animation->delegate()) d->animationDidStop_finished(*animation, finished);
  if (animation->onStop) {
    auto stop = std::move(animation->onStop);
    animation->onStop = nullptr;
    stop(finished);
  }
}

void watch(Layer& layer) {
  auto& c = frameClock();
  const Weak<Layer> weak = layer.weakSelf<Layer>();
  const bool known = std::any_of(c.layers.begin(), c.layers.end(), [&](const Weak<Layer>& w) {
    return !w.owner_before(weak) && !weak.owner_before(w);
  });
  if (!known) c.layers.push_back(weak);
  scheduleFrame();
}

// Where the last animation frame showed each animated layer (and all below
// it), in the coordinates of the window it showed in. The next frame, the
// end of the animation and its removal redraw that place as well as the new
// one: otherwise what the layer uncovers keeps the old picture, in trails.
struct LastShown {
  Weak<Layer> layer;
  Weak<View> window;
  Rect rect;
};

std::unordered_map<const Layer*, LastShown>& lastShown() {
  static auto* m = new std::unordered_map<const Layer*, LastShown>();
  return *m;
}

void damageLastShown(const Layer* layer) {
  auto& m = lastShown();
  auto it = m.find(layer);
  if (it == m.end()) return;
  // It shows its model values from now on.
  if (auto l = it->second.layer.lock()) detail::stampChange(*l, true);
  if (auto window = cast<Window>(it->second.window.lock())) window->addDamage(it->second.rect);
  m.erase(it);
}

void rememberShown(const Ref<Layer>& layer, const Ref<View>& window, const Rect& rect) {
  lastShown()[layer.get()] = LastShown{layer, window, rect};
}

}  // namespace

void detail::stampAnimatingLayers() {
  for (const auto& w : frameClock().layers) {
    if (auto layer = w.lock(); layer && !layer->animationKeys().empty()) stampChange(*layer, true);
  }
}

void resetFrameClock() {
  auto& c = frameClock();
  // Animations still running go with the clock: nothing would end them any
  // more, and their stop handlers (a completion often holds the view that
  // animates) would keep what they hold for good. They end unannounced.
  std::vector<Ref<Layer>> layers;
  for (const auto& w : c.layers) {
    if (auto layer = w.lock()) layers.push_back(layer);
  }
  std::vector<Layer::Running> dropped;
  for (const auto& layer : layers) {
    for (auto& r : layer->animations_) {
      if (r.endTask != 0) MainLoop::main().cancel(r.endTask);
      dropped.push_back(std::move(r));
    }
    layer->animations_.clear();
  }
  dropped.clear();
  layers.clear();
  if (c.task != 0) MainLoop::main().cancel(c.task);
  c.task = 0;
  c.layers.clear();
  lastShown().clear();
}

// Every frame: what moves is damaged where it shows now and where it showed
// at the last frame, and layers whose drawing depends on an animated value
// are drawn again.
void animationFrame() {
  auto& c = frameClock();
  c.task = 0;
  std::erase_if(c.layers, [](const Weak<Layer>& w) {
    auto l = w.lock();
    return !l || l->animations_.empty();
  });
  // Entries of layers gone or done: their last place is redrawn once more.
  std::vector<const Layer*> done;
  for (const auto& [key, entry] : lastShown()) {
    auto l = entry.layer.lock();
    if (!l || l.get() != key || l->animations_.empty()) done.push_back(key);
  }
  for (const Layer* key : done) damageLastShown(key);

  std::vector<Ref<Layer>> layers;
  for (const auto& w : c.layers) {
    if (auto layer = w.lock()) layers.push_back(layer);
  }
  auto rootOf = [](Layer* l) {
    while (l->superlayer_ != nullptr) l = l->superlayer_;
    return l;
  };
  // Where each layer shows now, with the presented values of every animated
  // layer of its tree in place (an animated superlayer moves it too): one
  // swap per tree.
  struct Shown {
    Ref<View> window;
    Rect rect;
  };
  std::vector<Shown> shown(layers.size());
  std::vector<Layer*> roots;
  for (const auto& layer : layers) {
    Layer* root = rootOf(layer.get());
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  for (Layer* root : roots) {
    Layer::PresentationSwap presented(*root);
    for (size_t i = 0; i < layers.size(); ++i) {
      Layer* l = layers[i].get();
      if (rootOf(l) != root) continue;
      Shown where;
      if (l->shownInWindow(&where.window, &where.rect)) shown[i] = where;
    }
  }
  for (size_t i = 0; i < layers.size(); ++i) {
    const auto& layer = layers[i];
    layer->damageFrame();
    damageLastShown(layer.get());
    if (auto window = cast<Window>(shown[i].window)) {
      window->addDamage(shown[i].rect);
      rememberShown(layer, shown[i].window, shown[i].rect);
    }
    if (layer->animatesKeyNeedingDisplay()) layer->setNeedsDisplay();
  }
  if (!c.layers.empty()) scheduleFrame();
}

namespace {
void scheduleFrame() {
  auto& c = frameClock();
  if (c.task != 0) return;
  c.task = MainLoop::main().schedule(kFrameInterval, [] { animationFrame(); });
}
}  // namespace

// ---------------------------------------------------------------------------

PresentedValues Layer::presentedValues() const {
  PresentedValues v(*this);
  const double now = currentMediaTime();
  for (const auto& r : animations_) r.animation->applyAt(now - r.begin, v);
  return v;
}

bool Layer::animatesKeyNeedingDisplay() const {
  std::vector<std::string> keys;
  for (const auto& r : animations_) r.animation->collectKeyPaths(keys);
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& k) { return needsDisplayForKey(k); });
}

void Layer::addAnimation_forKey(const Ref<Animation>& animation, const std::string& requested) {
  if (!animation) return;
  const std::string key =
      requested.empty() ? "\x01" "animation-" + std::to_string(++anonymousAnimations_) : requested;
  removeAnimationForKey(key);
  Running r;
  r.key = key;
  r.animation = animation;
  const double now = currentMediaTime();
  r.begin = animation->beginTime() > 0 ? animation->beginTime() : now;
  const double active = animation->activeDuration();
  if (std::isfinite(active)) {
    Weak<Layer> weak = weakSelf<Layer>();
    const Animation* which = animation.get();
    r.endTask = MainLoop::main().scheduleAt(r.begin + active, [weak, key, which] {
      if (auto layer = weak.lock()) layer->animationEnded(key, which);
    });
  }
  animations_.push_back(std::move(r));
  // Where the layer shows as the animation starts is redrawn with its first
  // frame: the change that started it was drawn at once, still in place, and
  // on a loop that comes round late the first frame finds the layer far
  // off, leaving what it uncovered as it was.
  if (lastShown().find(this) == lastShown().end()) {
    Layer* root = this;
    while (root->superlayer_ != nullptr) root = root->superlayer_;
    PresentationSwap presented(*root);
    Ref<View> window;
    Rect shown;
    if (shownInWindow(&window, &shown)) rememberShown(self<Layer>(), window, shown);
  }
  if (animation->delegate()) {
    Ref<Animation> keep = animation;
    MainLoop::main().scheduleAt(animations_.back().begin, [keep] {
      if (const auto& delegate = keep->delegate()) delegate->animationDidStart(*keep);
    });
  }
  watch(*this);
}

void Layer::animationEnded(const std::string& key, const Animation* animation) {
  auto it = std::find_if(animations_.begin(), animations_.end(), [&](const Running& r) {
    return r.key == key && r.animation.get() == animation;
  });
  if (it == animations_.end()) return;
  Ref<Layer> keep = self<Layer>();
  Ref<Animation> a = it->animation;
  it->endTask = 0;
  it->stopped = true;
  damageFrame();
  damageLastShown(this);
  if (a->isRemovedOnCompletion()) animations_.erase(it);
  if (animatesKeyNeedingDisplay() || a->isRemovedOnCompletion()) setNeedsDisplay();
  tellStop(a, true);
}

Ref<Animation> Layer::animationForKey(std::string_view key) const {
  for (const auto& r : animations_) {
    if (r.key == key) return r.animation;
  }
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& r : animations_) {
    if (r.key.empty() || r.key[0] != '\x01') keys.push_back(r.key);
  }
  return keys;
}

void Layer::removeAnimationForKey(std::string_view key) {
  auto it = std::find_if(animations_.begin(), animations_.end(),
                         [&](const Running& r) { return r.key == key; });
  if (it == animations_.end()) return;
  {
    PresentationSwap shown(*this);
    damageFrame();
  }
  Running r = std::move(*it);
  animations_.erase(it);
  damageFrame();
  damageLastShown(this);
  if (r.endTask != 0) MainLoop::main().cancel(r.endTask);
  if (drawsContent()) setNeedsDisplay();
  if (!r.stopped) {
    // Told on the clock, never inside the call that removed it.
    Ref<Animation> a = r.animation;
    MainLoop::main().post([a] { tellStop(a, false); });
  }
}

void Layer::removeAllAnimations() {
  while (!animations_.empty()) removeAnimationForKey(animations_.front().key);
}

// ---------------------------------------------------------------------------
// Presentation

Ref<Layer> Layer::makeEmptyCopy() const {
  if (const ClassInfo* info = classOf(*this); info != nullptr && info->name() == className()) {
    if (auto layer = cast<Layer>(info->create())) return layer;
  }
  return Layer::layer();
}

void Layer::initWithLayer(const Layer& other) {
  bounds_ = other.bounds_;
  position_ = other.position_;
  anchorPoint_ = other.anchorPoint_;
  transform_ = other.transform_;
  hidden_ = other.hidden_;
  opacity_ = other.opacity_;
  backgroundColor_ = other.backgroundColor_;
  cornerRadius_ = other.cornerRadius_;
  masksToBounds_ = other.masksToBounds_;
  borderWidth_ = other.borderWidth_;
  borderColor_ = other.borderColor_;
  shadowColor_ = other.shadowColor_;
  shadowOpacity_ = other.shadowOpacity_;
  shadowOffset_ = other.shadowOffset_;
  shadowRadius_ = other.shadowRadius_;
  shadowPath_ = other.shadowPath_;
  contents_ = other.contents_;
  contentsGravity_ = other.contentsGravity_;
  values_ = other.values_;
}

Ref<Layer> Layer::presentationLayer() const {
  auto copy = makeEmptyCopy();
  copy->initWithLayer(*this);
  if (animations_.empty()) return copy;
  const PresentedValues v = presentedValues();
  copy->bounds_ = v.bounds;
  copy->position_ = v.position;
  copy->opacity_ = v.opacity;
  copy->transform_ = v.transform;
  copy->cornerRadius_ = v.cornerRadius;
  for (const auto& [k, value] : v.keyed) copy->values_[k] = Value(value);
  return copy;
}

// ---------------------------------------------------------------------------
// Implicit actions

Ref<Animation> Layer::actionForKey(std::string_view key) {
  if (auto view = delegate_.lock()) return view->actionForLayer_forKey(*this, key);
  if (Transaction::disableActions() || !isImplicitlyAnimatableKey(key)) return nullptr;
  auto animation = BasicAnimation::animationWithKeyPath(std::string(key));
  animation->setDuration(Transaction::animationDuration());
  animation->setTimingFunction(MediaTimingFunction::functionWithName(TimingFunctionName::Default));
  return animation;
}

Ref<Animation> Layer::beginChange(std::string_view key) {
  // A layer out of any tree has never been shown: nothing to animate from.
  if (superlayer_ == nullptr) return nullptr;
  auto action = actionForKey(key);
  if (auto basic = cast<BasicAnimation>(action)) {
    if (!basic->fromValue() && !basic->toValue() && !basic->byValue()) {
      basic->setFromValue(presentedValues().get(key));
    }
  }
  return action;
}

void Layer::endChange(std::string_view key, const Ref<Animation>& action) {
  if (action) addAnimation_forKey(action, std::string(key));
}

bool Layer::shownInWindow(Ref<View>* window, Rect* rect) const {
  Rect r = extent();
  const Layer* up = this;
  for (; up->superlayer_ != nullptr; up = up->superlayer_) {
    if (up->hidden_) return false;
    r = up->transformToSuperlayer().apply(r);
  }
  auto root = up->delegate_.lock();
  if (up->hidden_ || !cast<Window>(root)) return false;
  *window = root;
  *rect = r;
  return true;
}

// ---------------------------------------------------------------------------
// Swapping in what shows

struct Layer::PresentationSwap::Saved {
  Ref<Layer> layer;
  Rect bounds;
  Point position;
  double opacity;
  gfx::AffineTransform transform;
  double cornerRadius;
  std::map<std::string, Value, std::less<>> values;
};

Layer::PresentationSwap::PresentationSwap(Layer& root) {
  std::vector<Layer*> stack{&root};
  while (!stack.empty()) {
    Layer* l = stack.back();
    stack.pop_back();
    for (const auto& sub : l->sublayers_) stack.push_back(sub.get());
    if (l->animations_.empty()) continue;
    const PresentedValues v = l->presentedValues();
    saved_.push_back(Saved{l->self<Layer>(), l->bounds_, l->position_, l->opacity_, l->transform_,
                           l->cornerRadius_, {}});
    l->bounds_ = v.bounds;
    l->position_ = v.position;
    l->opacity_ = v.opacity;
    l->transform_ = v.transform;
    l->cornerRadius_ = v.cornerRadius;
    if (!v.keyed.empty()) {
      saved_.back().values = l->values_;
      for (const auto& [k, value] : v.keyed) l->values_[k] = Value(value);
    }
  }
}

Layer::PresentationSwap::~PresentationSwap() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    Layer& l = *it->layer;
    l.bounds_ = it->bounds;
    l.position_ = it->position;
    l.opacity_ = it->opacity;
    l.transform_ = it->transform;
    l.cornerRadius_ = it->cornerRadius;
    if (!it->values.empty()) l.values_.swap(it->values);
  }
}

}  // namespace pf::ui
