/*
 * Drives a text view through the test keyboard, taps and the edit menu, and checks the text, its
 * runs, the selection and the content height. One watcher object plays both delegates: it limits
 * the length, counts the changes and gives the line spacing. The expected heights rest on the
 * 10-point font that the fixture sets, whose lines are 12 points high.
 */
#include "platform/ui/text_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/menu_controller.h"

namespace pf::ui {
namespace {

using gfx::Color;
using ::testing::ElementsAre;

// Judges an edit by the length the text would have after it: with ten characters and a limit of
// 10, one more makes 10 - 0 + 1 = 11 and is refused, while replacing a selected character still
// passes. `spacing` starts empty, which the view takes as no answer.
class Watcher : public Object, public TextViewDelegate, public TextViewLayoutDelegate {
 public:
  std::optional<bool> textView_shouldChangeTextInRange_replacementText(
      TextView& view, TextRange range, const String& replacement) override {
    return view.text().length() - range.length + replacement.length() <= limit;
  }
  void textViewDidChange(TextView&) override { ++changes; }
  std::optional<double> lineSpacingAfterGlyphAtIndex_withProposedLineFragmentRect(
      TextView&, size_t, const Rect&) override {
    return spacing;
  }
  size_t limit = 10;
  int changes = 0;
  std::optional<double> spacing;
};

class TextViewTest : public testing::UiTest {
 protected:
  Ref<TextView> place(const Rect& frame) {
    auto v = TextView::textViewWithFrame(frame);
    v->setFont(gfx::Font::systemFontOfSize(10));
    window()->addSubview(v);
    return v;
  }
  // A view holding "ab" in red and "cd" in blue.
  Ref<TextView> placeRedBlue() {
    // The runs are {0, 2} and {2, 2}. red_ and blue_ stay in the fixture so that tests can compare
    // against the very same colour objects.
    auto view = place(makeRect(10, 100, 300, 100));
    auto text = gfx::AttributedString::attributedStringWithString_attributes(String());
    red_.foregroundColor = Color::colorWithHex(0xFF0000);
    blue_.foregroundColor = Color::colorWithHex(0x0000FF);
    text->appendString_attributes("ab", red_);
    text->appendString_attributes("cd", blue_);
    view->setAttributedText(text);
    return view;
  }
  gfx::TextAttributes red_, blue_;
};

TEST_F(TextViewTest, EveryEditGoesThroughTheDelegate) {
  auto view = place(makeRect(10, 100, 300, 100));
  auto watcher = make<Watcher>();
  view->setDelegate(watcher);
  // The point lies inside the frame, which spans 10 to 310 across and 100 to 200 down.
  tap({100, 150});
  ASSERT_TRUE(view->isEditing());
  EXPECT_EQ(keyboard()->currentInput().get(), view.get());
  typeText("first line");
  pressReturn();  // the eleventh character: refused
  EXPECT_EQ(view->text(), String("first line"));
  // One change for each of the ten characters; the refused return is not counted.
  EXPECT_EQ(watcher->changes, 10);
  watcher->limit = 100;
  pressReturn();
  typeText("two");
  EXPECT_EQ(view->text(), String("first line\ntwo"));
  keyboard()->deleteBackward();
  EXPECT_EQ(view->text(), String("first line\ntw"));
  // Ten before, then the return, the three letters of "two" and one deletion: 10 + 1 + 3 + 1.
  EXPECT_EQ(watcher->changes, 15);
  // The styled string must have followed each edit of the plain one.
  EXPECT_EQ(view->attributedText()->string(), view->text());
}

TEST_F(TextViewTest, TypedTextTakesTheAttributesBeforeIt) {
  auto view = placeRedBlue();
  ASSERT_TRUE(view->becomeFirstResponder());
  // The caret stands between the red "b" and the blue "c", so the colour shows which neighbour was
  // used.
  view->setSelectedRange(TextRange{2, 0});
  typeText("X");
  const auto result = view->attributedText();
  EXPECT_EQ(result->string(), String("abXcd"));
  auto colourAt = [&](size_t i) { return result->attributesAtIndex(i).foregroundColor->description(); };
  EXPECT_EQ(colourAt(2), red_.foregroundColor->description());
  EXPECT_EQ(colourAt(1), red_.foregroundColor->description());
  EXPECT_EQ(colourAt(3), blue_.foregroundColor->description());
  // The caret moves past the typed character.
  EXPECT_EQ(view->selectedRange(), (TextRange{3, 0}));
}

// Keys typed one by one join the run they follow: a run a key made every
// later key rebuild the text once per run.
TEST_F(TextViewTest, KeysTypedAfterARunJoinIt) {
  auto view = placeRedBlue();
  ASSERT_TRUE(view->becomeFirstResponder());
  // At the end of the text the new keys follow the blue "d", so the blue run grows from {2, 2} to
  // {2, 5}.
  view->setSelectedRange(TextRange{4, 0});
  typeText("efg");
  view->setSelectedRange(TextRange{2, 0});
  // Between the colours the keys join the red run, giving "abXYcdefg"; the deletion then takes the
  // Y away.
  typeText("XY");
  keyboard()->deleteBackward();
  const auto result = view->attributedText();
  EXPECT_EQ(result->string(), String("abXcdefg"));
  const auto& runs = result->runs();
  // Five keys and a deletion still leave two runs. The second starts at 3, after "abX", and holds
  // the five characters "cdefg".
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].range, (TextRange{0, 3}));
  // Compares the colour objects themselves, because runs are merged only when they share the same
  // object.
  EXPECT_EQ(runs[0].attributes.foregroundColor, red_.foregroundColor);
  EXPECT_EQ(runs[1].range, (TextRange{3, 5}));
  EXPECT_EQ(runs[1].attributes.foregroundColor, blue_.foregroundColor);
}

TEST_F(TextViewTest, TheContentGrowsWithTheTextAndTheLineSpacingHook) {
  auto view = place(makeRect(0, 20, 320, 60));
  view->setText("1\n2\n3\n4\n5\n6");
  view->layoutIfNeeded();
  // Six lines of 12 points and the 8-point insets above and below.
  EXPECT_EQ(view->contentSize(), (Size{320, 6 * 12 + 16}));
  auto watcher = make<Watcher>();
  // Set before the layout pass below, which is when the view asks for it.
  watcher->spacing = 9;
  view->setLayoutDelegate(watcher);
  view->layoutIfNeeded();
  // The spacing falls between lines, so six lines take it five times: 72 + 45 + 16 = 133.
  EXPECT_EQ(view->contentSize().height, 6 * 12 + 5 * 9 + 16);
  view->setContentOffset(view->maximumContentOffset());
  // The view shows 60 of those 133 points, which leaves 73 to scroll.
  EXPECT_EQ(view->contentOffset().y, 6 * 12 + 5 * 9 + 16 - 60);
}

TEST_F(TextViewTest, CutCopyAndPasteKeepToTheRules) {
  auto view = place(makeRect(10, 100, 300, 100));
  // Setting the text from code leaves the caret at its end, position 10, which the word selection
  // below relies on.
  view->setText("alpha beta");
  ASSERT_TRUE(view->becomeFirstResponder());
  // Nothing on the pasteboard: paste is not offered and changes nothing.
  EXPECT_FALSE(view->canPerformAction_withSender(Action(kPasteAction), nullptr));
  view->performAction_withSender(Action(kPasteAction), nullptr);
  EXPECT_EQ(view->text(), String("alpha beta"));
  auto menu = MenuController::sharedMenuController();
  menu->setTargetRect_inView(makeRect(0, 0, 100, 20), view);
  menu->setMenuVisible(true);
  // With nothing selected and nothing to paste, only the two selecting items are offered.
  EXPECT_THAT(menuItems(), ElementsAre(String("选择"), String("全选")));
  ASSERT_TRUE(tapMenuItem("选择"));  // the word before the caret
  // "beta" starts after the six characters of "alpha " and is four long.
  EXPECT_EQ(view->selectedRange(), (TextRange{6, 4}));
  menu->setMenuVisible(true);
  ASSERT_TRUE(tapMenuItem("剪切"));
  EXPECT_EQ(view->text(), String("alpha "));
  EXPECT_EQ(pasteboard()->string(), "beta");
  // Pasting at the start shows that the text goes in at the caret and not where it was cut.
  view->setSelectedRange(TextRange{0, 0});
  menu->setMenuVisible(true);
  ASSERT_TRUE(tapMenuItem("粘贴"));
  EXPECT_EQ(view->text(), String("betaalpha "));
  // Read-only: it may be copied from, never changed.
  view->setEditable(false);
  // setEditable(false) ended the edit and gave up first responder, so the view must take it again,
  // this time only for selecting.
  ASSERT_TRUE(view->becomeFirstResponder());
  view->performAction_withSender(Action(kSelectAllAction), nullptr);
  EXPECT_TRUE(view->canPerformAction_withSender(Action(kCopyAction), nullptr));
  // All of the text is selected and "beta" was put on the pasteboard earlier, so being read-only
  // is what rules out cut and paste.
  EXPECT_FALSE(view->canPerformAction_withSender(Action(kCutAction), nullptr));
  EXPECT_FALSE(view->canPerformAction_withSender(Action(kPasteAction), nullptr));
  EXPECT_FALSE(view->isEditing());
}

// A picture for a person: a text view being edited with the keyboard and
// the edit menu up.
class TextViewPictureTest : public testing::UiPangoTest {};

// Checks only that a picture was written; whether it looks right is for a person to judge.
TEST_F(TextViewPictureTest, EditingWithKeyboardAndMenu) {
  window()->setBackgroundColor(Color::colorWithHex(0xEBEBEB));
  auto view = TextView::textViewWithFrame(makeRect(10, 90, 300, 200));
  view->setFont(gfx::Font::systemFontOfSize(14));
  window()->addSubview(view);
  ASSERT_TRUE(view->becomeFirstResponder());
  typeText("这本书写得很好，人物鲜活，情节紧凑。");
  pressReturn();
  typeText("The second paragraph is in English, to show mixed text wrapping in the view.");
  // With the text selected, the picture shows the selection along with the menu.
  view->performAction_withSender(Action(kSelectAllAction), nullptr);
  auto menu = MenuController::sharedMenuController();
  menu->setTargetRect_inView(makeRect(0, 8, 300, 20), view);
  menu->setMenuVisible(true);
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "text_view").empty());
}

}  // namespace
}  // namespace pf::ui
