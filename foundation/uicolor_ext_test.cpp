/*
 * Checks colour building by packing each result back into one number and comparing it with the
 * expected one. The way back goes through UIColor_HexValue, so a fault in either direction shows
 * here. Pattern colours need a picture in the bundle and therefore run on the foundation fixture.
 */
#include "foundation/uicolor_ext.h"

#include <gtest/gtest.h>

#include "foundation/foundation_test_support.h"
#include "foundation/uicolor_hex_value.h"
#include "platform/gfx/image.h"

namespace {

// 0xAARRGGBB of a colour, for comparing.
uint32_t argbOf(const pf::Ref<pf::gfx::Color>& color) {
  // Turns the number right by one byte, moving alpha from the low end to the top: 0x336699FF
  // becomes 0xFF336699.
  const uint32_t rgba = UIColor_HexValue::hexRGBAValue(color);
  return (rgba >> 8) | (rgba << 24);
}

TEST(UIColorExtTest, ARGBTextsAndNumbers) {
  struct Case {
    const char* text;
    uint32_t argb;
  };
  const Case cases[] = {
      {"FF336699", 0xFF336699},
      {"336699", 0x00336699},  // alpha first: six digits are fully transparent
      {"ff336699", 0xFF336699},
      {"0xFF336699", 0xFF336699},
      {"0XFF336699", 0xFF336699},
      {"#FF336699", 0},          // reading stops at '#': transparent black
      {"FF3366zz", 0x00FF3366},  // stops at the first non-digit
      {"0x", 0},
      {"", 0},
      {"1FF336699", 0xFF336699},  // only the low 32 bits count
  };
  for (const Case& c : cases) {
    const auto color = UIColor_Ext::colorWithARGBNSString(c.text);
    // An empty or digitless text must still give a colour, transparent black; null is kept for
    // refused input.
    ASSERT_NE(color, nullptr) << c.text;
    EXPECT_EQ(argbOf(color), c.argb) << c.text;
  }
  EXPECT_EQ(UIColor_Ext::colorWithARGBCString(nullptr), nullptr);
  EXPECT_EQ(UIColor_Ext::colorWithARGBNSString("FF33669９"), nullptr);  // not ASCII

  EXPECT_EQ(argbOf(UIColor_Ext::colorWithARGB(0x80FF0000)), 0x80FF0000u);
  EXPECT_EQ(argbOf(UIColor_Ext::colorWithARGB(0x7FFF112233LL)), 0xFF112233u);
  EXPECT_EQ(argbOf(UIColor_Ext::colorWithAlpha_Red_green_blue(255, 0x33, 0x66, 0x99)), 0xFF336699u);
  // 300 / 255 and 1000 / 255 are above 1 and must come back as 0xFF without touching the
  // neighbouring bytes.
  EXPECT_EQ(argbOf(UIColor_Ext::colorWithAlpha_Red_green_blue(300, 0, 0, 1000)), 0xFF0000FFu);
  const auto random = UIColor_Ext::randomColor();
  ASSERT_NE(random, nullptr);
  // The other components are random, so alpha is the one value that can be checked.
  EXPECT_EQ(random->alpha(), 1.0);
}

using UIColorExtBundleTest = foundation_test::FoundationTest;

TEST_F(UIColorExtBundleTest, PatternColoursComeFromTheBundlesPictures) {
  bundleFile("tile.png", foundation_test::solidPNG(2, 2, 0xFF00FF00));
  const auto pattern = UIColor_Ext::colorWithImageName("tile");
  ASSERT_NE(pattern, nullptr);
  ASSERT_NE(pattern->patternImage(), nullptr);
  // Reading a pixel proves that the pattern carries the bundled picture, found without its
  // extension.
  EXPECT_EQ(pattern->patternImage()->pixelAt(1, 1), 0xFF00FF00u);
  EXPECT_EQ(UIColor_Ext::colorWithImageName("missing"), nullptr);
}

}  // namespace
