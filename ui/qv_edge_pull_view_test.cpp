/*
 * Drives pull-to-refresh bands in a live scroll view with simulated touches and a stepped clock,
 * then checks their state, insets, ring, arrow and texts. A test first calls makeBand, which sets
 * up the scroll view, listener and action count that the other helpers and the checks read. It
 * then moves the content, either by a drag or by setting the offset while a finger is down.
 * Loading begins on release, so the finger has to lift and time has to advance before the result
 * is checked.
 */
#include "ui/qv_edge_pull_view.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/system/date_formatter.h"
#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::makeRect;

// Counts the delegate calls. It is a pf::Object so that the band can refer to it weakly, which
// leaves the fixture's listener_ as the reference that keeps it alive.
class Listener : public pf::Object, public QVEdgePullViewDelegate {
 public:
  int updates = 0;
  void QVEdgePullViewDataSourceUpdated(QVEdgePullView&) override { ++updates; }
};

// Each makeBand call replaces the scroll view and listener and sets the action count back to zero.
// Tests that build several bands therefore take the old scroll view out of the window first, so
// that one alone is on screen for the touches.
class QVEdgePullViewTest : public pf::testing::UiTest {
 protected:
  // A 320 x 400 scroll view with twice its size of content along the band's
  // axis, and the band on `position`.
  pf::Ref<QVEdgePullView> makeBand(int position, bool arrow = false) {
    scroll_ = pf::ui::ScrollView::scrollViewWithFrame(makeRect(0, 0, 320, 400));
    const bool side = position == QVEdgePullPositionLeft || position == QVEdgePullPositionRight;
    scroll_->setContentSize(side ? pf::Size{640, 400} : pf::Size{320, 800});
    scroll_->setAlwaysBounceHorizontal(side);
    scroll_->setAlwaysBounceVertical(!side);
    scroll_->setBackgroundColor(pf::gfx::Color::whiteColor());
    window()->addSubview(scroll_);
    // Starts at rest on the band's own edge, so that pulls are measured from zero: 800 - 400 = 400
    // for the bottom and 640 - 320 = 320 for the right.
    if (position == QVEdgePullPositionBottom) scroll_->setContentOffset({0, 400});
    if (position == QVEdgePullPositionRight) scroll_->setContentOffset({320, 0});
    actions_ = 0;
    auto band = QVEdgePullView::viewWithScrollView(scroll_, position, arrow, [this](QVEdgePullView&) { ++actions_; });
    listener_ = pf::make<Listener>();
    band->setDelegate(listener_);
    scroll_->addSubview(band);
    return band;
  }
  // Drags the content away from the band's edge, far past any threshold.
  static pf::Point pullFor(int position) {
    // These are finger movements, and the content offset changes the opposite way: a finger going
    // down by 300 takes the offset below zero, which uncovers the top band. 300 is five times the
    // default threshold of 60.
    switch (position) {
      case QVEdgePullPositionTop: return {0, 300};
      case QVEdgePullPositionBottom: return {0, -300};
      case QVEdgePullPositionLeft: return {300, 0};
      default: return {-300, 0};
    }
  }
  // A finger holds the content while its offset is put at each of
  // `offsets` in turn, then lifts.
  void holdAt(std::initializer_list<pf::Point> offsets) {
    // The 40-point move is there to make the scroll view start dragging. The offsets are then set
    // directly, so the distance pulled is exact and does not depend on how the drag itself moves
    // the content.
    pf::testing::Finger f(*window(), {160, 200});
    advance(1.0 / 60);
    f.moveTo({160, 240});
    advance(1.0 / 60);
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_TRUE(scroll_->isDragging());
    for (pf::Point o : offsets) {
      scroll_->setContentOffset(o);
      advance(1.0 / 60);
    }
    f.lift();
  }
  pf::Ref<pf::ui::ScrollView> scroll_;
  pf::Ref<Listener> listener_;
  // Runs of the action block since the last makeBand.
  int actions_ = 0;
};

TEST_F(QVEdgePullViewTest, EachEdgeLoadsWhenReleasedPastItsThreshold) {
  struct Case {
    int position;
    pf::EdgeInsets loadingInset;
  };
  // The top and bottom bands hold themselves in view with an inset of 60 on their own side, while
  // the left and right bands load with no inset at all.
  for (const Case& c : {Case{QVEdgePullPositionTop, {60, 0, 0, 0}}, Case{QVEdgePullPositionBottom, {0, 0, 60, 0}},
                        Case{QVEdgePullPositionLeft, {}}, Case{QVEdgePullPositionRight, {}}}) {
    SCOPED_TRACE(c.position);
    auto band = makeBand(c.position);
    pf::testing::drag(*scroll_, pullFor(c.position));
    // One second outlasts the start animation of 0.2 s, so the inset and offset have settled.
    advance(1);
    EXPECT_EQ(band->state(), QVEdgePullView::Loading);
    EXPECT_EQ(actions_, 1);
    EXPECT_EQ(listener_->updates, 1);
    EXPECT_EQ(scroll_->contentInset(), c.loadingInset);
    // The inset moves the resting offset out by 60: from 0 to -60 at the top, and from 400 to 460
    // at the bottom.
    if (c.position == QVEdgePullPositionTop) { EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, -60); }
    if (c.position == QVEdgePullPositionBottom) { EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 460); }
    EXPECT_EQ(band->statusLabel()->text(), pf::String("正在刷新..."));
    EXPECT_TRUE(band->qvRingProgressView()->isRotating());
    band->finishedLoading();
    advance(1);
    EXPECT_EQ(band->state(), QVEdgePullView::Normal);
    EXPECT_EQ(scroll_->contentInset(), pf::EdgeInsets{});
    if (c.position == QVEdgePullPositionTop) { EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 0); }
    if (c.position == QVEdgePullPositionBottom) { EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 400); }
    EXPECT_FALSE(band->qvRingProgressView()->isRotating());
    scroll_->removeFromSuperview();
  }
}

// The ring shows how far the content is pulled past the band's own edge,
// over the threshold less one, kept within 0...1 whichever way the content
// sits.
TEST_F(QVEdgePullViewTest, RingMeasuresThePullFromTheBandsOwnEdge) {
  struct Case {
    int position;
    pf::Point offset;
    double ring;
  };
  // A pull of 30 against the threshold of 60 less one, about 0.508. For the bottom band, offset
  // 430 is 30 past its edge at 400; 520 is 120 past and is capped at 1; 100 is short of the edge
  // and gives 0.
  const double part = 30.0 / 59;
  for (const Case& c : {Case{QVEdgePullPositionTop, {0, -30}, part}, Case{QVEdgePullPositionTop, {0, 200}, 0},
                        Case{QVEdgePullPositionBottom, {0, 400}, 0}, Case{QVEdgePullPositionBottom, {0, 430}, part},
                        Case{QVEdgePullPositionBottom, {0, 100}, 0}, Case{QVEdgePullPositionBottom, {0, 520}, 1},
                        Case{QVEdgePullPositionLeft, {-30, 0}, part}, Case{QVEdgePullPositionLeft, {100, 0}, 0},
                        Case{QVEdgePullPositionRight, {350, 0}, part}, Case{QVEdgePullPositionRight, {0, 0}, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.position << " at " << c.offset.x << "," << c.offset.y);
    auto band = makeBand(c.position);
    scroll_->setContentOffset(c.offset);
    EXPECT_NEAR(band->pullProgress(), c.ring, 1e-9);
    scroll_->removeFromSuperview();
  }
  // Short content: the bottom edge is the view's own.
  auto band = makeBand(QVEdgePullPositionBottom);
  // Content of 200 in a view of 400 would put the bottom edge at offset -200. The edge is taken as
  // 0 instead, so an offset of 30 counts as a pull of 30.
  scroll_->setContentSize({320, 200});
  scroll_->setContentOffset({0, 30});
  EXPECT_NEAR(band->pullProgress(), part, 1e-9);
  EXPECT_DOUBLE_EQ(band->frame().minY(), 200);  // the band follows the content's end
  // And through a drag the ring shows it.
  scroll_->setContentSize({320, 800});
  // The content is long again, so the edge is back at 400. The ring is read straight after the
  // lift, before any more time passes.
  holdAt({{0, 430}});
  EXPECT_NEAR(band->qvRingProgressView()->progress(), part, 1e-9);
}

TEST_F(QVEdgePullViewTest, BackInViewBeforeReleaseStartsNothing) {
  auto band = makeBand(QVEdgePullPositionTop);
  holdAt({{0, -80}});
  advance(1);
  EXPECT_EQ(actions_, 1);  // control: held past and released loads
  band->finishedLoading();
  advance(1);

  // The drag is written out here because the state has to be read while the finger is still down.
  pf::testing::Finger f(*window(), {160, 200});
  advance(1.0 / 60);
  f.moveTo({160, 240});
  advance(1.0 / 60);
  scroll_->setContentOffset({0, -80});
  // 80 is past the threshold of 60, and 80 / 59 fills the ring. Going back to 30 must undo Ready
  // before the finger lifts, since the release acts on the state it finds.
  EXPECT_EQ(band->state(), QVEdgePullView::Ready);
  EXPECT_DOUBLE_EQ(band->qvRingProgressView()->progress(), 1.0);
  scroll_->setContentOffset({0, -30});
  EXPECT_EQ(band->state(), QVEdgePullView::Normal);
  f.lift();
  advance(1);
  EXPECT_EQ(actions_, 1);
  EXPECT_EQ(band->state(), QVEdgePullView::Normal);
}

TEST_F(QVEdgePullViewTest, TimeOutDismissesOnlyItsOwnLoadingPeriod) {
  auto band = makeBand(QVEdgePullPositionTop);
  // No time-out: loading lasts until finishedLoading.
  holdAt({{0, -80}});
  advance(100);
  EXPECT_EQ(band->state(), QVEdgePullView::Loading);
  band->finishedLoading();
  advance(1);
  EXPECT_EQ(band->state(), QVEdgePullView::Normal);

  // Counting from the start of period one, its time-out would fall at 5 s. Period two starts just
  // after 2 s and is due just after 7 s. The check at about 6 s therefore fails if finishedLoading
  // leaves the first time-out pending, and the one at about 8 s shows that the second still fires.
  band->setTimeout(5);
  holdAt({{0, -80}});  // period one starts
  advance(1);
  band->finishedLoading();
  advance(1);
  holdAt({{0, -80}});  // period two starts about 2 s after period one
  advance(0.1);
  EXPECT_EQ(band->state(), QVEdgePullView::Loading);
  advance(4);  // past the time-out period one would have had
  EXPECT_EQ(band->state(), QVEdgePullView::Loading);
  advance(2);
  EXPECT_EQ(band->state(), QVEdgePullView::Normal);
  EXPECT_DOUBLE_EQ(scroll_->contentInset().top, 0);
  // One load without a time-out and two with it.
  EXPECT_EQ(actions_, 3);
}

TEST_F(QVEdgePullViewTest, HiddenBandStopsFollowing) {
  auto band = makeBand(QVEdgePullPositionLeft, true);
  // A side band follows the vertical offset to stay in view, so the content needs room to scroll
  // that way too.
  scroll_->setContentSize({640, 800});
  scroll_->setContentOffset({0, 50});
  EXPECT_DOUBLE_EQ(band->frame().minY(), 50);
  band->hideQVEdgePullViewIfNeed(true);
  EXPECT_EQ(band->state(), QVEdgePullView::Hidden);
  EXPECT_DOUBLE_EQ(band->arrowImage()->opacity(), 0);
  scroll_->setContentOffset({0, 120});
  EXPECT_DOUBLE_EQ(band->frame().minY(), 50);
  band->hideQVEdgePullViewIfNeed(false);
  EXPECT_EQ(band->state(), QVEdgePullView::Normal);
  // Showing the band again is followed by a new offset, because it is an offset change that moves
  // it.
  scroll_->setContentOffset({0, 130});
  EXPECT_DOUBLE_EQ(band->frame().minY(), 130);
}

TEST_F(QVEdgePullViewTest, ArrowTurnsOverWhenReadyAndBack) {
  struct Case {
    int position;
    double rest, over;
  };
  const double pi = std::acos(-1);
  // Each pair is half a turn apart. The angles are compared as plain numbers, so a full turn has
  // to be 2 * pi and not 0.
  for (const Case& c : {Case{QVEdgePullPositionTop, pi, 2 * pi}, Case{QVEdgePullPositionBottom, 2 * pi, pi},
                        Case{QVEdgePullPositionLeft, pi / 2, 3 * pi / 2},
                        Case{QVEdgePullPositionRight, 3 * pi / 2, pi / 2}}) {
    SCOPED_TRACE(c.position);
    auto band = makeBand(c.position, true);
    EXPECT_DOUBLE_EQ(band->arrowAngle(), c.rest);
    pf::testing::Finger f(*window(), {160, 200});
    advance(1.0 / 60);
    f.moveTo({160, 240});
    advance(1.0 / 60);
    const pf::Point past = pullFor(c.position);
    // Subtracts the finger movement from the offset: the bottom band goes from about 400 to 700,
    // some 300 past its edge.
    scroll_->setContentOffset({scroll_->contentOffset().x - past.x, scroll_->contentOffset().y - past.y});
    EXPECT_EQ(band->state(), QVEdgePullView::Ready);
    EXPECT_DOUBLE_EQ(band->arrowAngle(), c.over);
    f.lift();
    advance(1);
    EXPECT_EQ(band->state(), QVEdgePullView::Loading);
    EXPECT_TRUE(band->activityView()->isAnimating());
    // The activity indicator takes over during loading, and the arrow is already back at rest for
    // the next pull.
    EXPECT_DOUBLE_EQ(band->arrowAngle(), c.rest);
    scroll_->removeFromSuperview();
  }
}

TEST_F(QVEdgePullViewTest, LastRefreshTexts) {
  // The expected dates are wall-clock times, so the zone is fixed. The setting is shared by the
  // whole process and is put back at the end of the test.
  pf::TimeZone::setDefault(pf::TimeZone::utc());
  const pf::Date now(1772636767);  // 2026-03-04 15:06:07 UTC
  struct Case {
    std::optional<double> ago;
    const char* text;
  };
  // Units are cut down, not rounded, and padded to two places: 125 s gives " 2" minutes. From a
  // full day on, the date is written out; 7 hours more than a day before 15:06:07 is 08:06:07 on
  // the previous day.
  for (const Case& c : {Case{std::nullopt, "上次刷新时间: 刚刚"}, Case{0.0, "上次刷新时间: 刚刚"},
                        Case{5.0, "上次刷新时间:  5秒钟前"}, Case{59.0, "上次刷新时间: 59秒钟前"},
                        Case{125.0, "上次刷新时间:  2分钟前"}, Case{7200.0, "上次刷新时间:  2小时前"},
                        Case{86400.0, "上次刷新时间: 2026/03/03 下午03:06:07"},
                        Case{86400.0 + 7 * 3600, "上次刷新时间: 2026/03/03 上午08:06:07"}}) {
    std::optional<pf::Date> last;
    if (c.ago) last = pf::Date(now.timeIntervalSince1970() - *c.ago);
    EXPECT_EQ(QVEdgePullView::lastUpdatedText(last, now), pf::String(c.text)) << (c.ago ? *c.ago : -1);
  }
  auto band = makeBand(QVEdgePullPositionTop);
  band->setLastUpdateDate(pf::Date(now.timeIntervalSince1970() - 5));
  band->setCurrentUpdateDate(now);
  band->refreshLastUpdatedDate();
  EXPECT_EQ(band->lastUpdatedLabel()->text(), pf::String("上次刷新时间:  5秒钟前"));
  pf::TimeZone::resetDefault();
}

TEST_F(QVEdgePullViewTest, RingProgressIsClampedAndPlays) {
  auto ring = QVRingProgressView::ringWithFrame(makeRect(0, 0, 30, 30), pf::gfx::Color::blackColor(),
                                                pf::gfx::Color::whiteColor(), 3);
  for (auto [in, out] : {std::pair{-0.5, 0.0}, {0.4, 0.4}, {1.7, 1.0}, {std::nan(""), 0.0}}) {
    ring->updateProgressCircle(in);
    EXPECT_DOUBLE_EQ(ring->progress(), out) << in;
  }
  ring->play();
  // The last update left the progress at 0, so this quarter arc comes from play itself. Pausing
  // keeps the arc, while revert also empties it.
  EXPECT_DOUBLE_EQ(ring->progress(), 0.25);
  EXPECT_TRUE(ring->isRotating());
  ring->pause();
  EXPECT_FALSE(ring->isRotating());
  EXPECT_DOUBLE_EQ(ring->progress(), 0.25);
  ring->play();
  ring->revert();
  EXPECT_FALSE(ring->isRotating());
  EXPECT_DOUBLE_EQ(ring->progress(), 0);
}

TEST_F(QVEdgePullViewTest, BandsSnapshot) {
  auto top = makeBand(QVEdgePullPositionTop);
  top->setLastUpdateDate(pf::Date::now());
  top->refreshLastUpdatedDate();
  pf::testing::Finger f(*window(), {160, 200});
  advance(1.0 / 60);
  f.moveTo({160, 240});
  advance(1.0 / 60);
  scroll_->setContentOffset({0, -40});
  advance(0.1);
  // 40 / 59 is about 0.68.
  EXPECT_GT(top->qvRingProgressView()->progress(), 0.5);
  EXPECT_FALSE(saveSnapshot(*window(), "top_ring_mid_pull").empty());
  f.lift();
  advance(1);
  scroll_->removeFromSuperview();

  auto right = makeBand(QVEdgePullPositionRight, true);
  right->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0.9, 1));
  // 60 past the edge at 320, exactly the width of a side band, so the whole band shows.
  scroll_->setContentOffset({380, 0});
  advance(0.5);
  EXPECT_FALSE(saveSnapshot(*window(), "right_arrow").empty());
}

}  // namespace
