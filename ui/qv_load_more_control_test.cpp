/*
 * Runs the load-more footer inside a real table in a test window and checks when a page load
 * starts and how a cycle ends. The fixture's makeTable builds data source, table and control, then
 * ends a first cycle so that the control becomes the footer. From there the tests drag, tap or set
 * the state directly, step time with advance, and read the control's state, its label and the
 * delegate's count of loads.
 */
#include "ui/qv_load_more_control.h"

#include <optional>

#include <gtest/gtest.h>

#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/table_view_cell.h"

namespace {

using pf::makeRect;
using pf::ui::TableView;

// Serves as both data source and delegate. The control holds its delegate weakly, so the fixture's
// rows_ must keep this object alive for the callbacks to arrive.
class Rows : public pf::Object, public pf::ui::TableViewDataSource, public QVLoadMoreControlDelegate {
 public:
  int rows = 30;
  int loads = 0;
  std::optional<pf::String> tail;
  std::optional<bool> showTail;

  int64_t tableView_numberOfRowsInSection(TableView&, int64_t) override { return rows; }
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(TableView& t, const pf::ui::IndexPath&) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, "row");
    return cell;
  }
  void loadMoreControlDidLoadding(QVLoadMoreControl&) override { ++loads; }
  std::optional<pf::String> loadMoreTailDescripiton(QVLoadMoreControl&) override { return tail; }
  std::optional<bool> canShowDetailDescription(QVLoadMoreControl&) override { return showTail; }
};

class QVLoadMoreControlTest : public pf::testing::UiTest {
 protected:
  // A 320 x 400 table of `rows` rows `rowHeight` high with the control as
  // its footer.
  void makeTable(int rows, double rowHeight = 44) {
    rows_ = pf::make<Rows>();
    rows_->rows = rows;
    table_ = pf::make<TableView>(&TableView::initWithFrame, makeRect(0, 0, 320, 400));
    table_->setRowHeight(rowHeight);
    table_->setDataSource(rows_);
    window()->addSubview(table_);
    control_ = QVLoadMoreControl::controlWithTableView(table_);
    control_->setDelegate(rows_);
    EXPECT_FALSE(table_->tableFooterView());  // not until a cycle ends
    // Ending a cycle with another page to come puts the control in as footer; the reload and
    // layout after it bring contentSize up to date before a test uses it.
    control_->endLoadMore(true);
    table_->reloadData();
    table_->layoutIfNeeded();
  }
  pf::Ref<Rows> rows_;
  pf::Ref<TableView> table_;
  pf::Ref<QVLoadMoreControl> control_;
};

TEST_F(QVLoadMoreControlTest, ShortContentReleasedStartsLoading) {
  makeTable(3);
  EXPECT_EQ(table_->tableFooterView(), control_);
  EXPECT_EQ(control_->label()->text(), pf::String("加载更多数据"));
  // Three rows and the footer make 3 * 44 + 44 = 176 points, well under the table's 400, so there
  // is no bottom to scroll to and the pull alone must count.
  pf::testing::drag(*table_, {0, -100});
  advance(1);
  EXPECT_EQ(control_->loadMoreState(), QVLoadMoreControl::Loading);
  EXPECT_TRUE(control_->loadMoring());
  EXPECT_EQ(rows_->loads, 1);
  EXPECT_EQ(control_->label()->text(), pf::String("正在加载更多数据..."));
  EXPECT_TRUE(control_->indicatorView()->isAnimating());
}

TEST_F(QVLoadMoreControlTest, LongContentLoadsOnlyOnceTheFingerIsUp) {
  makeTable(30);
  pf::testing::Finger f(*window(), {160, 300});
  advance(1.0 / 60);
  f.moveTo({160, 260});
  advance(1.0 / 60);
  // Rows and footer are 30 * 44 + 44 = 1364 points high, so the lowest resting offset is 964; the
  // next line goes 20 points past it while the finger is still down.
  const double bottom = table_->contentSize().height - 400;
  table_->setContentOffset({0, bottom + 20});
  advance(0.5);
  EXPECT_EQ(rows_->loads, 0);  // held at the bottom
  f.lift();
  advance(1);
  EXPECT_EQ(rows_->loads, 1);
  // Not allowed: it says so and waits.
  control_->stopLoadMore();
  // The count must stay at 1 after this second drag, and the logged text shows that the control
  // was reached and refused, not that the drag fell short.
  control_->setCanLoadMore(false);
  pf::testing::drag(*table_, {0, -200});
  advance(1);
  EXPECT_EQ(rows_->loads, 1);
  EXPECT_TRUE(logsContain("不能加载更多数据"));
}

TEST_F(QVLoadMoreControlTest, ContentExactlyAsTallLoadsOnlyByATap) {
  makeTable(4, 89);  // 356 points of rows and the 44-point footer
  ASSERT_DOUBLE_EQ(table_->contentSize().height, 400);
  pf::testing::drag(*table_, {0, -100});
  advance(1);
  EXPECT_EQ(rows_->loads, 0);
  // The count is read without advancing time, so a tap must start the load within the call itself.
  control_->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(rows_->loads, 1);
  // While loading the tap is detached.
  control_->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(rows_->loads, 1);
}

TEST_F(QVLoadMoreControlTest, AQuickEndHoldsTheLoadingStateHalfASecond) {
  makeTable(30);
  control_->setLoadMoreState(QVLoadMoreControl::Loading);
  // No time has passed since loading began, which is under kQuickEnd, so the return to normal
  // waits for kHoldAfterQuickEnd: still loading at 0.4 s, normal at 0.6 s.
  control_->endLoadMore(true);
  EXPECT_EQ(control_->loadMoreState(), QVLoadMoreControl::Loading);
  advance(0.4);
  EXPECT_EQ(control_->loadMoreState(), QVLoadMoreControl::Loading);
  advance(0.2);
  EXPECT_EQ(control_->loadMoreState(), QVLoadMoreControl::Normal);
  EXPECT_FALSE(control_->loadMoring());

  control_->setLoadMoreState(QVLoadMoreControl::Loading);
  advance(0.2);
  control_->endLoadMore(true);
  EXPECT_EQ(control_->loadMoreState(), QVLoadMoreControl::Normal);

  // A pending return is dropped when the list ends meanwhile.
  control_->setLoadMoreState(QVLoadMoreControl::Loading);
  control_->endLoadMore(true);
  control_->endLoadMore(false);
  // One second outlasts the 0.5 s hold, so a return left pending would have replaced Complete by
  // now.
  advance(1);
  EXPECT_EQ(control_->loadMoreState(), QVLoadMoreControl::Complete);
}

TEST_F(QVLoadMoreControlTest, EndOfListShowsTheTailOrLeavesTheTable) {
  makeTable(30);
  auto red = pf::gfx::Color::colorWithRed_green_blue_alpha(1, 0, 0, 1);
  control_->setTailColor(red);
  control_->setLoadMoreState(QVLoadMoreControl::Loading);
  control_->endLoadMore(false);
  EXPECT_EQ(control_->loadMoreState(), QVLoadMoreControl::Complete);
  EXPECT_TRUE(control_->loadMoring());  // until the next normal state
  EXPECT_EQ(control_->label()->text(), pf::String("已加载完毕"));
  EXPECT_EQ(control_->label()->textColor(), red);
  EXPECT_FALSE(table_->tableFooterView());
  EXPECT_EQ(control_->tableView(), table_);  // kept for the next cycle

  // After a refresh the list has pages again: the footer comes back.
  control_->endLoadMore(true);
  EXPECT_EQ(table_->tableFooterView(), control_);
  EXPECT_EQ(control_->label()->textColor(), control_->normalColor());
  advance(0.6);  // the cycle began just now: normal after the hold
  EXPECT_EQ(control_->loadMoreState(), QVLoadMoreControl::Normal);

  // A delegate that keeps the tail under the last row, with its own text.
  rows_->tail = pf::String("没有更多了");
  rows_->showTail = true;
  control_->setLoadMoreState(QVLoadMoreControl::Loading);
  control_->endLoadMore(false);
  EXPECT_EQ(table_->tableFooterView(), control_);
  EXPECT_EQ(control_->label()->text(), pf::String("没有更多了"));
  // Reaching the bottom in state 3 loads nothing.
  pf::testing::drag(*table_, {0, -3000});
  advance(2);
  // Both loads come from the two setLoadMoreState(Loading) calls in this test; the drag adds none.
  EXPECT_EQ(rows_->loads, 2);

  control_->clear();
  EXPECT_FALSE(table_->tableFooterView());
}

}  // namespace

namespace {

TEST_F(QVLoadMoreControlTest, StatesSnapshot) {
  makeTable(3);
  table_->setBackgroundColor(pf::gfx::Color::whiteColor());
  for (int state : {0, 2, 3}) {
    control_->setLoadMoreState(state);
    advance(0.2);
    // The indicator may turn only in state 2. The next line asks just for a non-empty result from
    // saveSnapshot; no picture is compared here.
    EXPECT_EQ(control_->indicatorView()->isAnimating(), state == 2);
    EXPECT_FALSE(saveSnapshot(*table_, "load_more_" + std::to_string(state)).empty());
  }
}

}  // namespace
