// Writing in the community against the bookstore: the review form publishes
// once and the review shows in its book's and its writer's lists; the
// server's own refusals reach the form; a reply lands on the next floor
// with the review's new count. Whatever ends a form or a panel before its
// text was taken (back, a tap beside it, a kill, a dropped or slow send),
// the text comes back on the next opening and is published exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_global.h"
#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_editing.h"
#include "reviews/qv_book_reviews_draft.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/qv_book_reviews_send_view_controller.h"
#include "reviews/reviews_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// reply[key] as a dictionary (empty without one).
pf::Dictionary part(const pf::Value& reply, const char* key) {
  const pf::Dictionary* whole = reply.dictionary();
  // The value is held in a local while the pointer from dictionary() is used, and the result is
  // returned as a copy. Callers can chain get() on it even when the reply has no such part.
  const pf::Value value = whole ? whole->get(key) : pf::Value();
  return value.dictionary() ? *value.dictionary() : pf::Dictionary();
}
// The code is compared as text, so it makes no difference whether the server sent a number or a
// string.
std::string codeOf(const pf::Value& reply) { return part(reply, "status").get("code").description(); }
// The dictionaries of data[key].
std::vector<pf::Dictionary> listOf(const pf::Value& reply, const char* key) {
  std::vector<pf::Dictionary> out;
  const pf::Value list = part(reply, "data").get(key);
  if (list.array() == nullptr) return out;
  for (const pf::Value& item : *list.array()) {
    // Items that are not dictionaries are left out, so a size checked by a test counts the usable
    // entries.
    if (item.dictionary() != nullptr) out.push_back(*item.dictionary());
  }
  return out;
}

// Gives the tests a window with a root controller on which the review form is presented, and
// helpers to open, fill and watch that form. When the form has gone, topController() is root_
// again, which is how the tests tell that it closed.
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
    // An expectation and a null return, because gtest's fatal assertions need a function that
    // returns void. Callers assert on the form they get.
    EXPECT_TRUE(nav);
    if (!nav) return nullptr;
    root_->presentViewController_animated_completion(nav, false, nullptr);
    advance(1);
    return std::dynamic_pointer_cast<QVBookReviewsSendViewController>(nav->topViewController());
  }
  void fill(const pf::Ref<QVBookReviewsSendViewController>& form, const std::string& title,
            const std::string& content) {
    // The title is typed without choosing a field, so this relies on the title having the focus
    // when the form opens. The content is focused explicitly and then pasted, which takes a
    // different input path from typing.
    typeText(pf::String(title));
    form->sendView()->contentFocus();
    pasteboard()->setString(content);
    form->sendView()->textView()->performAction_withSender(pf::ui::Action(pf::ui::kPasteAction), nullptr);
  }
  bool tipped(const pf::Ref<QVBookReviewsSendViewController>& form, const std::string& text) {
    // Visibility and the exact caption must hold together, so a different tip does not satisfy the
    // wait. A timeout gives false, and the tests assert on it.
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
  // The tip is awaited first, so the second submit below meets a form whose review has been taken,
  // not one that is still sending.
  ASSERT_TRUE(tipped(form, QVBookReviewsSendViewController::kSentTip)) << failureContext();
  // A second tap in the 2 seconds before the screen goes publishes nothing.
  form->submit();
  // Half a second more than the 2 seconds the sent form stays on screen.
  advance(2.5);
  EXPECT_EQ(topController(), root_);
  ASSERT_EQ(store().requestsWithAction("addBookComment").size(), 1u);

  const auto ofBook = listOf(post({{"action", "bookReviewMore"}, {"productId", 10002}, {"pageIndex", 1}}), "bookReviews");
  // The list is newest first, so the review just written is entry 0. The emptiness check must stop
  // the test, since the next lines index into the list.
  ASSERT_FALSE(ofBook.empty());
  EXPECT_EQ(ofBook[0].get("title").description(), "读《论语》有感");
  EXPECT_EQ(ofBook[0].get("comment").description(), "学而时习之，不亦说乎。");
  EXPECT_EQ(ofBook[0].get("customerId").description(), writer.userPubId());
  const auto mine = listOf(post({{"action", "bookReviewPublishList"}, {"pageIndex", 1}}), "bookReviews");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].get("reviewId").description(), ofBook[0].get("reviewId").description());
  // The same list is asked for by the writer's id instead of by the session alone; both ways must
  // find the one review.
  const auto byCustId = listOf(
      post({{"action", "bookReviewPublishList"}, {"custId", writer.userPubId()}, {"pageIndex", 1}}), "bookReviews");
  EXPECT_EQ(byCustId.size(), 1u);
}

TEST_F(WriteReviewsTest, WhatAccountsWroteAndTheirRequestIdsOutliveARestart) {
  const Account writer = loginAs("writer@example.com");
  const pf::Dictionary review{{"action", "addBookComment"}, {"productId", 10002}, {"score", 4},
                              {"title", "重读"},       {"content", "温故而知新，可以为师矣。"},
                              {"clientRequestId", "r-1"}};
  // The id is kept as text. It serves as the target of the reply and the praise and as the value
  // that the repeated post must return after the restart.
  const std::string reviewId = part(post(review), "data").get("reviewId").description();
  ASSERT_FALSE(reviewId.empty());
  const pf::Dictionary reply{{"action", "bookReviewReplyAction"}, {"reviewId", reviewId},
                             {"replyContent", "同感"}, {"clientRequestId", "p-1"}};
  EXPECT_EQ(codeOf(post(reply)), "0");
  EXPECT_EQ(codeOf(post({{"action", "bookReviewPraiseAction"}, {"reviewId", reviewId}})), "0");
  const pf::Dictionary feedback{{"action", "userFeedback"}, {"type", "1"}, {"content", "很好用"},
                                {"clientRequestId", "f-1"}};
  EXPECT_EQ(codeOf(post(feedback)), "0");

  // From here on the answers depend on what was kept across the restart. The test does not log in
  // again, yet the posts below still have to act as the writer.
  restartStore();

  // Each sent again after the restart, as a client that never heard the
  // answer does: the first answer back, and nothing written twice.
  EXPECT_EQ(part(post(review), "data").get("reviewId").description(), reviewId);
  // The review had no replies before, so the first answer said 1. A reply written a second time
  // would have made it 2.
  EXPECT_EQ(part(post(reply), "data").get("replyCount").description(), "1");
  EXPECT_EQ(codeOf(post(feedback)), "0");
  EXPECT_EQ(feedbackReceived(store()).size(), 1u);
  const auto mine = listOf(post({{"action", "bookReviewPublishList"}, {"pageIndex", 1}}), "bookReviews");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].get("reviewId").description(), reviewId);
  EXPECT_EQ(mine[0].get("comment").description(), "温故而知新，可以为师矣。");
  EXPECT_EQ(mine[0].get("replyCount").description(), "1");
  EXPECT_EQ(mine[0].get("praiseCount").description(), "1");
  const auto replies = listOf(post({{"action", "bookReviewReplyPage"}, {"reviewId", reviewId}, {"pageIndex", 1}}),
                              "bookReviewReplyInfo");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].get("custId").description(), writer.userPubId());
  // The praise carried no clientRequestId, so a repeat is not answered like the first one: it gets
  // the refusal for an account that has already praised the review.
  EXPECT_EQ(codeOf(post({{"action", "bookReviewPraiseAction"}, {"reviewId", reviewId}})), "32002")
      << "the praise was kept too";
  // A new review after the restart gets an id of its own.
  const pf::Dictionary another{{"action", "addBookComment"}, {"productId", 10003}, {"score", 5},
                               {"title", "新读"},       {"content", "学而不思则罔，思而不学则殆。"},
                               {"clientRequestId", "r-2"}};
  // An id counter that started over after the restart could give out the kept review's id again;
  // this comparison would show it.
  EXPECT_NE(part(post(another), "data").get("reviewId").description(), reviewId);
}

TEST_F(WriteReviewsTest, TheServersRefusalReachesTheFormWhichStaysAsTyped) {
  loginAs("writer@example.com");
  auto form = openForm("10002");
  ASSERT_TRUE(form);
  // The raw title passes the form's own checks; the server trims it.
  fill(form, "   ", "学而时习之，不亦说乎。");
  form->submit();
  ASSERT_TRUE(tipped(form, "标题不能为空")) << failureContext();
  // A refusal is an answer, but it must not mark the form as sent: the title stays with its three
  // spaces, and the mask is off the screen so that the writer can correct it.
  EXPECT_FALSE(form->isSent());
  EXPECT_EQ(form->sendView()->bookReviewsTitle().utf8(), "   ");
  EXPECT_EQ(form->sendView()->maskView()->superview(), nullptr);
  // Longer than the 2 seconds after which a sent form leaves, so a form closed by mistake would be
  // gone by now.
  advance(5);
  EXPECT_EQ(topController(), form);
  EXPECT_TRUE(listOf(post({{"action", "bookReviewPublishList"}, {"pageIndex", 1}}), "bookReviews").empty());
}

TEST_F(WriteReviewsTest, TheStandInChecksWhatIsSent) {
  // Valid as it stands, with a content of exactly five characters, the least the server takes. The
  // cases below replace one value at a time, so the code they get comes from that value.
  const pf::Dictionary good{{"action", "addBookComment"}, {"productId", 10001}, {"title", "好书"},
                            {"content", "五个字足够"}, {"score", 5}};
  // Without a session the community asks for a login with its own code.
  EXPECT_EQ(codeOf(post(good)), "1");
  // The server looks at the session before the review id, so the answer is "1" whether or not this
  // review exists.
  EXPECT_EQ(codeOf(post({{"action", "bookReviewReplyAction"}, {"reviewId", 100010}, {"replyContent", "同感"}})), "1");
  loginAs("writer@example.com");
  struct Case {
    const char* name;
    const char* key;
    pf::Value value;
    const char* code;
  };
  // 1002 refuses a parameter and 32101 a text. Lengths are taken after trimming and in UTF-16
  // units: the title of spaces shrinks to nothing, 21 and 3001 are one over the limits of 20 and
  // 3000, and two emoji plus "a" make 2 + 2 + 1 = 5 units, just enough.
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
    // A fresh copy for each case, so a bad value does not carry over into the next one.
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
  // The count before the reply is the base for three checks: the completion's count, the number of
  // replies over all pages, and the floor of the new one.
  const int64_t before = hot[0].get("replyCount").integerValue();

  auto reply = pf::make<QVBookReviewsReplyViewController>();
  reply->setReviewId(reviewId);
  reply->setIUserId(hot[0].get("customerId"));
  reply->setIComment(hot[0].get("comment"));
  // Every call of the completion adds an entry. Comparing the whole vector with one number
  // therefore also shows that the completion ran once.
  std::vector<int64_t> counts;
  reply->setReplyCompletion([&](QVBookReviewsReplyViewController&, bool success, const pf::Value& id, int64_t count) {
    EXPECT_TRUE(success);
    EXPECT_EQ(id, reviewId);
    counts.push_back(count);
  });
  reply->showCustomModalController(reply);
  advance(1);
  typeText(pf::String("  说得好，受教了。 "));
  // The point is given in the button's own coordinates and converted for tap(), so the helper
  // follows the button wherever the panel has placed it.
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
    // Pages are gathered until the server says that no more follow. The limit of 10 pages keeps
    // the loop finite, and a list cut short by it would fail the size check below.
    if (part(page, "data").get("hasNext").integerValue() == 0) break;
  }
  ASSERT_EQ(int64_t(replies.size()), before + 1);
  // Typed with spaces around it, stored without them: the server trims the text before it counts
  // and keeps it.
  EXPECT_EQ(replies.back().get("replyContent").description(), "说得好，受教了。");
  EXPECT_EQ(replies.back().get("custId").description(), replier.userPubId());
  // With no earlier reply the floor is 1; otherwise it is one above the reply before it, so after
  // floor 12 comes 13. The condition also keeps size() - 2 from being taken of a single entry.
  EXPECT_EQ(replies.back().get("display_floor").integerValue(),
            before == 0 ? 1 : replies[replies.size() - 2].get("display_floor").integerValue() + 1);
}

// -- Nothing typed is lost, nothing sent is published twice.

class KeptWritingTest : public WriteReviewsTest {
 protected:
  void SetUp() override {
    // The base puts a plain controller at the root first; it is replaced below, and root_ must
    // point to the new one because the helpers and topController() checks use it.
    WriteReviewsTest::SetUp();
    // A screen of ours at the root, so what a form left behind tells shows
    // as a tip there.
    root_ = pf::make<QVViewController>();
    window()->setRootViewController(root_);
    settle();
  }
  // The unchecked cast holds because SetUp() stored a QVViewController in root_. A test that puts
  // another kind of controller there must not use this or rootTipped().
  QVViewController& rootScreen() { return static_cast<QVViewController&>(*root_); }
  bool rootTipped(const std::string& text) {
    return runUntil([&] {
      // Unlike in tipped(), the hud is tested for null on every poll, so waiting may begin before
      // the root screen has one.
      return rootScreen().hud() && rootScreen().hud()->isVisible() && rootScreen().hud()->caption().utf8() == text;
    });
  }
  void tapBack(const pf::Ref<QVBookReviewsSendViewController>& form) {
    auto back = form->buttonWithStyle_position(QVNavigationBarButtonStyleBackWhite, 0);
    // Inside a helper this assertion leaves the helper alone, not the test; the caller goes on and
    // fails at its next check.
    ASSERT_TRUE(back);
    back->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    advance(0.5);
  }
  // The reviews of `productId` by the logged-in account whose title is `title`.
  size_t published(int64_t productId, const std::string& title) {
    size_t n = 0;
    for (const auto& review :
         listOf(post({{"action", "bookReviewPublishList"}, {"pageIndex", 1}}), "bookReviews")) {
      // Each match adds 1, so a review published twice counts as 2. Only the first page is read,
      // which is enough for the handful of reviews these tests write per account.
      n += review.get("title").description() == title && review.get("subjectId").integerValue() == productId;
    }
    return n;
  }
  // Every reply of a review, over all its pages.
  std::vector<pf::Dictionary> repliesOf(const pf::Value& reviewId) {
    // The pages are joined in order, so back() is the newest reply. 20 pages are the most it
    // reads.
    std::vector<pf::Dictionary> replies;
    for (int64_t index = 1; index <= 20; ++index) {
      const pf::Value page = post({{"action", "bookReviewReplyPage"}, {"reviewId", reviewId}, {"pageIndex", index}});
      const auto more = listOf(page, "bookReviewReplyInfo");
      replies.insert(replies.end(), more.begin(), more.end());
      if (part(page, "data").get("hasNext").integerValue() == 0) break;
    }
    return replies;
  }
  pf::Ref<QVBookReviewsReplyViewController> openReply(const pf::Value& reviewId, std::vector<int64_t>* counts) {
    auto reply = pf::make<QVBookReviewsReplyViewController>();
    reply->setReviewId(reviewId);
    // The vector is captured as a pointer and must outlive the controller. The success flag is not
    // looked at; an entry means that the completion was called.
    reply->setReplyCompletion([counts](QVBookReviewsReplyViewController&, bool, const pf::Value&, int64_t count) {
      counts->push_back(count);
    });
    reply->showCustomModalController(reply);
    advance(1);
    return reply;
  }
  void tapSend(const pf::Ref<QVBookReviewsReplyViewController>& reply) {
    tap(reply->replyView()->buttonSend()->convertPoint_toView(pf::Point{16, 22}, nullptr));
  }
};

// Each way of leaving has a book of its own, because drafts are keyed by product. After the
// interruption the form is opened again: either the text is back and is sent from there, or the
// form is empty. Whichever path was taken, the account must end with one review of that book.
TEST_F(KeptWritingTest, AReviewLeftOrKilledOrCutOffComesBackAndIsPublishedOnce) {
  loginAs("writer@example.com");
  enum class Way { kBack, kKill, kDropThenLeave, kDropThenRetry, kDelayThenLeave };
  struct Case {
    const char* name;
    Way way;
    int64_t productId;
  };
  const Case cases[] = {
      {"back, keeping the text", Way::kBack, 10001},
      {"killed while typing", Way::kKill, 10002},
      {"send dropped, form left", Way::kDropThenLeave, 10003},
      {"send dropped, tried again", Way::kDropThenRetry, 10004},
      {"send delayed, form left", Way::kDelayThenLeave, 10005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = std::string("书评") + std::to_string(c.productId);
    const std::string content = "学而时习之，不亦说乎。";
    auto form = openForm(std::to_string(c.productId));
    ASSERT_TRUE(form);
    fill(form, title, content);
    // Three stars, by a touch on the third.
    auto star = form->sendView()->star();
    const double pitch = star->iStarSize().width + star->iColumnSpace();
    // Stars lie one width plus one gap apart, so the middle of the third is two pitches and half a
    // width in. With a width of 20 and a gap of 5 that would be 2 * 25 + 10 = 60.
    tap(star->convertPoint_toView(pf::Point{2 * pitch + star->iStarSize().width / 2, star->iStarSize().height / 2},
                                  nullptr));
    ASSERT_FLOAT_EQ(star->iCurrentStarCount(), 3);
    bool comesBack = true;  // whether the next form opens with the text
    switch (c.way) {
      case Way::kBack:
        tapBack(form);
        ASSERT_EQ(alerts().size(), 1u);
        ASSERT_TRUE(tapAlertButton(pf::String(QVBookReviewsSendViewController::kLeaveKeep)));
        advance(1);
        break;
      case Way::kKill: {
        // The draft is written a set delay after typing; the extra 0.1 seconds puts the check just
        // past it.
        advance(QVBookReviewsDraft::kWriteDelaySeconds + 0.1);
        // What a process started now would find, no close path having run.
        auto onDisk = QVBookReviewsDraft::draftWithKey(QVBookReviewsDraft::reviewKey(std::to_string(c.productId)));
        EXPECT_TRUE(onDisk->wasStored());
        EXPECT_EQ(onDisk->valueForKey("title").description(), title);
        EXPECT_EQ(onDisk->valueForKey("content").description(), content);
        // The root dismisses the form, which goes round the back button and its question, as
        // nobody would answer one in a killed application.
        root_->dismissViewControllerAnimated_completion(false, nullptr);
        advance(1);
        break;
      }
      case Way::kDropThenLeave:
      case Way::kDropThenRetry:
        // The bookstore publishes, then the connection goes before the answer.
        store().setFault("addBookComment", Fault{Fault::Kind::kDrop, 0, true});
        form->submit();
        ASSERT_TRUE(runUntil([&] { return !form->isSending(); })) << failureContext();
        EXPECT_FALSE(form->isSent());
        EXPECT_EQ(form->sendView()->bookReviewsTitle().utf8(), title);
        // Client and server now disagree: the form counts as unsent while the review exists.
        // Sending it again must bring back the first answer, or the count at the end of the case
        // would be 2.
        EXPECT_EQ(published(c.productId, title), 1u) << "the first try did arrive";
        if (c.way == Way::kDropThenRetry) {
          form->submit();
          ASSERT_TRUE(tipped(form, QVBookReviewsSendViewController::kSentTip)) << failureContext();
          advance(2.5);
          comesBack = false;
        } else {
          tapBack(form);
          // Kept like an ordinary unfinished text. The form opened later sends the same review a
          // second time, so what marks it as the same post has to survive in the draft.
          ASSERT_TRUE(tapAlertButton(pf::String(QVBookReviewsSendViewController::kLeaveKeep)));
          advance(1);
        }
        break;
      case Way::kDelayThenLeave:
        // The answer is held until the form is left.
        store().setFault("addBookComment", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
        // Clears what earlier cases posted, so that an announcement found below belongs to this
        // send.
        clearNotifications();
        form->submit();
        advance(0.5);
        ASSERT_TRUE(form->isSending());
        tapBack(form);
        EXPECT_TRUE(alerts().empty()) << "the text is on its way: nothing to ask";
        advance(0.5);
        EXPECT_EQ(topController(), root_) << "the form goes, the send goes on";
        // The test gives up its reference while the answer is still held, so the send has to
        // finish without the test keeping the form alive. Clearing the faults then lets the answer
        // go.
        form = nullptr;
        store().clearFaults();
        EXPECT_TRUE(rootTipped(QVBookReviewsSendViewController::kSentAfterLeavingTip)) << failureContext();
        {
          bool announced = false;
          for (const auto& posted : notifications()) {
            announced = announced || (posted.name == QVBookReviewsSendViewController::kDidPublishNotification &&
                                      posted.userInfo.get("productId").description() == std::to_string(c.productId));
          }
          EXPECT_TRUE(announced) << "the book's lists are told to refresh";
        }
        comesBack = false;
        break;
    }
    form = nullptr;
    EXPECT_EQ(topController(), root_);

    auto again = openForm(std::to_string(c.productId));
    ASSERT_TRUE(again);
    if (comesBack) {
      EXPECT_EQ(again->sendView()->bookReviewsTitle().utf8(), title);
      EXPECT_EQ(again->sendView()->bookReviewsContent().utf8(), content);
      // The stars are part of the draft too: three, as touched above, not the state of a new form.
      EXPECT_FLOAT_EQ(again->sendView()->bookReviewsStarCount(), 3);
      again->submit();
      ASSERT_TRUE(tipped(again, QVBookReviewsSendViewController::kSentTip)) << failureContext();
      advance(2.5);
      // Opened a third time to look at the draft once the review has been taken; the checks after
      // this block are then the same for all five ways.
      again = openForm(std::to_string(c.productId));
      ASSERT_TRUE(again);
    }
    EXPECT_TRUE(again->sendView()->bookReviewsTitle().isEmpty()) << "a review taken leaves no draft";
    EXPECT_TRUE(again->sendView()->bookReviewsContent().isEmpty());
    again->close();
    advance(1);
    // Also 1 where two posts reached the store, the dropped one and its repeat.
    EXPECT_EQ(published(c.productId, title), 1u);
  }
}

// Goes through the answers to the leaving question in turn. Staying must change nothing, so the
// same form and text can then be used for discarding.
TEST_F(KeptWritingTest, TheBackButtonThrowsTheTextAwayOnlyWhenAskedTo) {
  loginAs("writer@example.com");
  auto form = openForm("10002");
  ASSERT_TRUE(form);
  fill(form, "写了一半", "还没有想好怎么写");
  tapBack(form);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message, pf::String(QVBookReviewsSendViewController::kLeaveMessage));
  ASSERT_TRUE(tapAlertButton(pf::String(QVBookReviewsSendViewController::kLeaveStay)));
  advance(1);
  EXPECT_EQ(topController(), form) << "staying keeps the form as it was";
  EXPECT_EQ(form->sendView()->bookReviewsTitle().utf8(), "写了一半");

  tapBack(form);
  ASSERT_TRUE(tapAlertButton(pf::String(QVBookReviewsSendViewController::kLeaveDiscard)));
  advance(1);
  EXPECT_EQ(topController(), root_);
  // The form is released before the disk is read, so a draft written while it goes away would be
  // noticed here as well.
  form = nullptr;
  EXPECT_FALSE(QVBookReviewsDraft::draftWithKey(QVBookReviewsDraft::reviewKey("10002"))->wasStored());
  auto again = openForm("10002");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->sendView()->bookReviewsTitle().isEmpty());
  // An empty form asks nothing.
  tapBack(again);
  // Discarding left nothing to restore, so the back button closes this form without a question.
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(topController(), root_);
  EXPECT_TRUE(store().requestsWithAction("addBookComment").empty());
}

// The same idea as for the review form, with the reply panel: it closes without asking, so its
// draft must be kept in every case where no answer arrived. The count of replies before the case
// is the base, and one more is allowed at the end.
TEST_F(KeptWritingTest, AReplyClosedOrKilledOrCutOffComesBackAndLandsOnce) {
  loginAs("replier@example.com");
  const auto hot = listOf(post({{"action", "bookReviewHot"}, {"pageIndex", 1}}), "bookReviews");
  enum class Way { kDimTap, kKill, kDropThenLeave, kDropThenRetry, kKillWhileSending };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {
      {"a tap on the dimmed area", Way::kDimTap},
      {"killed while typing", Way::kKill},
      {"send dropped, panel left", Way::kDropThenLeave},
      {"send dropped, tried again", Way::kDropThenRetry},
      {"killed while the send waits for its answer", Way::kKillWhileSending},
  };
  // Case i uses hot review i, so drafts and counts stay apart; with fewer reviews than cases
  // hot[i] would run past the end.
  ASSERT_GE(hot.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const pf::Value reviewId = hot[i].get("reviewId");
    const size_t before = repliesOf(reviewId).size();
    // The index makes the text of each case different, so a draft that turned up under another
    // review would not match.
    const std::string text = "说得好，受教了。" + std::to_string(i);
    std::vector<int64_t> counts;
    auto reply = openReply(reviewId, &counts);
    typeText(pf::String(text));
    bool comesBack = true;
    switch (c.way) {
      case Way::kDimTap:
        // A point outside the panel. The tap closes it with no alert to answer, and the text must
        // be found again below.
        tap(pf::Point{160, 100});
        advance(1);
        break;
      case Way::kKill: {
        advance(QVBookReviewsDraft::kWriteDelaySeconds + 0.1);
        auto onDisk = QVBookReviewsDraft::draftWithKey(QVBookReviewsDraft::replyKey(reviewId));
        EXPECT_EQ(onDisk->valueForKey("text").description(), text);
        reply->hideCustomModalController();
        break;
      }
      case Way::kDropThenLeave:
      case Way::kDropThenRetry:
        store().setFault("bookReviewReplyAction", Fault{Fault::Kind::kDrop, 0, true});
        tapSend(reply);
        ASSERT_TRUE(runUntil([&] { return !reply->isSending(); })) << failureContext();
        // A dropped connection does not call the completion, although the reply has landed on the
        // server, as the next line shows.
        EXPECT_TRUE(counts.empty());
        EXPECT_EQ(repliesOf(reviewId).size(), before + 1) << "the first try did arrive";
        if (c.way == Way::kDropThenRetry) {
          advance(1);
          tapSend(reply);
          ASSERT_TRUE(runUntil([&] { return !counts.empty(); })) << failureContext();
          // The repeat gets the count of the first try: with 4 replies before, 5 and not 6.
          EXPECT_EQ(counts, std::vector<int64_t>{int64_t(before + 1)}) << "the first answer, again";
          advance(1);
          comesBack = false;
        } else {
          tap(pf::Point{160, 100});
          advance(1);
        }
        break;
      case Way::kKillWhileSending: {
        // The bookstore takes the reply and answers late; the application
        // dies before the answer.
        store().setFault("bookReviewReplyAction", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
        // Noted before the send, because the held request enters the log once its answer goes out;
        // the wait below looks for the log to grow beyond this number.
        const size_t asked = store().requestsWithAction("bookReviewReplyAction").size();
        tapSend(reply);
        advance(0.5);
        ASSERT_TRUE(reply->isSending());
        auto onDisk = QVBookReviewsDraft::draftWithKey(QVBookReviewsDraft::replyKey(reviewId));
        EXPECT_EQ(onDisk->valueForKey("text").description(), text);
        // Cancelling first makes sure that no answer reaches the panel, which is then hidden
        // without a tap. The draft is left as a killed application would leave it.
        reply->replyService()->cancel();
        reply->hideCustomModalController();
        // The held answer goes (to no one); the log has the request then.
        store().clearFaults();
        ASSERT_TRUE(runUntil([&] { return store().requestsWithAction("bookReviewReplyAction").size() > asked; }));
        // The link that prevents a second reply: the id on disk is the one the server has already
        // seen, so the panel opened next sends the text under it and gets the first answer.
        EXPECT_EQ(onDisk->requestId(), store().requestsWithAction("bookReviewReplyAction").back().param("clientRequestId"))
            << "the draft keeps the id its post went with";
        EXPECT_EQ(repliesOf(reviewId).size(), before + 1);
        break;
      }
    }
    EXPECT_FALSE(reply->isShown());
    reply = nullptr;

    // A vector of its own, so the wait below is not satisfied by an entry from the first panel. It
    // is declared before the panel whose completion points to it and so outlives it.
    std::vector<int64_t> againCounts;
    auto again = openReply(reviewId, &againCounts);
    if (comesBack) {
      EXPECT_EQ(again->replyView()->textView()->text().utf8(), text);
      // The restored text alone must enable the button, with nothing typed in this panel.
      EXPECT_TRUE(again->replyView()->buttonSend()->isEnabled());
      tapSend(again);
      ASSERT_TRUE(runUntil([&] { return !againCounts.empty(); })) << failureContext();
      advance(1);
      again = openReply(reviewId, &againCounts);
    }
    EXPECT_TRUE(again->replyView()->textView()->text().isEmpty()) << "a reply taken leaves no draft";
    again->hideCustomModalController();
    advance(1);
    const auto replies = repliesOf(reviewId);
    // Holds for one post as well as for two, and it stops the test before back() could be called
    // on an empty list.
    ASSERT_EQ(replies.size(), before + 1);
    EXPECT_EQ(replies.back().get("replyContent").description(), text);
  }
}

}  // namespace
}  // namespace bookstore
