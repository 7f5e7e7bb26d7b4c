// The avatar mask: a circle left open in a painted rectangle.
#include "ui/qv_book_reviews_circle_mask.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/qv_utility.h"
#include "platform/gfx/context.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/image_view.h"
#include "platform/ui/render.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;

class QVBookReviewsCircleMaskTest : public pf::testing::UiTest {};

TEST_F(QVBookReviewsCircleMaskTest, TheCircleIsInscribedLessHalfAPoint) {
  // 40 x 30: radius 14.5 about (20, 15); everything else of the 40 points
  // is painted, the sides beside the circle too.
  const auto path = QVBookReviewsCircleMask::maskPathForRect(makeRect(0, 0, 40, 30));
  EXPECT_TRUE(path->usesEvenOddFillRule());
  struct Case {
    pf::Point p;
    bool painted;
  };
  const Case cases[] = {
      {{20, 15}, false},    {{20 + 14.3, 15}, false}, {{20 - 14.3, 15}, false}, {{20, 15 - 14.3}, false},
      {{20, 15 + 14.3}, false}, {{20 + 14.8, 15}, true}, {{20 - 14.8, 15}, true}, {{20, 0.3}, true},
      {{20, 29.7}, true},   {{1, 15}, true},          {{39, 15}, true},         {{0.5, 0.5}, true},
      {{39.5, 29.5}, true}, {{20 + 10.5, 15 - 10.5}, true}, {{20 + 10, 15 - 10}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(path->containsPoint(c.p), c.painted) << c.p.x << "," << c.p.y;

  auto mask = QVBookReviewsCircleMask::viewWithFrame(makeRect(0, 0, 40, 30));
  ASSERT_TRUE(mask->iBGColor());
  EXPECT_EQ(mask->iBGColor()->description(), Color::whiteColor()->description());
  EXPECT_FALSE(mask->iBorderColor());
  EXPECT_FALSE(mask->isUserInteractionEnabled());
}

// A made-up photograph: sky, sun and a field, so the circle's edge shows.
pf::Ref<pf::gfx::Image> photo(double side) {
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({side, side}, true, 2);
  context->setFillColor(Color::colorWithHex(0x3a7bd5));
  context->fillRect(makeRect(0, 0, side, side * 0.6));
  context->setFillColor(Color::colorWithHex(0x4caf50));
  context->fillRect(makeRect(0, side * 0.6, side, side * 0.4));
  context->setFillColor(Color::colorWithHex(0xffd54f));
  context->fillEllipseInRect(makeRect(side * 0.55, side * 0.15, side * 0.25, side * 0.25));
  return context->image();
}

TEST_F(QVBookReviewsCircleMaskTest, MasksOverPictures) {
  auto stage = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, 90));
  stage->setBackgroundColor(Color::whiteColor());
  window()->addSubview(stage);
  struct Case {
    pf::Rect frame;
    pf::Ref<pf::gfx::Image> picture;
    uint32_t outside;  // the mask's colour (the stage's where it is white)
    uint32_t border;   // 0: none
  };
  const Case cases[] = {
      {makeRect(10, 25, 40, 40), QVDefaultAvatarImage(0), 0xffffff, 0},
      {makeRect(60, 25, 40, 40), QVDefaultAvatarImage(1), 0xffffff, 0},
      {makeRect(110, 25, 40, 40), QVDefaultAvatarImage(2), 0xebebeb, 0},
      {makeRect(160, 10, 70, 70), photo(70), 0xebebeb, 0},
      {makeRect(240, 10, 70, 70), photo(70), 0xffffff, 0x3eaf9a},
  };
  for (const auto& c : cases) {
    auto picture = pf::ui::ImageView::imageViewWithImage(c.picture);
    picture->setFrame(c.frame);
    stage->addSubview(picture);
    auto mask = QVBookReviewsCircleMask::viewWithFrame(c.frame);
    mask->setIBGColor(Color::colorWithHex(c.outside));
    if (c.border != 0) mask->setIBorderColor(Color::colorWithHex(c.border));
    stage->addSubview(mask);
  }
  EXPECT_FALSE(saveSnapshot(*stage, "masks").empty());
  auto image = pf::ui::snapshot(*stage);
  ASSERT_TRUE(image);
  for (const auto& c : cases) {
    const pf::Rect f = c.frame;
    // The corners take the mask's colour, the middle shows the picture.
    const pf::Rect corner = makeRect(f.minX() + 1, f.minY() + 1, 2, 2);
    EXPECT_EQ(qv_picture::pixelsNear(image, corner, c.outside, 6), 16u) << pf::describe(f);
    // Inside the circle, left of the middle (beside an avatar's white
    // figure), the picture shows.
    const pf::Rect inside = makeRect(f.minX() + f.width() * 0.2 - 2, f.minY() + f.height() / 2 - 2, 4, 4);
    EXPECT_EQ(qv_picture::pixelsNear(image, inside, c.outside, 6), 0u) << pf::describe(f);
    // Just inside the circle, level with its centre, the picture shows; the
    // outline, when there is one, runs along the circle.
    const double r = f.width() / 2 - 0.5;
    const pf::Rect rim = makeRect(f.minX() + f.width() / 2 + r - 1, f.minY() + f.height() / 2 - 1, 1, 2);
    if (c.border != 0) {
      EXPECT_GT(qv_picture::pixelsNear(image, rim, c.border, 60), 0u) << pf::describe(f);
    }
  }
}

}  // namespace
