/*
 * Checks the GIF view against small GIF files written to the test's temporary directory. Each test
 * writes its pictures with writeGif, hands the path to a fresh view and reads back the frames,
 * size and durations. Frames after the first arrive through the main queue, so tests that count
 * them must first let the loop run with runUntil or settle. The last test puts the view in a
 * window to check its layout and the mask's effect on taps.
 */
#include "ui/qv_simple_gif_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/test_gif_writer.h"
#include "platform/testing/ui_test.h"
#include "platform/system/screen.h"

namespace {

using pf::makeRect;

// A GIF of `frames` one-colour frames of `width` x `height` pixels, written
// to `path`.
void writeGif(const std::string& path, int frames, int width, int height) {
  pf::gfx::testing::GifWriter writer(width, height);
  // The colour index alternates between 0 and 1, so neighbouring frames differ.
  for (int f = 0; f < frames; ++f) writer.frame(f % 2, std::nullopt);
  std::ofstream(path, std::ios::binary) << writer.finish();
}

class QVSimpleGIFViewTest : public pf::testing::UiTest {
 protected:
  std::string path(const char* name) { return ::testing::TempDir() + name; }
};

TEST_F(QVSimpleGIFViewTest, FramesPlayAtThirtyASecond) {
  const auto file = path("fifteen.gif");
  writeGif(file, 15, 8, 8);
  auto v = QVSimpleGIFView::viewWithFrame(makeRect(0, 0, 320, 400));
  v->setGIFPath(file);
  // The first frame at once, the others once decoded in the background.
  EXPECT_EQ(v->imageView()->animationImages().size(), 1u);
  // 15 frames / 30 a second = 0.5. The length comes from the file's frame count, so it is right
  // while only one frame is loaded.
  EXPECT_DOUBLE_EQ(v->animationDuration(), 0.5);
  EXPECT_DOUBLE_EQ(v->imageView()->animationDuration(), 0.5);
  v->startAnimating();
  ASSERT_TRUE(runUntil([&] { return v->imageView()->animationImages().size() == 15u; }));
  EXPECT_TRUE(v->isAnimating());
  EXPECT_DOUBLE_EQ(v->imageView()->animationDuration(), 0.5);
}

TEST_F(QVSimpleGIFViewTest, FramesOfAnEarlierPictureNeverReplaceALaterOne) {
  const auto many = path("many.gif");
  const auto still = path("still.gif");
  writeGif(many, 15, 8, 8);
  writeGif(still, 1, 40, 40);
  auto v = QVSimpleGIFView::viewWithFrame(makeRect(0, 0, 320, 400));
  v->setGIFPath(many);
  // Called before the main loop can run again, so framesAsked_ is already 2 when the first
  // picture's frames come back with 1, and they are dropped.
  v->setGIFPath(still);
  ASSERT_TRUE(settle());
  EXPECT_EQ(v->imageView()->animationImages().size(), 1u);
  // 40 pixels at a scale of 2 make 20 points.
  EXPECT_EQ(v->imageSize(), (pf::Size{20, 20}));
}

TEST_F(QVSimpleGIFViewTest, TheSamePathIsReadOnce) {
  const auto file = path("again.gif");
  writeGif(file, 3, 8, 8);
  auto v = QVSimpleGIFView::viewWithFrame(makeRect(0, 0, 320, 400));
  v->setGIFPath(file);
  writeGif(file, 5, 8, 8);  // a second read would see five frames
  v->setGIFPath(file);
  ASSERT_TRUE(settle());
  EXPECT_EQ(v->imageView()->animationImages().size(), 3u);
}

TEST_F(QVSimpleGIFViewTest, PictureSizeCountsAScaleOfOneAsTwo) {
  const auto file = path("big.gif");
  writeGif(file, 1, 200, 200);
  for (double scale : {1.0, 2.0, 3.0}) {
    ASSERT_TRUE(pf::Screen::setMainScreen({320, 568}, scale));
    // A new view for each scale, since one that already holds this path would return early and
    // keep its old size.
    auto v = QVSimpleGIFView::viewWithFrame(makeRect(0, 0, 320, 400));
    v->setGIFPath(file);
    // 200 pixels give 100 points at scale 2, the same at scale 1, and 66.67 at scale 3.
    const double side = scale == 3 ? 200 / 3.0 : 100;
    EXPECT_EQ(v->imageSize(), (pf::Size{side, side})) << scale;
  }
  // Puts the scale back to 2, as the screen is shared and would otherwise stay at 3 for later
  // tests.
  pf::Screen::setMainScreen({320, 568}, 2);
}

TEST_F(QVSimpleGIFViewTest, AMissingFileShowsNothing) {
  auto v = QVSimpleGIFView::viewWithFrame(makeRect(0, 0, 320, 400));
  v->setGIFPath(path("none.gif"));
  EXPECT_TRUE(v->imageView()->animationImages().empty());
  EXPECT_EQ(v->imageSize(), (pf::Size{}));
  EXPECT_EQ(v->animationDuration(), 0);
}

TEST_F(QVSimpleGIFViewTest, MaskLiesBelowAndSwallowsTouches) {
  int taps = 0;
  auto below = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  below->setFrame(makeRect(0, 500, 320, 60));
  window()->addSubview(below);
  struct Counter : pf::Object {
    std::string className() const override { return "Counter"; }
    void hit() { ++*count; }
    int* count = nullptr;
  };
  auto counter = pf::make<Counter>();
  counter->count = &taps;
  below->addTarget_action_forControlEvents(counter, pf::ui::Action(&Counter::hit),
                                           pf::ui::ControlEventTouchUpInside);

  const auto file = path("mask.gif");
  writeGif(file, 2, 100, 100);
  auto v = QVSimpleGIFView::viewWithFrame(makeRect(0, 0, 320, 400));
  v->setGIFPath(file);
  v->setMessage("加载中");
  window()->addSubview(v);
  // The mask joins the window as soon as the view does, before startAnimating.
  ASSERT_EQ(v->maskView()->superview(), window().get());
  EXPECT_EQ(v->maskView()->frame(), window()->bounds());
  v->startAnimating();
  v->layoutIfNeeded();
  EXPECT_TRUE(v->isAnimating());
  EXPECT_EQ(v->frame(), window()->bounds());  // no offset: fills the superview
  // 100 pixels make 50 points. The window's centre is (160, 284) and the picture sits 44 higher,
  // so its corner is at 160 - 25 = 135 and 284 - 44 - 25 = 215.
  EXPECT_EQ(v->imageView()->frame(), makeRect(135, 284 - 25 - 44, 50, 50));
  EXPECT_LT(v->label()->frame().maxY(), v->imageView()->frame().maxY());

  // The button spans y 500 to 560, so this tap would reach it if nothing lay above.
  tap({160, 530});
  EXPECT_EQ(taps, 0);
  // Leaving the superview takes the mask along, so the same tap now counts.
  v->removeFromSuperview();
  EXPECT_EQ(v->maskView()->superview(), nullptr);
  tap({160, 530});
  EXPECT_EQ(taps, 1);
}

}  // namespace
