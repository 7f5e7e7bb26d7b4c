// QVControllerManager: the one object through which screens of every part of
// the application are made, shown and closed, and the builder of the root.
//
// Screens are made by class (or registered class name) with plain init and a
// dictionary of key-path parameters, so a caller can open a screen of
// another part without its declarations. A key the screen cannot take is
// logged ("EXCEPTION:...") and skipped; the screen is still made.
//
// The manager keeps the controllers it presented (`presentControllers`,
// oldest first) and the root: the main tab bar controller over four
// navigation controllers (bookshelf, store, reviews, personal), built once
// and kept for the life of the application. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/class_registry.h"
#include "platform/core/value.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

class QVMainTabBarController;

inline constexpr const char* kQVRootControllerKey = "QVRootControllerKey";
inline constexpr const char* kQVLoaddingControllerKey = "QVLoaddingControllerKey";

class QVLoaddingDelegate {
 public:
  virtual ~QVLoaddingDelegate() = default;
  virtual void willLoaddingComplete(pf::ui::ViewController& controller) {}
  virtual void didLoaddingComplete(pf::ui::ViewController& controller) {}
};

// What a launch loading screen offers.
class QVLoaddingProtocol {
 public:
  virtual ~QVLoaddingProtocol() = default;
  virtual bool finished() const = 0;
  virtual pf::Weak<QVLoaddingDelegate> delegate() const = 0;
  virtual void setDelegate(const pf::Weak<QVLoaddingDelegate>& delegate) = 0;
};

class QVControllerManager : public pf::Object,
                            public QVLoaddingDelegate,
                            public pf::ui::NavigationControllerDelegate,
                            public pf::ui::TabBarControllerDelegate {
 public:
  static constexpr const char* kSharedName = "QVControllerManager";
  static pf::Ref<QVControllerManager> shareManager();

  std::string className() const override { return "QVControllerManager"; }

  const std::map<std::string, pf::Ref<pf::ui::ViewController>>& controllers() const { return controllers_; }
  const std::vector<pf::Ref<pf::ui::ViewController>>& presentControllers() const {
    return presentControllers_;
  }

  // -- Making controllers. Null for an unknown name, a class that is no view
  // controller, or one whose init refuses.
  pf::Ref<pf::ui::ViewController> controllerWithClass_parameter(const pf::ClassInfo* cls,
                                                                const pf::Value& parameter);
  pf::Ref<pf::ui::ViewController> controllerWithClass(const pf::ClassInfo* cls) {
    return controllerWithClass_parameter(cls, pf::Value());
  }
  pf::Ref<pf::ui::ViewController> controllerWithClassName_parameter(const std::string& name,
                                                                    const pf::Value& parameter);
  pf::Ref<pf::ui::ViewController> controllerWithClassName(const std::string& name) {
    return controllerWithClassName_parameter(name, pf::Value());
  }
  // Null unless `cls` is a navigation controller class; empty without a child.
  pf::Ref<pf::ui::NavigationController> navControllerWithClass_child(
      const pf::ClassInfo* cls, const pf::Ref<pf::ui::ViewController>& child);
  pf::Ref<pf::ui::NavigationController> navControllerWithClass_childClass_childParameter(
      const pf::ClassInfo* cls, const pf::ClassInfo* childClass, const pf::Value& childParameter);
  pf::Ref<pf::ui::NavigationController> navControllerWithClassName_child(
      const std::string& name, const pf::Ref<pf::ui::ViewController>& child);
  pf::Ref<pf::ui::NavigationController> navControllerWithClassName_childClassName_childParameter(
      const std::string& name, const std::string& childName, const pf::Value& childParameter);

  // -- Showing.
  void present_parent(const pf::Ref<pf::ui::ViewController>& controller,
                      const pf::Ref<pf::ui::ViewController>& parent);
  void present(const pf::Ref<pf::ui::ViewController>& controller);
  void presentNavigation_parent(const pf::Ref<pf::ui::ViewController>& controller,
                                const pf::Ref<pf::ui::ViewController>& parent);
  void navigateTo_parent(const pf::Ref<pf::ui::ViewController>& controller,
                         const pf::Ref<pf::ui::ViewController>& parent);
  void navigateTo(const pf::Ref<pf::ui::ViewController>& controller);

  void presentWithClass_parent(const pf::ClassInfo* cls, const pf::Ref<pf::ui::ViewController>& parent) {
    present_parent(controllerWithClass(cls), parent);
  }
  void presentWithClass_parameter_parent(const pf::ClassInfo* cls, const pf::Value& parameter,
                                         const pf::Ref<pf::ui::ViewController>& parent) {
    present_parent(controllerWithClass_parameter(cls, parameter), parent);
  }
  void presentWithClassName_parent(const std::string& name, const pf::Ref<pf::ui::ViewController>& parent) {
    present_parent(controllerWithClassName(name), parent);
  }
  void presentWithClassName_parameter_parent(const std::string& name, const pf::Value& parameter,
                                             const pf::Ref<pf::ui::ViewController>& parent) {
    present_parent(controllerWithClassName_parameter(name, parameter), parent);
  }
  void presentWithClass_parameter(const pf::ClassInfo* cls, const pf::Value& parameter) {
    present(controllerWithClass_parameter(cls, parameter));
  }
  void presentWithClassName_parameter(const std::string& name, const pf::Value& parameter) {
    present(controllerWithClassName_parameter(name, parameter));
  }
  void presentNavigationWithClass_parameter_parent(const pf::ClassInfo* cls, const pf::Value& parameter,
                                                   const pf::Ref<pf::ui::ViewController>& parent) {
    presentNavigation_parent(controllerWithClass_parameter(cls, parameter), parent);
  }
  void presentNavigationWithClassName_parameter_parent(const std::string& name, const pf::Value& parameter,
                                                       const pf::Ref<pf::ui::ViewController>& parent) {
    presentNavigation_parent(controllerWithClassName_parameter(name, parameter), parent);
  }
  void navigateToWithClass_parameter_parent(const pf::ClassInfo* cls, const pf::Value& parameter,
                                            const pf::Ref<pf::ui::ViewController>& parent) {
    navigateTo_parent(controllerWithClass_parameter(cls, parameter), parent);
  }
  void navigateToWithClassName_parameter_parent(const std::string& name, const pf::Value& parameter,
                                                const pf::Ref<pf::ui::ViewController>& parent) {
    navigateTo_parent(controllerWithClassName_parameter(name, parameter), parent);
  }
  void navigateToWithClass_parameter(const pf::ClassInfo* cls, const pf::Value& parameter) {
    navigateTo(controllerWithClass_parameter(cls, parameter));
  }
  void navigateToWithClassName_parameter(const std::string& name, const pf::Value& parameter) {
    navigateTo(controllerWithClassName_parameter(name, parameter));
  }

  // -- Closing.
  void dismiss(const pf::Ref<pf::ui::ViewController>& controller);
  // Every controller presented through the manager, without animation.
  void dismiss();
  void navigatePopRoot(const pf::Ref<pf::ui::ViewController>& controller);

  // -- The root.
  pf::Ref<QVMainTabBarController> rootViewController();
  void loaddingRootControllerAtWindow(const pf::Ref<pf::ui::Window>& window);
  void inner_LoaddingRootControllerAtWindow_last_asRoot(const pf::Ref<pf::ui::Window>& window, bool last,
                                                        bool asRoot);
  void loaddingControllerWithClass_atWindow(const pf::ClassInfo* cls, const pf::Ref<pf::ui::Window>& window);
  void loaddingControllerWithClassName_atWindow(const std::string& name,
                                                const pf::Ref<pf::ui::Window>& window);
  // Only for a root of the platform's own tab bar class, which the
  // application's root never is.
  void setRootSelectedIndex(size_t index);
  long inner_TabIndexFromRootController();

  // QVLoaddingDelegate.
  void willLoaddingComplete(pf::ui::ViewController& controller) override;
  void didLoaddingComplete(pf::ui::ViewController& controller) override;

 private:
  void forgetPresented(const pf::ui::ViewController* controller);

  std::map<std::string, pf::Ref<pf::ui::ViewController>> controllers_;
  std::vector<pf::Ref<pf::ui::ViewController>> presentControllers_;
};
