// The review detail against a scripted server, for replies the bookstore
// does not send: an accepted detail without a review, and one without
// "isPraise". The paths against the bookstore are in
// tools/bookstore/actions_reviews_detail_screen_test.cpp.
#include "reviews/qv_book_reviews_detail_view_controller.h"

#include <gtest/gtest.h>

#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_version_manager.h"
#include "platform/testing/ui_test.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "service/qv_http_client.h"

namespace {

using Screen = QVBookReviewsDetailViewController;

// These tests feed the real screen scripted server replies and check what it then shows. SetUp
// points the service at the test server, replyDetail queues an accepted answer, and open builds
// the screen and waits for loading to end. A reply must therefore be scripted before open is
// called. The fixture holds the current screen, which the tests read directly.
class DetailScriptedTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
    // The configuration has to be bundled before the version manager reads it two steps later;
    // otherwise the test server's address would not be in what it reads.
    bundlePlist(
        kVersionConfigFileName,
        pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, serverURL("/service")}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
  }
  void TearDown() override {
    // The screen goes first, then the pages recorded in the shared navigation object, which would
    // otherwise carry over into the next test.
    screen_.reset();
    QVBookReviewsControllerNavigation::defaultNavigation()->removeAllPages();
    UiTest::TearDown();
  }
  // Code "0" marks the answer as accepted, so a test varies only the data inside it.
  void replyDetail(const pf::Dictionary& data) {
    replyJSON("bookReviewDetail",
              pf::Dictionary{{"status", pf::Dictionary{{"code", "0"}, {"message", "ok"}}},
                             {"data", data}});
  }
  // The review id is set before the view is first asked for. The fixed frame and forced layout
  // give the table a real size, and settle runs after loading has ended.
  Screen& open() {
    screen_ = pf::make<Screen>(&Screen::initWithNibName_bundle, std::string(), nullptr);
    screen_->setIReviewId(pf::Value(42));
    screen_->setIFrom(pf::Value(10));
    window()->setRootViewController(screen_);
    screen_->view()->setFrame(pf::makeRect(0, 0, 320, 480));
    screen_->view()->layoutIfNeeded();
    EXPECT_TRUE(runUntil([&] { return !screen_->isLoadding(); }));
    settle();
    return *screen_;
  }
  int64_t rows(int64_t section) {
    return screen_->tableView_numberOfRowsInSection(*screen_->tableView(), section);
  }

  pf::Ref<Screen> screen_;
};

// There is no title, so the fallback can be seen, and the praise count of 3 is the digit looked
// for in the switch's title.
const pf::Dictionary kReview{
    {"reviewId", 42}, {"comment", "好书"}, {"praiseCount", 3}, {"replyCount", 0}};
const pf::Dictionary kBook{{"productId", 1900001}, {"bookName", "一本书"}, {"isEbook", 98}};

TEST_F(DetailScriptedTest, AnAcceptedDetailWithoutAReviewShowsAnEmptyTable) {
  replyDetail({{"bookReviewInfo", pf::Array{}},
               {"mobileEbookInfo", pf::Array{pf::Value(kBook)}},
               {"bookReviewReplyInfo", pf::Array{}},
               {"replyHasNext", 0}});
  Screen& screen = open();
  EXPECT_EQ(screen.bookReviewsCount(), 0u);
  EXPECT_FALSE(screen.informationView() && screen.informationView()->superview());
  // The book is in the reply, yet its section must stay empty as well: without a review, nothing
  // is listed.
  for (int64_t section = 0; section < 4; ++section)
    EXPECT_EQ(rows(section), 0) << section;
  // The fallback of true makes an unanswered question fail the test too; only an explicit false
  // passes.
  EXPECT_FALSE(screen.canShowDetailDescription(*screen.loadMoreControl()).value_or(true));
  EXPECT_TRUE(screen.isTail()) << "no footer";
  // The tool bar does nothing without a review.
  EXPECT_EQ(screen.bookReviewDetailCanOperate_WithButton(*screen.toolView(), 0), false);
}

TEST_F(DetailScriptedTest, WithoutIsPraiseTheReviewCountsAsPraised) {
  // An absent flag and a false one both leave the button done; only an explicit true leaves it
  // open for a tap.
  struct Case {
    pf::Value isPraise;
    bool done;
  } const cases[] = {{pf::Value(), true}, {pf::Value(false), true}, {pf::Value(true), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isPraise.description());
    pf::Dictionary data{{"bookReviewInfo", pf::Array{pf::Value(kReview)}},
                        {"mobileEbookInfo", pf::Array{pf::Value(kBook)}},
                        {"replyHasNext", 0},
                        {"priaseHasNext", 0}};
    if (!c.isPraise.isNil())
      data.set("isPraise", c.isPraise);
    // Each round scripts its own answer and opens a new screen, so no button state is left from
    // the case before.
    replyDetail(data);
    Screen& screen = open();
    ASSERT_EQ(screen.bookReviewsCount(), 1u);
    EXPECT_EQ(screen.toolView()->isButtonDone(QVBookReviewDetailToolView::kButtonPraise), c.done);
    // The review's title falls back on the book's name.
    EXPECT_EQ(screen.review()->title_, pf::Value("一本书"));
    // The switch counts what the review says.
    EXPECT_EQ(screen.navigateView()
                      ->titleForNavigate(QVBookReviewsDetailNavigateView::kNavigatePraise)
                      .find("3") != std::string::npos,
              true);
  }
}

}  // namespace
