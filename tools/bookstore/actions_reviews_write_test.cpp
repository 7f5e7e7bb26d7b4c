// Writing in the community against the bookstore: the review form publishes
// once and the review shows in its book's and its writer's lists; the
// server's own refusals reach the form; a reply lands on the next floor
// with the review's new count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_global.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_editing.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/qv_book_reviews_send_view_controller.h"
#include "reviews/reviews_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// reply[key] as a dictionary (empty without one).
pf::Dictionary part(const pf::Value& reply, const char* key) {
  const pf::Dictionary* whole = reply.dictionary();
  const pf::Value value = whole ? whole->get(key) : pf::Value();
  return value.dictionary() ? *value.dictionary() : pf::Dictionary();
}
std::string codeOf(const pf::Value& reply) { return part(reply, "status").get("code").description(); }
// The dictionaries of data[key].
std::vector<pf::Dictionary> listOf(const pf::Value& reply, const char* key) {
  std::vector<pf::Dictionary> out;
  const pf::Value list = part(reply, "data").get(key);
  if (list.array() == nullptr) return out;
  for (const pf::Value& item : *list.array()) {
    if (item.dictionary() != nullptr) out.push_back(*item.dictionary());
  }
  return out;
}

class WriteReviewsTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerFrameClasses();
    registerReviewsClasses();
    root_ = pf::make<pf::ui::ViewController>();
    window()->setRootViewController(root_);
    settle();
  }

  pf::Ref<QVBookReviewsSendViewController> openForm(const std::string& productId) {
    auto nav = std::dynamic_pointer_cast<pf::ui::NavigationController>(
        QVNavigation::openSendBookReviewsWithProductId_from(productId, 12));
    EXPECT_TRUE(nav);
    if (!nav) return nullptr;
    root_->presentViewController_animated_completion(nav, false, nullptr);
    advance(1);
    return std::dynamic_pointer_cast<QVBookReviewsSendViewController>(nav->topViewController());
  }
  void fill(const pf::Ref<QVBookReviewsSendViewController>& form, const std::string& title,
            const std::string& content) {
    typeText(pf::String(title));
    form->sendView()->contentFocus();
    pasteboard()->setString(content);
    form->sendView()->textView()->performAction_withSender(pf::ui::Action(pf::ui::kPasteAction), nullptr);
  }
  bool tipped(const pf::Ref<QVBookReviewsSendViewController>& form, const std::string& text) {
    return runUntil([&] { return form->hud()->isVisible() && form->hud()->caption().utf8() == text; });
  }

  pf::Ref<pf::ui::ViewController> root_;
};

TEST_F(WriteReviewsTest, TheFormPublishesOnceAndTheReviewShowsInItsLists) {
  const Account writer = loginAs("writer@example.com");
  auto form = openForm("10002");
  ASSERT_TRUE(form);
  fill(form, "读《论语》有感", "学而时习之，不亦说乎。");
  form->sendView()->star()->setICurrentStarCount(4);
  form->submit();
  ASSERT_TRUE(tipped(form, QVBookReviewsSendViewController::kSentTip)) << failureContext();
  // A second tap in the 2 seconds before the screen goes publishes nothing.
  form->submit();
  advance(2.5);
  EXPECT_EQ(topController(), root_);
  ASSERT_EQ(store().requestsWithAction("addBookComment").size(), 1u);

  const auto ofBook = listOf(post({{"action", "bookReviewMore"}, {"productId", 10002}, {"pageIndex", 1}}), "bookReviews");
  ASSERT_FALSE(ofBook.empty());
  EXPECT_EQ(ofBook[0].get("title").description(), "读《论语》有感");
  EXPECT_EQ(ofBook[0].get("comment").description(), "学而时习之，不亦说乎。");
  EXPECT_EQ(ofBook[0].get("customerId").description(), writer.userPubId());
  const auto mine = listOf(post({{"action", "bookReviewPublishList"}, {"pageIndex", 1}}), "bookReviews");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].get("reviewId").description(), ofBook[0].get("reviewId").description());
  const auto byCustId = listOf(
      post({{"action", "bookReviewPublishList"}, {"custId", writer.userPubId()}, {"pageIndex", 1}}), "bookReviews");
  EXPECT_EQ(byCustId.size(), 1u);
}

TEST_F(WriteReviewsTest, TheServersRefusalReachesTheFormWhichStaysAsTyped) {
  loginAs("writer@example.com");
  auto form = openForm("10002");
  ASSERT_TRUE(form);
  // The raw title passes the form's own checks; the server trims it.
  fill(form, "   ", "学而时习之，不亦说乎。");
  form->submit();
  ASSERT_TRUE(tipped(form, "标题不能为空")) << failureContext();
  EXPECT_FALSE(form->isSent());
  EXPECT_EQ(form->sendView()->bookReviewsTitle().utf8(), "   ");
  EXPECT_EQ(form->sendView()->maskView()->superview(), nullptr);
  advance(5);
  EXPECT_EQ(topController(), form);
  EXPECT_TRUE(listOf(post({{"action", "bookReviewPublishList"}, {"pageIndex", 1}}), "bookReviews").empty());
}

TEST_F(WriteReviewsTest, TheStandInChecksWhatIsSent) {
  const pf::Dictionary good{{"action", "addBookComment"}, {"productId", 10001}, {"title", "好书"},
                            {"content", "五个字足够"}, {"score", 5}};
  // Without a session the community asks for a login with its own code.
  EXPECT_EQ(codeOf(post(good)), "1");
  EXPECT_EQ(codeOf(post({{"action", "bookReviewReplyAction"}, {"reviewId", 100010}, {"replyContent", "同感"}})), "1");
  loginAs("writer@example.com");
  struct Case {
    const char* name;
    const char* key;
    pf::Value value;
    const char* code;
  };
  const Case cases[] = {
      {"accepted", "title", pf::Value("好书"), "0"},
      {"a book not sold", "productId", pf::Value(42), "1002"},
      {"no stars", "score", pf::Value(0), "1002"},
      {"six stars", "score", pf::Value(6), "1002"},
      {"a title of spaces", "title", pf::Value(" \n "), "32101"},
      {"a title of 21", "title", pf::Value(std::string(21, 'a')), "32101"},
      {"a text of four", "content", pf::Value("四个字啊"), "32101"},
      {"a text of five in pairs", "content", pf::Value("😀😀a"), "0"},
      {"a text of 3001", "content", pf::Value(std::string(3001, 'a')), "32101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::Dictionary params = good.mutableCopy();
    params.set(c.key, c.value);
    EXPECT_EQ(codeOf(post(params)), c.code);
  }
}

TEST_F(WriteReviewsTest, AReplyLandsOnTheNextFloorWithTheNewCount) {
  const Account replier = loginAs("replier@example.com");
  const auto hot = listOf(post({{"action", "bookReviewHot"}, {"pageIndex", 1}}), "bookReviews");
  ASSERT_FALSE(hot.empty());
  const pf::Value reviewId = hot[0].get("reviewId");
  const int64_t before = hot[0].get("replyCount").integerValue();

  auto reply = pf::make<QVBookReviewsReplyViewController>();
  reply->setReviewId(reviewId);
  reply->setIUserId(hot[0].get("customerId"));
  reply->setIComment(hot[0].get("comment"));
  std::vector<int64_t> counts;
  reply->setReplyCompletion([&](QVBookReviewsReplyViewController&, bool success, const pf::Value& id, int64_t count) {
    EXPECT_TRUE(success);
    EXPECT_EQ(id, reviewId);
    counts.push_back(count);
  });
  reply->showCustomModalController(reply);
  advance(1);
  typeText(pf::String("  说得好，受教了。 "));
  tap(reply->replyView()->buttonSend()->convertPoint_toView(pf::Point{16, 22}, nullptr));
  ASSERT_TRUE(runUntil([&] { return !counts.empty(); })) << failureContext();
  EXPECT_EQ(counts, (std::vector<int64_t>{before + 1}));
  advance(1);
  EXPECT_FALSE(reply->isShown());

  // The last page of replies ends with it, on the floor after the last.
  pf::Value page;
  std::vector<pf::Dictionary> replies;
  for (int64_t index = 1; index <= 10; ++index) {
    page = post({{"action", "bookReviewReplyPage"}, {"reviewId", reviewId}, {"pageIndex", index}});
    const auto more = listOf(page, "bookReviewReplyInfo");
    replies.insert(replies.end(), more.begin(), more.end());
    if (part(page, "data").get("hasNext").integerValue() == 0) break;
  }
  ASSERT_EQ(int64_t(replies.size()), before + 1);
  EXPECT_EQ(replies.back().get("replyContent").description(), "说得好，受教了。");
  EXPECT_EQ(replies.back().get("custId").description(), replier.userPubId());
  EXPECT_EQ(replies.back().get("display_floor").integerValue(),
            before == 0 ? 1 : replies[replies.size() - 2].get("display_floor").integerValue() + 1);
}

}  // namespace
}  // namespace bookstore
