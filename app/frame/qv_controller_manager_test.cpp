// The controller manager: screens by class and name with key-path
// parameters, pushes and presentations, closing, and the root.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/frame/frame_test_support.h"
#include "base/log/log.h"
#include "platform/core/key_value.h"

namespace {

using frame_test::ColourScreen;
using pf::Ref;
using pf::ui::ViewController;

// A screen with the kind of properties callers pass by key path.
class ParamScreen : public ViewController {
 public:
  // The name matches the string registered in SetUp, and that string is what the tests hand to the
  // manager.
  std::string className() const override { return "ParamScreen"; }
  const pf::Value& iFrom() const { return iFrom_; }
  void setIFrom(const pf::Value& v) { iFrom_ = v; }
  const pf::String& iUserId() const { return iUserId_; }
  void setIUserId(const pf::String& v) { iUserId_ = v; }

 private:
  // Nil until a caller writes it, which is how a test can tell that no parameter reached the
  // screen.
  pf::Value iFrom_;
  pf::String iUserId_;
};

// A launch screen that says when it is done.
class LoadingScreen : public ViewController, public QVLoaddingProtocol {
 public:
  std::string className() const override { return "LoadingScreen"; }
  // Fixed at false: the test ends the loading phase itself by calling the delegate's will and did
  // methods.
  bool finished() const override { return false; }
  pf::Weak<QVLoaddingDelegate> delegate() const override { return delegate_; }
  void setDelegate(const pf::Weak<QVLoaddingDelegate>& d) override { delegate_ = d; }

 private:
  // Weak, so the screen does not keep its delegate alive; the test locks it before each call.
  pf::Weak<QVLoaddingDelegate> delegate_;
};

// Adds two registered test screens and two helpers to the frame fixture. Tests start either from
// bareRoot(), where no navigation stack exists and opening a screen means presenting it, or from
// installRoot(), which brings up the tabs and their stacks.
class QVControllerManagerTest : public frame_test::FrameTest {
 protected:
  // Runs before each test. The base fixture goes first, then the screens are registered, because
  // the manager can only make a screen by name once its class is known.
  void SetUp() override {
    FrameTest::SetUp();
    // Key paths reach the private fields through these accessor pairs, so a key with no property
    // here, such as iProductId, is an unknown key for this class.
    pf::ClassBuilder<ParamScreen, ViewController>("ParamScreen")
        .property("iFrom", &ParamScreen::iFrom, &ParamScreen::setIFrom, {.type = "NSNumber"})
        .property("iUserId", &ParamScreen::iUserId, &ParamScreen::setIUserId)
        .commit();
    pf::ClassBuilder<LoadingScreen, ViewController>("LoadingScreen").commit();
  }

  // A bare controller as the window's root.
  Ref<ViewController> bareRoot() {
    // A plain screen with no tabs and no stack around it, so there is nothing to push onto.
    auto root = ColourScreen::make(0xeeeeee);
    window()->setRootViewController(root);
    settle();
    return root;
  }

  // Counts captured lines holding the marker logged for a key that cannot be set. The count is
  // cumulative over the life of the capture, so a later check with the same number proves that
  // nothing was added.
  static size_t exceptionLines(const QVLogCapture& log) {
    const auto lines = log.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("EXCEPTION:") != std::string::npos;
    }));
  }
};

TEST_F(QVControllerManagerTest, MakesControllersByClassAndNameWithKeyPathParameters) {
  auto m = manager();
  {
    // A screen that is not built yet: nothing opens, and a warning says why.
    QVLogCapture missing;
    // The capture lives only in this block, so this warning stays out of the exception count taken
    // further down.
    EXPECT_EQ(m->controllerWithClassName("NoSuchScreen"), nullptr);
    EXPECT_TRUE(missing.contains("no screen of class NoSuchScreen"));
  }
  EXPECT_EQ(m->controllerWithClassName("View"), nullptr) << "a view is no controller";
  EXPECT_EQ(m->controllerWithClass(nullptr), nullptr);

  // Started after the failed lookups; from here on only the parameter handling can add exception
  // lines.
  QVLogCapture log;
  pf::Dictionary parameters;
  parameters.set("iProductId", pf::Value(7));  // ParamScreen has no such key: logged, skipped
  parameters.set("iFrom", pf::Value(3));
  parameters.set("iUserId", pf::Value(pf::String("u42")));
  // One unknown key among valid ones must not cost the caller the screen or the other values.
  auto screen = pf::cast<ParamScreen>(m->controllerWithClassName_parameter("ParamScreen", pf::Value(parameters)));
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->iFrom().integerValue(), 3);
  EXPECT_EQ(screen->iUserId(), pf::String("u42"));
  // Exactly one line: iProductId is refused once, while iFrom and iUserId go through.
  EXPECT_EQ(exceptionLines(log), 1u);

  // A parameter that is not a dictionary is ignored.
  auto plain = pf::cast<ParamScreen>(m->controllerWithClassName_parameter("ParamScreen", pf::Value(5)));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->iFrom().isNil());
  // Still 1 from the earlier call, so the non-dictionary parameter was passed over without an
  // attempt to set a key.
  EXPECT_EQ(exceptionLines(log), 1u);
  EXPECT_TRUE(m->presentControllers().empty()) << "made controllers belong to the caller";
}

TEST_F(QVControllerManagerTest, NavigationMakersNeedANavigationClass) {
  auto m = manager();
  auto child = ColourScreen::make(0xff0000);
  // Two different failures with one result: the first name is a controller class but not a
  // navigation one, the second is not a class at all.
  EXPECT_EQ(m->navControllerWithClassName_child("ViewController", child), nullptr);
  EXPECT_EQ(m->navControllerWithClassName_child("NoSuchNavigation", child), nullptr);

  auto nav = m->navControllerWithClassName_child("QVNavigationViewController", child);
  ASSERT_NE(pf::cast<QVNavigationViewController>(nav), nullptr);
  ASSERT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(nav->viewControllers()[0], child);

  // An unknown child class does not fail the whole call: the navigation controller is still made,
  // with an empty stack.
  auto empty = m->navControllerWithClassName_childClassName_childParameter("QVNavigationViewController",
                                                                           "NoSuchScreen", pf::Value());
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->viewControllers().empty());
}

TEST_F(QVControllerManagerTest, NavigateToWithABareParentPresentsAndRecords) {
  auto root = bareRoot();
  auto screen = ColourScreen::make(0x00ff00);
  // The parent has no navigation stack, so the manager falls back to presenting, and a
  // presentation is what it records.
  manager()->navigateTo_parent(screen, root);
  advance(1);
  ASSERT_EQ(manager()->presentControllers().size(), 1u);
  EXPECT_EQ(manager()->presentControllers()[0], screen);
  EXPECT_EQ(presentedChain().back(), screen);
  EXPECT_EQ(topController(), screen);

  // Closing it through the manager forgets it.
  manager()->dismiss(screen);
  advance(1);
  EXPECT_TRUE(manager()->presentControllers().empty());
  EXPECT_EQ(topController(), root);
}

TEST_F(QVControllerManagerTest, NavigateToInsideAStackPushes) {
  installRoot();
  auto rootScreen = tab(0)->topViewController();
  auto screen = ColourScreen::make(0x00ff00);
  // The parent sits in tab 0's stack this time, so the same call pushes: the stack grows from 1 to
  // 2.
  manager()->navigateTo_parent(screen, rootScreen);
  advance(1);
  EXPECT_EQ(topController(), screen);
  EXPECT_EQ(tab(0)->viewControllers().size(), 2u);
  // Pushed screens belong to their stack and are not recorded as presentations.
  EXPECT_TRUE(manager()->presentControllers().empty());

  // navigateTo goes to the selected tab of the key window's root.
  auto next = ColourScreen::make(0x0000ff);
  manager()->navigateTo(next);
  advance(1);
  EXPECT_EQ(topController(), next);
}

TEST_F(QVControllerManagerTest, DismissClosesWhatIsOnTopAndLeavesATabRootAlone) {
  installRoot();
  auto tabRoot = tab(0)->topViewController();

  // The only screen of a presented navigation controller closes it.
  auto modal = ColourScreen::make(0x123456);
  // The screen is wrapped in a navigation controller of its own before it is presented.
  manager()->presentNavigation_parent(modal, manager()->rootViewController());
  advance(1);
  // The chain counts the root as well: root plus the presented navigation controller makes 2, and
  // 1 is left after closing.
  ASSERT_EQ(presentedChain().size(), 2u);
  ASSERT_EQ(manager()->presentControllers().size(), 1u);
  // The inner screen is passed, not its navigation controller; since nothing lies below it in that
  // stack, the whole presentation has to go.
  manager()->dismiss(modal);
  advance(1);
  EXPECT_EQ(presentedChain().size(), 1u);
  EXPECT_TRUE(manager()->presentControllers().empty());

  // A tab's root stays.
  manager()->dismiss(tabRoot);
  advance(1);
  EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
  EXPECT_EQ(topController(), tabRoot);

  // The top of a stack is popped; a screen below becomes the top.
  auto a = ColourScreen::make(0xaa0000), b = ColourScreen::make(0x00aa00), c = ColourScreen::make(0x0000aa);
  // Pushed without animation, so the stack is complete straight after the loop: tab root, a, b, c.
  for (const auto& s : {a, b, c}) {
    tab(0)->pushViewController_animated(s, false);
  }
  manager()->dismiss(c);
  advance(1);
  EXPECT_EQ(topController(), b);
  // Now a lies under b. Dismissing it removes what is above and keeps a itself, which leaves the
  // tab root and a, hence the size of 2 below.
  manager()->dismiss(a);
  advance(1);
  EXPECT_EQ(topController(), a);
  EXPECT_EQ(tab(0)->viewControllers().size(), 2u);

  // Checked without advancing time: the stack's top has to change at once.
  manager()->navigatePopRoot(a);
  EXPECT_EQ(topController(), tabRoot);
}

TEST_F(QVControllerManagerTest, DismissAllClosesEveryPresentedController) {
  auto root = bareRoot();
  auto first = ColourScreen::make(0x111111);
  manager()->present_parent(first, root);
  advance(1);
  auto second = ColourScreen::make(0x222222);
  // Presented from first, not from root, because root is already presenting. The chain becomes
  // root, first, second (3), with 2 records.
  manager()->present_parent(second, first);
  advance(1);
  ASSERT_EQ(manager()->presentControllers().size(), 2u);
  ASSERT_EQ(presentedChain().size(), 3u);

  // Without an argument it must unwind the nested presentations as well, down to the bare root.
  manager()->dismiss();
  advance(1);
  EXPECT_TRUE(manager()->presentControllers().empty());
  EXPECT_EQ(topController(), root);

  // A presentation the platform refuses (the parent already presents one)
  // is not recorded.
  manager()->present_parent(first, root);
  advance(1);
  manager()->present_parent(ColourScreen::make(0x333333), root);
  advance(1);
  EXPECT_EQ(manager()->presentControllers().size(), 1u);
}

TEST_F(QVControllerManagerTest, RootIsBuiltOnceWithFourTabsInOrder) {
  auto root = installRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(manager()->rootViewController(), root);
  EXPECT_EQ(manager()->controllers().at(kQVRootControllerKey), root);
  EXPECT_EQ(window()->rootViewController(), root);
  EXPECT_TRUE(window()->isKeyWindow());

  // Parallel to titles below: position i in both arrays describes tab i, so a change of tab order
  // must be made in both.
  const char* classes[] = {"QVBSViewController", "QVBookStoreViewController", "QVBookReviewsViewController",
                           "QVMoreViewController"};
  const char* titles[] = {"书架", "书城", "书评", "个人"};
  ASSERT_EQ(root->viewControllers().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    auto nav = tab(i);
    ASSERT_NE(nav, nullptr) << i;
    // Each tab starts with just its root screen on the stack.
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->viewControllers()[0]->className(), classes[i]);
    EXPECT_EQ(root->tabBar()->buttons()[i]->titleForState(pf::ui::ControlStateNormal), pf::String(titles[i]));
    EXPECT_NE(root->tabBar()->buttons()[i]->imageForState(pf::ui::ControlStateSelected), nullptr) << i;
  }
  EXPECT_EQ(root->selectedIndex(), 0u);
  EXPECT_EQ(topController()->className(), "QVBSViewController");
  EXPECT_EQ(manager()->inner_TabIndexFromRootController(), -1);
}

TEST_F(QVControllerManagerTest, LoadingScreenHandsOverToTheRoot) {
  // Without a loading class the root goes in at once.
  manager()->loaddingControllerWithClassName_atWindow("NoSuchLoading", window());
  EXPECT_EQ(window()->rootViewController(), manager()->rootViewController());
}

TEST_F(QVControllerManagerTest, LoadingScreenIsShownFirst) {
  manager()->loaddingControllerWithClassName_atWindow("LoadingScreen", window());
  settle();
  // This reference also keeps the screen alive after the manager has dropped it, so its view can
  // still be checked at the end.
  auto loading = pf::cast<LoadingScreen>(window()->rootViewController());
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(manager()->controllers().count(kQVLoaddingControllerKey), 1u);
  // While the loading screen is up, no root is registered yet.
  EXPECT_EQ(manager()->controllers().count(kQVRootControllerKey), 0u);

  // Another controller's word is ignored.
  auto stranger = ColourScreen::make(0);
  // The manager compares the sender with its own loading screen; otherwise an unrelated controller
  // could bring the root in early.
  manager()->willLoaddingComplete(*stranger);
  EXPECT_EQ(manager()->controllers().count(kQVRootControllerKey), 0u);

  // First of two steps: the root's view is placed at the back of the window, while the loading
  // screen remains the window's root controller.
  loading->delegate().lock()->willLoaddingComplete(*loading);
  auto root = manager()->rootViewController();
  ASSERT_FALSE(window()->subviews().empty());
  EXPECT_EQ(window()->subviews().front(), root->view()) << "the root waits underneath";
  EXPECT_EQ(window()->rootViewController(), loading);

  // Second step: the root takes over the window, and the loading screen loses both its view's
  // place and its entry in the manager.
  loading->delegate().lock()->didLoaddingComplete(*loading);
  settle();
  EXPECT_EQ(window()->rootViewController(), root);
  EXPECT_EQ(loading->view()->superview(), nullptr);
  EXPECT_EQ(manager()->controllers().count(kQVLoaddingControllerKey), 0u);
}

}  // namespace
