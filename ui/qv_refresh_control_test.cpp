/*
 * Exercises the control inside a real scroll view, with a simulated finger and a clock that moves
 * only through advance. The fixture attaches one control with a 40-point picture and counts
 * delegate calls in a listener. Most pulls hold the content with the finger while the test writes
 * exact offsets, so the thresholds can be checked to a fraction of a point; after the lift,
 * advancing the clock lets the content settle. The distances expected throughout follow from the
 * picture: 48 points to arm and 44 at rest.
 */
#include "ui/qv_refresh_control.h"

#include <fstream>
#include <initializer_list>
#include <optional>

#include <gtest/gtest.h>

#include "platform/gfx/test_gif_writer.h"
#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"

namespace {

using pf::makeRect;

// Counts the refreshes reported. It is a pf::Object so that the control can refer to it weakly.
class Listener : public pf::Object, public QVRefreshControlDeleagte {
 public:
  int refreshes = 0;
  void refreshControlDidLoadding(QVRefreshControl&) override { ++refreshes; }
};

// A 320 x 400 scroll view of 800 points of content with the control
// attached; its picture is 40 points high, so it arms at a pull of 48.
class QVRefreshControlTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    scroll_ = pf::ui::ScrollView::scrollViewWithFrame(makeRect(0, 0, 320, 400));
    scroll_->setContentSize({320, 800});
    window()->addSubview(scroll_);
    control_ = QVRefreshControl::controlWithScrollView(scroll_);
    control_->setDefaultImage(pf::gfx::Image::imageWithColor_size(pf::gfx::Color::blackColor(), {40, 40}));
    // The control keeps only a weak reference to its delegate, so the fixture has to own the
    // listener for the whole test.
    listener_ = pf::make<Listener>();
    control_->setIDelegate(listener_);
  }
  // A finger holds the content while its offset is put at each of
  // `offsets` in turn, then lifts.
  void holdAt(std::initializer_list<double> offsets) {
    // The 40-point move turns the touch into a drag, without which the control would not arm. The
    // offsets are then written directly, so the pull does not depend on how finger travel becomes
    // offset.
    pf::testing::Finger f(*window(), {160, 200});
    advance(1.0 / 60);
    f.moveTo({160, 240});
    advance(1.0 / 60);
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(scroll_->isDragging());
    for (double y : offsets) {
      scroll_->setContentOffset({0, y});
      advance(1.0 / 60);
    }
    f.lift();
  }
  double pictureScale() const { return control_->imageView()->transform().a; }

  pf::Ref<pf::ui::ScrollView> scroll_;
  pf::Ref<QVRefreshControl> control_;
  pf::Ref<Listener> listener_;
};

TEST_F(QVRefreshControlTest, AttachesBehindTheContent) {
  auto label = pf::ui::Label::labelWithFrame(makeRect(0, 0, 100, 20));
  scroll_->addSubview(label);
  // A second control beside the fixture's own. It must land at index 0, behind both the label and
  // the first control.
  auto again = QVRefreshControl::controlWithScrollView(scroll_);
  EXPECT_EQ(scroll_->subviews().front().get(), again.get());
  EXPECT_EQ(again->scrollView(), scroll_);
  EXPECT_EQ(again->refreshState(), 0u);
  again->removeFromSuperview();
  // Leaving the scroll view drops the weak reference at once, although scroll_ itself is still
  // alive.
  EXPECT_FALSE(again->scrollView());
}

TEST_F(QVRefreshControlTest, PictureFollowsThePull) {
  holdAt({-30});
  EXPECT_EQ(control_->frame(), makeRect(0, -30, 320, 30));
  EXPECT_EQ(control_->imageView()->center(), (pf::Point{160, 15}));
  // 30 points of a 40-point picture. The pull stays under 48, so the lift only lets the content go
  // back.
  EXPECT_DOUBLE_EQ(pictureScale(), 0.75);
  advance(2);
  // Back at rest the control keeps its last frame.
  EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 0);
  EXPECT_EQ(control_->refreshState(), 0u);
  EXPECT_EQ(listener_->refreshes, 0);
}

TEST_F(QVRefreshControlTest, ReleaseRefreshesOnlyOnceArmed) {
  struct Case {
    std::initializer_list<double> held;
    bool refreshes;
  };
  // Pull ratios are 1.1, 1.1975 and 1.25 against the limit of 1.2. The last case arms at 50 and
  // eases back to 20 before the lift: once armed, the control stays so and still refreshes.
  for (const Case& c : {Case{{-44}, false}, Case{{-47.9}, false}, Case{{-50}, true}, Case{{-50, -20}, true}}) {
    SCOPED_TRACE(*(c.held.end() - 1));
    listener_->refreshes = 0;
    holdAt(c.held);
    advance(1);
    EXPECT_EQ(listener_->refreshes, c.refreshes ? 1 : 0);
    EXPECT_EQ(control_->isRefreshing(), c.refreshes);
    // The content rests at the picture's 40 points plus 4, not at the depth where the finger let
    // go.
    EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, c.refreshes ? -44 : 0);
    EXPECT_DOUBLE_EQ(scroll_->contentInset().top, c.refreshes ? 44 : 0);
    // Returns the control to Normal for the next case, since only from there can it arm. After a
    // case that did not refresh this changes nothing.
    control_->endRefreshing();
    advance(1);
  }
}

TEST_F(QVRefreshControlTest, DragThroughTheHarnessRefreshesOnce) {
  // Here the offset comes from the finger's own travel. The content changes offset many times
  // while it settles, yet the delegate must be called just once.
  pf::testing::drag(*scroll_, {0, 300});
  advance(2);
  EXPECT_EQ(listener_->refreshes, 1);
  EXPECT_EQ(control_->refreshState(), 1u);
  EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, -44);
  EXPECT_TRUE(logsContain("正在加载数据..."));
}

TEST_F(QVRefreshControlTest, ArmedButNotAllowedStaysReadyAndSaysSo) {
  control_->setCanRefresh(false);
  holdAt({-60});
  advance(1);
  // A refusal logs and leaves the state as it was, so the control is still armed after the content
  // has settled.
  EXPECT_EQ(control_->refreshState(), 2u);
  EXPECT_EQ(listener_->refreshes, 0);
  EXPECT_TRUE(logsContain("不能加载刷新数据"));
}

TEST_F(QVRefreshControlTest, EndRefreshingReturnsOverAShortAnimation) {
  // No pull is needed: the content moves to its resting offset and the delegate is called before
  // beginRefreshing returns.
  control_->beginRefreshing();
  EXPECT_EQ(listener_->refreshes, 1);
  EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, -44);
  control_->endRefreshing();
  // The state changes at once, while the content is still on its way back.
  EXPECT_EQ(control_->refreshState(), 0u);
  EXPECT_FALSE(control_->isRefreshing());
  // Just past the 0.3 s of the return animation.
  advance(0.35);
  EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 0);
  EXPECT_EQ(scroll_->contentInset(), pf::EdgeInsets{});
  EXPECT_DOUBLE_EQ(pictureScale(), QVRefreshControl::kHiddenScale);

  // Already normal: the content is left where it is.
  scroll_->setContentOffset({0, 100});
  // setRefreshState stops at the equality check, so no animation to offset 0 is started.
  control_->endRefreshing();
  advance(1);
  EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 100);
}

TEST_F(QVRefreshControlTest, AnimatedPictureReplacesTheStillOneOnlyWhenItDecodes) {
  const std::string broken = ::testing::TempDir() + "refresh_broken.gif";
  { std::ofstream(broken, std::ios::binary) << "GIF89a and then nothing"; }
  control_->setLoadingGIFPath(broken);
  EXPECT_TRUE(control_->imageView()->animationImages().empty());
  EXPECT_EQ(control_->imageView()->image(), control_->defaultImage());
  EXPECT_EQ(control_->imageSize(), (pf::Size{40, 40}));
  // The path is stored only after a successful load, so the broken file has left no trace in the
  // control.
  EXPECT_FALSE(control_->innerGIFPath());
  control_->setLoadingGIFPath(::testing::TempDir() + "no_such_file.gif");
  EXPECT_EQ(control_->imageSize(), (pf::Size{40, 40}));

  const std::string good = ::testing::TempDir() + "refresh_frames.gif";
  pf::gfx::testing::GifWriter writer(60, 30);
  for (int f = 0; f < 15; ++f) writer.frame(f % 2, std::nullopt);
  { std::ofstream(good, std::ios::binary) << writer.finish(); }
  control_->setLoadingGIFPath(good);
  EXPECT_EQ(control_->imageView()->animationImages().size(), 15u);
  // 15 frames at 30 a second.
  EXPECT_DOUBLE_EQ(control_->imageView()->animationDuration(), 0.5);
  const double scale = pf::ui::screenScale();
  // The file's 60 x 30 pixels become points by the screen scale; at a scale of 2 that is 30 x 15.
  EXPECT_EQ(control_->imageSize(), (pf::Size{60 / scale, 30 / scale}));
  // Armed, it plays.
  pf::testing::Finger f(*window(), {160, 200});
  advance(1.0 / 60);
  f.moveTo({160, 240});
  advance(1.0 / 60);
  // At a screen scale of 1 or more the picture is at most 30 points high and arms by 36, so 100 is
  // enough. The state is read without advancing the clock, as the observer runs within the call.
  scroll_->setContentOffset({0, -100});
  EXPECT_EQ(control_->refreshState(), 2u);
  EXPECT_TRUE(control_->imageView()->isAnimating());
  f.lift();
}

}  // namespace

namespace {

// Saves pictures of a pull at three quarters scale and of a running refresh. The snapshot checks
// only ask for a non-empty result; the geometry is tested by the frame below.
TEST_F(QVRefreshControlTest, PullAndRefreshSnapshots) {
  scroll_->setBackgroundColor(pf::gfx::Color::whiteColor());
  auto content = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, 800));
  content->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0.97, 1));
  scroll_->addSubview(content);
  pf::testing::Finger f(*window(), {160, 200});
  advance(1.0 / 60);
  f.moveTo({160, 240});
  advance(1.0 / 60);
  scroll_->setContentOffset({0, -30});
  EXPECT_FALSE(saveSnapshot(*scroll_, "mid_pull").empty());
  // 1.5 picture heights, so the control is armed when the finger lifts.
  scroll_->setContentOffset({0, -60});
  f.lift();
  advance(1);
  EXPECT_TRUE(control_->isRefreshing());
  // The picture shows at full size in the middle of the gap.
  const pf::Rect picture = control_->imageView()->frame();
  // In the control's own coordinates: (320 - 40) / 2 is 140 across, and the 44-point gap leaves 2
  // above the 40-point picture.
  EXPECT_EQ(picture, makeRect(140, 2, 40, 40));
  EXPECT_FALSE(saveSnapshot(*scroll_, "refreshing").empty());
}

}  // namespace
