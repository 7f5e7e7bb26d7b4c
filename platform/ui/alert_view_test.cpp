/*
 * Runs alerts and action sheets through a UI test fixture and compares what the delegate hears,
 * what the queue holds and where the boxes lie. A Recorder turns delegate calls into strings, and
 * tests compare whole lists, so a missing, extra or misplaced call fails. Time moves only when a
 * test calls advance: what is checked before it came synchronously, what is checked after it may
 * have waited for a fade. Tests clear the list midway so that only the calls of the next step
 * count. The last test uses the same fixture for navigation bar buttons.
 */
#include "platform/ui/alert_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/ui_test.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"

namespace pf::ui {
namespace {

using Calls = std::vector<std::string>;

// Writes every call as "<alert title> <call>[ index]".
struct Recorder : AlertViewDelegate, ActionSheetDelegate {
  Calls calls;
  // The default -2 means a call without an index. It cannot be -1, which the prompts use for a
  // button that is not there.
  void add(const String& who, const std::string& what, int64_t index = -2) {
    std::string call = who.utf8();
    call.append(1, ' ').append(what);
    if (index != -2) call.append(1, ' ').append(std::to_string(index));
    calls.push_back(std::move(call));
  }
  void alertView_clickedButtonAtIndex(AlertView& a, int64_t i) override { add(a.title(), "clicked", i); }
  void willPresentAlertView(AlertView& a) override { add(a.title(), "willPresent"); }
  void didPresentAlertView(AlertView& a) override { add(a.title(), "didPresent"); }
  void alertView_willDismissWithButtonIndex(AlertView& a, int64_t i) override {
    add(a.title(), "willDismiss", i);
  }
  void alertView_didDismissWithButtonIndex(AlertView& a, int64_t i) override {
    add(a.title(), "didDismiss", i);
  }
  // For sheets only clicked and didDismiss are recorded; the other sheet calls keep their empty
  // defaults, so the lists expected of a sheet are shorter than those of an alert.
  void actionSheet_clickedButtonAtIndex(ActionSheet& s, int64_t i) override { add(s.title(), "clicked", i); }
  void actionSheet_didDismissWithButtonIndex(ActionSheet& s, int64_t i) override {
    add(s.title(), "didDismiss", i);
  }
};

class AlertTest : public testing::UiTest {
 protected:
  // Prompts take their delegate as Weak, so this shared pointer keeps the recorder alive for the
  // whole test.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(AlertTest, TheCancelButtonComesFirstAndTheOthersFollowInOrder) {
  struct Case {
    const char* cancel;
    std::vector<String> others;
    std::vector<String> added;
    std::vector<String> buttons;
    int64_t cancelIndex;
    int64_t firstOther;
  };
  // Each row gives the titles passed in, the titles added later, and the expected order with the
  // cancel index and the first other index, -1 standing for none.
  const std::vector<Case> table = {
      {"取消", {"确定"}, {}, {"取消", "确定"}, 0, 1},
      {"取消", {"A", "B"}, {"C"}, {"取消", "A", "B", "C"}, 0, 1},
      {"", {"A", "B"}, {}, {"A", "B"}, -1, 0},
      {"", {}, {"Only"}, {"Only"}, -1, 0},
      {"Close", {}, {}, {"Close"}, 0, -1},
  };
  for (const auto& row : table) {
    // Rows are named by their first expected button, so every row needs at least one.
    SCOPED_TRACE(row.buttons.front().utf8());
    auto alert = AlertView::alert("T", "M", recorder, row.cancel, row.others);
    for (size_t i = 0; i < row.added.size(); ++i) {
      // The new index is the number of buttons already there. In the second row C gets 2 others +
      // 0 added before it + 1 for the cancel button = 3.
      EXPECT_EQ(alert->addButtonWithTitle(row.added[i]),
                static_cast<int64_t>(row.others.size() + i + (*row.cancel ? 1 : 0)));
    }
    EXPECT_EQ(alert->buttonTitles(), row.buttons);
    EXPECT_EQ(alert->cancelButtonIndex(), row.cancelIndex);
    EXPECT_EQ(alert->firstOtherButtonIndex(), row.firstOther);
    // The tag of each button view equals its index, also for buttons added after the alert was
    // made.
    for (size_t i = 0; i < alert->buttons().size(); ++i) {
      EXPECT_EQ(alert->buttons()[i]->tag(), static_cast<int64_t>(i));
    }
  }
}

TEST_F(AlertTest, ATapCallsClickedAndWillDismissAtOnceAndDidDismissAfterTheFade) {
  auto alert = AlertView::alert("Sync", "Use mobile data?", recorder, "不使用", {"使用"});
  alert->show();
  // No time has passed yet, so willPresent must have come from within show itself.
  EXPECT_EQ(recorder->calls, Calls{"Sync willPresent"});
  advance(ModalPrompt::kFadeDuration);
  EXPECT_EQ(recorder->calls, (Calls{"Sync willPresent", "Sync didPresent"}));
  recorder->calls.clear();
  ASSERT_TRUE(tapAlertButton("使用"));
  EXPECT_EQ(recorder->calls, (Calls{"Sync clicked 1", "Sync willDismiss 1"}));
  // While the box fades out the alert still counts as visible; that ends together with didDismiss.
  EXPECT_TRUE(alert->isVisible());
  advance(ModalPrompt::kFadeDuration);
  EXPECT_EQ(recorder->calls, (Calls{"Sync clicked 1", "Sync willDismiss 1", "Sync didDismiss 1"}));
  EXPECT_FALSE(alert->isVisible());
  EXPECT_TRUE(alerts().empty());
  // The alert window goes and the app's window is key again.
  EXPECT_EQ(ModalPrompt::alertWindow(), nullptr);
  EXPECT_EQ(keyWindow(), window());
}

TEST_F(AlertTest, DismissingFromCodeSkipsClicked) {
  auto alert = AlertView::alert("Progress", "", recorder, "取消", {});
  alert->show();
  // One second is well past the 0.2 s fade, so both present calls are in before the list is
  // cleared.
  advance(1);
  recorder->calls.clear();
  // Without animation didDismiss has no fade to wait for, so both calls arrive before this one
  // returns.
  alert->dismissWithClickedButtonIndex_animated(0, false);
  EXPECT_EQ(recorder->calls, (Calls{"Progress willDismiss 0", "Progress didDismiss 0"}));
  alert->dismissWithClickedButtonIndex_animated(0, false);  // once only
  EXPECT_EQ(recorder->calls.size(), 2u);
}

TEST_F(AlertTest, ASecondAlertWaitsForTheFirst) {
  auto first = AlertView::alert("First", "one", recorder, "OK", {});
  auto second = AlertView::alert("Second", "two", recorder, "Cancel", {"Go"});
  first->show();
  second->show();
  second->show();  // shown twice is still one
  auto list = alerts();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].title, String("First"));
  EXPECT_TRUE(list[0].shown);
  EXPECT_EQ(list[1].message, String("two"));
  EXPECT_EQ(list[1].buttons, (std::vector<String>{"Cancel", "Go"}));
  EXPECT_FALSE(list[1].shown);
  // A waiting alert is in the queue but not yet in any window.
  EXPECT_EQ(second->window(), nullptr);
  advance(1);
  recorder->calls.clear();
  // The typed zero picks the button by index, where other tests pass a title.
  tapAlertButton(int64_t{0});
  advance(1);
  // A single advance covers First's fade-out and Second's fade-in, 0.2 + 0.2 = 0.4 s, so Second's
  // calls appear without a further step.
  EXPECT_EQ(recorder->calls, (Calls{"First clicked 0", "First willDismiss 0", "First didDismiss 0",
                                    "Second willPresent", "Second didPresent"}));
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_TRUE(second->isVisible());
  // A waiting alert dismissed from code just leaves the queue.
  auto third = AlertView::alert("Third", "", recorder, "OK", {});
  third->show();
  recorder->calls.clear();
  third->dismissWithClickedButtonIndex_animated(0, true);
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(AlertTest, TypingIntoALoginAlert) {
  auto alert = AlertView::alert("Log in", "", recorder, "Cancel", {"Log in"});
  alert->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
  // The login style has fields 0 and 1 only, so 2 is the first index that gives null.
  EXPECT_EQ(alert->textFieldAtIndex(2), nullptr);
  ASSERT_NE(alert->textFieldAtIndex(1), nullptr);
  EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
  alert->show();
  advance(1);
  typeText("reader@quorvina.net");  // the first field edits at once
  auto password = alert->textFieldAtIndex(1);
  // The tap needs window coordinates: a point 10 in from the field's left edge at half its height,
  // converted with a null target view. It moves editing from the first field to the password.
  testing::tap(*ModalPrompt::alertWindow(),
               password->convertPoint_toView(Point{10, password->bounds().height() / 2}, nullptr));
  typeText("s3cret");
  EXPECT_EQ(alert->textFieldAtIndex(0)->text(), String("reader@quorvina.net"));
  EXPECT_EQ(password->text(), String("s3cret"));
  EXPECT_TRUE(alert->isVisible());
  tapAlertButton("Log in");
  advance(1);
  EXPECT_EQ(recorder->calls.back(), "Log in didDismiss 1");
  // Dismissing the alert must also end the editing, or the field would go on receiving typed text.
  EXPECT_FALSE(password->isFirstResponder());
}

TEST_F(AlertTest, AContentViewMakesRoomBetweenTheMessageAndTheButtons) {
  auto plain = AlertView::alert("Sync", "", recorder, "不使用", {"使用"});
  auto roomy = AlertView::alert("Sync", "", recorder, "不使用", {"使用"});
  auto box = View::viewWithFrame(makeRect(24, 0, 160, 20));
  // The first call to contentView makes the view; its height of 30 is what the box has to make
  // room for.
  roomy->contentView()->setFrame(makeRect(0, 0, AlertView::kWidth, 30));
  roomy->contentView()->addSubview(box);
  plain->show();
  advance(1);
  const double plainHeight = plain->frame().height();
  // The plain alert goes without a fade so that the next one shows at once instead of waiting in
  // the queue.
  plain->dismissWithClickedButtonIndex_animated(0, false);
  roomy->show();
  advance(1);
  // The box grows by the content's own height of 30 plus 4 of spacing.
  EXPECT_EQ(roomy->frame().height(), plainHeight + 30 + 4);
  // The frames compared below are set by layout, so pending layout is done first.
  window()->layoutIfNeeded();
  ModalPrompt::alertWindow()->layoutIfNeeded();
  // The box sits above the buttons.
  EXPECT_LT(box->convertRect_toView(box->bounds(), nullptr).maxY(),
            roomy->buttons()[0]->convertRect_toView(roomy->buttons()[0]->bounds(), nullptr).minY());
}

// Long server texts (version notes, push alerts) must never push the
// buttons off the screen: the box keeps within the screen, the texts
// scroll, and a tap on each button still answers.
TEST_F(AlertTest, LongMessagesScrollAndKeepTheButtonsOnScreenAndAnswering) {
  struct Case {
    const char* name;
    size_t titleLength;
    size_t messageLength;
    std::vector<String> others;
    AlertViewStyle style;
  };
  const Case cases[] = {
      {"a short note stays whole", 2, 40, {"稍后更新"}, AlertViewStyle::Default},
      {"400 characters", 2, 400, {"稍后更新"}, AlertViewStyle::Default},
      {"5,000 characters", 2, 5000, {"稍后更新"}, AlertViewStyle::Default},
      {"2,000,000 characters, set only in part", 2, 2000000, {"稍后更新"}, AlertViewStyle::Default},
      {"a long title and three buttons", 3000, 3000, {"稍后更新", "跳过"}, AlertViewStyle::Default},
      {"above the keyboard with a field", 2, 5000, {"稍后更新"}, AlertViewStyle::PlainTextInput},
  };
  const Rect screen = window()->bounds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string message;
    // Every 40th character is a line break; the others cycle through the 11 characters of the
    // literal, and i % 11 never reaches its closing null.
    for (size_t i = 0; i < c.messageLength; ++i) message += (i % 40 == 39) ? u'\n' : u"新版本更新说明 abc"[i % 11];
    const String title = String::fromUtf16(std::u16string(c.titleLength, u'升'));
    // All cases share one recorder, so calls of the case before are dropped.
    recorder->calls.clear();
    auto alert = AlertView::alert(title, String::fromUtf16(message), recorder, "立即更新", c.others);
    alert->setAlertViewStyle(c.style);
    alert->show();
    advance(1);
    ModalPrompt::alertWindow()->layoutIfNeeded();
    // The alert keeps the whole message, even when its label is given only a part.
    EXPECT_EQ(alert->message().length(), c.messageLength);

    const Rect box = alert->convertRect_toView(alert->bounds(), nullptr);
    // A style with a field brings up the keyboard, so the box has to fit in the height above it.
    const double room = c.style == AlertViewStyle::Default ? screen.height() : screen.height() - Keyboard::kHeight;
    EXPECT_GE(box.minY(), 0);
    EXPECT_LE(box.maxY(), room + 1e-6);
    for (const auto& button : alert->buttons()) {
      const Rect r = button->convertRect_toView(button->bounds(), nullptr);
      EXPECT_GE(r.minY(), box.minY() - 1e-6) << button->currentTitle().utf8();
      EXPECT_LE(r.maxY(), box.maxY() + 1e-6) << button->currentTitle().utf8();
      EXPECT_GT(r.height(), 0);
    }
    // The texts take what is left and scroll when they need more.
    Ref<ScrollView> texts;
    for (const auto& sub : alert->subviews()) {
      // AlertView has no accessor for the view that scrolls its texts, so it is found by class
      // name.
      if (sub->className() == "AlertTextScrollView") texts = std::dynamic_pointer_cast<ScrollView>(sub);
    }
    ASSERT_NE(texts, nullptr);
    // The 40 and 400 character messages must fit without scrolling; from 5,000 characters, or with
    // the long title, they must scroll.
    const bool long_ = c.messageLength >= 5000 || c.titleLength >= 3000;
    EXPECT_EQ(texts->isScrollEnabled(), long_);
    if (long_) {
      EXPECT_GT(texts->contentSize().height, texts->frame().height());
      EXPECT_GT(texts->frame().height(), 24);
    } else {
      EXPECT_NEAR(texts->contentSize().height, texts->frame().height(), 1);
    }
    // What is set of the message is bounded, whatever arrives.
    size_t longest = 0;
    for (const auto& sub : texts->subviews()) {
      if (auto label = std::dynamic_pointer_cast<Label>(sub)) longest = std::max(longest, label->text().length());
    }
    // 10,000 characters of the message plus one for the ellipsis.
    constexpr size_t kSetAtMost = 10001;  // with the ellipsis
    // With 2,000,000 characters the label must hold at least 10,000; with 40 it must hold all 40.
    EXPECT_GE(longest, std::min(c.messageLength, kSetAtMost - 1));
    // The title's label is measured too, so the bound is the larger of both: max(3000, 10001) =
    // 10001 for the long title.
    EXPECT_LE(longest, std::max(c.titleLength, kSetAtMost));

    // The last button answers a real tap.
    ASSERT_TRUE(tapAlertButton(c.others.back()));
    // The wait also empties the queue, so the alert of the next case does not have to wait behind
    // this one.
    advance(1);
    EXPECT_FALSE(alert->isVisible());
    ASSERT_FALSE(recorder->calls.empty());
    // The cancel button has index 0, so the last button's index equals the number of others: 2 in
    // the case with two.
    EXPECT_NE(std::find(recorder->calls.begin(), recorder->calls.end(),
                        title.utf8() + " clicked " + std::to_string(c.others.size())),
              recorder->calls.end());
  }
}

TEST_F(AlertTest, ActionSheetsPutTheDestructiveButtonFirstAndCancelLast) {
  auto sheet = make<ActionSheet>(
      &ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles,
      "Avatar", recorder, "取消", "删除", std::vector<String>{"拍照", "从相册选择"});
  EXPECT_EQ(sheet->buttonTitles(), (std::vector<String>{"删除", "拍照", "从相册选择", "取消"}));
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
  // One destructive and two other buttons come before it, at 0, 1 and 2, so cancel has index 3.
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  sheet->showInView(window());
  advance(1);
  EXPECT_EQ(sheet->frame().maxY(), 568);
  tapAlertButton("从相册选择");
  advance(1);
  EXPECT_EQ(recorder->calls, (Calls{"Avatar clicked 2", "Avatar didDismiss 2"}));
  // A tap on the dimmed screen counts as the cancel button.
  recorder->calls.clear();
  auto again = make<ActionSheet>(
      &ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles,
      "Again", recorder, "取消", "", std::vector<String>{"拍照"});
  again->showInView(nullptr);
  advance(1);
  // This point lies above the sheet, on the dimmed part of the screen.
  testing::tap(*ModalPrompt::alertWindow(), Point{160, 100});
  advance(1);
  EXPECT_EQ(recorder->calls, (Calls{"Again clicked 1", "Again didDismiss 1"}));
}

TEST_F(AlertTest, TapBarButtonHitsTheBarsButtons) {
  struct Target : Object {
    int taps = 0;
    void tapped() { ++taps; }
  };
  auto target = make<Target>();
  auto root = make<ViewController>(), detail = make<ViewController>();
  root->setTitle("书架");
  detail->navigationItem()->setRightBarButtonItem(
      BarButtonItem::itemWithTitle("推荐", target, Action(&Target::tapped)));
  auto nav = NavigationController::withRoot(root);
  window()->setRootViewController(nav);
  // Pushed without animation, so the detail's bar items can be tapped right after layout.
  nav->pushViewController_animated(detail, false);
  window()->layoutIfNeeded();
  EXPECT_TRUE(tapBarButton(testing::BarSide::Right, 0));
  EXPECT_EQ(target->taps, 1);
  EXPECT_TRUE(tapBarButton(testing::BarSide::Left, 0));  // the back button
  // The pop is animated, so the controller count is checked only after the transition.
  advance(kTransitionDuration);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace pf::ui
