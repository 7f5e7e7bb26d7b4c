/*
 * Runs a stack of view controllers, showing the top one's view in a container with a navigation
 * bar over it. Pushes, pops and replacements build a new stack and hand it to transition(), which
 * tells the controllers, swaps stack_, moves the views and ends in finishTransition(). The edge
 * drag moves the views itself and joins that path at its end if it pops. While the transitioning
 * flag is set, other stack changes are refused. The bar's look is the stack's default overlaid
 * with the wishes of one controller, and it must be applied before frames are computed, since
 * these depend on the bar.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/logger.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar_controller.h"

namespace pf::ui {

namespace {

constexpr const char* kLog = "ui";
// How far the view underneath lags behind a sliding one.
constexpr double kParallax = 0.3;
// A release faster than this (points per second, to the right) pops.
constexpr double kFlickVelocity = 500;
constexpr double kBarSlideDuration = 0.2;

// Asked anew at each use, because the status bar can come and go while the stack is on screen.
double statusBarRoom() { return Application::sharedApplication()->isStatusBarHidden() ? 0 : 20; }

}  // namespace

bool NavigationController::initWithNibName_bundle(const std::string& nibName,
                                                  const Ref<Bundle>& bundle) {
  if (!ViewController::initWithNibName_bundle(nibName, bundle)) return false;
  // Made before the view loads, so that items and looks can be set on a stack not yet shown. The
  // width is provisional; placeBar() sets the real one.
  bar_ = make<NavigationBar>(&NavigationBar::initWithFrame, makeRect(0, 20, 320, NavigationBar::kHeight));
  // This controller owns the bar and the bar keeps these closures; a strong reference in them
  // would be a cycle that keeps both alive.
  Weak<NavigationController> weak = self<NavigationController>();
  // Set by hand, because takeDefaultLookFromBar() reads the other fields from the bar but leaves
  // this one alone.
  defaultLook_.hidden = false;
  takeDefaultLookFromBar();
  // What is set on the bar itself, outside a screen's wishes, becomes the
  // stack's own look.
  bar_->setLookObserver([weak] {
    auto nav = weak.lock();
    // Changes made by applyBarAppearance() come from a controller's wish and must not turn into
    // the default.
    if (nav && !nav->applyingLook_) nav->takeDefaultLookFromBar();
  });
  bar_->setBackAction([weak] {
    if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
  });
  return true;
}

bool NavigationController::initWithRootViewController(const Ref<ViewController>& root) {
  if (!init()) return false;
  if (root) setViewControllers_animated({root}, false);
  return true;
}

const Ref<NavigationBar>& NavigationController::navigationBar() { return bar_; }

Ref<ViewController> NavigationController::visibleViewController() const {
  auto top = topViewController();
  // The search starts from the outermost parent, so a screen presented over a container around
  // this stack counts too. From there it follows the chain to the last one presented.
  auto* root = const_cast<NavigationController*>(this)->rootParent();
  if (root->presentedViewController()) {
    auto c = root->presentedViewController();
    while (c->presentedViewController()) c = c->presentedViewController();
    return c;
  }
  return top;
}

const Ref<ScreenEdgePanGestureRecognizer>& NavigationController::interactivePopGestureRecognizer() {
  if (!popGesture_) {
    popGesture_ = makeRecognizer<ScreenEdgePanGestureRecognizer>(
        self(), Action(&NavigationController::handlePopGesture));
    popGesture_->setEdges(RectEdgeLeft);
    // Makes gestureRecognizerShouldBegin() decide about this recognizer, which keeps the drag from
    // starting on the root screen.
    popGesture_->setDelegate(self<NavigationController>());
    if (isViewLoaded()) view()->addGestureRecognizer(popGesture_);
  }
  return popGesture_;
}

void NavigationController::loadView() {
  auto view = makeContainerView(container_);
  // Added after the container is made, so that the bar lies over the screens that run under it.
  view->addSubview(bar_);
  setView(view);
  view->addGestureRecognizer(interactivePopGestureRecognizer());
  // The top's view alone is loaded here; those below load when a pop or a drag brings them up.
  if (auto top = topViewController()) container_->addSubview(top->view());
  layoutViews();
}

bool NavigationController::isShown() const {
  return appearState() == AppearState::Appeared || appearState() == AppearState::Appearing;
}

// ---------------------------------------------------------------------------
// Frames

void NavigationController::placeBar() {
  if (!isViewLoaded()) return;
  const double width = view()->bounds().width();
  const Rect frame = makeRect(0, statusBarRoom(), width, NavigationBar::kHeight);
  // The bar's background reaches up under the status bar by as much as the
  // bar sits below it: a move alone (the status bar coming back) must lay
  // the bar out again, as a new size would.
  if (frame.minY() != bar_->frame().minY()) bar_->setNeedsLayout();
  // The bar gets its frame even while hidden, so its lower edge, 64 with the status bar showing,
  // can still be read.
  bar_->setFrame(frame);
  bar_->setHidden(barHidden_);
}

bool NavigationController::hidesBottomBar() const {
  // One controller asking is enough, wherever it is in the stack: the bottom bar stays away for
  // those pushed above it.
  return std::any_of(stack_.begin(), stack_.end(),
                     [](const Ref<ViewController>& c) { return c->hidesBottomBarWhenPushed(); });
}

// ---------------------------------------------------------------------------
// The bar's look

BarAppearance NavigationController::barAppearanceFor(const ViewController& controller) const {
  const BarAppearance& wish = controller.navigationBarAppearance();
  BarAppearance look = defaultLook_;
  // These test whether a wish was made, not its value: a wish for translucent = false is still a
  // wish and overrides the default.
  if (wish.translucent) look.translucent = wish.translucent;
  if (wish.hidden) look.hidden = wish.hidden;
  if (wish.barTintColor) look.barTintColor = wish.barTintColor;
  if (wish.tintColor) look.tintColor = wish.tintColor;
  if (wish.backgroundImage) look.backgroundImage = wish.backgroundImage;
  // After these two lines both flags hold a value, which is why callers dereference them without a
  // check. The colours and the image may still be null.
  if (!look.translucent) look.translucent = true;
  if (!look.hidden) look.hidden = false;
  return look;
}

void NavigationController::setDefaultBarAppearance(const BarAppearance& appearance) {
  defaultLook_ = appearance;
  if (auto top = topViewController()) {
    applyBarAppearance(*top);
    if (isViewLoaded() && !isInTransition()) layoutViews();
  } else {
    // With an empty stack there is no controller to apply the look for, so just the hidden flag is
    // taken over now.
    barHidden_ = defaultLook_.hidden.value_or(false);
  }
}

void NavigationController::takeDefaultLookFromBar() {
  // What the top screen asked for is its own, not the stack's.
  static const BarAppearance kNoWish;
  const auto top = topViewController();
  const BarAppearance& wish = top ? top->navigationBarAppearance() : kNoWish;
  // Where the top has a wish, the bar holds the wished value, so that field is left out. If the
  // top asked for a red bar, red does not become the look of the whole stack.
  if (!wish.translucent) defaultLook_.translucent = bar_->isTranslucent();
  if (!wish.barTintColor) defaultLook_.barTintColor = bar_->barTintColor();
  if (!wish.tintColor) defaultLook_.tintColor = bar_->tintColor();
  if (!wish.backgroundImage) defaultLook_.backgroundImage = bar_->backgroundImageForBarMetrics(BarMetrics::Default);
}

void NavigationController::applyBarAppearance(const ViewController& controller) {
  const BarAppearance look = barAppearanceFor(controller);
  // The bar's setters call the look observer. During a drag the controller passed in is not yet
  // the top, so without this flag its wishes would be compared with the wrong controller's and
  // stored as the default.
  applyingLook_ = true;
  if (bar_->isTranslucent() != *look.translucent) bar_->setTranslucent(*look.translucent);
  if (bar_->backgroundImageForBarMetrics(BarMetrics::Default) != look.backgroundImage) {
    bar_->setBackgroundImage_forBarMetrics(look.backgroundImage, BarMetrics::Default);
  }
  if (bar_->barTintColor() != look.barTintColor) bar_->setBarTintColor(look.barTintColor);
  // A null tint is passed over, because the bar's setter would replace it with its own default
  // tint.
  if (look.tintColor && bar_->tintColor() != look.tintColor) bar_->setTintColor(look.tintColor);
  applyingLook_ = false;
  // Must precede placeBar(), which hides or shows the bar by this flag.
  barHidden_ = *look.hidden;
  placeBar();
}

bool NavigationController::barHiddenFor(const ViewController& controller) const {
  // For the top, the state in force counts: setNavigationBarHidden_animated() can set it against
  // the top's own wish. Other controllers get what they would have once on top.
  if (topViewController().get() == &controller) return barHidden_;
  return *barAppearanceFor(controller).hidden;
}

bool NavigationController::barTranslucentFor(const ViewController& controller) const {
  if (topViewController().get() == &controller) return bar_->isTranslucent();
  return *barAppearanceFor(controller).translucent;
}

void NavigationController::containerWillAppear() {
  // Back on screen (a tab switch, a dismissal): the top's bar, whatever was
  // done to the bar meanwhile.
  if (auto top = topViewController(); top && !isInTransition()) {
    applyBarAppearance(*top);
    layoutViews();
  }
}

void NavigationController::childBarAppearanceChanged(ViewController& child) {
  if (topViewController().get() != &child) return;
  if (interactiveFrom_ || interactiveTo_) return;  // applied again when the drag ends
  applyBarAppearance(child);
  // During a transition the frames belong to the animation, and the layout at its end catches up.
  if (isViewLoaded() && !isInTransition()) layoutViews();
}

std::optional<Rect> NavigationController::frameForChildView(ViewController& child) {
  const bool inStack = std::any_of(stack_.begin(), stack_.end(),
                                   [&](const Ref<ViewController>& c) { return c.get() == &child; });
  if (!isViewLoaded() || !inStack) return std::nullopt;
  return frameForViewController(child);
}

Rect NavigationController::frameForViewController(ViewController& controller) {
  if (!isViewLoaded()) return Rect{};
  // The bar's lower edge is read below, so the bar must be in its current place first.
  placeBar();
  const Rect b = view()->bounds();
  double top = 0;
  // A visible bar pushes the view down if it is opaque or the controller does not extend under the
  // top edge. With the status bar showing, that gives a top of 64; otherwise the view starts at 0
  // and the bar covers its upper part.
  if (!barHiddenFor(controller) &&
      (!barTranslucentFor(controller) || !(controller.edgesForExtendedLayout() & RectEdgeTop))) {
    top = bar_->frame().maxY();
  }
  double bottom = b.height();
  if (&controller == this) return b;
  // The bottom bar hides for a controller when it or one below it asks.
  bool hidesBar = false;
  // Stops at the controller asked about, so one above it has no say in its frame; hidesBottomBar()
  // asks the whole stack instead.
  for (const auto& c : stack_) {
    hidesBar = hidesBar || c->hidesBottomBarWhenPushed();
    if (c.get() == &controller) break;
  }
  if (auto* tab = tabBarController(); tab && !hidesBar) {
    if (!tab->tabBar()->isTranslucent() || !(controller.edgesForExtendedLayout() & RectEdgeBottom)) {
      bottom -= TabBar::kHeight;
    }
  }
  // The height is held at 0 when the bars leave no room between them.
  return makeRect(0, top, b.width(), std::max(0.0, bottom - top));
}

void NavigationController::adjustScrollInsets(ViewController& controller) {
  if (!controller.automaticallyAdjustsScrollViewInsets() || !controller.isViewLoaded()) return;
  auto view = controller.view();
  auto scroll = cast<ScrollView>(view);
  // The scroll view is either the controller's own view or its first subview; one placed anywhere
  // else gets no insets.
  if (!scroll && !view->subviews().empty()) scroll = cast<ScrollView>(view->subviews().front());
  if (!scroll) return;
  const Rect frame = view->frame();
  const double barBottom = barHidden_ ? statusBarRoom() : bar_->frame().maxY();
  EdgeInsets inset = scroll->contentInset();
  const EdgeInsets old = inset;
  // Just the part the bar really covers: with the bar ending at 64, a view starting at 0 gets 64
  // and one starting at 64 gets 0.
  inset.top = std::max(0.0, barBottom - frame.minY());
  inset.bottom = 0;
  if (auto* tab = tabBarController(); tab && !tab->tabBar()->isHidden()) {
    // The same idea at the bottom: a view reaching its superview's lower edge gets the full
    // TabBar::kHeight, and one that ends that much higher gets 0.
    inset.bottom = std::max(0.0, frame.maxY() - (view->superview() ? view->superview()->bounds().height()
                                                                      : frame.maxY()) +
                                     TabBar::kHeight);
  }
  if (inset == old) return;
  // Noted before the inset changes. Content resting at its top moves along, from offset 0 to -64
  // when the inset grows from 0 to 64; a list scrolled elsewhere is not sent back to its top.
  const bool atTop = scroll->contentOffset().y == -old.top;
  scroll->setContentInset(inset);
  scroll->setScrollIndicatorInsets(inset);
  if (atTop) scroll->setContentOffset(Point{scroll->contentOffset().x, -inset.top});
}

void NavigationController::layoutViews() {
  placeBar();
  // A running animation or drag owns the views' frames, so just the bar is placed until it ends.
  if (isInTransition()) return;
  if (auto top = topViewController(); top && top->isViewLoaded()) {
    top->view()->setFrame(frameForViewController(*top));
    adjustScrollInsets(*top);
  }
}

void NavigationController::relayoutForBars() {
  if (!isViewLoaded()) return;
  layoutViews();
}

void NavigationController::setNavigationBarHidden_animated(bool hidden, bool animated) {
  // Stored before the early return, so that controllers without a wish of their own follow it even
  // when nothing changes on screen now.
  defaultLook_.hidden = hidden;
  if (barHidden_ == hidden) return;
  barHidden_ = hidden;
  if (!isViewLoaded()) return;
  placeBar();
  // A container may choose the status bar's text by the bar it shows (light
  // text would vanish on a light bar): the choice is made again.
  if (isShown()) setNeedsStatusBarAppearanceUpdate();
  if (isInTransition()) return;
  auto top = topViewController();
  if (!top || !top->isViewLoaded()) return;
  const Rect frame = frameForViewController(*top);
  // Just the top's view slides to its new frame; the bar itself has already appeared or vanished
  // in placeBar().
  if (animated) {
    auto v = top->view();
    View::animateWithDuration_animations(kBarSlideDuration, [&] { v->setFrame(frame); });
  } else {
    top->view()->setFrame(frame);
  }
  adjustScrollInsets(*top);
}

void NavigationController::updateBarItems() {
  std::vector<Ref<NavigationItem>> items;
  // One item for each controller, bottom first, so the bar's back item belongs to the controller
  // just below the top.
  for (const auto& c : stack_) items.push_back(c->navigationItem());
  bar_->setItems_animated(items, false);
}

void NavigationController::updateTabBar(bool animated) {
  // A stack in a tab that is not selected must not touch the tab bar the user is looking at.
  if (auto* tab = tabBarController(); tab && tab->selectedViewController().get() == this) {
    tab->setTabBarHidden(hidesBottomBar());
  }
}

// ---------------------------------------------------------------------------
// Pushes and pops

bool NavigationController::canTake(const Ref<ViewController>& controller, bool inStackAllowed) const {
  if (!controller) {
    logError(kLog, "refused to push nothing on %s", className().c_str());
    return false;
  }
  // Taking in itself or a container around it would make a loop of parents.
  if (isSelfOrAncestor(controller.get())) {
    logError(kLog, "refused to push %s onto its own stack or a stack below it",
             controller->className().c_str());
    return false;
  }
  const bool inStack = std::find(stack_.begin(), stack_.end(), controller) != stack_.end();
  // A push must bring a new controller, while replacing the stack may reuse those already in it.
  if (inStack && !inStackAllowed) {
    logError(kLog, "refused to push %s: it is already in the stack", controller->className().c_str());
    return false;
  }
  // No parent or this stack as parent is fine; a child of another container has to leave it first.
  if (controller->parentViewController() != nullptr && controller->parentViewController() != this) {
    logError(kLog, "refused to push %s: it belongs to %s", controller->className().c_str(),
             controller->parentViewController()->className().c_str());
    return false;
  }
  if (controller->presentingViewController() != nullptr) {
    logError(kLog, "refused to push the presented %s", controller->className().c_str());
    return false;
  }
  return true;
}

bool NavigationController::pushViewController_animated(const Ref<ViewController>& controller,
                                                       bool animated) {
  if (isInTransition()) {
    logError(kLog, "refused to push %s during a transition", controller ? controller->className().c_str() : "nothing");
    return false;
  }
  if (!canTake(controller, false)) return false;
  // Works on a copy, because transition() compares the new stack with stack_ to find what was
  // added and removed.
  auto stack = stack_;
  stack.push_back(controller);
  return transition(std::move(stack), animated, Motion::Push);
}

Ref<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  if (isInTransition()) {
    logError(kLog, "refused to pop during a transition");
    return nullptr;
  }
  // The root stays: with a single controller the pop does nothing and returns null.
  if (stack_.size() < 2) return nullptr;
  // Held here because the stack may own the last reference, and the caller is to receive the
  // controller.
  auto popped = stack_.back();
  auto stack = stack_;
  stack.pop_back();
  return transition(std::move(stack), animated, Motion::Pop) ? popped : nullptr;
}

std::vector<Ref<ViewController>> NavigationController::popToViewController_animated(
    const Ref<ViewController>& controller, bool animated) {
  if (isInTransition()) {
    logError(kLog, "refused to pop during a transition");
    return {};
  }
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  if (it == stack_.end()) {
    logError(kLog, "refused to pop to %s: it is not in the stack",
             controller ? controller->className().c_str() : "nothing");
    return {};
  }
  // With A, B, C and D in the stack, going back to B removes C and D, returned lowest first. The
  // list is copied before the transition replaces the stack the iterator points into.
  std::vector<Ref<ViewController>> popped(it + 1, stack_.end());
  if (popped.empty()) return {};
  std::vector<Ref<ViewController>> stack(stack_.begin(), it + 1);
  return transition(std::move(stack), animated, Motion::Pop) ? popped : std::vector<Ref<ViewController>>{};
}

std::vector<Ref<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController_animated(stack_.front(), animated);
}

bool NavigationController::setViewControllers_animated(
    const std::vector<Ref<ViewController>>& controllers, bool animated) {
  if (isInTransition()) {
    logError(kLog, "refused to replace the stack during a transition");
    return false;
  }
  for (size_t i = 0; i < controllers.size(); ++i) {
    // Each entry is checked before anything changes, so a refused list leaves the old stack whole.
    if (!canTake(controllers[i], true)) return false;
    // Looks just at the entries before this one: A, B, A is refused at the third.
    if (std::find(controllers.begin(), controllers.begin() + static_cast<std::ptrdiff_t>(i),
                  controllers[i]) != controllers.begin() + static_cast<std::ptrdiff_t>(i)) {
      logError(kLog, "refused a stack holding %s twice", controllers[i]->className().c_str());
      return false;
    }
  }
  const auto to = controllers.empty() ? nullptr : controllers.back();
  // Going to a controller the old stack already held looks like going back, so it slides as a pop;
  // a new one slides in as a push.
  const bool wasBelow = to && std::find(stack_.begin(), stack_.end(), to) != stack_.end();
  return transition(controllers, animated, wasBelow ? Motion::Pop : Motion::Push);
}

bool NavigationController::transition(std::vector<Ref<ViewController>> stack, bool animated,
                                      Motion motion) {
  // The calls below run app code that may release this controller; the reference keeps it alive to
  // the end.
  Ref<ViewController> keep = self<ViewController>();
  const auto from = topViewController();
  const auto to = stack.empty() ? nullptr : stack.back();
  std::vector<Ref<ViewController>> added, removed;
  for (const auto& c : stack) {
    // Controllers found in both stacks land in neither list, so they get no calls about moving to
    // or from a parent.
    if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) added.push_back(c);
  }
  for (const auto& c : stack_) {
    if (std::find(stack.begin(), stack.end(), c) == stack.end()) removed.push_back(c);
  }
  // Both kinds of notice go out while stack_ still holds the old stack.
  for (const auto& c : added) c->willMoveToParentViewController(this);
  for (const auto& c : removed) c->willMoveToParentViewController(nullptr);
  stack_ = std::move(stack);
  for (const auto& c : added) attachChild(c, childViewControllers().size());
  updateBarItems();
  // The bar the new top asked for, before its view is made and sized.
  if (to) applyBarAppearance(*to);

  const bool shown = isViewLoaded() && isShown();
  if (!isViewLoaded() || from == to) {
    if (isViewLoaded() && to && to->view()->superview() != container_.get()) container_->addSubview(to->view());
    finishTransition(nullptr, nullptr, added, removed, false);
    if (isViewLoaded()) layoutViews();
    updateTabBar(false);
    return true;
  }
  // A slide needs the stack on screen and a view at both ends, so a first push or an emptied stack
  // switches at once.
  animated = animated && shown && from && to;
  if (to) to->view();  // loaded before it hears it will appear
  if (shown) {
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }
  if (to) {
    if (auto d = delegate_.lock()) d->navigationController_willShowViewController_animated(*this, *to, animated);
  }
  // Comes before the insets are worked out, since adjustScrollInsets() asks whether the tab bar is
  // hidden.
  updateTabBar(animated);
  const double width = container_->bounds().width();
  if (to) {
    auto view = to->view();
    Rect frame = frameForViewController(*to);
    // Where the new view starts: on a width of 320, a push begins at 320 and a pop at -96, which
    // is kParallax of the width.
    if (animated) frame.origin.x = motion == Motion::Pop ? -width * kParallax : width;
    view->setFrame(frame);
    // On a pop the new view goes beneath, to be uncovered as the old one slides away; on a push it
    // goes on top.
    if (motion == Motion::Pop && from) {
      container_->insertSubview_belowSubview(view, from->view());
    } else {
      container_->addSubview(view);
    }
    adjustScrollInsets(*to);
  }
  if (!animated) {
    finishTransition(from, to, added, removed, false);
    return true;
  }
  // From here until finishTransition() clears it, pushes, pops and replacements are refused.
  setTransitioning(true);
  auto fromView = from->view();
  auto toView = to->view();
  const Rect toFrame = frameForViewController(*to);
  Rect fromFrame = fromView->frame();
  fromFrame.origin.x = motion == Motion::Pop ? width : -width * kParallax;
  Weak<NavigationController> weak = self<NavigationController>();
  // The animation block refers to locals and must run before this call returns. The completion
  // runs later, so it holds copies, and holds this controller weakly so as not to keep it alive.
  View::animateWithDuration_delay_options_animations_completion(
      kTransitionDuration, 0, 0,
      [&] {
        toView->setFrame(toFrame);
        fromView->setFrame(fromFrame);
      },
      [weak, from, to, added, removed](bool) {
        if (auto nav = weak.lock()) nav->finishTransition(from, to, added, removed, true);
      });
  return true;
}

void NavigationController::finishTransition(const Ref<ViewController>& from,
                                            const Ref<ViewController>& to,
                                            const std::vector<Ref<ViewController>>& added,
                                            const std::vector<Ref<ViewController>>& removed,
                                            bool animated) {
  Ref<ViewController> keep = self<ViewController>();
  // Cleared first: layoutViews() leaves the top's view alone while it is set, and app code called
  // below may want to start another change.
  setTransitioning(false);
  if (from && from != to && from->isViewLoaded() && from->view()->superview() == container_.get()) {
    from->view()->removeFromSuperview();
  }
  // A view left over from an earlier top (a stack replaced without a
  // transition) goes too.
  if (container_) {
    // Goes over a copy of the list, since removing a view changes the container's own.
    for (const auto& sub : std::vector<Ref<View>>(container_->subviews())) {
      if (!to || sub != to->view()) sub->removeFromSuperview();
    }
  }
  if (from) from->endAppearanceTransition();
  if (to) to->endAppearanceTransition();
  for (const auto& c : removed) {
    // The child is detached before it hears that it has moved.
    detachChild(*c);
    c->didMoveToParentViewController(nullptr);
  }
  for (const auto& c : added) c->didMoveToParentViewController(this);
  if (from && to && from != to) {
    // The delegate may start another transition from this call; layoutViews() then places the bar
    // and leaves the moving views alone.
    if (auto d = delegate_.lock()) d->navigationController_didShowViewController_animated(*this, *to, animated);
    layoutViews();
    if (isShown()) setNeedsStatusBarAppearanceUpdate();
  }
}

// ---------------------------------------------------------------------------
// The interactive pop

std::optional<bool> NavigationController::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  // No answer for other recognizers, which leaves the decision to their usual rules.
  if (&recognizer != popGesture_.get()) return std::nullopt;
  return stack_.size() > 1 && !isInTransition();
}

void NavigationController::handlePopGesture(ScreenEdgePanGestureRecognizer* recognizer) {
  if (recognizer == nullptr || !isViewLoaded()) return;
  const double width = container_->bounds().width();
  const auto state = recognizer->state();
  if (state == GestureRecognizerState::Began) {
    if (stack_.size() < 2 || isInTransition()) return;
    // These two mark a drag in progress. stack_ itself stays as it is until the drag is settled,
    // because the user may still turn back.
    interactiveFrom_ = stack_.back();
    interactiveTo_ = stack_[stack_.size() - 2];
    setTransitioning(true);
    // The bar takes the look of the screen below at the very start, before that screen's frame is
    // worked out.
    applyBarAppearance(*interactiveTo_);
    interactiveFrom_->beginAppearanceTransition(false, true);
    interactiveTo_->beginAppearanceTransition(true, true);
    if (auto d = delegate_.lock()) {
      d->navigationController_willShowViewController_animated(*this, *interactiveTo_, true);
    }
    auto toView = interactiveTo_->view();
    Rect frame = frameForViewController(*interactiveTo_);
    frame.origin.x = -width * kParallax;
    toView->setFrame(frame);
    container_->insertSubview_belowSubview(toView, interactiveFrom_->view());
    return;
  }
  // Without a drag that really began, later states of the gesture have nothing to move.
  if (!interactiveFrom_ || !interactiveTo_) return;
  const double t = std::clamp(recognizer->translationInView(container_.get()).x, 0.0, width);
  // On a width of 320, a finger 80 to the right gives 0.25: the upper view stands at 80 and the
  // lower one at -72, on its way from -96 to 0. A width of 0 counts as complete, which avoids
  // dividing by it.
  const double progress = width > 0 ? t / width : 1;
  auto fromView = interactiveFrom_->view();
  auto toView = interactiveTo_->view();
  Rect fromFrame = fromView->frame();
  Rect toFrame = toView->frame();
  if (state == GestureRecognizerState::Changed) {
    fromFrame.origin.x = t;
    toFrame.origin.x = -width * kParallax * (1 - progress);
    fromView->setFrame(fromFrame);
    toView->setFrame(toFrame);
    return;
  }
  if (state != GestureRecognizerState::Ended && state != GestureRecognizerState::Cancelled &&
      state != GestureRecognizerState::Failed) {
    return;
  }
  // Ending past the middle pops, and so does a short drag released faster than kFlickVelocity. A
  // cancelled or failed gesture goes back however far it came.
  const bool pops = state == GestureRecognizerState::Ended &&
                    (progress > 0.5 || recognizer->velocityInView(container_.get()).x > kFlickVelocity);
  auto from = std::move(interactiveFrom_);
  auto to = std::move(interactiveTo_);
  // Cleared before the closing animation, so that further gesture events are ignored by the check
  // above.
  interactiveFrom_ = interactiveTo_ = nullptr;
  fromFrame.origin.x = pops ? width : 0;
  toFrame.origin.x = pops ? 0 : -width * kParallax;
  // The closing animation takes the share of time that matches the way left: a pop released at
  // 0.75 needs a quarter of it, a return from 0.25 likewise. The minimum keeps a nearly finished
  // drag from jumping.
  const double duration = std::max(0.05, kTransitionDuration * (pops ? 1 - progress : progress));
  Weak<NavigationController> weak = self<NavigationController>();
  View::animateWithDuration_delay_options_animations_completion(
      duration, 0, 0,
      [&] {
        fromView->setFrame(fromFrame);
        toView->setFrame(toFrame);
      },
      [weak, from, to, pops](bool) {
        auto nav = weak.lock();
        if (!nav) return;
        if (pops) {
          from->willMoveToParentViewController(nullptr);
          // The last entry is still the dragged controller, because stack changes were refused
          // while the drag and its animation ran.
          nav->stack_.pop_back();
          nav->updateBarItems();
          nav->updateTabBar(false);
          nav->finishTransition(from, to, {}, {from}, true);
          return;
        }
        // The drag turned back: the calls and the bar turn back too.
        nav->setTransitioning(false);
        nav->applyBarAppearance(*from);
        // Both controllers were told the opposite when the drag began, so each gets a new pair of
        // calls that leaves the upper one shown and the lower one gone.
        to->beginAppearanceTransition(false, true);
        from->beginAppearanceTransition(true, true);
        if (to->view()->superview() == nav->container_.get()) to->view()->removeFromSuperview();
        to->endAppearanceTransition();
        from->endAppearanceTransition();
        // Possible again now that the transitioning flag is down; gives the top its proper frame
        // and insets under the restored bar.
        nav->layoutViews();
      });
}

}  // namespace pf::ui
