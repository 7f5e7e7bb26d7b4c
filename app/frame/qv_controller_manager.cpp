/*
 * Makes view controllers from registry classes, fills them by key path, and shows or closes them
 * through the platform's presentation and navigation calls. A factory that fails answers null, and
 * the showing methods ignore a null controller, so the two can be chained without checks.
 * Controllers presented here are recorded in a list that the closing methods unwind. The root and
 * the loading screen share one keyed map: the loading screen enters the window first, then its two
 * callbacks slide the root beneath it and finally put the root in its place.
 */
#include "app/frame/qv_controller_manager.h"

#include <algorithm>

#include "foundation/qv_utility.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "base/log/log.h"
#include "platform/core/key_value.h"
#include "platform/core/singleton.h"

using pf::Ref;
using pf::ui::NavigationController;
using pf::ui::ViewController;

namespace {

constexpr const char* kLog = "frame";

// One tab of the root. The class is held by name and looked up when the root is built, so this
// code needs no declaration of the screen.
struct Tab {
  const char* rootClass;
  const char* title;
  const char* normalImage;
  const char* selectedImage;
};

// Row order is tab order. A class that is not registered leaves its tab with an empty navigation
// controller; the tab itself stays.
constexpr Tab kTabs[] = {
    {"QVBSViewController", "书架", "QV_TAB_BOOKSHELF_N", "QV_TAB_BOOKSHELF_S"},
    {"QVBookStoreViewController", "书城", "QV_TAB_BOOKSTORE_N", "QV_TAB_BOOKSTORE_S"},
    {"QVBookReviewsViewController", "书评", "QV_TAB_BOOKREVIEW_N", "QV_TAB_BOOKREVIEW_S"},
    {"QVMoreViewController", "个人", "QV_TAB_PERSON_N", "QV_TAB_PERSON_S"},
};

// Looked up afresh on each call, so during launch the answer can be the loading screen and not the
// tab bar root.
Ref<ViewController> keyWindowRoot() {
  auto window = pf::ui::keyWindow();
  if (!window) return nullptr;
  return pf::cast<ViewController>(window->rootViewController());
}

}  // namespace

Ref<QVControllerManager> QVControllerManager::shareManager() {
  return pf::Singleton::shared<QVControllerManager>(kSharedName, [] { return pf::make<QVControllerManager>(); });
}

// ---------------------------------------------------------------------------
// Making controllers

Ref<ViewController> QVControllerManager::controllerWithClass_parameter(const pf::ClassInfo* cls,
                                                                      const pf::Value& parameter) {
  // Tested before create(), so a class of another kind is not instantiated at all.
  if (cls == nullptr || !cls->isSubclassOf("ViewController")) return nullptr;
  auto controller = pf::cast<ViewController>(cls->create());
  if (!controller) return nullptr;
  // A parameter that is no dictionary, such as the nil value the short forms pass, sets nothing.
  if (const pf::Dictionary* keys = parameter.dictionary()) {
    const pf::Value target(controller);
    for (const auto& [key, value] : keys->entries()) {
      // Made anew for each entry, so a message belongs to the key that failed and the remaining
      // keys are still applied.
      pf::Error error;
      if (!pf::setValueForKeyPath(target, value, key, &error)) {
        QV_LOG_ERROR(kLog, "EXCEPTION:%s: key path \"%s\": %s", cls->name().c_str(), key.c_str(),
                     error.message.c_str());
      }
    }
  }
  return controller;
}

Ref<ViewController> QVControllerManager::controllerWithClassName_parameter(const std::string& name,
                                                                          const pf::Value& parameter) {
  const pf::ClassInfo* cls = pf::classNamed(name);
  if (cls == nullptr) {
    // A screen not built (or not registered) yet: the control that asked for
    // it does nothing, but says so where a developer looks.
    QV_LOG_WARN(kLog, "no screen of class %s: nothing opens", name.c_str());
    return nullptr;
  }
  return controllerWithClass_parameter(cls, parameter);
}

Ref<NavigationController> QVControllerManager::navControllerWithClass_child(const pf::ClassInfo* cls,
                                                                           const Ref<ViewController>& child) {
  if (cls == nullptr || !cls->isSubclassOf("NavigationController")) return nullptr;
  auto navigation = pf::cast<NavigationController>(cls->create());
  if (!navigation) return nullptr;
  if (child) navigation->setViewControllers({child});
  return navigation;
}

Ref<NavigationController> QVControllerManager::navControllerWithClass_childClass_childParameter(
    const pf::ClassInfo* cls, const pf::ClassInfo* childClass, const pf::Value& childParameter) {
  // The same test is made again in the call below; made here first, it keeps a child from being
  // created for a navigation class that is going to be refused.
  if (cls == nullptr || !cls->isSubclassOf("NavigationController")) return nullptr;
  return navControllerWithClass_child(cls, controllerWithClass_parameter(childClass, childParameter));
}

Ref<NavigationController> QVControllerManager::navControllerWithClassName_child(
    const std::string& name, const Ref<ViewController>& child) {
  // An unknown name becomes a null class, which the called method answers with null.
  return navControllerWithClass_child(pf::classNamed(name), child);
}

Ref<NavigationController> QVControllerManager::navControllerWithClassName_childClassName_childParameter(
    const std::string& name, const std::string& childName, const pf::Value& childParameter) {
  return navControllerWithClass_childClass_childParameter(pf::classNamed(name), pf::classNamed(childName),
                                                          childParameter);
}

// ---------------------------------------------------------------------------
// Showing

void QVControllerManager::present_parent(const Ref<ViewController>& controller,
                                         const Ref<ViewController>& parent) {
  if (!controller || !parent) return;
  // The check below runs right after this call and not in the completion, so it relies on
  // presentingViewController being set before the animation ends.
  parent->presentViewController_animated_completion(controller, true, [] {});
  // The platform refuses some presentations (the parent already presents
  // one, its view is in no window); only a controller that is really on
  // screen is recorded, so dismiss() never walks a stale entry.
  if (controller->presentingViewController() != nullptr) presentControllers_.push_back(controller);
}

void QVControllerManager::present(const Ref<ViewController>& controller) {
  if (auto root = keyWindowRoot()) present_parent(controller, root);
}

void QVControllerManager::presentNavigation_parent(const Ref<ViewController>& controller,
                                                   const Ref<ViewController>& parent) {
  if (!controller || !parent) return;
  // Found through the registry, so registerFrameClasses() must have run; otherwise nothing is
  // shown.
  auto navigation = navControllerWithClassName_child("QVNavigationViewController", nullptr);
  if (!navigation) return;
  // Pushed without animation so the screen is in place before the navigation controller slides in.
  // What gets recorded is the navigation controller, which dismiss(controller) allows for when
  // given the screen inside it.
  navigation->pushViewController_animated(controller, false);
  present_parent(navigation, parent);
}

void QVControllerManager::navigateTo_parent(const Ref<ViewController>& controller,
                                            const Ref<ViewController>& parent) {
  if (!controller || !parent) return;
  // Climbs from the parent towards the top and pushes on the first navigation controller met, be
  // it the ancestor itself or the one that holds it.
  for (ViewController* p = parent.get(); p != nullptr; p = p->parentViewController()) {
    if (auto* navigation = dynamic_cast<NavigationController*>(p)) {
      navigation->pushViewController_animated(controller, true);
      return;
    }
    if (auto* navigation = p->navigationController()) {
      navigation->pushViewController_animated(controller, true);
      return;
    }
    // The topmost ancestor was reached without finding a navigation controller, so the screen is
    // presented from there instead of pushed.
    if (p->parentViewController() == nullptr) {
      present_parent(controller, p->self<ViewController>());
      return;
    }
  }
}

void QVControllerManager::navigateTo(const Ref<ViewController>& controller) {
  if (!controller) return;
  auto root = keyWindowRoot();
  Ref<ViewController> target;
  if (pf::cast<NavigationController>(root)) {
    target = root;
  } else if (auto tabs = pf::cast<pf::ui::TabBarController>(root)) {
    target = tabs->selectedViewController();
  } else if (auto tabs = pf::cast<QVMainTabBarController>(root)) {
    // QVMainTabBarController is registered as a plain ViewController subclass, not as the
    // platform's tab bar controller, so it needs this branch of its own.
    target = tabs->selectedViewController();
  }
  // Without a navigation controller to push on nothing happens; unlike navigateTo_parent, there is
  // no fallback to presenting.
  if (auto navigation = pf::cast<NavigationController>(target)) {
    navigation->pushViewController_animated(controller, true);
  }
}

// ---------------------------------------------------------------------------
// Closing

void QVControllerManager::forgetPresented(const ViewController* controller) {
  // Compares the newest entry alone. An entry deeper in the list stays, and dismiss() passes over
  // it if it has no presenter by then.
  if (!presentControllers_.empty() && presentControllers_.back().get() == controller) {
    presentControllers_.pop_back();
  }
}

void QVControllerManager::dismiss(const Ref<ViewController>& controller) {
  if (!controller) return;
  NavigationController* navigation = controller->navigationController();
  if (navigation == nullptr) {
    // Outside a navigation controller a presented screen is dismissed, and one that is merely a
    // child is taken out of its parent.
    if (controller->presentingViewController() != nullptr) {
      forgetPresented(controller.get());
      controller->dismissViewControllerAnimated_completion(true, nullptr);
    } else if (controller->parentViewController() != nullptr) {
      controller->removeFromParentViewController();
    }
    return;
  }
  const auto& stack = navigation->viewControllers();
  // The first screen of a stack cannot be popped, so when it is alone in a presented navigation
  // controller, as presentNavigation_parent leaves it, the whole navigation controller is
  // dismissed.
  if (stack.size() == 1 && stack.front() == controller && navigation->presentingViewController() != nullptr) {
    // forgetPresented may drop the manager's reference while `navigation` is a raw pointer; this
    // one keeps the object alive through the dismissal.
    Ref<ViewController> keep = navigation->self<ViewController>();
    forgetPresented(navigation);
    navigation->dismissViewControllerAnimated_completion(true, nullptr);
    return;
  }
  // A lone screen in a navigation controller that was not presented has nothing beneath it to
  // return to, so it stays.
  if (stack.size() <= 1) return;
  if (stack.back() == controller) {
    navigation->popViewControllerAnimated(true);
  } else {
    // With screens above it the controller is uncovered, not removed: for a stack of home, list,
    // detail, passing list leaves home, list.
    navigation->popToViewController_animated(controller, true);
  }
}

void QVControllerManager::dismiss() {
  // Top first, each through its presenter: asked to dismiss, a controller
  // that presents another closes only that one, so walking from the bottom
  // would leave the first entry on screen.
  const auto presented = presentControllers_;
  // Walks the copy, so a change to the member during a dismissal cannot invalidate these
  // iterators.
  for (auto it = presented.rbegin(); it != presented.rend(); ++it) {
    const Ref<ViewController>& controller = *it;
    if (auto* presenter = controller->presentingViewController()) {
      // Holds the presenter, known here by raw pointer, until its dismiss call has returned.
      Ref<ViewController> keep = presenter->self<ViewController>();
      presenter->dismissViewControllerAnimated_completion(false, nullptr);
    }
  }
  presentControllers_.clear();
}

void QVControllerManager::navigatePopRoot(const Ref<ViewController>& controller) {
  if (!controller) return;
  if (auto* navigation = controller->navigationController()) navigation->popToRootViewControllerAnimated(false);
}

// ---------------------------------------------------------------------------
// The root

Ref<QVMainTabBarController> QVControllerManager::rootViewController() {
  // The root is built on the first call that succeeds. The null returns below store nothing, so a
  // later call starts the build again.
  if (auto found = controllers_.find(kQVRootControllerKey); found != controllers_.end()) {
    return pf::cast<QVMainTabBarController>(found->second);
  }
  std::vector<Ref<ViewController>> tabs;
  pf::Array items;
  for (const Tab& tab : kTabs) {
    auto navigation = navControllerWithClassName_child("QVNavigationViewController",
                                                       controllerWithClassName(tab.rootClass));
    if (!navigation) return nullptr;
    // Each tab's navigation controller reports to the manager, which inherits the delegate
    // interface.
    navigation->setDelegate(self<QVControllerManager>());
    tabs.push_back(navigation);
    pf::Dictionary item;
    item.set(kQVTabTitleKey, pf::Value(pf::String(tab.title)));
    item.set(kQVTabNormalImageKey, pf::Value(QVUtility::imageNamed(tab.normalImage)));
    item.set(kQVTabSelectedImageKey, pf::Value(QVUtility::imageNamed(tab.selectedImage)));
    // Added in the same pass as the navigation controller, which keeps `items` and `tabs` matched
    // index by index.
    items.add(pf::Value(item));
  }
  auto root = pf::make<QVMainTabBarController>(&QVMainTabBarController::initWithViewControllers_imageArray,
                                               tabs, items);
  if (!root) return nullptr;
  root->setTabBarTransparent(false);
  controllers_[kQVRootControllerKey] = root;
  return root;
}

void QVControllerManager::loaddingRootControllerAtWindow(const Ref<pf::ui::Window>& window) {
  inner_LoaddingRootControllerAtWindow_last_asRoot(window, true, true);
}

// `last` puts the root's view above the window's other subviews, otherwise it goes beneath them
// all. `asRoot` decides whether the window's root controller changes too; willLoaddingComplete
// passes false for both, so the loading screen stays in front and in charge.
void QVControllerManager::inner_LoaddingRootControllerAtWindow_last_asRoot(const Ref<pf::ui::Window>& window,
                                                                           bool last, bool asRoot) {
  if (!window) return;
  auto root = rootViewController();
  if (!root) return;
  if (last) {
    window->addSubview(root->view());
  } else {
    window->insertSubview_atIndex(root->view(), 0);
  }
  if (asRoot) window->setRootViewController(root);
  if (!window->isKeyWindow()) window->makeKeyAndVisible();
  // The screens appeared while the window was not yet key and held no root:
  // the status bar they asked for is decided now.
  root->setNeedsStatusBarAppearanceUpdate();
}

void QVControllerManager::loaddingControllerWithClass_atWindow(const pf::ClassInfo* cls,
                                                               const Ref<pf::ui::Window>& window) {
  if (!window) return;
  Ref<ViewController> loading =
      cls != nullptr && cls->isSubclassOf("ViewController") ? pf::cast<ViewController>(cls->create()) : nullptr;
  // The cast of a null pointer is null, so this one test covers a class of the wrong kind, a
  // failed creation and a screen without the loading protocol. Each of them goes straight to the
  // root.
  auto* protocol = dynamic_cast<QVLoaddingProtocol*>(loading.get());
  if (protocol == nullptr) {
    loaddingRootControllerAtWindow(window);
    return;
  }
  // Delegate and map entry are set before the screen enters the window, so a callback sent while
  // it appears already reaches the manager and is recognised.
  protocol->setDelegate(self<QVControllerManager>());
  controllers_[kQVLoaddingControllerKey] = loading;
  window->setRootViewController(loading);
  window->makeKeyAndVisible();
}

void QVControllerManager::loaddingControllerWithClassName_atWindow(const std::string& name,
                                                                   const Ref<pf::ui::Window>& window) {
  const pf::ClassInfo* cls = pf::classNamed(name);
  if (cls == nullptr) {
    loaddingRootControllerAtWindow(window);
    return;
  }
  loaddingControllerWithClass_atWindow(cls, window);
}

void QVControllerManager::willLoaddingComplete(ViewController& controller) {
  auto found = controllers_.find(kQVLoaddingControllerKey);
  // Acts for the registered loading screen alone; a call from another controller, or one after
  // didLoaddingComplete has erased the entry, is ignored.
  if (found == controllers_.end() || found->second.get() != &controller) return;
  // The root lies ready underneath while the loading screen is still in view. Without a window the
  // call does nothing.
  inner_LoaddingRootControllerAtWindow_last_asRoot(controller.view()->window(), false, false);
}

void QVControllerManager::didLoaddingComplete(ViewController& controller) {
  auto found = controllers_.find(kQVLoaddingControllerKey);
  if (found == controllers_.end() || found->second.get() != &controller) return;
  // Erasing the map entry and replacing the window's root both drop references, so this one keeps
  // the screen alive to the end of the method.
  Ref<ViewController> loading = found->second;
  // Read before the view is removed below, since a view taken out of its superview no longer leads
  // to the window.
  auto window = loading->view()->window();
  // Builds the root now if willLoaddingComplete was not called before.
  if (auto root = rootViewController(); root && window) window->setRootViewController(root);
  loading->view()->removeFromSuperview();
  controllers_.erase(kQVLoaddingControllerKey);
  if (QVUtility::iOS_7_0() && window) {
    if (auto root = pf::cast<ViewController>(window->rootViewController())) root->setNeedsStatusBarAppearanceUpdate();
  }
}

// Searches the map instead of calling rootViewController(), so choosing a tab does not build the
// root as a side effect.
void QVControllerManager::setRootSelectedIndex(size_t index) {
  auto found = controllers_.find(kQVRootControllerKey);
  if (found == controllers_.end()) return;
  if (auto tabs = pf::cast<pf::ui::TabBarController>(found->second)) tabs->setSelectedIndex(index);
}

// Answers -1 both when no root has been built and when the root is not the platform's tab bar
// controller, so -1 alone does not mean the root is missing.
long QVControllerManager::inner_TabIndexFromRootController() {
  auto found = controllers_.find(kQVRootControllerKey);
  if (found == controllers_.end()) return -1;
  if (auto tabs = pf::cast<pf::ui::TabBarController>(found->second)) return static_cast<long>(tabs->selectedIndex());
  return -1;
}
