// The animation half of Layer: running animations, presentation values,
// implicit actions and the frame clock that redraws what moves.
#include <algorithm>
#include <cmath>

#include "platform/core/class_registry.h"
#include "platform/ui/animation.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"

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

}  // namespace

void resetFrameClock() {
  auto& c = frameClock();
  if (c.task != 0) MainLoop::main().cancel(c.task);
  c.task = 0;
  c.layers.clear();
}

// Every frame: what moves is damaged, and layers whose drawing depends on
// an animated value are drawn again.
void animationFrame() {
  auto& c = frameClock();
  c.task = 0;
  std::erase_if(c.layers, [](const Weak<Layer>& w) {
    auto l = w.lock();
    return !l || l->animations_.empty();
  });
  const auto layers = c.layers;
  for (const auto& w : layers) {
    auto layer = w.lock();
    if (!layer) continue;
    layer->damageFrame();
    {
      Layer::PresentationSwap shown(*layer);
      layer->damageFrame();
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
