/*
 * Checks that packed RGB values survive a round trip through Color, and that the channel readers
 * and the packer agree on fractional, out-of-range and null colours. The first test sweeps byte
 * values with fatal assertions; the second walks a table with non-fatal ones, so one bad row does
 * not hide the rest.
 */
#include "platform/gfx/uicolor_hex_value.h"

#include <gtest/gtest.h>

namespace {

using pf::gfx::Color;

TEST(UIColorHexValueTest, HexColoursGiveTheirBytesBack) {
  // Every byte in every position, including those whose byte/255*255 lands a
  // hair below the whole number.
  for (uint32_t byte = 0; byte < 256; ++byte) {
    for (int shift : {16, 8, 0}) {
      // One channel is set at a time, so 0x80 at shift 8 gives 0x008000 and a byte landing in the
      // wrong channel shows up.
      const uint32_t hex = byte << shift;
      const auto color = Color::colorWithHex(hex);
      ASSERT_EQ(UIColor_HexValue::hexRGBValue(color), hex) << std::hex << hex;
    }
    const auto grey = Color::colorWithHex(byte * 0x010101u);
    // The cast truncates, so a channel read back just under 128 would become 127 and fail.
    ASSERT_EQ(static_cast<uint32_t>(UIColor_HexValue::redValue(grey)), byte);
    ASSERT_EQ(static_cast<uint32_t>(UIColor_HexValue::greenValue(grey)), byte);
    ASSERT_EQ(static_cast<uint32_t>(UIColor_HexValue::blueValue(grey)), byte);
  }
}

TEST(UIColorHexValueTest, OtherColoursTable) {
  struct Case {
    const char* name;
    pf::Ref<Color> color;
    // On the 0 to 255 scale with its fraction kept, whereas hex holds whole bytes: 0.999 * 255 =
    // 254.745 packs as 0xFE.
    float red;
    uint32_t hex;
  };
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
    // Tolerates float rounding, since a third times 255 need not come out as exactly 85.
    EXPECT_FLOAT_EQ(UIColor_HexValue::redValue(c.color), c.red) << c.name;
    EXPECT_EQ(UIColor_HexValue::hexRGBValue(c.color), c.hex) << c.name;
  }
}

}  // namespace
