// The scroll monitor on the harness's swipes over a real table, and the
// moving header following the table's offset.
#include "reviews/qv_scroll_monitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/ui_test.h"
#include "platform/ui/table_view.h"

namespace {

// The tests need something to scroll, so the table gets a hundred rows without any content of
// their own.
class Rows : public pf::Object, public pf::ui::TableViewDataSource {
 public:
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) override { return 100; }
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath&) override {
    // The dequeue returns null while no used cell is waiting; a new one is then made under the
    // same "row" identifier, so it can be reused later.
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    return cell ? cell : pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, "row");
  }
};

class Directions : public pf::Object, public QVScrollMonitorDelegate {
 public:
  // Reports are kept in order and never cleared, so a test compares the whole sequence and a
  // repeated report would show up.
  void scrollMonitor_directionChanged(QVScrollMonitor&, unsigned direction) override { reported.push_back(direction); }
  std::vector<unsigned> reported;
};

class ScrollMonitorTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The table gets its data source only as a weak reference, so the fixture has to hold the rows
    // for as long as the table is used.
    rows_ = pf::make<Rows>();
    table_ = pf::ui::TableView::tableViewWithFrame(pf::makeRect(0, 0, 320, 568));
    table_->setDataSource(pf::Weak<pf::ui::TableViewDataSource>(rows_));
    window()->addSubview(table_);
    table_->reloadData();
    table_->layoutIfNeeded();
  }
  // The delegate is passed weakly and the monitor is held by nobody else here, so a test must keep
  // both in locals while it swipes.
  pf::Ref<QVScrollMonitor> monitor(const pf::Ref<Directions>& delegate) {
    auto m = QVScrollMonitor::monitorWithScrollView(table_);
    m->setIDelegate(pf::Weak<QVScrollMonitorDelegate>(delegate));
    return m;
  }
  // The finger moves up: the content moves on.
  void swipeUp() {
    // A drag of 150 points at constant x: y falls from 400 to 250. The clock then runs on by 1
    // before the test looks at the result.
    swipe({160, 400}, {160, 250});
    advance(1);
  }
  void swipeDown() {
    swipe({160, 250}, {160, 400});
    advance(1);
  }

  pf::Ref<Rows> rows_;
  pf::Ref<pf::ui::TableView> table_;
};

TEST_F(ScrollMonitorTest, OnlyChangesOfDirectionAreReported) {
  auto delegate = pf::make<Directions>();
  auto m = monitor(delegate);
  EXPECT_EQ(m->direction(), 0u);
  // Three swipes give one report: the first changes the direction from 0 to 1, the other two find
  // it at 1 already.
  for (int i = 0; i < 3; ++i) swipeUp();
  EXPECT_EQ(delegate->reported, (std::vector<unsigned>{1}));
  swipeDown();
  EXPECT_EQ(delegate->reported, (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(m->direction(), 2u);

  // A new monitor starts at 0, so its first swipe is reported even when it
  // goes the way the old one last saw.
  m = nullptr;
  auto fresh = pf::make<Directions>();
  auto second = monitor(fresh);
  swipeDown();
  EXPECT_EQ(fresh->reported, (std::vector<unsigned>{2}));
  EXPECT_EQ(delegate->reported.size(), 2u) << "the released monitor left the table";
}

TEST_F(ScrollMonitorTest, TheTableStillScrollsUnderTheSwipes) {
  auto delegate = pf::make<Directions>();
  auto m = monitor(delegate);
  swipeUp();
  const double afterUp = table_->contentOffset().y;
  EXPECT_GT(afterUp, 0);
  swipeDown();
  EXPECT_LT(table_->contentOffset().y, afterUp);
  EXPECT_EQ(delegate->reported, (std::vector<unsigned>{1, 2}));
}

TEST_F(ScrollMonitorTest, ReleasingTheMonitorTakesItsRecognizersOffTheTable) {
  // The table may carry recognizers of its own, so the test compares against this count instead of
  // expecting exactly two.
  const size_t before = table_->gestureRecognizers().size();
  auto delegate = pf::make<Directions>();
  auto m = monitor(delegate);
  EXPECT_EQ(table_->gestureRecognizers().size(), before + 2);
  // This was the last reference to the monitor, so it is destroyed here and not at the end of the
  // test.
  m = nullptr;
  EXPECT_EQ(table_->gestureRecognizers().size(), before);
}

class MovingHeaderTest : public ScrollMonitorTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, because it makes the table that the header is attached to.
    ScrollMonitorTest::SetUp();
    header_ = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 320, 100));
    moving_ = QVBookReviewsMovingObject::objectWithScrollView_withTopView(table_, header_);
  }
  void scrollTo(double y) { table_->setContentOffset(pf::Point{0, y}); }

  pf::Ref<pf::ui::View> header_;
  pf::Ref<QVBookReviewsMovingObject> moving_;
};

TEST_F(MovingHeaderTest, TheHeaderRestsInTheTopInset) {
  EXPECT_EQ(header_->superview(), table_.get());
  // The header's height of 100 becomes the top inset, and the header lies at y -100, just above
  // the content's origin. At offset -100 it shows in full.
  EXPECT_EQ(header_->frame(), pf::makeRect(0, -100, 320, 100));
  EXPECT_EQ(table_->contentInset(), (pf::EdgeInsets{100, 0, 0, 0}));
  EXPECT_EQ(table_->contentOffset(), (pf::Point{0, -100}));
  EXPECT_DOUBLE_EQ(moving_->movingRatio(), 0.7);
}

TEST_F(MovingHeaderTest, PulledDownItStretchesFromTheVisibleTop) {
  scrollTo(-150);
  // Offset -150 is 50 past the rest position, so the height is 100 + 50 * 0.7 = 135 and the top
  // moves to -150.
  EXPECT_EQ(header_->frame(), pf::makeRect(0, -150, 320, 100 + 50 * 0.7));
  scrollTo(-100);
  EXPECT_EQ(header_->frame(), pf::makeRect(0, -100, 320, 100));
}

TEST_F(MovingHeaderTest, ScrolledUpItsTopStaysAndItShrinksByTheRatio) {
  struct Case {
    double ratio;
    double used;  // the ratio in effect
  };
  // The second case shows that the ratio set isn't always the one used: 1.5 comes back as 0.5.
  for (const Case c : {Case{0.7, 0.7}, Case{1.5, 0.5}}) {
    SCOPED_TRACE(c.ratio);
    moving_->setMovingRatio(c.ratio);
    scrollTo(-60);
    // Offset -60 is 40 up from rest: the height is 72 with a ratio of 0.7 and 80 with 0.5, while
    // the top stays at -100.
    EXPECT_EQ(header_->frame(), pf::makeRect(0, -100, 320, 100 - 40 * c.used));
    EXPECT_DOUBLE_EQ(moving_->movingRatio(), c.used);
    // Back to rest, so the next ratio is measured from the same start.
    scrollTo(-100);
  }
}

TEST_F(MovingHeaderTest, WithoutBothViewsNothingIsTouched) {
  auto other = pf::ui::TableView::tableViewWithFrame(pf::makeRect(0, 0, 320, 400));
  // Without a top view an object is still returned, but it must leave the inset at zero, and a
  // later scroll must not bring in a header.
  auto lone = QVBookReviewsMovingObject::objectWithScrollView_withTopView(other, nullptr);
  ASSERT_TRUE(lone);
  EXPECT_EQ(other->contentInset(), pf::EdgeInsets{});
  other->setContentOffset(pf::Point{0, 30});
  EXPECT_FALSE(lone->topView());
}

}  // namespace
