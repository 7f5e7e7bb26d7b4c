// The base-font-size rule and the geometry setters of the page style.
#include "engine/document/page_style.h"

#include <gtest/gtest.h>

namespace {

TEST(PageStyleTest, FontSizeRule) {
  struct Case {
    int width;
    double side;
    int chars;
    double size;
    double adjustedSide;
  } cases[] = {
      {480, 10, 15, 31, 7.5},   // widened: 465 / 15
      {320, 20, 10, 28, 20},    // exact
      {300, 4, 7, 42, 3.0},     // widened by (7 - 5) / 2 on each side
      {300, 10, 7, 40, 10.0},   // exact
      {300, 10, 13, 22, 7.0},   // widened: r = 7 > 5, and 10 - 6 >= 0
      {300, 10, 11, 25, 12.5},  // narrowed: r = 5 <= 10 / 2
      {100, 0, 7, 14, 1.0},     // no margin to give: narrowed
      // Degenerate geometry never divides by 0 nor yields a size below 1.
      {480, 10, 0, 460, 10},
      {480, 10, -3, 460, 10},
      {480, 10, 1000, 1, 10},
      {20, 10, 15, 1, 10},
      {20, 30, 15, 1, 30},
  };
  for (const Case& c : cases) {
    PageStyle style;
    style.setPageWidth(c.width);
    style.setMarginSide(c.side);
    style.setCharsPerLine(c.chars);
    EXPECT_DOUBLE_EQ(style.fontSize(), c.size) << c.width << "/" << c.side << "/" << c.chars;
    EXPECT_DOUBLE_EQ(style.marginSide(), c.adjustedSide)
        << c.width << "/" << c.side << "/" << c.chars;
    EXPECT_FALSE(style.changed());
  }
}

TEST(PageStyleTest, DefaultsGiveTheWorkedExample) {
  PageStyle style;
  EXPECT_DOUBLE_EQ(style.fontSize(), 31.0);
  EXPECT_DOUBLE_EQ(style.marginSide(), 7.5);
  EXPECT_EQ(style.contentWidth(), 465);
  // Asking again answers the cache without touching the margin.
  EXPECT_DOUBLE_EQ(style.fontSize(), 31.0);
  EXPECT_DOUBLE_EQ(style.marginSide(), 7.5);
}

// Repeated geometry changes start from the margin the caller asked for, so
// the adjusted margin never drifts.
TEST(PageStyleTest, MarginDoesNotDrift) {
  PageStyle style;
  style.setMarginSide(10);
  EXPECT_DOUBLE_EQ(style.fontSize(), 31.0);
  for (int i = 0; i < 20; ++i) {
    // Computed from the adjusted 7.5 the 490 page would give 32 with a 5.0
    // margin, and back at 480 the margin would end at 12.5.
    style.setPageWidth(490);
    EXPECT_TRUE(style.changed());
    EXPECT_DOUBLE_EQ(style.fontSize(), 31.0);
    EXPECT_DOUBLE_EQ(style.marginSide(), 12.5);
    style.setPageWidth(480);
    EXPECT_DOUBLE_EQ(style.fontSize(), 31.0);
    EXPECT_DOUBLE_EQ(style.marginSide(), 7.5);
  }
  // The kernels hand the same margin again after every change: no churn.
  style.setMarginSide(10);
  EXPECT_FALSE(style.changed());
  EXPECT_DOUBLE_EQ(style.requestedMarginSide(), 10.0);

  style.setPageWidth(320);
  style.setMarginSide(20);
  style.setCharsPerLine(10);
  EXPECT_DOUBLE_EQ(style.marginSide(), 20.0);  // the asked-for margin until recomputed
  EXPECT_DOUBLE_EQ(style.fontSize(), 28.0);
  EXPECT_DOUBLE_EQ(style.marginSide(), 20.0);
}

TEST(PageStyleTest, SettersMarkChangesOnlyWhenValuesDiffer) {
  PageStyle style;
  style.fontSize();
  style.setPageWidth(480);
  style.setPageHeight(800);
  style.setCharsPerLine(15);
  style.setMarginTop(10);
  style.setVerticalSpaceFactor(2.0);
  style.setColors(0x101010, 0xEEEEEE);
  EXPECT_FALSE(style.changed());
  EXPECT_DOUBLE_EQ(style.verticalSpaceFactor(), 2.0);
  EXPECT_EQ(style.backgroundColor(), 0x101010);
  EXPECT_EQ(style.textColor(), 0xEEEEEE);
  style.setMarginBottom(30);
  EXPECT_TRUE(style.changed());
  EXPECT_EQ(style.contentHeight(), 760);

  style.setCssPath("OEBPS/style.css");
  EXPECT_STREQ(style.cssPath(), "OEBPS/style.css");
}

}  // namespace
