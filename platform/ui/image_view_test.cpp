/*
 * Tests how pictures are placed, shown and played. Placement is checked as plain arithmetic
 * through rectForContentMode, then in pixels through a snapshot of the window. Playback is driven
 * by advance, and the frame on show is read back from the layer, so the outcome depends on how far
 * each call moves the clock.
 */
#include "platform/ui/image_view.h"

#include <gtest/gtest.h>

#include "platform/core/observation.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"

namespace pf::ui {
namespace {

using gfx::Color;
using gfx::Image;

class ImageViewTest : public testing::UiTest {};

TEST_F(ImageViewTest, ContentModesPlaceThePicture) {
  struct Case {
    ContentMode mode;
    Rect expected;
  };
  // A 40 x 20 picture in bounds (10, 10, 100, 100).
  const Case cases[] = {
      {ContentMode::ScaleToFill, makeRect(10, 10, 100, 100)},
      {ContentMode::Redraw, makeRect(10, 10, 100, 100)},
      {ContentMode::ScaleAspectFit, makeRect(10, 35, 100, 50)},
      {ContentMode::ScaleAspectFill, makeRect(-40, 10, 200, 100)},
      {ContentMode::Center, makeRect(40, 50, 40, 20)},
      {ContentMode::Top, makeRect(40, 10, 40, 20)},
      {ContentMode::Bottom, makeRect(40, 90, 40, 20)},
      {ContentMode::Left, makeRect(10, 50, 40, 20)},
      {ContentMode::Right, makeRect(70, 50, 40, 20)},
      {ContentMode::TopLeft, makeRect(10, 10, 40, 20)},
      {ContentMode::TopRight, makeRect(70, 10, 40, 20)},
      {ContentMode::BottomLeft, makeRect(10, 90, 40, 20)},
      {ContentMode::BottomRight, makeRect(70, 90, 40, 20)},
  };
  // Aspect fit takes the smaller scale, 100 / 40 = 2.5, giving 100 x 50 centred at y 10 + 25 = 35.
  // Aspect fill takes the larger, 100 / 20 = 5, giving 200 x 100, which overhangs by 50 on both
  // sides: 10 - 50 = -40.
  for (const auto& c : cases) {
    EXPECT_EQ(rectForContentMode(c.mode, Size{40, 20}, makeRect(10, 10, 100, 100)), c.expected)
        << int(c.mode);
  }
  EXPECT_EQ(rectForContentMode(ContentMode::Center, Size{}, makeRect(1, 2, 3, 4)),
            makeRect(1, 2, 3, 4))
      << "an empty picture fills";
}

TEST_F(ImageViewTest, ShowsItsPictureThroughTheLayer) {
  auto picture = Image::imageWithColor_size(Color::colorWithHex(0x00AA00), Size{40, 20}, 2);
  auto view = ImageView::imageViewWithImage(picture);
  EXPECT_EQ(view->frame(), makeRect(0, 0, 40, 20));
  EXPECT_EQ(view->sizeThatFits(Size{}), (Size{40, 20}));
  EXPECT_FALSE(view->isUserInteractionEnabled());
  view->setFrame(makeRect(0, 0, 100, 100));
  view->setContentMode(ContentMode::ScaleAspectFit);
  window()->addSubview(view);
  auto shot = snapshot(*window());
  // The snapshot has two pixels to the point, so this is the view's middle, (50, 50). The fitted
  // picture covers y 25 to 75, and pixel row 40 in the next check is y 20.
  EXPECT_EQ(shot->pixelAt(100, 100) & 0xFFFFFF, 0x00AA00u);
  EXPECT_EQ(shot->pixelAt(100, 40) & 0xFFFFFF, 0xFFFFFFu) << "above the fitted picture";
  EXPECT_EQ(view->layer()->backingStore(), nullptr) << "no drawing of its own";
  int announced = 0;
  auto observation = addObserver(view, "image", 0, [&](const ObservedChange&) { ++announced; });
  view->setImage(nullptr);
  EXPECT_EQ(announced, 1) << "a new picture is announced to observers";
  observation.remove();
  shot = snapshot(*window());
  EXPECT_EQ(shot->pixelAt(100, 100) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ImageViewTest, AnimationImagesPlayOnTheMainLoopClock) {
  auto still = Image::imageWithColor_size(Color::whiteColor(), Size{4, 4});
  std::vector<Ref<Image>> frames;
  for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
    frames.push_back(Image::imageWithColor_size(Color::colorWithHex(c), Size{4, 4}));
  }
  auto view = ImageView::imageViewWithImage(still);
  view->setAnimationImages(frames);
  view->setAnimationDuration(0.3);
  view->setAnimationRepeatCount(2);
  view->startAnimating();
  EXPECT_TRUE(view->isAnimating());
  std::vector<Image*> shown;
  // Each frame lasts 0.3 / 3 = 0.1. Sampling comes before advancing, so the first sample is frame
  // 0 at time 0, and the sixth advance reaches 0.6, where the second round ends.
  for (int i = 0; i < 6; ++i) {
    shown.push_back(view->displayedImage().get());
    advance(0.1);
  }
  // Compares addresses: the layer must hold the very images that were passed in.
  EXPECT_EQ(shown, (std::vector<Image*>{frames[0].get(), frames[1].get(), frames[2].get(),
                                         frames[0].get(), frames[1].get(), frames[2].get()}));
  EXPECT_FALSE(view->isAnimating()) << "two rounds played";
  EXPECT_EQ(view->displayedImage(), still);

  // Stopped by hand, and no frame changes after that.
  view->setAnimationRepeatCount(0);
  view->startAnimating();
  // Frame 1 is on show from 0.1 to 0.2, so 0.15 lies well clear of both changes.
  advance(0.15);
  EXPECT_EQ(view->displayedImage(), frames[1]);
  view->stopAnimating();
  advance(1);
  EXPECT_EQ(view->displayedImage(), still);

  // A view that goes away while playing leaves nothing behind on the loop.
  view->startAnimating();
  // Drops the last reference with a frame change still pending; the destructor cancels it, and the
  // advance that follows would run it otherwise.
  view = nullptr;
  advance(1);
}

}  // namespace
}  // namespace pf::ui
