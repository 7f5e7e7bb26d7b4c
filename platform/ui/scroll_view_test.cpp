/*
 * Drives a ScrollView in a test window with simulated fingers and a clock the tests move by hand,
 * then checks the offsets it passes through and the delegate calls it sends. The fixture builds
 * the view and attaches a fresh Recorder, which logs calls in order and can run a test's hook from
 * inside a call. A test typically sets the view up, drags or pinches, advances the clock until
 * motion should be over, and compares log and resting place. Motion needs the clock: between a
 * release and the next advance the content stands still, which several checks rely on.
 */
#include "platform/ui/scroll_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/observation.h"
#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"

namespace pf::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Hears every delegate call; runs of didScroll and didZoom count as one entry.
class Recorder : public Object, public ScrollViewDelegate {
 public:
  // Runs collapse because the number of didScroll calls depends on how many frames a motion takes;
  // the log then shows order alone, while `offsets` keeps the individual steps.
  std::vector<std::string> calls;
  std::vector<Point> offsets;  // at every didScroll
  // Both come from the latest willEndDragging and are stored before onWillEnd runs, so `proposed`
  // is the scroll view's own target even when the hook moves it.
  Point velocity, proposed;
  std::vector<double> endZoomScales;
  // Null until a test sets it, which answers viewForZooming with "no view".
  Ref<View> zoom;
  // Hooks are empty by default. They let a test change the scroll view in the middle of a delegate
  // call, as a real delegate would.
  std::function<void(ScrollView&, Point, Point*)> onWillEnd;
  std::function<void(ScrollView&)> onDidEndDragging;
  std::function<void(ScrollView&)> onDidScroll;

  void add(const std::string& call) {
    // Only a direct repeat is dropped. A didScroll after another call makes a new entry, so a drag
    // followed by a deceleration shows two.
    if ((call == "didScroll" || call == "didZoom") && !calls.empty() && calls.back() == call) return;
    calls.push_back(call);
  }
  void scrollViewDidScroll(ScrollView& sv) override {
    // The offset is stored before the hook runs, so if the hook moves the content again, the
    // nested offset lands after this one and the list stays in order.
    offsets.push_back(sv.contentOffset());
    add("didScroll");
    if (onDidScroll) onDidScroll(sv);
  }
  void scrollViewWillBeginDragging(ScrollView&) override { add("willBeginDragging"); }
  void scrollViewWillEndDragging_withVelocity_targetContentOffset(ScrollView& sv, Point v,
                                                                 Point* target) override {
    velocity = v;
    proposed = *target;
    if (onWillEnd) onWillEnd(sv, v, target);
    add("willEndDragging");
  }
  void scrollViewDidEndDragging_willDecelerate(ScrollView& sv, bool decelerate) override {
    // The hook runs before the entry is added, so calls it provokes are logged ahead of
    // didEndDragging.
    if (onDidEndDragging) onDidEndDragging(sv);
    add(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override { add("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { add("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { add("didEndScrollingAnimation"); }
  Ref<View> viewForZoomingInScrollView(ScrollView&) override { return zoom; }
  void scrollViewDidZoom(ScrollView&) override { add("didZoom"); }
  void scrollViewDidEndZooming_withView_atScale(ScrollView&, View*, double scale) override {
    endZoomScales.push_back(scale);
    add("didEndZooming");
  }
};

// The view is 320 x 480 at y = 40 in the window, so fingers must go down between y 40 and 520 to
// land on it. Content 2400 high gives a greatest offset of 2400 - 480 = 1920.
class ScrollViewTest : public testing::UiTest {
 protected:
  // The delegate is attached last, so the didScroll caused by the starting offset is not logged.
  // Each call also replaces `recorder`, which gives every table case an empty log.
  Ref<ScrollView> makeScrollView(Size content, Point offset = {}) {
    auto sv = ScrollView::scrollViewWithFrame(makeRect(0, 40, 320, 480));
    sv->setContentSize(content);
    sv->setContentOffset(offset);
    window()->addSubview(sv);
    recorder = make<Recorder>();
    sv->setDelegate(recorder);
    return sv;
  }
  // The scroll view holds its delegate weakly; this reference is what keeps the recorder alive
  // during a test.
  Ref<Recorder> recorder;
};

// The first didScroll entry stands for the drag, the second for the motion after release.
const std::vector<std::string> kDecelerates = {
    "willBeginDragging",     "didScroll",          "willEndDragging", "didEndDragging(decelerate)",
    "willBeginDecelerating", "didScroll",          "didEndDecelerating"};
// Expected when the target equals the offset at release: nothing is left to travel, so no
// deceleration call follows.
const std::vector<std::string> kStops = {"willBeginDragging", "didScroll", "willEndDragging",
                                         "didEndDragging"};

// Checks the call order, the velocity handed to the delegate and the resting place for the same
// content released in different ways. Finger and offset run in opposite directions: a finger
// velocity of -1000 points per second is heard as +1 point per millisecond.
TEST_F(ScrollViewTest, ReleasesFollowThePhonesDelegateSequence) {
  struct Case {
    const char* name;
    bool paging;
    Point translation, velocity;  // window points, points per second
    std::vector<std::string> calls;
    double velocityPerMs;  // as the delegate hears it (offset direction)
    double target;         // proposed to the delegate; where the content rests
  };
  // Content 2400 high, starting at 480. A drag up by 200 puts the offset at
  // 680; a release at v points per ms comes to rest v / -ln(0.998) further.
  const double d = -1 / std::log(ScrollViewDecelerationRateNormal);
  // d is about 499.5, so the flick goes from 680 to about 1179.5. Pages are 480 high: 680 is
  // nearer to 480 than to 960, while 780 (after a drag of 300) is nearer to 960. The paging flick
  // would run to about 2178, but is held to one page from its start, 960. Paging cases at rest
  // still decelerate, because the page is not where the finger let go.
  const Case cases[] = {
      {"release at rest", false, {0, -200}, {0, 0}, kStops, 0, 680},
      {"slow release", false, {0, -200}, {0, -60}, kDecelerates, 0.06, 680 + 0.06 * d},
      {"flick", false, {0, -200}, {0, -1000}, kDecelerates, 1, 680 + d},
      {"flick down", false, {0, 150}, {0, 400}, kDecelerates, -0.4, 330 - 0.4 * d},
      {"paging at rest, under half a page", true, {0, -200}, {0, 0}, kDecelerates, 0, 480},
      {"paging at rest, past half a page", true, {0, -300}, {0, 0}, kDecelerates, 0, 960},
      {"paging flick lands one page on", true, {0, -200}, {0, -3000}, kDecelerates, 3, 960},
      {"paging flick back", true, {0, 100}, {0, 3000}, kDecelerates, -3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sv = makeScrollView(Size{320, 2400}, Point{0, 480});
    sv->setPagingEnabled(c.paging);
    testing::drag(*sv, c.translation, c.velocity);
    EXPECT_FALSE(sv->isDragging());
    // Pure exponential slowing would still be about 0.02 points short of the flick's target after
    // 5 s (499.5 * 0.998^5000). The 1e-6 tolerance below therefore also requires the motion to
    // finish on the target itself.
    advance(5);
    EXPECT_THAT(recorder->calls, ElementsAreArray(c.calls));
    EXPECT_NEAR(recorder->velocity.x, 0, 1e-9);
    EXPECT_NEAR(recorder->velocity.y, c.velocityPerMs, 1e-6);
    EXPECT_NEAR(recorder->proposed.y, c.target, 1e-6);
    EXPECT_NEAR(sv->contentOffset().y, c.target, 1e-6);
    EXPECT_FALSE(sv->isDecelerating());
    // The next case puts its view at the same place, so the old one must leave the window to keep
    // one scroll view under the finger.
    sv->removeFromSuperview();
  }
}

// A drag of -6 leaves the offset at 326, the nearest page is 320, and the hook moves the target to
// 640. A drag of -5 is not past the strict threshold and falls back to 320. A drag of 6 goes to 0,
// the page before.
TEST_F(ScrollViewTest, DelegateMovesThePagingTargetOnShortReleases) {
  // A page turner: a release at rest that moved more than 5 points turns on.
  struct Case {
    double dx;
    double rest;
  };
  for (const Case c : {Case{-6, 320}, Case{-5, 0}, Case{6, -320}}) {
    SCOPED_TRACE(c.dx);
    auto sv = makeScrollView(Size{320 * 3, 480}, Point{320, 0});
    sv->setContentInset(EdgeInsets{0, 320, 0, 0});  // room for the page before
    sv->setPagingEnabled(true);
    Point seenTranslation;
    // The pan must still report its full translation during willEndDragging, since the hook
    // decides by it. The zero velocity test leaves flicks to the paging rule.
    recorder->onWillEnd = [&](ScrollView& s, Point v, Point* target) {
      seenTranslation = s.panGestureRecognizer()->translationInView(&s);
      if (v.x == 0 && seenTranslation.x < -5) target->x += 320;
      if (v.x == 0 && seenTranslation.x > 5) target->x -= 320;
    };
    testing::drag(*sv, Point{c.dx, 0});
    advance(3);
    EXPECT_NEAR(seenTranslation.x, c.dx, 1e-9);
    EXPECT_NEAR(recorder->proposed.x, 320, 1e-9) << "the nearest page is the start";
    EXPECT_NEAR(sv->contentOffset().x, 320 + c.rest, 1e-9);
    sv->removeFromSuperview();
  }
}

// Covers both ways past an edge: pulled there by the finger, and carried there by a flick.
TEST_F(ScrollViewTest, EdgesRubberBandAndSpringBack) {
  auto sv = makeScrollView(Size{320, 2400});
  testing::Finger f(*window(), Point{160, 200});
  advance(0.02);
  f.moveTo(Point{160, 300});  // 100 down, past the top edge
  EXPECT_NEAR(sv->contentOffset().y, -50, 1e-9) << "half as far beyond a bouncing edge";
  advance(0.02);
  f.lift();
  // The list ends at willBeginDecelerating, with no second didScroll, because the clock has not
  // moved since the lift.
  EXPECT_THAT(recorder->calls, ElementsAre("willBeginDragging", "didScroll", "willEndDragging",
                                           "didEndDragging(decelerate)", "willBeginDecelerating"));
  EXPECT_TRUE(sv->isDecelerating());
  // 0.2 s is halfway through the 0.4 s spring, so the content must be strictly between -50 and 0;
  // another 0.25 s takes it past the end.
  advance(0.2);
  EXPECT_LT(sv->contentOffset().y, 0);
  EXPECT_GT(sv->contentOffset().y, -50);
  advance(0.25);
  EXPECT_EQ(sv->contentOffset().y, 0) << "back within 0.4 s";
  EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");

  // A flick past the bottom runs beyond the edge a little and comes back.
  recorder->calls.clear();
  recorder->offsets.clear();
  sv->setContentOffset(Point{0, 1700});
  // Released at 1800 with 2 points per ms, the content would run about 999 further, to 2799, well
  // beyond the edge at 1920. The overshoot must be visible but no more than a quarter of the view,
  // so the furthest offset lies above 1920 and at most at 2040.
  testing::drag(*sv, Point{0, -100}, Point{0, -2000});
  advance(6);
  double furthest = 0;
  for (const Point& p : recorder->offsets) furthest = std::max(furthest, p.y);
  EXPECT_GT(furthest, 1920);
  EXPECT_LE(furthest, 1920 + 480 / 4.0);
  EXPECT_EQ(sv->contentOffset().y, 1920);
  EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
}

// The drag pulls down from the top, where the offset is already at its least. didEndDragging
// without deceleration shows that no spring back starts either.
TEST_F(ScrollViewTest, WithoutBounceTheContentStopsAtTheEdge) {
  auto sv = makeScrollView(Size{320, 2400});
  sv->setBounces(false);
  testing::drag(*sv, Point{0, 100});
  EXPECT_EQ(sv->contentOffset().y, 0);
  EXPECT_THAT(recorder->calls, ElementsAre("willBeginDragging", "willEndDragging", "didEndDragging"))
      << "nothing moved, nothing scrolled";
}

TEST_F(ScrollViewTest, InsetsMoveWhereTheContentRests) {
  auto sv = makeScrollView(Size{320, 600});
  sv->setContentInset(EdgeInsets{60, 0, 44, 0});
  EXPECT_EQ(sv->minimumContentOffset(), (Point{0, -60}));
  EXPECT_EQ(sv->maximumContentOffset(), (Point{0, 600 + 44 - 480}));
  testing::drag(*sv, Point{0, 200});
  advance(1);
  EXPECT_EQ(sv->contentOffset().y, -60) << "springs back to the inset, not to 0";
  // From -60 a drag of 400 upwards passes the bottom rest of 164, so the content has to return
  // there, not to 120, the edge without the bottom inset.
  testing::drag(*sv, Point{0, -400}, Point{0, -500});
  advance(5);
  EXPECT_EQ(sv->contentOffset().y, 164);
}

// A pull-to-refresh header widens the top inset when the finger lifts, or a
// moment later while the content springs back; a loading footer does the
// same at the bottom, and ending a load narrows the inset again. The content
// must come to rest on the edge as it is now, not on the one the release saw.
TEST_F(ScrollViewTest, InsetChangedOnTheWayBackMovesTheRest) {
  // Picks the hook that changes the inset: didEndDragging, the first didScroll after release, or a
  // didScroll once a fling has come above offset 100.
  enum When { OnRelease, WhileSpringingBack, MidFling };
  struct Case {
    const char* name;
    When when;
    EdgeInsets before, after;
    Point start;
    Point translation, velocity;
    double rest;
  };
  // 1000 points of content in a 480-point view: the bottom edge is 520.
  const Case cases[] = {
      {"top widened on release", OnRelease, {}, {68, 0, 0, 0}, {}, {0, 200}, {}, -68},
      {"top widened springing back", WhileSpringingBack, {}, {60, 0, 0, 0}, {}, {0, 200}, {}, -60},
      {"top narrowed springing back", WhileSpringingBack, {60, 0, 0, 0}, {}, {0, -60}, {0, 200}, {}, 0},
      {"bottom widened on release", OnRelease, {}, {0, 0, 44, 0}, {0, 520}, {0, -200}, {}, 564},
      {"bottom widened springing back", WhileSpringingBack, {}, {0, 0, 44, 0}, {0, 520}, {0, -200}, {}, 564},
      {"top widened during a fling past it", MidFling, {}, {60, 0, 0, 0}, {0, 300}, {0, 100}, {0, 3000}, -60},
  };
  Ref<ScrollView> previous;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (previous) previous->removeFromSuperview();
    auto sv = makeScrollView(Size{320, 1000});
    previous = sv;
    sv->setContentInset(c.before);
    sv->setContentOffset(c.start);
    bool changed = false;
    auto change = [&](ScrollView& s) {
      if (changed) return;
      // Set before the inset changes, so a didScroll sent from within setContentInset cannot enter
      // the change again.
      changed = true;
      s.setContentInset(c.after);
    };
    // The hooks are installed after the inset and starting offset are set, so the setup cannot
    // trigger them.
    if (c.when == OnRelease) recorder->onDidEndDragging = change;
    if (c.when == WhileSpringingBack) {
      recorder->onDidScroll = [&](ScrollView& s) {
        if (!s.isDragging() && s.isDecelerating()) change(s);
      };
    }
    if (c.when == MidFling) {
      recorder->onDidScroll = [&](ScrollView& s) {
        if (!s.isDragging() && s.isDecelerating() && s.contentOffset().y < 100) change(s);
      };
    }
    testing::drag(*sv, c.translation, c.velocity);
    advance(6);
    EXPECT_TRUE(changed);
    EXPECT_EQ(sv->contentOffset().y, c.rest);
    EXPECT_FALSE(sv->isDecelerating());
    // Redirecting the motion must not look like an end and a new start to the delegate: one
    // release gives one end call.
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "didEndDecelerating"), 1);
  }
}

TEST_F(ScrollViewTest, AnimatedOffsetEndsWithTheAnimationCallOnly) {
  auto sv = makeScrollView(Size{320, 2400});
  sv->setContentOffset(Point{0, 100});
  EXPECT_THAT(recorder->calls, ElementsAre("didScroll"));
  advance(1);
  EXPECT_THAT(recorder->calls, ElementsAre("didScroll")) << "no end call without animation";

  recorder->calls.clear();
  recorder->offsets.clear();
  sv->setContentOffset_animated(Point{0, 400}, true);
  EXPECT_EQ(sv->contentOffset().y, 100) << "moves from the clock";
  advance(0.15);
  EXPECT_GT(sv->contentOffset().y, 100);
  EXPECT_LT(sv->contentOffset().y, 400);
  advance(0.2);
  EXPECT_EQ(sv->contentOffset().y, 400);
  EXPECT_THAT(recorder->calls, ElementsAre("didScroll", "didEndScrollingAnimation"));
  // 0.3 s at 60 frames per second is 18 steps; asking for 15 leaves some slack.
  EXPECT_GE(recorder->offsets.size(), 15u) << "a step every frame";

  // A finger on moving content holds it, with no end call.
  recorder->calls.clear();
  testing::drag(*sv, Point{0, -200}, Point{0, -1500});
  // The flick leaves 600 at 1.5 points per ms with about 749 to go. After 0.3 s more than half of
  // that remains, so the finger lands on content that is surely still moving.
  advance(0.3);
  const double held = sv->contentOffset().y;
  testing::Finger f(*window(), Point{100, 100});
  advance(1);
  EXPECT_EQ(sv->contentOffset().y, held);
  EXPECT_FALSE(sv->isDecelerating());
  EXPECT_TRUE(sv->isTracking());
  f.lift();
  EXPECT_FALSE(sv->isTracking());
  EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "didEndDecelerating"), 0);
}

// Exactly two entries are expected, so shrinking the content must not also move the offset, even
// though -44 lies beyond the top edge.
TEST_F(ScrollViewTest, OffsetAndSizeAreObservableWithOldAndNewValues) {
  auto sv = makeScrollView(Size{320, 2400});
  std::vector<std::string> seen;
  auto o1 = addObserver(sv, "contentOffset", kObserveNew | kObserveOld, [&](const ObservedChange& c) {
    seen.push_back(c.oldValue.description() + " -> " + c.newValue.description());
  });
  auto o2 = addObserver(sv, "contentSize", kObserveNew | kObserveOld, [&](const ObservedChange& c) {
    seen.push_back(c.oldValue.description() + " -> " + c.newValue.description());
  });
  sv->setContentOffset(Point{0, -44});
  sv->setContentSize(Size{320, 100});
  EXPECT_THAT(seen, ElementsAre("{0, 0} -> {0, -44}", "{320, 2400} -> {320, 100}"));
  o1.remove();
  o2.remove();
}

TEST_F(ScrollViewTest, DirectionalLockKeepsToTheFirstAxis) {
  auto sv = makeScrollView(Size{1000, 2400}, Point{300, 300});
  sv->setDirectionalLockEnabled(true);
  // The drag is mainly horizontal, so the lock drops its 30 points of vertical travel. Unlocked,
  // the same drag moves both axes from there: 380 + 80 and 300 + 30.
  testing::drag(*sv, Point{-80, -30});
  EXPECT_EQ(sv->contentOffset(), (Point{380, 300}));
  sv->setDirectionalLockEnabled(false);
  testing::drag(*sv, Point{-80, -30});
  EXPECT_EQ(sv->contentOffset(), (Point{460, 330}));
}

// Overriding handlePan without calling the base leaves the offset at 0, yet the recognizer still
// runs from Began to Ended and keeps its translation readable at the end.
TEST_F(ScrollViewTest, ASubclassMayKeepTheContentStillAndUseThePanItself) {
  class StillScrollView : public ScrollView {
   public:
    std::vector<GestureRecognizerState> states;
    Point releaseTranslation;
    void handlePan(PanGestureRecognizer* pan) override {
      states.push_back(pan->state());
      if (pan->state() == GestureRecognizerState::Ended) releaseTranslation = pan->translationInView(this);
    }
  };
  auto sv = make<StillScrollView>(&StillScrollView::initWithFrame, makeRect(0, 0, 320, 480));
  sv->setContentSize(Size{320 * 3, 480});
  window()->addSubview(sv);
  testing::drag(*sv, Point{-120, 0}, Point{-50, 0});
  EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
  ASSERT_FALSE(sv->states.empty());
  EXPECT_EQ(sv->states.front(), GestureRecognizerState::Began);
  EXPECT_EQ(sv->states.back(), GestureRecognizerState::Ended);
  EXPECT_NEAR(sv->releaseTranslation.x, -120, 1e-9);
}

TEST_F(ScrollViewTest, IndicatorsAreImageViewsWhileTheContentMoves) {
  auto sv = makeScrollView(Size{320, 2400});
  auto isIndicator = [&](const Ref<View>& v) {
    return std::dynamic_pointer_cast<ImageView>(v) != nullptr;
  };
  testing::Finger f(*window(), Point{160, 300});
  advance(0.02);
  f.moveTo(Point{160, 200});
  ASSERT_NE(sv->verticalScrollIndicator(), nullptr);
  EXPECT_EQ(sv->verticalScrollIndicator()->superview(), sv.get());
  // Holds both when the horizontal indicator was never made and when it exists but is not among
  // the subviews.
  EXPECT_TRUE(std::none_of(sv->subviews().begin(), sv->subviews().end(),
                           [&](const Ref<View>& v) { return v == sv->horizontalScrollIndicator(); }))
      << "content as wide as the view shows no horizontal indicator";
  const Rect r = sv->verticalScrollIndicator()->frame();
  EXPECT_NEAR(r.maxX(), 320 - 1, 1e-9);
  // The view shows 480 / 2400, a fifth, of the content, so the indicator takes a fifth of a
  // 478-point track: 95.6.
  EXPECT_NEAR(r.height(), 478 * 480 / 2400.0, 1e-9);
  advance(0.02);
  f.lift();
  EXPECT_EQ(sv->verticalScrollIndicator()->superview(), sv.get()) << "shown while decelerating";
  advance(6);
  EXPECT_FALSE(sv->isDecelerating());
  EXPECT_TRUE(std::none_of(sv->subviews().begin(), sv->subviews().end(), isIndicator));
}

// The content logs what reaches it. With the delay on, a quick tap is still heard in full, its
// "began" arriving no later than the lift, and an early drag is not heard at all. Once "began" was
// delivered, the drag has to take it back with "cancelled", and no "moved" gets through.
TEST_F(ScrollViewTest, ContentTouchesWaitForTheDragToDeclareItself) {
  class Content : public View {
   public:
    std::vector<std::string> heard;
    void touchesBegan_withEvent(const std::vector<Touch>&, const Event&) override { heard.push_back("began"); }
    void touchesMoved_withEvent(const std::vector<Touch>&, const Event&) override { heard.push_back("moved"); }
    void touchesEnded_withEvent(const std::vector<Touch>&, const Event&) override { heard.push_back("ended"); }
    void touchesCancelled_withEvent(const std::vector<Touch>&, const Event&) override {
      heard.push_back("cancelled");
    }
  };
  struct Case {
    const char* name;
    bool delays;
    double holdFirst;  // seconds still before moving
    bool drags;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"quick tap", true, 0.05, false, {"began", "ended"}},
      {"held still", true, 0.3, false, {"began", "ended"}},
      {"drag at once", true, 0.02, true, {}},
      {"drag after the delay", true, 0.2, true, {"began", "cancelled"}},
      {"drag without delay", false, 0.02, true, {"began", "cancelled"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sv = makeScrollView(Size{320, 2400});
    sv->setDelaysContentTouches(c.delays);
    auto content = make<Content>(&Content::initWithFrame, makeRect(0, 0, 320, 2400));
    sv->addSubview(content);
    testing::Finger f(*window(), Point{100, 200});
    advance(c.holdFirst);
    // Checked before any move or lift, so it is the passing of the delay alone that delivers the
    // touch.
    if (c.holdFirst >= 0.15 && c.delays) {
      EXPECT_THAT(content->heard, ElementsAre("began"));
    }
    if (c.drags) {
      for (int i = 1; i <= 4; ++i) {
        f.moveTo(Point{100, 200 - 10.0 * i});
        advance(0.02);
      }
    }
    f.lift();
    EXPECT_THAT(content->heard, ElementsAreArray(c.heard));
    EXPECT_EQ(sv->contentOffset().y != 0, c.drags);
    sv->removeFromSuperview();
  }
}

// Spreading from 60 to 300 asks for 5 and settles at 2.5, making the content 800 x 1200. Closing
// from 300 to 40 then asks for 2.5 * 40 / 300, about 0.33, and settles at 1, where the content
// just fills the view and the only resting offset is (0, 0).
TEST_F(ScrollViewTest, PinchZoomStaysWithinTheLimits) {
  auto sv = makeScrollView(Size{320, 480});
  sv->setMinimumZoomScale(1);
  sv->setMaximumZoomScale(2.5);
  recorder->zoom = View::viewWithFrame(makeRect(0, 0, 320, 480));
  sv->addSubview(recorder->zoom);

  pinch(Point{160, 280}, 60, 300);  // asks for 5x
  advance(1);
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 2.5);
  EXPECT_EQ(sv->contentSize(), (Size{800, 1200}));
  EXPECT_EQ(recorder->zoom->frame(), makeRect(0, 0, 800, 1200));
  ASSERT_FALSE(recorder->endZoomScales.empty());
  EXPECT_DOUBLE_EQ(recorder->endZoomScales.back(), 2.5);
  const Point o = sv->contentOffset();
  EXPECT_GE(o.x, 0);
  EXPECT_LE(o.x, 800 - 320);

  pinch(Point{160, 280}, 300, 40);  // asks for a small fraction
  advance(1);
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 1.0);
  EXPECT_DOUBLE_EQ(recorder->endZoomScales.back(), 1.0);
  EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));

  // The scale is 320 / 160 = 480 / 240 = 2, within the limits, so the rect fits exactly and its
  // origin (80, 120) becomes the offset (160, 240).
  sv->zoomToRect_animated(makeRect(80, 120, 160, 240), false);
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 2.0);
  EXPECT_EQ(sv->contentOffset(), (Point{160, 240}));
  sv->setZoomScale_animated(9, true);
  // The clamped scale reads as final before the clock moves; only the end call waits for the
  // animation, which is why the count is taken before advancing.
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 2.5);
  const size_t ends = recorder->endZoomScales.size();
  advance(0.5);
  EXPECT_EQ(recorder->endZoomScales.size(), ends + 1) << "an animated zoom ends with a call";
}

}  // namespace
}  // namespace pf::ui
