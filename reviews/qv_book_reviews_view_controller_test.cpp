// The reviews home over the scripted server: its tool bar (layout, the
// indicator placed then slid, a second tap on the chosen button), the lists
// made once and kept, the search and the person page opened by class name
// only when they exist, and the tool bar hidden and shown by swipes.
#include "reviews/qv_book_reviews_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "platform/core/class_registry.h"
#include "platform/ui/layer.h"
#include "reviews/qv_book_reviews_hot_view_controller.h"
#include "reviews/qv_book_reviews_screen_test_support.h"

namespace {

namespace ui = pf::ui;

// Keeps the reported types in order, so a test can tell a choice that was reported once from one
// that was repeated or ignored.
class Choices : public pf::Object, public QVBookReviewsToolViewDelegate {
 public:
  void bookReviewsToolView_withButtonType(QVBookReviewsToolView&, unsigned type) override { chosen.push_back(type); }
  std::vector<unsigned> chosen;
};

// Screens of other issues, registered under their names where a test needs them.
class PlainScreen : public ui::ViewController {
 public:
  // Answers from the field, so each subclass only has to set its name and a test can recognise the
  // screen that was opened.
  std::string className() const override { return name; }
  std::string name;
};
class SearchScreen : public PlainScreen {
 public:
  SearchScreen() { name = QVBookReviewsViewController::kSearchClassName; }
};
class PersonScreen : public PlainScreen {
 public:
  PersonScreen() { name = "QVBookReviewsPersonContainerViewController"; }
};

// Builds a successful reply with twelve reviews numbered upwards from firstId. Starting at 100 and
// 200, the two lists get ids 100 to 111 and 200 to 211, which do not overlap. The tests wait for
// twelve rows as the sign that a page has arrived.
std::string page(const char* action, int firstId) {
  std::string list;
  for (int i = 0; i < 12; ++i) {
    // The comma goes before every entry but the first, which keeps the array valid JSON.
    list += std::string(i ? "," : "") + R"({"reviewId": )" + std::to_string(firstId + i) +
            R"(, "subjectId": 10001, "customerId": 900001, "reviewType": 1, "title": "书评", "bookName": "论语",
               "custNickName": "墨香", "comment": "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？",
               "replyCount": 2, "praiseCount": 3, "priase": 1, "createTimeString": "2014-03-01 10:00"})";
  }
  (void)action;
  return R"({"status": {"code": "0", "message": ""}, "data": {"bookReviews": [)" + list + R"(], "hasNext": 1}})";
}

// Works in the parent's coordinates. The indicator and the buttons are all children of the client
// view, so their centres can be compared directly.
pf::Point centre(const ui::View& view) {
  return pf::Point{view.frame().minX() + view.frame().width() / 2, view.frame().minY() + view.frame().height() / 2};
}

class ReviewsHomeTest : public QVBookReviewsScreenTest {
 protected:
  void SetUp() override {
    QVBookReviewsScreenTest::SetUp();
    // The replies are in place before the home opens, because a list sends its request as soon as
    // it is made.
    replyJSONText("bookReviewHot", page("bookReviewHot", 100));
    replyJSONText("bookReviewStar", page("bookReviewStar", 200));
  }

  // The home at the root of a navigation controller in the key window, appeared.
  pf::Ref<QVBookReviewsViewController> open() {
    // Made by class name, so the home's registration is exercised as well.
    home_ = pf::cast<QVBookReviewsViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVBookReviewsViewController"));
    EXPECT_TRUE(home_);
    nav_ = pf::cast<QVNavigationViewController>(
        QVControllerManager::shareManager()->navControllerWithClassName_child("QVNavigationViewController", home_));
    // Becoming the window's root makes the home appear, and viewDidAppear then chooses the hot
    // list.
    window()->setRootViewController(nav_);
    settle();
    // One second is longer than the tool bar's slide of 0.3 s, so the tests start from a home at
    // rest.
    advance(1);
    return home_;
  }
  pf::Ref<QVBookReviewsToolButton> button(unsigned type) { return home_->iToolView()->buttonWithType(type); }
  void tapButton(unsigned type) {
    auto b = button(type);
    // The button's middle is turned into window coordinates, so the touch has to find the button
    // through the real view tree.
    tap(b->convertPoint_toView(pf::Point{b->bounds().width() / 2, b->bounds().height() / 2}, nullptr));
  }
  // swipeList uses the result without a check, so call it only while one of the lists is shown.
  pf::Ref<QVBookReviewsHomeListViewController> shownList() {
    return pf::cast<QVBookReviewsHomeListViewController>(home_->iSelectedViewController());
  }
  // An upward or downward swipe on the shown list.
  void swipeList(bool up) {
    auto table = shownList()->tableView();
    // A scrolled table's visible part starts at its content offset. With an offset of 160 and a
    // height of 400, the visible middle is at y 360 in the table's own coordinates.
    const pf::Point middle = table->convertPoint_toView(
        pf::Point{table->bounds().width() / 2, table->contentOffset().y + table->bounds().height() / 2}, nullptr);
    // The finger travels 160 points across the middle; an upward swipe starts 80 below it and ends
    // 80 above.
    swipe(pf::Point{middle.x, middle.y + (up ? 80 : -80)}, pf::Point{middle.x, middle.y + (up ? -80 : 80)});
    advance(1);
  }

  pf::Ref<QVBookReviewsViewController> home_;
  pf::Ref<QVNavigationViewController> nav_;
};

// On the repository's pictures.
class ReviewsToolBarTest : public pf::testing::UiTest {};

TEST_F(ReviewsToolBarTest, TheToolBarLaysItsButtonsOutFromTheMarginAndChoosesEachOnce) {
  auto bar = QVBookReviewsToolView::viewWithFrame(pf::makeRect(0, 0, 320, QVBookReviewsToolView::toolHeight()));
  auto choices = pf::make<Choices>();
  bar->setDelegate(pf::Weak<QVBookReviewsToolViewDelegate>(choices));
  window()->addSubview(bar);
  // The buttons have empty frames until the bar is laid out.
  bar->layoutIfNeeded();

  ASSERT_EQ(bar->buttons().size(), 3u);
  const char* titles[] = {"热门", "名家", "我的"};
  // Holds the right edge of the button before, so each button must start at or after it; the first
  // is measured against the margin.
  double x = QVBookReviewsToolView::kMargin;
  for (size_t i = 0; i < 3; ++i) {
    const auto& b = bar->buttons()[i];
    // The types run from 1 to 3 in the order of the table, one more than the index.
    EXPECT_EQ(b->iButtonType(), i + 1);
    EXPECT_EQ(b->titleForState(ui::ControlStateNormal).utf8(), titles[i]);
    EXPECT_TRUE(b->imageForState(ui::ControlStateNormal) && b->imageForState(ui::ControlStateSelected)) << titles[i];
    EXPECT_EQ(b->frame().height(), 50);
    // A 50-point button centred in the 58-point bar leaves 4 points above it.
    EXPECT_EQ(b->frame().minY(), 4);
    EXPECT_GE(b->frame().minX(), x) << titles[i];
    x = b->frame().maxX();
  }
  // The free width goes to the two gaps, rounded up: the last button ends
  // at the right margin or up to a point past it.
  EXPECT_NEAR(bar->buttons()[2]->frame().maxX(), 320 - QVBookReviewsToolView::kMargin, 1.01);
  EXPECT_TRUE(bar->backgroundView()->image());
  EXPECT_EQ(bar->backgroundView()->frame().size, (pf::Size{320, 58})) << "the strip cut from the picture";

  // The first choice places the indicator at once, later ones slide.
  bar->setButtonSelectedWithButtonType(2);
  // The delegate is told within the call, so no time has to pass before this check.
  EXPECT_EQ(choices->chosen, (std::vector<unsigned>{2}));
  EXPECT_EQ(centre(*bar->selectedView()), centre(*bar->buttons()[1]));
  // An empty list of animation keys shows that the indicator was placed directly; its position
  // alone could not tell that from a slide.
  EXPECT_TRUE(bar->selectedView()->layer()->animationKeys().empty());
  // The first placement turns sliding on for the next tap.
  EXPECT_TRUE(bar->animationMove());

  bar->setButtonSelectedWithButtonType(2);
  // Type 2 is stopped because its button is already selected, and 7 because it has no button. Both
  // calls ask for no animation and leave the flag false, so the next choice asks for the slide
  // itself.
  bar->setButtonSelectedWithButtonType(7);
  EXPECT_EQ(choices->chosen, (std::vector<unsigned>{2})) << "the chosen button again, and no button";

  bar->setButtonSelectedWithButtonType_animation(3, true);
  // Read before the clock moves, while the slide is still attached to the layer.
  EXPECT_FALSE(bar->selectedView()->layer()->animationKeys().empty()) << "slides";
  advance(QVBookReviewsToolView::kSlideSeconds + 0.1);
  EXPECT_EQ(centre(*bar->selectedView()), centre(*bar->buttons()[2]));
  EXPECT_EQ(bar->selectedButtonType(), 3u);
  // Choosing one button has to release the one chosen before.
  EXPECT_FALSE(bar->buttons()[1]->isSelected());
  EXPECT_EQ(choices->chosen, (std::vector<unsigned>{2, 3}));
}

TEST_F(ReviewsHomeTest, TheHotListOpensFirstAndTheChosenListStaysAcrossAppearances) {
  open();
  EXPECT_EQ(nav_->navigationBar()->topItem()->title().utf8(), "书评");
  EXPECT_TRUE(nav_->iCanDragBack());
  EXPECT_EQ(home_->iCurrentButton(), 1u);
  auto hot = pf::cast<QVBookReviewsHotViewController>(home_->iSelectedViewController());
  ASSERT_TRUE(hot);
  // The home has several base classes, so its address is converted to the delegate base before the
  // two pointers are compared.
  EXPECT_EQ(hot->iScrollMonitor()->iDelegate().lock().get(), static_cast<QVScrollMonitorDelegate*>(home_.get()));
  // The rows come with the server's reply on a later turn, so the test waits for them here.
  ASSERT_TRUE(runUntil([&] { return hot->tableView()->numberOfRowsInSection(0) == 12; })) << failureContext();
  // The list fills the area under the tool bar.
  const pf::Rect area = home_->iControllerView()->frame();
  EXPECT_EQ(area.minY(), QVBookReviewsToolView::kToolHeight);
  // The area starts at 58 and is 58 shorter than the space above the tab bar, so its lower edge
  // meets the tab bar's top.
  EXPECT_EQ(area.maxY(), home_->subViewFrame().height() - home_->tabBarHeight());
  EXPECT_EQ(hot->view()->frame().size, area.size);
  EXPECT_EQ(centre(*home_->iToolView()->selectedView()), centre(*button(1)));

  // The button is already selected, so the tap ends in the tool bar and never reaches the home.
  tapButton(1);
  advance(1);
  EXPECT_EQ(home_->iControllers().size(), 1u) << "the hot list again: nothing";

  tapButton(2);
  advance(1);
  EXPECT_EQ(home_->iCurrentButton(), 2u);
  auto celebrities = pf::cast<QVBookReviewsCelebrityViewController>(home_->iSelectedViewController());
  ASSERT_TRUE(celebrities);
  // Made, it asks for its list: the request reaches the server and its page
  // fills the list on a later turn.
  ASSERT_TRUE(runUntil([&] { return celebrities->tableView()->numberOfRowsInSection(0) == 12; })) << failureContext();
  // The home passes the button's type as the index of the push, so the last entry names the list
  // on show.
  EXPECT_EQ(home_->iControllerManager()->controllerPath().back(), 2u);
  EXPECT_EQ(home_->view()->subviews().back(), home_->iToolView()) << "the tool bar stays in front";
  EXPECT_TRUE(hot->view()->isHidden()) << "the covered list offers nothing under the shown one";
  EXPECT_FALSE(celebrities->view()->isHidden());
  // Going back has to show the hot list that the last switch hid, and hide the celebrities in
  // turn.
  tapButton(1);
  advance(1);
  // The same object is expected, not just another list of the same class, so its rows and place
  // are kept.
  EXPECT_EQ(home_->iSelectedViewController(), hot) << "made once, kept";
  EXPECT_FALSE(hot->view()->isHidden());
  EXPECT_TRUE(celebrities->view()->isHidden());
  tapButton(2);
  advance(1);
  EXPECT_EQ(home_->iSelectedViewController(), celebrities);

  // Away and back: the celebrities stay.
  nav_->pushViewController_animated(pf::make<ui::ViewController>(), false);
  advance(1);
  // The pop makes the home appear a second time; iFirstLoad_ is already true, so the hot list is
  // not chosen over the celebrities.
  nav_->popViewControllerAnimated(false);
  advance(1);
  EXPECT_EQ(home_->iCurrentButton(), 2u);
  EXPECT_EQ(home_->iSelectedViewController(), celebrities);
  EXPECT_TRUE(button(2)->isSelected());
  // A request sent by any of those turns has reached the server by now.
  ASSERT_TRUE(settle());
  // The celebrities were chosen twice and came back once after the pop, yet only their making may
  // send a request.
  EXPECT_EQ(requestsWithAction("bookReviewStar").size(), 1u) << "refreshed when made only";
  EXPECT_EQ(requestsWithAction("bookReviewHot").size(), 1u) << "refreshed when made only";
}

TEST_F(ReviewsHomeTest, SwipesHideTheToolBarOnceAndBringItBack) {
  open();
  ASSERT_TRUE(runUntil([&] { return shownList()->tableView()->numberOfRowsInSection(0) == 12; })) << failureContext();
  const double height = QVBookReviewsToolView::kToolHeight;
  // The height without the tool bar's 58 points taken off, which is what the area has while the
  // bar is hidden.
  const double areaHeight = home_->subViewFrame().height() - home_->tabBarHeight();

  std::vector<double> barY;
  // Three swipes the same way must leave the bar at -58 each time. If each one moved it by its
  // height, the values would be -58, -116 and -174.
  for (int i = 0; i < 3; ++i) {
    swipeList(true);
    barY.push_back(home_->iToolView()->frame().minY());
  }
  EXPECT_EQ(barY, (std::vector<double>{-height, -height, -height}));
  EXPECT_EQ(home_->iControllerView()->frame(), pf::makeRect(0, 0, 320, areaHeight));
  EXPECT_EQ(shownList()->view()->frame().height(), areaHeight) << "the list follows its area";

  swipeList(false);
  EXPECT_EQ(home_->iToolView()->frame(), pf::makeRect(0, 0, 320, height));
  EXPECT_EQ(home_->iControllerView()->frame(), pf::makeRect(0, height, 320, areaHeight))
      << "the area keeps the hidden state's height until the next switch";

  // Hidden on one list, the next is laid out from y 0 and the bar stays hidden.
  swipeList(true);
  // Chosen by the program because the bar is out of view and cannot be tapped.
  home_->iToolView()->setButtonSelectedWithButtonType_animation(2, true);
  advance(1);
  EXPECT_EQ(home_->iToolView()->frame().minY(), -height);
  EXPECT_EQ(home_->iControllerView()->frame(), pf::makeRect(0, 0, 320, areaHeight));
  // The new list needs its rows before it can be swiped.
  ASSERT_TRUE(runUntil([&] { return shownList()->tableView()->numberOfRowsInSection(0) == 12; })) << failureContext();
  swipeList(false);
  EXPECT_EQ(home_->iToolView()->frame().minY(), 0) << "the new list's first swipe is heard";
}

TEST_F(ReviewsHomeTest, SearchAndThePersonPageOpenOnlyOnceTheirScreensExist) {
  open();
  auto search = home_->buttonWithStyle_position(QVNavigationBarButtonStyleSearchWhite, 1);
  ASSERT_TRUE(search);
  // Without a search class the test first checks what happens when screens are absent, and takes
  // the person page to be absent too. With one already registered, it goes straight to the second
  // half.
  const bool registered = pf::classNamed(QVBookReviewsViewController::kSearchClassName) != nullptr;
  if (!registered) {
    search->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    // The home alone is on the stack, so the press pushed nothing.
    EXPECT_EQ(nav_->viewControllers().size(), 1u);

    // "我的" without a person page: the hot list stays, and stays chosen.
    tapButton(3);
    advance(1);
    EXPECT_EQ(home_->iCurrentButton(), 1u);
    EXPECT_TRUE(button(1)->isSelected());
    EXPECT_FALSE(button(3)->isSelected());
    // Falling back to button 1 pushes the hot list again, so the path ends in 1 and not in 3.
    EXPECT_EQ(home_->iControllerManager()->controllerPath().back(), 1u);
    advance(1);
    // The indicator set off for button 3 and was sent back to 1, so its place is read once the
    // slides are over.
    EXPECT_EQ(centre(*home_->iToolView()->selectedView()), centre(*button(1)));
  }

  // Registered only now, because the checks above depend on the names being unknown. The home is
  // not reopened: it looks the names up again at the next press.
  pf::ClassBuilder<SearchScreen, ui::ViewController>(QVBookReviewsViewController::kSearchClassName).commit();
  pf::ClassBuilder<PersonScreen, ui::ViewController>("QVBookReviewsPersonContainerViewController").commit();
  search->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  advance(1);
  // The home and the search are on the stack; the assert stops the test before a missing top
  // screen is asked for its name.
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  EXPECT_EQ(nav_->topViewController()->className(), QVBookReviewsViewController::kSearchClassName);
  EXPECT_FALSE(nav_->topViewController()->hidesBottomBarWhenPushed()) << "the tab bar stays";
  nav_->popViewControllerAnimated(false);
  advance(1);

  // The failed attempt above left no entry in the home's map, so this tap makes the person page
  // afresh.
  tapButton(3);
  advance(1);
  EXPECT_EQ(home_->iCurrentButton(), 3u);
  ASSERT_TRUE(home_->iSelectedViewController());
  EXPECT_EQ(home_->iSelectedViewController()->className(), "QVBookReviewsPersonContainerViewController");
  // The page becomes a child of the home inside the list area; unlike the search, it is not pushed
  // on the navigation stack.
  EXPECT_EQ(home_->iSelectedViewController()->parentViewController(), home_.get());
}

}  // namespace
