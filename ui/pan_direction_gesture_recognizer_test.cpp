/*
 * Drives the recognizer with a simulated finger and checks the states and directions that its
 * action target receives. The view starts 50 below the window's top, so the finger's window points
 * and the recognizer's points differ by 50 in y. A table tries first moves on both sides of the
 * slope limit; the other tests follow later moves, a cancel, and a lift without a move.
 */
#include "ui/pan_direction_gesture_recognizer.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/testing/ui_test.h"
#include "platform/ui/gestures.h"

namespace {

using pf::Point;
using pf::testing::Finger;
using State = pf::ui::GestureRecognizerState;

struct Report {
  State state;
  int direction;
  bool operator==(const Report& o) const { return state == o.state && direction == o.direction; }
};

// Lets gtest print a mismatched report as its state number and direction.
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "{" << static_cast<int>(r.state) << ", " << r.direction << "}";
}

class Watcher : public pf::Object {
 public:
  std::string className() const override { return "Watcher"; }
  // Copies both values at the time of the call, because the recognizer goes back to Possible once
  // the finger lifts.
  void handle(PanDirectionGestureRecognizer* g) { reports.push_back({g->state(), g->gestureDirection()}); }
  std::vector<Report> reports;
};

class PanDirectionTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Offset in the window, so points are checked in the view's coordinates.
    view = pf::ui::View::viewWithFrame(pf::makeRect(0, 50, 320, 500));
    window()->addSubview(view);
    watcher = pf::make<Watcher>();
    pan = pf::ui::makeRecognizer<PanDirectionGestureRecognizer>(
        watcher, pf::ui::Action(&Watcher::handle));
    view->addGestureRecognizer(pan);
  }
  pf::Ref<pf::ui::View> view;
  pf::Ref<Watcher> watcher;
  pf::Ref<PanDirectionGestureRecognizer> pan;
};

TEST_F(PanDirectionTest, TheFirstMoveDecidesBySlope) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    Point by;
    float k;
    Report report;
  };
  // The slope is y over x, and its size alone decides: {-10, -20} gives 2.0, above 1.732, and
  // begins, while {-20, 20} gives -1.0, size 1, and is cancelled. The direction is reported in
  // both outcomes.
  const Case cases[] = {
      {"straight down", {0, 40}, kMax, {State::Began, PanDirectionNone}},
      {"steep up and left", {-10, -20}, 2.0f, {State::Began, PanDirectionLeft}},
      {"just steeper", {1, 1.75}, 1.75f, {State::Began, PanDirectionRight}},
      {"exactly the slope", {1, 1.732}, 1.732f, {State::Cancelled, PanDirectionRight}},
      {"diagonal", {-20, 20}, -1.0f, {State::Cancelled, PanDirectionLeft}},
      {"sideways", {40, 0}, 0.0f, {State::Cancelled, PanDirectionRight}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one recognizer and one watcher, so reports of the case before must go first.
    watcher->reports.clear();
    Finger f(*window(), {100, 150});
    // Window y 150 less the view's offset of 50 is 100.
    EXPECT_EQ(pan->beginPoint(), (Point{100, 100}));
    f.moveTo({100 + c.by.x, 150 + c.by.y});
    EXPECT_FLOAT_EQ(pan->k(), c.k);
    EXPECT_EQ(pan->touchedPoint(), (Point{100 + c.by.x, 100 + c.by.y}));
    ASSERT_EQ(watcher->reports.size(), 1u);
    EXPECT_EQ(watcher->reports[0], c.report);
    f.lift();
  }
}

TEST_F(PanDirectionTest, LaterMovesReportChangedAndTheirDirection) {
  Finger f(*window(), {100, 150});
  f.moveTo({100, 200});
  f.moveTo({130, 260});  // right
  f.moveTo({90, 250});   // left, even against the first move
  f.moveTo({90, 400});   // down only
  f.lift();
  const std::vector<Report> expected = {
      {State::Began, PanDirectionNone},   {State::Changed, PanDirectionRight},
      {State::Changed, PanDirectionLeft}, {State::Changed, PanDirectionNone},
      {State::Ended, PanDirectionNone},
  };
  EXPECT_EQ(watcher->reports, expected);
  EXPECT_EQ(pan->beginPoint(), (Point{100, 100}));
  // The last move was to window y 400, which is 350 in the view; the lift leaves the point alone.
  EXPECT_EQ(pan->touchedPoint(), (Point{90, 350}));
  EXPECT_EQ(pan->state(), State::Possible);  // reset once the finger lifted
}

TEST_F(PanDirectionTest, ACancelledGestureForgetsItsPointsAndALiftWithoutBeginningFails) {
  {
    Finger f(*window(), {100, 150});
    f.moveTo({100, 200});
    f.cancel();
  }
  // The vertical move reports Began and the cancel reports Cancelled.
  ASSERT_EQ(watcher->reports.size(), 2u);
  EXPECT_EQ(watcher->reports[1].state, State::Cancelled);
  EXPECT_EQ(pan->beginPoint(), (Point{0, 0}));
  EXPECT_EQ(pan->touchedPoint(), (Point{0, 0}));

  // A touch that never moved fails quietly; after a sideways start, moves
  // report nothing more.
  watcher->reports.clear();
  { Finger f(*window(), {100, 150}); f.lift(); }
  EXPECT_TRUE(watcher->reports.empty());
  {
    Finger f(*window(), {100, 150});
    f.moveTo({150, 150});
    f.moveTo({150, 300});
    f.lift();
  }
  // The single report is the cancel from the sideways move, slope 0; the steep move after it
  // cannot begin the gesture any more.
  ASSERT_EQ(watcher->reports.size(), 1u);
  EXPECT_EQ(watcher->reports[0].state, State::Cancelled);
}

}  // namespace
