/*
 * Checks windows through the fixture's window() and through extra ones made in each case: stacking
 * and the key window, the root controller's view, touch delivery, snapshots and damage. The
 * expected numbers rest on a window of 320 by 568 points and pictures with two pixels a point.
 */
#include "platform/ui/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/system/application.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"

namespace pf::ui {
namespace {

using gfx::Color;
using ::testing::ElementsAre;

class WindowTest : public testing::UiTest {};

TEST_F(WindowTest, WindowsStackByLevelAndTheKeyWindowFollowsMakeKey) {
  EXPECT_EQ(keyWindow(), window());
  auto alert = Window::windowWithFrame(makeRect(0, 0, 320, 568));
  alert->setWindowLevel(WindowLevelAlert);
  auto other = Window::windowWithFrame(makeRect(0, 0, 320, 568));
  // Both new windows are already in the list, but windows() skips hidden ones.
  EXPECT_THAT(windows(), ElementsAre(window())) << "new windows start hidden";
  alert->makeKeyAndVisible();
  other->makeKeyAndVisible();
  // The alert was shown before `other` yet lies on top, because level is compared before the order
  // of showing.
  EXPECT_THAT(windows(), ElementsAre(window(), other, alert));
  EXPECT_EQ(keyWindow(), other);
  EXPECT_TRUE(other->isKeyWindow());
  EXPECT_FALSE(window()->isKeyWindow());
  window()->makeKeyAndVisible();
  EXPECT_THAT(windows(), ElementsAre(other, window(), alert)) << "raised among its level";
  // This drops the last strong reference, so the list's weak entry expires. The key had already
  // moved to window().
  other = nullptr;
  EXPECT_THAT(windows(), ElementsAre(window(), alert)) << "windows are not kept alive";
}

class Controller : public RootController {
 public:
  // Starts at 10 by 10, so a frame equal to the window's bounds can only come from
  // setRootViewController.
  Ref<View> root = View::viewWithFrame(makeRect(0, 0, 10, 10));
  Ref<View> view() override { return root; }
};

TEST_F(WindowTest, TheRootControllersViewFillsTheWindow) {
  auto first = make<Controller>();
  window()->setRootViewController(first);
  EXPECT_EQ(first->root->superview(), window().get());
  EXPECT_EQ(first->root->frame(), window()->bounds());
  // No controller is set again here: the flexible width and height alone must carry the view to
  // the new size.
  window()->setFrame(makeRect(0, 0, 568, 320));
  EXPECT_EQ(first->root->frame(), makeRect(0, 0, 568, 320));
  auto second = make<Controller>();
  window()->setRootViewController(second);
  EXPECT_EQ(first->root->superview(), nullptr);
  EXPECT_EQ(second->root->superview(), window().get());
  EXPECT_EQ(window()->rootViewController(), second);
}

class TouchLog : public View {
 public:
  std::string name;
  // Must be set before the first touch arrives, and the vector must outlive the view's touches,
  // since note() writes straight through it.
  std::vector<std::string>* log = nullptr;
  void note(const char* phase, const std::vector<Touch>& touches) {
    for (const auto& t : touches) {
      const Point p = t.locationInView(this);
      log->push_back(name + " " + phase + " " + describe(p));
    }
  }
  void touchesBegan_withEvent(const std::vector<Touch>& t, const Event&) override { note("began", t); }
  void touchesMoved_withEvent(const std::vector<Touch>& t, const Event&) override { note("moved", t); }
  void touchesEnded_withEvent(const std::vector<Touch>& t, const Event&) override { note("ended", t); }
};

TEST_F(WindowTest, SendEventDeliversEachTouchToTheViewItBeganOn) {
  std::vector<std::string> log;
  auto button = make<TouchLog>(&View::initWithFrame, makeRect(10, 10, 100, 50));
  button->name = "button";
  button->log = &log;
  auto other = make<TouchLog>(&View::initWithFrame, makeRect(10, 100, 100, 50));
  other->name = "other";
  other->log = &log;
  // A plain view passes its touches on to its superview.
  auto inner = View::viewWithFrame(makeRect(50, 0, 50, 50));
  // In window coordinates `inner` spans x 60 to 110 and y 10 to 60, so a touch at {70, 20} hits it
  // and not the button directly.
  button->addSubview(inner);
  window()->addSubview(button);
  window()->addSubview(other);

  auto send = [&](TouchPhase phase, Point p) {
    Event event;
    Touch touch;
    // The same identifier in each event makes them one finger, which ties the later phases to the
    // view where it began.
    touch.identifier = 1;
    touch.phase = phase;
    touch.locationInWindow = p;
    event.touches.push_back(touch);
    window()->sendEvent(event);
  };
  send(TouchPhase::Began, {70, 20});       // on `inner`
  send(TouchPhase::Moved, {20, 120});      // over `other`: still the button's touch
  send(TouchPhase::Ended, {20, 120});
  send(TouchPhase::Moved, {20, 120});      // a finger that has ended goes nowhere
  // Positions are in the button's coordinates: {70, 20} less its origin {10, 10} gives {60, 10},
  // and {20, 120} gives {10, 110}. The fourth event adds no line.
  EXPECT_THAT(log, ElementsAre("button began {60, 10}", "button moved {10, 110}",
                               "button ended {10, 110}"));
}

TEST_F(WindowTest, SnapshotShowsTheStatusBarAndTheWindowsAbove) {
  // Counts dark pixels in a box given in points, doubling the coordinates to reach pixels. It
  // looks at the lowest byte only, the blue one, which is enough for black against white.
  auto dark = [](const Ref<gfx::Image>& shot, double x0, double x1, double y0, double y1) {
    int n = 0;
    for (int y = int(y0 * 2); y < int(y1 * 2); ++y)
      for (int x = int(x0 * 2); x < int(x1 * 2); ++x)
        if ((shot->pixelAt(x, y) & 0xFF) < 0x60) ++n;
    return n;
  };
  auto shot = snapshot(*window());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->pixelWidth(), 640);
  EXPECT_GT(dark(shot, 0, 320, 0, 20), 50) << "the status bar over white content";
  EXPECT_EQ(dark(shot, 0, 320, 20, 568), 0);

  Application::sharedApplication()->setStatusBarHidden(true);
  EXPECT_EQ(dark(snapshot(*window()), 0, 320, 0, 20), 0);
  Application::sharedApplication()->setStatusBarHidden(false);

  // Light text over dark content.
  window()->setBackgroundColor(Color::blackColor());
  setStatusBarStyle(StatusBarStyle::LightContent);
  shot = snapshot(*window());
  // The strip holds 640 * 40 pixels, so a smaller count means that some of them are light text.
  EXPECT_LT(dark(shot, 0, 320, 0, 20), 640 * 40);
  // Every pixel below the bar must be dark: 640 across by 1096 down.
  EXPECT_EQ(dark(shot, 0, 320, 20, 568), 2 * 320 * 2 * 548);

  // A window above shows in this one's picture, not the other way round.
  auto alert = Window::windowWithFrame(makeRect(60, 200, 200, 100));
  alert->setWindowLevel(WindowLevelAlert);
  alert->setBackgroundColor(Color::colorWithHex(0x336699));
  alert->makeKeyAndVisible();
  shot = snapshot(*window());
  // The point {100, 250} lies inside the alert, which spans x 60 to 260, while {40, 250} is left
  // of it and shows the black window.
  EXPECT_EQ(shot->pixelAt(2 * 100, 2 * 250) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(shot->pixelAt(2 * 40, 2 * 250) & 0xFFFFFF, 0x000000u);
  const auto alone = snapshot(*alert);
  // The picture takes the alert's own size, 200 points or 400 pixels wide, not the screen's.
  EXPECT_EQ(alone->pixelWidth(), 400);
  EXPECT_EQ(alone->pixelAt(10, 10) & 0xFFFFFF, 0x336699u);
}

TEST_F(WindowTest, DamageIsMergedAndTakenOnce) {
  // Clears what the setup left, so that the list below holds only this test's rectangles.
  window()->takeDamage();
  window()->addDamage(makeRect(0, 0, 10, 10));
  window()->addDamage(makeRect(5, 5, 10, 10));    // overlaps: folded in
  window()->addDamage(makeRect(100, 100, 5, 5));  // apart
  window()->addDamage(makeRect(1, 1, 2, 2));      // already inside
  window()->addDamage(makeRect(310, 560, 50, 50));  // cut at the window's edge
  // The first two unite to span 0 to 15 both ways. The last is clipped to 320 - 310 = 10 by 568 -
  // 560 = 8.
  EXPECT_THAT(window()->damage(), ElementsAre(makeRect(0, 0, 15, 15), makeRect(100, 100, 5, 5),
                                              makeRect(310, 560, 10, 8)));
  // The squares are 2 wide and 7 apart, so none merge. With three rectangles held already, the
  // fourteenth square makes seventeen and triggers the collapse; the later squares fall inside the
  // result.
  for (int i = 0; i < 40; ++i) window()->addDamage(makeRect(i * 7, 300, 2, 2));
  EXPECT_EQ(window()->damage().size(), 1u) << "too many pieces become one";
  // The union reaches from the first rectangle's corner at 0, 0 to the clipped one's at 320, 568,
  // which is the whole window.
  EXPECT_EQ(window()->takeDamage().front(), makeRect(0, 0, 320, 568));
  EXPECT_TRUE(window()->takeDamage().empty());
}

}  // namespace
}  // namespace pf::ui
