/*
 * Checks the conversion from colours back to numbers. The first test runs all byte values through
 * the round trip, and the two tables then cover fractions, clamping, alpha, pattern colours and
 * null. Colours are built directly with the platform's constructors, so the expected numbers do
 * not depend on the project's own text parsing.
 */
#include "foundation/uicolor_hex_value.h"

#include <gtest/gtest.h>

#include "platform/gfx/image.h"

namespace {

using pf::gfx::Color;

TEST(UIColorHexValueTest, HexColoursGiveTheirBytesBack) {
  // Every byte in every position, including those whose byte/255*255 lands a
  // hair below the whole number.
  for (uint32_t byte = 0; byte < 256; ++byte) {
    for (int shift : {16, 8, 0}) {
      const uint32_t hex = byte << shift;
      const auto color = Color::colorWithHex(hex);
      // ASSERT ends the test at the first mismatch, where EXPECT could report up to 768 of them.
      ASSERT_EQ(UIColor_HexValue::hexRGBValue(color), hex) << std::hex << hex;
    }
    // Multiplying by 0x010101 copies the byte into all three components, 0x7F becoming 0x7F7F7F,
    // so one colour serves the three accessors.
    const auto grey = Color::colorWithHex(byte * 0x010101u);
    // The cast truncates, so an accessor that returned anything below the byte would fail here.
    ASSERT_EQ(static_cast<uint32_t>(UIColor_HexValue::redValue(grey)), byte);
    ASSERT_EQ(static_cast<uint32_t>(UIColor_HexValue::greenValue(grey)), byte);
    ASSERT_EQ(static_cast<uint32_t>(UIColor_HexValue::blueValue(grey)), byte);
  }
}

TEST(UIColorHexValueTest, OtherColoursTable) {
  struct Case {
    const char* name;
    pf::Ref<Color> color;
    float red;
    uint32_t hex;
  };
  // In "third", 1/3, 0.2 and 0.8 times 255 are 85, 51 and 204, or 0x55, 0x33 and 0xCC. In the
  // clamping row 1.5 becomes 0xFF, -1 becomes 0, and 0.999 gives 254.745, which is cut to 0xFE.
  const Case cases[] = {
      {"missing colour", nullptr, 0, 0},
      {"white", Color::whiteColor(), 255, 0xFFFFFF},
      {"black", Color::blackColor(), 0, 0},
      // Half red stays in its byte: 127.5 truncates to 0x7F, nothing spills into green.
      {"half red", Color::colorWithRed_green_blue_alpha(0.5, 0, 0, 1), 127.5f, 0x7F0000},
      {"half grey", Color::colorWithWhite_alpha(0.5, 1), 127.5f, 0x7F7F7F},
      {"third", Color::colorWithRed_green_blue_alpha(1.0 / 3, 0.2, 0.8, 1), 85, 0x5533CC},
      {"out of range clamps", Color::colorWithRed_green_blue_alpha(1.5, -1, 0.999, 1), 255,
       0xFF00FE},
      {"alpha does not count", Color::colorWithHex(0x123456, 0), 18, 0x123456},
  };
  for (const Case& c : cases) {
    // redValue keeps the fraction that the packed form drops: half red is 127.5 here and 0x7F
    // below.
    EXPECT_FLOAT_EQ(UIColor_HexValue::redValue(c.color), c.red) << c.name;
    EXPECT_EQ(UIColor_HexValue::hexRGBValue(c.color), c.hex) << c.name;
  }
}

TEST(UIColorHexValueTest, PackedRGBAKeepsEveryComponentInItsByte) {
  struct Case {
    const char* name;
    pf::Ref<Color> color;
    uint32_t rgba;
    float alpha;
  };
  // Alpha is passed as a byte over 255 and must return as that byte, so 128 / 255.0 ends as 0x80.
  // The row whose four bytes all differ would expose swapped components.
  const Case cases[] = {
      // A single-precision sum would lose the low byte of these.
      {"opaque white", Color::whiteColor(), 0xFFFFFFFFu, 255},
      {"opaque red", Color::colorWithHex(0xFF0000), 0xFF0000FFu, 255},
      {"red at half alpha", Color::colorWithHex(0xFF0000, 128 / 255.0), 0xFF000080u, 128},
      {"every byte differs", Color::colorWithHex(0x123456, 0x78 / 255.0), 0x12345678u, 0x78},
      {"low bits only", Color::colorWithHex(0x000001, 1 / 255.0), 0x00000101u, 1},
      {"clear", Color::clearColor(), 0, 0},
      {"pattern colour", Color::colorWithPatternImage(pf::gfx::Image::imageWithColor_size(
                             Color::whiteColor(), pf::Size{1, 1})),
       0, 0},
      {"missing colour", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UIColor_HexValue::hexRGBAValue(c.color), c.rgba) << c.name;
    EXPECT_FLOAT_EQ(UIColor_HexValue::alphaValue(c.color), c.alpha) << c.name;
  }
  // The same packing in decimal: 16711680 is 255 times 65536, and 16777215 is the largest 24-bit
  // number.
  EXPECT_EQ(UIColor_HexValue::hexRGBValue(Color::colorWithHex(0xFF0000)), 16711680u);
  EXPECT_EQ(UIColor_HexValue::hexRGBValue(Color::whiteColor()), 16777215u);

  // The four values differ, so a wrong order would show, and each is exact in binary, so the
  // arrays can be compared without a tolerance.
  const auto rgba =
      UIColor_HexValue::rgbaValue(Color::colorWithRed_green_blue_alpha(0.25, 0.5, 0.75, 0.125));
  EXPECT_EQ(rgba, (std::array<double, 4>{0.25, 0.5, 0.75, 0.125}));
  EXPECT_EQ(UIColor_HexValue::rgbaValue(nullptr), (std::array<double, 4>{0, 0, 0, 0}));
}

}  // namespace
