// The review detail screen against the bookstore: what it asks for, the
// rows it builds from the detail and from further pages, the switch between
// replies and praisers, the footer, scrolling to a reply, the praise state of
// the tool bar, and what a failed detail or page leaves on screen; a reply
// sent while a further page loads, and a press on a reply that turns into
// a drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_utility.h"
#include "platform/net/request.h"
#include "platform/testing/touches.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/table_view.h"
#include "reviews/qv_book_reviews_detail_cells.h"
#include "reviews/qv_book_reviews_detail_view_controller.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/reviews_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "ui/qv_picture_checks.h"

namespace bookstore {
namespace {

using Screen = QVBookReviewsDetailViewController;
using Navigate = QVBookReviewsDetailNavigateView;

// What the bookstore holds of one review, read from its detail.
struct Seeded {
  int64_t reviewId = 0;
  int64_t replies = 0;  // on the first page
  bool moreReplies = false;
  int64_t praisers = 0;  // in all
  // Kept in the order the detail lists them, so replyIds[3] is the reply expected on row 3 of the
  // reply list.
  std::vector<int64_t> replyIds;
};

// Drives one screen at a time. A test picks a review with find(), shows it with open(), then asks
// the screen's own table methods for rows, cells and heights, so rows outside the visible part can
// be checked too.
class ReviewDetailScreenTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerReviewsClasses();
  }
  void TearDown() override {
    // The screen goes before the page record is emptied and the store is taken down. The record is
    // reached through a shared default object, so a review left open there would still count as
    // open in the next test.
    screen_.reset();
    QVBookReviewsControllerNavigation::defaultNavigation()->removeAllPages();
    BookstoreTest::TearDown();
  }

  // The reviews of the first reviewed books, as the detail answers them.
  std::vector<Seeded> seeded() {
    std::vector<Seeded> out;
    // Probes ids instead of listing them: product id times 10 plus 0, 1 or 2, for up to 12 books.
    // Product 123 would give 1230, 1231 and 1232, and a whole pass sends at most 36 detail
    // requests.
    for (size_t b = 0; b < store().catalog().books().size() && b < 12; ++b) {
      for (int64_t r = 0; r < 3; ++r) {
        const int64_t id = store().catalog().books()[b].productId * 10 + r;
        const pf::Value reply = post({{"action", "bookReviewDetail"}, {"reviewId", id}});
        const pf::Dictionary* root = reply.dictionary();
        // Each missing level turns into an empty value, so an error answer without data ends at
        // the check on bookReviewInfo and the id is skipped.
        const pf::Value dataValue = root ? root->get("data") : pf::Value();
        const pf::Dictionary* data = dataValue.dictionary();
        const pf::Value info = data ? data->get("bookReviewInfo") : pf::Value();
        if (info.array() == nullptr || info.array()->count() == 0)
          continue;
        Seeded s;
        s.reviewId = id;
        const pf::Value replies = data->get("bookReviewReplyInfo");
        // Without a reply list the count stays 0 and replyIds stays empty, which is how the tests
        // recognise a review with no replies.
        if (const pf::Array* list = replies.array()) {
          s.replies = int64_t(list->count());
          for (const pf::Value& item : *list)
            s.replyIds.push_back(item.dictionary()->get("id").integerValue());
        }
        s.moreReplies = data->get("replyHasNext").boolValue();
        const pf::Value review = info.array()->at(0);
        // This is the total the review states, not the length of a page: a review with 7 praisers
        // shows 7 here though its first page brings six.
        s.praisers = review.dictionary()->get("praiseCount").integerValue();
        out.push_back(std::move(s));
      }
    }
    return out;
  }
  // Reads the store anew on each call and returns the first match in book order, so replies or
  // praises posted earlier in a test count. Without a match the failure is recorded but the test
  // runs on with review id 0, and later failures may only follow from that.
  Seeded find(const std::function<bool(const Seeded&)>& match) {
    for (const Seeded& s : seeded()) {
      if (match(s))
        return s;
    }
    ADD_FAILURE() << "no such review in the seed";
    return {};
  }

  // The screen for `reviewId`, loaded as far as the detail request goes.
  Screen& open(int64_t reviewId, std::optional<int64_t> from = 10, pf::Value replyId = {},
               bool wait = true) {
    // Replaces the screen of an earlier open(), so a reference returned by that call must not be
    // used after this one.
    screen_ = pf::make<Screen>(&Screen::initWithNibName_bundle, std::string(), nullptr);
    // The id and the entry code must be in place before the window takes the screen: nothing below
    // asks for a load explicitly, so the detail request comes from showing the screen and carries
    // these values.
    screen_->setIReviewId(pf::Value(reviewId));
    // An empty `from` leaves the property unset, which is a different case from setting it to 0.
    if (from)
      screen_->setIFrom(pf::Value(*from));
    screen_->setIReplyId(replyId);
    window()->setRootViewController(screen_);
    // A fixed size keeps row heights and scroll offsets predictable. The 320 is also the width at
    // which the height tests measure their layouts.
    screen_->view()->setFrame(pf::makeRect(0, 0, 320, 480));
    screen_->view()->layoutIfNeeded();
    // Pass false when the test has to move the clock or expects a failure before loading ends. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    if (wait) {
      EXPECT_TRUE(runUntil([&] { return !screen_->isLoadding(); })) << failureContext();
      settle();
    }
    return *screen_;
  }
  // Asks the screen, not the table, so the answer follows the screen's data even if the table has
  // not reloaded.
  int64_t rows(int64_t section) {
    return screen_->tableView_numberOfRowsInSection(*screen_->tableView(), section);
  }
  pf::Ref<pf::ui::TableViewCell> cell(int64_t row, int64_t section = Screen::kSectionList) {
    return screen_->tableView_cellForRowAtIndexPath(*screen_->tableView(),
                                                    pf::ui::IndexPath{section, row});
  }
  // A missing answer becomes -1, which can match no real row height.
  double height(int64_t row, int64_t section = Screen::kSectionList) {
    return screen_
        ->tableView_heightForRowAtIndexPath(*screen_->tableView(), pf::ui::IndexPath{section, row})
        .value_or(-1);
  }
  void choose(unsigned list) {
    screen_->navigateView()->setNavigateSelected(list);
    settle();
  }
  // Runs a page request to its end.
  void loadMore() {
    screen_->tableViewControllerLoadMore(*screen_);
    // A failed ASSERT leaves only this helper. The calling test goes on, so it still has to check
    // the rows itself.
    ASSERT_TRUE(runUntil([&] { return !screen_->isLoadding(); })) << failureContext();
    settle();
  }
  // A message view that exists but has been taken off the screen counts as no caption.
  std::string caption() {
    return screen_->hud() && screen_->hud()->superview() ? screen_->hud()->caption().utf8() : "";
  }
  // No answer from the screen is read as "not shown".
  bool tailShown() {
    return screen_->canShowDetailDescription(*screen_->loadMoreControl()).value_or(false);
  }

  pf::Ref<Screen> screen_;
};

TEST_F(ReviewDetailScreenTest, TheRequestCarriesTheReferTypeOfTheEntryCode) {
  const int64_t id = store().catalog().books()[0].productId * 10;
  struct Case {
    std::optional<int64_t> from;
    const char* referType;
    // The list selected at the start. Codes 13, 14 and 18 all send "person", yet only 14 starts on
    // the praisers, so the list cannot be derived from the refer type.
    unsigned firstList;
  } const cases[] = {
      {7, "bookDetail", Navigate::kNavigateReply}, {8, "comment", Navigate::kNavigateReply},
      {9, "star", Navigate::kNavigateReply},       {10, "hot", Navigate::kNavigateReply},
      {13, "person", Navigate::kNavigateReply},    {14, "person", Navigate::kNavigatePraise},
      {18, "person", Navigate::kNavigateReply},    {0, "", Navigate::kNavigateReply},
      {std::nullopt, "", Navigate::kNavigateReply}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.value_or(-1));
    Screen& screen = open(id, c.from);
    // The store's log grows over the cases of the loop, so only the last entry belongs to the
    // screen just opened.
    const auto asked = store().requestsWithAction("bookReviewDetail");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().param("referType"), c.referType);
    EXPECT_EQ(asked.back().param("reviewId"), std::to_string(id));
    EXPECT_EQ(asked.back().param("textFieldType"), "txt");
    EXPECT_EQ(screen.navigateView()->iCurrentNavigate(), c.firstList);
    EXPECT_EQ(screen.bookReviewsCount(), 1u);
    EXPECT_EQ(rows(Screen::kSectionReview), 1);
    EXPECT_EQ(rows(Screen::kSectionBook), 1);
    EXPECT_EQ(rows(Screen::kSectionNavigate), 1);
    // While open the review cannot be opened again.
    EXPECT_FALSE(
        QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithReviewId(pf::Value(id)));
    // Both the fixture and the window hold the screen. Each has to let go before the review can be
    // expected to count as closed; with either left, the check below would still see it open.
    screen_.reset();
    window()->setRootViewController(nullptr);
    settle();
    EXPECT_TRUE(
        QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithReviewId(pf::Value(id)));
  }
}

// Pushed onto a tab's navigation, the detail dresses the bar in the reviews'
// teal: its title must read over it as drawn (black on that teal did not).
TEST_F(ReviewDetailScreenTest, TheTitleReadsOnTheBar) {
  const Seeded s = find([](const Seeded&) { return true; });
  // open() would make the detail the window's root, without a bar. Here it is pushed over a plain
  // root controller so that there is a navigation bar to dress.
  auto root = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  auto navigation = pf::ui::NavigationController::withRoot(root);
  window()->setRootViewController(navigation);
  // The store tab's bar, as a book's detail opens a review from it.
  const auto& bar = navigation->navigationBar();
  bar->setBackgroundImage_forBarMetrics(QVUtility::imageNamed("IPHONE_STORE_NAVBG"), pf::ui::BarMetrics::Default);
  screen_ = pf::make<Screen>(&Screen::initWithNibName_bundle, std::string(), nullptr);
  screen_->setIReviewId(pf::Value(s.reviewId));
  navigation->pushViewController_animated(screen_, false);
  ASSERT_TRUE(runUntil([&] { return !screen_->isLoadding(); })) << failureContext();
  settle();
  ASSERT_EQ(bar->titleLabel()->text(), pf::String(Screen::kTitle));
  // The whole window is drawn, so the contrast is measured on the title together with whatever
  // really lies behind it, not on the colours that were set.
  const auto image = pf::ui::snapshot(*window());
  ASSERT_NE(image, nullptr);
  // 4.5 to 1 is the least contrast the WCAG asks for normal-sized text at level AA.
  EXPECT_GE(qv_picture::textContrastRatio(image, qv_picture::frameIn(*bar->titleLabel(), *window())), 4.5);
}

TEST_F(ReviewDetailScreenTest, RepliesTheirPositionsAndTheTailText) {
  const Seeded single = find([](const Seeded& s) { return s.replies == 1; });
  // Three replies are the fewest that give a first, a middle and a last row. Having no further
  // page makes the list end here, which the tail checks below rely on.
  const Seeded several = find([](const Seeded& s) { return s.replies >= 3 && !s.moreReplies; });
  const Seeded none = find([](const Seeded& s) { return s.replies == 0; });

  open(single.reviewId);
  ASSERT_EQ(rows(Screen::kSectionList), 1);
  auto only = std::dynamic_pointer_cast<QVBookReviewsDetailReplyCell>(cell(0));
  ASSERT_TRUE(only);
  // A single reply is both the first and the last row, and First wins.
  EXPECT_EQ(only->cellPosition(), unsigned(kQVBookReviewsCellPositionFirst))
      << "a single reply keeps its separator";
  EXPECT_TRUE(tailShown());

  open(several.reviewId);
  ASSERT_EQ(rows(Screen::kSectionList), several.replies);
  std::vector<unsigned> positions;
  for (int64_t r = 0; r < several.replies; ++r)
    positions.push_back(std::dynamic_pointer_cast<QVBookReviewsCell>(cell(r))->cellPosition());
  EXPECT_EQ(positions.front(), unsigned(kQVBookReviewsCellPositionFirst));
  EXPECT_EQ(positions.back(), unsigned(kQVBookReviewsCellPositionLast));
  EXPECT_EQ(positions[1], unsigned(kQVBookReviewsCellPositionNone));
  // The floors follow the rows.
  EXPECT_EQ(std::dynamic_pointer_cast<QVBookReviewsCell>(cell(2))
                ->data()
                .object<QVBookReviewsReply>()
                ->display_floor_,
            pf::Value(3));
  EXPECT_TRUE(screen_->isTail()) << "no further page is offered";
  EXPECT_TRUE(tailShown());

  open(none.reviewId);
  ASSERT_EQ(rows(Screen::kSectionList), 1);
  auto empty = std::dynamic_pointer_cast<QVBookReviewsNoDataCell>(cell(0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->label()->text(), pf::String("快抢沙发"));
  EXPECT_FALSE(tailShown()) << "no tail text under an empty first page";
}

TEST_F(ReviewDetailScreenTest, PraisersPageBySixAndSwitchingSendsNothing) {
  // Seven is the smallest count that needs a second page of praisers: six come with the detail and
  // one is left for page 2.
  const Seeded seven = find([](const Seeded& s) { return s.praisers == 7; });
  open(seven.reviewId, 14);
  ASSERT_EQ(screen_->navigateView()->iCurrentNavigate(), unsigned(Navigate::kNavigatePraise));
  // The first page holds six: the summary and one full row, more to come.
  EXPECT_EQ(rows(Screen::kSectionList), 2);
  EXPECT_FALSE(screen_->isTail());

  // Counts requests of every action, so any request sent by switching lists would show up.
  const size_t sent = store().requests().size();
  choose(Navigate::kNavigateReply);
  choose(Navigate::kNavigatePraise);
  EXPECT_EQ(store().requests().size(), sent) << "both first pages came with the detail";

  loadMore();
  const auto asked = store().requestsWithAction("bookReviewPriasePage");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("pageIndex"), "2");
  EXPECT_EQ(asked[0].param("reviewId"), std::to_string(seven.reviewId));
  // The summary, a row of six and a row of one: 1 + 2 = 3 rows.
  ASSERT_EQ(rows(Screen::kSectionList), 3);
  auto summary = std::dynamic_pointer_cast<QVBookReviewsDetailPraiseSummaryCell>(cell(0));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->data(), pf::Value(pf::String("共7位网友觉得很赞")));
  // rowIndex_ is the position of a row's first praiser in the whole list: row 1 starts at (1 - 1)
  // * 6 = 0 and row 2 at (2 - 1) * 6 = 6.
  for (auto [row, count] : {std::pair{1, 6}, std::pair{2, 1}}) {
    auto praisers = std::dynamic_pointer_cast<QVBookReviewsDetailPraiseCell>(cell(row));
    ASSERT_TRUE(praisers) << row;
    EXPECT_EQ(praisers->data().array()->count(), size_t(count)) << row;
    EXPECT_EQ(praisers->data().array()->at(0).object<QVBookReviewsPraise>()->rowIndex_,
              pf::Value((row - 1) * 6));
  }
  EXPECT_TRUE(screen_->isTail());

  // No praisers: one no-data row on their list too.
  const Seeded quiet = find([](const Seeded& s) { return s.praisers == 0; });
  open(quiet.reviewId, 14);
  ASSERT_EQ(rows(Screen::kSectionList), 1);
  auto empty = std::dynamic_pointer_cast<QVBookReviewsNoDataCell>(cell(0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->label()->text(), pf::String("快抢沙发"));
}

TEST_F(ReviewDetailScreenTest, RepliesLoadMoreFromPageTwoAndAFailedPageKeepsEveryRow) {
  const Seeded many = find([](const Seeded& s) { return s.moreReplies; });
  open(many.reviewId);
  ASSERT_EQ(rows(Screen::kSectionList), 10);
  EXPECT_FALSE(screen_->isTail());

  struct Case {
    const char* fault;
    std::string tip;
  } const cases[] = {{"code:7,once", "故障：bookReviewReplyPage"}, {"drop,once", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // "once" spends the fault on the next page request, so each case fails a single time and the
    // load after the loop gets through.
    store().setFault("bookReviewReplyPage", *parseFault(c.fault));
    loadMore();
    EXPECT_EQ(rows(Screen::kSectionList), 10);
    // Only the refusal has a fixed text to compare. For the dropped connection it is enough that
    // some message is shown.
    if (!c.tip.empty()) {
      EXPECT_EQ(caption(), c.tip);
    }
    EXPECT_FALSE(caption().empty());
    EXPECT_FALSE(screen_->isTail()) << "the footer offers loading again";
    EXPECT_EQ(store().requestsWithAction("bookReviewReplyPage").back().param("pageIndex"), "2");
  }
  loadMore();
  // Still page 2 after two failures: the page number moves on only with a page that arrived,
  // otherwise ten replies would be skipped.
  EXPECT_EQ(store().requestsWithAction("bookReviewReplyPage").back().param("pageIndex"), "2");
  EXPECT_GT(rows(Screen::kSectionList), 10);
  // Rows count from 0 and floors from 1, so the first reply of page 2 is on row 10 with floor 11.
  EXPECT_EQ(std::dynamic_pointer_cast<QVBookReviewsCell>(cell(10))
                ->data()
                .object<QVBookReviewsReply>()
                ->display_floor_,
            pf::Value(11));
}

// The floors the reply list shows, in order.
std::vector<int64_t> floorsOf(int64_t count,
                              const std::function<pf::Ref<pf::ui::TableViewCell>(int64_t)>& cellAt) {
  std::vector<int64_t> floors;
  for (int64_t row = 0; row < count; ++row) {
    auto cell = std::dynamic_pointer_cast<QVBookReviewsCell>(cellAt(row));
    auto reply = cell ? cell->data().object<QVBookReviewsReply>() : nullptr;
    // A row that holds no reply, such as the no-data row, gives -1 and so breaks the comparison
    // with the expected floors instead of crashing.
    floors.push_back(reply ? reply->display_floor_.integerValue() : -1);
  }
  return floors;
}

TEST_F(ReviewDetailScreenTest, AReplySentWhileTheNextPageLoadsLeavesTheFirstPageInPlace) {
  const Seeded review = find([](const Seeded& s) { return s.moreReplies; });
  loginAs("replier@example.com");
  // 25 replies in all: pages of 10, 10 and 5.
  std::vector<pf::Dictionary> page;
  int64_t total = 0;
  // Walks the pages to count the replies the review has now, and stops at the page without a next
  // one or at an answer without data.
  for (int64_t index = 1;; ++index) {
    const pf::Value answer = post({{"action", "bookReviewReplyPage"}, {"reviewId", review.reviewId}, {"pageIndex", index}});
    const pf::Dictionary* root = answer.dictionary();
    const pf::Value data = root ? root->get("data") : pf::Value();
    const pf::Value list = data.dictionary() ? data.dictionary()->get("bookReviewReplyInfo") : pf::Value();
    total += list.array() ? int64_t(list.array()->count()) : 0;
    if (!data.dictionary() || data.dictionary()->get("hasNext").integerValue() == 0) break;
  }
  ASSERT_GT(total, 10);
  // Tops the review up to 25. A seed that already held more would get nothing added, and the 26
  // floors expected at the end would no longer fit.
  for (; total < 25; ++total) {
    post({{"action", "bookReviewReplyAction"}, {"reviewId", review.reviewId}, {"replyContent", "顶"}});
  }
  open(review.reviewId);
  auto cellAt = [&](int64_t row) { return cell(row); };
  ASSERT_EQ(floorsOf(rows(Screen::kSectionList), cellAt),
            (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  // Page 2 is slow; a quick reply meanwhile asks for page 1 again.
  store().setFault("bookReviewReplyPage", *parseFault("delay:2,once"));
  // Taken after the counting above, which asks for the same action, so that only the screen's own
  // page requests are compared later.
  const size_t asked = store().requestsWithAction("bookReviewReplyPage").size();
  screen_->tableViewControllerLoadMore(*screen_);
  // Lets the page 2 request set off before the reply panel is opened; the reply must fall into the
  // time that page is still loading.
  advance(0.2);
  screen_->bookReviewDetailToolView_withButton(*screen_->toolView(), QVBookReviewDetailToolView::kButtonReply);
  advance(1);
  typeText(pf::String("插一句"));
  auto panel = std::dynamic_pointer_cast<QVBookReviewsReplyViewController>(screen_->childViewControllers().back());
  ASSERT_TRUE(panel);
  tap(panel->replyView()->buttonSend()->convertPoint_toView(pf::Point{16, 22}, nullptr));
  // The two requests are the slow page 2 and the page 1 fetched again after the reply was sent.
  ASSERT_TRUE(runUntil([&] { return store().requestsWithAction("bookReviewReplyPage").size() >= asked + 2; }))
      << failureContext();
  // Long enough for the slow page to have answered, had it been left to.
  pf::MainLoop::main().runUntil([] { return false; }, 2.5);
  settle();
  advance(1);
  {
    // (The log holds a request once it was answered: the slow one last.)
    std::vector<std::string> pages;
    const auto requests = store().requestsWithAction("bookReviewReplyPage");
    for (size_t i = asked; i < requests.size(); ++i) pages.push_back(requests[i].param("pageIndex"));
    // The order in the log depends on which answer came first, so the page numbers are sorted
    // before they are compared.
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<std::string>{"1", "2"})) << "the reply asked for page 1 again";
  }
  // Had the late page 2 been added to the list, floors beyond 10 would appear here.
  EXPECT_EQ(floorsOf(rows(Screen::kSectionList), cellAt),
            (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_FALSE(screen_->isTail()) << "15 more replies wait";

  // Paging goes on from page 2 and ends with the new reply on floor 26.
  loadMore();
  loadMore();
  const auto floors = floorsOf(rows(Screen::kSectionList), cellAt);
  // Now 26 replies: pages of 10, 10 and 6, hence two loads. The ASSERT also protects the indexing
  // in the loop below.
  ASSERT_EQ(floors.size(), 26u);
  for (int64_t i = 0; i < 26; ++i) EXPECT_EQ(floors[size_t(i)], i + 1);
  EXPECT_TRUE(screen_->isTail());
}

TEST_F(ReviewDetailScreenTest, APressOnAReplyThatTurnsIntoADragScrollsTheList) {
  const Seeded review = find([](const Seeded& s) { return s.moreReplies; });
  loginAs("replier@example.com");
  open(review.reviewId);
  auto table = screen_->tableView();
  // The first reply brought up to the top, clear of the tool bar at the
  // bottom (a press there would be the bar's own quick reply).
  table->scrollToRowAtIndexPath_atScrollPosition_animated(pf::ui::IndexPath{Screen::kSectionList, 0},
                                                          pf::ui::TableViewScrollPosition::Top, false);
  table->layoutIfNeeded();
  // Taken from the table and not through cell(), because the press needs the cell that is laid out
  // on screen to find its place in the window.
  auto reply = std::dynamic_pointer_cast<QVBookReviewsDetailReplyCell>(
      table->cellForRowAtIndexPath(pf::ui::IndexPath{Screen::kSectionList, 0}));
  ASSERT_TRUE(reply);
  const pf::Rect text = reply->labelContent()->convertRect_toView(reply->labelContent()->bounds(), nullptr);
  const pf::Point start{text.minX() + text.width() / 2, text.minY() + text.height() / 2};
  // Counts by class name, so that other child controllers of the screen do not matter.
  auto panels = [&] {
    size_t n = 0;
    for (const auto& child : screen_->childViewControllers()) n += child->className() == "QVBookReviewsReplyViewController";
    return n;
  };

  // Resting 0.3 s (past the press's 0.2 s), then moving: the list scrolls.
  const double offset = table->contentOffset().y;
  {
    pf::testing::Finger finger(*window(), start);
    advance(0.3);
    // Eight steps of 10 points move the finger 80 points up within 0.16 s.
    for (int step = 1; step <= 8; ++step) {
      finger.moveTo(pf::Point{start.x, start.y - 10.0 * step});
      advance(0.02);
    }
    finger.lift();
  }
  // Gives a reply panel the time to appear, so that finding none means something.
  advance(1);
  EXPECT_EQ(panels(), 0u) << "no reply panel";
  EXPECT_GT(table->contentOffset().y, offset) << "the list moved with the finger";

  // Resting and lifting without a move still answers the reply.
  table->setContentOffset(pf::Point{0, offset});
  table->layoutIfNeeded();
  longPress(start, 0.4);
  advance(1);
  EXPECT_EQ(panels(), 1u);
}

TEST_F(ReviewDetailScreenTest, AReplyMessageOpensWithThatReplyAtTheTop) {
  // Eight replies leave enough content below row 3 for the list to scroll at all.
  const Seeded many = find([](const Seeded& s) { return s.replies >= 8; });
  const int64_t replyId = many.replyIds[3];
  open(many.reviewId, 13, pf::Value(pf::String(std::to_string(replyId))));
  ASSERT_TRUE(screen_->replyIndexPath());
  EXPECT_EQ(*screen_->replyIndexPath(), (pf::ui::IndexPath{Screen::kSectionList, 3}));
  const auto& table = screen_->tableView();
  const double top =
      table->rectForRowAtIndexPath(pf::ui::IndexPath{Screen::kSectionList, 3}).minY();
  // The row comes to the top only as far as the content reaches. With a row top of 900, a content
  // height of 1200 and a table height of 480, the offset stops at 720.
  EXPECT_DOUBLE_EQ(table->contentOffset().y,
                   std::min(top, table->contentSize().height - table->bounds().height()));
  // Rules out that the comparison above held merely because nothing was scrolled.
  EXPECT_GT(table->contentOffset().y, 0);

  // Another entry code, or a reply not on the first page, scrolls nowhere.
  for (auto [from, id] :
       {std::pair<int64_t, int64_t>{10, replyId}, std::pair<int64_t, int64_t>{13, 999}}) {
    open(many.reviewId, from, pf::Value(pf::String(std::to_string(id))));
    EXPECT_FALSE(screen_->replyIndexPath()) << from;
    EXPECT_EQ(screen_->tableView()->contentOffset().y, 0) << from;
  }
}

TEST_F(ReviewDetailScreenTest, FailuresOfTheDetailCoverTheTableAndItsButtonLoadsAgain) {
  const int64_t id = store().catalog().books()[0].productId * 10;
  struct Case {
    const char* name;
    // Run just before the screen opens, so that a fault set for one case cannot hit another.
    std::function<void()> fault;
    int64_t reviewId;
    unsigned type;
    double offset;
  };
  const Case cases[] = {
      {"refused", [&] { store().setFault("bookReviewDetail", *parseFault("code:7,once")); }, id, 8,
       0},
      {"no such review", [] {}, 987654321, 8, 0},
      {"not JSON", [&] { store().setFault("bookReviewDetail", *parseFault("notjson,once")); }, id,
       1, 44},
      {"time-out", [&] { store().setFault("bookReviewDetail", *parseFault("stall,once")); }, id, 11,
       44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault();
    open(c.reviewId, 10, {}, false);
    // The stalled request ends only by the request's own time limit, so the clock is moved one
    // second past it.
    if (std::string(c.name) == "time-out")
      advance(pf::net::Request::kDefaultTimeOutSeconds + 1);
    ASSERT_TRUE(runUntil([&] { return !screen_->isLoadding(); })) << failureContext();
    const auto& information = screen_->informationView();
    ASSERT_TRUE(information && information->superview());
    EXPECT_EQ(information->informationType(), c.type);
    EXPECT_EQ(information->tips(), pf::String(c.type == 11 ? QVInformationView::kOfflineText
                                                           : "抱歉，服务器故障，刷新再试试"));
    EXPECT_EQ(information->offsetTop(), c.offset);
    // Counts are not negative, so a sum of 0 means that each of the three sections is empty.
    EXPECT_EQ(
        rows(Screen::kSectionReview) + rows(Screen::kSectionBook) + rows(Screen::kSectionList), 0);
    store().clearFaults();
    // A review that does not exist would fail again, so only the cases with a real id try the
    // button.
    if (c.reviewId == id) {
      information->button()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
      ASSERT_TRUE(runUntil([&] { return !screen_->isLoadding(); })) << failureContext();
      EXPECT_FALSE(screen_->informationView() && screen_->informationView()->superview());
      EXPECT_EQ(rows(Screen::kSectionReview), 1);
    }
  }

  // No server at all.
  store().stop();
  open(id, 10, {}, false);
  ASSERT_TRUE(runUntil([&] { return !screen_->isLoadding(); }));
  ASSERT_TRUE(screen_->informationView() && screen_->informationView()->superview());
  EXPECT_EQ(screen_->informationView()->informationType(), 11u);
  EXPECT_EQ(screen_->informationView()->offsetTop(), 44);
}

TEST_F(ReviewDetailScreenTest, ThePraiseStateOfTheToolBar) {
  const Seeded seeded = find([](const Seeded& s) { return s.praisers > 0; });
  // Looks the button up at each use, because open() replaces the screen and its tool bar.
  const auto praiseButton = [&] {
    return screen_->toolView()->buttons().at(QVBookReviewDetailToolView::kButtonPraise);
  };

  // Not praised: the button can still praise.
  open(seeded.reviewId);
  EXPECT_FALSE(screen_->toolView()->isButtonDone(QVBookReviewDetailToolView::kButtonPraise));

  // Praised by this account ("isPraise" 0): a tap only tells so.
  loginAs("detail-reader@example.com");
  const pf::Value praised =
      post({{"action", "bookReviewPraiseAction"}, {"reviewId", seeded.reviewId}});
  ASSERT_TRUE(praised.dictionary());
  const pf::Value status = praised.dictionary()->get("status");
  ASSERT_TRUE(status.dictionary());
  ASSERT_EQ(status.dictionary()->get("code").integerValue(), 0);
  {
    // Opened again after the praise, since the screen above loaded its detail before the praise
    // was sent.
    open(seeded.reviewId);
    EXPECT_TRUE(screen_->toolView()->isButtonDone(QVBookReviewDetailToolView::kButtonPraise));
    // Already includes the praise posted by the test itself; the tap must not add another.
    const size_t praises = store().requestsWithAction("bookReviewPraiseAction").size();
    praiseButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    settle();
    EXPECT_EQ(caption(), "已经赞过了");
    EXPECT_EQ(store().requestsWithAction("bookReviewPraiseAction").size(), praises);
  }
}

TEST_F(ReviewDetailScreenTest, TheMoreReviewsTestUsesThePaperEditionWithoutAProductId) {
  const int64_t id = store().catalog().books()[0].productId * 10;
  open(id);
  // This is the record the screen itself works on, so changing its productId_ below changes what
  // inner_MoveData() decides on.
  auto book = std::dynamic_pointer_cast<QVBookReviewsCell>(cell(0, Screen::kSectionBook))
                  ->data()
                  .object<QVBookReviewsEBook>();
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->canShowMore_.boolValue());
  auto navigation = QVBookReviewsControllerNavigation::defaultNavigation();
  const pf::Value paper = book->paperProductId_;
  // Marks the paper edition's list as open without showing a screen for it.
  navigation->pageDidOpen(QVBookReviewsControllerNavigation::Page::MoreReviews, paper);
  screen_->inner_MoveData();
  EXPECT_TRUE(book->canShowMore_.boolValue()) << "the e-book's own id decides";
  // Both 0 and an empty value count as having no product id, and then the paper edition's id is
  // looked up.
  for (const pf::Value& none : {pf::Value(0), pf::Value()}) {
    book->productId_ = none;
    screen_->inner_MoveData();
    EXPECT_FALSE(book->canShowMore_.boolValue()) << "the paper edition's list is open";
  }
  navigation->pageDidClose(QVBookReviewsControllerNavigation::Page::MoreReviews, paper);
  screen_->inner_MoveData();
  EXPECT_TRUE(book->canShowMore_.boolValue());
}

TEST_F(ReviewDetailScreenTest, RowsAreMeasuredForWhatTheyShowAfterAListChanges) {
  // Both lists have to start empty, as each is later seen changing from its no-data row to real
  // rows.
  const Seeded none = find([](const Seeded& s) { return s.replies == 0 && s.praisers == 0; });
  const Seeded other = find([](const Seeded& s) { return s.replies > 0 && !s.moreReplies; });
  open(none.reviewId);
  ASSERT_EQ(rows(Screen::kSectionList), 1);
  EXPECT_EQ(height(0), QVBookReviewsNoDataCell::kHeight);

  // The first reply takes the no-data row's place (the list's first page
  // fetched again brings it).
  screen_->replyDataManager()->setIReviewId(pf::Value(other.reviewId));
  screen_->inner_UpdateReplyList(kQVLoadDataRefresh);
  ASSERT_TRUE(runUntil([&] { return !screen_->isLoadding(); }));
  settle();
  ASSERT_EQ(rows(Screen::kSectionList), other.replies);
  auto reply = std::dynamic_pointer_cast<QVBookReviewsDetailReplyCell>(cell(0));
  ASSERT_TRUE(reply);
  // Measured separately from the reply's own data at the screen's width, so a height kept from the
  // no-data row would not match.
  auto measured = QVBookReviewsDetailReplyCell::layoutWithData_withCellWidth(reply->data(), 320);
  ASSERT_TRUE(measured);
  EXPECT_EQ(height(0), measured->cellSize()->height);
  EXPECT_NE(height(0), QVBookReviewsNoDataCell::kHeight);

  // The first praise: the summary stands where the no-data row stood.
  choose(Navigate::kNavigatePraise);
  EXPECT_EQ(height(0), QVBookReviewsNoDataCell::kHeight);
  loginAs("first-praiser@example.com");
  post({{"action", "bookReviewPraiseAction"}, {"reviewId", none.reviewId}});
  screen_->inner_UpdatePraiseList(kQVLoadDataRefresh);
  ASSERT_TRUE(runUntil([&] { return !screen_->isLoadding(); }));
  settle();
  ASSERT_EQ(rows(Screen::kSectionList), 2);
  ASSERT_TRUE(std::dynamic_pointer_cast<QVBookReviewsDetailPraiseSummaryCell>(cell(0)));
  // Only the height is compared with a summary measured at the same width; the text of the row is
  // not checked here.
  EXPECT_EQ(height(0), QVBookReviewsDetailPraiseSummaryCell::layoutWithData_withCellWidth(
                           pf::Value(pf::String("共0位网友觉得很赞")), 320)
                           ->cellSize()
                           ->height);
  EXPECT_EQ(height(1), QVBookReviewsDetailPraiseCell::kHeight);
}

}  // namespace
}  // namespace bookstore
