/*
 * Tests how layers are placed, redrawn, damaged and composited, mostly by reading single points
 * out of a picture of the window. A test adds layers to the window's own layer and asks the
 * fixture for a colour; the first request takes the picture and later ones share it, so a test
 * that changes a layer must call retake before it looks again. Where backing stores or draw counts
 * matter, settle runs first so that pending drawing is done. Two small progress bars, one of which
 * reuses its pixels, give the redraw tests something that draws itself.
 */
#include "platform/ui/layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/key_value.h"
#include "platform/gfx/image.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace pf::ui {
namespace {

using gfx::AffineTransform;
using gfx::Color;
using ::testing::ElementsAre;

class LayerTest : public testing::UiTest {
 protected:
  // The colour at a point of the window's snapshot, as 0xRRGGBB.
  uint32_t colorAt(double x, double y) {
    // Taken once and kept, so several points are compared within one and the same picture.
    if (!shot_) shot_ = snapshot(*window());
    // The picture has two pixels to a point: (20, 105) reads pixel (40, 210). Halves count too, so
    // y = 199.5 is pixel row 399. The mask strips the alpha byte.
    return shot_->pixelAt(int(x * 2), int(y * 2)) & 0xFFFFFF;
  }
  void retake() { shot_ = nullptr; }
  Ref<Layer> colored(const Rect& frame, uint32_t rgb) {
    auto layer = Layer::layer();
    layer->setFrame(frame);
    layer->setBackgroundColor(Color::colorWithHex(rgb));
    return layer;
  }
  Ref<gfx::Image> shot_;
};

// Compares blue, green and red in turn, each on its own, so one channel that is far off fails the
// match even when the others are exact. 0x7F7FFF against 0x8080FF differs by 1 in two channels and
// passes.
bool near(uint32_t actual, uint32_t expected, int tolerance = 3) {
  for (int shift = 0; shift < 24; shift += 8) {
    // Both bytes become int before the subtraction; unsigned values would wrap round when actual
    // is the smaller.
    if (std::abs(int(actual >> shift & 0xFF) - int(expected >> shift & 0xFF)) > tolerance) return false;
  }
  return true;
}

// Position says where the anchor lands in the superlayer, and the transform works about that same
// anchor. With the anchor in the middle, the 40 x 20 bounds start at (100 - 20, 100 - 10); a
// quarter turn swaps the sides to 20 x 40 round the same centre, so the frame starts at (90, 80).
TEST_F(LayerTest, FrameFollowsPositionAnchorAndTransform) {
  struct Case {
    const char* name;
    Point anchor;
    AffineTransform transform;
    Rect frame;
  };
  // Bounds 40 x 20 with the anchor at (100, 100) of the superlayer.
  const Case cases[] = {
      {"anchor top left", {0, 0}, {}, makeRect(100, 100, 40, 20)},
      {"anchor in the middle", {0.5, 0.5}, {}, makeRect(80, 90, 40, 20)},
      {"anchor bottom right", {1, 1}, {}, makeRect(60, 80, 40, 20)},
      {"turned about the middle", {0.5, 0.5}, AffineTransform::makeRotation(M_PI / 2),
       makeRect(90, 80, 20, 40)},
      {"scaled from the top left", {0, 0}, AffineTransform::makeScale(2, 2),
       makeRect(100, 100, 80, 40)},
  };
  for (const auto& c : cases) {
    auto layer = Layer::layer();
    layer->setBounds(makeRect(0, 0, 40, 20));
    layer->setAnchorPoint(c.anchor);
    layer->setPosition({100, 100});
    layer->setAffineTransform(c.transform);
    const Rect f = layer->frame();
    // Compared with a margin because the cosine of M_PI / 2 is not exactly zero in floating point.
    EXPECT_NEAR(f.minX(), c.frame.minX(), 1e-9) << c.name;
    EXPECT_NEAR(f.minY(), c.frame.minY(), 1e-9) << c.name;
    EXPECT_NEAR(f.width(), c.frame.width(), 1e-9) << c.name;
    EXPECT_NEAR(f.height(), c.frame.height(), 1e-9) << c.name;
  }
  // Setting the frame places the anchor; a negative size is turned round;
  // a frame that is not finite is ignored.
  auto layer = Layer::layer();
  layer->setAnchorPoint({0, 0});
  // A width of -30 from x = 10 covers -20 to 10, which reads back as origin -20 and width 30. With
  // the anchor at the top left, the position equals that origin.
  layer->setFrame(makeRect(10, 20, -30, 40));
  EXPECT_EQ(layer->frame(), makeRect(-20, 20, 30, 40));
  EXPECT_EQ(layer->position(), (Point{-20, 20}));
  layer->setFrame(makeRect(NAN, 0, 1, 1));
  EXPECT_EQ(layer->frame(), makeRect(-20, 20, 30, 40));
}

// A bar filled to the fraction given by its "progress" value.
class ProgressLayer : public Layer {
 public:
  // This answer is what makes a change of "progress" redraw the layer; values under other keys are
  // stored without a redraw.
  bool needsDisplayForKey(std::string_view key) const override { return key == "progress"; }
  void drawInContext(gfx::Context& context) override {
    context.setFillColor(Color::colorWithHex(0x0000FF));
    // The value is read afresh at each drawing: 0.25 on a bar 100 points wide fills 25 points. The
    // rest is left undrawn, so the window's white shows through.
    context.fillRect(makeRect(0, 0, bounds().width() * valueForKey("progress").doubleValue(),
                              bounds().height()));
  }
};

TEST_F(LayerTest, KeyedValuesRedrawWhenTheClassSaysSo) {
  auto bar = make<ProgressLayer>();
  bar->setFrame(makeRect(0, 100, 100, 10));
  window()->layer()->addSublayer(bar);
  ASSERT_TRUE(setValueForKey(*bar, Value(0.25), "progress"));
  settle();
  // Later counts are measured against this one, since the number of draws before the first settle
  // is not fixed, only that there was at least one.
  const uint64_t draws = bar->displayCount();
  ASSERT_GE(draws, 1u);
  EXPECT_EQ(colorAt(20, 105), 0x0000FFu);
  EXPECT_EQ(colorAt(40, 105), 0xFFFFFFu);

  ASSERT_TRUE(setValueForKey(*bar, Value(0.5), "progress"));
  EXPECT_EQ(valueForKey(*bar, "progress").doubleValue(), 0.5);
  settle();
  // Exactly one more: the change must cause a redraw, and must not cause two.
  EXPECT_EQ(bar->displayCount(), draws + 1);
  // The checks above already took a picture; without dropping it, x = 40 would still read white
  // from the quarter-filled bar.
  retake();
  EXPECT_EQ(colorAt(40, 105), 0x0000FFu);

  bar->setValue_forKey(Value("note"), "caption");  // not a drawing key
  settle();
  EXPECT_EQ(bar->displayCount(), draws + 1);
  EXPECT_EQ(bar->valueForKey("caption").description(), "note");
}

// The same bar, drawn again into the pixels it had when nothing else holds
// them.
class ReusingProgressLayer : public ProgressLayer {
 protected:
  // Opts in to drawing over the old bitmap. The layer may do so only while it is the sole holder,
  // which the test below checks by keeping a reference.
  bool reusesBackingStore() const override { return true; }
};

// The bitmap a picture draws from.
const void* pixelsOf(const Ref<gfx::Image>& image) { return image ? image->cairoSurface() : nullptr; }

// Compares whole pixels, alpha included. A missing picture on either side counts as different, so
// two layers that both failed to draw do not pass as equal.
bool samePixels(const Ref<gfx::Image>& a, const Ref<gfx::Image>& b) {
  if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  for (int y = 0; y < a->pixelHeight(); ++y) {
    for (int x = 0; x < a->pixelWidth(); ++x) {
      if (a->pixelAt(x, y) != b->pixelAt(x, y)) return false;
    }
  }
  return true;
}

// Runs two bars through the same values, one reusing its bitmap and one not, and takes the second
// as the reference. Both lie in the same place in the window, so the comparison is made on their
// backing stores rather than on a snapshot.
TEST_F(LayerTest, ALayerDrawnAgainIntoItsOwnPixelsShowsWhatAFreshPictureShows) {
  auto reusing = make<ReusingProgressLayer>();
  auto fresh = make<ProgressLayer>();
  for (const auto& bar : {Ref<Layer>(reusing), Ref<Layer>(fresh)}) {
    bar->setFrame(makeRect(0, 100, 100, 10));
    window()->layer()->addSublayer(bar);
    ASSERT_TRUE(setValueForKey(*bar, Value(0.75), "progress"));
  }
  settle();
  // Only the address is kept. Holding the image itself would make the test a second owner and so
  // prevent the reuse it wants to see.
  const void* first = pixelsOf(reusing->backingStore());
  ASSERT_NE(first, nullptr);
  // Shorter: what the longer bar left must be cleared.
  for (const auto& bar : {Ref<Layer>(reusing), Ref<Layer>(fresh)}) ASSERT_TRUE(setValueForKey(*bar, Value(0.25), "progress"));
  settle();
  EXPECT_EQ(pixelsOf(reusing->backingStore()), first) << "drawn into the pixels it had";
  EXPECT_TRUE(samePixels(reusing->backingStore(), fresh->backingStore()));

  // A picture someone still holds is never drawn over.
  const Ref<gfx::Image> held = reusing->backingStore();
  // The reference taken just above now forces the bar onto another bitmap.
  for (const auto& bar : {Ref<Layer>(reusing), Ref<Layer>(fresh)}) ASSERT_TRUE(setValueForKey(*bar, Value(0.5), "progress"));
  settle();
  EXPECT_NE(pixelsOf(reusing->backingStore()), first);
  // These are pixels, not points: the held quarter ends at pixel 50, so 80 is still clear and 20
  // is blue, while the new half reaches pixel 100 and covers 80.
  EXPECT_EQ(held->pixelAt(80, 10), 0u) << "the held picture still shows a quarter";
  EXPECT_EQ(held->pixelAt(20, 10), 0xFF0000FFu);
  EXPECT_EQ(reusing->backingStore()->pixelAt(80, 10), 0xFF0000FFu);
  EXPECT_TRUE(samePixels(reusing->backingStore(), fresh->backingStore()));

  // Another size takes fresh pixels.
  const void* before = pixelsOf(reusing->backingStore());
  // 120 points make 240 pixels, which the old 200-pixel bitmap cannot hold.
  reusing->setFrame(makeRect(0, 100, 120, 10));
  reusing->setNeedsDisplay();
  settle();
  ASSERT_NE(reusing->backingStore(), nullptr);
  EXPECT_EQ(reusing->backingStore()->pixelWidth(), 240);
  EXPECT_NE(pixelsOf(reusing->backingStore()), before);
}

// takeDamage hands over the collected rectangles and empties the list, so each call here either
// checks the step before it or throws away what the setup caused.
TEST_F(LayerTest, ChangesDamageWhatTheyTouchInWindowCoordinates) {
  auto parent = colored(makeRect(100, 100, 100, 100), 0xEEEEEE);
  auto child = colored(makeRect(10, 20, 30, 40), 0x123456);
  parent->addSublayer(child);
  window()->layer()->addSublayer(parent);
  window()->takeDamage();

  // The child's (10, 20) inside a parent at (100, 100) gives (110, 120) in the window.
  child->setBackgroundColor(Color::colorWithHex(0x654321));
  EXPECT_THAT(window()->takeDamage(), ElementsAre(makeRect(110, 120, 30, 40)));

  // A move damages where it was and where it goes.
  child->setPosition({25 + 50, 40});  // 50 points to the right
  EXPECT_THAT(window()->takeDamage(),
              ElementsAre(makeRect(110, 120, 30, 40), makeRect(160, 120, 30, 40)));

  // Overlapping damage is folded together; what falls outside the window is dropped.
  child->setBorderWidth(2);
  // The border touches only the child at (160, 120, 30, 40), which lies inside the parent's (100,
  // 100, 100, 100), so a single rectangle remains.
  child->setBorderColor(Color::blackColor());
  parent->setBackgroundColor(Color::whiteColor());
  EXPECT_THAT(window()->takeDamage(), ElementsAre(makeRect(100, 100, 100, 100)));
  // Carries the child out of the window along with its parent. The damage of the move itself is
  // discarded, leaving only the child's colour change to be judged.
  parent->setPosition({-1000, -1000});
  window()->takeDamage();
  child->setBackgroundColor(Color::blackColor());
  EXPECT_TRUE(window()->takeDamage().empty());

  // Hidden layers change nothing on the screen.
  parent->setPosition({150, 150});
  parent->setHidden(true);
  window()->takeDamage();
  child->setBackgroundColor(Color::whiteColor());
  EXPECT_TRUE(window()->takeDamage().empty());

  // A shadow widens what a layer covers.
  parent->setHidden(false);
  window()->takeDamage();
  // The shadow's shape is set and its damage discarded first, so that what is measured afterwards
  // comes from the opacity alone.
  child->setShadowColor(Color::blackColor());
  child->setShadowRadius(2);
  child->setShadowOffset({0, 4});
  window()->takeDamage();
  child->setShadowOpacity(1);
  // The child is at (160, 120, 30, 40). Its shadow drops 4 and grows 5 on each side, giving (155,
  // 119, 40, 50), which already contains the layer itself.
  const Rect all = window()->damageBounds();
  // The blur reaches 2 x 2 + 1 points round the shadow, which sits 4 lower.
  EXPECT_EQ(all, makeRect(160 - 5, 120 + 4 - 5, 30 + 10, 40 + 10));
}

// The point (12, 12) is (2, 2) inside the card. That is about 39.6 from the corner circle's centre
// at (30, 30), beyond the radius of 30, so masking must cut it. The corner radius alone shapes the
// card's own background, not its sublayers.
TEST_F(LayerTest, RoundedMaskingClipsSublayersButNotTheBorder) {
  auto card = colored(makeRect(10, 10, 100, 100), 0xFF0000);
  card->setCornerRadius(30);
  card->addSublayer(colored(makeRect(0, 0, 100, 100), 0x0000FF));
  window()->layer()->addSublayer(card);
  EXPECT_EQ(colorAt(12, 12), 0x0000FFu) << "without masking the square sublayer shows";
  card->setMasksToBounds(true);
  card->setBorderWidth(4);
  card->setBorderColor(Color::colorWithHex(0x00FF00));
  retake();
  EXPECT_EQ(colorAt(12, 12), 0xFFFFFFu) << "the corner is cut";
  EXPECT_EQ(colorAt(60, 60), 0x0000FFu);
  // One point below the card's top edge, inside the 4-point border, where the blue sublayer would
  // show if it were drawn last.
  EXPECT_EQ(colorAt(60, 11), 0x00FF00u) << "the border lies on top";
}

TEST_F(LayerTest, OpacityShadowAndMaskApplyToTheWholePicture) {
  // Half-transparent: the red sublayer shows over white, not over its blue parent.
  auto faded = colored(makeRect(0, 0, 100, 100), 0x0000FF);
  faded->addSublayer(colored(makeRect(0, 0, 50, 100), 0xFF0000));
  // The layer and its sublayers are merged first and faded once: red at half over white is
  // 0xFF7F7F. Fading each separately would let the blue through and give about 0xBF3F7F.
  faded->setOpacity(0.5);
  window()->layer()->addSublayer(faded);
  EXPECT_TRUE(near(colorAt(25, 50), 0xFF7F7F)) << std::hex << colorAt(25, 50);
  EXPECT_TRUE(near(colorAt(75, 50), 0x7F7FFF)) << std::hex << colorAt(75, 50);

  // A hard shadow 10 points below.
  auto lifted = colored(makeRect(150, 0, 100, 50), 0xFFFFFF);
  lifted->setShadowColor(Color::blackColor());
  lifted->setShadowOpacity(1);
  // No blur gives the shadow a sharp edge. The layer spans y 0 to 50 and the shadow 10 to 60, so
  // 45 lies in both, 55 only in the shadow and 65 in neither.
  lifted->setShadowRadius(0);
  lifted->setShadowOffset({0, 10});
  window()->layer()->addSublayer(lifted);
  retake();
  EXPECT_EQ(colorAt(200, 55), 0x000000u) << "shadow";
  EXPECT_EQ(colorAt(200, 45), 0xFFFFFFu) << "the layer over its shadow";
  EXPECT_EQ(colorAt(200, 65), 0xFFFFFFu) << "below the shadow";

  // A mask over the left half.
  auto masked = colored(makeRect(0, 200, 100, 100), 0x00FF00);
  // The mask lets through what it covers; its black never shows, and the green comes out
  // unchanged. Its frame is in the masked layer's own coordinates.
  masked->setMask(colored(makeRect(0, 0, 50, 100), 0x000000));
  window()->layer()->addSublayer(masked);
  retake();
  EXPECT_EQ(colorAt(25, 250), 0x00FF00u);
  EXPECT_EQ(colorAt(75, 250), 0xFFFFFFu);
}

// A layer taller than the largest picture (a long review's card) is drawn
// all the same, its mask included: only the part that shows is worked on.
TEST_F(LayerTest, ALayerTallerThanAnyPictureDrawsAndKeepsItsMask) {
  const double tall = gfx::Image::kMaxDimension;  // points: twice the bound at scale 2
  auto bar = make<ProgressLayer>();
  // Starting at 100 - tall puts the bottom edge at y = 100, so only the last 100 points of the
  // layer reach into the window.
  bar->setFrame(makeRect(0, 100 - tall, 100, tall));
  window()->layer()->addSublayer(bar);
  ASSERT_TRUE(setValueForKey(*bar, Value(0.25), "progress"));
  auto masked = colored(makeRect(150, 100 - tall, 100, tall), 0x00FF00);
  masked->setMask(colored(makeRect(0, 0, 50, tall), 0x000000));
  // Barely below 1, so fading is exercised together with the mask, while the colour shifts by less
  // than one level and stays within the tolerance of near.
  masked->setOpacity(0.999);
  window()->layer()->addSublayer(masked);
  settle();
  EXPECT_EQ(colorAt(20, 50), 0x0000FFu) << "drawn";
  EXPECT_EQ(colorAt(40, 50), 0xFFFFFFu);
  EXPECT_TRUE(near(colorAt(175, 50), 0x00FF00)) << std::hex << colorAt(175, 50);
  EXPECT_EQ(colorAt(225, 50), 0xFFFFFFu) << "masked";
}

// A 20 x 10 picture in the top right of a 100 x 100 layer covers x 80 to 100 and y 0 to 10. The
// three points test inside, left of it and below it.
TEST_F(LayerTest, ContentsArePlacedByGravity) {
  auto picture = gfx::Image::imageWithColor_size(Color::colorWithHex(0xFF00FF), Size{20, 10}, 2);
  auto layer = Layer::layer();
  layer->setFrame(makeRect(0, 0, 100, 100));
  layer->setContents(picture);
  layer->setContentsGravity(ContentMode::TopRight);
  window()->layer()->addSublayer(layer);
  EXPECT_EQ(colorAt(90, 5), 0xFF00FFu);
  EXPECT_EQ(colorAt(70, 5), 0xFFFFFFu);
  EXPECT_EQ(colorAt(90, 15), 0xFFFFFFu);
}

// Without start and end points the colours run from top to bottom. The ends are sampled in the
// first and last rows, half a point in, where the blend has already begun, hence the tolerance.
TEST_F(LayerTest, GradientSpreadsItsColoursFromStartToEnd) {
  auto gradient = GradientLayer::layer();
  gradient->setFrame(makeRect(0, 0, 100, 200));
  gradient->setColors({Color::colorWithHex(0xFF0000), Color::colorWithHex(0x0000FF)});
  window()->layer()->addSublayer(gradient);
  EXPECT_TRUE(near(colorAt(50, 0.5), 0xFF0000, 4)) << std::hex << colorAt(50, 0.5);
  EXPECT_TRUE(near(colorAt(50, 100), 0x7F007F, 4)) << std::hex << colorAt(50, 100);
  EXPECT_TRUE(near(colorAt(50, 199.5), 0x0000FF, 4)) << std::hex << colorAt(50, 199.5);
  // Sideways, with a stop held: the first half stays red.
  gradient->setColors(
      {Color::colorWithHex(0xFF0000), Color::colorWithHex(0xFF0000), Color::colorWithHex(0x0000FF)});
  // One location for each colour: red at 0 and at 0.5 keeps x 0 to 50 pure, and the change to blue
  // is squeezed into the other half. That slope is four times as steep as the vertical one, so the
  // last check allows more.
  gradient->setLocations({0, 0.5, 1});
  // Start and end are fractions of the layer's size, so these run from the middle of the left edge
  // to the middle of the right.
  gradient->setStartPoint({0, 0.5});
  gradient->setEndPoint({1, 0.5});
  retake();
  EXPECT_EQ(colorAt(40, 100), 0xFF0000u);
  EXPECT_TRUE(near(colorAt(99.5, 100), 0x0000FF, 6)) << std::hex << colorAt(99.5, 100);
  EXPECT_EQ(gradient->backingStore(), nullptr) << "drawn straight, never stored";
}

}  // namespace
}  // namespace pf::ui

namespace pf::ui {
namespace {

// The tile has a single colour, so the check holds wherever the pattern's origin falls.
TEST_F(LayerTest, APatternColourShowsItsPicture) {
  auto tile = gfx::Image::imageWithColor_size(Color::colorWithHex(0x26a095), {4, 4});
  auto layer = Layer::layer();
  layer->setFrame(makeRect(10, 10, 40, 40));
  layer->setBackgroundColor(Color::colorWithPatternImage(tile));
  window()->layer()->addSublayer(layer);
  EXPECT_TRUE(near(colorAt(30, 30), 0x26a095)) << std::hex << colorAt(30, 30);
  EXPECT_TRUE(near(colorAt(60, 60), 0xffffff)) << "only inside the layer";
}

}  // namespace
}  // namespace pf::ui
