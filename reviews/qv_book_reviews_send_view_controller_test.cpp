// The review form against a scripted server: the send rule and the cuts as
// they are typed, the submit checks on the raw texts, the login gate and the
// outcomes of a send. The paths against the local bookstore are in
// tools/bookstore/actions_reviews_write_test.cpp.
#include "reviews/qv_book_reviews_send_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screens/qv_h5_login_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_editing.h"
#include "reviews/qv_book_reviews_draft.h"
#include "reviews/qv_book_reviews_screen_test_support.h"
#include "service/qv_command.h"

namespace {

using pf::testing::FailKind;

// Each table row opens the form, fills it, checks it, closes it and calls forgetDraft. The form
// and the draft are tied by the same product id, "10001", in open and in forgetDraft: change one
// and the other must follow, or a row would start with the texts of the one before.
class SendReviewTest : public QVBookReviewsScreenTest {
 protected:
  // The screen as the router makes it, presented over the root; the title
  // has the focus.
  // Each row of a table starts with an empty form: what a row left typed
  // (the book's draft) is thrown away.
  void forgetDraft() { QVBookReviewsDraft::draftWithKey(QVBookReviewsDraft::reviewKey("10001"))->discard(); }
  // A failure here is recorded with EXPECT, which does not stop the test, so each caller asserts
  // on the returned screen before it uses it.
  pf::Ref<QVBookReviewsSendViewController> open() {
    auto nav = QVNavigation::openSendBookReviewsWithProductId_from("10001", 7);
    EXPECT_TRUE(nav);
    if (!nav) return nullptr;
    root_->presentViewController_animated_completion(nav, false, nullptr);
    advance(1);
    auto navigation = std::dynamic_pointer_cast<pf::ui::NavigationController>(nav);
    auto screen = std::dynamic_pointer_cast<QVBookReviewsSendViewController>(navigation->topViewController());
    EXPECT_TRUE(screen);
    EXPECT_TRUE(screen && screen->sendView()->textField()->isFirstResponder());
    return screen;
  }
  // The text area gets `text` by a paste, as one change.
  void pasteContent(const pf::Ref<QVBookReviewsSendViewController>& screen, const std::string& text) {
    // This takes the focus off the title. Typed text goes to whatever has the focus, so a test
    // that types a title after a paste calls titleFocus first.
    screen->sendView()->contentFocus();
    pasteboard()->setString(text);
    screen->sendView()->textView()->performAction_withSender(pf::ui::Action(pf::ui::kPasteAction), nullptr);
  }
  // A missing button counts as disabled.
  static bool submitEnabled(const pf::Ref<QVBookReviewsSendViewController>& screen) {
    auto button = screen->buttonWithStyle_position(QVNavigationBarButtonStyleSubmit, 1);
    return button && button->isEnabled();
  }
  // The mask blocks the form while it has a superview, so the check asks for that and not for a
  // hidden flag.
  static bool shielded(const pf::Ref<QVBookReviewsSendViewController>& screen) {
    return screen->sendView()->maskView()->superview() != nullptr;
  }
  // The data part is the same for an accepted and a refused send, so the status code alone decides
  // which of the two the form sees.
  void replySend(const char* code, const char* message) {
    replyJSON("addBookComment", pf::Dictionary{{"status", pf::Dictionary{{"code", code}, {"message", message}}},
                                               {"data", pf::Dictionary{{"reviewId", 1}}}});
  }
  // Logged out, a filled form submitted: the login screen it presents.
  pf::Ref<QVH5LoginViewController> submitLoggedOut(const pf::Ref<QVBookReviewsSendViewController>& screen) {
    // The title goes first because open leaves the focus on it; the paste then moves the focus to
    // the text area.
    typeText(pf::String("好书"));
    pasteContent(screen, "五个字足够");
    screen->submit();
    advance(1);
    // The last controller presented is the login when the submit was held back. Any other kind
    // makes the cast null, which the callers assert against.
    return std::dynamic_pointer_cast<QVH5LoginViewController>(presentedChain().back());
  }
};

// The button follows the trimmed texts, while the fields keep what was typed. The title is cut at
// 20 and the text at 3000, both counted in UTF-16 units, and only the cut of the text shows a tip.
TEST_F(SendReviewTest, TheSendRuleTrimsAndTheCutsKeepWholeCharacters) {
  const std::string five = "五个字足够";
  struct Case {
    const char* name;
    std::string title;    // typed
    std::string content;  // pasted
    bool canSend;
    std::string titleAfter;
    size_t contentLength;  // UTF-16 units kept
    bool tooLongTip;
  };
  // Worked lengths: 19 letters and an emoji of two units make 21, and a cut at 20 would fall
  // inside the pair, so 19 stay. In the same way 2999 and a pair make 3001 and leave 2999. The
  // text between spaces keeps 2 + 5 + 2 = 9 units, of which the five that count remain after
  // trimming.
  const Case cases[] = {
      {"no title", "", five, false, "", 5, false},
      {"a title of spaces", "  ", five, false, "  ", 5, false},
      {"one character", "好", five, true, "好", 5, false},
      {"twenty", repeat("书", 20), five, true, repeat("书", 20), 5, false},
      {"twenty-one is cut to twenty", repeat("书", 21), five, true, repeat("书", 20), 5, false},
      {"a cut that would split a pair keeps it whole", repeat("a", 19) + "😀", five, true, repeat("a", 19), 5,
       false},
      {"a text of four", "好", "四个字啊", false, "好", 4, false},
      {"a text of five between spaces", "好", "  五个字足够 \n", true, "好", 9, false},
      {"a text of 3000", "好", repeat("文", 3000), true, "好", 3000, false},
      {"a text of 3001 is cut", "好", repeat("文", 3001), true, "好", 3000, true},
      {"a paste of 3500 keeps 3000", "好", repeat("文", 3500), true, "好", 3000, true},
      {"a cut inside a pair keeps it whole", "好", repeat("文", 2999) + "😀", true, "好", 2999, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(submitEnabled(screen)) << "off until the form is filled";
    if (!c.title.empty()) typeText(pf::String(c.title));
    pasteContent(screen, c.content);
    EXPECT_EQ(submitEnabled(screen), c.canSend);
    EXPECT_EQ(screen->sendView()->bookReviewsTitle().utf8(), c.titleAfter);
    EXPECT_EQ(screen->sendView()->bookReviewsContent().length(), c.contentLength);
    // Both the visibility and the caption are compared, so a caption left on a hidden HUD does not
    // pass for a tip.
    EXPECT_EQ(screen->hud()->isVisible() && screen->hud()->caption() == pf::String(QVBookReviewsSendViewController::kTooLongTip),
              c.tooLongTip);
    // Every row pastes some text, even the ones that cannot be sent, so the placeholder has to be
    // gone in all of them.
    EXPECT_TRUE(screen->sendView()->textViewPlaceHolder()->isHidden());
    screen->close();
    advance(1);
    forgetDraft();
  }
}

// Cutting during a composition would damage the letters the input method is still working on, so
// the title may pass 20 until the composition ends. The button still judges the length of the
// moment.
TEST_F(SendReviewTest, ATitleIsNotCutWhileAnInputMethodComposesIt) {
  auto screen = open();
  ASSERT_TRUE(screen);
  // A valid text is in place first, so from here on the title alone decides whether the button is
  // on.
  pasteContent(screen, "五个字足够");
  screen->sendView()->titleFocus();
  typeText(pf::String(repeat("书", 17)));
  composeText(pf::String("zhongguo"));
  // 17 characters and 8 composed letters give 25, all kept.
  EXPECT_EQ(screen->sendView()->bookReviewsTitle().utf8(), repeat("书", 17) + "zhongguo");
  EXPECT_FALSE(submitEnabled(screen)) << "25 characters for now";
  // The candidate chosen ends the composition: the first change after it cuts.
  typeText(pf::String("中国人民"));
  // The four characters chosen replace the eight letters: 17 + 4 = 21, so the last one is cut and
  // 20 remain.
  EXPECT_EQ(screen->sendView()->bookReviewsTitle().utf8(), repeat("书", 17) + "中国人");
  EXPECT_TRUE(submitEnabled(screen));
  // A composition committed as it stands is cut as well.
  keyboard()->deleteBackward();
  // The deletion left 19 characters, so two composed letters make 21, one over the limit.
  composeText(pf::String("ab"));
  EXPECT_EQ(screen->sendView()->bookReviewsTitle().length(), 21u);
  // Nothing is typed here, so the commit itself has to trigger the cut: 21 becomes 20 and the "b"
  // goes.
  commitComposition();
  EXPECT_EQ(screen->sendView()->bookReviewsTitle().utf8(), repeat("书", 17) + "中国a");
}

// submit is called directly and not through the button, so texts that would keep the button off
// still reach the checks. The first row that passes them shows that the texts go out untrimmed and
// the stars as a whole number.
TEST_F(SendReviewTest, SubmitChecksTheRawTextsInOrderThenSendsTheWholeStars) {
  logIn();
  // One scripted reply serves every row that is sent. The login comes before the loop because a
  // submit without one would present the login screen instead of sending.
  replySend("0", "");
  struct Case {
    const char* name;
    std::string title;
    std::string content;
    float stars;
    const char* alert;  // nullptr: sent
    const char* score;
  };
  // Half a star holds no whole star and is refused like none, while 4.5 is cut down to 4 and not
  // rounded up to 5.
  const Case cases[] = {
      {"emoji in the title (and the text)", "好书😀", "表情😀五个字", 5, QVBookReviewsSendViewController::kEmojiAlert,
       nullptr},
      {"emoji in the text", "好书", "表情😀五个字", 5, QVBookReviewsSendViewController::kEmojiAlert, nullptr},
      {"no title", "", "五个字足够", 5, QVBookReviewsSendViewController::kNoTitleAlert, nullptr},
      {"a text of four", "好书", "四个字啊", 5, QVBookReviewsSendViewController::kTooShortAlert, nullptr},
      {"half a star", "好书", "五个字足够", 0.5f, QVBookReviewsSendViewController::kNoStarAlert, nullptr},
      {"four stars", "好书", "五个字足够", 4.0f, nullptr, "4"},
      {"four and a half stars send four", " 好书 ", "五个字足够\n", 4.5f, nullptr, "4"},
  };
  // The recorded requests add up over the rows, so this counts the rows sent so far; a refused row
  // must leave the total as it was.
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = open();
    ASSERT_TRUE(screen);
    auto form = screen->sendView();
    form->textField()->setText(pf::String(c.title));
    form->textView()->setText(pf::String(c.content));
    // The row cannot go below one star by touch: only one set up otherwise can.
    form->star()->setIMinStarCount(0);
    form->star()->setICurrentStarCount(c.stars);
    screen->submit();
    settle();
    // A row meant to be sent expects the empty text, which also shows that no check raised an
    // alert on the way.
    EXPECT_EQ(takeAlert(), c.alert ? c.alert : "");
    if (c.alert == nullptr) {
      ASSERT_TRUE(runUntil([&] { return screen->isSent(); })) << failureContext();
      ++sent;
      const auto request = requestsWithAction("addBookComment").back();
      EXPECT_EQ(request.formValue("score"), c.score);
      EXPECT_EQ(request.formValue("title"), c.title) << "sent as typed";
      EXPECT_EQ(request.formValue("content"), c.content);
      EXPECT_EQ(request.formValue("productId"), "10001");
    }
    EXPECT_EQ(requestsWithAction("addBookComment").size(), sent);
    screen->close();
    // Three seconds outlast the two seconds after which a sent form goes by itself, so that wait
    // is over before the next row presents its form.
    advance(3);
    forgetDraft();
  }
}

// The submit made while logged out is kept pending. The success told to the delegate completes it,
// with no second tap on the button.
TEST_F(SendReviewTest, LoggedOutTheLoginComesFirstAndItsSuccessSendsAtOnce) {
  replySend("0", "");
  auto screen = open();
  ASSERT_TRUE(screen);
  auto login = submitLoggedOut(screen);
  ASSERT_TRUE(login) << "the login is presented";
  EXPECT_TRUE(screen->isWaitingForLogin());
  EXPECT_TRUE(requestsWithAction("addBookComment").empty());

  // The login page logs the user in, tells its delegate and goes.
  logIn();
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  // The login holds its delegate weakly, so this also checks that the form is still alive beneath
  // it.
  ASSERT_TRUE(login->iDelegate().lock());
  login->iDelegate().lock()->loginViewControllerDidSuccessLogin(*login);
  ASSERT_TRUE(runUntil([&] { return screen->isSent(); })) << failureContext();
  // The login is announced twice, by the notification and by the delegate call, yet the review may
  // go out only once.
  EXPECT_EQ(requestsWithAction("addBookComment").size(), 1u);
  EXPECT_EQ(requestsWithAction("addBookComment")[0].formValue("title"), "好书");
}

// Going back has to clear the pending submit as well as unlock the form; otherwise any later login
// would send a review the user had given up on.
TEST_F(SendReviewTest, ACancelledLoginLeavesTheFormFilledAndEditable) {
  auto screen = open();
  ASSERT_TRUE(screen);
  auto login = submitLoggedOut(screen);
  ASSERT_TRUE(login);
  login->back(nullptr);
  advance(1);
  EXPECT_FALSE(screen->isWaitingForLogin());
  EXPECT_EQ(topController(), screen);
  EXPECT_EQ(screen->sendView()->bookReviewsTitle().utf8(), "好书");
  EXPECT_EQ(screen->sendView()->bookReviewsContent().utf8(), "五个字足够");
  EXPECT_FALSE(shielded(screen));
  EXPECT_TRUE(submitEnabled(screen));
  // The paste left the focus in the text area, so the title has to take it back before the typing.
  screen->sendView()->titleFocus();
  typeText(pf::String("！"));
  EXPECT_EQ(screen->sendView()->bookReviewsTitle().utf8(), "好书！");
  // A login made elsewhere later sends nothing: no submit waits for it.
  logIn();
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  // Even the delegate call that would complete a pending submit does nothing now, because the wait
  // ended with the cancel.
  screen->loginViewControllerDidSuccessLogin(*login);
  settle();
  EXPECT_TRUE(requestsWithAction("addBookComment").empty());
}

// Each row scripts one outcome before it submits. Every outcome shows a tip, but only the accepted
// one closes the form; the others give it back with its texts, ready for another try.
TEST_F(SendReviewTest, TheOutcomesOfASend) {
  logIn();
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* tip;
    bool closes;
    // Only the case that times out waits briefly: a reply that comes late on
    // a busy machine must not turn the others into time-outs.
    double timeoutSeconds = 30;
  };
  // The tip of the refused row is the server's own message. The last two rows carry no message
  // from the server, so the form shows a fixed text for each.
  const Case cases[] = {
      {"accepted", [&] { replySend("0", ""); }, QVBookReviewsSendViewController::kSentTip, true},
      {"refused", [&] { replySend("32101", "标题不能为空"); }, "标题不能为空", false},
      {"timed out", [&] { failWith("addBookComment", FailKind::Timeout); },
       "网络质量差，再好的内容也出不来，Quorvina也帮不了你了", false, 0.3},
      {"not JSON", [&] { failWith("addBookComment", FailKind::MalformedJSON); }, "数据格式错误", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    auto screen = open();
    ASSERT_TRUE(screen);
    // The limit belongs to the screen and each row makes a new one, so it is set again every time,
    // before the submit that it governs.
    screen->setITimeOutSeconds(c.timeoutSeconds);
    typeText(pf::String("好书"));
    pasteContent(screen, "五个字足够");
    // Requests from earlier rows are still in the list, so the accepted row compares against this
    // count.
    const size_t before = requestsWithAction("addBookComment").size();
    screen->submit();
    EXPECT_TRUE(shielded(screen));
    EXPECT_FALSE(submitEnabled(screen));
    EXPECT_FALSE(keyboard()->isVisible() && keyboard()->currentInput()) << "the keyboard goes down";
    ASSERT_TRUE(runUntil([&] { return screen->hud()->isVisible(); })) << failureContext();
    EXPECT_EQ(screen->hud()->caption().utf8(), c.tip);
    EXPECT_EQ(screen->isSent(), c.closes);
    if (c.closes) {
      // A second tap before the screen goes sends nothing more.
      EXPECT_TRUE(shielded(screen));
      EXPECT_FALSE(submitEnabled(screen));
      // Both ways to send are tried again: the call itself and the tap handler of the button.
      screen->submit();
      screen->navigationBarButtonAction(
          screen->buttonWithStyle_position(QVNavigationBarButtonStyleSubmit, 1).get());
      // 1.9 and 0.2 add up to 2.1 seconds, just past the delay before the form closes; the further
      // second lets the dismissal finish.
      advance(1.9);
      EXPECT_EQ(topController(), screen) << "still there just before 2 seconds";
      advance(0.2);
      advance(1);
      EXPECT_EQ(topController(), root_);
      EXPECT_EQ(requestsWithAction("addBookComment").size(), before + 1);
      // The screen is already gone, so there is nothing to close. The draft is not thrown away
      // here either: the next row expects exactly its own texts, so an accepted send must leave no
      // draft behind.
      continue;
    }
    // The form is the user's again, as typed.
    EXPECT_FALSE(shielded(screen));
    EXPECT_TRUE(submitEnabled(screen));
    EXPECT_EQ(screen->sendView()->bookReviewsTitle().utf8(), "好书");
    EXPECT_EQ(screen->sendView()->bookReviewsContent().utf8(), "五个字足够");
    // Five seconds are well past the delay of an accepted send, so a failed form has to stay open.
    advance(5);
    EXPECT_EQ(topController(), screen);
    screen->close();
    advance(1);
    forgetDraft();
  }
}

}  // namespace
