/*
 * Checks views through the fixture's window: coordinate conversion, autoresizing, hit-testing, the
 * tree with its move calls and layers, and the layout and drawing passes. Many tests walk a table
 * of cases, building fresh views for each round and naming the case in the failure message. Small
 * View subclasses log or count their callbacks, so that the order and amount of work can be
 * compared. Layout and drawing are put off, so those tests change views first, then let the passes
 * run with settle or advance, or take a picture with snapshot, and only then read the counts.
 */
#include "platform/ui/view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/core/logger.h"
#include "platform/core/observation.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace pf::ui {
namespace {

using gfx::AffineTransform;
using ::testing::ElementsAre;

// Not zero, because M_PI / 2 is not an exact quarter turn and leaves tiny remainders in a
// converted point.
constexpr double kEps = 1e-9;

// The checks are non-fatal, so a table loop goes on after a failing case, and the text given here
// tells which one it was.
void expectPoint(Point actual, Point expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kEps) << what;
  EXPECT_NEAR(actual.y, expected.y, kEps) << what;
}

// Compares origin and size apart and within 1e-6, a wider margin than for points, since these
// values come out of divisions and square roots.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.minX(), expected.minX(), 1e-6) << what;
  EXPECT_NEAR(actual.minY(), expected.minY(), 1e-6) << what;
  EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << what;
  EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << what;
}

class ViewTest : public testing::UiTest {};

// A controller that tidies its view on the way out, held only by a window
// that goes away: the view it removes is still in the dying window's tree
// and must find no window rather than fail.
TEST_F(ViewTest, AViewRemovedWhileItsWindowEndsFindsNoWindow) {
  // Its destructor is the real test body: it runs while the window is being torn down and notes
  // what the view reports at that moment.
  class Tidy : public ViewController {
   public:
    std::string className() const override { return "Tidy"; }
    ~Tidy() override {
      *windowSeen = extra->window() != nullptr;
      extra->removeFromSuperview();
      *removed = extra->superview() == nullptr;
    }
    // Held here as well as by the tree, so the view is still there to be asked for its superview
    // after the removal.
    Ref<View> extra;
    // Both results go out through pointers to the test's locals, because the controller is gone by
    // the time they are read.
    bool* windowSeen = nullptr;
    bool* removed = nullptr;
  };
  // Each starts at the opposite of what is expected, so a destructor that never ran fails both
  // checks below.
  bool windowSeen = true, removed = false;
  auto w = Window::windowWithFrame(makeRect(0, 0, 320, 480));
  {
    // The block ends this reference before the window goes. Were it still held, the destructor
    // would run only after the expectations had been read.
    auto tidy = make<Tidy>();
    tidy->windowSeen = &windowSeen;
    tidy->removed = &removed;
    tidy->extra = View::viewWithFrame(makeRect(0, 0, 10, 10));
    w->setRootViewController(tidy);
    tidy->view()->addSubview(tidy->extra);
    // Shows that the view did have a window earlier; otherwise finding none in the destructor
    // would prove nothing.
    ASSERT_EQ(tidy->extra->window(), w);
  }
  w = nullptr;  // the window, its root controller and its views end here
  EXPECT_FALSE(windowSeen);
  EXPECT_TRUE(removed);
}

// ---------------------------------------------------------------------------
// Coordinates

TEST_F(ViewTest, ConvertsPointsUnderTranslationScaleAndRotation) {
  // Each case gives the same point in the child's and in the window's coordinates. For the scale
  // of 2, the child's corner lies (-25, -25) from its centre, doubled to (-50, -50), so it lands
  // on (5, 15) in the parent and (15, 35) in the window. The quarter turn takes (-25, -25) to (25,
  // -25), giving (80, 40) in the parent and (90, 60) in the window.
  struct Case {
    const char* name;
    AffineTransform transform;
    // The bounds origin is taken off the child's position: with (0, 100) the child's top comes to
    // 40 - 100 + 20 = -40 in the window.
    Point parentBoundsOrigin;
    Point inChild;
    Point inWindow;
  };
  // The child is framed (30, 40, 50, 50) in a parent at (10, 20) of the
  // window; transforms turn it about its centre (55, 65 in the parent).
  const Case cases[] = {
      {"plain", {}, {0, 0}, {0, 0}, {40, 60}},
      {"plain, far corner", {}, {0, 0}, {50, 50}, {90, 110}},
      {"translated", AffineTransform::makeTranslation(5, 7), {0, 0}, {0, 0}, {45, 67}},
      {"scaled about the centre", AffineTransform::makeScale(2, 2), {0, 0}, {0, 0}, {15, 35}},
      {"centre stays under scale", AffineTransform::makeScale(2, 2), {0, 0}, {25, 25}, {65, 85}},
      {"quarter turn", AffineTransform::makeRotation(M_PI / 2), {0, 0}, {0, 0}, {90, 60}},
      {"parent scrolled by its bounds", {}, {0, 100}, {0, 0}, {40, -40}},
  };
  for (const auto& c : cases) {
    auto parent = View::viewWithFrame(makeRect(10, 20, 200, 200));
    // Keeps the size of the frame, so only the origin of the coordinates changes.
    parent->setBounds(Rect{c.parentBoundsOrigin, {200, 200}});
    auto child = View::viewWithFrame(makeRect(30, 40, 50, 50));
    child->setTransform(c.transform);
    parent->addSubview(child);
    window()->addSubview(parent);
    // A null view stands for the window's coordinates, so this call and the next must agree.
    expectPoint(child->convertPoint_toView(c.inChild, nullptr), c.inWindow, c.name);
    expectPoint(child->convertPoint_toView(c.inChild, window().get()), c.inWindow, c.name);
    // The way back has to undo the transform as well as the offsets, so a wrong inverse shows here
    // even when the forward conversion is right.
    expectPoint(child->convertPoint_fromView(c.inWindow, nullptr), c.inChild,
                std::string(c.name) + " (back)");
    parent->removeFromSuperview();
  }
}

TEST_F(ViewTest, ConvertsRectanglesBetweenSiblingsAndUnderRotation) {
  auto a = View::viewWithFrame(makeRect(10, 10, 100, 100));
  auto b = View::viewWithFrame(makeRect(150, 30, 100, 100));
  window()->addSubview(a);
  window()->addSubview(b);
  // The corner of a is at (10, 10) and that of b at (150, 30) in the window; the difference is
  // (-140, -20).
  expectRect(a->convertRect_toView(makeRect(0, 0, 10, 10), b.get()), makeRect(-140, -20, 10, 10),
             "sibling");
  // The same conversion asked of the other view, so the answer must be the same.
  expectRect(b->convertRect_fromView(makeRect(0, 0, 10, 10), a.get()), makeRect(-140, -20, 10, 10),
             "sibling, from");
  // An eighth of a turn: the upright box around the turned square.
  a->setTransform(AffineTransform::makeRotation(M_PI / 4));
  // Half the diagonal of the 100 x 100 square, about 70.71. Around the centre (60, 60) the upright
  // box runs from about -10.71 to 130.71 on both axes.
  const double half = 50 * std::sqrt(2.0);
  expectRect(a->convertRect_toView(a->bounds(), nullptr),
             makeRect(60 - half, 60 - half, 2 * half, 2 * half), "turned bounds");
  // The frame of a transformed view is that same box, here in the superview's coordinates, which
  // are the window's.
  expectRect(a->frame(), makeRect(60 - half, 60 - half, 2 * half, 2 * half), "turned frame");
}

// ---------------------------------------------------------------------------
// Autoresizing

TEST_F(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
  // A change of size is shared among the flexible parts in proportion to their old sizes. With
  // left margin, width and right margin at 10 : 30 : 60, the extra 100 gives +10, +30 and +60, so
  // x becomes 20 and the width 60. Down the view, 20 : 40 : 40 share 50 as +10, +20 and +20. A
  // single flexible part takes the whole change.
  struct Case {
    const char* name;
    unsigned mask;
    Rect expected;
  };
  constexpr unsigned L = ViewAutoresizingFlexibleLeftMargin, W = ViewAutoresizingFlexibleWidth,
                     R = ViewAutoresizingFlexibleRightMargin, T = ViewAutoresizingFlexibleTopMargin,
                     H = ViewAutoresizingFlexibleHeight, B = ViewAutoresizingFlexibleBottomMargin;
  // The superview grows from 100 x 100 to 200 x 150; the child starts at
  // (10, 20, 30, 40), so its margins are 10 | 60 across and 20 | 40 down.
  const Case cases[] = {
      {"none", 0, makeRect(10, 20, 30, 40)},
      {"left margin", L, makeRect(110, 20, 30, 40)},
      {"width", W, makeRect(10, 20, 130, 40)},
      {"right margin", R, makeRect(10, 20, 30, 40)},
      {"top margin", T, makeRect(10, 70, 30, 40)},
      {"height", H, makeRect(10, 20, 30, 90)},
      {"bottom margin", B, makeRect(10, 20, 30, 40)},
      {"both margins keep proportion", L | R, makeRect(10 + 100.0 * 10 / 70, 20, 30, 40)},
      {"margins and width", L | W | R, makeRect(20, 20, 60, 40)},
      {"width and height", W | H, makeRect(10, 20, 130, 90)},
      {"top and bottom", T | B, makeRect(10, 20 + 50.0 * 20 / 60, 30, 40)},
      {"everything", L | W | R | T | H | B, makeRect(20, 30, 60, 60)},
  };
  for (const auto& c : cases) {
    auto parent = View::viewWithFrame(makeRect(0, 0, 100, 100));
    auto child = View::viewWithFrame(makeRect(10, 20, 30, 40));
    // The mask and the superview have to be in place before the parent's frame changes, because
    // that change is what resizes the child.
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame(makeRect(0, 0, 200, 150));
    // Read without running a pass: the child's new frame is already there when the parent's
    // setFrame returns.
    expectRect(child->frame(), c.expected, c.name);
  }
}

TEST_F(ViewTest, AutoresizingAScaledViewKeepsItsScale) {
  auto parent = View::viewWithFrame(makeRect(0, 0, 100, 100));
  auto child = View::viewWithFrame(makeRect(10, 20, 30, 40));
  child->setTransform(gfx::AffineTransform::makeScale(2, 2));  // frame (-5, 0, 60, 80)
  // The shares are worked out on the frame, which includes the scale, and not on the 30 points of
  // the bounds.
  child->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleWidth);
  parent->addSubview(child);
  parent->setFrame(makeRect(0, 0, 160, 100));
  // Left margin -5 and width 60 share +60 as -5 : 60 (the sum is 55).
  const double lead = 60.0 * -5 / 55, grow = 60.0 * 60 / 55;
  // lead is about -5.45 and grow about 65.45, together the full 60. The frame shows the bounds
  // doubled, so the bounds take only half of grow and end about 62.73 wide.
  expectRect(child->bounds(), makeRect(0, 0, 30 + grow / 2, 40), "bounds grow unscaled");
  expectRect(child->frame(), makeRect(-5 + lead, 0, 60 + grow, 80), "frame");
  EXPECT_EQ(child->transform(), gfx::AffineTransform::makeScale(2, 2));
}

TEST_F(ViewTest, AutoresizingEdgeCases) {
  // Parts that are all 0 share the change evenly.
  auto parent = View::viewWithFrame(makeRect(0, 0, 100, 100));
  auto dot = View::viewWithFrame(makeRect(0, 0, 0, 0));
  dot->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleWidth);
  parent->addSubview(dot);
  // Left margin and width are both 0, so there is no proportion to share by; the extra 100 is
  // split 50 and 50 instead of dividing by zero.
  parent->setFrame(makeRect(0, 0, 200, 100));
  expectRect(dot->frame(), makeRect(50, 0, 50, 0), "even split");

  // Shrinking never gives a negative width.
  auto wide = View::viewWithFrame(makeRect(0, 0, 100, 10));
  wide->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  parent->addSubview(wide);
  // The parent is 200 wide from the step above, so it loses 150. The view has only 100 to give and
  // stops at 0 rather than -50.
  parent->setFrame(makeRect(0, 0, 50, 100));
  EXPECT_EQ(wide->frame().width(), 0);

  // A superview that does not autoresize leaves its subviews alone; a move
  // that keeps the size changes nothing either.
  auto fixed = View::viewWithFrame(makeRect(0, 0, 100, 100));
  auto child = View::viewWithFrame(makeRect(10, 10, 10, 10));
  child->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  fixed->addSubview(child);
  fixed->setFrame(makeRect(50, 50, 100, 100));
  expectRect(child->frame(), makeRect(10, 10, 10, 10), "move only");
  // With the switch left on, the next frame would add 200 to the child's flexible width.
  fixed->setAutoresizesSubviews(false);
  fixed->setFrame(makeRect(0, 0, 300, 300));
  expectRect(child->frame(), makeRect(10, 10, 10, 10), "autoresizing off");
}

// ---------------------------------------------------------------------------
// Hit-testing

TEST_F(ViewTest, HitTestingTakesTheTopmostViewThatAcceptsTouches) {
  // In window coordinates b covers 50 to 150 on both axes and c 130 to 180. So (140, 140) is in
  // both and goes to c, while (160, 160) is in c but outside b and goes to a: a view is not
  // reached where its superview's bounds end.
  auto a = View::viewWithFrame(makeRect(0, 0, 200, 200));
  auto b = View::viewWithFrame(makeRect(50, 50, 100, 100));
  auto c = View::viewWithFrame(makeRect(80, 80, 50, 50));  // reaches out of b
  auto d = View::viewWithFrame(makeRect(0, 150, 40, 40));
  auto e = View::viewWithFrame(makeRect(10, 150, 40, 40));  // over d's right part
  window()->addSubview(a);
  a->addSubview(b);
  b->addSubview(c);
  a->addSubview(d);
  a->addSubview(e);
  struct Case {
    const char* name;
    Point point;
    View* expected;
  };
  const Case cases[] = {
      {"plain", {5, 5}, a.get()},
      {"subview", {60, 60}, b.get()},
      {"deepest", {140, 140}, c.get()},
      {"outside the parent's bounds", {160, 160}, a.get()},
      {"last subview first", {20, 160}, e.get()},
      {"only the lower one", {5, 160}, d.get()},
      {"outside everything", {300, 300}, window().get()},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(window()->hitTest_withEvent(t.point, nullptr).get(), t.expected) << t.name;
  }
  EXPECT_EQ(window()->hitTest_withEvent({-1, 5}, nullptr), nullptr) << "outside the window";

  // Here the expected view is d when the changed view is passed over, and e when it still takes
  // the touch.
  struct Skip {
    const char* name;
    std::function<void(View&)> change;
    View* expected;
  };
  const Skip skips[] = {
      {"hidden", [](View& v) { v.setHidden(true); }, d.get()},
      {"no touches", [](View& v) { v.setUserInteractionEnabled(false); }, d.get()},
      {"alpha below 0.01", [](View& v) { v.setAlpha(0.009); }, d.get()},
      {"alpha of 0.01 still counts", [](View& v) { v.setAlpha(0.01); }, e.get()},
  };
  for (const auto& s : skips) {
    // A new view with e's frame takes e's place on top in each round, so one change cannot carry
    // over into the next.
    auto probe = View::viewWithFrame(e->frame());
    a->addSubview(probe);
    // From the second round on, e is already out of the tree and only its frame is still used.
    e->removeFromSuperview();
    s.change(*probe);
    const auto hit = window()->hitTest_withEvent({20, 160}, nullptr);
    // The table cannot name a probe that is made anew each round, so a hit on it is counted as e.
    EXPECT_EQ(hit == probe ? e.get() : hit.get(), s.expected) << s.name;
    probe->removeFromSuperview();
  }
}

// ---------------------------------------------------------------------------
// The tree

class Recorder : public View {
 public:
  std::string className() const override { return "Recorder"; }
  std::string name;
  // Recorders in a test share one log, which is what makes the order of calls across views
  // visible. It is written without a null check, so it must be set before the view is first moved;
  // named sees to that.
  std::vector<std::string>* log = nullptr;
  static Ref<Recorder> named(const std::string& name, std::vector<std::string>* log) {
    auto r = make<Recorder>();
    r->name = name;
    r->log = log;
    return r;
  }
  void willMoveToSuperview(View* v) override { note("willMoveToSuperview", v); }
  // The two did calls without an argument log what the view itself reports, so the test also
  // proves that the superview or window has already changed by then.
  void didMoveToSuperview() override { note("didMoveToSuperview", superview()); }
  void willMoveToWindow(Window* w) override { note("willMoveToWindow", w); }
  void didMoveToWindow() override { note("didMoveToWindow", window().get()); }
  void didAddSubview(View* v) override { note("didAddSubview", v); }
  void willRemoveSubview(View* v) override { note("willRemoveSubview", v); }

 private:
  void note(const char* call, const View* arg) {
    // The cast of a null pointer gives null, so nil has to be told apart from a view that is no
    // Recorder, which goes by its class name.
    const auto* r = dynamic_cast<const Recorder*>(arg);
    const std::string what = arg == nullptr ? "nil" : r != nullptr ? r->name : arg->className();
    log->push_back(name + "." + call + "(" + what + ")");
  }
};

TEST_F(ViewTest, MoveCallsComeInOrder) {
  std::vector<std::string> log;
  auto first = Recorder::named("first", &log);
  auto second = Recorder::named("second", &log);
  window()->addSubview(first);
  window()->addSubview(second);
  auto child = Recorder::named("child", &log);
  auto grandchild = Recorder::named("grandchild", &log);
  child->addSubview(grandchild);
  // Building the views has already logged calls; they are dropped so that each comparison covers
  // one step.
  log.clear();

  first->addSubview(child);
  // The will calls go through the whole subtree, parent before child, before the first did call.
  // The moved view hears of its superview only after the window calls, and the new superview is
  // told last.
  EXPECT_THAT(log, ElementsAre("child.willMoveToSuperview(first)", "child.willMoveToWindow(Window)",
                               "grandchild.willMoveToWindow(Window)", "child.didMoveToWindow(Window)",
                               "grandchild.didMoveToWindow(Window)",
                               "child.didMoveToSuperview(first)", "first.didAddSubview(child)"));
  log.clear();

  // Within one window: no window calls.
  second->addSubview(child);
  // In a direct move the child hears first and the old superview second; in the plain removal
  // below it is the other way round.
  EXPECT_THAT(log, ElementsAre("child.willMoveToSuperview(second)", "first.willRemoveSubview(child)",
                               "child.didMoveToSuperview(second)", "second.didAddSubview(child)"));
  log.clear();

  child->removeFromSuperview();
  EXPECT_THAT(log, ElementsAre("second.willRemoveSubview(child)", "child.willMoveToSuperview(nil)",
                               "child.willMoveToWindow(nil)", "grandchild.willMoveToWindow(nil)",
                               "child.didMoveToWindow(nil)", "grandchild.didMoveToWindow(nil)",
                               "child.didMoveToSuperview(nil)"));
  log.clear();

  // Re-adding to the same superview only reorders.
  window()->addSubview(first);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(window()->subviews().back(), first);
}

TEST_F(ViewTest, SubviewOrderIsMirroredInTheLayers) {
  auto parent = View::viewWithFrame(makeRect(0, 0, 10, 10));
  auto a = View::viewWithFrame({}), b = View::viewWithFrame({}), c = View::viewWithFrame({});
  auto extra = Layer::layer();
  parent->addSubview(a);
  // From here on positions among subviews and sublayers differ: c will be subview 1 but sublayer
  // 2. A layer therefore has to be placed relative to a sibling's layer, not by the subview's
  // index.
  parent->layer()->addSublayer(extra);  // a bare layer above a
  parent->addSubview(c);
  parent->insertSubview_belowSubview(b, c);
  EXPECT_THAT(parent->subviews(), ElementsAre(a, b, c));
  EXPECT_THAT(parent->layer()->sublayers(), ElementsAre(a->layer(), extra, b->layer(), c->layer()));
  // The subviews go from a, b, c to b, c, a here, and to c, b, a with the next call.
  parent->insertSubview_aboveSubview(a, c);
  parent->sendSubviewToBack(c);
  EXPECT_THAT(parent->subviews(), ElementsAre(c, b, a));
  // A moved view's layer goes right under the layer of the subview that now
  // follows it.
  EXPECT_THAT(parent->layer()->sublayers(), ElementsAre(extra, c->layer(), b->layer(), a->layer()));
  parent->bringSubviewToFront(b);
  EXPECT_THAT(parent->subviews(), ElementsAre(c, a, b));
  b->setTag(7);
  EXPECT_EQ(parent->viewWithTag(7), b);
  EXPECT_EQ(parent->viewWithTag(8), nullptr);
}

TEST_F(ViewTest, AViewAddedInsideItsOwnSubtreeIsRefused) {
  LogCapture capture;
  auto top = View::viewWithFrame(makeRect(0, 0, 10, 10));
  auto middle = View::viewWithFrame(makeRect(0, 0, 10, 10));
  auto bottom = View::viewWithFrame(makeRect(0, 0, 10, 10));
  top->addSubview(middle);
  middle->addSubview(bottom);
  EXPECT_FALSE(bottom->addSubview(top));
  EXPECT_FALSE(middle->addSubview(middle));
  // The rule must hold for inserting at an index as well, not just for adding on top.
  EXPECT_FALSE(bottom->insertSubview_atIndex(middle, 0));
  EXPECT_TRUE(capture.contains("inside its own subtree"));
  // A refusal must leave the tree as it was, so the check has to come before the view is taken
  // from its old superview: middle is still under top.
  EXPECT_EQ(top->superview(), nullptr);
  EXPECT_EQ(middle->superview(), top.get());
  EXPECT_EQ(bottom->superview(), middle.get());
  EXPECT_EQ(bottom->layer()->superlayer(), middle->layer().get());
  EXPECT_TRUE(bottom->subviews().empty());
  // The layers refuse the same on their own.
  EXPECT_FALSE(bottom->layer()->addSublayer(top->layer()));
}

TEST_F(ViewTest, FrameIsObservable) {
  auto view = View::viewWithFrame(makeRect(0, 0, 10, 10));
  std::vector<std::string> seen;
  // The callback turns both values into text at once, so one string covers the old frame, the new
  // frame and their order.
  auto observation = addObserver(view, "frame", kObserveOld | kObserveNew,
                                 [&](const ObservedChange& change) {
                                   seen.push_back(change.oldValue.description() + " -> " +
                                                  change.newValue.description());
                                 });
  view->setFrame(makeRect(5, 5, 20, 10));
  view->setFrame(makeRect(5, 5, 20, 10));  // no change, no announcement
  EXPECT_THAT(seen, ElementsAre("{{0, 0}, {10, 10}} -> {{5, 5}, {20, 10}}"));
  // The callback writes to seen by reference, so the observation is ended while the vector still
  // exists.
  observation.remove();
}

// ---------------------------------------------------------------------------
// Passes

class CountingView : public View {
 public:
  std::string className() const override { return "CountingView"; }
  int layouts = 0;
  int draws = 0;
  void layoutSubviews() override { ++layouts; }
  // Fills with one known colour, which lets a test look for this view in a picture as well as
  // count the drawing.
  void drawRect(const Rect& rect) override {
    ++draws;
    auto context = gfx::getCurrentContext();
    context->setFillColor(gfx::Color::colorWithHex(0x3366CC));
    context->fillRect(rect);
  }
};

TEST_F(ViewTest, FrameChangesInOneTurnGiveOneLayout) {
  // Made through the initialiser because viewWithFrame would give a plain View without counters.
  auto view = make<CountingView>(&View::initWithFrame, makeRect(0, 0, 50, 50));
  window()->addSubview(view);
  // Gets the layout that comes with being added out of the way, so that later counts stem from the
  // frame changes alone.
  settle();
  ASSERT_EQ(view->layouts, 1);
  const uint64_t passes = updatePassCount();
  view->setFrame(makeRect(0, 0, 60, 60));
  view->setFrame(makeRect(0, 0, 70, 80));
  EXPECT_EQ(view->layouts, 1) << "layout waits for the pass";
  settle();
  EXPECT_EQ(view->layouts, 2);
  // Two changes of size must share a single pass, not merely end in a single layout.
  EXPECT_EQ(updatePassCount(), passes + 1);
  // A move keeps the size: no layout. layoutIfNeeded runs a pending one now.
  view->setCenter(Point{100, 100});
  settle();
  EXPECT_EQ(view->layouts, 2);
  // layoutIfNeeded has to clear the mark set here; if it did not, the settle after it would lay
  // the view out a fourth time.
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(view->layouts, 3);
  settle();
  EXPECT_EQ(view->layouts, 3);
}

TEST_F(ViewTest, AMoveDoesNotRedrawAResizeDoes) {
  auto view = make<CountingView>(&View::initWithFrame, makeRect(10, 10, 50, 50));
  window()->addSubview(view);
  // Taking the picture brings about the first drawing, the baseline for the counts that follow.
  ASSERT_NE(snapshot(*window()), nullptr);
  ASSERT_EQ(view->draws, 1);
  view->setCenter(Point{200, 200});
  view->setAlpha(0.5);
  settle();
  ASSERT_NE(snapshot(*window()), nullptr);
  EXPECT_EQ(view->draws, 1) << "moved and faded, not redrawn";
  view->setFrame(makeRect(0, 0, 80, 40));
  settle();
  EXPECT_EQ(view->draws, 2) << "redrawn at the pass after the resize";
  ASSERT_NE(view->layer()->backingStore(), nullptr);
  // 80 points make 160 pixels at a scale of 2, so the store was made anew for the new size and not
  // stretched from the old one.
  EXPECT_EQ(view->layer()->backingStore()->pixelWidth(), 160) << "at the screen's scale";
  // Marking twice before a pass still gives one drawing, 2 to 3.
  view->setNeedsDisplay();
  view->setNeedsDisplay();
  settle();
  EXPECT_EQ(view->draws, 3);
  // A view that does not draw keeps no backing store.
  auto plain = View::viewWithFrame(makeRect(0, 0, 50, 50));
  window()->addSubview(plain);
  snapshot(*window());
  EXPECT_EQ(plain->layer()->backingStore(), nullptr);
}

// The ways a view of 100 x 100 points at the window's corner can be kept
// from showing: `apply(view, true)` conceals it, `apply(view, false)` shows
// it again.
struct Concealment {
  const char* name;
  std::function<void(View&, bool)> apply;
};

// The list is used with a box of 100 x 100. At x = -100 it ends exactly at the window's left edge,
// and since its size stays the same, hiding it that way asks for no layout by itself. The last
// entry captures the window by value, so the list does not depend on the caller's reference.
std::vector<Concealment> concealments(const Ref<Window>& window) {
  return {
      {"hidden", [](View& v, bool on) { v.setHidden(on); }},
      {"clear", [](View& v, bool on) { v.setAlpha(on ? 0 : 1); }},
      {"off the window", [](View& v, bool on) { v.setFrame(makeRect(on ? -100 : 0, 0, 100, 100)); }},
      {"in no window",
       [window](View& v, bool on) {
         if (on) {
           // The caller must hold a reference of its own, or the view could end here and there
           // would be nothing to add again.
           v.removeFromSuperview();
         } else {
           window->addSubview(v.self<View>());
         }
       }},
  };
}

// Nothing is drawn ahead for a view that cannot show; it is drawn when it
// does, once.
TEST_F(ViewTest, AViewThatCannotShowIsDrawnWhenItShows) {
  for (const auto& c : concealments(window())) {
    SCOPED_TRACE(c.name);
    auto box = View::viewWithFrame(makeRect(0, 0, 100, 100));
    auto view = make<CountingView>(&View::initWithFrame, makeRect(10, 10, 50, 50));
    box->addSubview(view);
    window()->addSubview(box);
    c.apply(*box, true);
    // Several marks with time between them, so a view drawn ahead at any of these passes would be
    // counted.
    for (int i = 0; i < 5; ++i) {
      view->setNeedsDisplay();
      advance(0.1);
    }
    EXPECT_EQ(view->draws, 0) << "nothing of it shows";
    // Shown, it is drawn once, at the next picture.
    c.apply(*box, false);
    const auto picture = snapshot(*window());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(view->draws, 1);
    // The view covers 10 to 60 points in the window, so 30 is well inside it. The point is scaled
    // because the picture is in pixels.
    const int at = int(30 * screenScale());
    // The mask drops the top byte and leaves the 24 bits of colour.
    EXPECT_EQ(picture->pixelAt(at, at) & 0xFFFFFF, 0x3366CCu);
    settle();
    EXPECT_EQ(view->draws, 1);
    box->removeFromSuperview();
  }
}

// A view built ahead of being shown leaves what it says of its layout while
// nothing within its bounds can show, and has it done by the pass after it
// may show, before it is drawn; by default everything is laid out at once.
TEST_F(ViewTest, AViewLeavesItsLayoutWhileUnseenUntilItMayShow) {
  using Mode = View::UnseenLayout;
  // With All, the inner view is laid out once on settling and again after the mark, and showing
  // adds nothing: 2, 2. With OwnOnly the box does its own layout while the inner view waits: 0,
  // then 1. With None both wait, and the first layout and the later mark merge into one.
  struct Case {
    Mode mode;
    int boxUnseen;    // layouts of the box while unseen
    int innerUnseen;  // of the view inside, after it is marked again
    int innerShown;
  };
  const Case cases[] = {{Mode::All, 1, 2, 2}, {Mode::OwnOnly, 1, 0, 1}, {Mode::None, 0, 0, 1}};
  for (const auto& conceal : concealments(window())) {
    // Put in a window again, the box is marked as any view added is.
    const int showingLayouts = std::string(conceal.name) == "in no window" ? 1 : 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(conceal.name) + ", mode " + std::to_string(int(c.mode)));
      auto box = make<CountingView>(&View::initWithFrame, makeRect(0, 0, 100, 100));
      auto middle = View::viewWithFrame(makeRect(10, 10, 80, 80));
      auto inner = make<CountingView>(&View::initWithFrame, makeRect(10, 10, 50, 50));
      // The plain view in between shows that the mode set on the box reaches views deeper than its
      // direct subviews.
      middle->addSubview(inner);
      box->addSubview(middle);
      box->setUnseenLayout(c.mode);
      window()->addSubview(box);
      // Concealed before the first pass, so no pass ever sees the box showing and lays it out for
      // that reason.
      conceal.apply(*box, true);
      settle();
      EXPECT_EQ(box->layouts, c.boxUnseen);
      inner->setNeedsLayout();
      advance(0.1);
      EXPECT_EQ(inner->layouts, c.innerUnseen);

      conceal.apply(*box, false);
      EXPECT_EQ(inner->layouts, c.innerUnseen) << "layout waits for the pass";
      settle();
      // A box that waited still needs its one layout on showing, hence at least 1. Put in a window
      // again, a box already laid out goes to 2, while one that waited merges both marks and stays
      // at 1.
      EXPECT_EQ(box->layouts, std::max(1, c.boxUnseen + showingLayouts));
      EXPECT_EQ(inner->layouts, c.innerShown);
      ASSERT_NE(snapshot(*window()), nullptr);
      EXPECT_EQ(inner->draws, 1);
      box->removeFromSuperview();
      // Leaves nothing pending that could run in the next round.
      settle();
    }
  }
}

// Shown by a change of a view above it, which tells no pass, it is still
// laid out before a picture of it is taken.
TEST_F(ViewTest, AViewShownFromAboveIsLaidOutBeforeItIsDrawn) {
  auto host = View::viewWithFrame(makeRect(0, 0, 100, 100));
  auto box = make<CountingView>(&View::initWithFrame, makeRect(0, 0, 100, 100));
  auto inner = make<CountingView>(&View::initWithFrame, makeRect(10, 10, 50, 50));
  box->addSubview(inner);
  box->setUnseenLayout(View::UnseenLayout::None);
  host->addSubview(box);
  host->setHidden(true);
  window()->addSubview(host);
  settle();
  ASSERT_EQ(inner->layouts, 0);
  host->setHidden(false);
  // No settle comes before this on purpose: taking the picture has to do the waiting layout
  // itself, or the views would be drawn without one.
  ASSERT_NE(snapshot(*window()), nullptr);
  EXPECT_EQ(box->layouts, 1);
  EXPECT_EQ(inner->layouts, 1);
  EXPECT_EQ(inner->draws, 1);
  // The layout done for the picture must have cleared the marks, so this finds nothing left to do.
  settle();
  EXPECT_EQ(inner->layouts, 1);
}

// layoutIfNeeded asks for the layout now: it lays out what an unseen view
// left, and the pass finds nothing more to do when it shows.
TEST_F(ViewTest, LayoutIfNeededLaysOutWhatAnUnseenViewLeft) {
  auto box = make<CountingView>(&View::initWithFrame, makeRect(0, 0, 100, 100));
  auto inner = make<CountingView>(&View::initWithFrame, makeRect(10, 10, 50, 50));
  box->addSubview(inner);
  box->setUnseenLayout(View::UnseenLayout::None);
  box->setAlpha(0);
  window()->addSubview(box);
  settle();
  ASSERT_EQ(inner->layouts, 0);
  // Called on the box, it reaches the inner view too, and the mode that made both wait does not
  // hold it back.
  box->layoutIfNeeded();
  EXPECT_EQ(box->layouts, 1);
  EXPECT_EQ(inner->layouts, 1);
  box->setAlpha(1);
  settle();
  EXPECT_EQ(box->layouts, 1);
  EXPECT_EQ(inner->layouts, 1);
}

TEST_F(ViewTest, SizeToFitTakesSizeThatFits) {
  class Fixed : public View {
   public:
    // Ignores the size it is offered, so the result can only have come from this override.
    Size sizeThatFits(Size) const override { return Size{33, 44}; }
  };
  auto view = make<Fixed>(&View::initWithFrame, makeRect(5, 6, 1, 1));
  view->sizeToFit();
  // Only the size is taken over; the origin stays at (5, 6).
  EXPECT_EQ(view->frame(), makeRect(5, 6, 33, 44));
}

}  // namespace
}  // namespace pf::ui
