/*
 * Drives the page container with simulated fingers, program turns and direct delegate calls, and
 * checks where its pages lie, which page is current and what it reports. One Pages object plays
 * both the book and the listener: the container asks it for neighbours and it records the reports
 * in return. Tests usually call open() to show a page and drop the report this causes, act, and
 * then advance the test clock so that fades and slides can settle. The outcome is read from
 * strip(), which writes the layout as text, from the recorded reports and from isScrolling(),
 * since a turn left under way would make the container refuse the next one.
 */
#include "reader/pages/qv_content_scroll_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/application.h"
#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"
#include "reader/pages/qv_selection_status.h"

namespace {

using pf::Point;
using pf::Ref;
using pf::ui::View;

constexpr double kWidth = 320;

// A page that knows its number.
class NumberedPage : public View {
 public:
  std::string className() const override { return "NumberedPage"; }
  int number = 0;
};

// The frame is empty on purpose: giving a page its width and its place in the strip is the
// container's work, and the layout checks rely on that.
Ref<View> numbered(int n) {
  auto v = pf::make<NumberedPage>(&View::initWithFrame, pf::Rect{});
  v->number = n;
  return v;
}

// Pages count from 0, so -1 for a view that is not a NumberedPage cannot be mistaken for one of
// them.
int numberOf(const Ref<View>& v) {
  auto p = pf::cast<NumberedPage>(v);
  return p ? p->number : -1;
}

// A book of `count` pages; the current page is the container's.
class Pages : public pf::Object,
              public QVContentScrollViewDatasource,
              public QVContentScrollViewDelegate {
 public:
  int count = 5;
  // Compared by value, so a whole vector of reports can be checked at once for content, order and
  // number.
  struct Report {
    int page;
    bool animated;
    bool operator==(const Report&) const = default;
  };
  std::vector<Report> reports;
  // Counts over the whole test: open() clears the reports but not this.
  int dragsBegun = 0;

  std::optional<bool> contentScrollViewHasPrevPage(QVContentScrollView& view) override {
    return numberOf(view.curContentPageView()) > 0;
  }
  std::optional<bool> contentScrollViewHasNextPage(QVContentScrollView& view) override {
    // The lower bound matters because -1 would otherwise pass as a page with a successor. With 5
    // pages, page 3 answers true (3 < 4) and page 4 false.
    const int n = numberOf(view.curContentPageView());
    return n >= 0 && n < count - 1;
  }
  Ref<View> contentScrollView_pageViewBeforePage(QVContentScrollView&,
                                                 const Ref<View>& page) override {
    // Counts from the page handed in, not from the container's current page. Before page 0 this
    // gives -1 and so null.
    const int n = numberOf(page) - 1;
    return n >= 0 ? numbered(n) : nullptr;
  }
  Ref<View> contentScrollView_pageViewAfterPage(QVContentScrollView&,
                                                const Ref<View>& page) override {
    const int n = numberOf(page) + 1;
    // After page 4 of 5 the number would be 5, which is not below count, so the book ends with
    // null.
    return n < count ? numbered(n) : nullptr;
  }
  void contentScrollView_didScrollToPage_animated(QVContentScrollView&, const Ref<View>& page,
                                                  bool animated) override {
    reports.push_back({numberOf(page), animated});
  }
  void contentScrollViewWillBeginDragging(QVContentScrollView&) override { ++dragsBegun; }
};

class ContentScrollViewTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The container holds its data source and delegate weakly, so the fixture's own reference is
    // what keeps this object alive through the test.
    pages_ = pf::make<Pages>();
    view_ = QVContentScrollView::viewWithFrame(pf::makeRect(0, 0, kWidth, 568));
    view_->setDataSource(pages_);
    view_->setDelegate(pages_);
    window()->addSubview(view_);
    // Lays out at once, so that the scroll view's width, on which centre() depends, is settled
    // before a test starts.
    view_->layoutIfNeeded();
  }

  void open(int page, int count = 5) {
    // The count must be set before the page, because setting the page loads its neighbours and
    // that asks the book where it ends.
    pages_->count = count;
    view_->setCurContentPageView(numbered(page));
    // Setting a page is itself reported; dropping that report leaves only what the test goes on to
    // cause.
    pages_->reports.clear();
  }

  // Read from the live bounds, so it follows the page gap: 19999 * 320 = 6399680 without a gap,
  // 19999 * 330 = 6599670 with a gap of 10.
  double centre() const { return 19999 * view_->scrollView()->bounds().width(); }

  // The pages in the strip from left to right as "n@x", x relative to the
  // centre offset; the current page sits at 0.
  std::string strip() const {
    auto pages = view_->allContentPageViews();
    // Sorted by left edge so that the text does not depend on the order in which the container
    // lists its pages.
    std::sort(pages.begin(), pages.end(),
              [](const Ref<View>& a, const Ref<View>& b) { return a->frame().minX() < b->frame().minX(); });
    std::string out;
    for (const auto& p : pages) {
      if (!out.empty()) out += " ";
      out += std::to_string(numberOf(p)) + "@" + std::to_string(int(p->frame().minX() - centre()));
    }
    return out;
  }

  // A negative dx moves the finger left, towards the next page. The three seconds let the slide or
  // fade finish, so a test that must step in while the strip still moves calls the drag helper
  // itself.
  void dragBy(double dx, double vx) {
    pf::testing::drag(*view_->scrollView(), Point{dx, 0}, Point{vx, 0});
    advance(3);
  }

  Ref<Pages> pages_;
  Ref<QVContentScrollView> view_;
};

TEST_F(ContentScrollViewTest, SettingAPageShowsItWithItsNeighboursAndReportsIt) {
  pages_->count = 5;
  view_->setCurContentPageView(numbered(2));
  EXPECT_EQ(strip(), "1@-320 2@0 3@320");
  EXPECT_EQ(view_->scrollView()->contentOffset().x, centre());
  EXPECT_EQ(view_->scrollView()->contentSize().width, 39999 * kWidth);
  EXPECT_EQ(pages_->reports, (std::vector<Pages::Report>{{2, false}}));
  EXPECT_EQ(numberOf(view_->prevContentPageView()), 1);
  EXPECT_EQ(numberOf(view_->nextContentPageView()), 3);

  view_->setCurContentPageView(numbered(0));
  EXPECT_EQ(strip(), "0@0 1@320");
  EXPECT_EQ(view_->prevContentPageView(), nullptr);

  // With a gap the pages keep the container's width and lie W apart.
  view_->setPageGap(10);
  EXPECT_EQ(view_->scrollView()->frame(), pf::makeRect(0, 0, kWidth + 10, 568));
  // The page is set again after the gap has changed, so the strip is checked as built with W =
  // 330, while each page stays 320 wide.
  view_->setCurContentPageView(numbered(2));
  EXPECT_EQ(strip(), "1@-330 2@0 3@330");
  EXPECT_EQ(view_->curContentPageView()->frame().width(), kWidth);
}

TEST_F(ContentScrollViewTest, DragsAndFlicksInEveryMode) {
  struct Case {
    const char* what;
    unsigned mode;
    int from, count;
    double dx, vx;  // points, points per second
    int reached;
    std::vector<Pages::Report> reports;
  };
  // About 106.67 points. The mode 2 rows go one point to either side of it at 50 points per
  // second, below kSlowPan, so distance decides; the rows at 600 turn after only 20 points because
  // speed decides.
  const double third = kWidth / 3;
  // An empty report list is not the same as {2, true}: the former expects silence, the latter a
  // drag that settled back on the page it began on. The rows with 5 and 6 points enclose the
  // distance from which a drag at rest turns the page.
  const Case cases[] = {
      {"6 points left at rest", 0, 2, 5, -6, 0, 3, {{3, true}}},
      {"5 points left at rest", 0, 2, 5, -5, 0, 2, {{2, true}}},
      {"6 points right at rest", 0, 2, 5, 6, 0, 1, {{1, true}}},
      {"flick left", 0, 2, 5, -100, -3000, 3, {{3, true}}},
      {"flick right on the first page", 0, 0, 5, 100, 3000, 0, {}},
      {"flick left on the last page", 0, 4, 5, -100, -3000, 4, {}},
      {"slide over: 6 points left", 1, 2, 5, -6, 0, 3, {{3, true}}},
      {"slide over: 5 points left", 1, 2, 5, -5, 0, 2, {{2, true}}},
      {"slide over: flick right", 1, 2, 5, 100, 3000, 1, {{1, true}}},
      {"slide over: flick left", 1, 2, 5, -100, -3000, 3, {{3, true}}},
      {"slide over: flick left on the last page", 1, 4, 5, -100, -3000, 4, {}},
      {"none: slow, a third and one point left", 2, 2, 5, -third - 1, -50, 3, {{3, false}}},
      {"none: slow, a third less one point left", 2, 2, 5, -third + 1, -50, 2, {}},
      {"none: slow, a third and one point right", 2, 2, 5, third + 1, 50, 1, {{1, false}}},
      {"none: quick short flick left", 2, 2, 5, -20, -600, 3, {{3, false}}},
      {"none: quick short flick right", 2, 2, 5, 20, 600, 1, {{1, false}}},
      {"none: flick right on the first page", 2, 0, 5, 20, 600, 0, {}},
      {"none: flick left on the last page", 2, 4, 5, -20, -600, 4, {}},
      {"a single page: left", 0, 0, 1, -100, -3000, 0, {}},
      {"a single page: right", 1, 0, 1, 100, 3000, 0, {}},
  };
  // The cases share one container, so state left behind by one drag would also show up in the next
  // case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_->setAnimationType(c.mode);
    open(c.from, c.count);
    dragBy(c.dx, c.vx);
    EXPECT_EQ(numberOf(view_->curContentPageView()), c.reached);
    EXPECT_EQ(pages_->reports, c.reports);
    EXPECT_LE(view_->allContentPageViews().size(), 3u);
    EXPECT_EQ(view_->curContentPageView()->frame().minX(), centre());
    EXPECT_EQ(view_->scrollView()->contentOffset().x, centre());
    // Checked in each case because a turn that never ends would block later ones, even if the page
    // shown is right.
    EXPECT_FALSE(view_->isScrolling());
    EXPECT_FALSE(view_->isDragging());
  }
  // After the last case the strip holds exactly the page and its neighbours,
  // W apart.
  view_->setAnimationType(0);
  open(2);
  dragBy(-100, -3000);
  EXPECT_EQ(strip(), "2@-320 3@0 4@320");
}

TEST_F(ContentScrollViewTest, LeavingModeTwoRestoresPanning) {
  view_->setAnimationType(2);
  view_->setAnimationType(0);
  // If this outlived mode 2, a pan would still leave the content where it is, and the drag below
  // could not move the strip.
  EXPECT_FALSE(view_->scrollView()->hackDefaultGestureHandler());
  open(2);
  dragBy(-6, 0);
  EXPECT_EQ(numberOf(view_->curContentPageView()), 3);
}

TEST_F(ContentScrollViewTest, SlideOverCastsAShadowWhileDraggingAndLiftsIt) {
  view_->setAnimationType(1);
  open(2);
  auto page = view_->curContentPageView();
  auto* sv = view_->scrollView().get();
  // The middle of the current page, 160 of 320 across and 284 of 568 down, converted from strip to
  // window coordinates because the finger acts on the window.
  const Point start = sv->convertPoint_toView(Point{centre() + 160, 284}, nullptr);
  {
    pf::testing::Finger finger(*window(), start);
    // Six steps of 10 points, one a frame, bring the finger 60 points to the left and keep it down
    // while the shadow is checked.
    for (int i = 1; i <= 6; ++i) {
      advance(1.0 / 60);
      finger.moveTo(Point{start.x - 10 * i, start.y});
    }
    const auto& layer = page->layer();
    ASSERT_NE(layer->shadowColor(), nullptr);
    EXPECT_EQ(layer->shadowRadius(), 5);
    EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 0.7);
    EXPECT_EQ(layer->shadowOffset(), (pf::Size{0, -3}));
    // The dragged page is on top and moves with the content; the next page
    // stays in view beneath it.
    EXPECT_EQ(sv->subviews().back(), page);
    auto next = view_->nextContentPageView();
    ASSERT_NE(next, nullptr);
    // A frame that starts at the content offset is shown at x = 0, so the next page has to be
    // shifted in the strip along with the content to look still.
    EXPECT_EQ(next->frame().minX(), sv->contentOffset().x);
    EXPECT_TRUE(view_->isScrolling());
    finger.lift();
  }
  advance(3);
  // The same view as before the release, held by the test's own reference, so the check does not
  // depend on where the turn has put it.
  EXPECT_EQ(page->layer()->shadowColor(), nullptr);
  EXPECT_EQ(page->layer()->shadowRadius(), 0);
  EXPECT_FALSE(view_->isScrolling());
}

TEST_F(ContentScrollViewTest, ASlideOverDragThatRestsAtOnceEndsItsTurn) {
  view_->setAnimationType(1);
  open(2);
  // Out and back to where it began, released at rest: nothing decelerates.
  dragBy(0, 0);
  EXPECT_EQ(pages_->dragsBegun, 1);
  EXPECT_EQ(pages_->reports, (std::vector<Pages::Report>{{2, true}}));
  EXPECT_FALSE(view_->isScrolling());
  // A turn under way would refuse this call, so reaching page 3 proves that the drag's turn has
  // really ended.
  view_->scrollToNextPage(false);
  advance(0.01);
  EXPECT_EQ(numberOf(view_->curContentPageView()), 3);
}

TEST_F(ContentScrollViewTest, ProgramTurnsCrossFadeAndIgnoreATurnUnderWay) {
  open(2);
  view_->scrollToNextPage(true);
  view_->scrollToNextPage(true);  // refused: the first one is under way
  view_->setNeedsLayout();        // a layout pass meanwhile leaves the turn alone
  EXPECT_TRUE(view_->isScrolling());
  // Half of the 0.2 s fade has passed, so nothing may be reported yet; the next step brings the
  // total to 0.25 s, just beyond its end.
  advance(0.1);
  EXPECT_TRUE(pages_->reports.empty());
  advance(0.15);
  // A single report shows that the second call was dropped, not queued. A cross-fade reports
  // animated as false even when animation was asked for.
  EXPECT_EQ(pages_->reports, (std::vector<Pages::Report>{{3, false}}));
  EXPECT_EQ(strip(), "2@-320 3@0 4@320");
  for (const auto& p : view_->allContentPageViews()) EXPECT_EQ(p->alpha(), 1);

  // Unanimated, and in mode 2 whatever was asked: a 0.001 s fade.
  for (unsigned mode : {0u, 2u}) {
    view_->setAnimationType(mode);
    pages_->reports.clear();
    // Passes false in mode 0 and true in mode 2, and both must be done within 0.01 s. The two
    // turns lead from page 3 to 2 and then to 1, the page expected after the loop.
    view_->scrollToPrevPage(mode == 2);
    advance(0.01);
    EXPECT_EQ(pages_->reports.size(), 1u) << mode;
  }
  EXPECT_EQ(numberOf(view_->curContentPageView()), 1);

  // Nothing before the first page.
  open(0);
  view_->scrollToPrevPage(false);
  advance(1);
  EXPECT_TRUE(pages_->reports.empty());
  EXPECT_EQ(numberOf(view_->curContentPageView()), 0);
}

TEST_F(ContentScrollViewTest, ScrollAnimatedTurnsReportTheirEnd) {
  open(2);
  view_->scrollToNextPage_useScrollAnimation(true, true);
  // Refused while the first turn is sliding; had it counted, the strip would end up on page 4.
  view_->scrollToNextPage_useScrollAnimation(true, true);
  view_->setNeedsLayout();
  advance(0.5);
  EXPECT_EQ(pages_->reports, (std::vector<Pages::Report>{{3, true}}));
  EXPECT_EQ(strip(), "2@-320 3@0 4@320");

  // Asked without animation the content jumps and the turn ends at once.
  pages_->reports.clear();
  view_->scrollToPrevPage_useScrollAnimation(false, true);
  // The clock is not advanced here: the report has to arrive before the call returns.
  EXPECT_EQ(pages_->reports, (std::vector<Pages::Report>{{2, false}}));
  EXPECT_FALSE(view_->isScrolling());
  EXPECT_EQ(strip(), "1@-320 2@0 3@320");
}

TEST_F(ContentScrollViewTest, ReleaseTargets) {
  struct Case {
    const char* what;
    double gap;
    int from;
    double moved;   // content offset from the drag's start
    double v;       // points per millisecond, as the offset moves
    double target;  // proposed, in W from the start
    double want;    // in W from the start
  };
  // Row by row, moved is weighed against a third of the width. With a gap of 10, a third of W is
  // exactly 110 while a third of the page's own 320 is about 106.67, so a move of 110 is past the
  // page's third.
  const Case cases[] = {
      {"a far flick turns one page", 0, 2, 100, 5, 3, 1},
      {"a far flick on the last page stays", 0, 4, 100, 5, 3, 0},
      {"a far flick back turns one page", 0, 2, -100, -5, -2, -1},
      {"slow past a third turns on", 0, 2, 120, 0.2, 0, 1},
      {"slow past a third back turns back", 0, 2, -120, 0.2, 0, -1},
      {"slow short of a third stays", 0, 2, 100, 0.2, 0, 0},
      {"slow past half keeps the proposed page", 0, 2, 170, 0.2, 1, 1},
      {"slow back past half keeps the proposed page", 0, 2, -170, 0.1, -1, -1},
      {"with a page gap, slow past a third turns on", 10, 2, 110, 0.2, 0, 1},
      {"fast keeps the proposed page", 0, 2, 120, 0.5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_->setPageGap(c.gap);
    open(c.from);
    auto* sv = view_->scrollView().get();
    const double w = sv->bounds().width();
    const double s = sv->contentOffset().x;
    // The delegate methods are called by hand so that velocity and proposed target are exact. This
    // call comes before the offset changes because the distance moved counts from where the drag
    // began.
    view_->scrollViewWillBeginDragging(*sv);
    sv->setContentOffset(Point{s + c.moved, 0});
    Point target{s + c.target * w, 0};
    view_->scrollViewWillEndDragging_withVelocity_targetContentOffset(*sv, Point{c.v, 0}, &target);
    // In the first row the start is 6399680 and the proposed target 6400640, three pages on; the
    // container must rewrite it to 6400000, one page on.
    EXPECT_DOUBLE_EQ(target.x, s + c.want * w);
    // Closes the drag begun above, so that the next case does not start inside it.
    view_->scrollViewDidEndDragging_willDecelerate(*sv, false);
    advance(0.1);
  }
}

TEST_F(ContentScrollViewTest, NoDragBeginsWhileATextSelectionIsShown) {
  QVSelectionStatus::registerStatusQuery([] { return 1; });
  open(2);
  dragBy(-100, -3000);
  // The query is registered on the class, not on this container, so it has to be taken back or it
  // would go on blocking drags.
  QVSelectionStatus::registerStatusQuery(nullptr);
  EXPECT_EQ(pages_->dragsBegun, 0);
  EXPECT_EQ(numberOf(view_->curContentPageView()), 2);
  // The same drag now turns the page, which shows that the query alone held back the first one.
  dragBy(-100, -3000);
  EXPECT_EQ(numberOf(view_->curContentPageView()), 3);
}

TEST_F(ContentScrollViewTest, ReturningToTheForegroundRecentres) {
  open(2);
  auto* sv = view_->scrollView().get();
  // Puts the strip 137 points off centre without any drag, so no end-of-drag call is there to
  // bring it back.
  sv->setContentOffset(Point{centre() + 137, 0});
  auto app = pf::Application::sharedApplication();
  app->enterBackground();
  app->enterForeground();
  // Checked without advancing the clock: the strip must be centred again by the time the return to
  // the foreground is done.
  EXPECT_EQ(sv->contentOffset().x, centre());
  EXPECT_EQ(strip(), "1@-320 2@0 3@320");
  EXPECT_FALSE(view_->isScrolling());
}

}  // namespace

namespace {

// A finger put down while the strip slides stops it; lifted without a drag
// it must not leave the strip between pages or a turn forever under way.
TEST_F(ContentScrollViewTest, ATapWhileTheStripSlidesSettlesOnAPage) {
  struct Case {
    const char* what;
    unsigned mode;
    bool scrollTurn;  // a scroll-animated turn rather than a flick
  };
  for (const Case& c : {Case{"side by side, decelerating", 0, false},
                        Case{"slide over, decelerating", 1, false},
                        Case{"scroll-animated turn", 0, true}}) {
    SCOPED_TRACE(c.what);
    view_->setAnimationType(c.mode);
    open(2);
    if (c.scrollTurn) {
      view_->scrollToNextPage_useScrollAnimation(true, true);
    } else {
      // Not dragBy, whose three seconds would let the strip come to rest before the tap.
      pf::testing::drag(*view_->scrollView(), Point{-100, 0}, Point{-3000, 0});
    }
    advance(0.05);
    tap(Point{160, 284});
    advance(3);
    EXPECT_EQ(view_->scrollView()->contentOffset().x, centre()) << strip();
    EXPECT_EQ(view_->curContentPageView()->frame().minX(), centre());
    // Exactly one: the interrupted turn must neither lose its report nor send a second one when
    // the finger lifts.
    EXPECT_EQ(pages_->reports.size(), 1u);
    EXPECT_FALSE(view_->isScrolling());
    // And the strip turns again.
    const int now = numberOf(view_->curContentPageView());
    // Counted from whichever page the strip settled on, since the test does not fix which one that
    // is. The turn would be refused if the interrupted one still counted as under way.
    view_->scrollToPrevPage(false);
    advance(0.01);
    EXPECT_EQ(numberOf(view_->curContentPageView()), now - 1);
  }
}

class TapTurner : public pf::Object {
 public:
  // Weak, so that the tap's target does not keep the container alive.
  pf::Weak<QVContentScrollView> view;
  void tapped(pf::ui::TapGestureRecognizer*) {
    if (auto v = view.lock()) v->scrollToNextPage_useScrollAnimation(true, true);
  }
};

// A tap that itself starts a scroll-animated turn lets it run to its end.
TEST_F(ContentScrollViewTest, ATurnStartedByATapRunsOn) {
  open(2);
  auto turner = pf::make<TapTurner>();
  turner->view = view_;
  view_->scrollView()->addGestureRecognizer(pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      turner, pf::ui::Action(&TapTurner::tapped)));
  tap(Point{160, 284});
  // The finger has already lifted, yet the slide must still be running; settling the strip after
  // this touch would have reported too early.
  advance(0.1);
  EXPECT_TRUE(pages_->reports.empty());  // still sliding
  advance(0.5);
  EXPECT_EQ(pages_->reports, (std::vector<Pages::Report>{{3, true}}));
  EXPECT_EQ(strip(), "2@-320 3@0 4@320");
}

}  // namespace

namespace {

// A forward swipe in the slide-over mode, frame by frame as the window shows
// it: the dragged page only ever moves left, the next page lies still beneath
// it, and the turn is reported once the page has left the screen.
TEST_F(ContentScrollViewTest, SlideOverSwipeNeverSnapsBack) {
  view_->setAnimationType(1);
  open(2);
  auto page = view_->curContentPageView();
  auto* sv = view_->scrollView().get();
  // Starts at 240 of 320 points across, leaving room for eight steps of 15 points: the finger ends
  // at 120, still on the page.
  const Point start = sv->convertPoint_toView(Point{centre() + 240, 284}, nullptr);
  // Where a view appears on screen: its place in the strip less the content offset, 0 for a page
  // that fills the view.
  auto shownX = [&](const Ref<View>& v) { return v->frame().minX() - sv->contentOffset().x; };
  std::vector<double> xs;
  {
    pf::testing::Finger finger(*window(), start);
    for (int i = 1; i <= 8; ++i) {
      advance(1.0 / 60);
      finger.moveTo(Point{start.x - 15 * i, start.y});
      xs.push_back(shownX(page));
    }
    finger.lift();
  }
  double reportedAt = -1;
  // Watches for at most 90 frames, 1.5 s, and stops at the first report.
  for (int f = 1; f <= 90 && reportedAt < 0; ++f) {
    advance(1.0 / 60);
    // Sampled only while page 2 is current; once the turn has settled the strip is recentred, and
    // that jump is not part of the slide.
    if (page->superview() == sv && numberOf(view_->curContentPageView()) == 2) xs.push_back(shownX(page));
    // Set before the next page is checked, so the frame in which the turn settles is left out of
    // that check.
    if (!pages_->reports.empty()) reportedAt = f / 60.0;
    if (auto next = view_->nextContentPageView(); next && numberOf(next) == 3 && reportedAt < 0) {
      EXPECT_EQ(shownX(next), 0) << "frame " << f;
    }
  }
  // Each position may exceed the one before by at most 0.01 point, which allows for rounding but
  // not for a visible jump back to the right.
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_LE(xs[i], xs[i - 1] + 0.01) << "frame " << i;
  EXPECT_EQ(pages_->reports, (std::vector<Pages::Report>{{3, true}}));
  // Still -1 if no report came within the 90 frames.
  EXPECT_GT(reportedAt, 0);
}

}  // namespace
