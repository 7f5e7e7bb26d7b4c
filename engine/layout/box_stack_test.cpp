// Block areas and floats: where the next line goes beside and below floats,
// insets of sized blocks, how used boxes merge, page moves, snapshots, and
// hostile float soups that must still give sane areas promptly.
#include "engine/layout/box_stack.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "engine/document/css_style.h"
#include "engine/document/page_style.h"
#include "engine/formats/css_parse.h"

namespace {

__QV_BOX box(double l, double t, double r, double b) {
  __QV_BOX x;
  x.left = l;
  x.top = t;
  x.right = r;
  x.bottom = b;
  return x;
}

std::string str(const __QV_BOX& b) {
  char text[96];
  snprintf(text, sizeof text, "[%g,%g %g,%g]", b.left, b.top, b.right, b.bottom);
  return text;
}

class BoxStackTest : public ::testing::Test {
 protected:
  // A 400 x 1000 page without margins: content box (0, 0, 400, 1000).
  BoxStackTest() : stack_(box(0, 0, 400, 1000), box(0, 0, 0, 0)) {
    page_.setMarginSide(0);
    page_.setCharsPerLine(20);
    page_.setPageWidth(400);
  }

  CssStyle* style(const std::string& declarations) {
    styles_.emplace_back();
    styles_.back().apply(parse_.parseInline(".{" + declarations + "}", "t.css"));
    styles_.back().applyPageStyle(page_);
    return &styles_.back();
  }

  __QV_BOX next(bool* onThisPage = nullptr, int32_t* page = nullptr, uint8_t* full = nullptr) {
    __QV_BOX area;
    int32_t p = -1;
    uint8_t f = 9;
    const bool found = stack_.nextArea(&area, &p, &f);
    if (onThisPage) *onThisPage = found;
    if (page) *page = p;
    if (full) *full = f;
    return area;
  }

  // A floated block whose content uses `height` pixels of its area.
  void addFloat(const std::string& declarations, double height) {
    stack_.pushBlock(style(declarations), 0);
    __QV_BOX area = next();
    if (height > 0) {
      area.bottom = area.top + height;
      stack_.occupy(area);
    }
    stack_.popBlock();
  }

  PageStyle page_;
  CssParse parse_;
  std::deque<CssStyle> styles_;
  BoxStack stack_;
};

TEST_F(BoxStackTest, WithoutFloatsEveryAreaIsTheFullWidthBelowTheLastRun) {
  stack_.pushBlock(style("margin-left:10px; padding-right:5px"), 0);
  uint8_t full = 0;
  int32_t page = -1;
  __QV_BOX area = next(nullptr, &page, &full);
  EXPECT_EQ(str(area), "[10,0 395,1000]");
  EXPECT_EQ(full, 1);
  EXPECT_EQ(page, 0);
  area.bottom = 120;
  stack_.occupy(area);
  EXPECT_EQ(str(next()), "[10,120 395,1000]");
  // Consecutive runs merge into one box.
  stack_.occupy(box(10, 120, 395, 300));
  EXPECT_EQ(stack_.current().placed.size(), 1u);
  EXPECT_EQ(str(stack_.current().placed[0]), "[0,0 400,300]");
}

TEST_F(BoxStackTest, FloatScenarios) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> floats;  // declarations, content height
    const char* area;                                     // next area after the floats
  } cases[] = {
      {"left float 100", {{"float:left; width:100px", 200}}, "[100,0 400,200]"},
      {"right float 100", {{"float:right; width:100px", 200}}, "[0,0 300,200]"},
      {"left and right at one top",
       {{"float:left; width:100px", 200}, {"float:right; width:100px", 150}},
       "[100,0 300,150]"},
      {"two lefts side by side",
       {{"float:left; width:100px", 200}, {"float:left; width:50px", 100}},
       "[150,0 400,100]"},
      {"float with margins takes its margin box",
       {{"float:left; width:80px; margin-right:20px", 60}},
       "[100,0 400,60]"},
      {"float that placed nothing", {{"float:left; width:100px", 0}}, "[100,0 400,0.001]"},
      {"float wider than its block", {{"float:left; width:600px", 50}}, "[0,50 400,1000]"},
  };
  for (const Case& c : cases) {
    BoxStack stack(box(0, 0, 400, 1000), box(0, 0, 0, 0));
    stack_ = stack;
    stack_.pushBlock(style("margin:0"), 0);
    for (const auto& f : c.floats) addFloat(f.first, f.second);
    EXPECT_EQ(str(next()), c.area) << c.name;
  }
}

TEST_F(BoxStackTest, LinesFlowBesideAFloatThenFullWidthBelowIt) {
  stack_.pushBlock(style("margin:0"), 0);
  addFloat("float:left; width:100px", 200);
  __QV_BOX area = next();
  ASSERT_EQ(str(area), "[100,0 400,200]");
  // Lines fill the band down to 180; the next line does not fit and the
  // layout records the run it placed, then the empty rest.
  stack_.occupy(box(100, 0, 400, 180));
  EXPECT_EQ(str(next()), "[100,180 400,200]");
  stack_.occupy(box(100, 180, 400, 180));
  EXPECT_EQ(str(next()), "[0,200 400,1000]");
}

TEST_F(BoxStackTest, SizedBlocksAreCentredOrPushedRight) {
  struct Case {
    const char* declarations;
    double leftInset;
    double rightInset;
  } cases[] = {
      {"width:200px; margin-left:auto; margin-right:auto", 100, 100},
      {"width:200px; margin-left:auto", 200, 0},
      {"width:200px", 0, 200},
      {"width:200px; margin-left:10px; margin-right:auto; padding-left:5px", 15, 185},
      // Wider than the parent: the block keeps to its parent's room.
      {"width:900px; margin-left:auto; margin-right:auto", 0, 0},
  };
  for (const Case& c : cases) {
    stack_.pushBlock(style(c.declarations), 0);
    EXPECT_DOUBLE_EQ(stack_.current().leftInset, c.leftInset) << c.declarations;
    EXPECT_DOUBLE_EQ(stack_.current().rightInset, c.rightInset) << c.declarations;
    stack_.popBlock();
  }
  // A list indent adds to the left inset.
  stack_.pushBlock(style("margin-left:4px"), 40);
  EXPECT_DOUBLE_EQ(stack_.current().leftInset, 44);
}

TEST_F(BoxStackTest, MergeRelations) {
  // Same top and span, another bottom: both stay.
  stack_.occupy(box(0, 0, 100, 50));
  stack_.occupy(box(0, 0, 100, 80));
  ASSERT_EQ(stack_.current().placed.size(), 2u);
  // Begins where an old box at the same top ends and reaches lower: absorbed.
  BoxStack other(box(0, 0, 400, 1000), box(0, 0, 0, 0));
  other.occupy(box(0, 0, 100, 50));
  other.occupy(box(100, 0, 250, 90));
  ASSERT_EQ(other.current().placed.size(), 1u);
  EXPECT_EQ(str(other.current().placed[0]), "[0,0 250,90]");
  // Together spanning the width while the old one reaches lower: split into
  // a full-width box and the old box's rest below it.
  BoxStack split(box(0, 0, 400, 1000), box(0, 0, 0, 0));
  split.occupy(box(0, 0, 100, 300));
  split.occupy(box(100, 0, 400, 40));
  ASSERT_EQ(split.current().placed.size(), 2u);
  EXPECT_EQ(str(split.current().placed[0]), "[0,0 400,40]");
  EXPECT_EQ(str(split.current().placed[1]), "[0,40 100,300]");
}

TEST_F(BoxStackTest, FullItemsMoveToTheNextPage) {
  stack_.pushBlock(style("margin:0"), 0);
  stack_.pushBlock(style("margin-left:20px"), 0);
  stack_.occupy(box(20, 0, 400, 1000));
  bool onThisPage = true;
  int32_t page = -1;
  const __QV_BOX area = next(&onThisPage, &page);
  EXPECT_FALSE(onThisPage);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(str(area), "[20,0 400,1000]");
  stack_.occupy(box(20, 0, 400, 30));
  // The parent adopts the page its child ended on, with the child's boxes.
  stack_.popBlock();
  EXPECT_EQ(stack_.current().pageIndex, 1);
  EXPECT_EQ(str(next()), "[0,30 400,1000]");
  // A fresh page only when something is placed.
  __QV_BOX fresh;
  stack_.areaOnFreshPage(&fresh, &page, nullptr);
  EXPECT_EQ(page, 2);
  stack_.areaOnFreshPage(&fresh, &page, nullptr);
  EXPECT_EQ(page, 2);
}

TEST_F(BoxStackTest, RestoreReturnsToTheSnapshot) {
  EXPECT_FALSE(stack_.restore());
  stack_.pushBlock(style("margin:0"), 0);
  stack_.occupy(box(0, 0, 400, 100));
  stack_.snapshot();
  stack_.pushBlock(style("margin-left:10px"), 0);
  stack_.occupy(box(10, 100, 400, 400));
  stack_.pushBlock(style("margin-left:10px"), 0);
  EXPECT_EQ(stack_.depth(), 4);
  ASSERT_TRUE(stack_.restore());
  EXPECT_EQ(stack_.depth(), 2);
  ASSERT_EQ(stack_.current().placed.size(), 1u);
  EXPECT_EQ(str(stack_.current().placed[0]), "[0,0 400,100]");
  EXPECT_EQ(str(next()), "[0,100 400,1000]");
  // Popping the snapshot's item forgets the snapshot.
  stack_.popBlock();
  EXPECT_EQ(stack_.savedDepth(), -1);
  EXPECT_FALSE(stack_.restore());
  // The root is never popped.
  stack_.popBlock();
  EXPECT_EQ(stack_.depth(), 1);
}

TEST_F(BoxStackTest, LabelBoxAndFloatWidth) {
  stack_.pushBlock(style("margin-left:10px; padding-left:5px; border-left:2px solid; margin-right:8px"), 0);
  __QV_BOX label;
  stack_.labelBox(&label);
  EXPECT_EQ(str(label), "[10,0 392,1000]");
  stack_.pushBlock(style("float:left; width:300px"), 0);
  __QV_BOX area = next();
  area.bottom = 50;
  stack_.occupy(area);
  stack_.setFloatWidth(40);
  EXPECT_DOUBLE_EQ(stack_.current().box.right, stack_.current().box.left + 40);
  EXPECT_DOUBLE_EQ(stack_.current().placed.back().right, stack_.current().box.right);
}

TEST_F(BoxStackTest, HostileFloatSoupGivesSaneAreasPromptly) {
  stack_.pushBlock(style("margin:0"), 0);
  unsigned seed = 12345;
  auto rnd = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 3000; ++i) {
    const unsigned kind = rnd(4);
    if (kind == 0) {
      addFloat("float:left; width:" + std::to_string(rnd(500)) + "px", rnd(300));
    } else if (kind == 1) {
      addFloat("float:right; width:" + std::to_string(rnd(500)) + "px", rnd(300));
    } else {
      int32_t page = 0;
      __QV_BOX area;
      stack_.nextArea(&area, &page, nullptr);
      ASSERT_GE(area.right, area.left) << i;
      ASSERT_GE(area.bottom, area.top) << i;
      ASSERT_GE(area.left, -1e-4) << i;
      ASSERT_LE(area.right, 400 + 1e-4) << i;
      area.bottom = std::min(area.bottom, area.top + rnd(120));
      stack_.occupy(area);
    }
    ASSERT_LT(stack_.current().placed.size(), 3000u);
  }
}

}  // namespace
