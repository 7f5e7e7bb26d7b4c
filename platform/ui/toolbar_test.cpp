/*
 * Checks the frames a toolbar gives its items, using plain boxes of known width with fixed and
 * flexible spaces between them. The expected numbers follow from the 12-point edge margin, the
 * 8-point gap and the bar's width.
 */
#include "platform/ui/toolbar.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"

namespace pf::ui {
namespace {

class ToolbarTest : public testing::UiTest {
 protected:
  // Boxes are 30 high, so on a 44-point bar they sit at y = (44 - 30) / 2 = 7.
  static Ref<BarButtonItem> box(double width) {
    auto view = make<View>(&View::initWithFrame, makeRect(0, 0, width, 30));
    return BarButtonItem::itemWithCustomView(view);
  }
  static Ref<BarButtonItem> flexible() {
    return make<BarButtonItem>(&BarButtonItem::initWithBarButtonSystemItem_target_action,
                               BarButtonSystemItem::FlexibleSpace, nullptr, Action());
  }
  static std::vector<Rect> frames(const Toolbar& bar) {
    std::vector<Rect> out;
    for (const auto& view : bar.itemViews()) out.push_back(view->frame());
    return out;
  }
};

TEST_F(ToolbarTest, ItemsLieInOrderAndFlexibleSpacesShareTheRest) {
  auto bar = make<Toolbar>(&Toolbar::initWithFrame, makeRect(0, 0, 320, 44));
  struct Case {
    const char* name;
    std::vector<Ref<BarButtonItem>> items;
    std::vector<Rect> frames;
  };
  // With two flexible spaces, 24 + 80 + 8 = 112 is taken and the other 208 splits into 104 each.
  // The last box in both flexible cases ends at 268 + 40 = 308, the edge margin short of 320.
  const Case cases[] = {
      {"packed left without a flexible space",
       {box(40), box(60)},
       {makeRect(12, 7, 40, 30), makeRect(60, 7, 60, 30)}},
      {"one flexible space pushes the rest to the right edge",
       {box(40), flexible(), box(60), box(40)},
       {makeRect(12, 7, 40, 30), makeRect(200, 7, 60, 30), makeRect(268, 7, 40, 30)}},
      {"two flexible spaces share equally",
       {flexible(), box(40), flexible(), box(40)},
       {makeRect(12 + 104, 7, 40, 30), makeRect(268, 7, 40, 30)}},
      {"a fixed space takes its width",
       {box(40), BarButtonItem::fixedSpace(30), box(40)},
       {makeRect(12, 7, 40, 30), makeRect(12 + 40 + 30 + 8, 7, 40, 30)}},
  };
  // One bar serves all the cases, so views left over from the case before would show up in the
  // subview count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bar->setItems(c.items);
    EXPECT_EQ(frames(*bar), c.frames);
    // Only the current items' views are on the bar.
    EXPECT_EQ(bar->subviews().size(), c.frames.size());
  }
}

TEST_F(ToolbarTest, AWiderBarLaysItsItemsOutAgain) {
  auto bar = make<Toolbar>(&Toolbar::initWithFrame, makeRect(0, 0, 320, 44));
  bar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  window()->addSubview(bar);
  bar->setItems({box(40), flexible(), box(40)});
  // 320 less the edge margin of 12; after widening, 480 less 12 gives 468, as the flexible space
  // takes up the extra 160.
  EXPECT_EQ(bar->itemViews().back()->frame().maxX(), 308);
  bar->setFrame(makeRect(0, 0, 480, 44));
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->itemViews().back()->frame().maxX(), 468);
  bar->setBarTintColor(gfx::Color::colorWithHex(0x242424));
  // Compares descriptions because the two colours are separate objects.
  EXPECT_EQ(bar->backgroundColor()->description(), gfx::Color::colorWithHex(0x242424)->description());
}

}  // namespace
}  // namespace pf::ui
