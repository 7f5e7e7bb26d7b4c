// Hyphenation: nothing without patterns (the engine ships none), and with
// patterns or exceptions loaded the marks follow Liang's rules.
#include "engine/layout/text_hyphenator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned short> units(const std::string& text) {
  return std::vector<unsigned short>(text.begin(), text.end());
}

// "hy-phen" style text of the marks, for readable expectations.
std::string marked(const std::string& word) {
  const std::vector<unsigned short> w = units(word);
  std::vector<uint8_t> marks;
  CTextHyphenator::instance().hyphenate(w.data(), static_cast<int32_t>(w.size()), marks);
  EXPECT_EQ(marks.size(), w.size() + 1);
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    out.push_back(word[i]);
    if (marks[i]) out.push_back('-');
  }
  return out;
}

class TextHyphenatorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CTextHyphenator::instance().releasePatterns();
    CTextHyphenator::instance().setLanguage(QV_HYPHENATION_DEFAULT);
  }
};

TEST_F(TextHyphenatorTest, WithoutPatternsNoWordIsHyphenated) {
  CTextHyphenator::instance().releasePatterns();
  EXPECT_EQ(CTextHyphenator::instance().language(), QV_HYPHENATION_DEFAULT);
  for (const char* word : {"hyphenation", "extraordinary", "a", ""}) {
    EXPECT_EQ(marked(word), word);
  }
}

TEST_F(TextHyphenatorTest, PatternsRaiseValuesAndOddOnesBreak) {
  CTextHyphenator& h = CTextHyphenator::instance();
  // hy-phen-ation with three patterns; "4" cancels the odd value of "1".
  EXPECT_EQ(h.loadPatterns(QV_HYPHENATION_DEFAULT,
                           {"hy1p", "he2n", "hena4", "n1at", "1tio", "2io", "a1t"}),
            7);
  EXPECT_EQ(marked("hyphenation"), "hy-phen-ation");
  // Upper case is lowered before matching; the marks stay per unit.
  EXPECT_EQ(marked("HYPHENATION"), "HY-PHEN-ATION");
  EXPECT_EQ(marked("ratio"), "ra-tio");
  // Two letters at least stay on each side of a hyphen.
  EXPECT_EQ(marked("xtion"), "xtion");
  EXPECT_EQ(marked("boat"), "boat");
}

TEST_F(TextHyphenatorTest, WordBoundaryPatternsAndNonLetters) {
  CTextHyphenator& h = CTextHyphenator::instance();
  h.loadPatterns(QV_HYPHENATION_DEFAULT, {".ex1", "1ample"});
  EXPECT_EQ(marked("example"), "ex-ample");
  // A digit inside the word is no letter: no hyphen next to it.
  EXPECT_EQ(marked("ex9ample"), "ex9ample");
  const std::vector<unsigned short> cjk = {0x4E2D, 0x6587, 0x4E2D, 0x6587, 0x4E2D};
  std::vector<uint8_t> marks;
  h.hyphenate(cjk.data(), 5, marks);
  EXPECT_EQ(marks, std::vector<uint8_t>(6, 0));
}

TEST_F(TextHyphenatorTest, ExceptionsWinOverPatterns) {
  CTextHyphenator& h = CTextHyphenator::instance();
  h.loadPatterns(QV_HYPHENATION_DEFAULT, {"hy1p"});
  h.setExceptions({"ta-ble", "pro-ject", "hyphen-ation"});
  EXPECT_EQ(marked("hyphenation"), "hyphen-ation");
  EXPECT_EQ(marked("Project"), "Pro-ject");
  EXPECT_EQ(marked("table"), "ta-ble");
  h.releasePatterns();
  EXPECT_EQ(marked("project"), "project");
}

TEST_F(TextHyphenatorTest, LongAndEmptyInputs) {
  CTextHyphenator& h = CTextHyphenator::instance();
  h.loadPatterns(QV_HYPHENATION_DEFAULT, {"a1b", "", "123"});
  std::vector<uint8_t> marks;
  const std::vector<unsigned short> longWord(100000, 'a');
  h.hyphenate(longWord.data(), static_cast<int32_t>(longWord.size()), marks);
  EXPECT_EQ(marks.size(), longWord.size() + 1);
  h.hyphenate(nullptr, 0, marks);
  EXPECT_EQ(marks.size(), 1u);
  h.hyphenate(nullptr, -5, marks);
  EXPECT_EQ(marks.size(), 1u);
}

}  // namespace
