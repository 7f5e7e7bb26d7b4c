// Layer animations: timing curves, basic animations, groups, transactions.
//
// An animation added to a layer changes only what the layer shows: the
// layer's own (model) values stay as they were set, and its presentation,
// what presentationLayer() and the renderer see, is the model with every
// running animation applied at the main loop clock's time, in the order the
// animations were added. An animation ends on the clock: it is then removed
// (unless removedOnCompletion is off) and its delegate hears
// animationDidStop_finished(YES). One removed early, or replaced by another
// under the same key, is reported with NO, also later from the clock, never
// inside the call that removed it.
//
// Implicit animations: a change of an animatable value of a layer in a tree
// makes the animation actionForKey answers. A standalone layer animates over
// Transaction::animationDuration() (0.25 s) unless actions are disabled; a
// view's layer asks its view, which animates only inside an animation block
// (View::animateWithDuration_...). Key paths: "position" (.x, .y), "bounds"
// (.size, .origin, .size.width, .size.height), "opacity", "cornerRadius",
// "transform" (.rotation.z, .rotation, .scale, .scale.x, .scale.y,
// .translation.x, .translation.y), and any keyed value holding a number.
// Main thread only.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/affine_transform.h"

namespace pf::ui {

class Layer;

// What an animated key path holds.
using AnimationValue = std::variant<double, Point, Size, Rect, gfx::AffineTransform>;

// The main loop clock's time: what beginTime counts in.
double currentMediaTime();

enum class TimingFunctionName { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

// A cubic Bézier from (0, 0) to (1, 1) mapping time to progress.
class MediaTimingFunction : public Object {
 public:
  std::string className() const override { return "MediaTimingFunction"; }
  static Ref<MediaTimingFunction> functionWithName(TimingFunctionName name);
  static Ref<MediaTimingFunction> functionWithControlPoints(double x1, double y1, double x2,
                                                             double y2);
  // Progress at `t` (clamped to 0...1).
  double valueAt(double t) const;

 private:
  double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
};

class Animation;

class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStart(Animation& animation) {}
  virtual void animationDidStop_finished(Animation& animation, bool finished) {}
};

enum class FillMode { Removed, Forwards, Backwards, Both };

class Animation : public Object {
 public:
  static constexpr double kDefaultDuration = 0.25;
  static constexpr double kForever = std::numeric_limits<double>::infinity();

  std::string className() const override { return "Animation"; }

  // 0 means kDefaultDuration.
  double duration() const { return duration_; }
  void setDuration(double seconds) { duration_ = seconds > 0 ? seconds : 0; }
  double effectiveDuration() const { return duration_ > 0 ? duration_ : kDefaultDuration; }
  // Clock time the animation starts at; 0 means when it is added.
  double beginTime() const { return beginTime_; }
  void setBeginTime(double time) { beginTime_ = time; }
  // Null means linear.
  const Ref<MediaTimingFunction>& timingFunction() const { return timing_; }
  void setTimingFunction(const Ref<MediaTimingFunction>& f) { timing_ = f; }
  // How many times it plays (fractions allowed); 0 means once, kForever never ends.
  double repeatCount() const { return repeatCount_; }
  void setRepeatCount(double count) { repeatCount_ = count > 0 ? count : 0; }
  bool isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }
  FillMode fillMode() const { return fillMode_; }
  void setFillMode(FillMode mode) { fillMode_ = mode; }
  // Held strongly, as the phone's animations hold theirs.
  const std::shared_ptr<AnimationDelegate>& delegate() const { return delegate_; }
  void setDelegate(const std::shared_ptr<AnimationDelegate>& delegate) { delegate_ = delegate; }

  // Seconds from its begin to its end (kForever when it repeats forever).
  double activeDuration() const;

  // Internal. Applies the animation, `t` seconds after its begin, to the
  // values in `values` (the model with earlier animations applied).
  virtual void applyAt(double t, class PresentedValues& values) const {}
  // Internal: the keys it animates.
  virtual void collectKeyPaths(std::vector<std::string>& out) const {}
  // Internal: told when it stops on a layer (animation blocks count these).
  std::function<void(bool finished)> onStop;

 protected:
  // The eased progress at `t` and the number of whole passes before it;
  // nullopt when the animation shows nothing at `t`.
  std::optional<double> progressAt(double t, double* passes) const;

 private:
  double duration_ = 0;
  double beginTime_ = 0;
  Ref<MediaTimingFunction> timing_;
  double repeatCount_ = 0;
  bool removedOnCompletion_ = true;
  FillMode fillMode_ = FillMode::Removed;
  std::shared_ptr<AnimationDelegate> delegate_;
};

class BasicAnimation : public Animation {
 public:
  std::string className() const override { return "BasicAnimation"; }
  static Ref<BasicAnimation> animationWithKeyPath(const std::string& keyPath);

  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(const std::string& keyPath) { keyPath_ = keyPath; }
  // Missing ends come from the value without this animation: from and to
  // given play between them; from with by goes to from + by; by alone
  // goes from the value to value + by; from alone ends at the value; to
  // alone starts at it.
  const std::optional<AnimationValue>& fromValue() const { return from_; }
  void setFromValue(const std::optional<AnimationValue>& v) { from_ = v; }
  const std::optional<AnimationValue>& toValue() const { return to_; }
  void setToValue(const std::optional<AnimationValue>& v) { to_ = v; }
  const std::optional<AnimationValue>& byValue() const { return by_; }
  void setByValue(const std::optional<AnimationValue>& v) { by_ = v; }
  // Each repeat continues from where the last ended.
  bool isCumulative() const { return cumulative_; }
  void setCumulative(bool cumulative) { cumulative_ = cumulative; }

  void applyAt(double t, PresentedValues& values) const override;
  void collectKeyPaths(std::vector<std::string>& out) const override { out.push_back(keyPath_); }

 private:
  std::string keyPath_;
  std::optional<AnimationValue> from_, to_, by_;
  bool cumulative_ = false;
};

// Animations played together on the group's clock; each shows only within
// the group's duration (kDefaultDuration when not set). Only the group's
// delegate is told of its start and stop.
class AnimationGroup : public Animation {
 public:
  std::string className() const override { return "AnimationGroup"; }
  static Ref<AnimationGroup> animation() { return make<AnimationGroup>(); }
  const std::vector<Ref<Animation>>& animations() const { return animations_; }
  void setAnimations(const std::vector<Ref<Animation>>& animations) { animations_ = animations; }

  void applyAt(double t, PresentedValues& values) const override;
  void collectKeyPaths(std::vector<std::string>& out) const override;

 private:
  std::vector<Ref<Animation>> animations_;
};

// The values a layer shows, as animations are applied to them.
class PresentedValues {
 public:
  explicit PresentedValues(const Layer& model);
  std::optional<AnimationValue> get(std::string_view keyPath) const;
  void set(std::string_view keyPath, const AnimationValue& value);

  Rect bounds;
  Point position;
  double opacity = 1;
  gfx::AffineTransform transform;
  double cornerRadius = 0;
  std::vector<std::pair<std::string, double>> keyed;  // keyed values animations touched

 private:
  const Layer& model_;
};

// Settings for the changes made until commit (or, without begin, until the
// end of the main loop's turn).
class Transaction {
 public:
  static void begin();
  static void commit();
  static bool disableActions();
  static void setDisableActions(bool disable);
  static double animationDuration();
  static void setAnimationDuration(double seconds);
};

// Options of View::animateWithDuration_delay_options_animations_completion.
enum ViewAnimationOptions : unsigned {
  ViewAnimationOptionNone = 0,
  ViewAnimationOptionAllowUserInteraction = 1 << 1,
  ViewAnimationOptionBeginFromCurrentState = 1 << 2,
  ViewAnimationOptionCurveEaseInOut = 0 << 16,
  ViewAnimationOptionCurveEaseIn = 1 << 16,
  ViewAnimationOptionCurveEaseOut = 2 << 16,
  ViewAnimationOptionCurveLinear = 3 << 16,
};

// The keys a standalone layer animates by itself when they change.
bool isImplicitlyAnimatableKey(std::string_view key);

// Internal: forgets the running animation blocks and transactions (tests).
void resetAnimations();

}  // namespace pf::ui
