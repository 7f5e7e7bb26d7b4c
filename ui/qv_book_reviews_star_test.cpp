// The rating row: tenths shown, the maximum kept, touches turned into whole
// stars.
#include "ui/qv_book_reviews_star.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/context.h"
#include "platform/testing/ui_test.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;

// A plain opaque square: the filled part of a partial star is then exactly
// the left `fraction` of the picture.
pf::Ref<pf::gfx::Image> square(uint32_t rgb) {
  // At scale 2 the 12 points give 24 pixels a side.
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({12, 12}, false, 2);
  context->setFillColor(Color::colorWithHex(rgb));
  context->fillRect(makeRect(0, 0, 12, 12));
  return context->image();
}

class QVBookReviewsStarTest : public pf::testing::UiTest {
 protected:
  // The images are set before the layout because layoutSubviews hands them to the star views and
  // their setters ask for no new layout. Each is a separate object, so a test can tell by pointer
  // which one a star shows. The view is as high as a star, so star i sits at x = 13 * i, y = 0.
  pf::Ref<QVBookReviewsStar> starRow(float rating) {
    auto star = QVBookReviewsStar::starWithFrame(makeRect(0, 0, 65, 12));
    star->setIDefaultImage(square(0xcccccc));
    star->setISelectedImage(square(0x00ff00));
    star->setIMaskDefaultImage(square(0x000000));
    star->setICurrentStarCount(rating);
    star->layoutIfNeeded();
    return star;
  }
};

TEST_F(QVBookReviewsStarTest, Defaults) {
  auto star = QVBookReviewsStar::starWithFrame(makeRect(0, 0, 65, 12));
  EXPECT_EQ(star->iMaxStarCount(), 5u);
  EXPECT_EQ(star->iCurrentStarCount(), 0);
  ASSERT_EQ(star->stars().size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(star->stars()[i]->tag(), static_cast<int64_t>(i));
  EXPECT_EQ(star->iStarSize().width, 12);
  EXPECT_EQ(star->iStarSize().height, 12);
  EXPECT_EQ(star->iColumnSpace(), 1);
  EXPECT_EQ(star->iAlignment(), 0u);
  // The first setCanTouch(true) makes the recognizers, so both are still null here.
  EXPECT_FALSE(star->canTouch());
  EXPECT_FALSE(star->panGesture());
  EXPECT_FALSE(star->tapGesture());
  // The partly filled star lies above every star view.
  EXPECT_EQ(star->subviews().back().get(), star->radiotStarImageView().get());
}

// 3.75 is 37 tenths, cut and not rounded, so it shows like 3.7. Infinite, negative and NaN ratings
// are brought to 0 or 5 by the setter before the layout, so none of them leaves a partial star.
TEST_F(QVBookReviewsStarTest, ShowsWholeStarsAndTenths) {
  struct Case {
    float rating;
    int whole;
    double tenth;  // 0: no partial star
  } const cases[] = {{3.7f, 3, 0.7}, {3.75f, 3, 0.7}, {4.0f, 4, 0}, {0, 0, 0}, {2.5f, 2, 0.5}, {5, 5, 0}, {0.1f, 0, 0.1},
                     {-HUGE_VALF, 0, 0}, {HUGE_VALF, 5, 0}, {NAN, 0, 0}, {-2.5f, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rating);
    auto star = starRow(c.rating);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(star->stars()[i]->frame(), makeRect(i * 13.0, 0, 12, 12));
      EXPECT_EQ(star->stars()[i]->image().get(),
                (i < c.whole ? star->iSelectedImage() : star->iDefaultImage()).get());
    }
    const auto& partial = star->radiotStarImageView();
    if (c.tenth == 0) {
      EXPECT_FALSE(partial->image());
      EXPECT_EQ(partial->frame(), pf::Rect{});
      continue;
    }
    EXPECT_EQ(partial->frame(), makeRect(c.whole * 13.0, 0, 12, 12));
    const auto image = partial->image();
    ASSERT_TRUE(image);
    // Red up to the tenth, not beyond it.
    const double w = image->pixelWidth();
    const int h = image->pixelHeight() / 2;
    // In a picture 24 pixels wide, 0.7 ends at 16.8, cut to 16, so columns 14 and 18 are read,
    // both clear of the edge itself. At 0.1 the left one is already column 0, so the margin of 2
    // has no room to grow.
    EXPECT_EQ(image->pixelAt(static_cast<int>(w * c.tenth) - 2, h) & 0xFFFFFF, 0xff5a55u);
    EXPECT_NE(image->pixelAt(static_cast<int>(w * c.tenth) + 2, h) & 0xFFFFFF, 0xff5a55u);
  }
}

TEST_F(QVBookReviewsStarTest, RatingIsKeptWithinTheMaximumWithoutLayout) {
  auto star = starRow(1);
  star->setICurrentStarCount(7);
  EXPECT_EQ(star->iCurrentStarCount(), 5);
  // Only a layout shows it.
  EXPECT_EQ(star->stars()[1]->image().get(), star->iDefaultImage().get());
  // The setter only stores the rating, so the test has to ask for the layout.
  star->setNeedsLayout();
  star->layoutIfNeeded();
  EXPECT_EQ(star->stars()[4]->image().get(), star->iSelectedImage().get());
}

TEST_F(QVBookReviewsStarTest, MaximumAddsAndRemovesStarViews) {
  auto star = starRow(0);
  star->setIMaxStarCount(3);
  ASSERT_EQ(star->stars().size(), 3u);
  EXPECT_EQ(star->subviews().size(), 4u);
  // Stars are removed from the end, so the third survives both changes and must be the same object
  // afterwards.
  const auto kept = star->stars()[2];
  star->setIMaxStarCount(5);
  ASSERT_EQ(star->stars().size(), 5u);
  EXPECT_EQ(star->stars()[2].get(), kept.get());
  EXPECT_EQ(star->stars()[4]->tag(), 4);
  EXPECT_EQ(star->subviews().size(), 6u);
  EXPECT_EQ(star->subviews().back().get(), star->radiotStarImageView().get());
}

TEST_F(QVBookReviewsStarTest, ZeroSizeLaysNothingOut) {
  // One frame for each half of the size check in layoutSubviews. At 3.5 a layout that went ahead
  // would set frames and pictures.
  for (auto frame : {makeRect(0, 0, 0, 12), makeRect(0, 0, 65, 0)}) {
    auto star = QVBookReviewsStar::starWithFrame(frame);
    star->setICurrentStarCount(3.5f);
    star->layoutIfNeeded();
    for (const auto& s : star->stars()) {
      EXPECT_EQ(s->frame(), pf::Rect{});
      EXPECT_FALSE(s->image());
    }
  }
}

TEST_F(QVBookReviewsStarTest, TouchCountsAStarPastThreeTenthsOfItsPitch) {
  auto star = QVBookReviewsStar::starWithFrame(makeRect(0, 0, 200, 30));
  star->setIStarSize({23, 23});
  star->setIColumnSpace(10);
  struct Case {
    double x;
    float minimum;
    float rating;
  } const cases[] = {
      {9, 0, 0}, {9, 1, 1}, {10, 0, 1}, {42, 0, 1}, {43, 0, 2}, {-50, 1.9f, 1}, {-50, 0, 0}, {1000, 0, 5}, {160, 0, 5},
  };
  for (const auto& c : cases) {
    star->setIMinStarCount(c.minimum);
    EXPECT_EQ(star->starCountAtX(c.x), c.rating) << c.x << " min " << c.minimum;
  }
  // Centred and right-aligned rows count from where their first star starts.
  star->setIMinStarCount(0);
  star->setIAlignment(1);  // row 155 wide in 200: starts at 22.5
  EXPECT_EQ(star->starCountAtX(22.5 + 10), 1);
  EXPECT_EQ(star->starCountAtX(22.5 + 9), 0);
  star->setIAlignment(2);  // starts at 45
  EXPECT_EQ(star->starCountAtX(45 + 43), 2);
}

TEST_F(QVBookReviewsStarTest, TapsAndDragsSetTheRatingWithinBounds) {
  auto star = QVBookReviewsStar::starWithFrame(makeRect(10, 100, 200, 30));
  star->setIStarSize({23, 23});
  star->setIColumnSpace(10);
  star->setIMinStarCount(1);
  window()->addSubview(star);
  star->setCanTouch(true);
  ASSERT_TRUE(star->tapGesture());
  ASSERT_TRUE(star->panGesture());
  EXPECT_EQ(star->gestureRecognizers().size(), 2u);

  // The view starts at x = 10 in the window, so this is 43 in the view: 13 tenths of a pitch, two
  // stars. The test asks for no layout afterwards because touchAtX has done it.
  tap({10 + 43, 115});
  EXPECT_EQ(star->iCurrentStarCount(), 2);
  EXPECT_EQ(star->stars()[1]->image().get(), star->iSelectedImage().get());
  // Dragged past the left edge of the row: the minimum; past the right: the maximum.
  pan({10 + 100, 115}, {0, 115});
  // The drag ended at -10 in the view, which gives 0 before the minimum of 1 applies.
  EXPECT_EQ(star->iCurrentStarCount(), 1);
  // Ends at 290 in the view, 87 tenths, which would make 9 stars and is cut to 5.
  pan({10 + 20, 115}, {300, 115});
  EXPECT_EQ(star->iCurrentStarCount(), 5);

  // Off: the recognizers are detached and kept for the next time.
  const auto tapRecognizer = star->tapGesture();
  star->setCanTouch(false);
  EXPECT_TRUE(star->gestureRecognizers().empty());
  // The same tap sets 1 once touch is back on, so an unchanged 5 shows that nothing was listening.
  tap({10 + 10, 115});
  EXPECT_EQ(star->iCurrentStarCount(), 5);
  star->setCanTouch(true);
  EXPECT_EQ(star->tapGesture().get(), tapRecognizer.get());
  tap({10 + 10, 115});
  EXPECT_EQ(star->iCurrentStarCount(), 1);
}

}  // namespace
