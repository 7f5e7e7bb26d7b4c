/*
 * Tests the pull table by sending simulated drags through a window and letting time pass with
 * advance(), then reading load state, insets, offsets and counters. The fixture builds a table
 * with an Owner that is data source, scroll delegate and parent delegate at once: scroll events
 * reach the Owner, go back into the table's bottomScrollView methods, and a load that starts
 * returns to the Owner as a counted call. Offsets at rest are read only after advance(), because
 * animations and delayed steps need time to finish. The last tests leave the table out and check
 * the arrow image, its stored file and the header view alone.
 */
#include "ui/qv_pull_table_view.h"

#include <fstream>

#include <gtest/gtest.h>

#include "foundation/qv_functions.h"
#include "platform/core/path.h"
#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/table_view_cell.h"

namespace {

using pf::makeRect;
using pf::ui::TableView;

// The owner: rows for the table, the scroll events forwarded to it, and a
// count of each question it is asked.
class Owner : public pf::Object,
              public pf::ui::TableViewDataSource,
              public pf::ui::TableViewDelegate,
              public QVPullTableViewDelegate {
 public:
  int rows = 30;
  int refreshes = 0;
  int nextPages = 0;
  int infoAsked = 0;
  // Weak, so the owner does not keep the table alive; once the table is gone lock() yields nothing
  // and the forwarded events are dropped.
  pf::Weak<QVPullTableView> table;

  int64_t tableView_numberOfRowsInSection(TableView&, int64_t) override { return rows; }
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(TableView& t, const pf::ui::IndexPath&) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, "row");
    return cell;
  }
  void scrollViewDidScroll(pf::ui::ScrollView& s) override {
    if (auto t = table.lock()) t->bottomScrollViewDidScroll(s);
  }
  void scrollViewDidEndDragging_willDecelerate(pf::ui::ScrollView& s, bool d) override {
    if (auto t = table.lock()) t->bottomScrollViewDidEndDragging_willDecelerate(s, d);
  }
  void tableViewRefreshDataSource(QVPullTableView&) override { ++refreshes; }
  void tableViewNextDataSource(QVPullTableView&) override { ++nextPages; }
  std::optional<pf::String> tableViewUpdateInformation(QVPullTableView&) override {
    ++infoAsked;
    return pf::String("最后更新: 今天");
  }
};

class QVPullTableViewTest : public pf::testing::UiTest {
 protected:
  // `header` is 0 for none or 1; `footer` is 0 for none, 1 for the button (view type 2) or 2 for
  // the pull footer (view type 3). The final reload and layout settle content size and footer
  // position before a test reads them.
  pf::Ref<QVPullTableView> makeTable(int rows, int header, int footer) {
    owner_ = pf::make<Owner>();
    owner_->rows = rows;
    auto t = QVPullTableView::tableWithFrame(makeRect(0, 0, 320, 400));
    owner_->table = t;
    t->setDataSource(owner_);
    t->setDelegate(owner_);
    t->setParentDelegate(owner_);
    t->setRefreshDataType(header);
    t->setLoadMoreDataType(footer);
    window()->addSubview(t);
    t->reloadData();
    t->layoutIfNeeded();
    return t;
  }
  // A finger drags the content, the offset is put at `y` while it is still
  // down, and it lifts there: the edge of a threshold, which a real drag
  // with rubber banding cannot hit exactly.
  void holdAtAndRelease(QVPullTableView& t, double y) {
    // Window coordinates of a point 200 below the visible top, so the finger lands mid-table at
    // whatever offset the table has.
    const pf::Point start = t.convertPoint_toView(pf::Point{160, t.bounds().minY() + 200}, nullptr);
    pf::testing::Finger f(*window(), start);
    advance(1.0 / 60);
    // The first move goes the way of the wanted pull, down for a negative `y` and up otherwise,
    // far enough to begin a drag.
    f.moveTo(pf::Point{start.x, start.y + (y < 0 ? 30 : -30)});
    advance(1.0 / 60);
    // ASSERT_ returns from this helper only, so the calling test still runs on after a failure
    // here.
    ASSERT_TRUE(t.isDragging());
    t.setContentOffset(pf::Point{0, y});
    advance(1.0 / 60);
    f.lift();
  }
  bool inTable(const pf::Ref<QVPullTableActionView>& v, QVPullTableView& t) {
    // Also false for a null view, which is what a header or footer that is switched off leaves.
    return v && v->superview() == &t;
  }
  // The table holds its parentDelegate weakly, so this reference is what keeps the owner reachable
  // and its counters readable.
  pf::Ref<Owner> owner_;
};

TEST_F(QVPullTableViewTest, HeaderRefreshesOnlyBeyondItsHeight) {
  auto t = makeTable(30, 1, 2);
  // Exactly kRefreshHeight: the pull has to go past 68, not just reach it.
  holdAtAndRelease(*t, -68);
  advance(1);
  EXPECT_EQ(owner_->refreshes, 0);
  EXPECT_EQ(t->loadDataType(), 0);
  EXPECT_EQ(t->refreshView()->dragState(), 0u);
  EXPECT_EQ(owner_->infoAsked, 1);  // once for the drag, not per event

  pf::testing::drag(*t, {0, 300});
  EXPECT_EQ(owner_->refreshes, 1);
  EXPECT_EQ(t->loadDataType(), 1);
  EXPECT_EQ(t->refreshView()->dragState(), 3u);
  EXPECT_EQ(t->refreshView()->labelMessage()->text(), pf::String("正在获取数据..."));
  EXPECT_EQ(t->refreshView()->labelUpdateInfo()->text(), pf::String("最后更新: 今天"));
  EXPECT_FALSE(inTable(t->loadMoreView(), *t));
  advance(2);
  // The top inset equals the header's height, so offset -68 is the resting position and the header
  // stays in view while loading.
  EXPECT_DOUBLE_EQ(t->contentInset().top, 68);
  EXPECT_DOUBLE_EQ(t->contentOffset().y, -68);

  // A second pull while loading starts nothing more.
  pf::testing::drag(*t, {0, 300});
  EXPECT_EQ(owner_->refreshes, 1);

  t->loaddingComplete();
  EXPECT_EQ(t->loadDataType(), 0);
  EXPECT_EQ(t->refreshView()->dragState(), 0u);
  EXPECT_TRUE(inTable(t->loadMoreView(), *t));
  // All zero again: the pull footer adds no inset at rest, unlike the button footer with its 48.
  EXPECT_EQ(t->contentInset(), pf::EdgeInsets{});
}

TEST_F(QVPullTableViewTest, PullFooterLoadsBeyondItsThresholdAndShortContentIsRaised) {
  auto t = makeTable(3, 1, 2);
  // Three rows do not fill the 400-high frame, so the content is raised to 400 and the footer
  // starts below the visible edge rather than right under the rows.
  EXPECT_DOUBLE_EQ(t->contentSize().height, 400);
  EXPECT_DOUBLE_EQ(t->loadMoreView()->frame().minY(), 400);
  EXPECT_DOUBLE_EQ(t->footerThreshold(), 64);

  holdAtAndRelease(*t, 64);
  advance(1);
  EXPECT_EQ(owner_->nextPages, 0);

  pf::testing::drag(*t, {0, -300});
  EXPECT_EQ(owner_->nextPages, 1);
  EXPECT_EQ(t->loadDataType(), 2);
  EXPECT_EQ(t->loadMoreView()->dragState(), 3u);
  EXPECT_DOUBLE_EQ(t->contentInset().bottom, 64);
  advance(2);
  // Content 400 plus bottom inset 64 minus frame height 400 gives a furthest resting offset of 64.
  EXPECT_DOUBLE_EQ(t->contentOffset().y, 64);  // rests on the footer
  EXPECT_FALSE(inTable(t->refreshView(), *t));
  // Neither a header pull nor the switches act while loading.
  t->setLoadMoreDataType(0);
  EXPECT_EQ(t->loadMoreDataType(), 2);
  t->loaddingComplete();
  EXPECT_TRUE(inTable(t->refreshView(), *t));
  EXPECT_EQ(t->loadMoreView()->dragState(), 0u);
}

TEST_F(QVPullTableViewTest, ButtonFooterAsksForTheNextPageWithoutChangingState) {
  auto t = makeTable(30, 0, 1);
  EXPECT_EQ(t->loadMoreView()->viewType(), 2);
  EXPECT_DOUBLE_EQ(t->contentInset().bottom, 48);
  auto button = t->loadMoreView()->loadMoreButton();
  ASSERT_TRUE(button);
  button->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(owner_->nextPages, 1);
  // The button only asks the owner; no load is recorded, so the state stays normal without a
  // loaddingComplete.
  EXPECT_EQ(t->loadDataType(), 0);
  EXPECT_EQ(t->loadMoreView()->dragState(), 0u);

  // Switching to a pull footer replaces the view and drops the inset.
  auto old = t->loadMoreView();
  t->setLoadMoreDataType(2);
  EXPECT_NE(t->loadMoreView(), old);
  EXPECT_EQ(t->loadMoreView()->viewType(), 3);
  EXPECT_EQ(old->superview(), nullptr);
  EXPECT_DOUBLE_EQ(t->contentInset().bottom, 0);
}

TEST_F(QVPullTableViewTest, HeaderInReleaseStateCannotBeSwitchedOff) {
  auto t = makeTable(30, 1, 0);
  // Sets the release state directly, without a drag; the switch is refused until the state is back
  // to 0.
  t->refreshView()->setDragState(1);
  t->setRefreshDataType(0);
  EXPECT_EQ(t->refreshDataType(), 1);
  EXPECT_TRUE(inTable(t->refreshView(), *t));
  t->refreshView()->setDragState(0);
  t->setRefreshDataType(0);
  EXPECT_EQ(t->refreshDataType(), 0);
  EXPECT_FALSE(t->refreshView());
}

TEST_F(QVPullTableViewTest, RefreshFromCodePullsSettlesAndLoads) {
  auto t = makeTable(30, 1, 2);
  t->refreshDataSource();
  // The flag is set and the footer removed at once, but the owner is asked only after the pull has
  // settled.
  EXPECT_TRUE(t->isManual());
  EXPECT_FALSE(inTable(t->loadMoreView(), *t));
  EXPECT_EQ(owner_->refreshes, 0);
  advance(1);
  EXPECT_FALSE(t->isManual());
  EXPECT_EQ(owner_->refreshes, 1);
  EXPECT_EQ(owner_->infoAsked, 1);
  EXPECT_EQ(t->refreshView()->dragState(), 3u);
  // The pull from code goes to kManualOffset, 78, then settles back to the header's 68.
  EXPECT_DOUBLE_EQ(t->contentOffset().y, -68);
  EXPECT_DOUBLE_EQ(t->contentInset().top, 68);

  // Finishing before the settle step cancels it.
  t->loaddingComplete();
  t->refreshDataSource();
  advance(0.3);
  t->loaddingComplete();
  advance(1);
  // Still 1 from the first run: the cancelled refresh never reached the owner.
  EXPECT_EQ(owner_->refreshes, 1);
  EXPECT_EQ(t->refreshView()->dragState(), 0u);
}

TEST_F(QVPullTableViewTest, ArrowPictureIsATaperedShapeAndMirrors) {
  // At 32 by 72 the head takes the top 24 rows and the shaft is 16 wide, about x 8 to 24. So x 16
  // lies on the axis and (2, 60) beside the shaft. Mirroring maps row y to 71 - y: row 2 becomes
  // 69 and row 70 becomes 1.
  auto up = QVPullArrowImage(32, 72, 1);
  auto down = QVPullArrowImage(32, 72, 2);
  ASSERT_TRUE(up && down);
  auto alpha = [](const pf::Ref<pf::gfx::Image>& i, int x, int y) { return i->pixelAt(x, y) >> 24; };
  EXPECT_GT(alpha(up, 16, 2), 200u);    // near the tip: nearly opaque
  EXPECT_EQ(alpha(up, 2, 60), 0u);      // beside the shaft: empty
  EXPECT_LT(alpha(up, 16, 70), 20u);    // the far end fades out
  EXPECT_GT(alpha(down, 16, 69), 200u);
  EXPECT_LT(alpha(down, 16, 1), 20u);
}

TEST_F(QVPullTableViewTest, UnreadableArrowFileIsDrawnAgainAndRewritten) {
  const std::string file =
      pf::path::appendingComponent(QVUserCustomImageDirectory(), QVPullTableActionView::kRefreshArrowFile);
  { std::ofstream(file, std::ios::binary) << "\x89PNG cut short"; }
  // Creating a header loads the arrow; the broken file does not decode, so the arrow is drawn and
  // stored anew.
  auto view = QVPullTableActionView::viewWithFrame_withType(makeRect(0, 0, 320, 160), 1);
  ASSERT_TRUE(view->anmationImageView()->image());
  // Read from disk, not from the view, to show that the file itself was replaced.
  auto stored = pf::gfx::Image::imageWithContentsOfFile(file, 1);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), (pf::Size{32, 72}));
}

TEST_F(QVPullTableViewTest, HeaderStatesSnapshot) {
  for (unsigned state : {0u, 1u, 3u}) {
    auto v = QVPullTableActionView::viewWithFrame_withType(makeRect(0, 0, 320, 160), 1);
    v->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0.93, 1));
    v->setUpdateInforamtion(pf::String("最后更新: 今天 10:20"));
    window()->addSubview(v);
    v->setDragState(state);
    // Longer than kTurnDuration, 0.3, so the arrow has stopped turning before the snapshot.
    advance(1);
    EXPECT_EQ(v->labelMessage()->text(), QVPullTableActionView::messageFor(1, state));
    // Loading swaps the arrow for the spinner; in states 0 and 1 the arrow shows and the spinner
    // is still.
    EXPECT_EQ(v->anmationImageView()->isHidden(), state == 3);
    EXPECT_EQ(v->activityIndicatorView()->isAnimating(), state == 3);
    EXPECT_FALSE(saveSnapshot(*v, "header_" + std::to_string(state)).empty());
    v->removeFromSuperview();
  }
}

}  // namespace
