#include "ui/qv_label.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/qv_font.h"
#include "platform/testing/touches.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/layer.h"
#include "platform/gfx/image.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "ui/qv_range_events_label.h"

namespace {

using pf::makeRect;
using pf::gfx::TextRange;

class QVLabelTest : public pf::testing::UiTest {};

TEST_F(QVLabelTest, SpacingShowsAtTheNextSetText) {
  auto label = QVLabel::labelWithFrame(makeRect(0, 0, 100, 100));
  label->setFont(pf::gfx::Font::systemFontOfSize(10));
  label->setText("text");
  label->setILineSpacing(6);
  const auto& before = label->attributedText()->attributesAtIndex(0).paragraphStyle;
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->lineSpacing, 0);
  EXPECT_EQ(before->minimumLineHeight, label->font()->lineHeight());
  EXPECT_EQ(before->maximumLineHeight, label->font()->lineHeight());
  label->setText("text");
  EXPECT_EQ(label->attributedText()->attributesAtIndex(0).paragraphStyle->lineSpacing, 6);
}

TEST_F(QVLabelTest, TextSetThroughAPlainLabelIsStyledToo) {
  // Screens keep their labels as plain labels; the line height must not
  // depend on which type the caller holds.
  auto label = QVLabel::labelWithFrame(makeRect(0, 0, 100, 100));
  label->setFont(pf::gfx::Font::systemFontOfSize(10));
  label->setILineSpacing(6);
  pf::ui::Label& plain = *label;
  plain.setText("text");
  ASSERT_NE(label->attributedText(), nullptr);
  const auto& style = label->attributedText()->attributesAtIndex(0).paragraphStyle;
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->lineSpacing, 6);
  EXPECT_EQ(style->minimumLineHeight, label->font()->lineHeight());
}

TEST_F(QVLabelTest, CrossingLineSitsAcrossTheTextAndFollowsIt) {
  // Fixed metrics: a Latin letter at 10 points is 5 wide.
  auto label = QVLabel::labelWithFrame(makeRect(0, 0, 200, 30));
  label->setFont(pf::gfx::Font::systemFontOfSize(10));
  label->setText("price");
  label->setLabelLine(true);
  const auto line = label->lineLayer();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->frame(), makeRect(10, 18, 25, 1));
  EXPECT_EQ(line->superlayer(), label->layer().get());
  EXPECT_EQ(line->backgroundColor(), nullptr);  // made while lineColor was nil

  label->setLineColor(pf::gfx::Color::blackColor());
  label->setText("a longer price");
  EXPECT_EQ(label->lineLayer(), line);
  EXPECT_EQ(line->frame(), makeRect(10, 18, 70, 1));
  EXPECT_EQ(line->backgroundColor(), nullptr);

  label->setLabelLine(false);
  EXPECT_EQ(label->lineLayer(), nullptr);
  EXPECT_EQ(line->superlayer(), nullptr);
  label->setLabelLine(true);
  EXPECT_NE(label->lineLayer()->backgroundColor(), nullptr);
}

// The first row of the picture with any ink, or -1.
int firstInkedRow(const pf::Ref<pf::gfx::Image>& image) {
  const int w = static_cast<int>(image->size().width * image->scale());
  const int h = static_cast<int>(image->size().height * image->scale());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((image->pixelAt(x, y) >> 24) != 0) return y;
    }
  }
  return -1;
}

TEST_F(QVLabelTest, ShortLabelsDrawTheirTextFourPointsLowerWhereThereIsRoom) {
  // Lines are 12 high at 10 points: a label below 24 drops its text, by 4
  // points or by the room under its centred text when that is less, so a
  // label as tall as its text keeps it where it is and cuts no tail.
  for (const double height : {20.0, 30.0, 15.0, 13.0}) {
    auto ours = QVLabel::labelWithFrame(makeRect(0, 0, 100, height));
    ours->setFont(pf::gfx::Font::systemFontOfSize(10));
    ours->setText("text");
    auto plain = pf::ui::Label::labelWithFrame(makeRect(0, 0, 100, height));
    plain->setAttributedText(ours->attributedText());
    const pf::Rect text = plain->textRectForBounds_limitedToNumberOfLines(plain->bounds(), 1);
    const double room = std::max(0.0, height - text.maxY());
    const double drop = height < 24 ? std::min(QVLabel::kShortDrop, room) : 0;
    const int a = firstInkedRow(pf::ui::snapshot(*ours));
    const int b = firstInkedRow(pf::ui::snapshot(*plain));
    ASSERT_GE(b, 0) << height;
    EXPECT_NEAR(a - b, drop * pf::ui::screenScale(), 1) << height;
    if (height == 20) {
      EXPECT_GT(a - b, 0) << "a short label with room still drops its text";
    }
  }
}

TEST_F(QVLabelTest, NilTextIsEmpty) {
  auto label = QVLabel::labelWithFrame(makeRect(0, 0, 100, 20));
  label->setText(pf::String());
  EXPECT_EQ(label->text(), pf::String(""));
}

// -- Range label.

class Recorder : public QVRangeEventsLabelDelegate {
 public:
  void authorNameWordClicked(const pf::String& word) override { words.push_back(word); }
  std::vector<pf::String> words;
};

TEST_F(QVLabelTest, WordsArePaddedAndRangedAsTheyComeInTheText) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<pf::String> words;
    const char* padded;
    std::vector<TextRange> ranges;
  };
  const Case cases[] = {
      {"two authors", "作者：张三,李四", {"张三", "李四"}, "作者：张三 , 李四 ", {{3, 2}, {8, 2}}},
      {"a word given twice", "作者：张三,李四", {"张三", "张三"}, "作者：张三 ,李四", {{3, 2}, {3, 2}}},
      {"a word before location 3", "张三：王五,李四", {"张三", "王五"}, "张三：王五 ,李四", {{0, 2}, {3, 2}}},
      {"words in reverse order", "作者：张三,李四", {"李四", "张三"}, "作者：张三 , 李四 ", {{8, 2}, {3, 2}}},
      {"a word not in the text", "作者：张三", {"赵六", "张三"}, "作者：张三 ", {{3, 2}}},
  };
  for (const auto& c : cases) {
    auto label = QVRangeEventsLabel::labelWithFrame(makeRect(0, 0, 300, 40));
    label->setText(c.text);
    label->setEventWordsArray(c.words);
    EXPECT_EQ(label->text(), pf::String(c.padded)) << c.name;
    EXPECT_EQ(label->eventRangesArray(), c.ranges) << c.name;
    for (const auto& r : c.ranges) {
      EXPECT_EQ(label->attributedText()->attributesAtIndex(r.location).underlineStyle,
                pf::gfx::UnderlineStyle::Single)
          << c.name;
    }
  }
}

TEST_F(QVLabelTest, ThousandsOfNamesWhereSomeBeginOthersAreEachFoundPaddedAndMarked) {
  // "名1" begins "名10" .. "名19" and "名100" ..: each name's own place is
  // the first, as a search of the text would find it.
  constexpr int kNames = 1500;
  std::vector<pf::String> names;
  std::string text = "作者：", padded = "作者：";
  std::vector<TextRange> ranges;
  size_t at = 3;  // in UTF-16 units
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "名" + std::to_string(i);
    names.emplace_back(name);
    text += (i ? "," : "") + name;
    if (i) {
      padded += " , ";
      at += 3;
    }
    ranges.push_back({at, pf::String(name).length()});
    padded += name;
    at += pf::String(name).length();
  }
  padded += " ";
  auto label = QVRangeEventsLabel::labelWithFrame(makeRect(0, 0, 300, 40));
  label->setText(pf::String(text));
  label->setEventWordsArray(names);
  EXPECT_EQ(label->text(), pf::String(padded));
  ASSERT_EQ(label->eventRangesArray(), ranges);
  const auto coloured = label->attributedText();
  for (const auto& r : ranges) {
    ASSERT_EQ(coloured->attributesAtIndex(r.location).underlineStyle, pf::gfx::UnderlineStyle::Single) << r.location;
    ASSERT_EQ(coloured->attributesAtIndex(r.end() - 1).underlineStyle, pf::gfx::UnderlineStyle::Single) << r.location;
    ASSERT_EQ(coloured->attributesAtIndex(r.end()).underlineStyle, pf::gfx::UnderlineStyle::None)
        << "the space after it is not marked";
  }
}

TEST_F(QVLabelTest, NilWordsClearTheRangesAndKeepTheText) {
  auto label = QVRangeEventsLabel::labelWithFrame(makeRect(0, 0, 300, 40));
  label->setText("作者：张三,李四");
  label->setEventWordsArray(std::vector<pf::String>{"张三"});
  label->setEventWordsArray(std::nullopt);
  EXPECT_TRUE(label->eventRangesArray().empty());
  EXPECT_EQ(label->text(), pf::String("作者：张三 ,李四"));
}

class RangeLabelTapTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // 100 points at 10 points a character: "作者：张三 , 李四 " then "王五"
    // on the second line, with 10 points between lines.
    label = QVRangeEventsLabel::labelWithFrame(makeRect(0, 0, 100, 40));
    label->setFont(pf::gfx::Font::systemFontOfSize(10));
    label->setNumberOfLines(0);
    label->setILineSpacing(10);
    label->setText("作者：张三,李四,王五");
    label->setEventWordsArray(std::vector<pf::String>{"王五", "张三", "李四"});
    label->setElDelegate(recorder);
    window()->addSubview(label);
    pf::ui::snapshot(*label);  // the label keeps its hit areas from drawing
  }

  pf::Ref<QVRangeEventsLabel> label;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(RangeLabelTapTest, TapsFindTheWordsGivenInAnyOrder) {
  ASSERT_EQ(label->lineRects().size(), 2u);
  const auto first = label->lineRects()[0];
  const auto second = label->lineRects()[1];
  const double y1 = first.minY() + first.height() / 2;
  const double y2 = second.minY() + second.height() / 2;
  struct Case {
    const char* name;
    pf::Point at;
    std::vector<pf::String> words;
  };
  const Case cases[] = {
      {"first author", {45, y1}, {"张三"}},
      {"second author", {84, y1}, {"李四"}},
      {"third author, second line", {first.minX() + 15, y2}, {"王五"}},
      {"the prefix", {5, y1}, {}},
      {"between the lines", {45, (first.maxY() + second.minY()) / 2}, {}},
      {"outside the label", {45, 60}, {}},
  };
  for (const auto& c : cases) {
    recorder->words.clear();
    tap(c.at);
    EXPECT_EQ(recorder->words, c.words) << c.name;
  }
}

TEST_F(RangeLabelTapTest, TheWordUnderTheFingerIsHighlightedUntilItLifts) {
  const double y = label->lineRects()[0].minY() + label->lineRects()[0].height() / 2;
  const auto plain = label->attributedText();
  pf::testing::Finger finger(*window(), {45, y});
  EXPECT_EQ(label->touchedRange(), (TextRange{3, 2}));
  EXPECT_NE(label->attributedText()->attributesAtIndex(3).backgroundColor, nullptr);
  EXPECT_EQ(label->attributedText()->attributesAtIndex(5).backgroundColor, nullptr);
  // The grey box is drawn 2 points wider than the word on each side: 张三
  // covers 30...50.
  const auto picture = pf::ui::snapshot(*label);
  const double scale = pf::ui::screenScale();
  const int row = static_cast<int>(y * scale);
  // Fixed metrics draw every character as a box with a pixel's gap before
  // it: the gaps show what lies under the text.
  const auto under = [&](double x) { return picture->pixelAt(static_cast<int>(x * scale), row); };
  EXPECT_EQ(under(30), 0xFFC2C2C2u);  // the word's own start
  EXPECT_EQ(under(50), 0xFFC2C2C2u);  // past its end: the box is larger
  EXPECT_EQ(under(20), 0u);           // beyond the 2 points
  EXPECT_EQ(under(55), 0u);
  finger.moveTo({5, y});  // off the words: the highlight goes
  EXPECT_EQ(label->attributedText()->attributesAtIndex(3).backgroundColor, nullptr);
  finger.lift();
  EXPECT_TRUE(recorder->words.empty());
  EXPECT_EQ(label->attributedText()->string(), plain->string());
}

}  // namespace
