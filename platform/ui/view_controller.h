// pf::ui::ViewController: the owner of one screen's view, and the nib
// registry its views may come from.
//
// The view is made on first use (view()): loadView, then viewDidLoad. A nib
// name does not name a file here: it selects a builder registered with
// NibRegistry that makes the views in code; a name without a builder gives a
// plain view and a log line.
//
// Appearance calls come once per transition and always in pairs: will-appear
// is followed by did-appear (or, when a transition turns back, by
// will-disappear), so appear and disappear calls stay balanced. Containers
// (navigation, tab bar, presentation) time them: the will-calls at once, the
// did-calls when the transition's animation ends. A controller's view that
// enters or leaves a window without such a container (a window's root, a
// child's view added by a container of the application's own) gets both
// calls at once. A container forwards its calls to the children whose views
// are inside its view.
//
// The phone's rules kept here: portrait only; the status bar's style and
// visibility come from the top controller (setNeedsStatusBarAppearanceUpdate,
// also run at the end of every transition); as at system version 7.1 the
// views of a navigation stack run under translucent bars
// (edgesForExtendedLayout) and scroll views get insets for the bars over
// them (automaticallyAdjustsScrollViewInsets).
//
// Presentation is full screen: the presented view slides up over
// kTransitionDuration, the presenter's view leaves the window afterwards,
// and completions come after the animation. A controller presents from its
// outermost parent. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/pf_string.h"
#include "platform/gfx/image.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/ui/gestures.h"
#include "platform/ui/window.h"

namespace pf::ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class ViewController;

inline constexpr double kTransitionDuration = 0.35;

enum InterfaceOrientationMask : unsigned {
  InterfaceOrientationMaskPortrait = 1u << 1,
  InterfaceOrientationMaskLandscapeLeft = 1u << 4,
  InterfaceOrientationMaskLandscapeRight = 1u << 3,
  InterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
};

inline constexpr unsigned RectEdgeAll =
    RectEdgeTop | RectEdgeLeft | RectEdgeBottom | RectEdgeRight;

// What a screen asks of its navigation stack's bar while it is the top.
// Unset parts take the stack's own look (the bar as its navigation
// controller set it up), so a screen that states nothing never inherits
// what the screen before it asked for.
struct BarAppearance {
  std::optional<bool> translucent;
  std::optional<bool> hidden;
  Ref<gfx::Color> barTintColor;
  Ref<gfx::Color> tintColor;
  Ref<gfx::Image> backgroundImage;
};

// Builders of views by nib name.
class NibRegistry {
 public:
  // Makes the controller's view (the controller may keep outlets to its parts).
  using Builder = std::function<Ref<View>(ViewController& owner)>;
  static void registerNib(const std::string& name, Builder builder);
  static bool hasNib(const std::string& name);
  // The view the builder makes; null without a builder.
  static Ref<View> instantiate(const std::string& name, ViewController& owner);
  // Forgets every builder (tests).
  static void reset();
};

class ViewController : public RootController, public ViewOwner {
 public:
  enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };

  std::string className() const override { return "ViewController"; }
  bool init() override { return initWithNibName_bundle("", nullptr); }
  virtual bool initWithNibName_bundle(const std::string& nibName, const Ref<Bundle>& bundle);
  ~ViewController() override;

  const std::string& nibName() const { return nibName_; }
  const Ref<Bundle>& nibBundle() const { return nibBundle_; }

  // -- The view.
  Ref<View> view() override;
  void setView(const Ref<View>& view);
  bool isViewLoaded() const { return view_ != nullptr; }
  // Makes the view: the nib's builder when a nib name is set, else a plain
  // view of the screen's size. Subclasses override it to make their own
  // (and then do not call this one).
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  // Sent on the application's memory warning. A view out of every window is
  // kept (the phone stopped unloading views at 6.0).
  virtual void didReceiveMemoryWarning() {}
  AppearState appearState() const { return appearState_; }
  // Drive the appearance calls (containers do; the calls pair up as above).
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  // -- Title and bar items.
  const String& title() const { return title_; }
  virtual void setTitle(const String& title);
  const Ref<NavigationItem>& navigationItem();
  const Ref<TabBarItem>& tabBarItem();
  void setTabBarItem(const Ref<TabBarItem>& item);
  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
  unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
  void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }
  bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
  void setAutomaticallyAdjustsScrollViewInsets(bool on) { adjustsScrollViewInsets_ = on; }
  // The navigation bar this screen wants while on top of a stack. The stack
  // applies it on every push, pop, interactive pop and tab switch; set while
  // on top, it applies at once.
  const BarAppearance& navigationBarAppearance() const { return barAppearance_; }
  void setNavigationBarAppearance(const BarAppearance& appearance);

  // -- Status bar and orientation.
  virtual StatusBarStyle preferredStatusBarStyle() { return StatusBarStyle::Default; }
  virtual bool prefersStatusBarHidden() { return false; }
  // The child that decides the status bar for this controller (none: itself).
  virtual Ref<ViewController> childViewControllerForStatusBarStyle() { return nullptr; }
  virtual Ref<ViewController> childViewControllerForStatusBarHidden() {
    return childViewControllerForStatusBarStyle();
  }
  // Applies the style and visibility the top controller of the key window
  // asks for; the style is that of a view laid on the window above the top
  // controller's screen when one asks (View::statusBarStyleOverScreens).
  void setNeedsStatusBarAppearanceUpdate();
  virtual bool shouldAutorotate() { return false; }
  virtual unsigned supportedInterfaceOrientations() { return InterfaceOrientationMaskPortrait; }
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::Portrait;
  }
  virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() {
    return InterfaceOrientation::Portrait;
  }
  // Around a turn of this controller's view (autorotateToInterfaceOrientation).
  virtual void willRotateToInterfaceOrientation_duration(InterfaceOrientation orientation,
                                                         double duration) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) {}
  // The orientation the view was last turned to; portrait until turned.
  InterfaceOrientation interfaceOrientation() const { return interfaceOrientation_; }
  // What the system does when the device turns under a presented controller
  // (the shell and the tests call it; the interface stays portrait
  // otherwise). Refused (false, nothing done) unless the controller is
  // presented, autorotates, supports the orientation and accepts it. Then:
  // will-rotate, the view's bounds exchanged (width for height, centre kept)
  // when the turn goes between portrait and landscape, a layout pass, and
  // did-rotate with the orientation it came from.
  bool autorotateToInterfaceOrientation(InterfaceOrientation orientation, double duration);

  // -- Children. Adding sends willMoveToParentViewController(parent); the
  // container sends didMove when its transition is done. Removing sends
  // didMoveToParentViewController(null); the container sends willMove(null)
  // before. A controller made its own child or an ancestor's child of its
  // descendant is refused with a log line (false).
  const std::vector<Ref<ViewController>>& childViewControllers() const { return children_; }
  bool addChildViewController(const Ref<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}
  ViewController* parentViewController() const { return parent_; }
  // Whether `other` is this controller or one of its parents (or presenters).
  bool isSelfOrAncestor(const ViewController* other) const;

  // The nearest navigation or tab bar controller among this one's parents
  // (a navigation controller's own answer is its parent's).
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;
  // The controller that presented this one, or that presented its
  // outermost parent.
  ViewController* presentingViewController() const;
  const Ref<ViewController>& presentedViewController() const { return presented_; }
  // The child that shows on screen: a navigation controller's top, a tab bar
  // controller's selected one, otherwise the last child whose view is in
  // this view and shown.
  virtual Ref<ViewController> visibleChildViewController();

  // -- Presentation. A null controller, one with a parent, one already
  // presented or an ancestor of the presenter is refused with a log line,
  // as is presenting from a controller that already presents one, whose view
  // is in no window, or whose transition is under way.
  void presentViewController_animated_completion(const Ref<ViewController>& controller,
                                                 bool animated,
                                                 const std::function<void()>& completion);
  // Dismisses what this controller presented (and everything above it), or,
  // when it presents nothing, this controller (or its outermost parent).
  void dismissViewControllerAnimated_completion(bool animated,
                                                const std::function<void()>& completion);
  // Whether a push, pop, presentation or dismissal of this controller is
  // under way.
  bool isInTransition() const { return transitioning_; }

  // ViewOwner.
  void ownedViewWillMoveToWindow(Window* newWindow) override;
  void ownedViewDidMoveToWindow() override;
  void ownedViewWillLayoutSubviews() override { viewWillLayoutSubviews(); }
  void ownedViewDidLayoutSubviews() override { viewDidLayoutSubviews(); }

  Responder* nextResponder() const override;

  // The outermost parent (this controller when it has none).
  ViewController* rootParent();

 protected:
  // Places the views of the children again (containers); nothing by default.
  virtual void relayoutForBars() {}
  // The frame a child's freshly made view gets before its viewDidLoad, so a
  // screen never lays out for a size it will not have (containers; none by
  // default).
  virtual std::optional<Rect> frameForChildView(ViewController& child) { return std::nullopt; }
  // Before viewWillAppear: a container sets up what its children's screens
  // depend on (a navigation controller puts its top's bar back on).
  virtual void containerWillAppear() {}
  // A child's bar wishes changed (navigation controllers apply them).
  virtual void childBarAppearanceChanged(ViewController& child) {}
  // A container's view: the screen's size, `content` filling it, and
  // relayoutForBars each time it is laid out.
  Ref<View> makeContainerView(Ref<View>& content);
  // Relays the bars out through the controllers of the key window.
  static void relayoutTree(ViewController& root);
  void setTransitioning(bool on) { transitioning_ = on; }
  // For containers: the child joins or leaves without the move calls.
  void attachChild(const Ref<ViewController>& child, size_t index);
  void detachChild(ViewController& child);

 private:
  static std::optional<StatusBarStyle> coveringStatusBarStyle(ViewController& top);
  friend class NavigationController;
  friend class TabBarController;
  void didPresent(const Ref<ViewController>& presented, bool animated,
                  const std::function<void()>& completion);
  void receiveMemoryWarning();

  std::string nibName_;
  Ref<Bundle> nibBundle_;
  Ref<View> view_;
  bool loadingView_ = false;
  String title_;
  Ref<NavigationItem> navigationItem_;
  Ref<TabBarItem> tabBarItem_;
  bool hidesBottomBarWhenPushed_ = false;
  unsigned edgesForExtendedLayout_ = RectEdgeAll;
  BarAppearance barAppearance_;
  bool adjustsScrollViewInsets_ = true;

  AppearState appearState_ = AppearState::Disappeared;
  bool appearAnimated_ = false;
  bool transitionFromWindow_ = false;  // begun by the view entering or leaving a window
  std::vector<Weak<ViewController>> forwarded_;

  std::vector<Ref<ViewController>> children_;
  ViewController* parent_ = nullptr;  // the parent owns this controller
  Ref<ViewController> presented_;
  Weak<ViewController> presenting_;
  Weak<View> presenterSuperview_;  // where this controller's view goes back after a dismissal
  bool transitioning_ = false;
  InterfaceOrientation interfaceOrientation_ = InterfaceOrientation::Portrait;
  Ref<Object> memoryWarningToken_;
};

// The key window's controller on top: from its root through presented
// controllers and the visible children (navigation tops, selected tabs).
Ref<ViewController> topController();
// The key window's root controller and the controllers presented over it,
// bottom first.
std::vector<Ref<ViewController>> presentedChain();

// Registers the controller classes with the class registry.
void registerControllerClasses();

}  // namespace pf::ui
