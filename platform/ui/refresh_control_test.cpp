/*
 * Drives the control with simulated pans in a scroll view inside a window and counts the events it
 * sends. The single test runs one cycle in order: a short pull, a long one, another during the
 * refresh, then two ends. Each step relies on the state the previous one left.
 */
#include "platform/ui/refresh_control.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/scroll_view.h"

namespace pf::ui {
namespace {

class RefreshTarget : public Object {
 public:
  std::string className() const override { return "RefreshTarget"; }
  void refresh(RefreshControl*) { ++refreshes; }
  int refreshes = 0;
};

class RefreshControlTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    scroll = ScrollView::scrollViewWithFrame(makeRect(0, 0, 320, 480));
    scroll->setContentSize(Size{320, 1000});
    window()->addSubview(scroll);
    control = RefreshControl::refreshControl();
    scroll->addSubview(control);
    target = make<RefreshTarget>();
    control->addTarget_action_forControlEvents(target, Action(&RefreshTarget::refresh), ControlEventValueChanged);
  }
  // Pans straight down from y 100, then runs the clock for a second so the content has come to
  // rest before offsets are checked.
  void pull(double fingerDistance) {
    pan(Point{160, 100}, Point{160, 100 + fingerDistance}, 0.5, 20);
    advance(1.0);
  }
  Ref<ScrollView> scroll;
  Ref<RefreshControl> control;
  Ref<RefreshTarget> target;
};

TEST_F(RefreshControlTest, APullFarEnoughRefreshesUntilEnded) {
  pull(60);  // the content follows half as far beyond the top: not enough
  EXPECT_FALSE(control->isRefreshing());
  EXPECT_EQ(target->refreshes, 0);
  EXPECT_EQ(scroll->contentOffset().y, 0);

  // Half of 200 is 100, past the trigger of 60; the earlier pull of 60 gave only 30.
  pull(200);
  EXPECT_TRUE(control->isRefreshing());
  EXPECT_EQ(target->refreshes, 1);
  EXPECT_EQ(scroll->contentInset().top, RefreshControl::kHeight);
  EXPECT_EQ(scroll->contentOffset().y, -RefreshControl::kHeight) << "the content rests below the spinner";
  EXPECT_EQ(control->frame(), makeRect(0, -RefreshControl::kHeight, 320, RefreshControl::kHeight));

  pull(200);
  EXPECT_EQ(target->refreshes, 1) << "no second refresh while one runs";

  control->endRefreshing();
  advance(1.0);
  EXPECT_FALSE(control->isRefreshing());
  EXPECT_EQ(scroll->contentInset().top, 0);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  // Without the early return on refreshing_, this call would take the top inset from 0 to -60.
  control->endRefreshing();
  EXPECT_EQ(scroll->contentInset().top, 0) << "ending twice gives nothing back twice";
}

}  // namespace
}  // namespace pf::ui
