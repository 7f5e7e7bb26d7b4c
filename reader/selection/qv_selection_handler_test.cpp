/*
 * Checks the selection model without a real page view: locations, the shared status, the slave and
 * hit lists, and lookup by page. A fake delegate answers the word and range queries with fixed
 * arithmetic and records what it was asked, so a test can follow a location from the handler to
 * the view and back. The master under test is the process-wide one, so its lists and the status
 * are reset around each test.
 */
#include "reader/selection/qv_selection_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/platform_test.h"
#include "reader/selection/qv_tag_view.h"

namespace {

using pf::Point;
using pf::Rect;
using pf::Ref;
using pf::makeRect;

// Pages are the same page when their chapter entry and number are.
Ref<QVOutline> chapter(int i) {
  // Entries are kept and reused, so page(2, 5) called twice gives two page objects with the same
  // chapter entry. Asking for index 3 first creates entries 0 to 3.
  static std::vector<Ref<QVOutline>> entries;
  while (static_cast<int>(entries.size()) <= i) entries.push_back(pf::make<QVOutline>());
  return entries[i];
}

Ref<QVBookPage> page(int outline, int32_t number) {
  auto p = pf::make<QVBookPage>();
  p->setOutline(chapter(outline));
  p->setPageNumber(number);
  return p;
}

// A page view stand-in: widens a single point to a 30-point "word" and
// answers a range with one rectangle per point pair.
class FakePage : public pf::Object, public QVSelectionDelegate {
 public:
  // The queries in the order they came, "word" or "range"; this shows which branch the handler
  // took.
  std::vector<std::string> calls;
  std::vector<Rect> mask, underline;

  std::vector<Rect> selectedRectsWithSinglePointSelectedLocation(QVSelectedLocation& l) override {
    calls.push_back("word");
    // From (50, 60) the location becomes (40, 60) to (70, 60) and the rectangle is at (40, 52), 30
    // by 16. The indexes 7 and 9 are arbitrary but fixed, so that a test can recognise them.
    const Point p = l.touched1();
    l.setTouched1(Point{p.x - 10, p.y});
    l.setTouched2(Point{p.x + 20, p.y});
    l.setStartIndex(7);
    l.setEndIndex(9);
    return {makeRect(p.x - 10, p.y - 8, 30, 16)};
  }
  std::vector<Rect> selectedRectsWithSelectedLocation(QVSelectedLocation& l) override {
    calls.push_back("range");
    // The rectangle starts at the first point itself, not 8 above it as for a word, so the two
    // answers differ. The indexes are left alone.
    return {makeRect(l.touched1().x, l.touched1().y, l.touched2().x - l.touched1().x, 16)};
  }
  void updateSelectionMask(const std::vector<Rect>& r) override { mask = r; }
  void updateActiveUnderLine(const std::vector<Rect>& r) override { underline = r; }
};

// The master outlives each test and owns its registered slaves; without the clean-up a handler of
// one test could be found by page in the next.
class SelectionModelTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    master_ = QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster();
    master_->clearSlaves();
    master_->clearHits();
    QVSelectionHandler::setStatus(0);
  }
  void TearDown() override {
    master_->clearSlaves();
    master_->clearHits();
    QVSelectionHandler::setStatus(0);
    PlatformTest::TearDown();
  }
  Ref<QVSelectionHandlerSlave> slaveFor(const Ref<QVBookPage>& p) {
    // The slave registers before it has a page, so it enters the list even if another slave
    // already holds page `p`.
    auto s = QVSelectionHandlerSlave::slave();
    s->location()->setPage(p);
    return s;
  }
  Ref<QVSelectionHandlerMaster> master_;
};

TEST_F(SelectionModelTest, LocationsCompareByPageOnly) {
  auto a = pf::make<QVSelectedLocation>();
  EXPECT_EQ(a->touched1(), (Point{0, 0}));
  EXPECT_EQ(a->startIndex(), 0u);
  EXPECT_EQ(a->page(), nullptr);
  EXPECT_TRUE(a->isSinglePoint());
  auto b = pf::make<QVSelectedLocation>();
  EXPECT_FALSE(a->isEqualToLocation(*b)) << "two page-less locations are not the same page";

  // Two separate objects for the same chapter and number: equality has to come from the page's
  // content, not its address.
  a->setPage(page(2, 5));
  b->setPage(page(2, 5));
  a->setTouched1(Point{1, 2});
  b->setStartIndex(40);
  EXPECT_TRUE(a->isEqualToLocation(*b));
  // The first point is now (1, 2) while the second is still (0, 0).
  EXPECT_FALSE(a->isSinglePoint());
  b->setPage(page(2, 6));
  EXPECT_FALSE(a->isEqualToLocation(*b));
}

TEST_F(SelectionModelTest, UpdatesAskForTheWordOrTheRangeAndShowTheAnswer) {
  auto h = slaveFor(page(0, 1));
  // Without a page view nothing is asked and nothing changes.
  h->location()->setTouched1(Point{50, 60});
  // Equal points make the location a single point, which selects the word query once a delegate is
  // set.
  h->location()->setTouched2(Point{50, 60});
  h->updateWithSelectionLocation(h->location());
  EXPECT_TRUE(h->selectedRects().empty());
  EXPECT_EQ(h->location()->touched2(), (Point{50, 60}));

  // The handler holds its delegate weakly, so this local reference is what keeps the fake alive.
  auto view = pf::make<FakePage>();
  h->setDelegate(view);
  h->updateWithSelectionLocation(h->location());
  EXPECT_EQ(view->calls, std::vector<std::string>{"word"});
  EXPECT_EQ(h->location()->touched1(), (Point{40, 60})) << "widened to the word";
  EXPECT_EQ(h->location()->touched2(), (Point{70, 60}));
  EXPECT_EQ(h->location()->endIndex(), 9u);
  ASSERT_EQ(view->mask.size(), 1u);
  EXPECT_EQ(view->mask, h->selectedRects());
  EXPECT_TRUE(view->underline.empty());

  // The location now runs from (40, 60) to (70, 60), so the same call asks for a range. Its
  // rectangle is 70 - 40 = 30 wide.
  h->updateActiveUnderLineWithSelectionLocation(h->location());
  EXPECT_EQ(view->calls.back(), "range");
  EXPECT_EQ(view->underline, (std::vector<Rect>{makeRect(40, 60, 30, 16)}));
}

TEST_F(SelectionModelTest, StatusIsOneValueForEveryHandler) {
  // Both handlers are made before the selection begins, because making one sets the status back to
  // 0.
  auto a = slaveFor(page(0, 0));
  auto b = slaveFor(page(0, 1));
  a->beginSelecting();
  EXPECT_EQ(b->status(), 1);
  EXPECT_EQ(QVSelectionHandler::status(), 1);
  a->setSelectedRects({makeRect(0, 0, 1, 1)});
  a->cancelSelection();
  EXPECT_EQ(b->status(), 0);
  EXPECT_TRUE(a->selectedRects().empty());
  b->beginSelecting();
  // The returned handler is not needed; its init is what cancels the selection that `b` began.
  slaveFor(page(0, 2));  // a new page view's handler
  EXPECT_EQ(a->status(), 0);
}

TEST_F(SelectionModelTest, MatchingNeedsAPage) {
  auto h = QVSelectionHandlerSlave::slave();
  // A new slave has a location but no page, so it matches neither a real page nor null.
  EXPECT_FALSE(h->isMatchWithPage(page(0, 0).get()));
  EXPECT_FALSE(h->isMatchWithPage(nullptr));
  h->location()->setPage(page(0, 0));
  EXPECT_TRUE(h->isMatchWithPage(page(0, 0).get()));
  EXPECT_FALSE(h->isMatchWithPage(page(1, 0).get()));
}

TEST_F(SelectionModelTest, SlavesAndHitsHoldOneHandlerPerPage) {
  auto p0 = page(3, 0), p1 = page(3, 1);
  auto a = slaveFor(p0);
  auto b = slaveFor(p1);
  // slaveFor has registered both already; the list is emptied so that it shows just what the
  // addSlave calls below do.
  master_->clearSlaves();
  master_->addSlave(a);
  auto twin = QVSelectionHandlerSlave::detachedHandler();
  twin->location()->setPage(page(3, 0));
  // Refused because `a` holds an equal page, yet its master is set, as checked below. The second
  // add of `a` is refused by identity.
  master_->addSlave(twin);
  master_->addSlave(a);
  EXPECT_EQ(master_->slaves(), (std::vector<Ref<QVSelectionHandler>>{a}));
  EXPECT_EQ(twin->master(), master_);

  master_->hitSelection(a);
  master_->hitSelection(b);
  master_->hitSelection(a);
  // The repeated `a` is refused by identity, `twin` by its page, which leaves `a` and `b` in the
  // order they were hit.
  master_->hitSelection(twin);
  EXPECT_EQ(master_->selectionHits(), (std::vector<Ref<QVSelectionHandler>>{a, b}));
  a->location()->setTouched1(Point{1, 1});
  EXPECT_EQ(b->location()->touched1(), (Point{0, 0})) << "each page keeps its own location";

  // Removing a handler another master (or none) holds changes nothing.
  auto stray = QVSelectionHandlerSlave::detachedHandler();
  stray->location()->setPage(p0);
  // `stray` has the page of `a` but no master, so removeSlave returns before it touches the list.
  master_->removeSlave(stray);
  EXPECT_EQ(master_->slaves().size(), 1u);
  a->removeFromMaster();
  EXPECT_TRUE(master_->slaves().empty());
  EXPECT_EQ(a->master(), nullptr);
}

TEST_F(SelectionModelTest, LookupsAfterClearingSlaves) {
  auto p0 = page(1, 0), p1 = page(1, 1), p2 = page(1, 2);
  auto a = slaveFor(p0);
  auto b = slaveFor(p1);
  // Only `b` enters the hit list, so after the slaves are cleared its page can still be found and
  // that of `a` cannot.
  master_->hitSelection(b);
  EXPECT_EQ(master_->handlerByPage(p0.get()), a);
  EXPECT_EQ(master_->locationByPage(p0.get()), a->location());

  master_->clearSlaves();
  EXPECT_EQ(a->master(), nullptr);
  // In the hit list: found and registered again.
  EXPECT_EQ(master_->handlerByPage(p1.get()), b);
  EXPECT_EQ(master_->slaveHandlerByPaeg(p1.get()), b);

  // A miss gives a handler that shows nothing, is not registered and does
  // not end the selection under way.
  b->beginSelecting();
  auto miss = master_->handlerByPage(p2.get());
  ASSERT_NE(miss, nullptr);
  EXPECT_EQ(miss->location()->page(), nullptr);
  EXPECT_EQ(miss->master(), nullptr);
  // The one slave is `b`, registered again by the lookup above; the miss added nothing.
  EXPECT_EQ(master_->slaves().size(), 1u);
  EXPECT_EQ(QVSelectionHandler::status(), 1);
  // `a` still exists here but is in neither list, so the lookup for its page gives a detached
  // handler without a page.
  EXPECT_EQ(master_->handlerByPage(p0.get())->location()->page(), nullptr);
}

TEST_F(SelectionModelTest, TheMasterIsSharedWithItsGesturesAndHandles) {
  EXPECT_EQ(QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster(), master_);
  EXPECT_DOUBLE_EQ(master_->wordSelectGesture()->minimumPressDuration(), 0.4);
  ASSERT_NE(master_->adjustSelectionGesture(), nullptr);
  EXPECT_EQ(master_->tagHeader()->type(), 0);
  EXPECT_EQ(master_->tagTailer()->type(), 1);
  // Two calls must give the same view: the handle is made once and then kept.
  EXPECT_EQ(master_->tagHeader(), master_->tagHeader());
}

}  // namespace
