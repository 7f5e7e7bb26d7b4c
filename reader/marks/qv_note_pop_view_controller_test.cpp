// The read-only pop-up views: taps, scrolling back to the top, the text that
// cannot be selected (on older systems too), and the shared overlay's fades.
#include "reader/marks/qv_note_pop_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/class_registry.h"
#include "platform/system/device.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::Ref;

// Records taps for the assertions: how many arrived, and the user info the controller carried at
// the latest one. Holding that object by Ref keeps it comparable after the tap.
class Taps : public pf::Object, public QVNotePopViewControllerDelegate {
 public:
  void notePopViewControllerDidBeClicked(QVNotePopViewController& c) override {
    ++count;
    last = c.userInfo();
  }
  int count = 0;
  Ref<pf::Object> last;
};

// Gives n numbered lines, each ending in a newline. The scrolling test asks for 40, far more than
// an 80 point high view can show.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "第" + std::to_string(i) + "行注释文字\n";
  return s;
}

class PopViewTest : public pf::testing::UiTest {
 protected:
  // Brings a pop-up on screen as a presenter would. The appearance calls bracket addSubview, so
  // the controller sees itself appear, and the forced layout gives its views their final frames
  // before a test touches or measures them. The frame spans x 40 to 240 and y 100 to 180, so its
  // centre is (140, 140), the point the tests tap.
  Ref<QVNotePopViewController> showPop(const std::string& text) {
    auto pop = pf::make<QVNotePopViewController>(&QVNotePopViewController::init);
    pop->view()->setFrame(pf::makeRect(40, 100, 200, 80));
    pop->textView()->setText(text);
    pop->beginAppearanceTransition(true, false);
    window()->addSubview(pop->view());
    pop->endAppearanceTransition();
    window()->layoutIfNeeded();
    return pop;
  }
};

TEST_F(PopViewTest, ATapReachesTheDelegateOnceAndWithoutOneNothingHappens) {
  auto pop = showPop("注释");
  // This tap comes before a delegate is set and must simply do nothing. Only the second tap can be
  // counted, hence the 1 below.
  tap({140, 140});
  auto taps = pf::make<Taps>();
  auto mark = pf::make<QVBookMark>();
  pop->setUserInfo(mark);
  pop->setDelegate(taps);
  tap({140, 140});
  settle();
  EXPECT_EQ(taps->count, 1);
  EXPECT_EQ(taps->last, mark);
  // The view is clear: the presenter's colour is only kept.
  EXPECT_EQ(pop->view()->backgroundColor()->alpha(), 0);
}

class SelectableTest : public PopViewTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SelectableTest, ThePopUpsTextNeverBecomesFirstResponder) {
  // The version is set before the pop-up is made, so that anything chosen by version while it is
  // built sees the right one.
  pf::Device::setSystemVersion(GetParam());
  auto pop = showPop("不可复制的注释");
  EXPECT_FALSE(pop->textView()->isSelectable());
  EXPECT_FALSE(pop->textView()->isEditable());
  longPress({140, 140});
  settle();
  EXPECT_FALSE(pop->textView()->isFirstResponder());
  EXPECT_TRUE(menuItems().empty());
  // Turning selection back on must restore first responder status, which shows that the refusal
  // above follows the selectable flag.
  pop->textView()->setSelectable(true);
  EXPECT_TRUE(pop->textView()->isSelectable());
  EXPECT_TRUE(pop->textView()->canBecomeFirstResponder());
}

INSTANTIATE_TEST_SUITE_P(Versions, SelectableTest, ::testing::Values("6.1", "7.1"));

TEST_F(PopViewTest, ALongFootnoteScrollsAndStartsAtItsTopEachTime) {
  auto pop = showPop(lines(40));
  auto& text = *pop->textView();
  // Guards the test's premise: text that fits its view would sit at offset 0 whatever the
  // controller did.
  ASSERT_GT(text.contentSize().height, text.bounds().height());
  text.setContentOffset({0, 200});
  // A full disappearance and a second appearance of the same controller. The offset of 200 set
  // above must not survive them.
  pop->beginAppearanceTransition(false, false);
  pop->view()->removeFromSuperview();
  pop->endAppearanceTransition();
  pop->beginAppearanceTransition(true, false);
  window()->addSubview(pop->view());
  pop->endAppearanceTransition();
  EXPECT_EQ(text.contentOffset().y, 0);
}

TEST_F(PopViewTest, TheOverlayIsOneObjectHoweverItIsMade) {
  // The lookup by name below needs the class to be registered first.
  registerNotePopClasses();
  auto shared = QVPopupNoteView::sharedQVPopupNoteView();
  EXPECT_EQ(QVPopupNoteView::sharedQVPopupNoteView(), shared);
  EXPECT_EQ(pf::classNamed("QVPopupNoteView")->create(), shared);
  // An assertion that stops the test, since front() on an empty list is undefined.
  ASSERT_FALSE(shared->subviews().empty());
  EXPECT_EQ(shared->subviews().front(), shared->backgroundView());
}

TEST_F(PopViewTest, TheOverlayFadesInAndOutOverAQuarterSecond) {
  auto overlay = QVPopupNoteView::sharedQVPopupNoteView();
  overlay->setFrame(pf::makeRect(20, 100, 280, 120));
  auto mark = pf::make<QVBookMark>();
  mark->setNoteText("笔记一");
  overlay->setNote(mark);
  overlay->showAtLocation_inView_withAnimtaion({0, 0}, window(), true);
  EXPECT_EQ(overlay->superview(), window().get());
  // The presentation layer holds the opacity being drawn while the fade runs, so the starting
  // value of 0.2 is read there.
  EXPECT_NEAR(overlay->layer()->presentationLayer()->opacity(), 0.2, 1e-6);
  // Just past the 0.25 second fade, so the animation has ended.
  advance(0.26);
  EXPECT_DOUBLE_EQ(overlay->alpha(), 1);
  EXPECT_EQ(overlay->noteView()->text(), pf::String("笔记一"));
  window()->layoutIfNeeded();
  // The overlay measures 280 by 120, and a margin of 10 on each side leaves 260 by 100.
  EXPECT_EQ(overlay->noteView()->frame(), pf::makeRect(10, 10, 260, 100));

  overlay->hideWithAnimation(true);
  // The overlay must stay in the window while it fades and leave once the fade is over.
  EXPECT_EQ(overlay->superview(), window().get());
  advance(0.26);
  EXPECT_EQ(overlay->superview(), nullptr);

  // Without a note the overlay shows what it showed last.
  overlay->setNote(nullptr);
  overlay->showAtLocation_inView_withAnimtaion({0, 0}, window(), false);
  EXPECT_EQ(overlay->noteView()->text(), pf::String("笔记一"));
  // Without animation the removal is immediate, so no time is advanced before the check.
  overlay->hideWithAnimation(false);
  EXPECT_EQ(overlay->superview(), nullptr);
}

}  // namespace
