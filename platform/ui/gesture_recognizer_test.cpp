/*
 * Plays finger gestures at a view and compares the states in which the recognizers called their
 * targets. The fixture places one view in the test window; add() attaches a recognizer whose
 * action lands in the shared Recorder, while the view itself logs which touches still reach it.
 * The recorder keeps history and state() shows only the present: a lifted finger lets a recognizer
 * fall back to Possible, so intermediate states are read while the finger is still down. Tests
 * that play several gestures clear the recorder where they need a fresh history.
 */
#include "platform/ui/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/testing/ui_test.h"
#include "platform/ui/gestures.h"

namespace pf::ui {
namespace {

using State = GestureRecognizerState;

// Records every action call: which recognizer and in which state.
class Recorder : public Object {
 public:
  // The pointer serves only as an identity to compare with; it does not keep the recognizer alive.
  // The state is copied at call time because the recognizer moves on afterwards.
  struct Call {
    const GestureRecognizer* recognizer;
    State state;
  };
  void handle(GestureRecognizer* r) { calls.push_back({r, r->state()}); }
  // Counts separately from handle, so a test can tell which of two actions on the same target ran.
  void other(GestureRecognizer* r) { ++otherCalls; }
  std::vector<State> statesOf(const Ref<GestureRecognizer>& r) const {
    std::vector<State> out;
    for (const auto& c : calls) {
      if (c.recognizer == r.get()) out.push_back(c.state);
    }
    return out;
  }
  std::vector<Call> calls;
  int otherCalls = 0;
};

// A view that records the touch calls it gets.
class TouchLog : public View {
 public:
  // One letter per call, not per touch, so the order of the whole touch stream can be compared as
  // a single string.
  void touchesBegan_withEvent(const std::vector<Touch>&, const Event&) override { log += "b"; }
  void touchesMoved_withEvent(const std::vector<Touch>&, const Event&) override { log += "m"; }
  void touchesEnded_withEvent(const std::vector<Touch>&, const Event&) override { log += "e"; }
  void touchesCancelled_withEvent(const std::vector<Touch>&, const Event&) override { log += "c"; }
  std::string log;
};

// Answers set by each test.
class Delegate : public Object, public GestureRecognizerDelegate {
 public:
  std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer& r) override {
    // Refuses just the one recognizer and gives no answer for others, leaving them to the default.
    if (&r == refused) return false;
    return std::nullopt;
  }
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      GestureRecognizer&, GestureRecognizer&) override {
    // Gives a definite answer even when false, unlike the nullopt of the base class.
    return simultaneous;
  }
  const GestureRecognizer* refused = nullptr;
  bool simultaneous = false;
};

class GestureTest : public testing::UiTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since window() is used right below.
    UiTest::SetUp();
    view = make<TouchLog>(&View::initWithFrame, makeRect(0, 0, 320, 480));
    window()->addSubview(view);
    recorder = make<Recorder>();
  }
  template <class R>
  Ref<R> add() {
    // The recorder is the first target of a recognizer made here; tests that add a Reader or a
    // second action add to it, not replace it.
    auto r = makeRecognizer<R>(recorder, Action(&Recorder::handle));
    view->addGestureRecognizer(r);
    return r;
  }
  Ref<TouchLog> view;
  Ref<Recorder> recorder;
};

const std::vector<State> kDiscrete = {State::Ended};
// Matches a gesture with exactly one move after it began, or one whose repeated Changed entries
// were collapsed first.
const std::vector<State> kContinuous = {State::Began, State::Changed, State::Ended};

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
  auto single = add<TapGestureRecognizer>();
  auto twice = add<TapGestureRecognizer>();
  twice->setNumberOfTapsRequired(2);
  // Without this the single tap would have no reason to wait and would fire on the first lift.
  single->requireGestureRecognizerToFail(twice);

  tap({100, 100});
  advance(kMultipleTapInterval - 0.05);
  EXPECT_TRUE(recorder->calls.empty()) << "the single tap fired before the second tap could come";
  // Now 0.05 s past the interval: the double tap has given up, which releases the waiting single
  // tap.
  advance(0.1);
  EXPECT_EQ(recorder->statesOf(single), kDiscrete);
  EXPECT_TRUE(recorder->statesOf(twice).empty());

  recorder->calls.clear();
  doubleTap({100, 100});
  // Runs well past the interval, so a single tap that was merely late would still be caught below.
  advance(1);
  EXPECT_EQ(recorder->statesOf(twice), kDiscrete);
  EXPECT_TRUE(recorder->statesOf(single).empty());
  EXPECT_EQ(single->state(), State::Possible);
  EXPECT_EQ(twice->state(), State::Possible);
}

TEST_F(GestureTest, TapFailsWhenTheFingerStrays) {
  auto t = add<TapGestureRecognizer>();
  {
    testing::Finger f(*window(), {100, 100});
    f.moveTo({100, 110});  // 10 points: still a tap
    f.lift();
  }
  EXPECT_EQ(recorder->statesOf(t), kDiscrete);
  recorder->calls.clear();
  {
    testing::Finger f(*window(), {100, 100});
    // Half a point past the allowance, so the tap must fail and call nothing.
    f.moveTo({100, 110.5});
    f.lift();
  }
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(GestureTest, LongPressNeedsItsDurationWithinItsMovement) {
  struct Case {
    const char* name;
    double held;
    double moved;
    bool begins;
  };
  const Case cases[] = {
      {"held 0.39 s", 0.39, 0, false},
      {"held 0.4 s", 0.4, 0, true},
      {"moved 10 points", 0.4, 10, true},
      {"moved 10.5 points", 0.4, 10.5, false},
  };
  auto press = add<LongPressGestureRecognizer>();
  // One recognizer serves all the cases, so each relies on the lift before it having brought it
  // back to Possible.
  press->setMinimumPressDuration(0.4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->calls.clear();
    testing::Finger f(*window(), {100, 100});
    advance(0.1);
    // The move comes at 0.1 s, before the press can begin, because the movement allowance counts
    // only until then.
    if (c.moved > 0) f.moveTo({100 + c.moved, 100});
    // Completes the hold: for 0.39 s this adds 0.29 s and stops just short of the 0.4 s minimum.
    advance(c.held - 0.1);
    EXPECT_EQ(press->state() == State::Began, c.begins);
    f.lift();
    // There is no Changed here because the finger does not move once the press has begun.
    const std::vector<State> expected =
        c.begins ? std::vector<State>{State::Began, State::Ended} : std::vector<State>{};
    EXPECT_EQ(recorder->statesOf(press), expected);
    EXPECT_EQ(press->state(), State::Possible);
  }
}

TEST_F(GestureTest, LongPressReportsMovesAfterItBegan) {
  auto press = add<LongPressGestureRecognizer>();
  testing::Finger f(*window(), {100, 100});
  // Relies on the default minimum duration being no longer than 0.5 s.
  advance(0.5);
  f.moveTo({160, 100});  // far beyond the allowance, but it has begun
  EXPECT_EQ(press->locationInView(view.get()).x, 160);
  f.lift();
  EXPECT_EQ(recorder->statesOf(press), kContinuous);
}

TEST_F(GestureTest, PanBeginsAtItsThreshold) {
  auto p = add<PanGestureRecognizer>();
  testing::Finger f(*window(), {100, 100});
  f.moveTo({106, 107.9});  // 9.96 points
  EXPECT_EQ(p->state(), State::Possible);
  f.moveTo({106, 108});  // 10 points
  EXPECT_EQ(p->state(), State::Began);
  // The translation counts from where the finger went down, not from where the threshold was
  // crossed. The distance is the square root of 6 * 6 + 8 * 8, exactly 10.
  EXPECT_EQ(p->translationInView(view.get()), (Point{6, 8}));
  f.lift();
  // The move that crosses the threshold is reported as Began alone, with no Changed for the same
  // move.
  EXPECT_EQ((recorder->statesOf(p)), (std::vector<State>{State::Began, State::Ended}));
}

TEST_F(GestureTest, PanTranslationVelocityAndReset) {
  // Moves the view off the window's origin, so window and view coordinates differ while
  // translations must not. The frame still covers both paths below.
  view->setFrame(makeRect(20, 40, 200, 200));
  auto p = add<PanGestureRecognizer>();
  class Reader : public Object {
   public:
    void read(PanGestureRecognizer* r) {
      // Overwritten on each call, so after the gesture these hold what the last call saw.
      translation = r->translationInView(r->view().get());
      velocity = r->velocityInView(r->view().get());
      if (resetEachTime) r->setTranslation_inView(Point{}, r->view().get());
      translations.push_back(translation);
    }
    Point translation, velocity;
    bool resetEachTime = false;
    std::vector<Point> translations;
  };
  auto reader = make<Reader>();
  p->addTarget_action(reader, Action(&Reader::read));

  pan({50, 100}, {150, 100}, 0.25, 10);  // 100 points in 0.25 s
  EXPECT_EQ(reader->translation, (Point{100, 0}));
  // 100 points in 0.25 s is 400 points per second.
  EXPECT_NEAR(reader->velocity.x, 400, 1e-6);
  EXPECT_NEAR(reader->velocity.y, 0, 1e-6);
  // Ended and reset, the pan has moved nowhere (read after the release, as a
  // scroll view's deceleration does).
  EXPECT_EQ(p->translationInView(view.get()), (Point{0, 0}));
  EXPECT_EQ(p->translationInView(nullptr), (Point{0, 0}));

  // Zeroing the translation at each call leaves each call its own step.
  reader->resetEachTime = true;
  reader->translations.clear();
  // Ten moves of 10 points: the first already reaches the threshold and reports 10. Zeroed there,
  // the second reports 10 again instead of 20.
  pan({50, 100}, {50, 200}, 0.25, 10);
  ASSERT_GE(reader->translations.size(), 3u);
  EXPECT_EQ(reader->translations.front(), (Point{0, 10}));
  EXPECT_EQ(reader->translations[1], (Point{0, 10}));
}

TEST_F(GestureTest, PanInAScaledViewReportsItsOwnPoints) {
  view->setTransform(gfx::AffineTransform::makeScale(2, 2));
  auto p = add<PanGestureRecognizer>();
  Point seen;
  class Reader : public Object {
   public:
    void read(PanGestureRecognizer* r) { *out = r->translationInView(r->view().get()); }
    // A local class cannot use the test's local variables, so the result goes out through a
    // pointer.
    Point* out = nullptr;
  };
  auto reader = make<Reader>();
  reader->out = &seen;
  p->addTarget_action(reader, Action(&Reader::read));
  pan({100, 100}, {160, 100});
  // 60 window points are 30 points inside a view scaled by 2.
  EXPECT_EQ(seen, (Point{30, 0}));
}

TEST_F(GestureTest, RecognizingCancelsTheViewsTouches) {
  auto p = add<PanGestureRecognizer>();
  // Each of the ten moves is 10 points, so the first one begins the pan and the view gets the
  // cancel in place of a move.
  pan({100, 100}, {200, 100}, 0.25, 10);
  // Down and the move below the threshold reach the view; then it is
  // cancelled once and hears nothing more.
  EXPECT_EQ(view->log, "bc");

  view->log.clear();
  p->setCancelsTouchesInView(false);
  // Three moves of 10 points. The pan still recognizes, but the view now hears the whole stream
  // through to the lift.
  pan({100, 100}, {130, 100}, 0.1, 3);
  EXPECT_EQ(view->log, "bmmme");
}

TEST_F(GestureTest, AViewWithoutRecognizersGetsEveryTouch) {
  pan({100, 100}, {130, 100}, 0.1, 3);
  // The same gesture and the same log as with cancelsTouchesInView off: that setting leaves the
  // view's stream as if no recognizer were there.
  EXPECT_EQ(view->log, "bmmme");
}

// The bookshelf grid: tap, long press (0.3 s), the screen's pan that a
// delegate may refuse, and the grid's scrolling pan waiting for that pan.
TEST_F(GestureTest, ShelfChainOfTapLongPressPanAndScroll) {
  auto tapR = add<TapGestureRecognizer>();
  auto press = add<LongPressGestureRecognizer>();
  press->setMinimumPressDuration(0.3);
  auto screenPan = add<PanGestureRecognizer>();
  auto scroll = add<PanGestureRecognizer>();
  // The two pans see the same moves. When the screen's pan begins, the scrolling one fails; when
  // the delegate refuses it, it fails and so lets the scrolling one begin.
  scroll->requireGestureRecognizerToFail(screenPan);
  auto delegate = make<Delegate>();
  screenPan->setDelegate(delegate);

  struct Case {
    const char* name;
    bool refusePan;
    std::function<void()> gesture;
    Ref<GestureRecognizer> winner;
    std::vector<State> states;
  };
  const Case cases[] = {
      {"tap", false, [&] { tap({100, 100}); }, tapR, kDiscrete},
      {"long press", false, [&] { longPress({100, 100}, 0.5); }, press,
       {State::Began, State::Ended}},
      {"pan with the strip shown", false, [&] { pan({100, 300}, {100, 200}); }, screenPan,
       kContinuous},
      {"pan with the strip covered", true, [&] { pan({100, 300}, {100, 200}); }, scroll,
       kContinuous},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->calls.clear();
    // Set anew for each case, so a refusal does not leak into the next.
    delegate->refused = c.refusePan ? screenPan.get() : nullptr;
    c.gesture();
    // Lets timers left over from the gesture run out, so a late call from a losing recognizer is
    // recorded too.
    advance(1);
    auto states = recorder->statesOf(c.winner);
    // A pan reports Changed once per move: compare without repeats.
    states.erase(std::unique(states.begin(), states.end()), states.end());
    EXPECT_EQ(states, c.states);
    // Failing calls no action, so losers must leave no trace; one that had begun and was then
    // cancelled would show up here.
    for (const auto& call : recorder->calls) {
      EXPECT_EQ(call.recognizer, c.winner.get()) << "another recognizer fired too";
    }
  }
}

TEST_F(GestureTest, SwipeAlongsideAScrollPan) {
  auto scroll = add<PanGestureRecognizer>();
  auto swipeR = add<SwipeGestureRecognizer>();
  swipeR->setDirection(SwipeDirectionLeft);
  auto delegate = make<Delegate>();
  swipeR->setDelegate(delegate);

  // Without leave the pan begins first and the swipe fails.
  swipe({250, 100}, {100, 100});
  EXPECT_FALSE(recorder->statesOf(scroll).empty());
  EXPECT_TRUE(recorder->statesOf(swipeR).empty());

  recorder->calls.clear();
  // Only the swipe has a delegate; its yes is enough for both to run, as either side may allow it.
  delegate->simultaneous = true;
  swipe({250, 100}, {100, 100});
  EXPECT_EQ(recorder->statesOf(swipeR), kDiscrete);
  // Ended, not Cancelled: the recognized swipe left the pan under way.
  EXPECT_EQ(recorder->statesOf(scroll).back(), State::Ended);

  // The wrong way, or too slow, is no swipe.
  recorder->calls.clear();
  swipe({100, 100}, {250, 100});
  // 150 points in 2 s is only 75 points per second. The delegate still allows both to run, so the
  // swipe fails on its own terms and not because of the pan.
  pan({250, 100}, {100, 100}, 2.0, 10);
  EXPECT_TRUE(recorder->statesOf(swipeR).empty());
}

TEST_F(GestureTest, PinchScaleFollowsTheFingers) {
  auto p = add<PinchGestureRecognizer>();
  double scale = 0;
  class Reader : public Object {
   public:
    void read(PinchGestureRecognizer* r) { *out = r->scale(); }
    double* out = nullptr;
  };
  auto reader = make<Reader>();
  reader->out = &scale;
  p->addTarget_action(reader, Action(&Reader::read));
  pinch({160, 200}, 100, 200);
  // The fingers go from 100 to 200 points apart, and 200 / 100 is 2. Starting from 0, the variable
  // would also expose an action that was never called.
  EXPECT_DOUBLE_EQ(scale, 2);
  EXPECT_EQ(recorder->statesOf(p).back(), State::Ended);
}

TEST_F(GestureTest, EdgePanStartsOnlyAtTheLeftEdge) {
  auto edge = add<ScreenEdgePanGestureRecognizer>();
  // Starts 60 points in and so stays silent, though it travels far enough for a pan.
  pan({60, 200}, {200, 200});
  EXPECT_TRUE(recorder->calls.empty());
  pan({5, 200}, {200, 200});
  EXPECT_EQ(recorder->statesOf(edge).front(), State::Began);
}

TEST_F(GestureTest, TargetsAreWeakAndRemovedByTheirAction) {
  auto t = add<TapGestureRecognizer>();
  t->addTarget_action(recorder, Action(&Recorder::handle));  // the same pair again
  // Same target but a different action, so this is a pair of its own and is kept.
  t->addTarget_action(recorder, Action(&Recorder::other));
  tap({100, 100});
  EXPECT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->otherCalls, 1);

  t->removeTarget_action(recorder, Action(&Recorder::handle));
  tap({100, 100});
  // Still 1 from the first tap: removing one action leaves the target's other action in place.
  EXPECT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->otherCalls, 2);

  // The fixture holds the owning reference, so clearing it destroys the recorder. The last tap
  // then checks that recognizing copes with a vanished target.
  recorder = nullptr;  // the recognizer does not keep its target
  EXPECT_EQ(t->targetCount(), 0u);
  tap({100, 100});
}

TEST_F(GestureTest, SetStateRunsTheSameChecks) {
  auto t = add<TapGestureRecognizer>();
  auto delegate = make<Delegate>();
  t->setDelegate(delegate);
  // No touch is involved: setting the state by itself calls the targets, before setState returns.
  t->setState(State::Ended);
  EXPECT_EQ(recorder->statesOf(t), kDiscrete);

  // The delegate is asked on leaving Possible, so the recognizer has to be back there for the
  // refusal to count.
  t->setState(State::Possible);
  delegate->refused = t.get();
  t->setState(State::Ended);
  EXPECT_EQ(t->state(), State::Failed);
  // Still the one call from before, as a refused recognizer goes to Failed without calling its
  // targets.
  EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST_F(GestureTest, DisabledRecognizersSeeNothing) {
  auto p = add<PanGestureRecognizer>();
  p->setEnabled(false);
  pan({100, 100}, {200, 100});
  EXPECT_TRUE(recorder->calls.empty());
  // The view's touches end normally instead of being cancelled, because nothing recognized.
  EXPECT_EQ(view->log.back(), 'e');
}

// A recognizer that decides by the slope of the first move: it begins on a
// move steeper than 1.732 and is cancelled otherwise, then reports each
// move's horizontal direction.
class SlopePan : public GestureRecognizer {
 public:
  void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event&) override {
    last = touches.front().locationInView(view().get());
  }
  void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event&) override {
    const Point p = touches.front().locationInView(view().get());
    // 2 means rightwards, 8 leftwards and 0 no horizontal change. It is set before setState, which
    // calls the targets at once, so an action reads this move's direction.
    direction = p.x > last.x ? 2 : p.x < last.x ? 8 : 0;
    // Only the first move is judged by its slope; after that the recognizer just reports.
    if (state() != State::Possible) {
      setState(State::Changed);
    } else {
      // The level case is tested first, so a move to the same spot gives 0 and not 0 / 0. A
      // vertical move gets a huge slope instead of a division by zero.
      const double k = p.y == last.y   ? 0
                       : p.x == last.x ? std::numeric_limits<float>::max()
                                       : (p.y - last.y) / (p.x - last.x);
      // The sign is dropped, so up and down count alike, and the limit itself is excluded: 17.32 /
      // 10 is cancelled, 17.4 / 10 begins.
      setState(std::abs(k) > 1.732 ? State::Began : State::Cancelled);
    }
    // Updated last, since the slope and the direction both compare with the previous place.
    last = p;
  }
  void touchesEnded_withEvent(const std::vector<Touch>&, const Event&) override {
    // A finger lifted before any move leaves the state at Possible, which must become Failed and
    // not Ended.
    const bool going = state() == State::Began || state() == State::Changed;
    setState(going ? State::Ended : State::Failed);
  }
  Point last;
  int direction = 0;
};

TEST_F(GestureTest, ARecognizerThatSetsItsOwnState) {
  struct Case {
    const char* name;
    Point firstMove;
    State after;
  };
  const Case cases[] = {
      {"straight down", {100, 130}, State::Began},
      {"straight sideways", {130, 100}, State::Cancelled},
      {"exactly the slope", {110, 117.32}, State::Cancelled},
      {"steeper", {110, 117.4}, State::Began},
  };
  auto slope = make<SlopePan>();
  slope->addTarget_action(recorder, Action(&Recorder::handle));
  view->addGestureRecognizer(slope);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Finger f(*window(), {100, 100});
    f.moveTo(c.firstMove);
    EXPECT_EQ(slope->state(), c.after);
    if (c.after == State::Began) {
      // 5 left and 5 down is a slope of 1, which would be cancelled as a first move; here it only
      // reports Changed with direction 8.
      f.moveTo({c.firstMove.x - 5, c.firstMove.y + 5});
      EXPECT_EQ(slope->state(), State::Changed);
      EXPECT_EQ(slope->direction, 8);
    }
    f.lift();
    EXPECT_EQ(slope->state(), State::Possible);
  }
}

}  // namespace
}  // namespace pf::ui
