// The shelf's more menu on its own: where it lies, its check mark, which
// taps reach the delegate, which close it, and the pressed look of its
// action buttons.
#include "bookshelf/qv_bs_more_view.h"

#include <gtest/gtest.h>

#include "bookshelf/bookshelf_classes.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"

namespace {

// Keeps the types in the order they arrive and does nothing else, so any closing seen in these
// tests is the menu's own doing. It is a pf::Object so that a pf::Ref can own it while the menu
// holds it weakly.
class MoreMenuRecorder : public pf::Object, public QVBSMoreViewDelegate {
 public:
  void moreView_didSelectedButtonType(QVBSMoreView&, int type) override { types.push_back(type); }
  std::vector<int> types;
};

class MoreViewTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerBookshelfClasses();
    root_ = pf::make<pf::ui::ViewController>();
    // The root is a navigation controller and no tab bar, so navigationView takes its last branch
    // and returns this controller's view.
    window()->setRootViewController(pf::ui::NavigationController::withRoot(root_));
    settle();
  }
  // A menu shown with sort mode `mode`, faded in.
  pf::Ref<QVBSMoreView> open(int mode, const pf::Ref<MoreMenuRecorder>& delegate) {
    auto menu = QVBSMoreView::menu();
    menu->setCurrentSortType(mode);
    // The menu keeps only a weak reference, so the test must hold the recorder for as long as it
    // expects calls.
    if (delegate) menu->setDelegate(pf::Weak<QVBSMoreViewDelegate>(delegate));
    menu->show();
    // Goes 0.1 past the 0.25 fade so that the animation has ended before the test looks or taps.
    advance(QVBSMoreView::kFadeDuration + 0.1);
    return menu;
  }
  // Sends a real touch to the button's centre instead of calling buttonDidTaped, so layering and
  // hit testing are covered too. For type 5 the centre is x = 160 + 13 + 70 = 243, y = 54 + 231 +
  // 20 = 305.
  void tapType(const pf::Ref<QVBSMoreView>& menu, int type) {
    auto button = menu->buttonOfType(type);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(button, nullptr) << type;
    const pf::Rect r = button->convertRect_toView(button->bounds(), nullptr);
    tap({r.minX() + r.width() / 2, r.minY() + r.height() / 2});
    advance(QVBSMoreView::kFadeDuration + 0.1);
  }
  // Returns the type of the sort button bearing the check, or -1 if neither does. On the way it
  // verifies that the selected state agrees with the check and that there are not two.
  static int checked(const pf::Ref<QVBSMoreView>& menu) {
    int marked = -1;
    for (int type : {QVBSMoreView::kSortByTime, QVBSMoreView::kSortByGroup}) {
      auto button = menu->buttonOfType(type);
      if (button->viewWithTag(QVBSMoreView::kCheckTag)) {
        EXPECT_EQ(marked, -1) << "one check mark";
        EXPECT_TRUE(button->isSelected());
        marked = type;
      } else {
        EXPECT_FALSE(button->isSelected());
      }
    }
    return marked;
  }
  pf::Ref<pf::ui::ViewController> root_;
};

TEST_F(MoreViewTest, ItLiesOverTheShelfTabWithItsButtonsInPlace) {
  auto menu = open(0, nullptr);
  EXPECT_EQ(menu->superview(), root_->navigationController()->view().get());
  EXPECT_EQ(menu->frame(), menu->superview()->bounds());
  EXPECT_DOUBLE_EQ(menu->alpha(), 1);
  // Written as plain numbers, so a changed layout constant fails here instead of shifting the
  // expectation along with it.
  EXPECT_EQ(menu->backgroundView()->frame(), pf::makeRect(320 - 160, 54, 160, 324.5));
  for (int type = 0; type <= 6; ++type) {
    auto button = menu->buttonOfType(type);
    ASSERT_NE(button, nullptr);
    // Type 4 is expected at 18 + 160 = 178 and type 6 at 231 + 40 = 271.
    const double y = type <= 4 ? 18 + 40 * type : 231 + 40 * (type - 5);
    EXPECT_EQ(button->frame(), pf::makeRect(13, y, 140, 40)) << type;
    EXPECT_EQ(button->currentTitle().utf8(), QVBSMoreView::titleForIndex(type));
    // Only the five action buttons are of the class with its own pressed look; the sort buttons
    // are plain ones.
    EXPECT_EQ(type <= 4, pf::cast<QVBSMoreButton>(button) != nullptr) << type;
  }
  EXPECT_EQ(QVBSMoreView::titleForIndex(7), "");
  EXPECT_EQ(QVBSMoreView::titleForIndex(-1), "");
}

TEST_F(MoreViewTest, TheCheckMarkAndWhatEachTapSendsAndCloses) {
  // Types are raw ButtonType values: 0 to 4 are actions, 5 sorts by time and 6 by group.
  struct Case {
    const char* what;
    int mode;        // the stored sort mode told at opening
    bool delegate;
    int type;        // the button tapped
    bool sent;
    bool open;       // still on screen afterwards
    int checkAfter;  // the sort button with the check mark afterwards
  } cases[] = {
      {"by time in force: by time sends nothing", 0, true, 5, false, true, 5},
      {"by group in force: by group sends nothing", 1, true, 6, false, true, 6},
      {"by time in force: by group is sent, the check moves", 0, true, 6, true, true, 6},
      {"quick grouping in force: the check is on by group, yet it is sent", 2, true, 6, true, true, 6},
      {"quick grouping in force: by time is sent", 2, true, 5, true, true, 5},
      {"an action button is sent and closes", 0, true, 2, true, false, 5},
      {"quick grouping is sent and closes", 2, true, 4, true, false, 6},
      {"without a delegate the check moves", 0, false, 6, false, true, 6},
      {"without a delegate an action closes", 1, false, 0, false, false, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made even when the case has no delegate, so the comparison below can still show that nothing
    // was recorded.
    auto recorder = pf::make<MoreMenuRecorder>();
    auto menu = open(c.mode, c.delegate ? recorder : nullptr);
    EXPECT_EQ(checked(menu), c.mode == 0 ? 5 : 6);
    tapType(menu, c.type);
    EXPECT_EQ(recorder->types, c.sent ? std::vector<int>{c.type} : std::vector<int>{});
    EXPECT_EQ(menu->superview() != nullptr, c.open);
    // The check can be read after closing as well, because the local reference keeps the menu and
    // its buttons alive.
    EXPECT_EQ(checked(menu), c.checkAfter);
    // Takes down a menu that stayed open, so that none is left beneath the next case's.
    menu->removeFromSuperview();
  }
}

TEST_F(MoreViewTest, ATapOutsideThePanelClosesWithoutACallback) {
  auto recorder = pf::make<MoreMenuRecorder>();
  auto menu = open(0, recorder);
  // Left of the panel, which starts at x = 160, and below its end at 54 + 324.5 = 378.5.
  tap({40, 400});
  advance(QVBSMoreView::kFadeDuration + 0.1);
  EXPECT_EQ(menu->superview(), nullptr);
  EXPECT_TRUE(recorder->types.empty());
  // A tap on the panel between its buttons is not outside.
  auto again = open(0, recorder);
  // In the panel's own coordinates this is (80, 222), in the gap between the last action row,
  // ending at 218, and the first sort row at 231.
  tap({320 - 80, 54 + 222});
  advance(QVBSMoreView::kFadeDuration + 0.1);
  EXPECT_NE(again->superview(), nullptr);
}

TEST_F(MoreViewTest, AnActionButtonShowsItsOwnPressedLook) {
  auto button = QVBSMoreButton::buttonWithFrame(pf::makeRect(0, 0, 140, 40));
  // Rounds channels to 0..255 and alpha to hundredths, so the test compares whole numbers. The
  // pressed ground's white of 0.3 gives 76.5, which rounds to 77, and its alpha of 0.7 gives 70.
  auto colour = [](const pf::Ref<pf::gfx::Color>& c) {
    return std::vector<int>{int(c->red() * 255 + 0.5), int(c->green() * 255 + 0.5), int(c->blue() * 255 + 0.5),
                            int(c->alpha() * 100 + 0.5)};
  };
  EXPECT_EQ(colour(button->backgroundColor()), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(colour(button->currentTitleColor()), (std::vector<int>{255, 255, 255, 100}));
  button->setHighlighted(true);
  EXPECT_EQ(colour(button->backgroundColor()), (std::vector<int>{77, 77, 77, 70}));
  EXPECT_EQ(colour(button->currentTitleColor()), (std::vector<int>{46, 182, 170, 100}));
  // Release must restore both colours, since the press overwrote the Normal title colour.
  button->setHighlighted(false);
  EXPECT_EQ(colour(button->backgroundColor()), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(colour(button->currentTitleColor()), (std::vector<int>{255, 255, 255, 100}));
}

}  // namespace
