/*
 * Puts a small recording subclass of the base screen into real navigation and tab bar controllers
 * and checks what the base does with frames, bar buttons, observations, tips, loading pictures and
 * click records. The expected frames assume a window of 320 by 568 points with a 20-point status
 * bar, a 44-point navigation bar and a 49-point tab bar. The fixture makes the screen but does not
 * show it, so a test can set flags or add subviews first and then call show or inNavigation. Time
 * moves by advance, which is how tips run out and transitions finish within a test.
 */
#include "app/screens/qv_base_view_controller.h"

#include <gtest/gtest.h>

#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_functions.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/gfx/test_gif_writer.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar_controller.h"

namespace {

using pf::makeRect;
using pf::Rect;

// A screen that records what the base asks of it.
class Screen : public QVViewController {
 public:
  std::string className() const override { return "TestScreen"; }
  bool prefersStatusBarHidden() override { return statusBarHidden; }
  // The rectangle is recorded before the base lays out, so the length of layouts counts the passes
  // and its order is theirs.
  void layoutControllerView(const Rect& rect) override {
    layouts.push_back(rect);
    QVViewController::layoutControllerView(rect);
  }
  // The style is recorded before anything else, so a tap counts as received even when the screen
  // keeps Back to itself. Other styles, and Back while handlesBack is false, go on to the base,
  // which pops the screen for Back.
  void navigationBarButtonAction(QVNavigationBarButton* button) override {
    tapped.push_back(button->style());
    if (handlesBack && button->style() == QVNavigationBarButtonStyleBack) return;
    QVViewController::navigationBarButtonAction(button);
  }

  // Read through prefersStatusBarHidden, so the frame case that needs it sets it before the screen
  // is shown.
  bool statusBarHidden = false;
  bool handlesBack = false;
  std::vector<Rect> layouts;
  std::vector<unsigned> tapped;
};

// Gives a test a fresh screen_ that is in no controller yet. The screen classes are registered
// before it is made, and the ASSERT in SetUp stops a test early if making it fails.
class BaseViewControllerTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerScreensClasses();
    screen_ = pf::make<Screen>();
    ASSERT_TRUE(screen_);
  }

  // Shows `root` in the key window and lets its transitions end.
  void show(const pf::Ref<pf::ui::ViewController>& root) {
    window()->setRootViewController(root);
    advance(1);
  }

  // `screen_` at the root of a navigation controller on screen.
  pf::Ref<pf::ui::NavigationController> inNavigation() {
    // screen_ is the root here, so a Back tap has nothing below it to return to; the test of
    // popping builds its own stack of two.
    auto nav = pf::ui::NavigationController::withRoot(screen_);
    show(nav);
    return nav;
  }

  // Whether tapping `button` still reaches the screen.
  bool reachesScreen(const pf::Ref<QVNavigationBarButton>& button) {
    // Compares the number of recorded taps before and after sending the event. The tap is a real
    // one: the screen's action runs, so a style the base acts on has its usual effect too.
    size_t before = screen_->tapped.size();
    button->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    return screen_->tapped.size() > before;
  }

  pf::Ref<Screen> screen_;
};

TEST_F(BaseViewControllerTest, SubViewFrameBetweenTheBars) {
  struct Case {
    const char* name;
    // Run later by the loop, not while the table is built. The lambdas capture this and read
    // screen_ when called, so they work on the screen the loop has just made.
    std::function<void()> arrange;
    Rect expected;
  };
  // The first case sets the pattern: the bars take 20 + 44 = 64 points, which leaves 568 - 64 =
  // 504. Without the navigation bar 20 are taken and 548 remain; without the status bar 44 are
  // taken and 524 remain.
  const Case cases[] = {
      {"plain, bar shown", [this] { inNavigation(); }, makeRect(0, 64, 320, 504)},
      {"navigation bar hidden",
       [this] { inNavigation()->setNavigationBarHidden(true); },
       makeRect(0, 20, 320, 548)},
      {"status bar hidden",
       [this] {
         screen_->statusBarHidden = true;
         inNavigation();
       },
       makeRect(0, 44, 320, 524)},
      {"not in a navigation controller", [this] { show(screen_); },
       makeRect(0, 20, 320, 548)},
      {"scroll view as content, extended under the bars",
       [this] {
         // The scroll view has to be there before the screen is shown, since it is what makes the
         // expected frame the whole 568 points instead of the part between the bars.
         screen_->view()->addSubview(pf::make<pf::ui::ScrollView>());
         inNavigation();
       },
       makeRect(0, 0, 320, 568)},
      {"scroll view as content, not under the top bar",
       [this] {
         // With the top edge left out, the origin stays 0 but the height still loses the 64 points
         // of the bars: 568 - 64 = 504.
         screen_->setEdgesForExtendedLayout(pf::ui::RectEdgeBottom);
         screen_->view()->addSubview(pf::make<pf::ui::ScrollView>());
         inNavigation();
       },
       makeRect(0, 0, 320, 504)},
      {"in a tab bar controller",
       [this] {
         // The tab bar takes its 49 points from the bottom as well: 568 - 64 - 49 = 455.
         auto tabs = pf::make<pf::ui::TabBarController>();
         tabs->setViewControllers({pf::ui::NavigationController::withRoot(screen_)});
         show(tabs);
       },
       makeRect(0, 64, 320, 455)},
      {"pushed without the tab bar",
       [this] {
         auto nav = pf::ui::NavigationController::withRoot(pf::make<Screen>());
         auto tabs = pf::make<pf::ui::TabBarController>();
         tabs->setViewControllers({nav});
         show(tabs);
         // Must be set before the push, because the push is when the tab bar is hidden. The 49
         // points come back and the height is 504 again.
         screen_->setHidesBottomBarWhenPushed(true);
         nav->pushViewController_animated(screen_, false);
         advance(1);
       },
       makeRect(0, 64, 320, 504)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the previous case's controllers off the window before screen_ is replaced, so no case
    // starts with the last one's bars still on screen.
    window()->setRootViewController(nullptr);
    screen_ = pf::make<Screen>();
    c.arrange();
    // Compared as text, so that a failure prints both rectangles in readable form beside the
    // case's name.
    EXPECT_EQ(pf::describe(screen_->subViewFrame()), pf::describe(c.expected));
  }
}

// The application's own tab bar lies over the content: screens take its
// height off themselves, and the layout rectangle shrinks while it is hidden.
TEST_F(BaseViewControllerTest, MainTabBarHeightAndLayoutFrame) {
  // One item per controller, in the same order as the controllers given below: the first title
  // belongs to the tab of screen_, the second to that of other.
  pf::Array items;
  for (const char* title : {"书架", "书城"}) {
    pf::Dictionary item;
    item.set(kQVTabTitleKey, pf::Value(pf::String(title)));
    items.add(pf::Value(item));
  }
  auto other = pf::make<QVViewController>();
  auto nav = pf::ui::NavigationController::withRoot(screen_);
  auto main = pf::make<QVMainTabBarController>(
      &QVMainTabBarController::initWithViewControllers_imageArray,
      std::vector<pf::Ref<pf::ui::ViewController>>{nav, pf::ui::NavigationController::withRoot(other)},
      items);
  ASSERT_TRUE(main);
  show(main);
  EXPECT_EQ(screen_->tabBarHeight(), 49);
  EXPECT_EQ(screen_->subViewLayoutFrame(), makeRect(0, 64, 320, 504));
  // Hiding the bar takes its 49 points off the layout rectangle: 504 - 49 = 455, with the origin
  // unchanged.
  main->hidesTabBar_animated(true, false);
  EXPECT_EQ(screen_->subViewLayoutFrame(), makeRect(0, 64, 320, 455));
  // The flag alone makes the height 0, although screen_ is the root of its stack and was never
  // pushed.
  screen_->setHidesBottomBarWhenPushed(true);
  EXPECT_EQ(screen_->tabBarHeight(), 0);

  // The two jumps find the main tab bar controller by themselves and select by position: the book
  // city is tab 1, the bookshelf tab 0.
  QVNavigation::gotoBookCity();
  EXPECT_EQ(main->selectedIndex(), 1u);
  QVNavigation::gotoBookshelf();
  EXPECT_EQ(main->selectedIndex(), 0u);
}

TEST_F(BaseViewControllerTest, ResetFrameLaysOutOnlyWhenTheRectangleChanges) {
  auto nav = inNavigation();
  // Asking again with an unchanged rectangle must not lay out a second time, so one entry stands
  // after both calls.
  screen_->resetFrame();
  screen_->resetFrame();
  ASSERT_EQ(screen_->layouts.size(), 1u);
  EXPECT_EQ(screen_->layouts[0], makeRect(0, 64, 320, 504));
  EXPECT_EQ(screen_->contentRect(), makeRect(0, 64, 320, 504));

  // The hidden bar gives back its 44 points: the top moves from 64 to 20 and the height grows from
  // 504 to 548, which is a change and so one more layout.
  nav->setNavigationBarHidden(true);
  screen_->resetFrame();
  ASSERT_EQ(screen_->layouts.size(), 2u);
  EXPECT_EQ(screen_->layouts[1], makeRect(0, 20, 320, 548));

  // Someone else decides the rectangle: it is used every time.
  screen_->setExternalAdjustmentFrame(true);
  // From here the given rectangle is used as it is and not compared with the last one. Two calls
  // add two layouts, 2 + 2 = 4, even though both carry the same rectangle.
  screen_->setContentRect(makeRect(0, 100, 320, 100));
  screen_->resetFrame();
  screen_->resetFrame();
  ASSERT_EQ(screen_->layouts.size(), 4u);
  EXPECT_EQ(screen_->layouts[3], makeRect(0, 100, 320, 100));
}

TEST_F(BaseViewControllerTest, ButtonRowsReplaceAndUnhookTheOldOnes) {
  inNavigation();
  std::vector<unsigned> row{QVNavigationBarButtonStyleBack, QVNavigationBarButtonStyleSubmit};
  screen_->setLeftButtons_withButtonCount(&row, row.size());
  // The last argument picks the side: 0 searches the left buttons and 1 the right ones. Another
  // position, or a style that is not in the row, gives null.
  auto back = screen_->buttonWithStyle_position(QVNavigationBarButtonStyleBack, 0);
  auto submit = screen_->buttonWithStyle_position(QVNavigationBarButtonStyleSubmit, 0);
  ASSERT_TRUE(back && submit);
  // The second button of the row starts 44 points in, behind the back button.
  EXPECT_EQ(submit->frame().minX(), 44);
  EXPECT_EQ(screen_->buttonWithStyle_position(QVNavigationBarButtonStyleBack, 1), nullptr);
  EXPECT_EQ(screen_->buttonWithStyle_position(QVNavigationBarButtonStyleBack, 2), nullptr);
  EXPECT_EQ(screen_->buttonWithStyle_position(QVNavigationBarButtonStyleShareWhite, 0), nullptr);
  EXPECT_TRUE(reachesScreen(submit));

  std::vector<unsigned> other{QVNavigationBarButtonStyleSearchGreen};
  screen_->setLeftButtons_withButtonCount(&other, 1);
  // submit is still held by the test, so the old button is alive and can be tapped. That the
  // screen hears nothing shows that its action was taken off, not merely that the button left the
  // bar.
  EXPECT_FALSE(reachesScreen(submit));
  auto search = screen_->buttonWithStyle_position(QVNavigationBarButtonStyleSearchGreen, 0);
  ASSERT_TRUE(search);
  EXPECT_TRUE(reachesScreen(search));
  EXPECT_EQ(screen_->buttonWithStyle_position(QVNavigationBarButtonStyleSubmit, 0), nullptr);

  // An empty row removes the item and unhooks its buttons.
  screen_->setLeftButtons_withButtonCount(&other, 0);
  // other still holds the search style; the count of 0 is what makes the row empty, so the count
  // and not the vector decides how many buttons are made.
  EXPECT_TRUE(screen_->navigationItem()->leftBarButtonItems().empty());
  EXPECT_FALSE(reachesScreen(search));
  screen_->setRightButton(QVNavigationBarButtonStyleShareWhite);
  ASSERT_TRUE(screen_->buttonWithStyle_position(QVNavigationBarButtonStyleShareWhite, 1));
  // Style 0 means no button: the right item is removed instead of a button being made for it.
  screen_->setRightButton(0);
  EXPECT_TRUE(screen_->navigationItem()->rightBarButtonItems().empty());
}

TEST_F(BaseViewControllerTest, NavBarTitleStyleOnlyWithAShownBar) {
  auto nav = inNavigation();
  nav->setNavigationBarHidden(true);
  screen_->setNavBarTitleStyle();
  // While the bar is hidden the call leaves its title attributes alone, so no font has been set
  // yet.
  EXPECT_FALSE(nav->navigationBar()->titleTextAttributes().font);

  nav->setNavigationBarHidden(false);
  screen_->setNavBarTitleStyle();
  const auto& attributes = nav->navigationBar()->titleTextAttributes();
  ASSERT_TRUE(attributes.font && attributes.foregroundColor);
  EXPECT_EQ(attributes.font->pointSize(), 18);
  // The attribute is a reference to a colour object, so the descriptions are compared and not the
  // identity of two objects.
  EXPECT_EQ(attributes.foregroundColor->description(), pf::gfx::Color::blackColor()->description());
}

TEST_F(BaseViewControllerTest, RemovingAPublisherEndsOnlyThatObservation) {
  auto nav = inNavigation();
  // Held by the test and not placed in the screen's view, so it outlives the screen and can still
  // send changes at the end, when nobody should be listening.
  auto scroll = pf::ui::ScrollView::scrollViewWithFrame(makeRect(0, 0, 320, 400));
  scroll->setContentSize({320, 800});
  int offsets = 0, sizes = 0;
  // The handlers capture the counters by reference. Both observations share one publisher and
  // differ in the key path alone, which is what the removal below has to tell apart.
  screen_->addPublisher_withKeyPath_handler(scroll, "contentOffset", [&](const pf::ObservedChange&) { ++offsets; });
  screen_->addPublisher_withKeyPath_handler(scroll, "contentSize", [&](const pf::ObservedChange&) { ++sizes; });
  scroll->setContentOffset({0, 10});
  scroll->setContentSize({320, 900});
  EXPECT_EQ(offsets, 1);
  EXPECT_EQ(sizes, 1);

  // Only the pair of publisher and key path given here ends: the next offset change leaves offsets
  // at 1, while the size change still raises sizes to 2.
  screen_->inner_RemovePublisher_withKeyPath(scroll, "contentOffset");
  scroll->setContentOffset({0, 20});
  scroll->setContentSize({320, 1000});
  EXPECT_EQ(offsets, 1);
  EXPECT_EQ(sizes, 2);

  // Never observed, or nothing given: harmless.
  screen_->inner_RemovePublisher_withKeyPath(scroll, "contentOffset");
  screen_->inner_RemovePublisher_withKeyPath(nav, "title");
  screen_->inner_RemovePublisher_withKeyPath(nullptr, "contentSize");
  scroll->setContentSize({320, 1100});
  EXPECT_EQ(sizes, 3);

  // A screen that has gone hears nothing more.
  window()->setRootViewController(nullptr);
  // The navigation controller owns the screen as its root, so this reference has to go as well as
  // screen_; with either one left the screen would live on and keep observing.
  nav = nullptr;
  screen_ = nullptr;
  advance(1);
  scroll->setContentSize({320, 1200});
  EXPECT_EQ(sizes, 3);
}

TEST_F(BaseViewControllerTest, BackStylePopsUnlessTheScreenHandlesIt) {
  // Another screen lies below screen_, so the stack holds two and there is something for Back to
  // return to.
  auto nav = pf::ui::NavigationController::withRoot(pf::make<Screen>());
  show(nav);
  nav->pushViewController_animated(screen_, false);
  advance(1);
  screen_->setRightButton(QVNavigationBarButtonStyleBack);
  auto button = screen_->buttonWithStyle_position(QVNavigationBarButtonStyleBack, 1);
  ASSERT_TRUE(button);

  // The tap reaches the screen, which returns before calling the base, so the stack keeps both
  // screens.
  screen_->handlesBack = true;
  button->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 2u);

  screen_->handlesBack = false;
  // This time the button is tapped through the bar itself, and the base handles the style by
  // popping screen_, leaving one controller.
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(BaseViewControllerTest, InformationViewReplacesThePreviousOne) {
  inNavigation();
  // Both views are kept in variables, so the first can still be asked for its superview after the
  // second has replaced it.
  auto first = screen_->showInforamtion_withTip(QVInformationTypeLoadFailed, pf::String("加载失败"));
  auto second = screen_->showInforamtion(QVInformationTypeNoNetwork);
  int count = 0;
  for (const auto& sub : screen_->view()->subviews()) {
    if (std::dynamic_pointer_cast<QVInformationView>(sub)) ++count;
  }
  // The subviews are counted because informationView() names just the current view and would not
  // reveal an old one left beneath it.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(screen_->informationView(), second);
  EXPECT_EQ(second->informationType(), QVInformationTypeNoNetwork);
  // The information view fills the rectangle between the bars, the same one that the plain frame
  // case expects.
  EXPECT_EQ(second->frame(), makeRect(0, 64, 320, 504));
  screen_->hideInformation();
  EXPECT_EQ(second->superview(), nullptr);
  EXPECT_EQ(screen_->informationView(), nullptr);
}

TEST_F(BaseViewControllerTest, TipsShareOneHUDUntilItDisappears) {
  inNavigation();
  screen_->showTips(pf::String("第一条"));
  screen_->showTips_withOffset(pf::String("第二条"), {0, 100});
  EXPECT_TRUE(screen_->isShowingTip());
  int huds = 0;
  for (const auto& sub : screen_->view()->subviews()) {
    if (std::dynamic_pointer_cast<pf::ui::ProgressHUD>(sub)) ++huds;
  }
  EXPECT_EQ(huds, 1);
  EXPECT_EQ(screen_->hud()->caption(), pf::String("第二条"));
  // The offset is added to the middle of the 568-point view: 284 + 100 = 384.
  EXPECT_EQ(screen_->hud()->center().y, 284 + 100);
  // One second is still within the usual 1.5 that a tip stays; the five that follow leave ample
  // time for it to fade out.
  advance(1.0);
  EXPECT_TRUE(screen_->isShowingTip());
  advance(5.0);
  EXPECT_FALSE(screen_->isShowingTip());
}

TEST_F(BaseViewControllerTest, SystemErrorTextsByRequestState) {
  inNavigation();
  struct Case {
    int state;
    const char* text;  // null: nothing shown
  };
  const Case cases[] = {
      {3, "网络质量差，再好的内容也出不来，Quorvina也帮不了你了"},
      {4, "数据格式错误"},
      {5, "请检查你的网络连接"},
      {6, "数据格式错误"},
      {7, nullptr},
      {0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // The cases share one HUD. It is hidden, given time to go, and its caption emptied, so a text
    // left by the previous state cannot pass for this one's.
    screen_->hud()->hide();
    advance(5);
    screen_->hud()->setCaption(pf::String());
    screen_->showSystemErrorInfo(c.state);
    if (c.text == nullptr) {
      EXPECT_FALSE(screen_->isShowingTip());
      continue;
    }
    EXPECT_EQ(screen_->hud()->caption(), pf::String(c.text));
    // After 2.5 seconds a usual tip would be gone but one of 3 seconds is not; after 2 more, 4.5
    // in all, it has to be.
    advance(2.5);
    EXPECT_TRUE(screen_->hud()->isVisible());  // 3 seconds, not the usual 1.5
    advance(2);
    EXPECT_FALSE(screen_->isShowingTip());
  }
}

// Adds a small four-frame picture and a name table to the test bundle, with both loading names
// leading to the same file. The sizes the tests expect therefore follow from the 40 by 30 pixels
// written here and not from the shipped pictures.
class LoadingGIFTest : public BaseViewControllerTest {
 protected:
  void SetUp() override {
    BaseViewControllerTest::SetUp();
    pf::gfx::testing::GifWriter writer(40, 30);
    for (int f = 0; f < 4; ++f) writer.frame(f % 2, std::nullopt);
    bundleFile("Quorvina.bundle/Images/loading.gif", writer.finish());
    bundlePlist("ImagesName.plist",
                pf::Value(pf::Dictionary{{"QV_COMMON_LOADDING", "loading.gif"},
                                         {"QV_COMMON_LOADDING2", "loading.gif"}}));
  }
};

TEST_F(LoadingGIFTest, InTheViewItAlwaysTakesTouches) {
  inNavigation();
  // The flag is true and yet the view keeps taking touches: inside the screen's own view it has no
  // effect.
  screen_->showLoadingGIFWithTip_canTouch(pf::String("正在加载"), true);
  auto gif = screen_->GIFView();
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->superview(), screen_->view().get());
  EXPECT_TRUE(gif->isUserInteractionEnabled());
  EXPECT_TRUE(screen_->isLoadding());
  EXPECT_EQ(gif->imageSize().height, 15);  // 30 pixels at scale 2
  // Just the end of the path is compared, whatever directory the bundle lies in: "loading.gif" has
  // 11 characters.
  EXPECT_EQ(gif->innerGIFPath().value_or("").substr(gif->innerGIFPath()->size() - 11),
            "loading.gif");

  // A second call reuses the same view; its flag does not let taps through.
  screen_->showLoadingGIFWithTip_offsetTop_canTouch(pf::String("再等等"), 30, true);
  EXPECT_EQ(screen_->GIFView(), gif);
  // The offset becomes the top edge of the reused view, so a second call also moves it.
  EXPECT_EQ(gif->frame().minY(), 30);
  EXPECT_TRUE(gif->isUserInteractionEnabled());

  screen_->hideLoadingGIF();
  EXPECT_FALSE(screen_->isLoadding());
  EXPECT_EQ(gif->superview(), nullptr);
  EXPECT_FALSE(gif->isAnimating());
}

TEST_F(LoadingGIFTest, OnTheWindowTheFlagLetsTouchesThrough) {
  inNavigation();
  // Without a flag the view on the window blocks touches, like the one inside the screen.
  screen_->showLoadingGIFOnWindowWithTip(pf::String("同步中"));
  auto gif = screen_->GIFView();
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->superview(), window().get());
  EXPECT_TRUE(gif->isUserInteractionEnabled());
  EXPECT_EQ(gif->textOffsetTop(), 36);
  screen_->hideLoadingGIF();

  screen_->showLoadingGIFOnWindowWithName_withTip_offsetTop_canTouch("QV_COMMON_LOADDING2",
                                                                     std::nullopt, 0, true);
  ASSERT_TRUE(screen_->GIFView());
  // On the window the flag does count: the view stops taking touches, so they reach the screen
  // below it.
  EXPECT_FALSE(screen_->GIFView()->isUserInteractionEnabled());
}

// The pictures the application ships (the repository's bundle, no test's
// own): both loading pictures are found, play, and block what lies below.
TEST_F(BaseViewControllerTest, TheShippedLoadingPicturesPlay) {
  inNavigation();
  struct Case {
    bool onWindow;
    pf::Size points;
  };
  // Each picture is tied to its place: 280 by 130 points in the screen's view, 120 by 110 on the
  // window.
  for (const Case& c : {Case{false, {280, 130}}, Case{true, {120, 110}}}) {
    SCOPED_TRACE(c.onWindow);
    if (c.onWindow) {
      screen_->showLoadingGIFOnWindowWithTip(pf::String("正在购买"));
    } else {
      screen_->showLoadingGIFWithTip(pf::String("正在加载"));
    }
    auto gif = screen_->GIFView();
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->imageSize(), c.points);
    EXPECT_TRUE(screen_->isLoadding());
    EXPECT_TRUE(gif->isUserInteractionEnabled());
    // It moves, once its frames are decoded in the background: two moments
    // a few frames apart show different pictures.
    ASSERT_TRUE(runUntil([&] { return gif->imageView()->animationImages().size() > 1; }));
    advance(0.1);
    auto before = pf::ui::snapshot(*gif->imageView());
    advance(0.1);
    auto after = pf::ui::snapshot(*gif->imageView());
    // Either snapshot may be missing, so both are checked before their pixels are read.
    ASSERT_TRUE(before && after);
    size_t differing = 0;
    for (int y = 0; y < before->pixelHeight(); ++y) {
      for (int x = 0; x < before->pixelWidth(); ++x) differing += before->pixelAt(x, y) != after->pixelAt(x, y);
    }
    // More than 50 pixels have to differ, so that a few stray ones do not count as movement.
    EXPECT_GT(differing, 50u);
    screen_->hideLoadingGIF();
    EXPECT_FALSE(screen_->isLoadding());
  }
  // Each message sits below the ring, inside the picture, every line of it
  // showing: on a screen the ring ends 63 points from the picture's top, on
  // the window's panel 55 (the purchase's message is the longest there).
  struct Message {
    bool onWindow;
    const char* tip;
    double ringEnd;
  };
  for (const Message& m : {Message{false, "暂无网络，请检查你的网络设置", 63}, Message{true, "正在购买", 55},
                           Message{true, "交易请求中，请不要退出应用", 55}}) {
    SCOPED_TRACE(m.tip);
    if (m.onWindow) {
      screen_->showLoadingGIFOnWindowWithTip(pf::String(m.tip));
    } else {
      screen_->showLoadingGIFWithTip(pf::String(m.tip));
    }
    auto gif = screen_->GIFView();
    ASSERT_TRUE(gif);
    // The frames of picture and label are read straight afterwards, so the pending layout has to
    // be done first.
    gif->layoutIfNeeded();
    const pf::Rect picture = gif->imageView()->frame();
    const pf::Rect message = gif->label()->frame();
    // Measured from the picture's top edge, because the ring is part of the picture and moves with
    // it.
    EXPECT_GE(message.minY() - picture.minY(), m.ringEnd) << pf::describe(message) << " in " << pf::describe(picture);
    EXPECT_LE(message.maxY(), picture.maxY());
    EXPECT_LE(message.width(), picture.width());
    // The text is measured in the label's own font and width, so a message that wraps into more
    // lines than the label is tall fails here, even though the label's frame lies inside the
    // picture.
    const pf::Size needed = QVTextSizeWithLineSpacing(pf::String(m.tip), gif->label()->font(), message.width(), 80, 4);
    EXPECT_LE(needed.height, message.height()) << "every line shows";
    screen_->hideLoadingGIF();
  }
}

TEST_F(BaseViewControllerTest, SaveClickWithActionStoresNameAndTime) {
  registerModelClasses();
  // The table has to exist before the first click is saved, and its model classes have to be
  // registered before that.
  QVDatabaseManager::defaultManager()->createQVClickTable();
  screen_->saveClickWithAction(std::string("openShelf"));
  screen_->saveClickWithAction(std::string());
  screen_->saveClickWithAction(std::nullopt);
  auto rows = QVNavigation::getAllClickRecords();
  // Three calls leave one row: an empty name and a missing one are not stored.
  ASSERT_EQ(rows.size(), 1u);
  auto record = pf::jsonParse(rows[0]->QVClickContent().c_str());
  ASSERT_TRUE(record && record->dictionary());
  EXPECT_EQ(record->dictionary()->get("action").description(), "openShelf");
  std::string time = record->dictionary()->get("operateTime").description();
  auto point = time.find('.');
  ASSERT_NE(point, std::string::npos);
  // The time is text with exactly six digits after the point. In "12.345678" the size is 9 and the
  // point stands at 2, so 9 - 2 - 1 = 6.
  EXPECT_EQ(time.size() - point - 1, 6u) << time;
  // The value counts seconds since 1970; a minute's tolerance keeps a slow run from failing.
  EXPECT_NEAR(std::stod(time), pf::Date::now().timeIntervalSince1970(), 60);
}

}  // namespace
