#include "foundation/uiimage_categories.h"

#include <gtest/gtest.h>

#include "platform/gfx/context.h"

namespace {

using pf::gfx::Color;
using pf::gfx::Image;

constexpr uint32_t kRed = 0xFFFF0000;

// The rows (or columns) of `image` along the line through its middle whose
// pixel is not transparent, as [first, last]; {-1, -1} when none is.
std::pair<int, int> paintedSpan(const Image& image, bool vertical) {
  int first = -1, last = -1;
  const int n = vertical ? image.pixelHeight() : image.pixelWidth();
  for (int i = 0; i < n; ++i) {
    const uint32_t p = vertical ? image.pixelAt(image.pixelWidth() / 2, i)
                                : image.pixelAt(i, image.pixelHeight() / 2);
    if ((p >> 24) == 0)
      continue;
    if (first < 0)
      first = i;
    last = i;
  }
  return {first, last};
}

TEST(UIImageCategoriesTest, PureColourImagesFillTheirRectangle) {
  const auto full =
      UIImage_PDF::imageWithColor_imageSize(Color::colorWithHex(0xFF0000), pf::Size{4, 3});
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->scale(), 1);
  EXPECT_EQ(full->pixelWidth(), 4);
  EXPECT_EQ(full->pixelHeight(), 3);
  EXPECT_EQ(full->pixelAt(0, 0), kRed);
  EXPECT_EQ(full->pixelAt(3, 2), kRed);
  EXPECT_EQ(UIImage_PDF::imageWithColor_imageSize(Color::whiteColor(), pf::Size{0, 0}), nullptr);

  // The rectangle is filled at its own origin: an offset leaves the top
  // left of the image clear and pushes the rest of the fill off the image.
  const auto offset = UIImage_PureColor::imagePureColorWithRect_color(
      pf::Rect{{2, 1}, {4, 3}}, Color::colorWithHex(0xFF0000));
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(offset->pixelWidth(), 4);
  EXPECT_EQ(offset->pixelAt(1, 0), 0u);
  EXPECT_EQ(offset->pixelAt(0, 2), 0u);
  EXPECT_EQ(offset->pixelAt(2, 1), kRed);
  EXPECT_EQ(offset->pixelAt(3, 2), kRed);
}

TEST(UIImageCategoriesTest, ScalingKeepsProportionsAndCentresWithTruncatedOffsets) {
  struct Case {
    const char* name;
    pf::Size source;  // points
    double scale;
    pf::Size target;
    std::pair<int, int> rows, columns;
  };
  const Case cases[] = {
      // 100 x 50 into 50 x 50: drawn 50 x 25 at y = 12 (12.5 cut).
      {"wide", {100, 50}, 1, {50, 50}, {12, 36}, {0, 49}},
      {"tall", {50, 100}, 1, {50, 50}, {0, 49}, {12, 36}},
      // The picture's pixels count, not its points.
      {"double scale", {50, 25}, 2, {50, 50}, {12, 36}, {0, 49}},
      {"enlarged", {10, 5}, 1, {40, 40}, {10, 29}, {0, 39}},
  };
  for (const Case& c : cases) {
    const auto source =
        Image::imageWithColor_size(Color::colorWithHex(0xFF0000), c.source, c.scale);
    const auto scaled = UIImage_Scale::scaleToSize(source, c.target);
    ASSERT_NE(scaled, nullptr) << c.name;
    EXPECT_EQ(scaled->scale(), 1) << c.name;
    EXPECT_EQ(scaled->pixelWidth(), c.target.width) << c.name;
    EXPECT_EQ(paintedSpan(*scaled, true), c.rows) << c.name;
    EXPECT_EQ(paintedSpan(*scaled, false), c.columns) << c.name;
  }
  EXPECT_EQ(UIImage_Scale::scaleToSize(nullptr, pf::Size{5, 5}), nullptr);
  EXPECT_EQ(UIImage_Scale::scaleToSize(
                Image::imageWithColor_size(Color::whiteColor(), pf::Size{2, 2}), pf::Size{0, 5}),
            nullptr);
}

}  // namespace
