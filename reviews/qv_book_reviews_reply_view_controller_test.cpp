// The reply panel against a scripted server: the input's cut, the request's
// keys, what each outcome leaves on the screen, the logins a reply waits
// for, and closing with the keyboard up or down. The reply against the
// local bookstore is in tools/bookstore/actions_reviews_write_test.cpp.
#include "reviews/qv_book_reviews_reply_view_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/screens/qv_h5_login_view_controller.h"
#include "platform/gfx/color.h"
#include "platform/ui/render.h"
#include "reviews/qv_book_reviews_draft.h"
#include "reviews/qv_book_reviews_screen_test_support.h"
#include "service/qv_command.h"

namespace {

using pf::testing::FailKind;

// Where the panel rests above the keyboard on the test screen.
constexpr double kPanelTop = 568 - pf::ui::Keyboard::kHeight - QVBookReviewsReplyView::kHeight;

class ReplyTest : public QVBookReviewsScreenTest {
 protected:
  // The panel over the root, answering review 7, its keyboard up.
  pf::Ref<QVBookReviewsReplyViewController> open(const std::function<void(QVBookReviewsReplyViewController&)>& setUp = {}) {
    auto reply = pf::make<QVBookReviewsReplyViewController>();
    reply->setReviewId(pf::Value(7));
    reply->setIUserId(pf::Value("900001"));
    reply->setIComment(pf::Value("常读常新"));
    reply->setReplyCompletion([this](QVBookReviewsReplyViewController&, bool success, const pf::Value& id,
                                     int64_t count) {
      completions_.push_back(std::to_string(success) + ":" + id.description() + ":" + std::to_string(count));
    });
    if (setUp) setUp(*reply);
    reply->showCustomModalController(reply);
    advance(1);
    EXPECT_TRUE(panelIsUp(reply));
    return reply;
  }
  bool panelIsUp(const pf::Ref<QVBookReviewsReplyViewController>& reply) const {
    return reply->replyView()->frame().minY() == kPanelTop &&
           keyboard()->currentInput().get() == reply->replyView()->textView().get();
  }
  void tapSend(const pf::Ref<QVBookReviewsReplyViewController>& reply) {
    const auto& button = reply->replyView()->buttonSend();
    tap(button->convertPoint_toView(pf::Point{16, 22}, nullptr));
  }
  void replyAction(const char* code, const char* message, const pf::Dictionary& data) {
    replyJSON("bookReviewReplyAction",
              pf::Dictionary{{"status", pf::Dictionary{{"code", code}, {"message", message}}}, {"data", data}});
  }
  size_t sent() const { return requestsWithAction("bookReviewReplyAction").size(); }
  static bool shown(const pf::Ref<QVBookReviewsReplyViewController>& reply) {
    return reply->isShown() && reply->view()->window() != nullptr;
  }
  static void announce(const char* name) { pf::NotificationCenter::defaultCenter()->postNotificationName(name); }

  std::vector<std::string> completions_;
};

TEST_F(ReplyTest, TheInputKeepsThreeHundredCharactersOfItsTrimmedText) {
  auto reply = open();
  const auto& panel = reply->replyView();
  EXPECT_FALSE(panel->buttonSend()->isEnabled());
  typeText(pf::String("  \n "));
  EXPECT_FALSE(panel->buttonSend()->isEnabled()) << "white space only";
  EXPECT_FALSE(panel->textViewPlaceHolder()->isHidden());
  typeText(pf::String(repeat("字", 301)));
  EXPECT_EQ(panel->textView()->text().utf8(), repeat("字", 300)) << "the spaces went with the cut";
  EXPECT_TRUE(panel->buttonSend()->isEnabled());
  EXPECT_TRUE(panel->textViewPlaceHolder()->isHidden());
  // A cut never ends inside a surrogate pair.
  panel->textView()->setText(pf::String(repeat("字", 299)));
  typeText(pf::String("😀"));
  EXPECT_EQ(panel->textView()->text().utf8(), repeat("字", 299));
}

TEST_F(ReplyTest, TheRequestCarriesTheContextItIsGiven) {
  logIn();
  replyAction("0", "", {{"replyCount", 3}});
  const std::string review150 = repeat("评", 150);
  struct Case {
    const char* name;
    std::function<void(QVBookReviewsReplyViewController&)> setUp;
    std::string typed;
    std::vector<std::pair<std::string, std::string>> keys;  // "" : absent
  };
  const Case cases[] = {
      {"a review", [&](QVBookReviewsReplyViewController& r) { r.setIComment(pf::Value(review150)); },
       repeat("回", 200),
       {{"action", "bookReviewReplyAction"},
        {"reviewId", "7"},
        {"customerId", "900001"},
        {"comment", repeat("评", 100)},
        {"replyContent", repeat("回", 200)},
        {"originalContent", ""},
        {"thirdCustId", ""}}},
      {"a reply",
       [&](QVBookReviewsReplyViewController& r) {
         r.setIAtUserInfo(pf::Value("@书虫:"));
         r.setIOriginalContent(pf::Value("同感。"));
         r.setIThirdCustId(pf::Value("900004"));
         r.setIComment(pf::Value(repeat("评", 99) + "😀"));
       },
       "我也是",
       {{"comment", repeat("评", 99)}, {"replyContent", "@书虫:我也是"}, {"originalContent", "同感。"},
        {"thirdCustId", "900004"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = open(c.setUp);
    typeText(pf::String(c.typed));
    tapSend(reply);
    ASSERT_TRUE(runUntil([&] { return !completions_.empty(); })) << failureContext();
    completions_.clear();
    const auto request = requestsWithAction("bookReviewReplyAction").back();
    for (const auto& [key, value] : c.keys) {
      EXPECT_EQ(request.formValue(key).value_or(""), value) << key;
      if (value.empty()) { EXPECT_FALSE(request.formValue(key)) << key << " is left out"; }
    }
    advance(1);
  }
}

TEST_F(ReplyTest, WhatEachOutcomeLeavesOnTheScreen) {
  logIn();
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* alert;
    const char* tip;
    bool closes;
    // Only the case that times out waits briefly: a reply that comes late on
    // a busy machine must not turn the others into time-outs.
    double timeoutSeconds = 30;
  };
  const Case cases[] = {
      {"accepted", [&] { replyAction("0", "", {{"replyCount", "8"}}); }, "", "", true},
      {"refused", [&] { replyAction("32101", "回复太频繁了", {}); }, "回复太频繁了", "", false},
      {"timed out", [&] { failWith("bookReviewReplyAction", FailKind::Timeout); }, "",
       "网络质量差，再好的内容也出不来，Quorvina也帮不了你了", false, 0.3},
      {"cut off", [&] { failWith("bookReviewReplyAction", FailKind::MalformedJSON); }, "", "数据格式错误", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    auto reply = open();
    reply->setITimeOutSeconds(c.timeoutSeconds);
    typeText(pf::String("说得好"));
    tapSend(reply);
    // While it goes the keyboard goes down, and the panel with it.
    EXPECT_TRUE(reply->isSending());
    EXPECT_FALSE(reply->replyView()->buttonSend()->isEnabled());
    EXPECT_FALSE(keyboard()->currentInput());
    ASSERT_TRUE(runUntil([&] { return !reply->isSending(); })) << failureContext();
    advance(1);
    EXPECT_EQ(takeAlert(), c.alert);
    EXPECT_EQ(reply->hud() && reply->hud()->isVisible() ? reply->hud()->caption().utf8() : "", c.tip);
    if (c.closes) {
      EXPECT_EQ(completions_, (std::vector<std::string>{"1:7:8"}));
      EXPECT_FALSE(shown(reply));
      completions_.clear();
      continue;
    }
    EXPECT_TRUE(completions_.empty());
    EXPECT_TRUE(panelIsUp(reply)) << "back above the keyboard";
    EXPECT_EQ(reply->replyView()->textView()->text().utf8(), "说得好");
    EXPECT_TRUE(reply->replyView()->buttonSend()->isEnabled());
    reply->replyView()->closeReplyView();
    advance(1);
    EXPECT_FALSE(shown(reply));
    // The next row starts with an empty panel.
    QVBookReviewsDraft::draftWithKey(QVBookReviewsDraft::replyKey(pf::Value(7)))->discard();
  }
  EXPECT_EQ(sent(), std::size(cases));
}

TEST_F(ReplyTest, AnExpiredLoginWaitsForTheNextOneAndACancelBringsThePanelBack) {
  logIn();
  replyAction("1", "请先登录", {});
  auto reply = open();
  typeText(pf::String("说得好"));
  tapSend(reply);
  ASSERT_TRUE(runUntil([&] { return !reply->isSending(); })) << failureContext();
  advance(1);
  EXPECT_EQ(takeAlert(), "请先登录");
  auto login = std::dynamic_pointer_cast<QVH5LoginViewController>(presentedChain().back());
  ASSERT_TRUE(login) << "the login screen is opened";
  EXPECT_TRUE(reply->isWaitingForLogin());

  // Cancelled: the panel comes back above the keyboard with the text.
  login->back(nullptr);
  advance(1);
  EXPECT_FALSE(reply->isWaitingForLogin());
  EXPECT_TRUE(panelIsUp(reply));
  EXPECT_EQ(reply->replyView()->textView()->text().utf8(), "说得好");

  // Asked again, and this time the login succeeds: the reply goes by itself.
  tapSend(reply);
  ASSERT_TRUE(runUntil([&] { return !reply->isSending(); })) << failureContext();
  advance(1);
  takeAlert();
  ASSERT_TRUE(reply->isWaitingForLogin());
  replyAction("0", "", {{"replyCount", 4}});
  logIn();
  announce(didLoginNotification);
  ASSERT_TRUE(runUntil([&] { return !completions_.empty(); })) << failureContext();
  EXPECT_EQ(completions_, (std::vector<std::string>{"1:7:4"}));
  EXPECT_EQ(sent(), 3u);
}

TEST_F(ReplyTest, OnlyAReplyThatWaitsIsSentByALogin) {
  replyAction("0", "", {{"replyCount", 2}});
  // Logged out, nothing asked: a login elsewhere sends nothing.
  auto reply = open();
  typeText(pf::String("说得好"));
  logIn();
  announce(didLoginNotification);
  settle();
  EXPECT_EQ(sent(), 0u);

  // Logged out, send tapped: the login opens and its success sends once.
  QVGlobal::setIsLogin(false);
  tapSend(reply);
  advance(1);
  auto login = std::dynamic_pointer_cast<QVH5LoginViewController>(presentedChain().back());
  ASSERT_TRUE(login);
  EXPECT_TRUE(reply->isWaitingForLogin());
  EXPECT_EQ(sent(), 0u);
  logIn();
  announce(didLoginNotification);
  announce(didLoginNotification);
  login->dismissViewControllerAnimated_completion(false, nullptr);
  ASSERT_TRUE(runUntil([&] { return !completions_.empty(); })) << failureContext();
  EXPECT_EQ(sent(), 1u);
  advance(1);

  // A waiting reply that no longer passes the button's checks is not sent.
  replyAction("0", "", {{"replyCount", 3}});
  auto second = open();
  typeText(pf::String("有表情😀"));
  QVGlobal::setIsLogin(false);
  tapSend(second);
  advance(1);
  ASSERT_TRUE(second->isWaitingForLogin());
  logIn();
  announce(didLoginNotification);
  settle();
  EXPECT_EQ(takeAlert(), QVBookReviewsReplyViewController::kEmojiAlert);
  EXPECT_EQ(sent(), 1u);
}

// The review under the panel does not show through it: beside the input,
// over a dark line of the screen and over its white page, the panel is the
// same grey.
TEST_F(ReplyTest, NothingUnderThePanelShowsThrough) {
  root_->view()->setBackgroundColor(pf::gfx::Color::whiteColor());
  auto ink = pf::ui::View::viewWithFrame(pf::makeRect(0, kPanelTop + 80, 320, 40));
  ink->setBackgroundColor(pf::gfx::Color::blackColor());
  root_->view()->addSubview(ink);
  auto reply = open();
  const auto image = pf::ui::snapshot(*window());
  ASSERT_NE(image, nullptr);
  const double scale = image->scale();
  auto at = [&](double x, double y) { return image->pixelAt(int(x * scale), int(y * scale)) & 0xFFFFFF; };
  EXPECT_EQ(at(4, kPanelTop + 100), 0x1A1A1Au) << "over the dark line";
  EXPECT_EQ(at(4, kPanelTop + 60), 0x1A1A1Au) << "over the white page";
}

TEST_F(ReplyTest, TheDimmedAreaAndTheCloseButtonAlwaysClose) {
  struct Case {
    const char* name;
    bool keyboardUp;
    bool closeButton;
  };
  const Case cases[] = {
      {"dimmed area, keyboard up", true, false},
      {"dimmed area, keyboard down", false, false},
      {"close button", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = open();
    typeText(pf::String("写了一半"));
    if (!c.keyboardUp) {
      // As a refusal left it before: the panel below the screen, out of reach.
      reply->replyView()->hideKeyboard();
      advance(1);
      ASSERT_FALSE(keyboard()->isVisible());
      ASSERT_GE(reply->replyView()->frame().minY(), 568);
    }
    if (c.closeButton) {
      tap(reply->replyView()->buttonClose()->convertPoint_toView(pf::Point{16, 22}, nullptr));
    } else {
      tap(pf::Point{160, 100});
    }
    advance(1);
    EXPECT_FALSE(shown(reply));
    EXPECT_TRUE(root_->childViewControllers().empty());
    EXPECT_FALSE(keyboard()->isVisible());
  }
  EXPECT_EQ(sent(), 0u);
}

}  // namespace
