/*
 * Exercises text fields together with the keyboard, the pasteboard and the edit menu. Input goes
 * in through the fixture's helpers (taps, typed text, compositions, menu picks), and the checks
 * read back the field's text, the posted notifications and the frames. The fixture records
 * notifications as they come, so tests that count them clear the record just before the step of
 * interest. Keyboard slides are stepped with advance(), which lets a test look at the middle of
 * one. A last test saves a picture for a person to judge.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/notification_center.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/text_field.h"

namespace pf::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Refuses any change that would make the text longer than `limit`, and
// writes down what it was asked.
class Limiter : public Object, public TextFieldDelegate {
 public:
  std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(
      TextField& field, TextRange range, const String& replacement) override {
    ++asked;
    // The subtraction comes first and cannot wrap, because the range lies inside the text. At 10
    // units one more typed gives 11 and is refused, while a delete gives 10 - 1 + 0 = 9 and
    // passes.
    return field.text().length() - range.length + replacement.length() <= limit;
  }
  std::optional<bool> textFieldShouldReturn(TextField& field) override {
    ++returns;
    // Gives up the focus from inside the question, so the code handling the return key has to cope
    // with a field that stopped editing before the answer came back.
    field.resignFirstResponder();
    return true;
  }
  std::optional<bool> textFieldShouldClear(TextField&) override { return allowClear; }
  size_t limit = 10;
  int asked = 0;
  int returns = 0;
  bool allowClear = true;
};

class TextInputTest : public testing::UiTest {
 protected:
  // The field must be in the window for taps to find it. With the frame used here, (10, 100, 300,
  // 31), a tap at (100, 115) lands inside.
  Ref<TextField> field(const Rect& frame) {
    auto f = TextField::textFieldWithFrame(frame);
    f->setBorderStyle(TextBorderStyle::RoundedRect);
    window()->addSubview(f);
    return f;
  }
  // Counts in the record kept since the last clearNotifications().
  size_t count(const std::string& name) const {
    const auto names = notificationNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
  }
};

TEST_F(TextInputTest, TypingGoesThroughTheDelegateCharacterByCharacter) {
  auto f = field(makeRect(10, 100, 300, 31));
  auto limiter = make<Limiter>();
  f->setDelegate(limiter);
  tap({100, 115});
  ASSERT_TRUE(f->isFirstResponder());
  ASSERT_TRUE(f->isEditing());
  clearNotifications();
  // 17 characters make 17 questions, refused ones included. Only the first ten fit the limit, so
  // ten changes are posted.
  typeText("hello world again");
  EXPECT_EQ(f->text(), String("hello worl"));
  EXPECT_EQ(limiter->asked, 17);
  EXPECT_EQ(count(TextFieldTextDidChangeNotification), 10u);
  // Deleting is an edit too: the delegate is asked and the text shrinks.
  keyboard()->deleteBackward();
  EXPECT_EQ(f->text(), String("hello wor"));
  EXPECT_EQ(limiter->asked, 18);
  // A two-unit character is typed and deleted as one.
  limiter->limit = 20;
  // The limit had to go up first: 9 units plus the two of the emoji make 11, which a limit of 10
  // would refuse.
  typeText("😀");
  EXPECT_EQ(f->text().length(), 11u);
  keyboard()->deleteBackward();
  EXPECT_EQ(f->text(), String("hello wor"));
  // Text set by code asks nobody and tells nobody.
  clearNotifications();
  // 27 characters, more than the limit of 20, so the text could not have got in had the delegate
  // been asked.
  f->setText("a much longer text than ten");
  EXPECT_EQ(f->text(), String("a much longer text than ten"));
  EXPECT_EQ(count(TextFieldTextDidChangeNotification), 0u);
}

// What an observer of the change notification sees of an input method's
// composition: every step of it while marked, then the committed text.
TEST_F(TextInputTest, MarkedTextIsPartOfTheTextUntilTheInputMethodCommitsIt) {
  auto f = field(makeRect(10, 100, 300, 31));
  tap({100, 115});
  ASSERT_TRUE(f->isEditing());
  typeText("ab");
  std::vector<std::string> seen;
  auto center = NotificationCenter::defaultCenter();
  // Reads the field from inside the notification, which shows that text and mark are both up to
  // date by the time it is posted. Passing the field as the object keeps other senders out.
  auto token = center->addObserverForName(TextFieldTextDidChangeNotification, f.get(), [&](const Notification&) {
    seen.push_back(f->text().utf8() + (f->markedTextRange() ? " marked" : ""));
  });
  composeText("zh");
  // Start 2, after "ab", and length 2 for "zh".
  EXPECT_EQ(f->markedTextRange(), (TextRange{2, 2}));
  composeText("zhong");
  EXPECT_EQ(f->text(), String("abzhong"));
  // The input method's delete takes a letter of the composition back.
  keyboard()->deleteBackward();
  // The candidate chosen replaces the composition and ends it.
  typeText("中");
  EXPECT_FALSE(f->markedTextRange());
  EXPECT_EQ(f->text(), String("ab中"));
  // A composition taken away leaves the text as before it; one committed as
  // it stands keeps its letters and says so once more.
  composeText("x");
  composeText("");
  EXPECT_EQ(f->text(), String("ab中"));
  composeText("ok");
  commitComposition();
  commitComposition();  // nothing composed: nothing told
  EXPECT_THAT(seen, ElementsAre("abzh marked", "abzhong marked", "abzhon marked", "ab中", "ab中x marked",
                                "ab中", "ab中ok marked", "ab中ok"));
  // The composition follows the delegate's limit like typing does.
  auto limiter = make<Limiter>();
  // The text has 5 units by now. Composing "abc" would make 8 and is refused; the single "y"
  // further down makes 6 and passes.
  limiter->limit = 7;
  f->setDelegate(limiter);
  composeText("abc");
  EXPECT_EQ(f->text(), String("ab中ok"));
  EXPECT_FALSE(f->markedTextRange());
  // Ending the editing, or text set by code, ends a composition quietly.
  composeText("y");
  // Drops the entry made by composing "y", so that whatever is left would come from the resigning
  // alone.
  seen.clear();
  f->resignFirstResponder();
  EXPECT_FALSE(f->markedTextRange());
  EXPECT_EQ(f->text(), String("ab中oky"));
  EXPECT_THAT(seen, IsEmpty());
  // Ends the observation while `seen`, which the lambda holds by reference, is still alive.
  token.reset();
}

TEST_F(TextInputTest, SecureTextShowsOnlyDots) {
  auto f = field(makeRect(10, 100, 300, 31));
  f->setSecureTextEntry(true);
  ASSERT_TRUE(f->becomeFirstResponder());
  typeText("s3cret");
  EXPECT_EQ(f->text(), String("s3cret"));
  // The dump covers the whole window, so it would also catch the text in a view inside the field.
  // Six characters must come out as six dots.
  const std::string tree = testing::dumpTree(*window());
  EXPECT_THAT(tree, Not(HasSubstr("s3cret")));
  EXPECT_THAT(tree, HasSubstr("text=\"••••••\""));
  EXPECT_THAT(f->description(), Not(HasSubstr("s3cret")));
  // Copy and cut of secure text are refused.
  f->performAction_withSender(Action(kSelectAllAction), nullptr);
  EXPECT_FALSE(f->canPerformAction_withSender(Action(kCopyAction), nullptr));
  f->performAction_withSender(Action(kCutAction), nullptr);
  EXPECT_EQ(f->text(), String("s3cret"));
  // nullopt, not an empty string: nothing was put on the pasteboard at all.
  EXPECT_EQ(pasteboard()->string(), std::nullopt);
  expectNoSecretInLogs({"s3cret"});
}

TEST_F(TextInputTest, ReturnAsksTheDelegateAndEndsTheEntry) {
  class Form : public Object {
   public:
    void done(TextField* f) { ended.push_back(f->text().utf8()); }
    std::vector<std::string> ended;
  };
  auto f = field(makeRect(10, 100, 300, 31));
  auto limiter = make<Limiter>();
  auto form = make<Form>();
  f->setDelegate(limiter);
  f->setReturnKeyType(ReturnKeyType::Done);
  // The limiter resigns the field while it is being asked, yet the target must still get this
  // event, exactly once and with the text intact.
  f->addTarget_action_forControlEvents(form, Action(&Form::done), ControlEventEditingDidEndOnExit);
  ASSERT_TRUE(f->becomeFirstResponder());
  typeText("abc");
  pressReturn();
  EXPECT_EQ(limiter->returns, 1);
  EXPECT_THAT(form->ended, ElementsAre("abc"));
  EXPECT_FALSE(f->isFirstResponder());
  // With the focus gone the keyboard must have let go of the field as well.
  EXPECT_EQ(keyboard()->currentInput(), nullptr);
}

TEST_F(TextInputTest, TheClearButtonAsksFirstAndShowsWhileEditing) {
  auto f = field(makeRect(10, 100, 300, 31));
  auto limiter = make<Limiter>();
  f->setDelegate(limiter);
  f->setClearButtonMode(TextFieldViewMode::WhileEditing);
  f->setText("abc");
  // Layout is forced before each look at the button, so that its hidden state and frame are
  // current.
  f->layoutIfNeeded();
  EXPECT_TRUE(f->clearButton()->isHidden());
  ASSERT_TRUE(f->becomeFirstResponder());
  f->layoutIfNeeded();
  ASSERT_FALSE(f->clearButton()->isHidden());
  EXPECT_EQ(f->clearButton()->frame(), makeRect(276, 6, 19, 19));
  // The text ends exactly where the button starts, so long text does not run beneath it.
  EXPECT_EQ(f->textRectForBounds(f->bounds()).maxX(), 276);
  limiter->allowClear = false;
  // In window coordinates the button spans x 286 to 305 and y 106 to 125, so this hits its middle.
  tap({295, 115});
  EXPECT_EQ(f->text(), String("abc"));
  limiter->allowClear = true;
  tap({295, 115});
  EXPECT_EQ(f->text(), String());
}

TEST_F(TextInputTest, TheKeyboardSlidesUpAndDownWithItsNotifications) {
  auto first = field(makeRect(10, 100, 300, 31));
  auto second = field(makeRect(10, 150, 300, 31));
  std::vector<std::pair<std::string, Dictionary>> seen;
  std::vector<Ref<NotificationToken>> tokens;
  // Observed with no object given, so the sender does not matter. The lambdas write to `seen` by
  // reference; the tokens are declared after it and are therefore destroyed first.
  for (const char* name : {KeyboardWillShowNotification, KeyboardDidShowNotification,
                           KeyboardWillHideNotification, KeyboardDidHideNotification,
                           KeyboardWillChangeFrameNotification}) {
    tokens.push_back(NotificationCenter::defaultCenter()->addObserverForName(
        name, nullptr, [&seen](const Notification& n) { seen.emplace_back(n.name, n.userInfo); }));
  }
  auto names = [&seen] {
    std::vector<std::string> out;
    for (const auto& [name, info] : seen) out.push_back(name);
    return out;
  };
  ASSERT_TRUE(first->becomeFirstResponder());
  EXPECT_THAT(names(), ElementsAre(KeyboardWillShowNotification, KeyboardWillChangeFrameNotification));
  // A reference into `seen`: use it only before the clock moves, because the next notification may
  // make the vector reallocate.
  const Dictionary& info = seen.front().second;
  // The slide starts just below the window, which is 568 high, and ends at 568 - 216 = 352.
  EXPECT_EQ(keyboardFrameFromUserInfo(info, KeyboardFrameBeginUserInfoKey), makeRect(0, 568, 320, 216));
  EXPECT_EQ(keyboardFrameFromUserInfo(info, KeyboardFrameEndUserInfoKey), makeRect(0, 352, 320, 216));
  EXPECT_EQ(info.get(KeyboardAnimationDurationUserInfoKey).doubleValue(), 0.25);
  EXPECT_EQ(info.get(KeyboardAnimationCurveUserInfoKey).intValue(), Keyboard::kAnimationCurve);
  EXPECT_TRUE(keyboard()->isVisible());
  // 0.2 of the 0.25 seconds; the 0.06 added afterwards passes the end.
  advance(0.2);
  EXPECT_EQ(seen.size(), 2u);  // did-show waits for the end of the slide
  advance(0.06);
  EXPECT_EQ(names().back(), KeyboardDidShowNotification);
  EXPECT_EQ(keyboard()->window()->frame(), makeRect(0, 352, 320, 216));

  // Moving the focus keeps the keyboard up without a word.
  seen.clear();
  ASSERT_TRUE(second->becomeFirstResponder());
  // Ample time for a late hide or show to turn up, if moving the focus had started one.
  advance(1);
  EXPECT_THAT(seen, IsEmpty());
  EXPECT_EQ(keyboard()->currentInput().get(), second.get());

  // The candidate bar makes it taller: only the frame changes.
  keyboard()->setShowsCandidateBar(true);
  EXPECT_THAT(names(), ElementsAre(KeyboardWillChangeFrameNotification));
  EXPECT_EQ(keyboardFrameFromUserInfo(seen.back().second, KeyboardFrameEndUserInfoKey),
            makeRect(0, 316, 320, 252));
  advance(1);

  seen.clear();
  ASSERT_TRUE(second->resignFirstResponder());
  // Steps the clock by nothing, so that work put off to the next turn is done before the names are
  // read.
  advance(0);
  EXPECT_THAT(names(), ElementsAre(KeyboardWillHideNotification, KeyboardWillChangeFrameNotification));
  // The keyboard leaves at its present height, candidate bar included, so the end frame is 252
  // high and not 216.
  EXPECT_EQ(keyboardFrameFromUserInfo(seen.front().second, KeyboardFrameEndUserInfoKey),
            makeRect(0, 568, 320, 252));
  advance(0.25);
  EXPECT_EQ(names().back(), KeyboardDidHideNotification);
  EXPECT_FALSE(keyboard()->isVisible());
  EXPECT_TRUE(keyboard()->window()->isHidden());
}

TEST_F(TextInputTest, PasteWithAnEmptyPasteboardChangesNothing) {
  auto f = field(makeRect(10, 100, 300, 31));
  ASSERT_TRUE(f->becomeFirstResponder());
  typeText("kept");
  clearNotifications();
  // The two answers differ on purpose: the menu would not offer paste, but performing it directly
  // still counts as handled.
  EXPECT_FALSE(f->canPerformAction_withSender(Action(kPasteAction), nullptr));
  EXPECT_TRUE(f->performAction_withSender(Action(kPasteAction), nullptr));
  EXPECT_EQ(f->text(), String("kept"));
  EXPECT_EQ(count(TextFieldTextDidChangeNotification), 0u);
  // An empty string is a different case from no string at all, and must leave the text alone as
  // well.
  pasteboard()->setString("");
  f->performAction_withSender(Action(kPasteAction), nullptr);
  EXPECT_EQ(f->text(), String("kept"));
}

// -- Edit menu

// The page stand-in: first responder with actions of its own.
class Page : public View {
 public:
  // Without this the page could not take the focus, and the menu asks the first responder what it
  // can do.
  bool canBecomeFirstResponder() const override { return true; }
  void note(Object*) { ++notes; }
  int notes = 0;
};

TEST_F(TextInputTest, TheMenuShowsWhatTheFirstResponderCanDo) {
  auto page = make<Page>(&View::initWithFrame, makeRect(0, 0, 320, 568));
  window()->addSubview(page);
  ASSERT_TRUE(page->becomeFirstResponder());
  class Other : public Object {
   public:
    // A method of a class the page does not derive from, so the first responder cannot perform it
    // and its item must not be listed.
    void elsewhere(Object*) {}
  };
  auto menu = MenuController::sharedMenuController();
  menu->setMenuItems({MenuItem::itemWithTitle_action("笔记", Action(&Page::note)),
                      MenuItem::itemWithTitle_action("别处", Action(&Other::elsewhere))});
  menu->setTargetRect_inView(makeRect(100, 300, 50, 20), page);
  menu->setMenuVisible_animated(true, true);
  EXPECT_THAT(menuItems(), ElementsAre(String("笔记")));
  EXPECT_EQ(notificationNames().back(), MenuControllerDidShowMenuNotification);
  ASSERT_TRUE(tapMenuItem("笔记"));
  EXPECT_EQ(page->notes, 1);
  EXPECT_FALSE(menu->isMenuVisible());
  EXPECT_THAT(menuItems(), IsEmpty());
  EXPECT_EQ(notificationNames().back(), MenuControllerDidHideMenuNotification);
  // Nothing to offer: it stays hidden.
  page->resignFirstResponder();
  // No first responder is left to perform the item, so asking for the menu has no effect.
  menu->setMenuVisible(true);
  EXPECT_FALSE(menu->isMenuVisible());
}

TEST_F(TextInputTest, TheMenuIsPlacedByTargetAndArrow) {
  auto page = make<Page>(&View::initWithFrame, makeRect(0, 100, 320, 468));
  window()->addSubview(page);
  ASSERT_TRUE(page->becomeFirstResponder());
  auto menu = MenuController::sharedMenuController();
  menu->setMenuItems({MenuItem::itemWithTitle_action("笔记", Action(&Page::note))});
  // "笔记" is 28 points at 14 points: the item is 52 wide.
  struct Case {
    const char* name;
    Rect target;  // in the page
    MenuControllerArrowDirection arrow;
    // The direction settled on: Default must come out as a real side, Down when the menu fits
    // above the target and Up when not.
    MenuControllerArrowDirection shown;
    Rect frame;  // in the window
  };
  using D = MenuControllerArrowDirection;
  // The page starts at y = 100, so target y 200 is 300 in the window. Above it, the 46 high menu
  // starts at 300 - 46 = 254, and x is the target's middle less half the width, 120 - 26 = 94.
  // Target y -70 is 30 in the window, too little for 46, so the menu goes below at 50. Beside the
  // target the arrow adds its 10 points to the width instead, 52 + 10 = 62. The last target would
  // put the right edge at 336; it is held at 316, 4 points inside the window.
  const Case cases[] = {
      {"room above: pointing down", makeRect(100, 200, 40, 20), D::Default, D::Down,
       makeRect(94, 254, 52, 46)},
      {"no room above: pointing up", makeRect(100, -70, 40, 20), D::Default, D::Up,
       makeRect(94, 50, 52, 46)},
      {"asked to point up", makeRect(100, 200, 40, 20), D::Up, D::Up, makeRect(94, 320, 52, 46)},
      {"pointing left: beside, on the right", makeRect(100, 200, 40, 20), D::Left, D::Left,
       makeRect(140, 292, 62, 36)},
      {"pointing right: beside, on the left", makeRect(100, 200, 40, 20), D::Right, D::Right,
       makeRect(38, 292, 62, 36)},
      {"kept inside the window", makeRect(300, 200, 20, 20), D::Down, D::Down,
       makeRect(264, 254, 52, 46)},
  };
  for (const auto& c : cases) {
    menu->setArrowDirection(c.arrow);
    menu->setTargetRect_inView(c.target, page);
    menu->setMenuVisible(true);
    menu->update();
    EXPECT_EQ(menu->effectiveArrowDirection(), c.shown) << c.name;
    EXPECT_EQ(menu->menuFrame(), c.frame) << c.name << ": " << describe(menu->menuFrame());
    // Hidden again so that each case opens the menu afresh with its own target and arrow.
    menu->setMenuVisible(false);
  }
}

TEST_F(TextInputTest, CopyThenPasteThroughTheMenu) {
  auto f = field(makeRect(10, 100, 300, 31));
  ASSERT_TRUE(f->becomeFirstResponder());
  typeText("abc");
  auto menu = MenuController::sharedMenuController();
  menu->setTargetRect_inView(f->bounds(), f);
  menu->setMenuVisible(true);
  // The caret is after "abc" with nothing selected, so there is nothing to cut or copy, and the
  // pasteboard is still empty, so paste is missing too.
  EXPECT_THAT(menuItems(), ElementsAre(String("选择"), String("全选")));
  ASSERT_TRUE(tapMenuItem("全选"));
  EXPECT_EQ(f->selectedRange(), (TextRange{0, 3}));
  // Picking an item closed the menu, so it has to be opened again for each step.
  menu->setMenuVisible(true);
  EXPECT_THAT(menuItems(), ElementsAre(String("剪切"), String("拷贝")));
  ASSERT_TRUE(tapMenuItem("拷贝"));
  EXPECT_EQ(pasteboard()->string(), "abc");
  // Puts the caret at the end. With everything still selected, the paste would replace "abc" and
  // not add to it.
  f->setSelectedRange(TextRange{3, 0});
  menu->setMenuVisible(true);
  EXPECT_THAT(menuItems(), ElementsAre(String("粘贴"), String("选择"), String("全选")));
  ASSERT_TRUE(tapMenuItem("粘贴"));
  EXPECT_EQ(f->text(), String("abcabc"));
  // Cut takes the selection away and keeps it on the pasteboard.
  f->setSelectedRange(TextRange{0, 2});
  f->performAction_withSender(Action(kCutAction), nullptr);
  EXPECT_EQ(f->text(), String("cabc"));
  EXPECT_EQ(pasteboard()->string(), "ab");
}

// Pictures for a person: a field being typed into, with the keyboard and
// the edit menu up.
class TextInputPictureTest : public testing::UiPangoTest {};

TEST_F(TextInputPictureTest, FieldsWithKeyboardAndMenu) {
  window()->setBackgroundColor(gfx::Color::colorWithWhite_alpha(0.92, 1));
  // Built by hand because this fixture does not derive from TextInputTest and so has no field()
  // helper.
  auto name = TextField::textFieldWithFrame(makeRect(20, 80, 280, 31));
  name->setBorderStyle(TextBorderStyle::RoundedRect);
  name->setPlaceholder("标题");
  window()->addSubview(name);
  auto password = TextField::textFieldWithFrame(makeRect(20, 130, 280, 31));
  password->setBorderStyle(TextBorderStyle::Line);
  password->setSecureTextEntry(true);
  password->setText("secret");
  // Always, because this field never gets the focus and WhileEditing would leave the button out of
  // the picture.
  password->setClearButtonMode(TextFieldViewMode::Always);
  window()->addSubview(password);
  ASSERT_TRUE(name->becomeFirstResponder());
  typeText("Reading notes");
  // Selects the seven letters of "Reading", so the menu has something to cut or copy.
  name->setSelectedRange(TextRange{0, 7});
  auto menu = MenuController::sharedMenuController();
  menu->setTargetRect_inView(makeRect(0, 0, 70, 31), name);
  menu->setMenuVisible(true);
  // Longer than the 0.25 second slide, so the picture shows the keyboard at rest.
  advance(1);
  // Only checks that a picture was made; how it looks is left to the person viewing it.
  EXPECT_FALSE(saveSnapshot(*window(), "fields").empty());
}

}  // namespace
}  // namespace pf::ui
