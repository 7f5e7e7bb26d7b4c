// The word under a tapped character: Chinese words from the dictionary,
// Latin words, numbers and punctuation, and positions that hold no word.
#include "engine/layout/word_seg.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/base/text_utils.h"
#include "engine/interface/application.h"

namespace {

// Expected positions in these tests count UTF-16 units, so the text goes through the same unit
// form that wordRange() indexes.
DynamicArray<unsigned short> utf16(const char* text) {
  DynamicArray<unsigned short> out;
  appendUtf8AsUtf16(text, out);
  return out;
}

TEST(WordSegTest, WordRanges) {
  WordSeg seg;
  ASSERT_TRUE(seg.isAvailable());
  struct Case {
    const char* text;
    int32_t position;
    int32_t start;
    int32_t end;
  } cases[] = {
      // 我爱北京天安门: 我 | 爱 | 北京 | 天安门
      {"我爱北京天安门", 5, 4, 6},
      {"我爱北京天安门", 2, 2, 3},
      {"我爱北京天安门", 0, 0, 0},
      // 喜欢巧克力: a three-ideograph word after a two-ideograph one.
      {"喜欢巧克力", 3, 2, 4},
      {"hello world, 2024。", 3, 0, 4},
      {"hello world, 2024。", 8, 6, 10},
      {"hello world, 2024。", 11, 11, 11},  // the comma alone
      {"hello world, 2024。", 14, 13, 16},  // the number
      {"hello world, 2024。", 17, 17, 17},  // the full stop alone
  };
  // For position 5 of the first text the iterator's next boundary is 7 and the one before it 4, so
  // the inclusive range is 4 to 6.
  for (const Case& c : cases) {
    const DynamicArray<unsigned short> run = utf16(c.text);
    // No case expects -7, so a call that leaves the outputs alone fails the checks below.
    int32_t start = -7;
    int32_t end = -7;
    EXPECT_EQ(seg.wordRange(run, c.position, &start, &end), 1);
    EXPECT_EQ(start, c.start) << c.text << " @" << c.position;
    EXPECT_EQ(end, c.end) << c.text << " @" << c.position;
  }
}

TEST(WordSegTest, NoWordKeepsTheCallersValues) {
  WordSeg seg;
  const DynamicArray<unsigned short> run = utf16("北京");
  // -1 and 2 lie just outside the two units of the run and 1000 far outside; all three are refused
  // before the iterator is asked.
  for (int32_t position : {-1, 2, 1000}) {
    int32_t start = 11;
    int32_t end = 12;
    EXPECT_EQ(seg.wordRange(run, position, &start, &end), 1);
    EXPECT_EQ(start, 11);
    EXPECT_EQ(end, 12);
  }
  int32_t start = 11;
  int32_t end = 12;
  // The length and position would be acceptable here, so it is the null run alone that is refused.
  EXPECT_EQ(seg.wordRange(nullptr, 4, 0, &start, &end), 1);
  EXPECT_EQ(start, 11);
  // An empty run has length 0, so even position 0 is past its end.
  const DynamicArray<unsigned short> empty;
  EXPECT_EQ(seg.wordRange(empty, 0, &start, &end), 1);
  EXPECT_EQ(end, 12);
}

TEST(WordSegTest, SurrogatePairStaysInOneWord) {
  WordSeg seg;
  // U+20000 (a CJK extension B ideograph) between two ideographs.
  const unsigned short run[] = {0x4E00, 0xD840, 0xDC00, 0x4E8C};
  int32_t start = -1;
  int32_t end = -1;
  // Unit 2 is the low half of the pair. The checks are bounds, because the word may also take in a
  // neighbour, but it must cover units 1 and 2.
  seg.wordRange(run, 4, 2, &start, &end);
  EXPECT_LE(start, 1);
  EXPECT_GE(end, 2);
}

TEST(WordSegTest, ShippedFilesAreKept) {
  WordSeg seg;
  EXPECT_EQ(seg.setDictionary("res/dict.xdb"), 1);
  EXPECT_EQ(seg.setRules("res/rules.ini"), 1);
  // A null path replaces the earlier one with an empty string; the rules path is a separate field
  // and stays.
  EXPECT_EQ(seg.setDictionary(nullptr), 1);
  EXPECT_EQ(seg.dictionaryPath(), "");
  EXPECT_EQ(seg.rulesPath(), "res/rules.ini");
}

TEST(WordSegTest, OneSegmenterServesSeveralThreads) {
  WordSeg seg;
  const DynamicArray<unsigned short> a = utf16("我爱北京天安门");
  const DynamicArray<unsigned short> b = utf16("喜欢巧克力");
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        int32_t start = -1;
        int32_t end = -1;
        // Neighbouring threads start on different texts, so the shared iterator keeps changing its
        // text. A range computed on the other thread's text would show up as a wrong answer.
        const bool first = (i + t) % 2 == 0;
        seg.wordRange(first ? a : b, first ? 5 : 3, &start, &end);
        // Each thread counts in its own element of `wrong`, so the counters need no lock.
        if (start != (first ? 4 : 2) || end != (first ? 6 : 4)) ++wrong[t];
      }
    });
  }
  // The threads hold references to the locals above, so they must end before the counts are read
  // and the locals go.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(WordSegTest, TheApplicationHoldsOneSegmenter) {
  Application* app = Application::instance();
  WordSeg* seg = app->wordSegmenter();
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(app->wordSegmenter(), seg);
  // A call with either path null answers 0, and the rules path given here is not stored, as the
  // empty rulesPath() below shows.
  EXPECT_EQ(app->setSegmentDictionary(nullptr, "rules.ini"), 0);
  EXPECT_EQ(app->setSegmentDictionary("dict.xdb", nullptr), 0);
  EXPECT_EQ(seg->rulesPath(), "");
  EXPECT_EQ(app->setSegmentDictionary("dict.xdb", "rules.ini"), 1);
  EXPECT_EQ(seg->dictionaryPath(), "dict.xdb");
  EXPECT_EQ(seg->rulesPath(), "rules.ini");
  const DynamicArray<unsigned short> run = utf16("喜欢巧克力");
  int32_t start = -1;
  int32_t end = -1;
  seg->wordRange(run, 0, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 1);
}

}  // namespace
