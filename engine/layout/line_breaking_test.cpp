// findLineBreaks against libunibreak read directly: the breaks of every
// character of the Basic Multilingual Plane, beside characters of each kind
// a line holds, must be the library's own, unit for unit.
#include "engine/layout/line_breaking.h"

#include <gtest/gtest.h>
#include <linebreak.h>

#include <string>
#include <vector>

namespace {

std::vector<char> libraryBreaks(const std::vector<unsigned short>& text) {
  init_linebreak();
  std::vector<char> breaks(text.size(), kLineBreakNone);
  set_linebreaks_utf16(reinterpret_cast<const utf16_t*>(text.data()), text.size(), "zh", breaks.data());
  return breaks;
}

std::string describe(const std::vector<unsigned short>& text) {
  std::string out;
  char unit[8];
  for (unsigned short c : text) {
    std::snprintf(unit, sizeof unit, "%04X ", c);
    out += unit;
  }
  return out;
}

TEST(LineBreakingTest, BreaksAreTheLibrarysForEveryCharacterBesideEveryKind) {
  // Neighbours of the kinds that decide breaks: space, letter, digit,
  // ideograph, opening and closing marks, a Chinese stop, a hyphen, a
  // combining mark, a non-starter, a quotation mark, a word joiner, a
  // Hangul syllable, ambiguous and unknown characters, a line feed.
  const unsigned short neighbours[] = {0x0020, 0x0041, 0x0037, 0x4E2D, 0x0028, 0x0029, 0x3002, 0x002D,
                                       0x0301, 0x3041, 0x0022, 0x2060, 0xAC00, 0x00B7, 0x0378, 0x000A};
  std::vector<char> ours;
  std::vector<unsigned short> text;
  for (unsigned c = 0; c < 0xFFFF; ++c) {
    const auto u = static_cast<unsigned short>(c);
    // Alone, then after and before each neighbour in turn.
    text.assign(1, u);
    findLineBreaks(text.data(), 1, ours);
    ASSERT_EQ(ours, libraryBreaks(text)) << describe(text);
    text.clear();
    for (unsigned short n : neighbours) {
      text.push_back(n);
      text.push_back(u);
    }
    text.push_back(neighbours[0]);
    findLineBreaks(text.data(), static_cast<int32_t>(text.size()), ours);
    ASSERT_EQ(ours, libraryBreaks(text)) << describe(text);
  }
}

TEST(LineBreakingTest, SurrogatePairsAndRealLinesBreakAsTheLibraryBreaksThem) {
  const std::u16string lines[] = {
      u"中文的句子，有标点。“引号”（括号）",
      u"The quick brown fox — jumps over the lazy dog's back-to-back.",
      u"价格：$100，约￥680。ISBN 978-7-02-000220-7",
      u"𠀀𠀁 text 𝄞 with pairs, and a lone \xD800 high and \xDC00 low unit",
      u"한국어 문장과 日本語のかな、カタカナ。",
  };
  std::vector<char> ours;
  for (const std::u16string& line : lines) {
    const std::vector<unsigned short> text(line.begin(), line.end());
    findLineBreaks(text.data(), static_cast<int32_t>(text.size()), ours);
    EXPECT_EQ(ours, libraryBreaks(text)) << describe(text);
  }
}

}  // namespace
