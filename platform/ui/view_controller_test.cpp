/*
 * Checks the calls controllers receive, and the frames, bars, status bar and pixels that follow,
 * when screens are pushed, popped, dragged back, presented, turned or switched between tabs.
 * Recording subclasses append strings to one list held by the fixture; a test makes them with
 * named(), puts a root in the window with install(), acts and compares the list. install() empties
 * the list, so expectations start after the root has appeared. Animated transitions end when the
 * test advances the clock, which is why many checks come in pairs, before and after an advance.
 * The last group draws the window and reads single pixels.
 */
#include "platform/ui/view_controller.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/class_registry.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/gfx/font.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/render.h"
#include "platform/ui/tab_bar_controller.h"

namespace pf::ui {
namespace {

using Calls = std::vector<std::string>;

// A controller of kind Base that writes every call it gets as "name.call".
template <class Base>
class Recorded : public Base {
 public:
  std::string name;
  // Not owned. named() points it at the fixture's list, so a recorded controller must not make
  // calls after the fixture is gone.
  Calls* calls = nullptr;
  StatusBarStyle style = StatusBarStyle::Default;
  bool statusBarHidden = false;

  // A controller made without named() has no list and stays silent instead of crashing.
  void note(const std::string& what) {
    if (calls != nullptr) calls->push_back(name + "." + what);
  }
  // This override and those below it replace Base's versions without calling them, so what Base
  // does in these methods does not run in a Nav or Tabs made from this template.
  void viewDidLoad() override { note("load"); }
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }
  // A null parent means the controller is leaving its container, so the two directions get
  // different words: willMove and didMove on joining, willLeave and didLeave on removal.
  void willMoveToParentViewController(ViewController* p) override { note(p ? "willMove" : "willLeave"); }
  void didMoveToParentViewController(ViewController* p) override { note(p ? "didMove" : "didLeave"); }
  void didReceiveMemoryWarning() override { note("memoryWarning"); }
  // Reads a plain field, so a test can change the answer at will; the status bar follows only when
  // something asks again, such as the end of a transition or setNeedsStatusBarAppearanceUpdate.
  StatusBarStyle preferredStatusBarStyle() override { return style; }
  bool prefersStatusBarHidden() override { return statusBarHidden; }
};

class Screen : public Recorded<ViewController> {
 public:
  // Log expectations such as "refused to push Screen during a transition" contain this name. The
  // log tells the class and not the title, so two Screens look alike there.
  std::string className() const override { return "Screen"; }
};
using Nav = Recorded<NavigationController>;
using Tabs = Recorded<TabBarController>;

// Holds the call list that the recorded controllers of a test share, so the relative order of
// calls to different controllers can be compared. The table's lambdas get a ControllerTest
// reference, and a derived test class may not reach protected members through a base reference;
// that is why wait() and calls are public while the helpers are protected.
class ControllerTest : public testing::UiTest {
 protected:
  template <class T = Screen>
  Ref<T> named(const std::string& name) {
    // The name serves twice: as the prefix of the recorded calls and as the title, which the
    // delegates in these tests use to say which controller they heard about.
    auto s = make<T>();
    s->name = name;
    s->calls = &calls;
    s->setTitle(String(name));
    return s;
  }
  // The appearance calls only (moves and loads left out).
  Calls appearance() const {
    Calls out;
    for (const auto& c : calls) {
      // "ppear" is the part that "willAppear" and "didDisappear" share, whatever the case of the
      // letter before it. The search covers the whole entry, so a controller whose own name
      // contained it would have its loads and moves let through too.
      if (c.find("ppear") != std::string::npos) out.push_back(c);
    }
    return out;
  }
  void install(const Ref<ViewController>& root) {
    window()->setRootViewController(root);
    // Entering the window makes the root and its shown children appear, and may load their views.
    // Dropping those calls lets a test list just what its own action causes.
    calls.clear();
  }

 public:
  // For the transition tables.
  void wait(double seconds) { advance(seconds); }
  Calls calls;
};

// -- Call order --------------------------------------------------------------

struct World {
  // Fresh controllers for one row of the table. The map holds A, B, C and M; asking it for another
  // name would insert a null entry rather than fail.
  Ref<Nav> nav;
  std::map<std::string, Ref<Screen>> s;
};

struct Transition {
  const char* name;
  std::function<void(ControllerTest&, World&)> act;
  Calls atOnce;     // appearance calls right after the call
  Calls afterward;  // those once the transition's time has passed
};

TEST_F(ControllerTest, TransitionsCallAppearanceInThePhonesOrder) {
  // Each row starts with A alone in the stack and on screen. An animated row splits its calls
  // between the two lists; a row without animation has them all in the first and expects silence
  // afterwards.
  const std::vector<Transition> table = {
      {"push", [](ControllerTest&, World& w) { w.nav->pushViewController_animated(w.s["B"], true); },
       {"A.willDisappear", "B.willAppear"},
       {"A.didDisappear", "B.didAppear"}},
      {"push at once",
       [](ControllerTest&, World& w) { w.nav->pushViewController_animated(w.s["B"], false); },
       {"A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"},
       {}},
      {"pop",
       [](ControllerTest& t, World& w) {
         // Setup for the row: B goes on without animation so that its did-calls have already come
         // when the list is cleared, and the row sees the pop alone.
         w.nav->pushViewController_animated(w.s["B"], false);
         t.calls.clear();
         EXPECT_EQ(w.nav->popViewControllerAnimated(true), w.s["B"]);
       },
       {"B.willDisappear", "A.willAppear"},
       {"B.didDisappear", "A.didAppear"}},
      {"pop at once",
       [](ControllerTest& t, World& w) {
         w.nav->pushViewController_animated(w.s["B"], false);
         t.calls.clear();
         w.nav->popViewControllerAnimated(false);
       },
       {"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"},
       {}},
      {"pop to root: only the top and the root hear of it",
       [](ControllerTest& t, World& w) {
         w.nav->pushViewController_animated(w.s["B"], false);
         w.nav->pushViewController_animated(w.s["C"], false);
         t.calls.clear();
         // Two controllers come off, C and B. B was covered by C and had already disappeared, so
         // it gets no further appearance calls.
         EXPECT_EQ(w.nav->popToRootViewControllerAnimated(true).size(), 2u);
       },
       {"C.willDisappear", "A.willAppear"},
       {"C.didDisappear", "A.didAppear"}},
      {"pop to root at once",
       [](ControllerTest& t, World& w) {
         w.nav->pushViewController_animated(w.s["B"], false);
         t.calls.clear();
         w.nav->popToRootViewControllerAnimated(false);
       },
       {"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"},
       {}},
      {"present: the stack and its top go",
       [](ControllerTest&, World& w) {
         // A asks, but the presentation runs from A's outermost parent. The stack therefore
         // disappears, and passes the call on to A, its visible child: Nav comes before A in both
         // lists.
         w.s["A"]->presentViewController_animated_completion(w.s["M"], true, nullptr);
       },
       {"Nav.willDisappear", "A.willDisappear", "M.willAppear"},
       {"Nav.didDisappear", "A.didDisappear", "M.didAppear"}},
      {"present at once",
       [](ControllerTest&, World& w) {
         // Asked of the stack itself this time; the calls are the same as when A asks, since both
         // lead to the same presenter.
         w.nav->presentViewController_animated_completion(w.s["M"], false, nullptr);
       },
       {"Nav.willDisappear", "A.willDisappear", "M.willAppear", "Nav.didDisappear",
        "A.didDisappear", "M.didAppear"},
       {}},
      {"dismiss",
       [](ControllerTest& t, World& w) {
         w.s["A"]->presentViewController_animated_completion(w.s["M"], false, nullptr);
         t.calls.clear();
         w.s["M"]->dismissViewControllerAnimated_completion(true, nullptr);
       },
       {"M.willDisappear", "Nav.willAppear", "A.willAppear"},
       {"M.didDisappear", "Nav.didAppear", "A.didAppear"}},
      {"dismiss at once, from the presenter",
       [](ControllerTest& t, World& w) {
         w.s["A"]->presentViewController_animated_completion(w.s["M"], true, nullptr);
         // This setup presents with animation, so M's did-appear comes when the slide ends.
         // Waiting before the clear keeps it out of the row's lists and lets the transition finish
         // before the dismissal.
         t.wait(kTransitionDuration);
         t.calls.clear();
         // A is not the controller that holds M as presented, its outermost parent is; the
         // dismissal still has to find M from here.
         w.s["A"]->dismissViewControllerAnimated_completion(false, nullptr);
       },
       {"M.willDisappear", "Nav.willAppear", "A.willAppear", "M.didDisappear", "Nav.didAppear",
        "A.didAppear"},
       {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    World w;
    // Controllers are made anew for every row, because a leftover parent, presenter or appearance
    // state would change the calls of the next one.
    for (const char* name : {"A", "B", "C", "M"}) w.s[name] = named(name);
    w.nav = named<Nav>("Nav");
    w.nav->setViewControllers({w.s["A"]});
    install(w.nav);
    row.act(*this, w);
    EXPECT_EQ(appearance(), row.atOnce);
    // Without this the second comparison would see the calls of the first again.
    calls.clear();
    advance(kTransitionDuration);
    EXPECT_EQ(appearance(), row.afterward);
    // Removing the root records disappear calls as well. They do no harm: the install() of the
    // next row clears the list after its own root is in.
    window()->setRootViewController(nullptr);
    advance(1);
  }
}

// Counts appear calls as plus one and disappear calls as minus one for each controller over
// pushes, a presentation, a dismissal and a pop to the root. A and the stack were on screen when
// counting began and are again at the end, so a sum of zero is right for them as well as for those
// that came and went.
TEST_F(ControllerTest, AppearAndDisappearStayBalancedOverARoundTrip) {
  auto nav = named<Nav>("Nav");
  auto a = named("A"), b = named("B"), c = named("C"), m = named("M");
  nav->setViewControllers({a});
  install(nav);
  nav->pushViewController_animated(b, true);
  advance(kTransitionDuration);
  nav->pushViewController_animated(c, true);
  advance(kTransitionDuration);
  // Presented from the top of a three-deep stack, so the presentation hides the stack and C
  // together, and the dismissal has to bring both back.
  c->presentViewController_animated_completion(m, true, nullptr);
  advance(kTransitionDuration);
  m->dismissViewControllerAnimated_completion(true, nullptr);
  advance(kTransitionDuration);
  nav->popToRootViewControllerAnimated(true);
  advance(kTransitionDuration);
  std::map<std::string, int> balance;
  for (const auto& call : appearance()) {
    const auto dot = call.find('.');
    const auto who = call.substr(0, dot);
    const auto what = call.substr(dot + 1);
    // The capital A matters: "willAppear" contains "Appear", while "willDisappear" has only
    // "appear". For C the sum runs +2 on the push, -2 when M covers it, +2 when M goes and -2 on
    // the pop.
    balance[who] += what.find("Appear") != std::string::npos ? 1 : -1;
  }
  // Every controller ends where it began: A and the stack shown, the rest not.
  EXPECT_EQ(balance["A"], 0);
  EXPECT_EQ(balance["Nav"], 0);
  EXPECT_EQ(balance["B"], 0);
  EXPECT_EQ(balance["C"], 0);
  EXPECT_EQ(balance["M"], 0);
  // The sums would also be zero if no calls came at all, so the end states are checked directly.
  EXPECT_EQ(a->appearState(), ViewController::AppearState::Appeared);
  EXPECT_EQ(c->appearState(), ViewController::AppearState::Disappeared);
  EXPECT_EQ(nav->viewControllers(), std::vector<Ref<ViewController>>{a});
}

TEST_F(ControllerTest, ATabSwitchCallsTheLeavingTabFirstAndAtOnce) {
  auto tabs = named<Tabs>("Tabs");
  auto one = named("One"), two = named("Two");
  tabs->setViewControllers({one, two});
  install(tabs);
  tabs->setSelectedIndex(1);
  // A tab switch has no animation: the did-calls follow the will-calls at once, without any
  // advance of the clock, and the leaving tab goes first in both pairs.
  EXPECT_EQ(appearance(), (Calls{"One.willDisappear", "Two.willAppear", "One.didDisappear",
                                 "Two.didAppear"}));
  EXPECT_EQ(tabs->selectedViewController(), two);
  // Two steps up, because a container's view holds a content view and the child's view lies inside
  // that one.
  EXPECT_EQ(two->view()->superview()->superview(), tabs->view().get());
  // The view of the tab left behind is taken out of the hierarchy, not merely hidden.
  EXPECT_EQ(one->view()->superview(), nullptr);
}

TEST_F(ControllerTest, ThePushedViewLoadsOnceAndGetsItsParentFirst) {
  auto nav = named<Nav>("Nav");
  auto a = named("A"), b = named("B");
  nav->setViewControllers({a});
  install(nav);
  nav->pushViewController_animated(b, true);
  advance(kTransitionDuration);
  // The complete list, moves and loads included. B hears of its parent before its view is made, so
  // viewDidLoad can already rely on the parent; didMove comes last, once the slide is over.
  EXPECT_EQ(calls, (Calls{"B.willMove", "B.load", "A.willDisappear", "B.willAppear",
                          "A.didDisappear", "B.didAppear", "B.didMove"}));
  calls.clear();
  nav->popViewControllerAnimated(false);
  // The mirror image: willLeave before the first appearance call and didLeave after the last.
  // Without animation it happens within the pop itself.
  EXPECT_EQ(calls, (Calls{"B.willLeave", "B.willDisappear", "A.willAppear", "B.didDisappear",
                          "A.didAppear", "B.didLeave"}));
  // The link to the parent is a raw pointer, so it must be cleared when the stack lets B go; the
  // walk up to a navigation controller then finds nothing.
  EXPECT_EQ(b->parentViewController(), nullptr);
  EXPECT_EQ(b->navigationController(), nullptr);
}

TEST_F(ControllerTest, APushOrPopDuringATransitionIsRefused) {
  auto nav = named<Nav>("Nav");
  auto a = named("A"), b = named("B"), c = named("C");
  nav->setViewControllers({a});
  install(nav);
  EXPECT_TRUE(nav->pushViewController_animated(b, true));
  // Stops in the middle of the slide, where the stack still counts as in transition. The second
  // half below ends it.
  advance(kTransitionDuration / 2);
  // A refusal is told by the result: false from a push, null from a pop, with a log line for each.
  EXPECT_FALSE(nav->pushViewController_animated(c, true));
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
  EXPECT_TRUE(logsContain("refused to push Screen during a transition"));
  EXPECT_TRUE(logsContain("refused to pop during a transition"));
  advance(kTransitionDuration / 2);
  // B is in place and C is not: the refused calls were dropped, not queued until the slide ended.
  EXPECT_EQ(nav->viewControllers(), (std::vector<Ref<ViewController>>{a, b}));
  // C was not left half attached by the refusal, so it can be pushed normally now.
  EXPECT_TRUE(nav->pushViewController_animated(c, true));
}

TEST_F(ControllerTest, TheDelegateHearsWillShowAtOnceAndDidShowAfterTheSlide) {
  struct Delegate : NavigationControllerDelegate {
    Calls heard;
    void navigationController_willShowViewController_animated(NavigationController&,
                                                              ViewController& c, bool) override {
      // The title is the name given by named(), which makes the entries readable and tells the
      // controllers apart.
      heard.push_back("will " + c.title().utf8());
    }
    void navigationController_didShowViewController_animated(NavigationController&,
                                                             ViewController& c, bool) override {
      heard.push_back("did " + c.title().utf8());
    }
  };
  auto delegate = std::make_shared<Delegate>();
  auto nav = NavigationController::withRoot(named("A"));
  // Set before the stack enters the window, yet the first expectation below holds just "will B":
  // showing the root on installation is not announced to the delegate.
  nav->setDelegate(delegate);
  install(nav);
  nav->pushViewController_animated(named("B"), true);
  EXPECT_EQ(delegate->heard, Calls{"will B"});
  advance(kTransitionDuration);
  EXPECT_EQ(delegate->heard, (Calls{"will B", "did B"}));
}

// -- Mends -------------------------------------------------------------------

TEST_F(ControllerTest, AControllerCannotBecomeItsOwnChildOrAncestor) {
  auto outer = named("Outer"), inner = named("Inner");
  // Three ways to a loop or a double owner are tried: a controller under itself, a parent under
  // its own child, and below, a controller that already belongs elsewhere.
  EXPECT_FALSE(outer->addChildViewController(outer));
  EXPECT_TRUE(outer->addChildViewController(inner));
  // Inner's parent is Outer by now. Accepting this would make each the parent of the other, and
  // any walk up the parents would run for ever.
  EXPECT_FALSE(inner->addChildViewController(outer));
  EXPECT_EQ(outer->parentViewController(), nullptr);
  EXPECT_TRUE(logsContain("refused to make Screen a child of itself"));

  auto nav = NavigationController::withRoot(named("A"));
  EXPECT_FALSE(nav->pushViewController_animated(nav, false));
  // The root is already in this stack; a second entry for it would make pops ambiguous.
  EXPECT_FALSE(nav->pushViewController_animated(nav->viewControllers().front(), false));
  EXPECT_FALSE(nav->pushViewController_animated(inner, false));  // belongs to Outer
  // None of the three refused pushes changed the stack.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // A controller whose parent chain loops is what the mend keeps out: the
  // walk up from any of them ends.
  EXPECT_EQ(inner->navigationController(), nullptr);
}

TEST_F(ControllerTest, PresentingWhatIsAlreadyPresentedIsRefused) {
  auto root = named("Root"), m = named("M"), n = named("N");
  install(root);
  bool done = false;
  // The completion writes to a local variable by reference, so the transition has to end within
  // this test; the advance below sees to that.
  root->presentViewController_animated_completion(m, true, [&] { done = true; });
  EXPECT_FALSE(done);  // completions follow the animation
  advance(kTransitionDuration);
  EXPECT_TRUE(done);
  calls.clear();
  m->presentViewController_animated_completion(m, false, nullptr);          // itself
  m->presentViewController_animated_completion(root, false, nullptr);       // its presenter
  root->presentViewController_animated_completion(n, false, nullptr);       // root already presents
  n->presentViewController_animated_completion(m, false, nullptr);          // m already presented
  // The list was cleared after M's presentation, so even a view load or a lone will-call from one
  // of the four refused attempts would show up here.
  EXPECT_TRUE(calls.empty());
  // The chain is still Root with M over it: the refusals neither replaced M nor added N.
  EXPECT_EQ(presentedChain(), (std::vector<Ref<ViewController>>{root, m}));
  EXPECT_TRUE(logsContain("already presents"));
  EXPECT_TRUE(logsContain("refused to present Screen: it is already presented"));
}

// -- Presentation ----------------------------------------------------------

TEST_F(ControllerTest, PresentationSlidesUpAndThePresenterLeavesTheWindowAfterwards) {
  auto tabs = make<TabBarController>();
  auto nav = NavigationController::withRoot(named("A"));
  tabs->setViewControllers({nav, named("Other")});
  install(tabs);
  auto m = named("M");
  // A screen deep in the tab presents for the whole window.
  nav->topViewController()->presentViewController_animated_completion(m, true, nullptr);
  // The request came from the stack's top, two levels down, but the tab bar controller is its
  // outermost parent and becomes the presenter. Otherwise the tab bar would stay uncovered.
  EXPECT_EQ(m->presentingViewController(), tabs.get());
  EXPECT_EQ(tabs->presentedViewController(), m);
  advance(kTransitionDuration / 2);
  // The presentation layer gives the position at this moment of the animation, where the view's
  // own frame would not show it. At half the time the sheet's top is at 284, half of the 568 point
  // height.
  EXPECT_EQ(m->view()->layer()->presentationLayer()->frame().minY(), 568 / 2.0);
  EXPECT_EQ(tabs->view()->window(), window());
  advance(kTransitionDuration / 2);
  EXPECT_EQ(m->view()->frame(), makeRect(0, 0, 320, 568));
  // The covered screen leaves the window once the slide has ended; half way, above, it still had
  // to be there to be seen behind the moving view.
  EXPECT_EQ(tabs->view()->window(), nullptr);
  EXPECT_EQ(topController(), m);

  m->dismissViewControllerAnimated_completion(true, nullptr);
  EXPECT_EQ(tabs->view()->window(), window());  // back at once, under the sliding view
  advance(kTransitionDuration);
  // The dismissed view stays in the window while it slides down and is out when the time has
  // passed; the link to its presenter is gone then too.
  EXPECT_EQ(m->view()->window(), nullptr);
  EXPECT_EQ(m->presentingViewController(), nullptr);
  EXPECT_EQ(topController(), nav->topViewController());
}

TEST_F(ControllerTest, DismissingAControllerDismissesEverythingAboveIt) {
  auto root = named("Root"), b = named("B"), c = named("C");
  install(root);
  // Presented without animation, since a second presentation is refused while the first is under
  // way.
  root->presentViewController_animated_completion(b, false, nullptr);
  b->presentViewController_animated_completion(c, false, nullptr);
  EXPECT_EQ(presentedChain(), (std::vector<Ref<ViewController>>{root, b, c}));
  calls.clear();
  int completions = 0;
  root->dismissViewControllerAnimated_completion(true, [&] { ++completions; });
  advance(kTransitionDuration);
  // Two controllers go, C and B, but the completion runs once for the whole dismissal.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(presentedChain(), std::vector<Ref<ViewController>>{root});
  // Only the controller on screen disappears; B left the screen when C came.
  EXPECT_EQ(appearance(), (Calls{"C.willDisappear", "Root.willAppear", "C.didDisappear",
                                 "Root.didAppear"}));
  // B's own hold on C must be released as well, or B would still count as presenting when used
  // again.
  EXPECT_EQ(b->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, TopControllerGoesThroughTabsStacksAndPresentations) {
  auto tabs = make<TabBarController>();
  auto a = named("A"), b = named("B"), other = named("Other");
  auto nav = NavigationController::withRoot(a);
  tabs->setViewControllers({other, nav});
  install(tabs);
  // The first tab is selected from the start, so the walk ends at Other although the second tab
  // holds a whole stack.
  EXPECT_EQ(topController(), other);
  tabs->setSelectedIndex(1);
  EXPECT_EQ(topController(), a);
  nav->pushViewController_animated(b, false);
  EXPECT_EQ(topController(), b);
  auto modalRoot = named("ModalRoot");
  auto modal = NavigationController::withRoot(modalRoot);
  b->presentViewController_animated_completion(modal, false, nullptr);
  // The walk does not stop at the presented controller: it goes on into it, here from the modal
  // stack to that stack's top.
  EXPECT_EQ(topController(), modalRoot);
  // The chain names the presenters, not who asked: B asked, but Tabs stands at the bottom. Stacks
  // and tabs inside a link of the chain are not listed.
  EXPECT_EQ(presentedChain(), (std::vector<Ref<ViewController>>{tabs, modal}));
  // Although the modal hangs from Tabs, the stack inside it still reports the modal as what is
  // visible.
  EXPECT_EQ(nav->visibleViewController(), modal);
}

// -- Frames --------------------------------------------------------------------

struct FrameCase {
  // Shown as the trace when a row fails. The fields after it are set before the push, and expected
  // is in window coordinates.
  const char* name;
  bool translucent;
  bool barHidden;
  unsigned edges;
  bool inTabs;
  bool hidesBottomBar;
  bool statusBarHidden;
  Rect expected;
};

TEST_F(ControllerTest, ViewFramesFollowTheBarsAsAtSystemVersion7_1) {
  // The numbers come from a 320 by 568 screen, a 20 point status bar, a 44 point navigation bar
  // and a 49 point tab bar. Below both top bars a view starts at 64 and has 504 left; between them
  // and the tabs 568 - 64 - 49 = 455. Without a status bar the start is 44 and the height 524.
  const std::vector<FrameCase> table = {
      {"translucent bar: under it", true, false, RectEdgeAll, false, false, false, makeRect(0, 0, 320, 568)},
      {"opaque bar: below it", false, false, RectEdgeAll, false, false, false, makeRect(0, 64, 320, 504)},
      {"no extended top: below it", true, false, RectEdgeNone, false, false, false, makeRect(0, 64, 320, 504)},
      {"hidden bar: whole screen", false, true, RectEdgeAll, false, false, false, makeRect(0, 0, 320, 568)},
      {"no status bar: the bar at the top", false, false, RectEdgeAll, false, false, true, makeRect(0, 44, 320, 524)},
      {"in tabs, translucent: under both", true, false, RectEdgeAll, true, false, false, makeRect(0, 0, 320, 568)},
      {"in tabs, no extended edges: between", true, false, RectEdgeNone, true, false, false, makeRect(0, 64, 320, 455)},
      {"in tabs, opaque bar: below it, under the tabs", false, false, RectEdgeAll, true, false, false, makeRect(0, 64, 320, 504)},
      {"hides the bottom bar: to the bottom", false, false, RectEdgeNone, true, true, false, makeRect(0, 64, 320, 504)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    auto root = named("Root"), pushed = named("Pushed");
    pushed->setEdgesForExtendedLayout(row.edges);
    pushed->setHidesBottomBarWhenPushed(row.hidesBottomBar);
    pushed->statusBarHidden = row.statusBarHidden;
    auto nav = NavigationController::withRoot(root);
    // Set on the bar itself, which makes it the stack's own look. The pushed screen states no
    // wishes, so this is what it gets.
    nav->navigationBar()->setTranslucent(row.translucent);
    nav->setNavigationBarHidden(row.barHidden);
    Ref<TabBarController> tabs;
    if (row.inTabs) {
      tabs = make<TabBarController>();
      tabs->setViewControllers({nav});
      install(tabs);
    } else {
      install(nav);
    }
    // Not animated, so the status bar's visibility is settled and the frames are final when they
    // are read.
    nav->pushViewController_animated(pushed, false);
    window()->layoutIfNeeded();
    // A null target converts to the window. The view's own frame would be relative to the content
    // view of its container, which says less about what the bars cover.
    EXPECT_EQ(pushed->view()->convertRect_toView(pushed->view()->bounds(), nullptr), row.expected);
    if (tabs) {
      EXPECT_EQ(tabs->tabBar()->isHidden(), row.hidesBottomBar);
    }
    window()->setRootViewController(nullptr);
    // The application object is shared, so the status bar hidden by one row would otherwise still
    // be hidden when the next begins.
    Application::sharedApplication()->setStatusBarHidden(false);
  }
}

// A screen that states its bar and notes the frame its view had when it
// was loaded.
class BarScreen : public Screen {
 public:
  std::string className() const override { return "BarScreen"; }
  Rect frameAtLoad;
  // Replaces the recording version, so these screens do not note "load". view() has to return the
  // finished view from inside viewDidLoad, already with the frame the container chose for it.
  void viewDidLoad() override { frameAtLoad = view()->frame(); }
};

// The four visible parts of a bar at one moment, copied so that a state can be written down in
// advance and compared later.
struct BarLook {
  bool translucent;
  bool hidden;
  Ref<gfx::Image> background;
  Ref<gfx::Color> tint;
};

// Reads what the bar shows now, not what the top screen asked for; the two differ if a wish was
// not applied.
BarLook lookOf(NavigationController& nav) {
  auto bar = nav.navigationBar();
  return {bar->isTranslucent(), nav.isNavigationBarHidden(),
          bar->backgroundImageForBarMetrics(BarMetrics::Default), bar->barTintColor()};
}

// A macro rather than a function, so that a failure is reported at the line that uses it. The loop
// that runs once makes it a single statement; nav is evaluated once, expected four times.
#define EXPECT_LOOK(nav, expected)                                   \
  do {                                                               \
    const BarLook seen = lookOf(*(nav));                             \
    EXPECT_EQ(seen.translucent, (expected).translucent);             \
    EXPECT_EQ(seen.hidden, (expected).hidden);                       \
    EXPECT_EQ(seen.background, (expected).background);               \
    EXPECT_EQ(seen.tint, (expected).tint);                           \
  } while (0)

TEST_F(ControllerTest, EachScreensBarComesBackAfterPushPopAndATurnedBackDrag) {
  auto root = named<BarScreen>("Root");
  auto opaque = named<BarScreen>("Opaque");
  auto plain = named<BarScreen>("Plain");
  const auto picture = gfx::Image::imageWithColor_size(gfx::Color::colorWithHex(0x336699), Size{4, 4});
  const auto tint = gfx::Color::colorWithHex(0x990000);
  // The opaque screen sets three parts and leaves hidden unset, so whether the bar shows comes
  // from the stack. The root below sets hidden alone and leaves its look to the stack.
  BarAppearance wish;
  wish.translucent = false;
  wish.backgroundImage = picture;
  wish.barTintColor = tint;
  opaque->setNavigationBarAppearance(wish);
  BarAppearance hidden;
  hidden.hidden = true;
  root->setNavigationBarAppearance(hidden);
  auto nav = NavigationController::withRoot(root);
  install(nav);
  // The order is translucent, hidden, picture, tint. The root's translucency of true and plainLook
  // as a whole are the look of a bar nobody has changed.
  const BarLook rootLook{true, true, nullptr, nullptr};
  const BarLook opaqueLook{false, false, picture, tint};
  const BarLook plainLook{true, false, nullptr, nullptr};
  EXPECT_LOOK(nav, rootLook);

  // Pushed after a screen that hid the bar: the opaque screen's view starts
  // below the bar from the moment it is made.
  nav->pushViewController_animated(opaque, true);
  EXPECT_LOOK(nav, opaqueLook);
  // The root had the bar hidden just before, so a frame worked out from the old state would have
  // been the whole screen. The new screen's wishes must be applied before its view is made.
  EXPECT_EQ(opaque->frameAtLoad, makeRect(0, 64, 320, 504));
  advance(kTransitionDuration);
  // The slide must end at the frame the view was loaded with, so that the screen does not lay out
  // a second time for another size.
  EXPECT_EQ(opaque->view()->frame(), makeRect(0, 64, 320, 504));

  // A screen that states nothing gets the stack's look, not the opaque one.
  nav->pushViewController_animated(plain, false);
  EXPECT_LOOK(nav, plainLook);
  EXPECT_EQ(plain->frameAtLoad, makeRect(0, 0, 320, 568));

  // The pop has to put the opaque look back from the screen's stored wishes, as the plain screen
  // in between had replaced it on the bar.
  nav->popViewControllerAnimated(true);
  advance(kTransitionDuration);
  EXPECT_LOOK(nav, opaqueLook);
  EXPECT_EQ(opaque->view()->frame(), makeRect(0, 64, 320, 504));

  // A drag from the left edge shows the root's bar while it runs; turned
  // back, the opaque screen's bar returns with its frame.
  nav->pushViewController_animated(plain, false);
  // The push and pop leave the opaque screen on top of the root again, this time without
  // animation, so the drag below starts from a settled stack.
  nav->popViewControllerAnimated(false);
  ASSERT_EQ(nav->topViewController(), opaque);
  // Starts 5 points from the left edge and travels 95, short of 160, half of the width, so the pop
  // is turned back.
  pan({5, 300}, {100, 300});
  advance(1);
  ASSERT_EQ(nav->topViewController(), opaque);
  EXPECT_LOOK(nav, opaqueLook);
  EXPECT_EQ(opaque->view()->frame(), makeRect(0, 64, 320, 504));
  // The root wants the bar hidden, so the drag had begun to take it away. Turned back, it must be
  // in its place under the 20 point status bar, and shown.
  EXPECT_EQ(nav->navigationBar()->frame().minY(), 20);
  EXPECT_FALSE(nav->navigationBar()->isHidden());

  // Carried through, the root's hidden bar is back.
  pan({5, 300}, {250, 300}, 1.0);
  advance(1);
  // This drag travels 245 points, beyond half the width, and the pop goes through.
  ASSERT_EQ(nav->topViewController(), root);
  EXPECT_LOOK(nav, rootLook);
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  EXPECT_EQ(root->view()->frame(), makeRect(0, 0, 320, 568));
}

TEST_F(ControllerTest, ATabSwitchPutsTheTopScreensBarBack) {
  auto tabs = make<TabBarController>();
  auto opaque = named<BarScreen>("Opaque");
  // Only translucency is stated; the remaining parts stay with the stack.
  BarAppearance wish;
  wish.translucent = false;
  opaque->setNavigationBarAppearance(wish);
  auto nav = NavigationController::withRoot(named("Root"));
  tabs->setViewControllers({nav, named("Other")});
  install(tabs);
  nav->pushViewController_animated(opaque, false);
  EXPECT_FALSE(nav->navigationBar()->isTranslucent());
  tabs->setSelectedIndex(1);
  // Meanwhile the stack's own look changes (set on the bar itself): it is
  // the default for screens that state nothing, not for this one.
  nav->navigationBar()->setTranslucent(true);
  // Coming back to the tab puts the top screen's wishes on the bar again, over the value set on it
  // in the meantime.
  tabs->setSelectedIndex(0);
  EXPECT_FALSE(nav->navigationBar()->isTranslucent());
  EXPECT_EQ(opaque->view()->frame(), makeRect(0, 64, 320, 504));  // below the bar, under the tabs
  nav->popViewControllerAnimated(false);
  // The root states nothing, so it shows the stack's look, and that is the value set on the bar
  // while the other tab was selected, not the opaque screen's.
  EXPECT_TRUE(nav->navigationBar()->isTranslucent());
}

TEST_F(ControllerTest, TheTabBarComesBackWhenTheHidingControllerIsPopped) {
  auto tabs = make<TabBarController>();
  auto nav = NavigationController::withRoot(named("Root"));
  tabs->setViewControllers({nav});
  install(tabs);
  auto detail = named("Detail");
  // The flag belongs to the pushed screen and is read by the push, so it is set beforehand.
  detail->setHidesBottomBarWhenPushed(true);
  nav->pushViewController_animated(detail, true);
  // Hidden as soon as the push starts, not when the slide ends.
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  advance(kTransitionDuration);
  nav->pushViewController_animated(named("Deeper"), false);
  EXPECT_TRUE(tabs->tabBar()->isHidden());  // stays hidden above the controller that hid it
  // Takes off both Deeper and Detail. The tab bar returns because no controller left in the stack
  // asks for it to be hidden.
  nav->popToRootViewControllerAnimated(false);
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  // Back at its full place as well as shown: 568 - 49 puts its top at 519.
  EXPECT_EQ(tabs->tabBar()->frame(), makeRect(0, 568 - 49, 320, 49));
}

TEST_F(ControllerTest, ScrollViewsGetInsetsForTheBarsOverThem) {
  auto tabs = make<TabBarController>();
  auto list = named("List");
  auto scroll = make<ScrollView>(&View::initWithFrame, makeRect(0, 0, 320, 568));
  // Handing the view over replaces the usual making of it, so the scroll view itself is the
  // screen's view and the one that gets the insets.
  list->setView(scroll);
  auto nav = NavigationController::withRoot(list);
  tabs->setViewControllers({nav});
  install(tabs);
  window()->layoutIfNeeded();
  // The screen runs under both translucent bars: 20 + 44 at the top and 49 at the bottom, in the
  // order top, left, bottom, right.
  EXPECT_EQ(scroll->contentInset(), (EdgeInsets{64, 0, 49, 0}));
  // The inset alone would leave the first row behind the bars. The offset moves with it, so the
  // content starts right below them.
  EXPECT_EQ(scroll->contentOffset().y, -64);

  auto plain = named("Plain");
  auto own = make<ScrollView>(&View::initWithFrame, makeRect(0, 0, 320, 568));
  plain->setView(own);
  plain->setAutomaticallyAdjustsScrollViewInsets(false);
  nav->pushViewController_animated(plain, false);
  // The same layout with the adjustment switched off: the scroll view keeps the insets it came
  // with.
  EXPECT_EQ(own->contentInset(), EdgeInsets{});
}

// -- Status bar, nibs, memory, registry --------------------------------------

TEST_F(ControllerTest, TheStatusBarFollowsTheTopController) {
  auto a = named("A"), b = named("B"), m = named("M");
  a->style = StatusBarStyle::LightContent;
  b->statusBarHidden = true;
  m->style = StatusBarStyle::Default;
  auto nav = NavigationController::withRoot(a);
  install(nav);
  // The window's root is the stack, but the answer comes from A, its visible child.
  EXPECT_EQ(statusBarStyle(), StatusBarStyle::LightContent);
  EXPECT_FALSE(Application::sharedApplication()->isStatusBarHidden());
  nav->pushViewController_animated(b, true);
  EXPECT_EQ(statusBarStyle(), StatusBarStyle::LightContent);  // decided when the slide ends
  advance(kTransitionDuration);
  EXPECT_EQ(statusBarStyle(), StatusBarStyle::Default);
  EXPECT_TRUE(Application::sharedApplication()->isStatusBarHidden());
  // With the status bar gone the navigation bar has 20 points more room above it, and has to move
  // when B's wish takes effect.
  EXPECT_EQ(nav->navigationBar()->frame().minY(), 0);  // the bar moves up into the room
  b->presentViewController_animated_completion(m, false, nullptr);
  // M covers B and wants the status bar, so B's wish to hide it does not count while M is on top.
  EXPECT_FALSE(Application::sharedApplication()->isStatusBarHidden());
  m->dismissViewControllerAnimated_completion(false, nullptr);
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(statusBarStyle(), StatusBarStyle::LightContent);
  EXPECT_EQ(nav->navigationBar()->frame().minY(), 20);
  a->style = StatusBarStyle::Default;
  // Changing the field tells nobody. This call makes the controllers be asked again, and the bar
  // changes at once.
  a->setNeedsStatusBarAppearanceUpdate();
  EXPECT_EQ(statusBarStyle(), StatusBarStyle::Default);
}

TEST_F(ControllerTest, ANibNameSelectsARegisteredBuilder) {
  // The builder captures nothing and works on the owner passed to it, so the static registry can
  // keep it without holding on to anything from this test.
  NibRegistry::registerNib("QVLoginView", [](ViewController& owner) {
    auto v = View::viewWithFrame(makeRect(0, 0, 320, 480));
    v->setTag(7);
    owner.setTitle("built");
    return v;
  });
  auto built = make<ViewController>(&ViewController::initWithNibName_bundle, "QVLoginView",
                                    Bundle::mainBundle());
  // The first call of view() runs the builder. The title below is set by the builder too, so that
  // check has to come after this one.
  EXPECT_EQ(built->view()->tag(), 7);
  EXPECT_EQ(built->title(), String("built"));
  EXPECT_EQ(built->view()->controller(), built);

  auto missing = make<ViewController>(&ViewController::initWithNibName_bundle, "NoSuchNib", nullptr);
  // An unknown nib is not an error: the controller gets a plain view of the screen's size, and the
  // log tells of it.
  EXPECT_EQ(missing->view()->frame(), makeRect(0, 0, 320, 568));
  EXPECT_TRUE(logsContain("no nib named \"NoSuchNib\""));
}

TEST_F(ControllerTest, ControllersAreMadeByNameAndKnowTheirKind) {
  const ClassInfo* nav = classNamed("NavigationController");
  // Stops the test here when the class is not registered, since the pointer is used on the next
  // lines.
  ASSERT_NE(nav, nullptr);
  EXPECT_TRUE(nav->isSubclassOf("ViewController"));
  EXPECT_FALSE(classNamed("ViewController")->isSubclassOf("NavigationController"));
  // The class entry makes an object of a general type; the cast gives null when the object is not
  // a navigation controller.
  auto made = cast<NavigationController>(nav->create());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->viewControllers().empty());
}

TEST_F(ControllerTest, AMemoryWarningReachesLiveControllers) {
  // Neither in a window nor with its view loaded. It hears the warning all the same, and the
  // expected list shows that the warning does not load the view.
  auto a = named("A");
  NotificationCenter::defaultCenter()->postNotificationName(
      Application::kDidReceiveMemoryWarningNotification);
  EXPECT_EQ(calls, Calls{"A.memoryWarning"});
}

TEST_F(ControllerTest, LayoutCallsComeAroundTheViewsLayout) {
  // Has its own overrides because the recording template does not note layout calls.
  struct Laid : ViewController {
    Calls* calls = nullptr;
    void viewWillLayoutSubviews() override { calls->push_back("will"); }
    void viewDidLayoutSubviews() override { calls->push_back("did"); }
  };
  auto c = make<Laid>();
  // Must be set before install(): these overrides use the pointer without a null check, and
  // entering the window may lay the view out.
  c->calls = &calls;
  install(c);
  calls.clear();
  // Marks the view as needing layout; without the mark layoutIfNeeded would have nothing to do and
  // no calls would come.
  c->view()->setNeedsLayout();
  c->view()->layoutIfNeeded();
  EXPECT_EQ(calls, (Calls{"will", "did"}));
}

TEST_F(ControllerTest, OnlyPortraitIsSupported) {
  auto c = named("A");
  EXPECT_FALSE(c->shouldAutorotate());
  // The constant is an enumerator, so it is converted to compare with the unsigned mask the method
  // returns.
  EXPECT_EQ(c->supportedInterfaceOrientations(), unsigned(InterfaceOrientationMaskPortrait));
  EXPECT_TRUE(c->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
  EXPECT_FALSE(c->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

// -- The interactive pop -------------------------------------------------------

TEST_F(ControllerTest, TheLeftEdgePanPopsPastHalfTheWidthAndTurnsBackBefore) {
  auto nav = NavigationController::withRoot(named("A"));
  auto b = named("B");
  install(nav);
  nav->pushViewController_animated(b, false);
  calls.clear();
  pan({5, 300}, {100, 300});  // not far enough: B comes back
  advance(1);
  EXPECT_EQ(nav->topViewController(), b);
  // The drag starts the pop, with will-calls for both. Turning back sends the opposite will-calls,
  // and then one did-call each. The did-calls of the abandoned pop never come, so each controller
  // still ends balanced.
  EXPECT_EQ(appearance(), (Calls{"B.willDisappear", "A.willAppear", "A.willDisappear",
                                 "B.willAppear", "A.didDisappear", "B.didAppear"}));
  // The view must be flush with the edge again, not left where the finger let go.
  EXPECT_EQ(b->view()->frame().minX(), 0);
  calls.clear();
  pan({5, 300}, {250, 300}, 1.0);
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // A completed drag gives the same calls in the same order as a pop from the back button's side
  // of the API.
  EXPECT_EQ(appearance(), (Calls{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
}

TEST_F(ControllerTest, TheInteractivePopsDelegateMayRefuseIt) {
  struct Refuser : GestureRecognizerDelegate {
    // An engaged optional holding false is a refusal; an empty one would mean the delegate has no
    // opinion.
    std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
  };
  auto refuser = std::make_shared<Refuser>();
  auto nav = NavigationController::withRoot(named("A"));
  install(nav);
  nav->pushViewController_animated(named("B"), false);
  nav->interactivePopGestureRecognizer()->setDelegate(refuser);
  // The same drag that pops in the test before, so the refusal is what keeps B on the stack.
  pan({5, 300}, {250, 300}, 1.0);
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// -- Bars and custom containers ---------------------------------------------

TEST_F(ControllerTest, TheBarLaysItsItemsOutFromTheEdges) {
  auto root = named("书架"), detail = named("一本很长很长的书名");
  auto container = View::viewWithFrame(makeRect(0, 0, 88, 44));
  detail->navigationItem()->setLeftBarButtonItems({BarButtonItem::fixedSpace(-13),
                                                   BarButtonItem::itemWithCustomView(container)});
  auto more = View::viewWithFrame(makeRect(0, 0, 44, 44));
  auto share = View::viewWithFrame(makeRect(0, 0, 44, 44));
  detail->navigationItem()->setRightBarButtonItems(
      {BarButtonItem::itemWithCustomView(more), BarButtonItem::itemWithCustomView(share)});
  auto nav = NavigationController::withRoot(root);
  install(nav);
  auto bar = nav->navigationBar();
  window()->layoutIfNeeded();
  EXPECT_TRUE(bar->leftViews().empty());  // no back button at the root
  nav->pushViewController_animated(detail, false);
  bar->layoutIfNeeded();
  // A negative fixed space pulls the first item towards the edge.
  EXPECT_EQ(container->frame(), makeRect(NavigationBar::kEdgeMargin - 13, 0, 88, 44));
  EXPECT_EQ(more->frame().maxX(), 320 - NavigationBar::kEdgeMargin);
  EXPECT_EQ(share->frame().maxX(), more->frame().minX() - NavigationBar::kItemSpacing);
  // The left views list leaves out the fixed space, which moves its neighbour but has no view of
  // its own.
  EXPECT_EQ(bar->leftViews(), std::vector<Ref<View>>{container});  // own left items: no back button

  // An empty list counts as having no left items, so the back button returns, titled with a small
  // arrow and the title of the screen below.
  detail->navigationItem()->setLeftBarButtonItems({});
  bar->layoutIfNeeded();
  ASSERT_EQ(bar->leftViews().size(), 1u);
  EXPECT_EQ(bar->backButton()->currentTitle(), String("\u2039 书架"));

  auto titleView = View::viewWithFrame(makeRect(0, 0, 120, 44));
  detail->navigationItem()->setTitleView(titleView);
  bar->layoutIfNeeded();
  EXPECT_EQ(titleView->superview(), bar.get());
  // Centred in the bar: (320 - 120) / 2 = 100.
  EXPECT_EQ(titleView->frame(), makeRect(100, 0, 120, 44));
  EXPECT_TRUE(bar->titleLabel()->isHidden());
}

TEST_F(ControllerTest, TheBarsLookComesFromItsImagesAndAttributes) {
  auto nav = NavigationController::withRoot(named("A"));
  install(nav);
  auto bar = nav->navigationBar();
  gfx::TextAttributes attributes;
  attributes.foregroundColor = gfx::Color::colorWithHex(0x323232);
  attributes.font = gfx::Font::systemFontOfSize(18);
  bar->setTitleTextAttributes(attributes);
  // Compared through the descriptions, which are texts, so equal colours held in two different
  // objects still match.
  EXPECT_EQ(bar->titleLabel()->textColor()->description(),
            gfx::Color::colorWithHex(0x323232)->description());
  EXPECT_EQ(bar->titleLabel()->font()->pointSize(), 18);
  bar->setBackgroundImage_forBarMetrics(gfx::Image::imageWithColor_size(gfx::Color::colorWithHex(0xFF0000), Size{4, 4}),
                                        BarMetrics::Default);
  // An empty image replaces the default line below the bar with nothing, which the pixel checks at
  // the bar's lower edge depend on.
  bar->setShadowImage(make<gfx::Image>());
  window()->layoutIfNeeded();
  auto picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  // Takes points and reads pixels, two to a point. The mask drops the top byte, leaving red, green
  // and blue.
  const auto red = [&](double x, double y) {
    return (picture->pixelAt(int(x * 2), int(y * 2)) & 0xFFFFFF) == 0xFF0000;
  };
  EXPECT_TRUE(red(200, 50));          // the picture fills the bar,
  EXPECT_TRUE(red(100, 10));          // and runs up under the status bar
  EXPECT_FALSE(red(200, 65));         // no shadow line, nothing below the bar
  // Row 129 is the second pixel row below the bar, whose bottom edge is at 64 points, or row 128;
  // a shadow line would show there.
  EXPECT_EQ(picture->pixelAt(400, 129) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ControllerTest, TabTapsAskTheDelegateAndTheSelectedTabPopsToItsRoot) {
  struct Delegate : TabBarControllerDelegate {
    bool allow = true;
    Calls heard;
    std::optional<bool> tabBarController_shouldSelectViewController(TabBarController&,
                                                                     ViewController& c) override {
      heard.push_back("should " + c.title().utf8());
      return allow;
    }
    void tabBarController_didSelectViewController(TabBarController&, ViewController& c) override {
      heard.push_back("did " + c.title().utf8());
    }
  };
  auto delegate = std::make_shared<Delegate>();
  auto tabs = make<TabBarController>();
  auto shelfRoot = named("书架");
  auto shelf = NavigationController::withRoot(shelfRoot);
  shelf->setTitle("书架");
  auto store = named("书城");
  tabs->setViewControllers({shelf, store});
  tabs->setDelegate(delegate);
  install(tabs);
  store->tabBarItem()->setBadgeValue("99+");
  window()->layoutIfNeeded();
  EXPECT_EQ(tabs->tabBar()->badges()[1]->text(), String("99+"));
  EXPECT_TRUE(tabs->tabBar()->badges()[0]->isHidden());

  delegate->allow = false;
  // Turns a tab's index into a window point for tap(), 10 points below the button's top edge. It
  // reads the buttons when called, so it stays right after a new layout.
  auto middleOf = [&](size_t i) {
    auto b = tabs->tabBar()->buttons()[i];
    return b->convertPoint_toView(Point{b->bounds().width() / 2, 10}, nullptr);
  };
  tap(middleOf(1));
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  delegate->allow = true;
  tap(middleOf(1));
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  // The first tap was refused: it left a "should" and no "did". The second left both, in that
  // order.
  EXPECT_EQ(delegate->heard, (Calls{"should 书城", "should 书城", "did 书城"}));

  tabs->setSelectedIndex(0);
  shelf->pushViewController_animated(named("详情"), false);
  window()->layoutIfNeeded();
  // The first tab is already selected, so this tap switches nothing and sends its stack back to
  // the root instead.
  tap(middleOf(0));
  advance(kTransitionDuration);
  EXPECT_EQ(shelf->viewControllers(), std::vector<Ref<ViewController>>{shelfRoot});
}

TEST_F(ControllerTest, AContainerOfTheAppsOwnGetsItsChildsCallsFromTheWindow) {
  auto container = named("Main");
  auto first = named("First"), second = named("Second");
  install(container);
  // As a container of the application's own switches its content.
  auto show = [&](const Ref<Screen>& child) {
    // Goes over a copy, because removing a view changes the list being walked. First's controller
    // is not removed as a child, just its view.
    for (const auto& sub : std::vector<Ref<View>>(container->view()->subviews())) sub->removeFromSuperview();
    container->addChildViewController(child);
    container->view()->addSubview(child->view());
  };
  show(first);
  calls.clear();
  show(second);
  // No known container times this change, so each view's entering or leaving the window gives both
  // calls at once: First is finished before Second starts.
  EXPECT_EQ(appearance(), (Calls{"First.willDisappear", "First.didDisappear", "Second.willAppear",
                                 "Second.didAppear"}));
  // First is still a child as well, but its view is no longer inside the container's, so it does
  // not count as visible.
  EXPECT_EQ(topController(), second);
  calls.clear();
  // The container leaving the window takes the shown child with it, once.
  window()->setRootViewController(nullptr);
  // The container passes its calls to the child shown in its view. Second must not also get a pair
  // for its own view leaving the window, and First, out of the view already, hears nothing.
  EXPECT_EQ(appearance(), (Calls{"Main.willDisappear", "Second.willDisappear", "Main.didDisappear",
                                 "Second.didDisappear"}));
}

// -- Pictures for a person ---------------------------------------------------

class ControllerPicturesTest : public testing::UiPangoTest {
 protected:
  // A screen of one colour with its name in the middle.
  static Ref<ViewController> tinted(const String& title, uint32_t rgb) {
    auto c = make<ViewController>();
    c->setTitle(title);
    // Asking for the view makes it right away, before the controller has a container, so the
    // container has to fit it into place later.
    c->view()->setBackgroundColor(gfx::Color::colorWithHex(rgb));
    auto label = Label::labelWithFrame(makeRect(0, 260, 320, 40));
    label->setText(title);
    label->setTextAlignment(gfx::TextAlignment::Center);
    c->view()->addSubview(label);
    return c;
  }
  // The colour of the picture at a point, as 0xRRGGBB.
  static uint32_t rgbAt(const Ref<gfx::Image>& image, double x, double y) {
    // Uses the image's own scale, so the points stay right whatever the density of the picture.
    const uint32_t p = image->pixelAt(int(x * image->scale()), int(y * image->scale()));
    return p & 0xFFFFFF;
  }
  // The sum of the three parts, from 0 for black to 765 for white. The shift binds tighter than
  // the mask, so each part is isolated before it is added.
  static int brightness(uint32_t rgb) { return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF); }
};

TEST_F(ControllerPicturesTest, AStackMidPush) {
  auto shelf = tinted("书架", 0xD6EAF8);
  auto detail = tinted("详情", 0xF5B041);
  detail->navigationItem()->setRightBarButtonItem(BarButtonItem::itemWithTitle("编辑", nullptr, Action("edit:")));
  auto nav = NavigationController::withRoot(shelf);
  window()->setRootViewController(nav);
  settle();
  nav->pushViewController_animated(detail, true);
  // Stops half way through the slide, where both screens are in the picture at once.
  advance(kTransitionDuration / 2);
  window()->layoutIfNeeded();
  auto picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(saveSnapshot(*window(), "stack-mid-push").empty());
  // Both samples are at height 400, below the labels, which end at 300, so they hit plain
  // background.
  EXPECT_EQ(rgbAt(picture, 300, 400), 0xF5B041u);  // the new screen has come half way
  EXPECT_EQ(rgbAt(picture, 20, 400), 0xD6EAF8u);   // the old one is still there on the left
}

TEST_F(ControllerPicturesTest, AModalOverATab) {
  auto tabs = make<TabBarController>();
  auto shelf = NavigationController::withRoot(tinted("书架", 0xD6EAF8));
  auto store = NavigationController::withRoot(tinted("书城", 0xD5F5E3));
  shelf->tabBarItem()->setTitle("书架");
  store->tabBarItem()->setTitle("书城");
  store->tabBarItem()->setBadgeValue("3");
  tabs->setViewControllers({shelf, store});
  window()->setRootViewController(tabs);
  settle();
  auto login = NavigationController::withRoot(tinted("登录", 0xFADBD8));
  shelf->topViewController()->presentViewController_animated_completion(login, true, nullptr);
  // Past the middle, so the modal already covers the tab bar at the bottom while the upper part of
  // the tab is still free.
  advance(kTransitionDuration * 0.6);
  window()->layoutIfNeeded();
  auto picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(saveSnapshot(*window(), "modal-over-tab").empty());
  EXPECT_EQ(rgbAt(picture, 160, 540), 0xFADBD8u);  // the modal covers the tab bar from below
  EXPECT_EQ(rgbAt(picture, 160, 120), 0xD6EAF8u);  // the tab still shows above it
}

TEST_F(ControllerPicturesTest, AnAlertAndAnActionSheet) {
  window()->setRootViewController(NavigationController::withRoot(tinted("阅读", 0xFFFFFF)));
  settle();
  auto alert = AlertView::alert("是否使用移动流量同步数据", "同步会用掉一些流量", {}, "不使用", {"使用"});
  alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
  alert->show();
  advance(1);
  // The prompt lives in a window of its own, which laying out the main window would not reach.
  ModalPrompt::alertWindow()->layoutIfNeeded();
  auto picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(saveSnapshot(*window(), "alert").empty());
  // White would give 765, so anything below 573 shows that the backdrop is darkened.
  EXPECT_LT(brightness(rgbAt(picture, 10, 400)), brightness(0xFFFFFF) * 3 / 4);  // dimmed
  const Rect box = alert->frame();
  // Sampled 4 points inside the left edge at half height, away from the texts in the middle. The
  // limit is 720, close to white.
  EXPECT_GT(brightness(rgbAt(picture, box.minX() + 4, box.minY() + box.height() / 2)), brightness(0xF0F0F0));
  // Gone without animation before the sheet is shown, so that the alert's dimming and box are not
  // in the second picture.
  alert->dismissWithClickedButtonIndex_animated(0, false);

  auto sheet = make<ActionSheet>(
      &ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles,
      "更换头像", Weak<ActionSheetDelegate>(), "取消", "删除", std::vector<String>{"拍照", "从相册选择"});
  sheet->showInView(window());
  advance(1);
  ModalPrompt::alertWindow()->layoutIfNeeded();
  picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(saveSnapshot(*window(), "action-sheet").empty());
  EXPECT_LT(brightness(rgbAt(picture, 160, 100)), brightness(0xFFFFFF) * 3 / 4);
  // At height 556, just above the sheet's lower margin; the limit of 336 is well above black but
  // leaves room for a translucent panel.
  EXPECT_GT(brightness(rgbAt(picture, 160, 568 - 8 - 4)), brightness(0x707070));  // the cancel button's panel
}

// -- Turning ------------------------------------------------------------------

class Turning : public Screen {
 public:
  bool autorotates = true;
  unsigned supported = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscapeLeft;
  bool shouldAutorotate() override { return autorotates; }
  unsigned supportedInterfaceOrientations() override { return supported; }
  // Accepts whatever it is asked, so a refusal in the test must come from the other conditions:
  // presentation, autorotation or the supported mask.
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
  void willRotateToInterfaceOrientation_duration(InterfaceOrientation, double) override {
    // Records the size at the time of the call, which shows that the bounds change between the two
    // calls and not before or after both.
    note("will " + size());
  }
  void didRotateFromInterfaceOrientation(InterfaceOrientation) override { note("did " + size()); }
  std::string size() {
    const Rect b = view()->bounds();
    return std::to_string(int(b.width())) + "x" + std::to_string(int(b.height()));
  }
};

TEST_F(ControllerTest, OnlyAPresentedControllerThatAllowsItIsTurned) {
  auto root = named("Root");
  install(root);
  auto t = named<Turning>("T");
  EXPECT_FALSE(turnPresented(t, InterfaceOrientation::LandscapeLeft));  // not presented
  root->presentViewController_animated_completion(t, false, nullptr);
  advance(kTransitionDuration);
  // Drops the calls of the presentation, so the check after the refusals can ask for an empty
  // list.
  calls.clear();

  EXPECT_FALSE(turnPresented(t, InterfaceOrientation::LandscapeRight));  // not supported
  t->autorotates = false;
  EXPECT_FALSE(turnPresented(t, InterfaceOrientation::LandscapeLeft));
  // A refused turn does nothing at all, not even the will-call.
  EXPECT_TRUE(calls.empty());
  t->autorotates = true;

  ASSERT_TRUE(turnPresented(t, InterfaceOrientation::LandscapeLeft));
  EXPECT_EQ(calls, (Calls{"T.will 320x568", "T.did 568x320"}));
  EXPECT_EQ(t->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
  // Width and height were exchanged about the centre, which stays at (320 / 2, 568 / 2).
  EXPECT_EQ(t->view()->center(), (Point{160, 284}));
  ASSERT_TRUE(turnPresented(t, InterfaceOrientation::Portrait));
  // Turning back exchanges them once more and restores the first size.
  EXPECT_EQ(t->view()->bounds().size, (Size{320, 568}));
  // Root presents T but is itself not presented, so it is refused before its own answers matter.
  EXPECT_FALSE(turnPresented(root, InterfaceOrientation::LandscapeLeft));  // a root is never turned
}

}  // namespace
}  // namespace pf::ui
