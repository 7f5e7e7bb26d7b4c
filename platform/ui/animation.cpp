/*
 * Works out what animated layer properties show at a given time, and turns property changes made
 * inside View animation blocks into animations. An animation maps time to progress, reads the
 * present value from PresentedValues, blends it as a list of components and writes it back, so
 * animations applied one after another build on each other. Transactions keep one stack of
 * settings and animation blocks another; actionForLayer_forKey takes its duration, delay and curve
 * from the innermost block. Each block counts its animations in a shared group, which runs the
 * completion when the last one stops. These stacks are process-wide and unlocked, so they belong
 * to the main thread.
 */
#include "platform/ui/animation.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/runtime/main_loop.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"

namespace pf::ui {

// Uses the main loop's clock, the same loop that schedules the delayed completions below, so begin
// times and completions can be compared.
double currentMediaTime() { return MainLoop::main().now(); }

// ---------------------------------------------------------------------------
// Timing

Ref<MediaTimingFunction> MediaTimingFunction::functionWithControlPoints(double x1, double y1,
                                                                        double x2, double y2) {
  auto f = make<MediaTimingFunction>();
  // Only x is clamped: valueAt searches along x and needs it to rise steadily, while y may leave
  // 0...1 so that a curve can overshoot.
  f->x1_ = std::clamp(x1, 0.0, 1.0);
  f->y1_ = y1;
  f->x2_ = std::clamp(x2, 0.0, 1.0);
  f->y2_ = y2;
  return f;
}

Ref<MediaTimingFunction> MediaTimingFunction::functionWithName(TimingFunctionName name) {
  switch (name) {
    case TimingFunctionName::Linear: return functionWithControlPoints(0, 0, 1, 1);
    case TimingFunctionName::EaseIn: return functionWithControlPoints(0.42, 0, 1, 1);
    case TimingFunctionName::EaseOut: return functionWithControlPoints(0, 0, 0.58, 1);
    case TimingFunctionName::EaseInEaseOut: return functionWithControlPoints(0.42, 0, 0.58, 1);
    case TimingFunctionName::Default: return functionWithControlPoints(0.25, 0.1, 0.25, 1);
  }
  // Reached only by a value outside the enum, which then runs linearly.
  return functionWithControlPoints(0, 0, 1, 1);
}

double MediaTimingFunction::valueAt(double t) const {
  // NaN and infinities count as 0, since clamp alone would let NaN through.
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
  // The ends are returned exactly, so a finished animation lands on its end value without a
  // rounding rest.
  if (t == 0 || t == 1) return t;
  // x(s) is monotonic for control x within 0...1: find s with x(s) = t by
  // bisection (exact enough and never diverges), then read y(s).
  auto bezier = [](double p1, double p2, double s) {
    // One coordinate of a cubic Bezier from 0 to 1; the term of the start point is zero and left
    // out. With p1 = 0, p2 = 1 and s = 0.5 it gives 0 + 0.375 + 0.125 = 0.5.
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1, s = t;
  // Sixty halvings shrink the interval to 2^-60, finer than a double can tell apart near 1.
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    if (bezier(x1_, x2_, s) < t) {
      lo = s;
    } else {
      hi = s;
    }
  }
  return bezier(y1_, y2_, s);
}

// ---------------------------------------------------------------------------
// Values as component lists, so one arithmetic serves every kind.

namespace {

// A transform as translation, scale and rotation. Shear has no field, so a sheared matrix does not
// survive decompose followed by compose.
struct Decomposed {
  double tx, ty, sx, sy, angle;
};

Decomposed decompose(const gfx::AffineTransform& m) {
  Decomposed d{m.tx, m.ty, std::hypot(m.a, m.b), 0, std::atan2(m.b, m.a)};
  // The determinant divided by sx keeps the sign, so a mirrored matrix gets a negative sy: a = 1,
  // d = -1 gives sx = 1, sy = -1. With sx = 0 the length of the second row stands in, to avoid
  // dividing by zero.
  d.sy = d.sx != 0 ? (m.a * m.d - m.b * m.c) / d.sx : std::hypot(m.c, m.d);
  return d;
}

gfx::AffineTransform compose(const Decomposed& d) {
  // Scale first, then rotation, then translation, the order decompose assumes. Translation comes
  // last so that tx and ty are neither scaled nor turned.
  auto m = gfx::AffineTransform::makeScale(d.sx, d.sy);
  m = gfx::AffineTransform::concat(m, gfx::AffineTransform::makeRotation(d.angle));
  return gfx::AffineTransform::concat(m, gfx::AffineTransform::makeTranslation(d.tx, d.ty));
}

using Parts = std::vector<double>;

Parts partsOf(const AnimationValue& v) {
  return std::visit(
      [](const auto& x) -> Parts {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, double>) {
          return {x};
        } else if constexpr (std::is_same_v<T, Point>) {
          return {x.x, x.y};
        } else if constexpr (std::is_same_v<T, Size>) {
          return {x.width, x.height};
        } else if constexpr (std::is_same_v<T, Rect>) {
          return {x.origin.x, x.origin.y, x.size.width, x.size.height};
        } else {
          // Transforms are blended by these parts and not by matrix entries: halfway between no
          // turn and a quarter turn is an eighth turn at full size, where averaged entries would
          // shrink the picture.
          const Decomposed d = decompose(x);
          return {d.tx, d.ty, d.sx, d.sy, d.angle};
        }
      },
      v);
}

// `like` tells the kind; a list of the wrong length leaves `like` as it is.
AnimationValue fromParts(const Parts& p, const AnimationValue& like) {
  return std::visit(
      [&](const auto& x) -> AnimationValue {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, double>) {
          return p.size() == 1 ? p[0] : x;
        } else if constexpr (std::is_same_v<T, Point>) {
          return p.size() == 2 ? Point{p[0], p[1]} : x;
        } else if constexpr (std::is_same_v<T, Size>) {
          return p.size() == 2 ? Size{p[0], p[1]} : x;
        } else if constexpr (std::is_same_v<T, Rect>) {
          return p.size() == 4 ? Rect{{p[0], p[1]}, {p[2], p[3]}} : x;
        } else {
          return p.size() == 5 ? compose({p[0], p[1], p[2], p[3], p[4]}) : x;
        }
      },
      like);
}

// a + k * (b - c), component by component; kinds must match `a`.
Parts combine(const Parts& a, const Parts& b, const Parts& c, double k) {
  Parts out = a;
  // Lists of different length are different kinds of value; `a` then comes back unchanged.
  // Otherwise a = 10, b = 30, c = 10 and k = 0.25 give 15.
  if (b.size() != a.size() || c.size() != a.size()) return out;
  for (size_t i = 0; i < out.size(); ++i) out[i] += k * (b[i] - c[i]);
  return out;
}

// Zeros as one operand turn combine into plain addition or subtraction.
Parts zeros(size_t n) { return Parts(n, 0.0); }

}  // namespace

// ---------------------------------------------------------------------------
// Presented values

PresentedValues::PresentedValues(const Layer& model)
    : bounds(model.bounds()),
      position(model.position()),
      opacity(model.opacity()),
      transform(model.affineTransform()),
      cornerRadius(model.cornerRadius()),
      model_(model) {}

std::optional<AnimationValue> PresentedValues::get(std::string_view key) const {
  if (key == "position") return position;
  if (key == "position.x") return position.x;
  if (key == "position.y") return position.y;
  if (key == "bounds") return bounds;
  if (key == "bounds.origin") return bounds.origin;
  if (key == "bounds.size") return bounds.size;
  if (key == "bounds.size.width") return bounds.size.width;
  if (key == "bounds.size.height") return bounds.size.height;
  if (key == "opacity") return opacity;
  if (key == "cornerRadius") return cornerRadius;
  if (key == "transform") return transform;
  if (key.starts_with("transform.")) {
    const Decomposed d = decompose(transform);
    const auto sub = key.substr(10);
    if (sub == "rotation.z" || sub == "rotation") return d.angle;
    // One number for both axes is their mean, 3 for scales 2 and 4; setting "scale" writes the
    // same number to both.
    if (sub == "scale") return (d.sx + d.sy) / 2;
    if (sub == "scale.x") return d.sx;
    if (sub == "scale.y") return d.sy;
    if (sub == "translation.x") return d.tx;
    if (sub == "translation.y") return d.ty;
    // An unknown transform path has no value, and BasicAnimation then leaves everything as it is.
    return std::nullopt;
  }
  // Values set earlier under a custom key come before the model's, so a second animation of that
  // key continues from the first.
  for (const auto& [k, v] : keyed) {
    if (k == key) return v;
  }
  const Value v = model_.valueForKey(key);
  // Under custom keys only numbers can be animated; another kind counts as no value.
  if (v.isNumber()) return v.doubleValue();
  return std::nullopt;
}

void PresentedValues::set(std::string_view key, const AnimationValue& value) {
  // A value of the wrong kind is ignored in each branch below, and the old value stays.
  auto number = [&]() -> std::optional<double> {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
  };
  if (key == "position") {
    if (const auto* p = std::get_if<Point>(&value)) position = *p;
  } else if (key == "position.x") {
    if (auto n = number()) position.x = *n;
  } else if (key == "position.y") {
    if (auto n = number()) position.y = *n;
  } else if (key == "bounds") {
    if (const auto* r = std::get_if<Rect>(&value)) bounds = *r;
  } else if (key == "bounds.origin") {
    if (const auto* p = std::get_if<Point>(&value)) bounds.origin = *p;
  } else if (key == "bounds.size") {
    if (const auto* s = std::get_if<Size>(&value)) bounds.size = *s;
  } else if (key == "bounds.size.width") {
    if (auto n = number()) bounds.size.width = *n;
  } else if (key == "bounds.size.height") {
    if (auto n = number()) bounds.size.height = *n;
  } else if (key == "opacity") {
    // An overshooting curve can lead past the ends, so opacity is held in 0...1 and, below, the
    // corner radius at 0 or more.
    if (auto n = number()) opacity = std::clamp(*n, 0.0, 1.0);
  } else if (key == "cornerRadius") {
    if (auto n = number()) cornerRadius = std::max(0.0, *n);
  } else if (key == "transform") {
    if (const auto* t = std::get_if<gfx::AffineTransform>(&value)) transform = *t;
  } else if (key.starts_with("transform.")) {
    auto n = number();
    if (!n) return;
    // One part is replaced and the rest put back, so animations of rotation and scale can run side
    // by side on the same transform.
    Decomposed d = decompose(transform);
    const auto sub = key.substr(10);
    if (sub == "rotation.z" || sub == "rotation") {
      d.angle = *n;
    } else if (sub == "scale") {
      d.sx = d.sy = *n;
    } else if (sub == "scale.x") {
      d.sx = *n;
    } else if (sub == "scale.y") {
      d.sy = *n;
    } else if (sub == "translation.x") {
      d.tx = *n;
    } else if (sub == "translation.y") {
      d.ty = *n;
    } else {
      // Leaves before compose, so an unknown path does not rewrite the transform.
      return;
    }
    transform = compose(d);
  } else if (auto n = number()) {
    for (auto& [k, v] : keyed) {
      if (k == key) {
        v = *n;
        return;
      }
    }
    keyed.emplace_back(std::string(key), *n);
  }
}

// ---------------------------------------------------------------------------
// Animations

double Animation::activeDuration() const {
  if (std::isinf(repeatCount_)) return kForever;
  // A repeat count of zero or less means one pass. Fractions count: 2.5 passes of 0.2 s last 0.5
  // s.
  return effectiveDuration() * (repeatCount_ > 0 ? repeatCount_ : 1);
}

// `t` counts from the animation's start. Returns the eased progress within the current pass, or
// nothing when the animation has no effect at that time; `passes` receives the number of whole
// passes already done, which cumulative animations and groups need.
std::optional<double> Animation::progressAt(double t, double* passes) const {
  const double d = effectiveDuration();
  const double active = activeDuration();
  *passes = 0;
  if (t < 0) {
    // Backwards fill holds the start value before the animation begins, for instance during a
    // delay.
    if (fillMode_ == FillMode::Backwards || fillMode_ == FillMode::Both) return 0.0;
    return std::nullopt;
  }
  double local;
  if (t >= active) {
    if (fillMode_ != FillMode::Forwards && fillMode_ != FillMode::Both) return std::nullopt;
    // The end of the last pass, which may be a fraction of one.
    const double whole = std::floor(active / d);
    // With d = 2 and 2.5 passes, active = 5 and whole = 2, so local = 1 and the animation rests at
    // half of its third pass.
    local = active - whole * d;
    *passes = whole;
    // After a whole number of passes the remainder is 0, which would show the start of a pass.
    // With d = 2 and 3 passes it becomes local = 2 with 2 passes done, the end of the third.
    if (local <= 0) local = d, *passes = whole - 1;
  } else {
    *passes = std::floor(t / d);
    local = t - *passes * d;
  }
  const double fraction = std::clamp(local / d, 0.0, 1.0);
  return timing_ ? timing_->valueAt(fraction) : fraction;
}

Ref<BasicAnimation> BasicAnimation::animationWithKeyPath(const std::string& keyPath) {
  auto a = make<BasicAnimation>();
  a->keyPath_ = keyPath;
  return a;
}

void BasicAnimation::applyAt(double t, PresentedValues& values) const {
  double passes = 0;
  const auto progress = progressAt(t, &passes);
  if (!progress) return;
  const auto current = values.get(keyPath_);
  // No value under this path means nothing to blend with, so the animation is skipped.
  if (!current) return;
  const Parts now = partsOf(*current);
  auto parts = [&](const std::optional<AnimationValue>& v) {
    return v ? partsOf(*v) : Parts{};
  };
  Parts from, to;
  const Parts f = parts(from_), tv = parts(to_), b = parts(by_);
  // The ends missing here are filled from `by` or from the present value. From 10 with by 5 runs
  // 10 to 15, by 5 with to 20 runs 15 to 20, and from alone runs to the present value. When from
  // and to are both set, `by` is not used.
  if (from_ && to_) {
    from = f, to = tv;
  } else if (from_ && by_) {
    from = f, to = combine(f, b, zeros(b.size()), 1);
  } else if (by_ && to_) {
    from = combine(tv, zeros(b.size()), b, 1), to = tv;
  } else if (from_) {
    from = f, to = now;
  } else if (to_) {
    from = now, to = tv;
  } else if (by_) {
    from = now, to = combine(now, b, zeros(b.size()), 1);
  } else {
    return;
  }
  if (from.size() != now.size() || to.size() != now.size()) return;  // wrong kind of value
  Parts value = combine(from, to, from, *progress);
  // Each finished pass adds the full distance once more: from 0 to 10, after 2 passes and at
  // progress 0.5, the value is 5 + 20 = 25.
  if (cumulative_ && passes > 0) value = combine(value, to, from, passes);
  values.set(keyPath_, fromParts(value, *current));
}

void AnimationGroup::applyAt(double t, PresentedValues& values) const {
  double passes = 0;
  // Only whether the group has an effect at this time is used; its eased progress is not, so
  // children get plain time.
  if (!progressAt(t, &passes)) return;
  // Children run on the group's own time line, within one pass of it.
  const double d = effectiveDuration();
  // Time within the current pass: t = 5 with d = 2 and 2 passes done gives 1. Before the start it
  // is 0, and past the end the next line sets it to d.
  double local = t < 0 ? 0 : t - passes * d;
  if (t >= activeDuration()) local = d;
  for (const auto& child : animations_) {
    const double begin = child->beginTime();
    const double childTime = local - begin;
    // A child past its end keeps its last value while the group lasts.
    const double end = child->activeDuration();
    // The time is kept just below the child's end, because at the end itself progressAt returns
    // nothing unless the child fills forwards. A child of 1 s in a group of 2 s thus stays at
    // almost full progress. A negative time passes through, and the child's own fill mode decides.
    child->applyAt(std::min(childTime, std::nextafter(end, 0.0)), values);
  }
}

void AnimationGroup::collectKeyPaths(std::vector<std::string>& out) const {
  for (const auto& child : animations_) child->collectKeyPaths(out);
}

// ---------------------------------------------------------------------------
// Transactions

namespace {

struct TransactionFrame {
  bool disableActions = false;
  double duration = Animation::kDefaultDuration;
  bool implicit = false;
};

std::vector<TransactionFrame>& frames() {
  // Allocated once and not freed, so it can still be used while static objects are destroyed at
  // exit.
  static auto* f = new std::vector<TransactionFrame>();
  return *f;
}

// The frame a setter changes: the innermost, or one that lasts the turn.
TransactionFrame& currentFrame() {
  auto& f = frames();
  if (f.empty()) {
    f.push_back(TransactionFrame{false, Animation::kDefaultDuration, true});
    MainLoop::main().post([] {
      // Removed by its flag and not by position, since begin may have pushed other frames above it
      // by the time this runs.
      std::erase_if(frames(), [](const TransactionFrame& t) { return t.implicit; });
    });
  }
  return f.back();
}

}  // namespace

void Transaction::begin() {
  TransactionFrame frame;
  // A nested transaction starts with the settings around it. Clearing the flag keeps the posted
  // cleanup from removing it and lets commit find it.
  if (!frames().empty()) frame = frames().back(), frame.implicit = false;
  frames().push_back(frame);
}

void Transaction::commit() {
  auto& f = frames();
  // Removes the innermost frame made by begin. A commit without a begin finds none and leaves the
  // frame of the turn in place.
  for (auto it = f.rbegin(); it != f.rend(); ++it) {
    if (!it->implicit) {
      // base() of a reverse iterator points one element further on, so next(it).base() is the
      // forward iterator to the element `it` stands on.
      f.erase(std::next(it).base());
      return;
    }
  }
}

// Reading does not create a frame; only the setters do, through currentFrame.
bool Transaction::disableActions() { return !frames().empty() && frames().back().disableActions; }
void Transaction::setDisableActions(bool disable) { currentFrame().disableActions = disable; }
double Transaction::animationDuration() {
  return frames().empty() ? Animation::kDefaultDuration : frames().back().duration;
}
void Transaction::setAnimationDuration(double seconds) {
  // Zero or less goes back to the default duration and does not mean "at once".
  currentFrame().duration = seconds > 0 ? seconds : Animation::kDefaultDuration;
}

// ---------------------------------------------------------------------------
// View animation blocks

namespace {

// The animations one block made, and the completion waiting for them.
struct BlockGroup {
  int outstanding = 0;
  bool allFinished = true;
  // Set when the block's closure has returned. Until then more animations may join, so a count of
  // 0 does not yet mean the end.
  bool closed = false;
  std::function<void(bool)> completion;

  void stopped(bool finished) {
    // A single animation that was cut short makes the completion receive false.
    allFinished = allFinished && finished;
    if (--outstanding == 0 && closed && completion) {
      // Moved out before the call, so it runs once and the group no longer holds it while it runs.
      auto done = std::move(completion);
      completion = nullptr;
      done(allFinished);
    }
  }
};

// The settings of a block whose closure is running. Nested blocks stack up and the innermost
// applies.
struct Block {
  double duration;
  double delay;
  unsigned options;
  std::shared_ptr<BlockGroup> group;
};

std::vector<Block>& blocks() {
  static auto* b = new std::vector<Block>();
  return *b;
}

int& withoutAnimation() {
  // A counter and not a flag, so that after nested calls animation comes back only when the
  // outermost has returned.
  static int depth = 0;
  return depth;
}

TimingFunctionName curveOf(unsigned options) {
  // The curve is a number in two bits of the options, so the other bits are masked off before
  // comparing. Ease in and out serves for the remaining value.
  switch (options & (3u << 16)) {
    case ViewAnimationOptionCurveEaseIn: return TimingFunctionName::EaseIn;
    case ViewAnimationOptionCurveEaseOut: return TimingFunctionName::EaseOut;
    case ViewAnimationOptionCurveLinear: return TimingFunctionName::Linear;
    default: return TimingFunctionName::EaseInEaseOut;
  }
}

}  // namespace

bool isImplicitlyAnimatableKey(std::string_view key) {
  // Whole properties only: a path such as "position.x" can be animated explicitly but is not
  // animated by a change inside a block.
  return key == "position" || key == "bounds" || key == "opacity" || key == "transform" ||
         key == "cornerRadius";
}

void resetFrameClock();  // layer_animation.cpp

void resetAnimations() {
  // Together with the frame clock, every stack and counter here goes back to its start, so a block
  // or transaction left open does not affect later changes.
  resetFrameClock();
  blocks().clear();
  frames().clear();
  withoutAnimation() = 0;
}

Ref<Animation> View::actionForLayer_forKey(Layer& layer, std::string_view key) {
  if (blocks().empty() || withoutAnimation() > 0 || !isImplicitlyAnimatableKey(key)) return nullptr;
  const Block& block = blocks().back();
  auto animation = BasicAnimation::animationWithKeyPath(std::string(key));
  animation->setDuration(block.duration);
  animation->setTimingFunction(MediaTimingFunction::functionWithName(curveOf(block.options)));
  if (block.delay > 0) {
    // The begin time is absolute, hence the added clock. The backwards fill shows the start value
    // until the delay is over.
    animation->setBeginTime(currentMediaTime() + block.delay);
    animation->setFillMode(FillMode::Backwards);
  }
  // From the value shown now when asked to, else from the old model value
  // (Layer fills that in when `from` is missing and this flag is off).
  if (!(block.options & ViewAnimationOptionBeginFromCurrentState)) {
    // Reads the layer's model, so this has to happen before the new value is stored there. No `to`
    // is set: with from alone, applyAt runs towards the value it finds in the layer later.
    if (auto old = PresentedValues(layer).get(key)) animation->setFromValue(*old);
  }
  auto group = block.group;
  ++group->outstanding;
  // The callback holds the group, which keeps the count and the completion alive after the block
  // has returned.
  animation->onStop = [group](bool finished) { group->stopped(finished); };
  return animation;
}

void View::animateWithDuration_delay_options_animations_completion(
    double duration, double delay, unsigned options, const std::function<void()>& animations,
    const std::function<void(bool)>& completion) {
  // Written as a negation so that NaN takes this path as well.
  if (!(duration > 0)) {
    // Nothing to animate: the changes land at once, the completion later.
    performWithoutAnimation(animations);
    if (completion) {
      // Even without a delay the completion goes through the loop, so it does not run inside the
      // caller's own call.
      MainLoop::main().schedule(delay > 0 ? delay : 0, [completion] { completion(true); });
    }
    return;
  }
  auto group = std::make_shared<BlockGroup>();
  // The block is on the stack just while the closure runs; changes made after the pop are not
  // animated by it.
  blocks().push_back(Block{duration, delay > 0 ? delay : 0, options, group});
  if (animations) animations();
  blocks().pop_back();
  group->closed = true;
  if (group->outstanding == 0) {
    // Nothing changed: the completion still comes when the animation would have ended.
    if (completion) {
      MainLoop::main().schedule(duration + (delay > 0 ? delay : 0),
                                [completion] { completion(true); });
    }
    return;
  }
  // Stored only when animations are outstanding; the last one to stop calls it through
  // BlockGroup::stopped.
  group->completion = completion;
}

void View::animateWithDuration_animations_completion(double duration,
                                                     const std::function<void()>& animations,
                                                     const std::function<void(bool)>& completion) {
  animateWithDuration_delay_options_animations_completion(duration, 0, ViewAnimationOptionNone,
                                                          animations, completion);
}

void View::animateWithDuration_animations(double duration, const std::function<void()>& animations) {
  animateWithDuration_delay_options_animations_completion(duration, 0, ViewAnimationOptionNone,
                                                          animations, nullptr);
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
  // The counter is checked before a block is looked at, so an animation block opened inside
  // `changes` makes no animations either, though its completion still comes after its duration.
  ++withoutAnimation();
  if (changes) changes();
  --withoutAnimation();
}

}  // namespace pf::ui
