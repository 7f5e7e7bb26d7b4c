// All reviews of a book against the bookstore: the request by opener and by
// page, the book card filled once with the page's own book type, the write
// button that "canSend" shows and keeps, the empty page and the page of a
// book without reviews, the flags of pages open further up the chain, and
// what failures and late replies leave.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_global.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_more_view_controller.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_send_view_controller.h"
#include "reviews/reviews_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using Screen = QVBookReviewsMoreViewController;
using Navigation = QVBookReviewsControllerNavigation;
// Used for the direct posts and to count and fault the page's own requests, so they all speak of
// one action.
constexpr const char* kAction = "bookReviewMore";

// Fixture that holds one page at a time. open() fills the fields below and close() drops them, so
// a test that opens several pages closes each before the next. Waits go by the growth of the
// request log, since earlier pages and lookups may have used the same action.
class ReviewsMoreScreenTest : public testing::BookstoreTest {
 protected:
  // The page is built from its class name in open(), so the frame and reviews classes have to be
  // registered before a test body runs.
  void SetUp() override {
    BookstoreTest::SetUp();
    registerFrameClasses();
    registerReviewsClasses();
  }
  void TearDown() override {
    // The page goes first, while the window is still there. The navigation record is shared by the
    // whole process, and a test may enter pages by hand without closing them, so it is emptied
    // before the next test can meet them.
    close();
    Navigation::defaultNavigation()->removeAllPages();
    BookstoreTest::TearDown();
  }

  // A catalogue book with `count` seeded reviews (none: one the community
  // left out).
  std::string bookWithReviews(size_t count) {
    // The store is asked rather than its seed data read, so the count is what a page would get
    // now, reviews written earlier in the test included.
    for (const Book& book : store().catalog().books()) {
      const pf::Value reply = post({{"action", kAction}, {"productId", book.productId}, {"pageIndex", 1}});
      const pf::Value data = reply.dictionary() ? reply.dictionary()->get("data") : pf::Value();
      const pf::Value list = data.dictionary() ? data.dictionary()->get("bookReviews") : pf::Value();
      // Only the first page is counted, so a count that fills a page would also match books with
      // more. Count 0 matches a reply holding an empty array; a reply with no array at all is
      // passed over.
      if (list.array() && list.array()->count() == count) return std::to_string(book.productId);
    }
    // Marks the test as failed without ending it; the caller goes on with an empty id.
    ADD_FAILURE() << "no book with " << count << " reviews";
    return "";
  }

  // The page opened as the reader opens it (17, 21: presented in its own
  // navigation controller) or pushed over another screen; loaded as far as
  // its first request goes.
  Screen& open(const std::string& productId, std::optional<int64_t> from, std::optional<int64_t> isEbook = {},
               bool wait = true) {
    // The two optional values are set only when given, so a case with std::nullopt exercises what
    // the page does when its opener leaves the key out.
    pf::Dictionary parameter{{"iProductId", pf::String(productId)}};
    if (from) parameter.set("iFrom", *from);
    if (isEbook) parameter.set("iIsEBook", *isEbook);
    auto manager = QVControllerManager::shareManager();
    screen_ = std::dynamic_pointer_cast<Screen>(
        manager->controllerWithClassName_parameter("QVBookReviewsMoreViewController", pf::Value(parameter)));
    EXPECT_TRUE(screen_);
    // Counted before the page enters the window, because the first request may already go out
    // during the settle() below.
    const size_t asked = store().requestsWithAction(kAction).size();
    // An empty optional equals neither constant, so a page without an opener code takes the push
    // branch.
    const bool presented = from == Screen::kFromReader || from == Screen::kFromReaderOnSale;
    if (presented) {
      root_ = pf::make<pf::ui::ViewController>();
      // The root has to be in the window before it can present the navigation controller over
      // itself.
      window()->setRootViewController(root_);
      nav_ = manager->navControllerWithClassName_child("QVNavigationViewController", screen_);
      root_->presentViewController_animated_completion(nav_, false, nullptr);
    } else {
      // The plain controller underneath gives the back button something to return to: two
      // controllers while the page is open, one after it is popped.
      nav_ = manager->navControllerWithClassName_child("QVNavigationViewController", pf::make<pf::ui::ViewController>());
      window()->setRootViewController(nav_);
      nav_->pushViewController_animated(screen_, false);
    }
    settle();
    if (wait) {
      // Both halves are needed. Not loading could also be true before the request starts, and a
      // logged request alone does not mean that its reply has reached the page.
      EXPECT_TRUE(runUntil([&] {
        return store().requestsWithAction(kAction).size() > asked && !screen_->isLoadding();
      })) << failureContext();
      settle();
    }
    // The reference holds as long as screen_ does, so it must not be used after close().
    return *screen_;
  }
  // Drops the page and lets the animations that still hold it end.
  void close() {
    // The test's own references go before the window's, so that after the second of animation time
    // no strong reference of the fixture keeps the page alive.
    screen_.reset();
    nav_.reset();
    root_.reset();
    window()->setRootViewController(nullptr);
    advance(1);
    settle();
  }
  // Calls the table's delegate method as the load-more control would. It waits for the request
  // only, not for the end of loading; a test that checks the outcome of a failed page waits for
  // the control itself.
  void loadMore() {
    const size_t asked = store().requestsWithAction(kAction).size();
    screen_->tableViewControllerLoadMore(*screen_);
    ASSERT_TRUE(runUntil([&] { return store().requestsWithAction(kAction).size() > asked; })) << failureContext();
    settle();
  }
  // Unlike loadMore() this also waits until the page has stopped loading, so the rows may be
  // checked at once. A failed ASSERT leaves only this helper; the test body goes on.
  void refreshAndWait() {
    const size_t asked = store().requestsWithAction(kAction).size();
    screen_->refresh();
    ASSERT_TRUE(runUntil([&] { return store().requestsWithAction(kAction).size() > asked && !screen_->isLoadding(); }));
    settle();
  }
  // With nothing logged a blank request is returned, so the caller's comparisons fail in plain
  // sight instead of reading the back of an empty vector.
  LoggedRequest lastRequest() {
    const auto asked = store().requestsWithAction(kAction);
    return asked.empty() ? LoggedRequest{} : asked.back();
  }
  // Asks the data source, not the drawn table, so the number is right even before the table lays
  // out its cells.
  int64_t rows() { return screen_->tableView_numberOfRowsInSection(*screen_->tableView(), 0); }
  // Takes the record by the same lookup the page offers for its rows. It is a reference to the
  // object itself, which lets tests compare identity as well as content.
  pf::Ref<QVBookReviewsMoreContent> record(int64_t row) {
    return screen_->objectAtIndex_source(row, screen_->listWithSection(0)).object<QVBookReviewsMoreContent>();
  }
  // Position 0 holds the back button and position 1 the write button. The second of time lets the
  // pop or the dismissal finish before the caller looks at the stack.
  void tapBack() {
    screen_->navigationBarButtonAction(screen_->buttonWithStyle_position(QVNavigationBarButtonStyleBackWhite, 0).get());
    advance(1);
  }
  bool writeButtonShown() { return screen_->buttonWithStyle_position(QVNavigationBarButtonStyleWriteReview, 1) != nullptr; }

  pf::Ref<Screen> screen_;
  pf::Ref<pf::ui::NavigationController> nav_;
  // Given a value by open() only for a presented page, where it is the controller whose
  // presentedViewController() tells whether the list is still up.
  pf::Ref<pf::ui::ViewController> root_;
};

// Runs five openers through one set of checks. Codes 17 and 21 give "reader", 7 gives
// "bookDetail", and both 10 and no code fall back to "bookReview". The book type goes out in two
// digits: 3 is sent as "03", while 98 and a missing type are both sent as "98".
TEST_F(ReviewsMoreScreenTest, TheRequestFollowsTheOpenerAndBackLeavesAsItCame) {
  const std::string book = bookWithReviews(2);
  struct Case {
    std::optional<int64_t> from;
    std::optional<int64_t> isEbook;
    const char* referType;
    const char* isEbookSent;
    // Has to agree with the branch open() takes for the same code, since it selects which way of
    // leaving is checked.
    bool presented;
  } const cases[] = {
      {std::nullopt, std::nullopt, "bookReview", "98", false},
      {17, std::nullopt, "reader", "98", true},
      {21, 3, "reader", "03", true},
      {7, 98, "bookDetail", "98", false},
      {10, std::nullopt, "bookReview", "98", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.referType + std::string(" ") + c.isEbookSent);
    open(book, c.from, c.isEbook);
    const LoggedRequest sent = lastRequest();
    EXPECT_EQ(sent.param("referType"), c.referType);
    EXPECT_EQ(sent.param("isEbook"), c.isEbookSent);
    EXPECT_EQ(sent.param("needBookInfo"), "1");
    EXPECT_EQ(sent.param("textFieldType"), "txt");
    EXPECT_EQ(sent.param("productId"), book);
    EXPECT_EQ(sent.param("pageIndex"), "1");
    EXPECT_EQ(screen_->title(), pf::String("更多书评"));
    // An open list enters its book in the shared record, which keeps a second list of that book
    // from being pushed further up the chain.
    EXPECT_FALSE(Navigation::defaultNavigation()->canPushWithProductId(pf::Value(book)));

    tapBack();
    if (c.presented) {
      EXPECT_EQ(root_->presentedViewController(), nullptr) << "the reader's list is dismissed";
    } else {
      EXPECT_EQ(nav_->viewControllers().size(), 1u) << "the list is popped";
    }
    // The back button takes the page off the screen, but screen_ still holds it. The record is
    // therefore checked only after the last reference has been dropped.
    close();
    EXPECT_TRUE(Navigation::defaultNavigation()->canPushWithProductId(pf::Value(book)));
  }
}

TEST_F(ReviewsMoreScreenTest, TheCardIsFilledOnceAndALoadMoreSendsWhatTheFirstPageGave) {
  const std::string book = bookWithReviews(3);
  open(book, 7, 3);
  // Kept for the identity check after the second page: the same object in the cell then means that
  // the card was not filled again.
  auto info = screen_->bookCell()->data().object<QVBookReviewsMoreBookInfo>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->isEbook_, pf::Value(3)) << "the page's own type, whatever the server sent";
  EXPECT_TRUE(screen_->bookCell()->layout());
  ASSERT_EQ(rows(), 3);
  std::vector<int64_t> positions;
  for (int64_t r = 0; r < 3; ++r) positions.push_back(record(r)->cellPosition_.integerValue());
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 2, 3}));
  auto cell = std::dynamic_pointer_cast<QVBookReviewsIntroduceCell>(
      screen_->tableView_cellForRowAtIndexPath(*screen_->tableView(), pf::ui::IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(record(0)->custNickName_.isNil()) << "every review names its writer";

  // The second page no longer needs the book, so it asks with needBookInfo "0" and an empty
  // referType.
  loadMore();
  const LoggedRequest more = lastRequest();
  EXPECT_EQ(more.param("needBookInfo"), "0");
  EXPECT_EQ(more.param("referType"), "");
  EXPECT_EQ(more.param("pageIndex"), "2");
  // The paper edition's id is the product id plus 500000, so a book with id 1200 should send
  // "501200". The page was opened without it and can only have it from the first reply.
  EXPECT_EQ(more.param("paperBookIds"), std::to_string(std::stoll(book) + 500000));
  EXPECT_EQ(more.code, 0) << "the bookstore took the echoed ids";
  EXPECT_EQ(screen_->bookCell()->data().object<QVBookReviewsMoreBookInfo>(), info) << "filled once";
  // The book has three reviews and the first page held them all, so page 2 brings no further row.
  EXPECT_EQ(rows(), 3);
}

TEST_F(ReviewsMoreScreenTest, CanSendShowsTheWriteButtonAndALaterReplyWithoutItKeepsIt) {
  const std::string book = bookWithReviews(1);
  open(book, 7);
  EXPECT_FALSE(writeButtonShown()) << "no session, no canSend";
  // The page opened without a session has to go first; the one opened after the login then makes
  // its first request under the account.
  close();

  loginAs("reader@example.com");
  open(book, 7);
  EXPECT_TRUE(writeButtonShown());
  // Having written its review, the account may not send another.
  const pf::Value written = post({{"action", "addBookComment"}, {"productId", book}, {"title", "读后"},
                                  {"content", "文字简练，意思深远。"}, {"score", 4}});
  // Checks only that a reply came. That the review was counted shows below, where canSend has
  // turned false.
  ASSERT_TRUE(written.dictionary());
  refreshAndWait();
  // Holds what came beside the list in the latest reply. The false canSend here and the button
  // still shown are checked together: either alone would not prove that the button outlives the
  // permission.
  const pf::Dictionary* extra = screen_->iDataManager()->iAdditionalData().dictionary();
  ASSERT_TRUE(extra);
  EXPECT_FALSE(extra->get("canSend").boolValue());
  EXPECT_TRUE(writeButtonShown()) << "once shown it stays";
}

// A review written from the page heads its list once published, and again
// after a refresh whose reply holds it first; on a book that had none it
// takes the place of the page saying so.
TEST_F(ReviewsMoreScreenTest, AReviewJustPublishedHeadsTheList) {
  // Without a session the write button is not shown, and each round starts from that button.
  loginAs("first@example.com");
  // The rounds cover a list with rows, a list that begins as the empty page, and a page presented
  // by the reader, where the form is presented over a controller that is itself presented.
  const struct Case {
    size_t reviews;
    int64_t from;
  } cases[] = {{2, 7}, {0, 7}, {1, Screen::kFromReader}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reviews) + " reviews, from " + std::to_string(c.from));
    // Looked up anew in each round, as the reviews published in earlier rounds have changed the
    // counts in the store.
    const std::string book = bookWithReviews(c.reviews);
    open(book, c.from);
    ASSERT_EQ(rows(), int64_t(c.reviews));
    ASSERT_TRUE(writeButtonShown());
    screen_->navigationBarButtonAction(screen_->buttonWithStyle_position(QVNavigationBarButtonStyleWriteReview, 1).get());
    advance(1);
    // The form comes in a navigation controller of its own, so it is found as the top of what nav_
    // presents.
    auto composer = std::dynamic_pointer_cast<pf::ui::NavigationController>(nav_->presentedViewController());
    ASSERT_TRUE(composer);
    auto form = std::dynamic_pointer_cast<QVBookReviewsSendViewController>(composer->topViewController());
    ASSERT_TRUE(form);
    // Text goes to the field that has the focus, so the order matters: the title is typed first,
    // then contentFocus() moves the focus and the body follows.
    typeText(pf::String("新写的书评"));
    form->sendView()->contentFocus();
    typeText(pf::String("读来很有意思。"));
    form->sendView()->star()->setICurrentStarCount(5);
    // Both counts are taken before submit(). The list action is counted too because publishing
    // makes the page load its list again, and that load is the sign to wait for.
    const size_t asked = store().requestsWithAction(kAction).size();
    const size_t written = store().requestsWithAction("addBookComment").size();
    form->submit();
    ASSERT_TRUE(runUntil([&] { return store().requestsWithAction(kAction).size() > asked && !screen_->isLoadding(); }))
        << failureContext();
    advance(3);
    settle();
    EXPECT_EQ(nav_->presentedViewController(), nullptr) << "the form went";
    // Exactly one more, so a form that sent its review twice would fail here.
    ASSERT_EQ(store().requestsWithAction("addBookComment").size(), written + 1);
    // Read back from the request, so the first row is compared with the title that was really
    // sent.
    const std::string published = store().requestsWithAction("addBookComment").back().param("title");

    // The same checks run twice. A book that had two reviews must show three rows both times: the
    // refreshed reply holds the new review as well, and it must not appear a second time.
    for (const char* when : {"after publishing", "after a refresh"}) {
      SCOPED_TRACE(when);
      if (std::string(when) == "after a refresh") refreshAndWait();
      ASSERT_EQ(rows(), int64_t(c.reviews + 1));
      ASSERT_TRUE(record(0));
      EXPECT_EQ(record(0)->title_.description(), published);
      // The information view may be absent, detached or hidden; each of these leaves the list
      // uncovered.
      EXPECT_FALSE(screen_->informationView() && screen_->informationView()->superview() &&
                   !screen_->informationView()->isHidden())
          << "nothing covers the list";
      // Matters most for the book that had no reviews, as the page saying so turns scrolling off.
      EXPECT_TRUE(screen_->tableView()->isScrollEnabled());
      // The table makes its cells during layout. The cell is then asked of the table, not of the
      // data source, so it is found only if the row is really on screen.
      screen_->tableView()->layoutIfNeeded();
      auto cell = std::dynamic_pointer_cast<QVBookReviewsIntroduceCell>(
          screen_->tableView()->cellForRowAtIndexPath(pf::ui::IndexPath{0, 0}));
      ASSERT_TRUE(cell) << "the first row is on screen";
      EXPECT_EQ(cell->data().object<QVBookReviewsMoreContent>(), record(0));
    }
    close();
  }
}

TEST_F(ReviewsMoreScreenTest, ABookWithoutReviewsAndTheEmptyPageOfTheReader) {
  loginAs("reader@example.com");
  // This book is known to the community but has no reviews, so the reply still brings the book:
  // the card stays and only the list's place is taken by the tip.
  open(bookWithReviews(0), 7);
  ASSERT_TRUE(screen_->informationView());
  EXPECT_EQ(screen_->informationView()->informationType(), unsigned(QVInformationTypeEmpty));
  EXPECT_EQ(screen_->informationView()->tips(), std::optional<pf::String>(pf::String("还没有发布书评")));
  EXPECT_TRUE(screen_->bookCell()->data().object<QVBookReviewsMoreBookInfo>()) << "the book still shows";
  EXPECT_FALSE(screen_->bookCell()->isHidden());
  EXPECT_FALSE(screen_->tableView()->isScrollEnabled());
  close();

  // A paper edition brings nothing at all: the empty page.
  const std::string paper = std::to_string(store().catalog().books()[0].productId + 500000);
  // The same empty reply is shown in two ways: the reader's page offers a button for writing a
  // review, a page opened from elsewhere one that loads again.
  for (int64_t from : {int64_t{7}, Screen::kFromReader}) {
    SCOPED_TRACE(from);
    open(paper, from);
    auto information = screen_->informationView();
    ASSERT_TRUE(information);
    EXPECT_EQ(information->informationType(), unsigned(QVInformationTypeEmptyWithButton));
    EXPECT_EQ(information->tips(), std::optional<pf::String>(pf::String("还没有人写书评，快抢沙发吧!")));
    EXPECT_TRUE(screen_->bookCell()->isHidden()) << "no book, no card";
    const bool reader = from == Screen::kFromReader;
    // Compares two truths, so it also fails if the write title turns up outside the reader.
    EXPECT_EQ(information->buttonTitle() == std::optional<pf::String>(pf::String("写书评")), reader);
    const size_t asked = store().requestsWithAction(kAction).size();
    // Calls the delegate method the button would reach, with the type the page is showing.
    screen_->informationView_informationType(*information, QVInformationTypeEmptyWithButton);
    settle();
    if (reader) {
      auto composer = std::dynamic_pointer_cast<pf::ui::NavigationController>(nav_->presentedViewController());
      ASSERT_TRUE(composer) << "the button opens the write page";
      EXPECT_TRUE(std::dynamic_pointer_cast<QVBookReviewsSendViewController>(composer->topViewController()));
      // The form is taken down before close(), so that nothing is left presented over the
      // navigation controller being dropped.
      composer->dismissViewControllerAnimated_completion(false, nullptr);
      settle();
    } else {
      EXPECT_TRUE(runUntil([&] { return store().requestsWithAction(kAction).size() > asked; }))
          << "elsewhere the button loads again";
    }
    close();
  }
}

TEST_F(ReviewsMoreScreenTest, PagesOpenUpTheChainAreFlaggedAndNotOpenedAgain) {
  const std::string book = bookWithReviews(3);
  // The ids are fetched before the page opens, since the entries made from them must be in the
  // record when the page flags its rows.
  const pf::Value first = post({{"action", kAction}, {"productId", book}, {"pageIndex", 1}});
  const pf::Value data = first.dictionary()->get("data");
  const pf::Value reviews = data.dictionary()->get("bookReviews");
  const pf::Array* list = reviews.array();
  ASSERT_TRUE(list && list->count() == 3);
  // The review is taken from row 1 and the person from row 0, so the two flags can be told apart:
  // row 0 may open its detail but not its writer, row 1 not its detail.
  const pf::Value openReview = list->at(1).dictionary()->get("reviewId");
  const pf::Value openPerson = list->at(0).dictionary()->get("customerId");
  auto navigation = Navigation::defaultNavigation();
  navigation->pageDidOpen(Navigation::Page::ReviewDetail, openReview);
  navigation->pageDidOpen(Navigation::Page::Person, openPerson);

  open(book, 7);
  ASSERT_EQ(rows(), 3);
  EXPECT_FALSE(record(0)->canShowUser_.boolValue());
  // Row 1 may have the same writer as row 0, so the expected flag is worked out from the data and
  // not written down as true.
  EXPECT_TRUE(record(1)->canShowUser_.boolValue() == (list->at(1).dictionary()->get("customerId") != openPerson));
  EXPECT_TRUE(record(0)->canShowDetail_.boolValue());
  EXPECT_FALSE(record(1)->canShowDetail_.boolValue());

  screen_->tableView()->layoutIfNeeded();
  screen_->tableView_didSelectRowAtIndexPath(*screen_->tableView(), pf::ui::IndexPath{0, 1});
  settle();
  EXPECT_EQ(nav_->topViewController(), screen_) << "that review is open already";
  auto cell = std::dynamic_pointer_cast<QVBookReviewsIntroduceCell>(
      screen_->tableView_cellForRowAtIndexPath(*screen_->tableView(), pf::ui::IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  // Area 1 stands for the reviewer in the cell's report of a tap, hence the person entry is what
  // stops it.
  screen_->bookReviewsIntroduceCell_area(*cell, 1);
  settle();
  EXPECT_EQ(nav_->topViewController(), screen_) << "that reviewer's page is open already";

  // Comes last because it does push a page. It also shows that the two refusals above were due to
  // the record and not to a dead table.
  screen_->tableView_didSelectRowAtIndexPath(*screen_->tableView(), pf::ui::IndexPath{0, 0});
  settle();
  EXPECT_EQ(nav_->topViewController()->className(), "QVBookReviewsDetailViewController");
}

TEST_F(ReviewsMoreScreenTest, FailedPagesKeepTheRowsAndLateRepliesChangeNothing) {
  const std::string book = bookWithReviews(3);
  struct Case {
    const char* name;
    Fault fault;
  } const cases[] = {
      {"refused", Fault{Fault::Kind::kCode, 7, true}},
      {"connection lost", Fault{Fault::Kind::kDrop, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(book, 7);
    ASSERT_EQ(rows(), 3);
    // Set after open(), so the first page loads normally and page 2 meets the fault. Nothing
    // clears it before the next round, which relies on its being spent by then.
    store().setFault(kAction, c.fault);
    loadMore();
    // loadMore() returns once the request is logged, which is before the failure has run its
    // course; the rows are worth checking only when the control has stopped.
    ASSERT_TRUE(runUntil([&] { return !screen_->loadMoreControl()->loadMoring(); }));
    EXPECT_EQ(rows(), 3);
    EXPECT_FALSE(screen_->isTail()) << "loading again is offered";
    close();
  }

  // A first page lost with nothing stored: the network page, no background.
  store().setFault(kAction, Fault{Fault::Kind::kDrop, 0, true});
  open(book, 7);
  ASSERT_TRUE(screen_->informationView());
  EXPECT_EQ(screen_->informationView()->informationType(), unsigned(QVInformationTypeNoNetworkRefresh));
  EXPECT_TRUE(screen_->bookImageView()->isHidden());
  close();

  // The page goes before its reply comes.
  store().setFault(kAction, Fault{Fault::Kind::kDelay, 0.3, true});
  const size_t asked = store().requestsWithAction(kAction).size();
  // With wait set to false open() does not wait for the reply, so close() drops the page while its
  // request is still under way.
  open(book, 7, std::nullopt, false);
  close();
  ASSERT_TRUE(runUntil([&] { return store().requestsWithAction(kAction).size() > asked; }));
  settle();
  // A late reply must not bring back the entry of a page that is gone; a leftover would block the
  // book for good.
  EXPECT_TRUE(Navigation::defaultNavigation()->canPushWithProductId(pf::Value(book)));
}

}  // namespace
}  // namespace bookstore
