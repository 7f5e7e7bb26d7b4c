// The praise service against a scripted server: each kind of reply as a
// result and a count, and the rules that keep one praise from being sent
// twice. The paths through a login run against the local bookstore
// (tools/bookstore/actions_reviews_praise_test.cpp).
#include "reviews/qv_book_reviews_praise_service_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "platform/testing/platform_test.h"
#include "reviews/qv_book_reviews_cell_update_center.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "service/qv_http_client.h"
#include "service/qv_service_factory.h"

namespace {

using Center = QVBookReviewsCellUpdateCenter;
using pf::testing::FailKind;

// Every broadcast as "type:result:review:count".
class Listener : public pf::Object, public QVBookReivewsCenterDelegate {
 public:
  void bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                              const pf::Dictionary& info) override {
    heard.push_back(std::to_string(type) + ":" + std::to_string(result) + ":" +
                    info.get(QVBookReviewsUpdateReviewIdKey).description() + ":" +
                    info.get(QVBookReviewsUpdateCountKey).description());
  }
  std::vector<std::string> heard;
};

// A screen owning a manager: it lets the praise go while "logged in".
class Owner : public pf::Object, public QVBookReviewsPraiseServiceManagerDelegate {
 public:
  std::optional<bool> praiseServiceCanOperate(QVBookReviewsPraiseServiceManager&) override {
    ++asked;
    return loggedIn;
  }
  bool loggedIn = true;
  int asked = 0;
};

class PraiseServiceTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerReviewsClasses();
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, serverURL("/service")}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
    QVGlobal::setUserId("100001");
    listener_ = pf::make<Listener>();
    Center::defaultCenter()->addCenterDelegate(listener_);
    owner_ = pf::make<Owner>();
  }

  pf::Ref<QVBookReviewsPraiseServiceManager> manager() {
    auto made = pf::make<QVBookReviewsPraiseServiceManager>();
    made->setIDelegate(owner_);
    return made;
  }
  static void praise(const pf::Ref<QVBookReviewsPraiseServiceManager>& manager, int64_t reviewId) {
    manager->executeService_userId_comment(pf::Value(reviewId), pf::Value("900001"), pf::Value("好书"));
  }
  void replyPraise(const char* code, const pf::Dictionary& data) {
    replyJSON("bookReviewPraiseAction",
              pf::Dictionary{{"status", pf::Dictionary{{"code", code}, {"message", "m"}}}, {"data", data}});
  }
  // Runs the loop until `count` broadcasts were heard, then lets whatever
  // else would come arrive.
  bool heardAfter(size_t count) {
    const bool heard = runUntil([&] { return listener_->heard.size() >= count; });
    settle();
    return heard;
  }
  size_t sent() const { return requestsWithAction("bookReviewPraiseAction").size(); }
  static void announce(const char* name) { pf::NotificationCenter::defaultCenter()->postNotificationName(name); }

  pf::Ref<Listener> listener_;
  pf::Ref<Owner> owner_;
};

TEST_F(PraiseServiceTest, EachReplyBecomesAResultAndACount) {
  auto praiser = manager();
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* heard;
    bool keeps;  // the praise stays remembered for the next login
  };
  const Case cases[] = {
      {"praised", [&] { replyPraise("0", {{"praiseCount", 9}}); }, "2:0:7:9", false},
      {"already praised", [&] { replyPraise("32002", {{"praiseCount", 4}}); }, "2:1:7:4", false},
      // The shared data manager of review 7 still holds the 4 of the reply
      // before: a reply without a count gives 0, not that.
      {"login expired", [&] { replyPraise("1", {}); }, "2:4:7:0", true},
      {"refused", [&] { replyPraise("30001", {{"praiseCount", "x"}}); }, "2:2:7:0", false},
      {"praised, no count", [&] { replyPraise("0", {}); }, "2:0:7:0", false},
      {"no status", [&] { replyJSON("bookReviewPraiseAction", pf::Dictionary{{"data", pf::Dictionary{}}}); },
       "2:3:7:0", false},
      {"not JSON", [&] { failWith("bookReviewPraiseAction", FailKind::MalformedJSON); }, "2:3:7:0", false},
      {"server error", [&] { failWith("bookReviewPraiseAction", FailKind::ServerError); }, "2:3:7:0", false},
      {"time-out",
       [&] {
         failWith("bookReviewPraiseAction", FailKind::Timeout);
         praiser->setITimeOutSeconds(0.3);
       },
       "2:3:7:0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    const size_t before = listener_->heard.size();
    praise(praiser, 7);
    EXPECT_EQ(praiser->dataManagers().size(), 1u) << "kept alive while it runs";
    ASSERT_TRUE(heardAfter(before + 1)) << failureContext();
    ASSERT_EQ(listener_->heard.size(), before + 1);
    EXPECT_EQ(listener_->heard.back(), c.heard);
    EXPECT_TRUE(praiser->dataManagers().empty());
    EXPECT_EQ(praiser->iReviewId().isNil(), !c.keeps);
  }
  EXPECT_EQ(sent(), std::size(cases));
  const auto first = requestsWithAction("bookReviewPraiseAction").front();
  EXPECT_EQ(first.formValue("reviewId"), "7");
  EXPECT_EQ(first.formValue("customerId"), "900001");
  EXPECT_EQ(first.formValue("comment"), "好书");
  EXPECT_EQ(first.formValue("custId"), "100001");
}

TEST_F(PraiseServiceTest, OnePraiseRunsAtATimeWhoeverAsksForItAgain) {
  replyPraise("0", {{"praiseCount", 3}});
  auto list = manager();
  auto detail = manager();
  praise(list, 7);
  praise(list, 7);                    // a double tap
  announce(didLoginNotification);     // a login announced meanwhile, twice
  announce(didLoginNotification);
  praise(detail, 7);                  // the detail of the same review
  EXPECT_TRUE(detail->iReviewId().isNil()) << "the running praise answers the detail too";
  EXPECT_FALSE(list->iReviewId().isNil());
  ASSERT_TRUE(heardAfter(1)) << failureContext();
  EXPECT_EQ(listener_->heard, (std::vector<std::string>{"2:0:7:3"}));
  EXPECT_EQ(sent(), 1u);
  EXPECT_TRUE(list->iReviewId().isNil());

  // Once it ended the review may be praised again, and two reviews run at once.
  praise(list, 7);
  praise(detail, 8);
  EXPECT_EQ(list->dataManagers().size() + detail->dataManagers().size(), 2u);
  ASSERT_TRUE(heardAfter(3)) << failureContext();
  EXPECT_EQ(sent(), 3u);
  std::sort(listener_->heard.begin() + 1, listener_->heard.end());
  EXPECT_EQ(listener_->heard, (std::vector<std::string>{"2:0:7:3", "2:0:7:3", "2:0:8:3"}));
}

TEST_F(PraiseServiceTest, ANewerPraiseWaitingForALoginOutlivesTheEndOfAnOlderOne) {
  replyPraise("0", {{"praiseCount", 1}});
  auto list = manager();
  praise(list, 7);
  // The session ends while 7 runs; 8 waits for the login.
  owner_->loggedIn = false;
  praise(list, 8);
  EXPECT_EQ(owner_->asked, 2);
  ASSERT_TRUE(heardAfter(1)) << failureContext();
  EXPECT_EQ(list->iReviewId(), pf::Value(int64_t{8})) << "7's end leaves 8 remembered";
  owner_->loggedIn = true;
  announce(didLoginNotification);
  ASSERT_TRUE(heardAfter(2)) << failureContext();
  EXPECT_EQ(listener_->heard, (std::vector<std::string>{"2:0:7:1", "2:0:8:1"}));
  EXPECT_EQ(sent(), 2u);
}

TEST_F(PraiseServiceTest, ReleasingTheManagerCancelsItsPraise) {
  replyPraise("0", {{"praiseCount", 5}});
  auto list = manager();
  praise(list, 7);
  list.reset();
  EXPECT_TRUE(QVServiceFactory::shareServiceFactory()->serviceKeys().empty());
  settle();
  advance(1);
  EXPECT_TRUE(listener_->heard.empty()) << "a cancelled praise reports nothing";

  // The review is not left marked as running.
  auto detail = manager();
  praise(detail, 7);
  ASSERT_TRUE(heardAfter(1)) << failureContext();
  EXPECT_EQ(listener_->heard, (std::vector<std::string>{"2:0:7:5"}));
}

}  // namespace
