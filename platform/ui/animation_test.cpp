/*
 * Exercises layer and view animations against a clock the tests move by hand: advance() steps
 * time, and the presentation layer is then read to see what shows at that moment. The tests set
 * model values, through view blocks or explicit animations, then compare model, presentation and
 * reported stops at chosen times. The shared fixture puts one view in a window. Since time moves
 * only through calls in the test body, the order of advance() calls and checks is part of what is
 * tested. Later tests cover drawing from animated values, the display link and a rendered picture.
 */
#include "platform/ui/animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/ui_test.h"
#include "platform/ui/display_link.h"
#include "platform/ui/layer.h"
#include "platform/ui/render.h"
#include "platform/ui/view.h"

namespace pf::ui {
namespace {

// Appends stop flags in order, so one log can follow several animations in turn. Tests hold it
// through a shared_ptr, as the animation does, and can still read it after the animation is gone.
class StopLog : public AnimationDelegate {
 public:
  void animationDidStart(Animation&) override { ++starts; }
  void animationDidStop_finished(Animation&, bool finished) override {
    stops.push_back(finished);
  }
  int starts = 0;
  std::vector<bool> stops;
};

class AnimationTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    box = View::viewWithFrame(makeRect(0, 0, 100, 100));
    // The box has to be in a tree: a change to a layer outside one has nothing shown to animate
    // from, so no animation would be made.
    window()->addSubview(box);
  }
  // Asks for a new presentation layer on each call, so the answer belongs to the clock's present
  // time; one kept across advance() would not be a fair reading.
  double shownX() const { return box->layer()->presentationLayer()->position().x; }
  double shownAlpha() const { return box->layer()->presentationLayer()->opacity(); }
  // Its 100 by 100 frame at the origin puts the centre at (50, 50), the model position later
  // checks fall back to.
  Ref<View> box;
};

TEST_F(AnimationTest, BlockSetsTheModelAtOnceAndCompletesFromTheClock) {
  std::vector<bool> done;
  View::animateWithDuration_animations_completion(
      0.3, [&] { box->setAlpha(0); }, [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(box->alpha(), 0);
  EXPECT_DOUBLE_EQ(shownAlpha(), 1);
  EXPECT_TRUE(done.empty());
  // Stops just short of the 0.3 s end, so that the next 0.01 s alone must bring the completion,
  // the final value and the removal of the key.
  advance(0.29);
  EXPECT_TRUE(done.empty());
  EXPECT_GT(shownAlpha(), 0);
  advance(0.01);
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_DOUBLE_EQ(shownAlpha(), 0);
  EXPECT_TRUE(box->layer()->animationKeys().empty());
}

// A completion that holds the view it animates (as a screen transition
// holds the screens it moves) is let go when the clock is reset mid-way,
// unannounced: nothing would ever end that animation afterwards.
TEST_F(AnimationTest, ResetLetsGoOfAnimationsStillRunning) {
  auto moving = View::viewWithFrame(makeRect(0, 0, 50, 50));
  window()->addSubview(moving);
  bool told = false;
  View::animateWithDuration_animations_completion(
      0.35, [&] { moving->setFrame(makeRect(100, 0, 50, 50)); }, [moving, &told](bool) { told = true; });
  advance(0.1);
  ASSERT_FALSE(moving->layer()->animationKeys().empty());
  const Weak<View> weak = moving;
  // With the view out of the tree and the local reference cleared, the copy captured by the
  // completion is what still holds it. Without these two steps the weak reference could not show
  // that the reset released the block.
  moving->removeFromSuperview();
  moving = nullptr;
  ASSERT_FALSE(weak.expired()) << "the running animation keeps it";
  resetAnimations();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(told);
}

TEST_F(AnimationTest, ReplacedAnimationCompletesWithNo) {
  std::vector<std::pair<int, bool>> done;
  View::animateWithDuration_animations_completion(
      1, [&] { box->setCenter({250, 50}); }, [&](bool f) { done.push_back({1, f}); });
  advance(0.5);
  View::animateWithDuration_animations_completion(
      1, [&] { box->setCenter({50, 50}); }, [&](bool f) { done.push_back({2, f}); });
  EXPECT_TRUE(done.empty()) << "never inside the call that replaced it";
  // Moves no time but lets the pending NO be reported. The second animation still has its full
  // second to run, so only the first may appear in the list here.
  advance(0);
  settle();
  EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{1, false}}));
  advance(1);
  EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
}

TEST_F(AnimationTest, PresentationFollowsEachCurve) {
  // Reference values of the cubic curves, worked out separately.
  struct Case {
    const char* name;
    unsigned option;
    double at25, at50, at75;
  };
  const Case cases[] = {
      {"ease in-out (default)", ViewAnimationOptionCurveEaseInOut, 0.1292, 0.5, 0.8708},
      {"linear", ViewAnimationOptionCurveLinear, 0.25, 0.5, 0.75},
      {"ease in", ViewAnimationOptionCurveEaseIn, 0.0935, 0.3154, 0.6219},
      {"ease out", ViewAnimationOptionCurveEaseOut, 0.3781, 0.6846, 0.9065},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Outside a block a view's layer does not animate, so this puts the box back at 0 at once and
    // each curve starts from the same place.
    box->setCenter({0, 50});
    View::animateWithDuration_delay_options_animations_completion(
        1, 0, c.option, [&] { box->setCenter({100, 50}); }, nullptr);
    advance(0.25);
    // Progress times the 100 point distance: ease in at a quarter of the time gives 0.0935, so x
    // is 9.35. The 0.05 tolerance is 0.0005 of progress, wider than the rounding of the four-digit
    // table.
    EXPECT_NEAR(shownX(), 100 * c.at25, 0.05);
    advance(0.25);
    EXPECT_NEAR(shownX(), 100 * c.at50, 0.05);
    advance(0.25);
    EXPECT_NEAR(shownX(), 100 * c.at75, 0.05);
    advance(0.25);
    EXPECT_DOUBLE_EQ(shownX(), 100);
  }
}

TEST_F(AnimationTest, DelayAndBeginningFromTheCurrentState) {
  box->setCenter({0, 50});
  View::animateWithDuration_delay_options_animations_completion(
      1, 0.5, ViewAnimationOptionCurveLinear, [&] { box->setCenter({100, 50}); }, nullptr);
  advance(0.4);
  EXPECT_DOUBLE_EQ(shownX(), 0) << "the old value shows during the delay";
  // The clock is now 1 s after the call; less the 0.5 s delay, that is half of the 1 s move, so x
  // is 50.
  advance(0.6);
  EXPECT_NEAR(shownX(), 50, 1e-9);

  // Taking over from what shows: no jump back to the old model value.
  View::animateWithDuration_delay_options_animations_completion(
      1, 0, ViewAnimationOptionCurveLinear | ViewAnimationOptionBeginFromCurrentState,
      [&] { box->setCenter({200, 50}); }, nullptr);
  EXPECT_NEAR(shownX(), 50, 1e-9);
  // Halfway from the 50 that was showing to 200 is 125. Starting from the old model value of 100
  // would give 150 instead.
  advance(0.5);
  EXPECT_NEAR(shownX(), 125, 1e-9);

  // Without it the new animation starts from the previous model value.
  View::animateWithDuration_delay_options_animations_completion(
      1, 0, ViewAnimationOptionCurveLinear, [&] { box->setCenter({0, 50}); }, nullptr);
  // The box was showing 125, but the model already held 200, so the picture jumps there at time
  // zero.
  EXPECT_NEAR(shownX(), 200, 1e-9);
}

TEST_F(AnimationTest, ViewLayersAnimateOnlyInBlocksStandaloneLayersAlways) {
  box->setAlpha(0.5);
  EXPECT_TRUE(box->layer()->animationKeys().empty());

  auto bare = Layer::layer();
  bare->setOpacity(0.2);  // not in a tree yet: nothing shown to animate from
  EXPECT_TRUE(bare->animationKeys().empty());
  box->layer()->addSublayer(bare);
  bare->setOpacity(1);
  EXPECT_EQ(bare->animationKeys(), std::vector<std::string>{"opacity"});
  advance(Animation::kDefaultDuration / 2);
  const double midway = bare->presentationLayer()->opacity();
  EXPECT_GT(midway, 0.2);
  EXPECT_LT(midway, 1);
  advance(Animation::kDefaultDuration / 2);
  EXPECT_TRUE(bare->animationKeys().empty());

  // The setting lasts until commit. The position change after it animates again, which shows that
  // the disabling did not leak out of the transaction.
  Transaction::begin();
  Transaction::setDisableActions(true);
  bare->setOpacity(0);
  Transaction::commit();
  EXPECT_TRUE(bare->animationKeys().empty());
  bare->setPosition({10, 10});
  EXPECT_EQ(bare->animationKeys(), std::vector<std::string>{"position"});
}

TEST_F(AnimationTest, BasicAnimationEnds) {
  const auto& layer = box->layer();
  struct Case {
    const char* name;
    std::optional<AnimationValue> from, to, by;
    double atHalf;
  };
  // The model opacity is 1 throughout.
  const Case cases[] = {
      {"from and to", 0.0, 0.5, std::nullopt, 0.25},
      {"from and by", 0.2, std::nullopt, 0.4, 0.4},
      {"by and to", std::nullopt, 0.6, 0.4, 0.4},
      {"from alone ends at the model", 0.0, std::nullopt, std::nullopt, 0.5},
      {"to alone starts at the model", std::nullopt, 0.0, std::nullopt, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No timing function is set, which means linear, so the value at half time is exactly the
    // middle of the two ends.
    auto a = BasicAnimation::animationWithKeyPath("opacity");
    a->setDuration(1);
    a->setFromValue(c.from);
    a->setToValue(c.to);
    a->setByValue(c.by);
    layer->addAnimation_forKey(a, "fade");
    advance(0.5);
    EXPECT_NEAR(layer->presentationLayer()->opacity(), c.atHalf, 1e-9);
    // Runs the animation to its end so that it is removed and the next case starts from the
    // untouched model opacity of 1.
    advance(0.5);
  }
}

TEST_F(AnimationTest, RepeatsCumulativeFillAndDelegate) {
  const auto& layer = box->layer();
  auto log = std::make_shared<StopLog>();
  auto a = BasicAnimation::animationWithKeyPath("position.x");
  a->setFromValue(0.0);
  a->setToValue(10.0);
  a->setDuration(1);
  // Two and a half passes of 1 s make 2.5 s in all. Being cumulative, each pass adds 10 to the
  // last: at 1.5 s x is 10 + 5 = 15, and at the end 20 + 5 = 25.
  a->setRepeatCount(2.5);
  a->setCumulative(true);
  // Staying on the layer and filling forwards work together here: the animation must remain after
  // its end for its last value to keep showing.
  a->setRemovedOnCompletion(false);
  a->setFillMode(FillMode::Forwards);
  a->setDelegate(log);
  layer->addAnimation_forKey(a, "walk");
  advance(0);
  EXPECT_EQ(log->starts, 1);
  advance(1.5);
  EXPECT_NEAR(layer->presentationLayer()->position().x, 15, 1e-9);
  advance(0.5);
  EXPECT_TRUE(log->stops.empty());
  advance(0.5);
  EXPECT_EQ(log->stops, std::vector<bool>{true});
  advance(5);
  EXPECT_NEAR(layer->presentationLayer()->position().x, 25, 1e-9) << "kept at its end";
  // The stop was already reported when the time ran out, so taking the animation off now adds no
  // second entry; x returns to the model's 50.
  layer->removeAnimationForKey("walk");
  advance(0);
  EXPECT_EQ(log->stops, std::vector<bool>{true}) << "told once";
  EXPECT_DOUBLE_EQ(layer->presentationLayer()->position().x, 50);

  auto spin = BasicAnimation::animationWithKeyPath("transform.rotation.z");
  spin->setFromValue(0.0);
  spin->setToValue(1.0);
  spin->setRepeatCount(Animation::kForever);
  spin->setDelegate(log);
  layer->addAnimation_forKey(spin, "spin");
  // With no duration set a pass takes 0.25 s, so 100.125 s is 400.5 passes. Not being cumulative,
  // it shows half of the 0 to 1 turn, 0.5 radians, read back from the matrix with atan2.
  advance(100.125);
  const auto t = layer->presentationLayer()->affineTransform();
  EXPECT_NEAR(std::atan2(t.b, t.a), 0.5, 1e-6);
  layer->removeAllAnimations();
  advance(0);
  EXPECT_EQ(log->stops, (std::vector<bool>{true, false}));
}

TEST_F(AnimationTest, GroupPlaysItsChildrenForItsOwnDuration) {
  const auto& layer = box->layer();
  auto log = std::make_shared<StopLog>();
  auto move = BasicAnimation::animationWithKeyPath("position");
  move->setFromValue(Point{0, 0});
  move->setToValue(Point{100, 100});
  move->setDuration(0.5);
  auto grow = BasicAnimation::animationWithKeyPath("transform.scale");
  grow->setFromValue(1.0);
  grow->setToValue(3.0);
  grow->setDuration(0.5);
  auto group = AnimationGroup::animation();
  group->setAnimations({move, grow});
  group->setDelegate(log);
  layer->addAnimation_forKey(group, "praise");
  // The children run on their own 0.5 s, not the group's 0.25 s: 0.125 s is a quarter of the way,
  // giving x = 25 and scale 1 + 0.25 * 2 = 1.5. The group then cuts them off at half of their
  // course.
  advance(0.125);
  const auto shown = layer->presentationLayer();
  EXPECT_NEAR(shown->position().x, 25, 1e-9);
  EXPECT_NEAR(shown->affineTransform().a, 1.5, 1e-9);
  advance(0.0625);
  EXPECT_TRUE(log->stops.empty());
  advance(0.0625);
  EXPECT_EQ(log->stops, std::vector<bool>{true}) << "a group without a duration lasts 0.25 s";
  EXPECT_EQ(layer->presentationLayer()->position(), box->center());
}

// A layer whose picture is drawn from its "progress" value.
class ProgressLayer : public Layer {
 public:
  std::string className() const override { return "ProgressLayer"; }
  // Answering true for "progress" is what makes a change or animation of that key redraw the
  // layer; other keys are left to the base class.
  bool needsDisplayForKey(std::string_view key) const override {
    return key == "progress" || Layer::needsDisplayForKey(key);
  }
  void drawInContext(gfx::Context& context) override {
    // While drawing, this is expected to read the animated value, although the same call made from
    // the test at the same moment reads the model's 0.
    drawn.push_back(valueForKey("progress").doubleValue());
  }
  std::vector<double> drawn;
};

TEST_F(AnimationTest, KeysThatNeedDisplayRedrawFromThePresentedValue) {
  auto progress = make<ProgressLayer>();
  progress->setFrame(makeRect(0, 0, 20, 20));
  box->layer()->addSublayer(progress);
  progress->setValue_forKey(Value(0.0), "progress");
  settle();
  auto a = BasicAnimation::animationWithKeyPath("progress");
  a->setFromValue(0.0);
  a->setToValue(1.0);
  a->setDuration(1);
  a->setTimingFunction(MediaTimingFunction::functionWithName(TimingFunctionName::Linear));
  progress->addAnimation_forKey(a, "progress");
  const size_t before = progress->drawn.size();
  advance(0.5);
  ASSERT_GT(progress->drawn.size(), before + 20) << "drawn every frame";
  // The last drawing may be up to one frame old, 1/60 s or about 0.017 of progress, hence the 0.02
  // tolerance; the presentation layer is computed for the exact time and is checked far more
  // tightly.
  EXPECT_NEAR(progress->drawn.back(), 0.5, 0.02);
  EXPECT_EQ(progress->valueForKey("progress").doubleValue(), 0) << "the model keeps its value";
  EXPECT_NEAR(progress->presentationLayer()->valueForKey("progress").doubleValue(), 0.5, 1e-9);
  advance(0.6);
  EXPECT_EQ(progress->drawn.back(), 0) << "drawn again from the model once it ended";
}

class Ticker : public Object {
 public:
  void tick(DisplayLink* link) { times.push_back(link->timestamp()); }
  std::vector<double> times;
};

TEST_F(AnimationTest, DisplayLinkCallsSixtyTimesAVirtualSecond) {
  auto ticker = make<Ticker>();
  auto link = DisplayLink::displayLinkWithTarget_selector(ticker, Action(&Ticker::tick));
  link->addToMainLoop();
  advance(1);
  ASSERT_EQ(ticker->times.size(), 60u);
  // Sixty ticks have 59 gaps between first and last, so the span is 59/60 s and not a whole
  // second.
  EXPECT_DOUBLE_EQ(ticker->times.back() - ticker->times.front(), 59.0 / 60);

  link->setPaused(true);
  advance(1);
  EXPECT_EQ(ticker->times.size(), 60u);
  link->setPaused(false);
  advance(0.5);
  EXPECT_EQ(ticker->times.size(), 90u);

  // The link does not keep its target: once it is gone the link stops.
  Weak<DisplayLink> weakLink = link;
  // Both strong references held by the test go before the clock moves; the 0.1 s after that is
  // about six frames, time for the link to stop and be released.
  link = nullptr;
  ticker = nullptr;
  advance(0.1);
  EXPECT_TRUE(weakLink.expired());
}

TEST_F(AnimationTest, SnapshotShowsTheAnimationMidway) {
  box->setBackgroundColor(gfx::Color::colorWithRed_green_blue_alpha(0.9, 0.1, 0.1, 1));
  box->setFrame(makeRect(0, 100, 100, 100));
  View::animateWithDuration_delay_options_animations_completion(
      1, 0, ViewAnimationOptionCurveLinear, [&] { box->setFrame(makeRect(200, 100, 100, 100)); },
      nullptr);
  // Halfway from x = 0 to x = 200 the box covers 100 to 200. The three points sampled below are
  // the middles of the halfway, starting and final frames, which do not overlap.
  advance(0.5);
  const auto picture = snapshot(*window());
  ASSERT_TRUE(picture);
  saveSnapshot(*window(), "box-halfway");
  const double scale = picture->scale();
  // Takes a point in window coordinates and scales it to pixels. Red sits in bits 16 to 23 and
  // green in bits 8 to 15; the box's 0.9 and 0.1 come to about 230 and 26, well clear of both
  // limits.
  auto red = [&](double x, double y) {
    const uint32_t p = picture->pixelAt(int(x * scale), int(y * scale));
    return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 60;
  };
  EXPECT_TRUE(red(150, 150)) << "where the box shows halfway";
  EXPECT_FALSE(red(50, 150)) << "where it started";
  EXPECT_FALSE(red(250, 150)) << "where the model already is";
}

}  // namespace
}  // namespace pf::ui
