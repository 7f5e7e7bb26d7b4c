#include "ui/qv_color_contrast.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Luminances worked out by hand from the sRGB formula, to six places.
struct LuminanceCase {
  uint32_t rgb;
  double luminance;
};

constexpr LuminanceCase kLuminances[] = {
    {0xffffff, 1.0},
    {0x000000, 0.0},
    {0x808080, 0.215861},  // a mid grey: far below half, the eye's curve
    {0x2eb6aa, 0.369390},  // the brand's teal
    {0x1e766e, 0.143587},  // its shade for text
    {0x0a0a0a, 0.003035},  // the last byte on the straight part of the curve
    {0x0b0b0b, 0.003347},  // the first on the bent part
    {0xff0000, 0.2126},    // each channel by its own weight
    {0x00ff00, 0.7152},
    {0x0000ff, 0.0722},
};

TEST(QVColorContrastTest, RelativeLuminanceOfEachFormOfAColour) {
  for (const auto& c : kLuminances) {
    SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
    const double r = ((c.rgb >> 16) & 0xFF) / 255.0, g = ((c.rgb >> 8) & 0xFF) / 255.0, b = (c.rgb & 0xFF) / 255.0;
    EXPECT_NEAR(QVRelativeLuminance(r, g, b), c.luminance, 1e-6);
    EXPECT_NEAR(QVRelativeLuminance(*pf::gfx::Color::colorWithHex(c.rgb, 0.3)), c.luminance, 1e-6);
    EXPECT_NEAR(QVRelativeLuminanceOfPixel(0xff000000 | c.rgb), c.luminance, 1e-6);
    EXPECT_NEAR(QVRelativeLuminanceOfPixel(0x40000000 | c.rgb), c.luminance, 1e-6) << "alpha is not looked at";
  }
}

TEST(QVColorContrastTest, ContrastRatioInEitherOrder) {
  struct Case {
    uint32_t ink, ground;
    double ratio;
  };
  const Case cases[] = {
      {0x000000, 0xffffff, 21},         {0xffffff, 0xffffff, 1},
      {0x2eb6aa, 0xffffff, 2.503635},  // the teal as it is, too faint for text
      {0x1e766e, 0xffffff, 5.423925},  {0x808080, 0x000000, 5.317210},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ink << " on " << c.ground);
    const double ink = QVRelativeLuminanceOfPixel(c.ink), ground = QVRelativeLuminanceOfPixel(c.ground);
    EXPECT_NEAR(QVContrastRatio(ink, ground), c.ratio, 1e-5);
    EXPECT_NEAR(QVContrastRatio(ground, ink), c.ratio, 1e-5);
  }
}

}  // namespace
