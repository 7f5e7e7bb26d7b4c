// The praise service against the bookstore: the login it waits for, the
// praise it remembers meanwhile, an expired session, and the server's own
// count of one praise per account.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_global.h"
#include "platform/runtime/notification_center.h"
#include "reviews/qv_book_reviews_cell_update_center.h"
#include "reviews/qv_book_reviews_list_managers.h"
#include "reviews/qv_book_reviews_praise_service_manager.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "service/qv_service.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "ui/qv_information_view.h"

namespace bookstore {
namespace {

// Every broadcast as "result:review:count".
class Listener : public pf::Object, public QVBookReivewsCenterDelegate {
 public:
  // Keeps praise broadcasts in the order they arrive and drops the other types, so the tests'
  // counts see praise alone. Result 0 on review 12 with count 5 is kept as "0:12:5", the form
  // expected() builds for comparison.
  void bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                              const pf::Dictionary& info) override {
    if (type != kQVBookReviewsUpdatePraise) return;
    heard.push_back(std::to_string(result) + ":" + info.get(QVBookReviewsUpdateReviewIdKey).description() +
                    ":" + info.get(QVBookReviewsUpdateCountKey).description());
  }
  std::vector<std::string> heard;
};

// What a list or the review detail does as the praise service's owner: it
// lets the praise go while a user is logged in, else presents the login.
class Screen : public QVViewController, public QVBookReviewsPraiseServiceManagerDelegate {
 public:
  // The answer decides whether the manager sends the praise now or keeps it. By the time false is
  // returned the login is on offer, and the kept praise goes out on the login notification.
  std::optional<bool> praiseServiceCanOperate(QVBookReviewsPraiseServiceManager&) override {
    if (QVNavigation::isLogin()) return true;
    auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, 8);
    // A second praise while logged out, from the same manager or another one on this screen, finds
    // the login already presented and leaves it in place.
    if (login && !presentedViewController()) presentViewController_animated_completion(login, false, nullptr);
    return false;
  }
};

// Puts one Screen at the window's root and one Listener on the shared update center. The tests
// make their own managers, so several can wait behind the same screen while their broadcasts land
// in one list.
class PraiseTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerScreensClasses();
    registerReviewsClasses();
    screen_ = pf::make<Screen>();
    window()->setRootViewController(screen_);
    listener_ = pf::make<Listener>();
    QVBookReviewsCellUpdateCenter::defaultCenter()->addCenterDelegate(listener_);
  }

  // Each call gives a new service with its own remembered praise, as two screens would have. The
  // static cast holds because SetUp puts a Screen in screen_ and must go on doing so.
  pf::Ref<QVBookReviewsPraiseServiceManager> manager() {
    auto made = pf::make<QVBookReviewsPraiseServiceManager>();
    made->setIDelegate(std::static_pointer_cast<Screen>(screen_));
    return made;
  }
  // The first reviews of the hot list, as a list screen holds them.
  std::vector<pf::Ref<QVBookReviews>> hotReviews() {
    auto hot = pf::make<QVBookReviewsHotDataManager>();
    hot->setILoadDataType(kQVLoadDataRefresh);
    auto service = pf::make<QVService>();
    service->setIDataManager(hot);
    bool done = false;
    // The completion may report kQVServiceStarted first, which must not end the wait. A failure
    // does end it, and then shows up below as too few reviews.
    service->startWithParam_withCompletion(
        QVServiceParam::serviceParamWithBaseURLString_withParameter(
            QVServiceParam::baseHostURLString(), {{"action", "bookReviewHot"}, {"pageIndex", 1}}),
        [&](const pf::Ref<QVService>&, uint32_t state) { done = state != kQVServiceStarted; });
    EXPECT_TRUE(runUntil([&] { return done; })) << failureContext();
    std::vector<pf::Ref<QVBookReviews>> out;
    const pf::Dictionary* lists = hot->iData().dictionary();
    const pf::Value list = lists ? lists->get("bookReviews") : pf::Value();
    if (list.array() != nullptr) {
      for (const pf::Value& item : *list.array()) out.push_back(item.object<QVBookReviews>());
    }
    // The tests index up to reviews[2], so three are needed. ASSERT_GE cannot stand here, since it
    // returns without a value and this function has one to give.
    EXPECT_GE(out.size(), 3u);
    return out;
  }
  static void praise(const pf::Ref<QVBookReviewsPraiseServiceManager>& manager,
                     const pf::Ref<QVBookReviews>& review) {
    manager->executeService_userId_comment(review->reviewId_, pf::Value(review->customerId_.description()),
                                           review->comment_);
  }
  static std::string expected(int result, const pf::Ref<QVBookReviews>& review, int64_t count) {
    return std::to_string(result) + ":" + review->reviewId_.description() + ":" + std::to_string(count);
  }
  // Waits until the total since SetUp reaches count, then settles so that a surplus broadcast can
  // still arrive and be caught by the exact comparisons that follow. The result is taken before
  // settling, so it tells whether the wait itself succeeded.
  bool heardAfter(size_t count) {
    const bool heard = runUntil([&] { return listener_->heard.size() >= count; });
    settle();
    return heard;
  }
  // The review ids praise requests were sent for, in order.
  std::vector<std::string> sentFor() {
    std::vector<std::string> ids;
    for (const auto& request : store().requestsWithAction("bookReviewPraiseAction")) {
      ids.push_back(request.param("reviewId"));
    }
    return ids;
  }
  pf::Ref<QVH5LoginViewController> presentedLogin() const {
    return std::dynamic_pointer_cast<QVH5LoginViewController>(screen_->presentedViewController());
  }
  // Takes the login page's part where a test logs in with loginAs. The login comes first and the
  // notification after it, so that a waiting manager finds the user logged in.
  static void announce(const char* name) { pf::NotificationCenter::defaultCenter()->postNotificationName(name); }
  static void logOut() { QVGlobal::setIsLogin(false); }

  pf::Ref<QVViewController> screen_;
  pf::Ref<Listener> listener_;
};

TEST_F(PraiseTest, APraiseRefusedOrUnansweredIsToldOnTheScreen) {
  loginAs("reader@example.com");
  const auto reviews = hotReviews();
  struct Case {
    const char* name;
    const char* fault;
    std::string tip;
  } const cases[] = {
      {"refused", "code:32101,once", ""},  // the server's words or ours: said either way
      {"connection dropped", "drop,once", QVInformationView::kOfflineText},
  };
  auto made = manager();
  size_t heard = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // The "once" in each fault limits it to one praise request, so nothing has to be reset before
    // the praise at the end. Each case takes its own review, which leaves reviews[2] unpraised for
    // that.
    store().setFault("bookReviewPraiseAction", *parseFault(c.fault));
    praise(made, reviews[i]);
    ASSERT_TRUE(heardAfter(++heard)) << failureContext();
    // The tip may come up after the broadcast, so it is polled for. An empty c.tip accepts
    // whatever caption is shown as long as it has text.
    EXPECT_TRUE(runUntil([&] {
      return screen_->hud() && screen_->hud()->isVisible() && !screen_->hud()->caption().isEmpty() &&
             (c.tip.empty() || screen_->hud()->caption().utf8() == c.tip);
    })) << failureContext();
    // Gives the tip time to go, or the next case could match the old one and the last check could
    // find it still visible.
    advance(3);
  }
  // A praise taken says nothing beyond its animation.
  praise(made, reviews[2]);
  ASSERT_TRUE(heardAfter(++heard));
  EXPECT_FALSE(screen_->hud() && screen_->hud()->isVisible());
}

TEST_F(PraiseTest, LoggedOutThePraiseWaitsForTheLoginOnThePageAndThenGoesWithoutATap) {
  const auto reviews = hotReviews();
  const auto& review = reviews[0];
  auto list = manager();
  praise(list, review);
  advance(1);
  auto login = presentedLogin();
  ASSERT_TRUE(login) << "the login screen is presented";
  EXPECT_TRUE(sentFor().empty());

  // The user logs in on the page.
  const auto account = store().createAccount("fan@example.com", kPassword, "");
  ASSERT_TRUE(account);
  ASSERT_TRUE(runUntil([&] { return !login->iWebView()->isLoading() && !login->isLoadding(); }));
  const auto fields = login->iWebView()->formFields();
  ASSERT_EQ(fields.size(), 2u);
  // The point, 20 across and 15 down inside the field, is converted to the window's coordinates
  // for the tap. The tap moves the focus to the field typeText is to fill.
  tap(fields[0]->convertPoint_toView(pf::Point{20, 15}, window().get()));
  typeText(pf::String("fan@example.com"));
  tap(fields[1]->convertPoint_toView(pf::Point{20, 15}, window().get()));
  typeText(pf::String(kPassword));
  // Submits the form. From here the test makes no further call to praise, so the broadcast it
  // waits for has to come from the remembered one.
  login->iWebView()->stringByEvaluatingJavaScriptFromString("document.querySelector('button.go').click()");
  ASSERT_TRUE(heardAfter(1)) << failureContext();

  // Comparing the whole list proves a single broadcast. The record still holds the count loaded
  // before the praise, so with 7 there, 8 is expected here.
  EXPECT_EQ(listener_->heard, (std::vector<std::string>{expected(0, review, review->praiseCount_.integerValue() + 1)}));
  const auto sent = store().requestsWithAction("bookReviewPraiseAction");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param("reviewId"), review->reviewId_.description());
  // custId names the account that has just logged in, which did not exist when the praise was
  // made, while customerId and comment come from the review as remembered.
  EXPECT_EQ(sent[0].param("custId"), account->userPubId());
  EXPECT_EQ(sent[0].param("customerId"), review->customerId_.description());
  EXPECT_EQ(sent[0].param("comment"), review->comment_.stringValue().utf8());
  EXPECT_TRUE(list->iReviewId().isNil());
}

TEST_F(PraiseTest, OnlyTheLastPraiseWaitsAndACancelledLoginDropsIt) {
  const auto reviews = hotReviews();
  auto list = manager();
  // A, then B, logged out: after the login only B goes.
  praise(list, reviews[0]);
  praise(list, reviews[1]);
  EXPECT_TRUE(sentFor().empty());
  loginAs("reader@example.com");
  announce(didLoginNotification);
  ASSERT_TRUE(heardAfter(1)) << failureContext();
  EXPECT_EQ(sentFor(), (std::vector<std::string>{reviews[1]->reviewId_.description()}));

  // C, logged out, and the login is cancelled: nothing goes, not even at
  // the next login.
  logOut();
  praise(list, reviews[2]);
  announce(didLoginCancelNotification);
  EXPECT_TRUE(list->iReviewId().isNil());
  loginAs("reader@example.com");
  announce(didLoginNotification);
  // Nothing is expected to arrive, so there is no total to wait for. Settling gives a wrongly kept
  // praise its chance to show; both totals must stay at the one from B.
  settle();
  EXPECT_EQ(sentFor().size(), 1u);
  EXPECT_EQ(listener_->heard.size(), 1u);
}

TEST_F(PraiseTest, AnExpiredSessionGivesResultFourAndTheNextLoginSendsThePraiseOnce) {
  const auto reviews = hotReviews();
  const auto& review = reviews[0];
  loginAs("reader@example.com");
  // The device still believes in a session the server has closed.
  ASSERT_TRUE(store().database().closeSession(QVGlobal::getToken().value_or("")));
  auto detail = manager();
  // Screen sees a logged-in user and lets the praise go, so it is the store that turns it down.
  // When logged out, by contrast, no request leaves the device.
  praise(detail, review);
  ASSERT_TRUE(heardAfter(1)) << failureContext();
  EXPECT_EQ(listener_->heard.back(), expected(4, review, 0));
  EXPECT_EQ(detail->iReviewId(), review->reviewId_) << "kept for the next login";

  loginAs("reader@example.com");
  announce(didLoginNotification);
  ASSERT_TRUE(heardAfter(2)) << failureContext();
  // With 5 loaded, once is 6. The refused attempt added nothing, and the repeated praise below
  // must report 6 again, not 7.
  const int64_t once = review->praiseCount_.integerValue() + 1;
  EXPECT_EQ(listener_->heard.back(), expected(0, review, once));
  EXPECT_TRUE(detail->iReviewId().isNil());

  // Praised again, from another screen: the server counts the account once
  // and says so with its count.
  auto list = manager();
  praise(list, review);
  ASSERT_TRUE(heardAfter(3)) << failureContext();
  EXPECT_EQ(listener_->heard.back(), expected(1, review, once));
  EXPECT_EQ(sentFor().size(), 3u);
}

TEST_F(PraiseTest, AListAndTheDetailEachSendTheirOwnPraiseAfterOneLogin) {
  const auto reviews = hotReviews();
  auto list = manager();
  auto detail = manager();
  praise(list, reviews[0]);
  praise(detail, reviews[1]);
  EXPECT_TRUE(sentFor().empty());
  loginAs("reader@example.com");
  announce(didLoginNotification);
  ASSERT_TRUE(heardAfter(2)) << failureContext();
  auto sent = sentFor();
  // Which manager sends first after the login is left open, so both sides are sorted before
  // comparing, here for the requests and below for the broadcasts.
  std::sort(sent.begin(), sent.end());
  std::vector<std::string> want{reviews[0]->reviewId_.description(), reviews[1]->reviewId_.description()};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sent, want);
  auto heard = listener_->heard;
  std::sort(heard.begin(), heard.end());
  std::vector<std::string> praised{expected(0, reviews[0], reviews[0]->praiseCount_.integerValue() + 1),
                                   expected(0, reviews[1], reviews[1]->praiseCount_.integerValue() + 1)};
  std::sort(praised.begin(), praised.end());
  EXPECT_EQ(heard, praised);
}

}  // namespace
}  // namespace bookstore
