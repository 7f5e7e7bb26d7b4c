/*
 * Checks Label's line breaking, measuring, drawing and redraw damage against the fixture's fixed
 * font metrics. Tests either read layout values directly or put the label in the window, take a
 * snapshot and search its pixels. Snapshots have two pixels per point, so pixel bounds are twice
 * the label's coordinates. The damage test settles and empties the window's damage first, so that
 * what it reads afterwards comes from the one change.
 */
#include "platform/ui/label.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace pf::ui {
namespace {

using gfx::Color;
using gfx::LineBreakMode;
using ::testing::ElementsAre;

// Fixed metrics: at 10 points a Latin letter is 5 wide, a line 12 high.
class LabelTest : public testing::UiTest {
 protected:
  Ref<Label> label(const Rect& frame, const String& text) {
    auto l = Label::labelWithFrame(frame);
    // Replaces the label's 17-point default, since the expected sizes in these tests are worked
    // out for 10 points.
    l->setFont(gfx::Font::systemFontOfSize(10));
    l->setText(text);
    return l;
  }
};

// Thirty points hold six letters, which gives three lines when nothing limits them. In the case 30
// points high, two lines of 12 fit and the third would need 36, so it is dropped and the layout
// counts as truncated.
TEST_F(LabelTest, LinesFollowTheLineLimitTheModeAndTheBounds) {
  struct Case {
    const char* name;
    int lines;
    LineBreakMode mode;
    double height;
    size_t shown;
    bool truncated;
  };
  // "hello world again" in 30 points: "hello ", "world ", "again".
  const Case cases[] = {
      {"one line, tail truncated", 1, LineBreakMode::TruncatingTail, 100, 1, true},
      {"no limit", 0, LineBreakMode::WordWrapping, 100, 3, false},
      {"two lines, the second truncated", 2, LineBreakMode::TruncatingTail, 100, 2, true},
      {"lines beyond the bounds are left out", 0, LineBreakMode::TruncatingTail, 30, 2, true},
      {"clipped, one line", 1, LineBreakMode::Clipping, 100, 1, true},
  };
  for (const auto& c : cases) {
    auto l = label(makeRect(0, 0, 30, c.height), "hello world again");
    l->setNumberOfLines(c.lines);
    l->setLineBreakMode(c.mode);
    const auto layout = l->currentLayout();
    // Stops here on a null layout, which the checks below would dereference.
    ASSERT_NE(layout, nullptr) << c.name;
    EXPECT_EQ(layout->lines().size(), c.shown) << c.name;
    EXPECT_EQ(layout->isTruncated(), c.truncated) << c.name;
  }
}

TEST_F(LabelTest, TextIsCentredVertically) {
  auto l = label(makeRect(0, 0, 100, 100), "one line");
  // Eight characters of 5 points make 40 wide, and (100 - 12) / 2 puts the top at 44.
  EXPECT_EQ(l->textRectForBounds_limitedToNumberOfLines(l->bounds(), 1), makeRect(0, 44, 40, 12));
  l->setText("three short lines here and more");
  l->setFrame(makeRect(0, 0, 60, 100));
  // Twelve characters fit in 60 points, so the text breaks into "three short", "lines here" and
  // "and more": 36 high, hence (100 - 36) / 2 = 32. A limit of two lines gives 24 and 38.
  EXPECT_EQ(l->textRectForBounds_limitedToNumberOfLines(l->bounds(), 0).minY(), 32) << "36 high";
  EXPECT_EQ(l->textRectForBounds_limitedToNumberOfLines(l->bounds(), 2).minY(), 38) << "24 high";

  // And drawn there: the ink sits in the middle rows of the label.
  l->setNumberOfLines(1);
  l->setFrame(makeRect(0, 100, 60, 100));
  l->setTextColor(Color::blackColor());
  window()->addSubview(l);
  const auto shot = snapshot(*window());
  int top = -1, bottom = -1;
  // The label lies from 100 to 200 points down the window, which is rows 200 to 400 of the
  // snapshot.
  for (int y = 200; y < 400; ++y) {
    for (int x = 0; x < 120; ++x) {
      // One colour channel is enough to find black ink on a lighter background.
      if ((shot->pixelAt(x, y) & 0xFF) < 0x80) {
        if (top < 0) top = y;
        bottom = y;
        // One dark pixel settles the row; the columns do not matter here.
        break;
      }
    }
  }
  // Needed because with no ink at all bottom stays -1 and would pass the upper limit below.
  ASSERT_GE(top, 0) << "no text drawn";
  // 12 points of line in 100: from 44 to 56 points below the label's top.
  EXPECT_GE(top, 200 + 88);
  EXPECT_LE(bottom, 200 + 112);
}

TEST_F(LabelTest, SizeThatFits) {
  auto l = label(makeRect(0, 0, 10, 10), "hello world");
  // Eleven characters of 5 points make 55, although 30 were offered.
  EXPECT_EQ(l->sizeThatFits(Size{30, 0}), (Size{55, 12})) << "one line ignores the width";
  l->setNumberOfLines(0);
  // Without a line limit the text wraps to "hello" and "world": 25 wide, as the space at the break
  // does not count, and two lines of 12 high.
  EXPECT_EQ(l->sizeThatFits(Size{30, 0}), (Size{25, 24}));
  l->setFrame(makeRect(0, 0, 60, 10));
  // Uses the frame's current width of 60, which holds all 55 points on one line.
  l->sizeToFit();
  EXPECT_EQ(l->frame().size, (Size{55, 12})) << "within its own width";
  l->setText("");
  // The height of an empty text is left open; only the width is fixed by this test.
  EXPECT_EQ(l->sizeThatFits(Size{30, 0}).width, 0);
}

TEST_F(LabelTest, OneChangedLabelDamagesOnlyItsRectangle) {
  auto card = View::viewWithFrame(makeRect(20, 100, 280, 200));
  window()->addSubview(card);
  std::vector<Ref<Label>> labels;
  for (int i = 0; i < 4; ++i) {
    labels.push_back(label(makeRect(10, 10 + 40 * i, 200, 30), "line " + std::to_string(i)));
    card->addSubview(labels.back());
  }
  // The first snapshot gets every label drawn, so the display counts taken below are a settled
  // baseline.
  ASSERT_NE(snapshot(*window()), nullptr);
  settle();
  // Called for its side effect: it discards the damage from adding the views.
  window()->takeDamage();
  std::vector<uint64_t> draws;
  for (const auto& l : labels) draws.push_back(l->layer()->displayCount());

  labels[2]->setText("changed");
  settle();
  // In window coordinates: the card's origin (20, 100) plus the third label's (10, 10 + 40 * 2)
  // gives (30, 190).
  EXPECT_THAT(window()->takeDamage(), ElementsAre(makeRect(30, 190, 200, 30)));
  for (size_t i = 0; i < labels.size(); ++i) {
    // Counts draws as well as damage, so a sibling redrawn without need would be noticed.
    EXPECT_EQ(labels[i]->layer()->displayCount(), draws[i] + (i == 2 ? 1 : 0)) << i;
  }
  labels[2]->setText("changed");  // the same text: nothing to do
  settle();
  EXPECT_TRUE(window()->takeDamage().empty());
}

TEST_F(LabelTest, AttributedTextAndPlainTextReplaceEachOther) {
  auto l = label(makeRect(0, 0, 100, 20), "plain");
  gfx::TextAttributes red;
  red.foregroundColor = Color::colorWithHex(0xFF0000);
  red.font = gfx::Font::systemFontOfSize(10);
  l->setAttributedText(gfx::AttributedString::attributedStringWithString_attributes("rich", red));
  EXPECT_EQ(l->text(), String("rich"));
  window()->addSubview(l);
  auto shot = snapshot(*window());
  bool sawRed = false;
  // Covers the label's 100 by 20 points and stops at the first pure red pixel, which is proof
  // enough that the run's colour was used.
  for (int x = 0; x < 200 && !sawRed; ++x) {
    for (int y = 0; y < 40 && !sawRed; ++y) sawRed = (shot->pixelAt(x, y) & 0xFFFFFF) == 0xFF0000;
  }
  EXPECT_TRUE(sawRed);
  l->setText("plain again");
  EXPECT_EQ(l->attributedText(), nullptr);

  // A text shadow shows in its colour beside the glyphs.
  l->setTextColor(Color::blackColor());
  // Works because setText has just made the label plain again; a shadow set on the label does not
  // reach attributed runs.
  l->setShadowColor(Color::colorWithHex(0x00FF00));
  // Three points are six pixels, far enough for part of the shadow to show past the black glyphs.
  l->setShadowOffset(Size{3, 3});
  shot = snapshot(*window());
  bool sawShadow = false;
  for (int x = 0; x < 200 && !sawShadow; ++x) {
    for (int y = 0; y < 40 && !sawShadow; ++y) {
      sawShadow = (shot->pixelAt(x, y) & 0xFFFFFF) == 0x00FF00;
    }
  }
  EXPECT_TRUE(sawShadow);
}

TEST_F(LabelTest, LaterStyleChangesApplyToTheWholeAttributedText) {
  // Two runs, the second with an underline that must survive the changes.
  gfx::TextAttributes first;
  first.font = gfx::Font::systemFontOfSize(10);
  auto shared = gfx::ParagraphStyle::defaultParagraphStyle();
  first.paragraphStyle = shared;
  // Copies the attributes but shares the paragraph style object, so both runs and the test point
  // to the same one.
  gfx::TextAttributes second = first;
  second.underlineStyle = gfx::UnderlineStyle::Single;
  auto text = gfx::AttributedString::attributedStringWithString_attributes("ab", first);
  text->appendString_attributes("cd", second);
  auto l = Label::labelWithFrame(makeRect(0, 0, 100, 20));
  l->setAttributedText(text);
  // Each of these four setters rebuilds the attributed text, so an attribute lost in any of the
  // passes would show in the checks below.
  l->setFont(gfx::Font::systemFontOfSize(14));
  l->setTextColor(Color::colorWithHex(0xFF0000));
  l->setTextAlignment(gfx::TextAlignment::Center);
  l->setLineBreakMode(LineBreakMode::Clipping);

  ASSERT_TRUE(l->attributedText());
  EXPECT_EQ(l->text(), String("abcd"));
  const auto& runs = l->attributedText()->runs();
  // The underline is what keeps the runs apart; a single run would mean it was lost or spread over
  // the whole text.
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& run : runs) {
    EXPECT_EQ(run.attributes.font->pointSize(), 14);
    EXPECT_EQ(run.attributes.foregroundColor->red(), 1);
    EXPECT_EQ(run.attributes.foregroundColor->green(), 0);
    ASSERT_TRUE(run.attributes.paragraphStyle);
    EXPECT_EQ(run.attributes.paragraphStyle->alignment, gfx::TextAlignment::Center);
    EXPECT_EQ(run.attributes.paragraphStyle->lineBreakMode, LineBreakMode::Clipping);
  }
  // None of the setters above touches the underline, so it has to come through all four rebuilds.
  EXPECT_EQ(runs[1].attributes.underlineStyle, gfx::UnderlineStyle::Single);
  // The caller's style object is not changed behind its back.
  EXPECT_EQ(shared->alignment, gfx::TextAlignment::Natural);

  // What shows: red glyphs, centred in the width (the text is 4 letters of
  // 7 points at 14 points, so it cannot start at the left edge).
  window()->addSubview(l);
  auto shot = snapshot(*window());
  int left = -1, right = -1;
  for (int x = 0; x < shot->pixelWidth(); ++x) {
    for (int y = 0; y < 40; ++y) {
      if ((shot->pixelAt(x, y) & 0xFFFFFF) == 0xFF0000) {
        if (left < 0) left = x;
        // Columns are scanned left to right, so the last assignment leaves the rightmost red
        // column.
        right = x;
      }
    }
  }
  ASSERT_GE(left, 0) << "no red glyphs";
  // The text is 28 points, or 56 pixels, so centred it spans about 72 to 128. Set at the left edge
  // its middle would be near 28, far outside the tolerance, which leaves room for blank space at
  // the sides of the glyphs.
  EXPECT_NEAR((left + right) / 2.0, 100, 6);  // the middle of 200 pixels
}

}  // namespace
}  // namespace pf::ui
