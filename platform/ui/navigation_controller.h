// pf::ui::NavigationController: a stack of controllers under a navigation
// bar.
//
// Pushes and pops slide the views sideways over kTransitionDuration (the
// one leaving moves a third of the way, as on the phone); the will-calls
// come at once, the did-calls and the delegate's didShow when the slide
// ends, and the old view leaves the window then. While a transition runs,
// another push or pop is refused with a log line; so is a controller that is
// already in a stack or held by another parent, or one that is this
// controller or one of its parents.
//
// The bar's look follows the top screen: each screen states what it wants
// (navigationBarAppearance: translucent or opaque, tints, background picture,
// hidden) and the stack applies it over its own default look whenever a
// screen comes on top (push, pop, an interactive pop as it starts and again
// when it turns back) and when the stack itself appears (a tab switch). A
// screen thus never sees the bar as the screen before it left it.
//
// Frames: a controller's view gets its frame for the bar it asked for as
// soon as it is made, before its viewDidLoad, and again whenever the bars
// change. The bar sits below the status bar (at the top without it). Under
// a translucent bar a view whose extended edges include the top fills the
// screen from y 0; under an opaque bar it starts below the bar; with the bar
// hidden it fills the screen. In a tab bar controller the view stops above
// the tab bar unless the bar is translucent and the view extends to the
// bottom, or a controller of the stack hides the bottom bar when pushed
// (the tab bar then hides). Scroll views get insets for the bars over them
// when the controller adjusts them.
//
// The interactive pop is a left-edge pan on the view: past half the width
// (or flicked to the right) it pops, otherwise the top comes back (the
// appearance calls then turn back and still pair up). Its delegate may
// refuse it. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/navigation_bar.h"
#include "platform/ui/view_controller.h"

namespace pf::ui {

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationController_willShowViewController_animated(
      NavigationController& navigation, ViewController& controller, bool animated) {}
  virtual void navigationController_didShowViewController_animated(
      NavigationController& navigation, ViewController& controller, bool animated) {}
};

class NavigationController : public ViewController, public GestureRecognizerDelegate {
 public:
  std::string className() const override { return "NavigationController"; }
  bool initWithNibName_bundle(const std::string& nibName, const Ref<Bundle>& bundle) override;
  bool initWithRootViewController(const Ref<ViewController>& root);
  static Ref<NavigationController> withRoot(const Ref<ViewController>& root) {
    return make<NavigationController>(&NavigationController::initWithRootViewController, root);
  }

  // -- The stack, root first.
  const std::vector<Ref<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(const std::vector<Ref<ViewController>>& controllers) {
    setViewControllers_animated(controllers, false);
  }
  // False (with a log line) when refused.
  bool setViewControllers_animated(const std::vector<Ref<ViewController>>& controllers,
                                   bool animated);
  Ref<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  // The top controller, or what is presented over this one.
  Ref<ViewController> visibleViewController() const;

  virtual bool pushViewController_animated(const Ref<ViewController>& controller, bool animated);
  // The popped controller; null at the root or when refused.
  virtual Ref<ViewController> popViewControllerAnimated(bool animated);
  virtual std::vector<Ref<ViewController>> popToRootViewControllerAnimated(bool animated);
  virtual std::vector<Ref<ViewController>> popToViewController_animated(
      const Ref<ViewController>& controller, bool animated);

  Weak<NavigationControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<NavigationControllerDelegate>& delegate) { delegate_ = delegate; }

  // -- The bar.
  const Ref<NavigationBar>& navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden) { setNavigationBarHidden_animated(hidden, false); }
  // Hides or shows the bar now and for every screen that does not state it.
  void setNavigationBarHidden_animated(bool hidden, bool animated);
  // The stack's own look, which the screens' wishes are laid over: what was
  // set on the bar itself (or here), and the bar hidden or not by
  // setNavigationBarHidden.
  const BarAppearance& defaultBarAppearance() const { return defaultLook_; }
  void setDefaultBarAppearance(const BarAppearance& appearance);
  // The bar `controller` gets on top of this stack: its wishes over the
  // default look, every part set.
  BarAppearance barAppearanceFor(const ViewController& controller) const;

  // The left-edge pan that pops; its delegate is this controller until
  // someone sets another.
  const Ref<ScreenEdgePanGestureRecognizer>& interactivePopGestureRecognizer();

  // The frame `controller`'s view gets in this stack.
  Rect frameForViewController(ViewController& controller);
  // Whether a controller of the stack up to the top hides the bottom bar.
  bool hidesBottomBar() const;

  // ViewController.
  void loadView() override;
  Ref<ViewController> childViewControllerForStatusBarStyle() override { return topViewController(); }
  Ref<ViewController> visibleChildViewController() override { return topViewController(); }

  // GestureRecognizerDelegate: the pop starts only over a stack of two or
  // more with no transition under way.
  std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

  void handlePopGesture(ScreenEdgePanGestureRecognizer* recognizer);

 protected:
  void relayoutForBars() override;
  std::optional<Rect> frameForChildView(ViewController& child) override;
  void childBarAppearanceChanged(ViewController& child) override;
  void containerWillAppear() override;

 private:
  enum class Motion { None, Push, Pop };
  bool canTake(const Ref<ViewController>& controller, bool inStackAllowed) const;
  bool transition(std::vector<Ref<ViewController>> stack, bool animated, Motion motion);
  void finishTransition(const Ref<ViewController>& from, const Ref<ViewController>& to,
                        const std::vector<Ref<ViewController>>& added,
                        const std::vector<Ref<ViewController>>& removed, bool animated);
  void layoutViews();
  void placeBar();
  // Puts `controller`'s bar on (the look and whether it shows).
  void applyBarAppearance(const ViewController& controller);
  void takeDefaultLookFromBar();
  // Whether `controller`'s view runs under the bar, and whether the bar
  // shows for it: the bar as it is for the top, as it will be for others.
  bool barHiddenFor(const ViewController& controller) const;
  bool barTranslucentFor(const ViewController& controller) const;
  void adjustScrollInsets(ViewController& controller);
  void updateBarItems();
  void updateTabBar(bool animated);
  bool isShown() const;

  std::vector<Ref<ViewController>> stack_;
  Weak<NavigationControllerDelegate> delegate_;
  Ref<NavigationBar> bar_;
  Ref<View> container_;
  bool barHidden_ = false;
  BarAppearance defaultLook_;
  bool applyingLook_ = false;
  Ref<ScreenEdgePanGestureRecognizer> popGesture_;
  // The interactive pop under way: the controllers leaving and arriving.
  Ref<ViewController> interactiveFrom_, interactiveTo_;
};

}  // namespace pf::ui
