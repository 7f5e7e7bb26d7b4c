// The list base of the review cards in a navigation controller: the review
// detail opened by a row tap (its code, the chain that refuses it), the
// actions the cards report (praise, reply, book, tips and the login), and a
// reply from a card reaching every card of that review.
#include "reviews/qv_book_reviews_sub_base_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/screens/qv_h5_login_view_controller.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "platform/core/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_detail_view_controller.h"
#include "reviews/qv_book_reviews_screen_test_support.h"

namespace {

namespace ui = pf::ui;

// The store's book detail is not linked into these tests.
class DetailScreen : public ui::ViewController {
 public:
  std::string className() const override { return "QVBookDetailViewController"; }
  // Both fields are registered by name in SetUp, so they can be filled by key when the screen is
  // made by its class name; the book test reads them back.
  int32_t enterFromVCType = 0;
  pf::String productId;
};

// A list of hot cards under the name the list is known by.
class CardList : public QVBookReviewsSubBaseViewController {
 public:
  std::string className() const override { return name; }
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVBookReviewsHotCell"; }
  // className() returns this, so one test class can stand for the hot, the celebrity or any other
  // list and get the matching detail code.
  std::string name = "CardList";
};

// The subject id is derived from the review id, so review 41 has book 1041 and the two cannot be
// mixed up in a check. Both counts start at 1, which makes a new count easy to tell from the old.
pf::Ref<QVBookReviewsHot> review(int64_t id, int64_t customerId = 900001) {
  auto r = pf::make<QVBookReviewsHot>();
  r->reviewId_ = pf::Value(id);
  r->subjectId_ = pf::Value(1000 + id);
  r->customerId_ = pf::Value(customerId);
  r->reviewType_ = pf::Value(1);
  r->bookName_ = pf::Value("论语");
  r->comment_ = pf::Value("学而时习之");
  r->replyCount_ = pf::Value(1);
  r->praiseCount_ = pf::Value(1);
  r->priase_ = pf::Value(true);
  return r;
}

class CardListTest : public QVBookReviewsScreenTest {
 protected:
  // The class registry outlives a single test, hence the check before registering. The page chain
  // is shared too: a review left open by an earlier test would be refused here, so it is emptied
  // first.
  void SetUp() override {
    QVBookReviewsScreenTest::SetUp();
    if (!pf::classNamed("QVBookDetailViewController"))
      pf::ClassBuilder<DetailScreen, ui::ViewController>("QVBookDetailViewController")
          .field("enterFromVCType", &DetailScreen::enterFromVCType)
          .field("productId", &DetailScreen::productId)
          .commit();
    QVBookReviewsControllerNavigation::defaultNavigation()->removeAllPages();
  }
  // The list, named `name`, at the root of a navigation controller, showing
  // `records` in section 0.
  pf::Ref<CardList> open(const std::string& name, const std::vector<pf::Ref<QVBookReviewsHot>>& records) {
    // The order matters: the list goes into a window and gets time to load before the records are
    // put in by hand. The data source then ties section 0 to the "bookReviews" key, and the reload
    // with a layout makes the live cells that cellAt looks for.
    list_ = pf::make<CardList>();
    list_->name = name;
    nav_ = ui::NavigationController::withRoot(list_);
    window()->setRootViewController(nav_);
    list_->view()->setFrame(pf::makeRect(0, 0, 320, 500));
    advance(0.5);
    pf::Array rows;
    for (const auto& r : records)
      rows.add(pf::Value(r));
    list_->iDataManager()->setIData(pf::Value(pf::Dictionary{{"bookReviews", pf::Value(rows)}}));
    list_->iDataSource()[0] = "bookReviews";
    list_->tableView()->reloadData();
    list_->view()->layoutIfNeeded();
    return list_;
  }
  // Gives null for a row without a live cell, such as one scrolled out of view.
  pf::Ref<QVBookReviewsHotCell> cellAt(int64_t row) {
    return pf::cast<QVBookReviewsHotCell>(list_->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, row}));
  }
  // Calls the table's delegate method directly, without a touch, and then leaves a second for the
  // push to finish.
  void selectRow(int64_t row) {
    list_->tableView_didSelectRowAtIndexPath(*list_->tableView(), ui::IndexPath{0, row});
    advance(1);
  }

  // The loading picture over the list (its frames are not in this test's
  // bundle, so it shows without turning).
  bool loadingShown() const {
    // The picture may not exist before it is first shown, so a null one counts as not shown, and
    // so does one that is hidden or lies in another view.
    const auto& gif = list_->GIFView();
    return gif && gif->superview() == list_->view().get() && !gif->isHidden();
  }

  pf::Ref<CardList> list_;
  pf::Ref<ui::NavigationController> nav_;
};

TEST_F(CardListTest, ARowTapOpensTheReviewDetailWithTheListsCode) {
  struct Case {
    const char* name;
    int64_t from;
  };
  // Raised before each use, so the rounds open reviews 11, 12 and 13. Reusing one id could have
  // the chain refuse it as already open.
  int64_t id = 10;
  for (const Case& c : {Case{"QVBookReviewsHotViewController", 10}, Case{"QVBookReviewsCelebrityViewController", 9},
                        Case{"QVBookReviewsPersonViewController", 11}}) {
    SCOPED_TRACE(c.name);
    open(c.name, {review(++id)});
    selectRow(0);
    auto detail = pf::cast<QVBookReviewsDetailViewController>(nav_->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->iFrom().integerValue(), c.from);
    EXPECT_EQ(detail->iReviewId().integerValue(), id);
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  }
  // Made with the keys the detail has: nothing refused and logged.
  for (const std::string& line : logs()) EXPECT_EQ(line.find("EXCEPTION"), std::string::npos) << line;
}

// Uses real touches, unlike selectRow, to show that these parts of a card let the tap through to
// the row and do not open the book.
TEST_F(CardListTest, ATapOnTheCoverTheTitleOrTheTextSelectsTheRow) {
  int64_t id = 80;
  for (const char* part : {"cover", "title", "text"}) {
    SCOPED_TRACE(part);
    open("QVBookReviewsHotViewController", {review(++id)});
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    const pf::Ref<ui::View> view = std::string(part) == "cover"   ? pf::Ref<ui::View>(cell->coverImageView())
                                   : std::string(part) == "title" ? pf::Ref<ui::View>(cell->labelTitle())
                                                                  : pf::Ref<ui::View>(cell->labelContent());
    // Half the width and half the height give the centre of the part. The null view converts that
    // point to window coordinates, which the touch needs.
    tap(view->convertPoint_toView(pf::Point{view->bounds().width() / 2, view->bounds().height() / 2}, nullptr));
    advance(1);
    auto detail = pf::cast<QVBookReviewsDetailViewController>(nav_->topViewController());
    ASSERT_TRUE(detail) << "the review, never the book";
    EXPECT_EQ(detail->iReviewId().integerValue(), id);
  }
}

// The open page is recorded with the text "21" while the record holds the number 21, so the
// refusal must work across the two types.
TEST_F(CardListTest, AReviewAlreadyOpenUpTheChainOpensNothing) {
  open("QVBookReviewsHotViewController", {review(21), review(22)});
  auto navigation = QVBookReviewsControllerNavigation::defaultNavigation();
  navigation->pageDidOpen(QVBookReviewsControllerNavigation::Page::ReviewDetail, pf::Value("21"));
  selectRow(0);
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  selectRow(1);
  EXPECT_EQ(nav_->viewControllers().size(), 2u) << "another review opens";
  // The chain is shared, so the page opened by hand is closed again.
  navigation->pageDidClose(QVBookReviewsControllerNavigation::Page::ReviewDetail, pf::Value("21"));
}

// The author id 0 is the edge case: it has to reach the service as a text and must not be taken
// for a missing id.
TEST_F(CardListTest, APraiseLoggedOutAsksForTheLoginAndRemembersTheAuthorAsText) {
  open("QVBookReviewsHotViewController", {review(31, 0)});
  list_->bookReviewsCell_area(*cellAt(0), kQVBookReviewsAreaPraise);
  advance(1);
  EXPECT_EQ(list_->currentReviewId().integerValue(), 31);
  const auto& praise = list_->praiseServiceManager();
  EXPECT_EQ(praise->iReviewId().integerValue(), 31);
  EXPECT_EQ(praise->iUserId().stringValue().utf8(), "0") << "customerId 0 goes as \"0\"";
  EXPECT_EQ(praise->iComment().stringValue().utf8(), "学而时习之");
  ASSERT_FALSE(presentedChain().empty());
  EXPECT_TRUE(pf::cast<QVH5LoginViewController>(presentedChain().back()));
  // The praise is held by the service but not sent while the user is logged out.
  EXPECT_TRUE(requestsWithAction("bookReviewPraiseAction").empty());
}

TEST_F(CardListTest, APraiseLoggedInGoesToTheServer) {
  logIn();
  replyJSON("bookReviewPraiseAction",
            pf::Dictionary{{"status", pf::Dictionary{{"code", "0"}, {"message", ""}}},
                           {"data", pf::Dictionary{{"praiseCount", 2}}}});
  open("QVBookReviewsHotViewController", {review(32)});
  list_->bookReviewsCell_area(*cellAt(0), kQVBookReviewsAreaPraise);
  // The card starts at 1 and the server answers 2, so the text changes only when the reply has
  // reached the card. The cell is fetched anew at each try, in case the table has replaced it.
  ASSERT_TRUE(runUntil([&] { return cellAt(0)->statusButtonPraise()->descriptionText() == pf::String("2"); }))
      << failureContext();
  const auto sent = requestsWithAction("bookReviewPraiseAction");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("reviewId").value_or(""), "32");
  EXPECT_FALSE(pf::cast<QVH5LoginViewController>(presentedChain().back())) << "no login";
}

TEST_F(CardListTest, TheTipTheLoginAndTheBookFromTheirAreas) {
  open("QVBookReviewsHotViewController", {review(41)});
  list_->bookReviewsCell_area(*cellAt(0), kQVBookReviewsAreaPraised);
  ASSERT_TRUE(list_->hud());
  EXPECT_TRUE(list_->hud()->isVisible());
  EXPECT_EQ(list_->hud()->caption().utf8(), "已经赞过了");
  // Half a second more than the two seconds the tip stays.
  advance(2.5);
  EXPECT_FALSE(list_->hud() && list_->hud()->isVisible()) << "gone after two seconds";

  // The base has no case for this area, so neither a login nor a pushed screen may follow.
  list_->bookReviewsCell_area(*cellAt(0), kQVBookReviewsAreaPerson);
  advance(1);
  EXPECT_FALSE(pf::cast<QVH5LoginViewController>(presentedChain().back())) << "the author is the celebrity list's business";
  EXPECT_EQ(nav_->viewControllers().size(), 1u);

  list_->bookReviewsCell_area(*cellAt(0), kQVBookReviewsAreaBook);
  advance(1);
  auto book = pf::cast<DetailScreen>(nav_->topViewController());
  ASSERT_TRUE(book);
  // 1000 + 41, the subject id and not the review id, passed on as text.
  EXPECT_EQ(book->productId.utf8(), "1041");
  EXPECT_EQ(book->enterFromVCType, 10);

  // The list is asked while the book detail lies over it, and the login still has to appear.
  list_->bookReviewsCell_area(*cellAt(0), kQVBookReviewsAreaLogin);
  advance(1);
  ASSERT_FALSE(presentedChain().empty());
  EXPECT_TRUE(pf::cast<QVH5LoginViewController>(presentedChain().back()));
}

// The failed reply runs first, while the count is still 1. In the other order the cards would
// already show 8, and an update wrongly made by the failure could not be seen.
TEST_F(CardListTest, AReplyFromACardUpdatesEveryLiveCardOfThatReviewAndAFailedOneNone) {
  logIn();
  open("QVBookReviewsHotViewController", {review(51), review(52)});
  // Another list showing review 51 too.
  auto elsewhere = QVBookReviewsHotCell::cellWithIdentifier(QVBookReviewsHotCell::kIdentifier);
  // A separate record with the same id, held by no list, so its card can learn the new count only
  // from the broadcast.
  auto shared = review(51);
  elsewhere->setData(pf::Value(shared));
  elsewhere->setLayout(QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(shared), 320));

  struct Case {
    const char* code;
    const char* shown;
  };
  // Both replies carry a replyCount of 8 and differ only in the code, so a count taken without
  // looking at the code would show up in the first round.
  for (const Case& c : {Case{"5", "1"}, Case{"0", "8"}}) {
    SCOPED_TRACE(c.code);
    replyJSON("bookReviewReplyAction", pf::Dictionary{{"status", pf::Dictionary{{"code", c.code}, {"message", "不行"}}},
                                                      {"data", pf::Dictionary{{"replyCount", 8}}}});
    list_->bookReviewsCell_area(*cellAt(0), kQVBookReviewsAreaReply);
    advance(1);
    // The list holds the panel weakly, so it is fetched while it shows and kept in a local
    // reference for the rest of the round.
    auto reply = list_->replyController();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reviewId().integerValue(), 51);
    EXPECT_EQ(reply->iUserId().stringValue().utf8(), "900001");
    typeText(pf::String("说得好"));
    reply->inner_SendButtonAction();
    const size_t before = requestsWithAction("bookReviewReplyAction").size();
    ASSERT_TRUE(runUntil([&] { return !reply->isSending(); })) << failureContext();
    EXPECT_GE(requestsWithAction("bookReviewReplyAction").size(), before);
    advance(1);
    EXPECT_EQ(cellAt(0)->statusButtonComment()->descriptionText().utf8(), c.shown);
    EXPECT_EQ(elsewhere->statusButtonComment()->descriptionText().utf8(), c.shown) << "a card off this list";
    EXPECT_EQ(cellAt(1)->statusButtonComment()->descriptionText().utf8(), "1") << "another review";
    // The panel is put away so that the next round starts with one of its own.
    reply->hideCustomModalController();
    advance(1);
  }
}

// The same strip of a card has to serve two gestures, and the start of the movement decides
// between them: mostly upwards goes to the table, along the card goes to the praise.
TEST_F(CardListTest, InTheTableADragAlongACardPraisesAndAQuickVerticalStartScrolls) {
  std::vector<pf::Ref<QVBookReviewsHot>> records;
  // Six cards, 61 to 66, so that there is more content than the view shows and the table has room
  // to scroll.
  for (int64_t id = 61; id <= 66; ++id)
    records.push_back(review(id));
  open("QVBookReviewsHotViewController", records);
  auto first = cellAt(0);
  ASSERT_TRUE(first);
  const pf::Point middle = first->convertPoint_toView(pf::Point{20, first->bounds().height() / 2}, nullptr);

  // Quickly up from the strip: the table scrolls, the thumb stays put.
  pan(middle, pf::Point{middle.x + 10, middle.y - 120}, 0.2, 4);
  advance(2);
  EXPECT_GT(list_->tableView()->contentOffset().y, 0);
  EXPECT_TRUE(first->praiseAnimation()->imageView()->isHidden());
  // A nil id shows that the scroll never reached the praise service.
  EXPECT_EQ(list_->praiseServiceManager()->iReviewId(), pf::Value());

  // Back to the top, then along the card past a third of the width.
  list_->tableView()->setContentOffset(pf::Point{0, 0});
  advance(0.5);
  // Fetched again because the scroll may have given row 0 another cell, and the start point has to
  // be worked out from the one now on screen.
  first = cellAt(0);
  const pf::Point start = first->convertPoint_toView(pf::Point{20, first->bounds().height() / 2}, nullptr);
  // 160 points are half of the 320 wide list and so well past the third that a praise needs. The
  // movement has no vertical part, so any change of the offset would come from the table taking
  // the drag.
  pan(start, pf::Point{start.x + 160, start.y}, 0.5, 20);
  EXPECT_EQ(list_->tableView()->contentOffset().y, 0) << "the drag is the card's alone";
  advance(2);
  EXPECT_EQ(list_->praiseServiceManager()->iReviewId().integerValue(), 61) << "the praise went to the service";
  ASSERT_FALSE(presentedChain().empty());
  EXPECT_TRUE(pf::cast<QVH5LoginViewController>(presentedChain().back())) << "logged out: the login first";
}

// Covers the four cases in turn: loading more, a refresh of an empty list, a refresh of a filled
// one without a pull, and one with a pull.
TEST_F(CardListTest, ARefreshShowsTheLoadingPictureUnlessAPullRefreshesAFilledList) {
  open("QVBookReviewsHotViewController", {});
  list_->beginWoring(kQVLoadDataAppend);
  EXPECT_FALSE(loadingShown()) << "loading more shows the footer only";
  list_->beginWoring(kQVLoadDataRefresh);
  EXPECT_TRUE(loadingShown()) << "an empty list";
  list_->endWoring(kQVLoadDataRefresh);
  EXPECT_FALSE(loadingShown());

  // A new list with one record, so the total count is above 0 and only the state of the pull
  // control decides.
  open("QVBookReviewsHotViewController", {review(71)});
  list_->beginWoring(kQVLoadDataRefresh);
  EXPECT_TRUE(loadingShown()) << "a filled list refreshed other than by a pull";
  list_->endWoring(kQVLoadDataRefresh);
  // The picture was hidden just before, so if it shows after the next call, that call alone has
  // brought it up.
  list_->refreshControl()->beginRefreshing();
  list_->beginWoring(kQVLoadDataRefresh);
  EXPECT_FALSE(loadingShown()) << "the pull control shows alone";
}

TEST_F(CardListTest, TheListGivesItsMonitorTheHomesDelegateAndAnswersForItsCards) {
  // The list is made by hand and not with open, because its delegate has to be set before the view
  // loads and the monitor is made.
  list_ = pf::make<CardList>();
  struct Home : public pf::Object, public QVScrollMonitorDelegate {};
  // The list and its monitor hold the delegate weakly, so this reference keeps it alive until the
  // checks are done.
  auto home = pf::make<Home>();
  list_->setIScrollMonitorDelegate(std::dynamic_pointer_cast<QVScrollMonitorDelegate>(home));
  nav_ = ui::NavigationController::withRoot(list_);
  window()->setRootViewController(nav_);
  advance(0.5);
  ASSERT_TRUE(list_->iScrollMonitor());
  EXPECT_EQ(list_->iScrollMonitor()->scrollView(), list_->tableView());
  EXPECT_EQ(list_->iScrollMonitor()->iDelegate().lock(), std::dynamic_pointer_cast<QVScrollMonitorDelegate>(home));
  // The list has several bases at different addresses, so it is cast to the delegate type before
  // the two pointers are compared.
  EXPECT_EQ(list_->praiseServiceManager()->iDelegate().lock().get(),
            static_cast<QVBookReviewsPraiseServiceManagerDelegate*>(list_.get()));
  auto cell = QVBookReviewsHotCell::cellWithIdentifier(QVBookReviewsHotCell::kIdentifier);
  // Covers the areas 0 to 5, the author's among them: the base lets that touch through although it
  // does nothing with it.
  for (unsigned area = 0; area <= 5; ++area)
    EXPECT_EQ(list_->bookReviewsCellValid_area(*cell, area), std::optional<bool>(true));
}

}  // namespace
