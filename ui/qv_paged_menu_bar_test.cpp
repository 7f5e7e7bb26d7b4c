/*
 * Checks the paged menu bar from outside by setting items, showing the bar, tapping the window and
 * moving the clock. The fixture's one Sharer acts as both the items' target and the bar's
 * delegate, so a test can tell an item tap from a dismissal by what it recorded. Frames are read
 * as soon as an animation starts, when they already hold its end values. Taps on items and the
 * removal of the bar need advance() to run the slide first.
 */
#include "ui/qv_paged_menu_bar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/ui_test.h"

namespace {

using pf::Ref;
using pf::makeRect;

// Frames pass through the layer's centre, so thirds of a point come back a
// hair off.
testing::AssertionResult near(const pf::Rect& a, const pf::Rect& b) {
  // The differences cover origin and size. The first one beyond a billionth of a point fails the
  // check and is put in the message.
  const double d[] = {a.minX() - b.minX(), a.minY() - b.minY(), a.width() - b.width(),
                      a.height() - b.height()};
  for (double x : d) {
    if (std::abs(x) > 1e-9) return testing::AssertionFailure() << "frames differ by " << x;
  }
  return testing::AssertionSuccess();
}

class Sharer : public pf::Object, public QVPagedMenuBarDelegate {
 public:
  std::string className() const override { return "Sharer"; }
  // The sender is kept as a bare pointer, to be compared with an item's containView and not to be
  // used after the item is gone.
  void share(pf::ui::Control* sender) { shared.push_back(sender); }
  void menuBarWillDismiss(QVPagedMenuBar& bar) override { ++dismissals; }
  std::vector<pf::ui::Control*> shared;
  int dismissals = 0;
};

class QVPagedMenuBarTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    sharer = pf::make<Sharer>();
  }
  // Titles count up from "item0" and pictures measure 40 by 40 points; the layout test relies on
  // both.
  std::vector<Ref<QVPagedMenuBarItem>> makeItems(int n) {
    std::vector<Ref<QVPagedMenuBarItem>> items;
    for (int i = 0; i < n; ++i) {
      items.push_back(QVPagedMenuBarItem::itemWithTitle_target_image_action(
          pf::String("item" + std::to_string(i)), sharer,
          pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithHex(0x2eb6aa), {40, 40}),
          pf::ui::Action(&Sharer::share)));
    }
    return items;
  }
  // Counts by type, because the window holds the dimmed view beside the bar.
  size_t barsInWindow() const {
    size_t n = 0;
    for (const auto& v : window()->subviews()) n += dynamic_cast<QVPagedMenuBar*>(v.get()) ? 1 : 0;
    return n;
  }
  // Items hold their target weakly, so this reference keeps the target alive for the length of a
  // test.
  Ref<Sharer> sharer;
};

TEST_F(QVPagedMenuBarTest, ItemCountChoosesSizePagesAndGrid) {
  // The application frame is 320 x 548, so the bar is 320 x 274 at full
  // size; squares are (320 - 40) / 3 points on a side in cells 106 wide.
  struct Case {
    int items;
    double height;
    int pages;
    bool pageControlShown;
    double scrollHeight;
    pf::Point first;  // the first square's origin
    pf::Point last;   // the last square's origin in its page
  };
  // Up to three items take one row and half the height, 274 / 2 = 137. Beyond six the page control
  // appears and takes its 20 points from the scroll view, 274 - 20 = 254. A lone square is
  // centred: (320 - 280/3) / 2 = 113.3, and the expected x is 113. With 7 or 13 items the last one
  // is alone on its page, so it takes the first cell and both origins agree.
  const Case cases[] = {
      {1, 137, 1, false, 137, {113, 28}, {113, 28}},
      {3, 137, 1, false, 137, {6, 28}, {218, 28}},
      {4, 274, 1, false, 274, {6, 41}, {6, 158}},
      {6, 274, 1, false, 274, {6, 41}, {218, 158}},
      {7, 274, 2, true, 254, {6, 36}, {6, 36}},
      {13, 274, 3, true, 254, {6, 36}, {6, 36}},
  };
  for (const auto& c : cases) {
    auto bar = QVPagedMenuBar::menuBar();
    // Before it gets items, the bar has its full size.
    EXPECT_EQ(bar->frame(), makeRect(0, 0, 320, 274));
    bar->setItems(makeItems(c.items));
    SCOPED_TRACE(c.items);
    EXPECT_EQ(bar->frame().size, (pf::Size{320, c.height}));
    EXPECT_EQ(bar->numberOfPages(), c.pages);
    EXPECT_EQ(bar->pageControl()->numberOfPages(), c.pages);
    EXPECT_EQ(!bar->pageControl()->isHidden(), c.pageControlShown);
    EXPECT_EQ(bar->scrollView()->isScrollEnabled(), c.pageControlShown);
    EXPECT_EQ(bar->scrollView()->frame(), makeRect(0, 0, 320, c.scrollHeight));
    EXPECT_EQ(bar->scrollView()->contentSize(), (pf::Size{c.pages * 320.0, c.scrollHeight}));
    const double side = 280.0 / 3;
    const auto& items = bar->items();
    EXPECT_TRUE(near(items.front()->containView()->frame(), makeRect(c.first.x, c.first.y, side, side)));
    EXPECT_TRUE(near(items.back()->containView()->frame(), makeRect(c.last.x, c.last.y, side, side)));
    // Each square sits on the page view of its page.
    const auto* lastPage = items.back()->containView()->superview();
    // Stops here on null, since the next line reads through the pointer.
    ASSERT_NE(lastPage, nullptr);
    // Square frames are relative to their page view, so the page's own x tells the pages apart: 13
    // items make three pages and the last starts at 640.
    EXPECT_EQ(lastPage->frame().minX(), (c.pages - 1) * 320.0);
  }
}

TEST_F(QVPagedMenuBarTest, NewItemsReplaceTheOldSquares) {
  auto bar = QVPagedMenuBar::menuBar();
  // Holding the first items here keeps their squares alive after the bar lets go of them, so their
  // superview can still be read.
  auto first = makeItems(7);
  bar->setItems(first);
  bar->setItems(makeItems(2));
  for (const auto& item : first) EXPECT_EQ(item->containView()->superview(), nullptr);
  EXPECT_EQ(bar->frame().height(), 137);
  EXPECT_TRUE(bar->pageControl()->isHidden());
  EXPECT_EQ(bar->items().size(), 2u);
}

TEST_F(QVPagedMenuBarTest, AnItemLaysOutPictureAndTitle) {
  auto item = makeItems(1).front();
  const double s = item->sizeValue();
  EXPECT_DOUBLE_EQ(s, 280.0 / 3);
  // The picture's centre sits 5 points above the middle to leave room for the title, whose label
  // ends 10 points above the bottom edge (s - 35 + 25) with 2-point margins at the sides.
  EXPECT_EQ(item->imageView()->center(), (pf::Point{s / 2, s / 2 - 5}));
  EXPECT_EQ(item->imageView()->bounds().size, (pf::Size{40, 40}));
  EXPECT_EQ(item->titleLabel()->frame(), makeRect(2, s - 35, s - 4, 25));
  EXPECT_EQ(item->titleLabel()->text(), pf::String("item0"));
  EXPECT_EQ(item->titleLabel()->numberOfLines(), 1);
}

TEST_F(QVPagedMenuBarTest, ShowSlidesInOnceAndAnItemTapSendsItsAction) {
  auto bar = QVPagedMenuBar::menuBar();
  auto items = makeItems(4);
  bar->setItems(items);
  bar->show();
  // The second call must add neither another bar nor another dimmed view.
  bar->show();
  EXPECT_EQ(barsInWindow(), 1u);
  ASSERT_NE(bar->dimView(), nullptr);
  size_t dims = 0;
  for (const auto& v : window()->subviews()) dims += v == bar->dimView() ? 1 : 0;
  EXPECT_EQ(dims, 1u);
  EXPECT_EQ(bar->dimView()->frame(), window()->bounds());
  EXPECT_EQ(bar->tapArea()->frame(), makeRect(0, 0, 320, 568 - 274));
  EXPECT_EQ(bar->frame(), makeRect(0, 568 - 274, 320, 274));  // where the slide ends
  EXPECT_DOUBLE_EQ(bar->layer()->shadowOpacity(), 0.8);
  advance(QVPagedMenuBar::kSlideDuration);

  // The second item: row 0, column 1 of a bar at y 294.
  const auto f = items[1]->containView()->frame();
  // The square is on the first page, at x 0, so its frame needs just the bar's y of 294 added to
  // become a window point.
  tap({f.minX() + f.width() / 2, 294 + f.minY() + f.height() / 2});
  ASSERT_EQ(sharer->shared.size(), 1u);
  EXPECT_EQ(sharer->shared[0], items[1]->containView().get());
  // Sending an item's action leaves the bar on screen and tells the delegate nothing.
  EXPECT_EQ(sharer->dismissals, 0);
  EXPECT_EQ(bar->window(), window());
}

TEST_F(QVPagedMenuBarTest, TappingTheDimAreaDismissesAndTellsTheDelegateOnce) {
  auto bar = QVPagedMenuBar::menuBar();
  bar->setDelegate(sharer);
  bar->setItems(makeItems(2));
  bar->show();
  advance(QVPagedMenuBar::kSlideDuration);
  // Kept here because the bar gives up its own reference once it is dismissed.
  auto dim = bar->dimView();
  tap({160, 100});
  tap({160, 120});  // while sliding out
  EXPECT_EQ(sharer->dismissals, 1);
  // The frame already holds the end of the slide, just below the 568-point screen, while the bar
  // is still in the window.
  EXPECT_EQ(bar->frame().minY(), 568);
  EXPECT_EQ(bar->window(), window());  // still sliding
  // A little more than the slide's length, so that the removal at its end has happened too.
  advance(QVPagedMenuBar::kSlideDuration + 0.01);
  EXPECT_EQ(bar->window(), nullptr);
  EXPECT_EQ(dim->superview(), nullptr);
  EXPECT_EQ(sharer->dismissals, 1);
  EXPECT_TRUE(sharer->shared.empty());

  // It can be shown again afterwards.
  bar->show();
  EXPECT_EQ(barsInWindow(), 1u);
}

TEST_F(QVPagedMenuBarTest, PageControlAndScrollingFollowEachOther) {
  auto bar = QVPagedMenuBar::menuBar();
  bar->setItems(makeItems(13));
  // Pages are 320 wide and counted from 0, so an offset of 640 is page 2.
  bar->scrollView()->setContentOffset({640, 0});
  EXPECT_EQ(bar->pageControl()->currentPage(), 2);
  bar->pageControl()->setCurrentPage(1);
  // Sent by hand to stand for a tap on the dots; the bar scrolls in answer to this event.
  bar->pageControl()->sendActionsForControlEvents(pf::ui::ControlEventValueChanged);
  EXPECT_EQ(bar->scrollView()->contentOffset().x, 320);
}

// White dots show on the dimmed screen through a clear or dark bar; a light
// bar turns them grey, and a clear one white again.
TEST_F(QVPagedMenuBarTest, PageDotsStandOutFromTheBar) {
  auto bar = QVPagedMenuBar::menuBar();
  auto white = [&] {
    // Red alone is compared, and alpha for the current dot alone, so the other dots may be
    // translucent.
    const auto& dot = bar->pageControl()->pageIndicatorTintColor();
    const auto& current = bar->pageControl()->currentPageIndicatorTintColor();
    return dot->red() == 1 && current->red() == 1 && current->alpha() == 1;
  };
  EXPECT_TRUE(white());
  bar->setTintColor(pf::gfx::Color::colorWithHex(0x202020));
  EXPECT_TRUE(white());
  bar->setTintColor(pf::gfx::Color::colorWithHex(0xfafafa));
  EXPECT_FALSE(white());
  // On a light bar the current page's dot must be the darker one to stand out.
  EXPECT_LT(bar->pageControl()->currentPageIndicatorTintColor()->red(),
            bar->pageControl()->pageIndicatorTintColor()->red());
  bar->setTintColor(pf::gfx::Color::clearColor());
  EXPECT_TRUE(white());
}

}  // namespace
