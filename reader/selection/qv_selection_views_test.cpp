/*
 * Renders the selection mask, the selection handles and the loupe on a white 200 x 200 view, takes
 * snapshots of that view and checks single pixels by colour. Each test adds what it examines to a
 * fresh paper view and samples points picked to lie inside or outside a shape. The loupe is the
 * exception to this fresh start: it is one shared instance that outlives its test, so that test
 * has to detach it at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "reader/pages/selection_mask_view.h"
#include "reader/selection/qv_tag_view.h"

namespace {

using pf::Point;
using pf::Ref;
using pf::makeRect;

// The pixel at a point of a snapshot, whatever the screen's scale.
uint32_t pixel(const Ref<pf::gfx::Image>& image, const pf::ui::View& view, Point p) {
  // The factor comes from the width alone and serves y as well. A snapshot 400 pixels wide of the
  // 200-point paper gives 2, so point (30, 20) reads pixel (60, 40).
  const double scale = image->pixelWidth() / view.bounds().width();
  return image->pixelAt(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale));
}
// Channels are read as 0xAARRGGBB. The limits accept opaque red and also a translucent red over
// white; plain white fails because its green and blue are 255.
bool redOver(uint32_t argb) {
  const int r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
  return r > 200 && g < 200 && b < 200;
}
// The alpha byte is masked off, so only the colour has to match.
bool white(uint32_t argb) { return (argb & 0xffffff) == 0xffffff; }

class SelectionViewsTest : public pf::testing::UiTest {
 protected:
  // The opaque white backing makes a spot where nothing was drawn read as exact white.
  Ref<pf::ui::View> paper() {
    auto v = pf::ui::View::viewWithFrame(makeRect(0, 0, 200, 200));
    v->setBackgroundColor(pf::gfx::Color::whiteColor());
    window()->addSubview(v);
    return v;
  }
};

TEST_F(SelectionViewsTest, MaskFillsTheSelectionAndUnderlinesOnlyWithStoredMarks) {
  auto base = paper();
  auto mask = pf::make<SelectionMaskView>(&pf::ui::View::initWithFrame, base->bounds());
  mask->setBackgroundColor(pf::gfx::Color::clearColor());
  base->addSubview(mask);
  // The rectangles cover x 10 to 60, y 10 to 30 and x 10 to 40, y 40 to 60. The white sample at
  // (50, 50) is therefore below the first and to the right of the second.
  mask->setSelectedRects({makeRect(10, 10, 50, 20), makeRect(10, 40, 30, 20)});
  auto active = pf::gfx::BezierPath::bezierPath();
  active->moveToPoint(Point{10, 150});
  active->addLineToPoint(Point{190, 150});
  mask->setActiveUnderLinePath(active);
  mask->setNeedsDisplay();

  auto shot = pf::ui::snapshot(*base);
  EXPECT_TRUE(redOver(pixel(shot, *base, {30, 20})));
  EXPECT_TRUE(redOver(pixel(shot, *base, {20, 50})));
  EXPECT_TRUE(white(pixel(shot, *base, {50, 50}))) << "between the rectangles";
  EXPECT_TRUE(white(pixel(shot, *base, {100, 150}))) << "no stored marks: no underline at all";
  // Translucent: the paper shows through the highlight.
  EXPECT_GT(pixel(shot, *base, {30, 20}) & 0xff, 0x80u);

  // This path is empty, yet having one stored is enough for the active line through (100, 150) to
  // appear.
  mask->setUnderLinePath(pf::gfx::BezierPath::bezierPath());
  mask->setNeedsDisplay();
  shot = pf::ui::snapshot(*base);
  EXPECT_TRUE(redOver(pixel(shot, *base, {100, 150})));

  // Forgetting without a redraw leaves the picture until the next one.
  mask->clearMask(false);
  EXPECT_TRUE(mask->selectedRects().empty());
  EXPECT_TRUE(redOver(pixel(pf::ui::snapshot(*base), *base, {30, 20})));
  mask->clearMask(true);
  EXPECT_TRUE(white(pixel(pf::ui::snapshot(*base), *base, {30, 20})));
}

TEST_F(SelectionViewsTest, HandlesDrawTheirDiscAtTheirOwnEnd) {
  struct Case {
    int32_t type;
    Point disc, bar, empty;
  };
  // A 20 x 33 handle with a 30-point bar.
  const std::vector<Case> cases = {
      {0, {17, 3}, {17, 25}, {5, 3}},
      {1, {3, 30}, {3, 5}, {17, 30}},
      {2, {17, 3}, {3, 5}, {10, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto base = paper();
    auto tag = QVTagView::tagViewWithType(c.type);
    tag->setFrame(makeRect(50, 50, 20, 33));
    tag->setTagHeight(30);
    tag->setTagColor(pf::gfx::Color::colorWithRed_green_blue_alpha(1, 23 / 255.0, 23 / 255.0, 1));
    base->addSubview(tag);
    auto shot = pf::ui::snapshot(*base);
    const Point o{50, 50};
    const bool drawn = c.type == 0 || c.type == 1;
    // Types 0 and 1 must be red at both sample points. For type 2 the same checks demand the
    // opposite, so a handle of an unknown type has to leave the paper untouched.
    EXPECT_EQ(redOver(pixel(shot, *base, {o.x + c.disc.x, o.y + c.disc.y})), drawn);
    EXPECT_EQ(redOver(pixel(shot, *base, {o.x + c.bar.x, o.y + c.bar.y})), drawn);
    EXPECT_TRUE(white(pixel(shot, *base, {o.x + c.empty.x, o.y + c.empty.y})));
    // The window is kept for the whole test, so this case's paper comes off before the next one is
    // added.
    base->removeFromSuperview();
  }
}

TEST_F(SelectionViewsTest, LoupeFloatsAboveTheFingerAndMagnifiesIt) {
  auto base = paper();
  // Centred on (100, 120), the point the finger is put on for the snapshot below.
  auto dot = pf::ui::View::viewWithFrame(makeRect(98, 118, 4, 4));
  dot->setBackgroundColor(pf::gfx::Color::blackColor());
  base->addSubview(dot);
  auto& loupe = Loupe::loupeWithView(base);
  EXPECT_EQ(loupe, Loupe::loupe());
  EXPECT_FLOAT_EQ(loupe->scaleFactor(), 1.4f);
  EXPECT_EQ(loupe->bounds().size, (pf::Size{80, 80}));
  base->addSubview(loupe);

  struct Case {
    Point finger;
    Point centre;
  };
  // The last finger sits exactly on the limit: 110 - 80 - 20 is 10, where the formula and the
  // floor agree.
  const std::vector<Case> cases = {
      {{100, 190}, {100, 90}},  // 80 + 20 above the finger
      {{60, 30}, {60, 10}},     // never higher than 10 points from the top
      {{60, 110}, {60, 10}},
  };
  for (const auto& c : cases) {
    loupe->updateWithPoint(c.finger);
    EXPECT_EQ(loupe->center(), c.centre);
    EXPECT_EQ(loupe->focusPoint(), c.finger);
  }

  // The 4-point dot under the finger shows at the loupe's middle, 1.4 times
  // larger (5.6 points): 2 points off the middle is still black.
  loupe->updateWithPoint(Point{100, 120});
  auto shot = pf::ui::snapshot(*base);
  saveSnapshot(*base, "loupe");
  // The centre is now (100, 20), which puts the loupe's lower edge at y 60. The real dot lies at y
  // 118 to 122, so black at the middle comes from the magnified drawing.
  const Point mid = loupe->center();
  EXPECT_EQ(pixel(shot, *base, mid) & 0xffffff, 0u);
  EXPECT_EQ(pixel(shot, *base, {mid.x + 2, mid.y}) & 0xffffff, 0u);
  // Enlarged, the dot reaches 2.8 points from the middle, so 5 points away is paper again.
  EXPECT_TRUE(white(pixel(shot, *base, {mid.x + 5, mid.y})));
  loupe->removeFromSuperview();
  // The shared loupe holds a reference to this test's paper, which would otherwise stay alive
  // after the test.
  loupe->setMagnificatedView(nullptr);
}

}  // namespace
