// The feedback form on the harness keyboard against scripted replies: the
// contact patterns (with the text that made the e-mail pattern backtrack
// for minutes), the placeholder rules, the 500-unit limit with typing and
// pasting, the fields sent, the replies, the draft and leaving, the
// keyboard's move and the service lines.
#include "personal/qv_suggestion_view_controller.h"

#include <gtest/gtest.h>

#include "app/shell/shell_test_support.h"
#include "foundation/qv_global.h"
#include "personal/personal_classes.h"
#include "platform/core/json.h"
#include "platform/core/key_value.h"
#include "platform/core/plist.h"
#include "platform/system/user_defaults.h"
#include "platform/system/screen.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menu_controller.h"
#include "app/screens/qv_navigation.h"

namespace {

// Action name under which replies are scripted and recorded requests are looked up, so both sides
// must use the same string.
constexpr const char* kFeedback = "userFeedback";
using Form = QVSuggestionViewController;

// Each row goes through the phone pattern first and the e-mail pattern second. The rows sit at the
// borders: eleven characters against ten and twelve, a leading 0, and the shortest texts the
// e-mail pattern takes or refuses.
TEST(FeedbackContactTest, PhoneThenEmailPatternWithTheirLooseDots) {
  struct Case {
    const char* text;
    QVContactKind kind;
  };
  const Case cases[] = {
      {"13812345678", QVContactKind::Phone},
      {"_0123456789", QVContactKind::Phone},       // the first character may be "_", "." or "-"
      {"1381234567", QVContactKind::None},         // ten digits
      {"03812345678", QVContactKind::None},        // starts with 0
      {"138123456789", QVContactKind::None},       // twelve
      {"reader@mail.example.cn", QVContactKind::Email},
      {"first.last-x@mail-srv.cn", QVContactKind::Email},
      {"abc@def", QVContactKind::Email},           // no dot: the unescaped dot takes a letter
      {"ab@cd", QVContactKind::None},              // too short even so
      {"@mail.cn", QVContactKind::None},
      {"reader@mail.cn ", QVContactKind::None},    // anchored at both ends
      {"", QVContactKind::None},
  };
  for (const Case& c : cases) {
    // Starts as true, the opposite of what is expected, so the check below passes only if
    // classifyContact writes false itself.
    bool timedOut = true;
    EXPECT_EQ(qv_feedback::classifyContact(c.text, &timedOut), c.kind) << c.text;
    EXPECT_FALSE(timedOut) << c.text;
  }
}

// The trailing "!" makes the match fail at the very end, which sends the pattern back through the
// many ways of splitting the run of letters before it. The answer is None, as for an ordinary
// mismatch, and the flag alone tells the two apart.
TEST(FeedbackContactTest, TheBacktrackingTextRunsOutOfTimeAndIsNoContact) {
  for (const std::string& text : {"a@" + std::string(40, 'a') + "!", "a@" + std::string(400, 'b') + "!"}) {
    // Starts as false here, so that a true afterwards can only have come from the call. The texts
    // are 43 and 403 characters long, which is the size printed on a failure.
    bool timedOut = false;
    EXPECT_EQ(qv_feedback::classifyContact(text, &timedOut), QVContactKind::None);
    EXPECT_TRUE(timedOut) << text.size();
  }
}

// Lengths count UTF-16 units. With 499 letters and a pair (501 units) a cut at 500 would fall
// between the halves, so the result is 499. With 498 letters the pair ends exactly at 500 and
// stays, and just the "b" goes. A text below the limit comes back at its own length.
TEST(FeedbackContactTest, TheCutKeepsSurrogatePairsWhole) {
  const pf::String emoji("\xF0\x9F\x93\x96");  // two UTF-16 units
  struct Case {
    pf::String text;
    size_t expected;
  };
  for (const Case& c : {Case{pf::String(std::string(499, 'a')) + emoji, 499},
                        Case{pf::String(std::string(498, 'a')) + emoji + "b", 500},
                        Case{pf::String(std::string(500, 'a')) + "b", 500},
                        Case{pf::String("short"), 5}}) {
    const pf::String cut = qv_feedback::cutToLength(c.text, 500);
    EXPECT_EQ(cut.length(), c.expected);
    // The length alone would not show a replaced or damaged last character. Being a prefix of the
    // input proves that the cut took units off the end and nothing else.
    EXPECT_TRUE(c.text.hasPrefix(cut.utf8()));
  }
}

// Shared steps for the form's tests. The helpers act on the real controls of a form pushed on the
// personal tab, and the requests they cause pile up over a whole test, so a test that sends more
// than once must count them or take the last one.
class SuggestionTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Must run before open(), which asks for the form by its class name as a string.
    registerPersonalClasses();
  }
  void TearDown() override {
    // The keyboard test changes the screen to 480 points high and may stop early on a failed
    // assertion, so the size is put back here and not at the end of that test.
    pf::Screen::setMainScreen({320, 568}, 2);
    ShellTest::TearDown();
  }
  // An ASSERT cannot be used in a function that returns a value, so a failed push is recorded here
  // and the null reference goes back. That is why the callers check the form again before using
  // it.
  pf::Ref<Form> open() {
    auto form = pushScreen<Form>("QVSuggestionViewController");
    EXPECT_TRUE(form);
    return form;
  }
  // Puts the text view into editing by a tap, which also takes the placeholder away. A failed
  // ASSERT here leaves just this helper and not the calling test.
  void editText(Form& form) {
    tapView(*form.iMainTextView());
    advance(0.5);
    ASSERT_TRUE(form.iMainTextView()->isFirstResponder());
  }
  // The text as the user left it, without the keyboard.
  void setText(Form& form, const pf::String& text) {
    // Editing must begin first, otherwise the new text would be set over the placeholder state.
    // textViewDidChange is then called by hand so that the counter and the button follow. This way
    // does not apply the 500-unit cut, which lets the limit test set up a text of 501 units.
    // Nothing ends the edit, so the text view is still first responder afterwards.
    editText(form);
    form.iMainTextView()->setText(text);
    form.textViewDidChange(*form.iMainTextView());
  }
  // Sends the event straight to the button's targets, whatever the button's state. The tests use
  // this to reach the form's own checks while submit is disabled.
  void submit(Form& form) {
    form.iSubmitButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  }
  std::string counter(const Form& form) { return form.iWordNumLabel()->text().utf8(); }
  static std::string param(const pf::testing::RecordedRequest& request, const char* name) {
    return request.formValue(name).value_or("<none>");
  }
  // The wait ends as soon as one request is on record. In a test that sends several times it is
  // therefore settle() that gives the new one time to arrive, and back() picks the latest. The
  // reply has to be scripted before the call.
  pf::testing::RecordedRequest sendAndWait(Form& form) {
    submit(form);
    EXPECT_TRUE(runUntil([&] { return !requestsWithAction(kFeedback).empty(); })) << failureContext();
    settle();
    return requestsWithAction(kFeedback).back();
  }
};

// The placeholder is real text in the text view, so the form has to tell it from typed text: it
// counts as 0 units, keeps submit off, goes when editing starts and returns when an edit ends
// empty.
TEST_F(SuggestionTest, PlaceholderComesAndGoesWithEditing) {
  auto form = open();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->iMainTextView()->text(), pf::String(Form::kPlaceholder));
  EXPECT_EQ(counter(*form), "0/500");
  EXPECT_FALSE(form->isSubmitEnabled());

  editText(*form);
  EXPECT_TRUE(form->iMainTextView()->text().isEmpty());
  typeText("好书");
  // Two Chinese characters are two UTF-16 units, though six bytes in UTF-8, so the counter does
  // not count bytes.
  EXPECT_EQ(counter(*form), "2/500");
  EXPECT_TRUE(form->isSubmitEnabled());

  // The contact field, then back to the text: what was typed stays.
  tapView(*form->iTextField());
  // Moving to the contact field ends the text's edit. With text present that must neither bring
  // the placeholder in nor let the next edit clear what was typed.
  advance(0.5);
  tapView(*form->iMainTextView());
  advance(0.5);
  EXPECT_EQ(form->iMainTextView()->text(), pf::String("好书"));
  EXPECT_TRUE(form->isSubmitEnabled());

  // Deleting everything and leaving brings the placeholder back.
  form->iMainTextView()->setText("");
  form->textViewDidChange(*form->iMainTextView());
  // The placeholder comes back when the edit ends, not when the text becomes empty, so the first
  // responder has to be given up before the check.
  form->iMainTextView()->resignFirstResponder();
  advance(0.5);
  EXPECT_EQ(form->iMainTextView()->text(), pf::String(Form::kPlaceholder));
  EXPECT_EQ(counter(*form), "0/500");
}

// Walks through the ways blanks can reach the button: typed line breaks, typed spaces, an edit
// that ends on blanks, and a tap on the page. The last one does enable submit, and the check made
// on submitting is then what stops the request.
TEST_F(SuggestionTest, BlanksAndLineBreaksDoNotEnableSubmitWhileTyping) {
  auto form = open();
  ASSERT_TRUE(form);
  editText(*form);
  typeText("\n\n");
  EXPECT_FALSE(form->isSubmitEnabled());
  typeText("  ");
  EXPECT_FALSE(form->isSubmitEnabled());
  form->iMainTextView()->setText("   ");
  form->textViewDidChange(*form->iMainTextView());
  form->iMainTextView()->resignFirstResponder();
  advance(0.5);
  EXPECT_FALSE(form->isSubmitEnabled()) << "ending the edit trims";

  // A tap on the page while the contact is edited does not trim: the button
  // comes on, and submitting tells of the blanks.
  tapView(*form->iTextField());
  advance(0.5);
  // A point halfway across the 320-point screen, used as a tap on the page itself. The check below
  // that the contact field lost focus shows the tap was taken.
  tap(pf::Point{160, 420});
  advance(0.5);
  EXPECT_FALSE(form->iTextField()->isFirstResponder());
  EXPECT_TRUE(form->isSubmitEnabled());
  submit(*form);
  EXPECT_TRUE(findLabel(Form::kBlankTip));
  EXPECT_TRUE(requestsWithAction(kFeedback).empty());
}

// The cut depends on how the text arrives. Typing at the limit is refused, a paste is let in and
// then cut, and an insertion that starts below the limit may overshoot until the next one.
TEST_F(SuggestionTest, TheLimitRefusesTypingAndCutsPastesAndLongInserts) {
  auto form = open();
  ASSERT_TRUE(form);
  // 500 already: typing is refused, the counter stays full.
  setText(*form, pf::String(std::string(500, 'a')));
  EXPECT_EQ(counter(*form), "500/500");
  typeText("b");
  EXPECT_EQ(form->iMainTextView()->text().length(), 500u);
  // The length would also be 500 if the "b" had pushed out another letter, so the last character
  // is checked too.
  EXPECT_FALSE(form->iMainTextView()->text().hasSuffix("b"));

  // 30 pasted into 490: all of it goes in, then the text is cut to 500.
  setText(*form, pf::String(std::string(490, 'a')));
  pasteboard()->setString(std::string(30, 'p'));
  // Runs the text view's own paste action: 490 + 30 makes 520, which is cut to 500. settle() comes
  // before the checks to let the cut take place.
  form->iMainTextView()->performAction_withSender(pf::ui::Action(pf::ui::kPasteAction), nullptr);
  settle();
  EXPECT_EQ(form->iMainTextView()->text().length(), 500u);
  EXPECT_EQ(counter(*form), "500/500");

  // Several at once into 499 go in whole; the next insertion cuts back.
  setText(*form, pf::String(std::string(499, 'a')));
  // Starts one unit below the limit, so the insertion is accepted as a whole: 499 + 3 = 502. The
  // counter is capped and reads 500/500 although the text is longer.
  form->iMainTextView()->insertText("xyz");
  EXPECT_EQ(form->iMainTextView()->text().length(), 502u);
  EXPECT_EQ(counter(*form), "500/500");
  form->iMainTextView()->insertText("q");
  EXPECT_EQ(form->iMainTextView()->text().length(), 500u);
  EXPECT_EQ(counter(*form), "500/500");

  // A cut through a pair keeps the pair out whole.
  setText(*form, pf::String(std::string(499, 'a')) + "\xF0\x9F\x93\x96");
  // The text is 499 letters and a pair, 501 units, so this insertion triggers the cut. Unit 500 is
  // the first half of the pair, and the result is 499 and not 500.
  form->iMainTextView()->insertText("q");
  EXPECT_EQ(form->iMainTextView()->text().length(), 499u);
}

// The contact goes out as mobile or as email by its kind, and a contact that is neither is sent
// with both fields empty instead of stopping the feedback. The last row is such a text by way of
// the pattern's time limit.
TEST_F(SuggestionTest, SubmissionSendsTheFieldsByTheContactKind) {
  // The account has to be in place before the form opens, because the contact field is filled from
  // its e-mail at that point.
  QVGlobal::setIsLogin(true);
  QVGlobal::setToken(std::string("t-1"));
  QVGlobal::setCustEmail(std::string("reader@mail.example.cn"));
  QVGlobal::setCustId(std::string("8801"));
  struct Case {
    const char* contact;
    const char* mobile;
    const char* email;
  };
  const Case cases[] = {{nullptr, "", "reader@mail.example.cn"},  // the account's e-mail as it starts
                        {"13812345678", "13812345678", ""},
                        {"0381234567", "", ""},
                        {"a@bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb!", "", ""}};
  // The row without a contact comes first, while no earlier round can have left a draft whose
  // contact would replace the account's e-mail.
  for (const Case& c : cases) {
    // Code 1 is a refusal. It keeps the form and its text in place, so the flags, the tip and the
    // button can be checked after the reply.
    replyJSON(kFeedback, pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 1}, {"message", "x"}}}}));
    auto form = open();
    ASSERT_TRUE(form);
    if (c.contact) form->iTextField()->setText(c.contact);
    setText(*form, "  内容\n ");
    const auto sent = sendAndWait(*form);
    EXPECT_EQ(param(sent, "content"), "  内容\n ") << "sent as typed";
    EXPECT_EQ(param(sent, "type"), "1");
    EXPECT_EQ(param(sent, "custId"), "8801");
    EXPECT_EQ(param(sent, "mobile"), c.mobile) << (c.contact ? c.contact : "account");
    EXPECT_EQ(param(sent, "email"), c.email) << (c.contact ? c.contact : "account");
    // The two flags must agree with the fields sent: an empty expected value stands for a flag
    // that is off, and for the last two rows both are off.
    EXPECT_EQ(form->isPhone(), std::string(c.mobile).size() > 0);
    EXPECT_EQ(form->isEmail(), std::string(c.email).size() > 0);
    EXPECT_TRUE(findLabel(Form::kFailedTip));
    EXPECT_TRUE(form->isSubmitEnabled()) << "enabled again after a refusal";
    EXPECT_EQ(form->iMainTextView()->text(), pf::String("  内容\n ")) << "the text stays";
    personalTab()->popViewControllerAnimated(false);
    advance(2);
  }
}

// Two refusals with different tips: the untouched placeholder counts as empty, while a text of
// spaces and a tab counts as blank. Neither may reach the server.
TEST_F(SuggestionTest, EmptyTextsAreRefusedBeforeSending) {
  auto form = open();
  ASSERT_TRUE(form);
  // The button is disabled on a fresh form, but the event is sent to it directly, so this reaches
  // the check in the handler.
  submit(*form);
  EXPECT_TRUE(findLabel(Form::kEmptyTip));
  advance(2);
  setText(*form, " \t ");
  submit(*form);
  EXPECT_TRUE(findLabel(Form::kBlankTip));
  settle();
  EXPECT_TRUE(requestsWithAction(kFeedback).empty());
}

// After a reply with code 0 the form empties itself at once but stays on top for half a second
// under the thanks.
TEST_F(SuggestionTest, SuccessThanksAndPopsHalfASecondLater) {
  QVGlobal::setIsLogin(false);
  auto form = open();
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->iTextField()->text().isEmpty()) << "logged out: no contact to start with";
  replyJSON(kFeedback, pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}}));
  setText(*form, "很好");
  sendAndWait(*form);
  ASSERT_TRUE(runUntil([&] { return findLabel(Form::kThanksTip) != nullptr; })) << failureContext();
  // The text is reset while the form is still showing, so the same feedback cannot be submitted
  // again in the time before the pop.
  EXPECT_EQ(form->iMainTextView()->text(), pf::String(Form::kPlaceholder));
  EXPECT_FALSE(form->isSubmitEnabled());
  EXPECT_EQ(personalTab()->topViewController(), form);
  // A tap on the text in between does not keep the form.
  tapView(*form->iMainTextView());
  // 0.4 seconds after the thanks the form is still there, and with 0.2 more, at 0.6, it is gone.
  // Together the two steps bracket the half second.
  advance(0.4);
  EXPECT_EQ(personalTab()->topViewController(), form);
  advance(0.2);
  EXPECT_NE(personalTab()->topViewController(), form);
}

// Round 0 drops the connection, round 1 answers with status 500 and a body that is not JSON. Both
// must end alike: failed tip, submit on again, text kept, form still on top.
TEST_F(SuggestionTest, TransportFailuresAndOtherRepliesAreToldAndKeepTheText) {
  auto form = open();
  ASSERT_TRUE(form);
  setText(*form, "内容");
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    if (i == 0) failWith(kFeedback, pf::testing::FailKind::ConnectionDropped);
    else replyStatus(kFeedback, 500, "down");
    // Requests add up across the rounds, so the count taken before submitting is what shows that a
    // new one went out.
    const size_t before = requestsWithAction(kFeedback).size();
    submit(*form);
    // Checked straight after the tap with no time passed: the button has to go off in the handler
    // itself, or a second tap could send the text twice.
    EXPECT_FALSE(form->isSubmitEnabled()) << "off while the request runs";
    EXPECT_TRUE(runUntil([&] { return requestsWithAction(kFeedback).size() > before; }));
    ASSERT_TRUE(runUntil([&] { return form->isSubmitEnabled(); })) << failureContext();
    EXPECT_TRUE(findLabel(Form::kFailedTip)) << "a feedback that did not go says so";
    EXPECT_FALSE(findLabel(Form::kThanksTip));
    EXPECT_EQ(form->iMainTextView()->text(), pf::String("内容"));
    EXPECT_EQ(personalTab()->topViewController(), form);
    ids.push_back(param(requestsWithAction(kFeedback).back(), "clientRequestId"));
    settle();
    advance(2);
  }
  // The same text tried again is the same feedback: the server may have
  // kept the first try and must not keep the second as another one.
  EXPECT_FALSE(ids[0].empty());
  // Both failed tries carry the same clientRequestId, and the check above rules out that they
  // match merely by being empty.
  EXPECT_EQ(ids[0], ids[1]);
  setText(*form, "别的内容");
  const size_t before = requestsWithAction(kFeedback).size();
  submit(*form);
  ASSERT_TRUE(runUntil([&] { return requestsWithAction(kFeedback).size() > before; }));
  settle();
  EXPECT_NE(param(requestsWithAction(kFeedback).back(), "clientRequestId"), ids[0])
      << "a changed text is a new feedback";
}

// Goes through the three answers to the leave question in turn: stay changes nothing, keep pops
// the form and stores text and contact, discard pops it and drops the draft.
TEST_F(SuggestionTest, BackAsksAboutTheTextAndTheDraftComesBack) {
  auto form = open();
  ASSERT_TRUE(form);
  setText(*form, "草稿内容");
  form->iTextField()->setText("a@b.com");

  // Stay, then keep: the form goes and the text is on disk, not only in
  // memory a kill would take.
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  advance(0.5);
  ASSERT_FALSE(alerts().empty()) << failureContext();
  EXPECT_EQ(alerts().front().message, pf::String(Form::kLeaveMessage));
  ASSERT_TRUE(tapAlertButton(pf::String(Form::kLeaveStay)));
  advance(0.5);
  EXPECT_EQ(personalTab()->topViewController(), form);
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  advance(0.5);
  ASSERT_TRUE(tapAlertButton(pf::String(Form::kLeaveKeep)));
  advance(1);
  EXPECT_NE(personalTab()->topViewController(), form);
  // Reads the defaults file itself and not the defaults object, which could answer from memory
  // without anything having been written.
  const pf::Value onDisk = pf::plist::readFile(pf::UserDefaults::standardUserDefaults()->filePath());
  EXPECT_EQ(pf::valueForKeyPath(onDisk, std::string(Form::kDraftKey) + ".content").description(), "草稿内容");

  auto again = open();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->iMainTextView()->text(), pf::String("草稿内容"));
  EXPECT_EQ(again->iTextField()->text(), pf::String("a@b.com"));
  // The restored text has to pass through the counter and the button as typed text does: four
  // characters, submit on.
  EXPECT_EQ(counter(*again), "4/500");
  EXPECT_TRUE(again->isSubmitEnabled());

  // Thrown away: the next opening starts empty.
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  advance(0.5);
  ASSERT_TRUE(tapAlertButton(pf::String(Form::kLeaveDiscard)));
  advance(1);
  auto empty = open();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->iMainTextView()->text(), pf::String(Form::kPlaceholder));
  EXPECT_FALSE(empty->isSubmitEnabled());
  // With nothing typed, back asks nothing.
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  advance(1);
  EXPECT_TRUE(alerts().empty());
  EXPECT_NE(personalTab()->topViewController(), empty);
}

// Leaving during a send does not cancel it. The reply is held back until the form is gone and then
// released, once with a refusal and once with a success, and each outcome must reach the user
// without the form.
TEST_F(SuggestionTest, ASendOutlivesTheFormAndItsOutcomeIsToldAfterLeaving) {
  // The outcome may be shown as a label or as an alert, so either one counts.
  const auto told = [&](const char* tip) {
    if (findLabel(tip)) return true;
    for (const auto& alert : alerts()) {
      if (alert.message == pf::String(tip)) return true;
    }
    return false;
  };
  // Refused after the form was left: told so, and the text waits in the
  // draft with the id it went with.
  // Held until the form is left.
  server().replyToAction(kFeedback, lateJSON(R"({"status":{"code":1}})", kHeldReplySeconds));
  auto form = open();
  ASSERT_TRUE(form);
  setText(*form, "内容");
  submit(*form);
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction(kFeedback).empty(); }));
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  advance(0.5);
  EXPECT_TRUE(alerts().empty()) << "a send under way asks nothing";
  EXPECT_NE(personalTab()->topViewController(), form);
  // Must come after the form has left the stack. Released earlier, the reply would meet the open
  // form and take the ordinary path.
  server().releaseDelays();
  ASSERT_TRUE(runUntil([&] { return told(Form::kFailedAfterLeavingTip); }, 6)) << failureContext();
  // Kept to compare with the retry from a newly opened form. A match there means the id was stored
  // with the draft and not just held by the first form.
  const std::string firstId = param(requestsWithAction(kFeedback).back(), "clientRequestId");
  settle();
  advance(3);

  // Taken after the form was left (the bookstore stalled, the user gave up
  // waiting): told so, and the draft is gone.
  server().replyToAction(kFeedback, lateJSON(R"({"status":{"code":0}})", kHeldReplySeconds));
  form = open();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->iMainTextView()->text(), pf::String("内容"));
  submit(*form);
  ASSERT_TRUE(runUntil([&] { return requestsWithAction(kFeedback).size() == 2; }));
  EXPECT_EQ(param(requestsWithAction(kFeedback).back(), "clientRequestId"), firstId)
      << "the same feedback tried again";
  // Pops directly, without the back button, so the outcome must also be told when the form goes by
  // a way other than its own leave handling.
  personalTab()->popViewControllerAnimated(false);
  server().releaseDelays();
  ASSERT_TRUE(runUntil([&] { return told(Form::kSentAfterLeavingTip); }, 6)) << failureContext();
  settle();
  EXPECT_EQ(requestsWithAction(kFeedback).size(), 2u) << "never sent again by leaving";
  advance(3);
  auto again = open();
  ASSERT_TRUE(again);
  // The accepted send removed the draft although the form that sent it was already left, so the
  // next one opens on the placeholder.
  EXPECT_EQ(again->iMainTextView()->text(), pf::String(Form::kPlaceholder));
}

// The form is popped without the leave question, which still keeps the draft. The second account
// must see nothing of it, and opening and closing an empty form there must not wipe the first
// account's text.
TEST_F(SuggestionTest, ADraftIsTheAccountsItWasTypedFor) {
  QVGlobal::setCustId("1001");
  auto form = open();
  ASSERT_TRUE(form);
  setText(*form, "一号的意见");
  personalTab()->popViewControllerAnimated(false);
  advance(1);
  QVGlobal::setCustId("2002");
  auto other = open();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->iMainTextView()->text(), pf::String(Form::kPlaceholder));
  personalTab()->popViewControllerAnimated(false);
  advance(1);
  QVGlobal::setCustId("1001");
  auto mine = open();
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->iMainTextView()->text(), pf::String("一号的意见"));
}

// The shift of kKeyboardShift applies at a height of 480 and is 0 at 568. Positions are compared
// with the top measured before editing, so the test does not depend on the layout's own numbers.
TEST_F(SuggestionTest, TheFormMovesForTheKeyboardOnlyOnTheSmallerScreen) {
  for (const double height : {480.0, 568.0}) {
    ASSERT_TRUE(pf::Screen::setMainScreen({320, height}, 2));
    auto form = open();
    ASSERT_TRUE(form);
    const double top = form->iBgView()->frame().minY();
    const double shift = height == 480 ? Form::kKeyboardShift : 0;
    tapView(*form->iTextField());
    advance(1);
    EXPECT_EQ(form->iBgView()->frame().minY(), top - shift) << height;
    // On to the text (its top is under the bar now): the keyboard stays.
    form->iMainTextView()->becomeFirstResponder();
    advance(1);
    // Changing from one field to the other must not shift the form a second time, so the expected
    // position is the same as after the first tap.
    EXPECT_EQ(form->iBgView()->frame().minY(), top - shift) << height;
    form->iMainTextView()->resignFirstResponder();
    advance(1);
    // Ending the edit brings the form back exactly to where it began; a rest left over would add
    // up with each edit.
    EXPECT_EQ(form->iBgView()->frame().minY(), top) << height;
    EXPECT_EQ(form->iCustomView()->frame().height(), height > 480 ? 155 : 125);
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
}

// A tap on a service line does two things: it opens a tel: URL and adds one click record. The URLs
// are compared in the order of the taps.
TEST_F(SuggestionTest, ServiceLinesCallTheirNumbersAndRecordTheTap) {
  auto form = open();
  ASSERT_TRUE(form);
  auto first = form->iBgView()->viewWithTag(Form::kFirstLineTag);
  auto second = form->iBgView()->viewWithTag(Form::kSecondLineTag);
  ASSERT_TRUE(first && second);
  tapView(*first);
  tapView(*second);
  advance(0.5);
  EXPECT_EQ(openedURLs(), (std::vector<std::string>{std::string("tel:") + Form::kServicePhone1,
                                                    std::string("tel:") + Form::kServicePhone2}));
  const auto clicks = QVNavigation::getAllClickRecords();
  ASSERT_EQ(clicks.size(), 2u);
  for (const auto& click : clicks) {
    // The record's content is JSON text and is parsed before its fields are read.
    auto parsed = pf::jsonParse(click->QVClickContent().utf8());
    ASSERT_TRUE(parsed && parsed->dictionary());
    EXPECT_EQ(parsed->dictionary()->get("action").description(), "customServicePhone");
    const std::string time = parsed->dictionary()->get("operateTime").description();
    EXPECT_FALSE(time.empty());
    // operateTime must be made of digits alone, and the check before it is needed because an empty
    // string would pass this one.
    EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << time;
  }
  EXPECT_TRUE(findLabel(pf::String("  ") + Form::kServicePhone1));
  EXPECT_TRUE(findLabel(pf::String("QQ群：") + Form::kServiceQQGroup));
}

}  // namespace
