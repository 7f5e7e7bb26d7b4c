/*
 * Runs the life of view controllers: a view is built on first request, appearance calls pass down
 * the tree of children, and one controller can cover the screen and later give it back. Parents
 * own their children and point to them through children_, while presented_ and presenting_ link
 * the controllers stacked over each other. A change of screen begins the appearance transitions
 * before it moves views and ends them afterwards, with transitioning_ blocking a second change
 * while an animation runs. The status bar, turning and the inspectors at the end follow these same
 * links to find the controller that decides.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>

#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"

namespace pf::ui {

namespace {

constexpr const char* kLog = "ui";

// The map is made on first use and never destroyed, so registering or looking up a nib does not
// depend on the order in which static objects are built or torn down.
std::map<std::string, NibRegistry::Builder>& nibs() {
  static auto* builders = new std::map<std::string, NibRegistry::Builder>();
  return *builders;
}

// A container controller's view: it has the controller place its parts
// whenever it is laid out.
class ContainerView : public View {
 public:
  std::string className() const override { return "ContainerView"; }
  void layoutSubviews() override {
    if (layout) layout();
  }
  // Empty until makeContainerView sets it, hence the test before the call.
  std::function<void()> layout;
};

// Falls back to 320 by 568 when there is no main screen, so views made here never start with an
// empty frame for that reason.
Rect screenBounds() {
  auto screen = Screen::mainScreen();
  return screen ? screen->bounds() : makeRect(0, 0, 320, 568);
}

}  // namespace

// ---------------------------------------------------------------------------
// NibRegistry

void NibRegistry::registerNib(const std::string& name, Builder builder) {
  // A name registered twice keeps the later builder.
  nibs()[name] = std::move(builder);
}

bool NibRegistry::hasNib(const std::string& name) { return nibs().count(name) != 0; }

// Answers null for an unknown name; loadView turns that into a warning and a plain view.
Ref<View> NibRegistry::instantiate(const std::string& name, ViewController& owner) {
  auto it = nibs().find(name);
  if (it == nibs().end()) return nullptr;
  // Calling the map's own entry would be unsafe if the builder registered its own name again or
  // called reset, as the entry would change while it runs.
  const Builder builder = it->second;  // the builder may register more
  return builder(owner);
}

void NibRegistry::reset() { nibs().clear(); }

// ---------------------------------------------------------------------------
// Life

bool ViewController::initWithNibName_bundle(const std::string& nibName, const Ref<Bundle>& bundle) {
  nibName_ = nibName;
  nibBundle_ = bundle;
  // The observer holds the controller weakly, so the registration does not keep it alive and a
  // warning that comes after its death does nothing.
  Weak<ViewController> weak = self<ViewController>();
  memoryWarningToken_ = NotificationCenter::defaultCenter()->addObserverForName(
      Application::kDidReceiveMemoryWarningNotification, nullptr, [weak](const Notification&) {
        if (auto controller = weak.lock()) controller->receiveMemoryWarning();
      });
  return true;
}

ViewController::~ViewController() {
  // parent_ is a plain pointer and a child may live on through another reference, so it must not
  // keep pointing here.
  for (auto& child : children_) child->parent_ = nullptr;
  if (view_ && view_->controller().get() == this) view_->setController(nullptr);
}

void ViewController::receiveMemoryWarning() { didReceiveMemoryWarning(); }

// Builds the view on first use, in a fixed order: loadView, the frame the parent wants, then
// viewDidLoad. Code that only wants to know whether a view exists must ask isViewLoaded, since
// calling this one loads it.
Ref<View> ViewController::view() {
  // loadingView_ stops recursion: a loadView that asks for view() before setting one gets null
  // instead of starting the load again.
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    loadingView_ = false;
    // Covers a loadView override that set no view.
    if (!view_) setView(View::viewWithFrame(screenBounds()));
    // The parent's frame is applied before viewDidLoad, so that call already sees the size the
    // view will have in its container.
    if (parent_ != nullptr) {
      if (auto frame = parent_->frameForChildView(*this)) view_->setFrame(*frame);
    }
    viewDidLoad();
  }
  return view_;
}

void ViewController::setNavigationBarAppearance(const BarAppearance& appearance) {
  barAppearance_ = appearance;
  if (parent_ != nullptr) parent_->childBarAppearanceChanged(*this);
}

// The old view is let go only if it still names this controller, because another controller may
// have taken it over since.
void ViewController::setView(const Ref<View>& view) {
  if (view_ == view) return;
  if (view_ && view_->controller().get() == this) view_->setController(nullptr);
  view_ = view;
  if (view_) view_->setController(self<Responder>());
}

void ViewController::loadView() {
  Ref<View> view;
  if (!nibName_.empty()) {
    // During a load started by view(), the view is not set yet, so a builder that calls
    // owner.view() gets null.
    view = NibRegistry::instantiate(nibName_, *this);
    if (!view) logWarning(kLog, "no nib named \"%s\"; %s gets a plain view", nibName_.c_str(),
                          className().c_str());
  }
  if (!view) view = View::viewWithFrame(screenBounds());
  setView(view);
}

// The chain runs from a view to its controller and on to the view's superview. A controller whose
// view is not loaded or not placed anywhere passes on to its parent controller instead.
Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview() != nullptr) return view_->superview();
  if (parent_ != nullptr) return parent_;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Appearance

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  const auto target = appearing ? AppearState::Appearing : AppearState::Disappearing;
  const auto done = appearing ? AppearState::Appeared : AppearState::Disappeared;
  // A repeated request is dropped, but a reversal is accepted: begin(false) while Appearing moves
  // to Disappearing and calls viewWillDisappear, without a viewDidAppear in between.
  if (appearState_ == target || appearState_ == done) return;
  // The callbacks below may release the last outside reference to this controller.
  Ref<ViewController> keep = self<ViewController>();
  appearState_ = target;
  appearAnimated_ = animated;
  transitionFromWindow_ = false;
  if (appearing) {
    containerWillAppear();
    viewWillAppear(animated);
  } else {
    viewWillDisappear(animated);
  }
  // Records which children were told to begin, so that endAppearanceTransition reaches the same
  // ones even if children_ changes in between. Children whose view is not loaded, or not inside
  // this view, are left out.
  forwarded_.clear();
  for (const auto& child : children_) {
    if (child->isViewLoaded() && view_ && child->view_->isDescendantOfView(view_.get())) {
      forwarded_.push_back(child);
      child->beginAppearanceTransition(appearing, animated);
    }
  }
}

void ViewController::endAppearanceTransition() {
  // An end without a begin, or a second end, does nothing.
  if (appearState_ != AppearState::Appearing && appearState_ != AppearState::Disappearing) return;
  Ref<ViewController> keep = self<ViewController>();
  const bool appeared = appearState_ == AppearState::Appearing;
  appearState_ = appeared ? AppearState::Appeared : AppearState::Disappeared;
  transitionFromWindow_ = false;
  if (appeared) {
    viewDidAppear(appearAnimated_);
  } else {
    viewDidDisappear(appearAnimated_);
  }
  // The list is moved to a local first, so a child's callback that starts a new transition here
  // can refill forwarded_ without disturbing this loop.
  const auto forwarded = std::move(forwarded_);
  forwarded_.clear();
  for (const auto& weak : forwarded) {
    if (auto child = weak.lock()) child->endAppearanceTransition();
  }
  // Only a controller without a parent asks, so a tree of children causes one update, after all of
  // the forwarded ends.
  if (appeared && parent_ == nullptr) setNeedsStatusBarAppearanceUpdate();
}

void ViewController::ownedViewWillMoveToWindow(Window* newWindow) {
  // Containers begin their own transitions before moving views; only a move
  // nobody announced starts one here.
  const bool inWindow = view_ && view_->window() != nullptr;
  // A move straight from one window to another matches neither branch and makes no appearance
  // calls.
  if (newWindow != nullptr && !inWindow) {
    if (appearState_ == AppearState::Disappeared) {
      beginAppearanceTransition(true, false);
      // Set after the begin, which clears the flag. ownedViewDidMoveToWindow then ends only
      // transitions started here and leaves a container's own ones open.
      transitionFromWindow_ = true;
    }
  } else if (newWindow == nullptr && inWindow) {
    // During a presentation or dismissal the outgoing controller is already Disappearing when its
    // view is taken away, so this test keeps it from getting a second set of calls.
    if (appearState_ == AppearState::Appeared) {
      beginAppearanceTransition(false, false);
      transitionFromWindow_ = true;
    }
  }
}

void ViewController::ownedViewDidMoveToWindow() {
  if (transitionFromWindow_) endAppearanceTransition();
}

// ---------------------------------------------------------------------------
// Items

void ViewController::setTitle(const String& title) {
  title_ = title;
  // Items are updated only if they exist; one made later takes title_ when it is created.
  if (navigationItem_) navigationItem_->setTitle(title);
  if (tabBarItem_) tabBarItem_->setTitle(title);
}

const Ref<NavigationItem>& ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = make<NavigationItem>(&NavigationItem::initWithTitle, title_);
  return navigationItem_;
}

const Ref<TabBarItem>& ViewController::tabBarItem() {
  if (!tabBarItem_) {
    tabBarItem_ = make<TabBarItem>(&TabBarItem::initWithTitle_image_selectedImage, title_, nullptr,
                                   nullptr);
  }
  return tabBarItem_;
}

void ViewController::setTabBarItem(const Ref<TabBarItem>& item) {
  // After a null item, the next call of tabBarItem() makes a new one from title_.
  tabBarItem_ = item;
  if (auto* tab = tabBarController()) tab->tabBarItemsChanged();
}

// ---------------------------------------------------------------------------
// Status bar

// The style a view laid on the window above `top`'s screen asks for (the
// topmost that asks), or nothing.
std::optional<StatusBarStyle> ViewController::coveringStatusBarStyle(ViewController& top) {
  // Tested first because top.view() would otherwise load the view just to answer a status bar
  // question.
  if (!top.isViewLoaded()) return std::nullopt;
  View* screen = top.view().get();
  const Ref<Window> window = screen->window();
  if (window == nullptr) return std::nullopt;
  while (screen->superview() != nullptr && screen->superview() != window.get()) screen = screen->superview();
  const auto& views = window->subviews();
  // Goes from the topmost subview down and stops at the one that holds the screen. With subviews
  // [screen, guide, panel], panel is asked first, then guide, and nothing at or below screen.
  for (auto it = views.rbegin(); it != views.rend() && it->get() != screen; ++it) {
    if (const auto style = (*it)->statusBarStyleOverScreens()) return style;
  }
  return std::nullopt;
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
  auto chain = presentedChain();
  if (chain.empty()) return;
  // The controller presented last covers the screen: it decides.
  const Ref<ViewController> top = chain.back();
  // Style and visibility are followed separately, since a container may name a different child for
  // each.
  Ref<ViewController> styleOwner = top, hiddenOwner = top;
  // The limit of 64 steps ends the walk if two controllers name each other.
  for (int depth = 0; depth < 64; ++depth) {
    auto next = styleOwner->childViewControllerForStatusBarStyle();
    if (!next || next == styleOwner) break;
    styleOwner = next;
  }
  for (int depth = 0; depth < 64; ++depth) {
    auto next = hiddenOwner->childViewControllerForStatusBarHidden();
    if (!next || next == hiddenOwner) break;
    hiddenOwner = next;
  }
  // A view lying over the screen wins over the controller's own preference.
  setStatusBarStyle(coveringStatusBarStyle(*top).value_or(styleOwner->preferredStatusBarStyle()));
  auto app = Application::sharedApplication();
  const bool hidden = hiddenOwner->prefersStatusBarHidden();
  // The bars are laid out again only when visibility really changes. The whole chain is included,
  // so covered controllers also have their bars placed for when they return.
  if (app->isStatusBarHidden() != hidden) {
    app->setStatusBarHidden(hidden);
    // The navigation bars move up or down with the status bar.
    for (auto& controller : chain) relayoutTree(*controller);
  }
}

// Returns the outer view and hands back through content the inner one, which fills it and follows
// its size. Each layout of the outer view calls the controller's relayoutForBars.
Ref<View> ViewController::makeContainerView(Ref<View>& content) {
  auto view = make<ContainerView>(&View::initWithFrame, screenBounds());
  // The controller owns the view that holds this closure, so a strong reference would keep both
  // alive for ever.
  Weak<ViewController> weak = self<ViewController>();
  view->layout = [weak] {
    if (auto controller = weak.lock()) controller->relayoutForBars();
  };
  content = View::viewWithFrame(view->bounds());
  content->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  view->addSubview(content);
  return view;
}

void ViewController::relayoutTree(ViewController& root) {
  root.relayoutForBars();
  for (const auto& child : root.children_) relayoutTree(*child);
}

// ---------------------------------------------------------------------------
// Turning

namespace {

bool isLandscape(InterfaceOrientation o) {
  return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

unsigned maskOf(InterfaceOrientation o) {
  switch (o) {
    case InterfaceOrientation::Portrait: return InterfaceOrientationMaskPortrait;
    case InterfaceOrientation::PortraitUpsideDown: return InterfaceOrientationMaskPortraitUpsideDown;
    case InterfaceOrientation::LandscapeLeft: return InterfaceOrientationMaskLandscapeLeft;
    case InterfaceOrientation::LandscapeRight: return InterfaceOrientationMaskLandscapeRight;
  }
  // No bits for a value outside the enum, so autorotateToInterfaceOrientation refuses it.
  return 0;
}

}  // namespace

// Turns a controller that was itself presented, and answers true only if it turned. Children and
// unpresented roots are refused by the first test, and the controller must then pass all three of
// its own checks.
bool ViewController::autorotateToInterfaceOrientation(InterfaceOrientation orientation,
                                                      double duration) {
  if (!presenting_.lock() || orientation == interfaceOrientation_) return false;
  if (!shouldAutorotate() || (supportedInterfaceOrientations() & maskOf(orientation)) == 0 ||
      !shouldAutorotateToInterfaceOrientation(orientation)) {
    return false;
  }
  const InterfaceOrientation from = interfaceOrientation_;
  willRotateToInterfaceOrientation_duration(orientation, duration);
  interfaceOrientation_ = orientation;
  Ref<View> v = view();
  // Only a change between portrait and landscape swaps the sides: bounds of 320 by 568 become 568
  // by 320 about the same centre. Portrait to upside down keeps the size.
  if (isLandscape(from) != isLandscape(orientation)) {
    const Point centre = v->center();
    const Rect b = v->bounds();
    v->setBounds(Rect{b.origin, Size{b.height(), b.width()}});
    v->setCenter(centre);
  }
  // Laid out at once, so didRotateFromInterfaceOrientation sees the subviews in their new places.
  v->layoutIfNeeded();
  didRotateFromInterfaceOrientation(from);
  return true;
}

// ---------------------------------------------------------------------------
// Children

bool ViewController::isSelfOrAncestor(const ViewController* other) const {
  // Climbs the parents and, at each level, crosses to the presenter too. If A presents B and B has
  // a child C, then asking C about A goes C, B, and B's presenter A, and answers true.
  // addChildViewController and presentation use this to refuse loops.
  for (const ViewController* c = this; c != nullptr; c = c->parent_) {
    if (c == other) return true;
    if (auto presenter = c->presenting_.lock()) {
      if (presenter->isSelfOrAncestor(other)) return true;
    }
  }
  return false;
}

bool ViewController::addChildViewController(const Ref<ViewController>& child) {
  if (!child) return false;
  if (isSelfOrAncestor(child.get())) {
    logError(kLog, "refused to make %s a child of itself or of its own descendant",
             child->className().c_str());
    return false;
  }
  // Already a child here: succeeds without any move calls or change of order.
  if (child->parent_ == this) return true;
  if (child->presenting_.lock()) {
    logError(kLog, "refused to make the presented %s a child", child->className().c_str());
    return false;
  }
  // Called while the child still has its old parent, if any; attachChild then takes it from there.
  // No didMoveToParentViewController is sent from here.
  child->willMoveToParentViewController(this);
  attachChild(child, children_.size());
  return true;
}

void ViewController::removeFromParentViewController() {
  if (parent_ == nullptr) return;
  // The parent's list may hold the last reference, and didMoveToParentViewController still has to
  // run on this object.
  Ref<ViewController> keep = self<ViewController>();
  parent_->detachChild(*this);
  didMoveToParentViewController(nullptr);
}

void ViewController::attachChild(const Ref<ViewController>& child, size_t index) {
  if (child->parent_ != nullptr && child->parent_ != this) child->parent_->detachChild(*child);
  if (child->parent_ == this) return;
  child->parent_ = this;
  // An index past the end is cut to the end: index 5 with 2 children inserts at 2.
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())),
                   child);
}

void ViewController::detachChild(ViewController& child) {
  // Erasing may drop the last reference, and parent_ is written after it.
  Ref<ViewController> keep = child.self<ViewController>();
  std::erase_if(children_, [&](const Ref<ViewController>& c) { return c.get() == &child; });
  child.parent_ = nullptr;
}

ViewController* ViewController::rootParent() {
  ViewController* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return c;
}

// The search starts at the parent, so a navigation controller does not answer itself, and the
// nearest one wins.
NavigationController* ViewController::navigationController() const {
  for (ViewController* c = parent_; c != nullptr; c = c->parent_) {
    if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
  }
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (ViewController* c = parent_; c != nullptr; c = c->parent_) {
    if (auto* tab = dynamic_cast<TabBarController*>(c)) return tab;
  }
  return nullptr;
}

ViewController* ViewController::presentingViewController() const {
  // Starts at this controller and climbs, so a child deep inside a presented container still finds
  // who presented that container.
  for (const ViewController* c = this; c != nullptr; c = c->parent_) {
    if (auto presenter = c->presenting_.lock()) return presenter.get();
  }
  return nullptr;
}

Ref<ViewController> ViewController::visibleChildViewController() {
  if (!view_) return nullptr;
  // Later children are tried first. A hidden view anywhere from the child's view up to, but not
  // including, this controller's view rules the child out.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    const auto& child = *it;
    if (!child->isViewLoaded() || !child->view_->isDescendantOfView(view_.get())) continue;
    bool shown = true;
    for (const View* v = child->view_.get(); v != nullptr && v != view_.get(); v = v->superview()) {
      if (v->isHidden()) shown = false;
    }
    if (shown) return child;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Presentation

void ViewController::presentViewController_animated_completion(
    const Ref<ViewController>& controller, bool animated, const std::function<void()>& completion) {
  // None of the refusals below runs the completion.
  if (!controller) {
    logError(kLog, "refused to present nothing from %s", className().c_str());
    return;
  }
  // The root of the parent chain presents, whichever controller was asked: a screen inside a
  // navigation controller is covered together with that whole container.
  Ref<ViewController> presenter = rootParent()->self<ViewController>();
  if (controller->presenting_.lock() || controller->parent_ != nullptr) {
    logError(kLog, "refused to present %s: it is already presented or held by a parent",
             controller->className().c_str());
    return;
  }
  if (presenter->isSelfOrAncestor(controller.get())) {
    logError(kLog, "refused to present %s over itself", controller->className().c_str());
    return;
  }
  // One presentation per presenter; to stack another, it has to be asked of the controller on top.
  if (presenter->presented_) {
    logError(kLog, "refused to present %s: %s already presents %s", controller->className().c_str(),
             presenter->className().c_str(), presenter->presented_->className().c_str());
    return;
  }
  if (presenter->transitioning_) {
    logError(kLog, "refused to present %s during a transition", controller->className().c_str());
    return;
  }
  const auto presenterView = presenter->isViewLoaded() ? presenter->view_ : nullptr;
  const auto window = presenterView ? presenterView->window() : nullptr;
  if (!window || presenterView->superview() == nullptr) {
    logError(kLog, "refused to present %s from %s, whose view is in no window",
             controller->className().c_str(), presenter->className().c_str());
    return;
  }
  presenter->presented_ = controller;
  controller->presenting_ = presenter;
  // didPresent takes the presenter's view out of the tree, so the place to put it back on
  // dismissal is remembered here, weakly.
  controller->presenterSuperview_ = presenterView->superview()->self<View>();
  // Set before any callback runs, so a present or dismiss of these two from viewWillAppear or
  // viewWillDisappear is refused.
  presenter->transitioning_ = true;
  controller->transitioning_ = true;

  const Rect bounds = window->bounds();
  auto view = controller->view();
  // Both transitions begin before the view joins the window; otherwise ownedViewWillMoveToWindow
  // would see a Disappeared controller and start one of its own.
  presenter->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);
  view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Starts just below the window when animated: in a window of 320 by 568 the view begins at y 568
  // and slides up to 0.
  view->setFrame(animated ? makeRect(0, bounds.height(), bounds.width(), bounds.height()) : bounds);
  window->addSubview(view);
  if (!animated) {
    presenter->didPresent(controller, false, completion);
    return;
  }
  Weak<ViewController> weakPresenter = presenter;
  View::animateWithDuration_delay_options_animations_completion(
      kTransitionDuration, 0, 0, [&] { view->setFrame(bounds); },
      [weakPresenter, controller, completion](bool) {
        if (auto p = weakPresenter.lock()) p->didPresent(controller, true, completion);
      });
}

void ViewController::didPresent(const Ref<ViewController>& presented, bool,
                                const std::function<void()>& completion) {
  // The covered view leaves the window while its controller is still Disappearing, so the removal
  // starts no further transition.
  if (view_) view_->removeFromSuperview();
  // Cleared before the end calls, so viewDidAppear or the completion may present or dismiss again.
  transitioning_ = false;
  presented->transitioning_ = false;
  endAppearanceTransition();
  presented->endAppearanceTransition();
  if (completion) completion();
}

void ViewController::dismissViewControllerAnimated_completion(bool animated,
                                                              const std::function<void()>& completion) {
  Ref<ViewController> presenter;
  // Looks for what to close in this order: what this controller presents, what its root parent
  // presents, then the root parent itself if it was presented. A presented screen can thus dismiss
  // itself.
  if (presented_) {
    presenter = self<ViewController>();
  } else {
    ViewController* root = rootParent();
    if (root->presented_) {
      presenter = root->self<ViewController>();
    } else if (auto p = root->presenting_.lock()) {
      presenter = p;
    }
  }
  if (!presenter || !presenter->presented_) {
    logWarning(kLog, "%s has nothing to dismiss", className().c_str());
    return;
  }
  if (presenter->transitioning_ || presenter->presented_->transitioning_) {
    logError(kLog, "refused to dismiss from %s during a transition", presenter->className().c_str());
    return;
  }
  // Everything above the presenter goes; only the top one is on screen.
  std::vector<Ref<ViewController>> gone;
  // If A presents B and B presents C, dismissing from A gathers B and C. C alone is animated and
  // gets appearance calls, as B already disappeared when C covered it.
  for (auto c = presenter->presented_; c; c = c->presented_) gone.push_back(c);
  Ref<ViewController> top = gone.back();
  const auto window = top->isViewLoaded() ? top->view_->window() : nullptr;
  // Taken from the first one presented, since that one recorded where the presenter's view was; it
  // is read before the links are cleared below.
  const auto superview = gone.front()->presenterSuperview_.lock();
  for (auto& c : gone) {
    c->presenting_.reset();
    c->presenterSuperview_.reset();
  }
  presenter->presented_ = nullptr;
  for (size_t i = 0; i + 1 < gone.size(); ++i) gone[i]->presented_ = nullptr;

  top->beginAppearanceTransition(false, animated);
  presenter->beginAppearanceTransition(true, animated);
  auto presenterView = presenter->view();
  if (superview && presenterView->superview() == nullptr) {
    if (top->view_->superview() == superview.get()) {
      // Placed beneath the leaving view, so it is uncovered as that view slides down.
      superview->insertSubview_belowSubview(presenterView, top->view_);
    } else {
      superview->addSubview(presenterView);
    }
    // While out of the tree the view missed any change of its superview's size, so it is fitted
    // again.
    presenterView->setFrame(superview->bounds());
  }
  // Shared by both paths. It holds the presenter and the top controller strongly, because the
  // links that kept the top one alive are already cut and the animation may still be running.
  auto finish = [presenter, top, completion] {
    if (top->view_) top->view_->removeFromSuperview();
    presenter->transitioning_ = false;
    top->transitioning_ = false;
    top->endAppearanceTransition();
    presenter->endAppearanceTransition();
    if (completion) completion();
  };
  // Without a window there is nothing to animate, so the dismissal finishes at once and the
  // completion runs before this call returns.
  if (!animated || !window) {
    finish();
    return;
  }
  presenter->transitioning_ = true;
  top->transitioning_ = true;
  const Rect bounds = window->bounds();
  auto view = top->view_;
  View::animateWithDuration_delay_options_animations_completion(
      kTransitionDuration, 0, 0,
      [&] { view->setFrame(makeRect(0, bounds.height(), bounds.width(), bounds.height())); },
      [finish](bool) { finish(); });
}

// ---------------------------------------------------------------------------
// Inspectors

namespace {
// The key window's root controller; while a window without one is key (an
// alert's), the root of the highest window that has one.
Ref<ViewController> screenRoot() {
  auto key = keyWindow();
  if (auto root = key ? cast<ViewController>(key->rootViewController()) : nullptr) return root;
  auto all = windows();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (auto root = cast<ViewController>((*it)->rootViewController())) return root;
  }
  return nullptr;
}
}  // namespace

std::vector<Ref<ViewController>> presentedChain() {
  std::vector<Ref<ViewController>> chain;
  auto root = screenRoot();
  // Ordered from the root to the controller on top, and cut at 64 entries so that a loop of links
  // cannot hang it.
  for (auto c = root; c && chain.size() < 64; c = c->presentedViewController()) chain.push_back(c);
  return chain;
}

// Starts from the last presented controller and goes down through visible children until one has
// none, giving the innermost screen showing. Null when no window has a root controller.
Ref<ViewController> topController() {
  auto chain = presentedChain();
  if (chain.empty()) return nullptr;
  auto top = chain.back();
  for (int depth = 0; depth < 64; ++depth) {
    auto next = top->visibleChildViewController();
    if (!next) break;
    top = next;
  }
  return top;
}

void registerControllerClasses() {
  // Title goes through setTitle, so a change made by name also reaches the navigation and tab bar
  // items.
  ClassBuilder<ViewController>("ViewController")
      .property("title", &ViewController::title, &ViewController::setTitle)
      .property("hidesBottomBarWhenPushed", &ViewController::hidesBottomBarWhenPushed,
                &ViewController::setHidesBottomBarWhenPushed)
      .commit();
  ClassBuilder<NavigationController, ViewController>("NavigationController").commit();
  ClassBuilder<TabBarController, ViewController>("TabBarController").commit();
}

}  // namespace pf::ui
