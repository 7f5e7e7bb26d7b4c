// QVNavigationViewController: the navigation controller of every tab and of
// most modal stacks.
//
// It dresses the bar, keeps the main tab bar in step with the screen on top
// (hidden for screens that hide the bottom bar), disables the tab buttons
// while a push slides in, and refuses pushes from a tab that is not the
// selected one.
//
// Its own drag back: before each push onto a non-empty stack it keeps a
// picture of the screen as it was (the tab bar cut off when the pushed screen
// keeps it, since the bar stays on screen). Dragging the top screen to the
// right slides that picture in from the left under a dark veil; released 100
// points or more from rest, the screen leaves and the top controller is
// popped without a second animation, otherwise it comes back. Only drags
// that start almost level (60 points a second up or down at most) count, and
// only where iCanDragBack is on (read at each push and pop). The platform's
// edge swipe never starts.
//
// `screens` holds one picture per level above the root, whichever way the
// stack shrinks (a pop, a pop to a given controller, a pop to the root), so a
// drag always shows the screen really below. Pictures are kept at scale 1
// (their size in points is their pixel size over the screen's scale).
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/class_registry.h"
#include "platform/gfx/image.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

class QVNavigationViewController;

// What `iDeleage` may answer: told before a push and once it has shown.
class QVNavigationViewControllerDelegate {
 public:
  virtual ~QVNavigationViewControllerDelegate() = default;
  virtual void navigationControllerWillShowSubController(QVNavigationViewController& navigation) {}
  virtual void navigationControllerDidShowSubController(QVNavigationViewController& navigation) {}
};

class QVNavigationViewController : public pf::ui::NavigationController,
                                   public pf::ui::NavigationControllerDelegate {
 public:
  static constexpr double kMaskAlpha = 0.45;
  // Fastest vertical motion (points per second) at which a drag may start.
  static constexpr double kMaxVerticalSpeed = 60;
  // How far from rest a released screen must be to leave.
  static constexpr double kPopDistance = 100;
  static constexpr double kParallax = 0.15;
  static constexpr double kSettleDuration = 0.3;
  static constexpr double kDidShowDelay = 0.5;
  static constexpr double kPopBarDelay = 0.03;

  std::string className() const override { return "QVNavigationViewController"; }
  bool initWithNibName_bundle(const std::string& nibName, const pf::Ref<pf::Bundle>& bundle) override;

  const std::vector<pf::Ref<pf::gfx::Image>>& screens() const { return screens_; }
  const pf::Ref<pf::ui::ImageView>& screenImageView() const { return screenImageView_; }
  const pf::Ref<pf::ui::View>& screenMaskView() const { return screenMaskView_; }
  const pf::Ref<pf::ui::PanGestureRecognizer>& panGesture() const { return panGesture_; }
  bool moving() const { return moving_; }
  bool iCanDragBack() const { return iCanDragBack_; }
  void setICanDragBack(bool on) { iCanDragBack_ = on; }
  pf::Weak<pf::Object> iDeleage() const { return iDeleage_; }
  void setIDeleage(const pf::Weak<pf::Object>& delegate) { iDeleage_ = delegate; }

  bool pushViewController_animated(const pf::Ref<pf::ui::ViewController>& controller,
                                   bool animated) override;
  pf::Ref<pf::ui::ViewController> popViewControllerAnimated(bool animated) override;
  std::vector<pf::Ref<pf::ui::ViewController>> popToRootViewControllerAnimated(bool animated) override;
  std::vector<pf::Ref<pf::ui::ViewController>> popToViewController_animated(
      const pf::Ref<pf::ui::ViewController>& controller, bool animated) override;

  void inner_DidShowSubController();
  void inner_PopController(bool animated);
  void inner_PopViewController();
  void inner_PushScreen(pf::ui::ViewController& controller);
  void inner_HandlePan(pf::ui::PanGestureRecognizer* gesture);

  // GestureRecognizerDelegate.
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override {
    return false;
  }
  // NavigationControllerDelegate.
  void navigationController_didShowViewController_animated(pf::ui::NavigationController& navigation,
                                                           pf::ui::ViewController& controller,
                                                           bool animated) override;

  // ViewController.
  void viewDidLoad() override;
  // The top screen's style, but dark text under a shown light bar: the
  // status bar is asked of this controller, which asks the top screen.
  pf::ui::StatusBarStyle preferredStatusBarStyle() override;
  pf::Ref<pf::ui::ViewController> childViewControllerForStatusBarStyle() override { return nullptr; }

 private:
  // Drops the pictures of levels no longer in the stack.
  void trimScreens();
  void showLastScreen();
  // The tab bar follows the new top a moment after a pop.
  void schedulePopBar(bool animated);
  void matchTabBar(pf::ui::ViewController* controller, bool animated);

  std::vector<pf::Ref<pf::gfx::Image>> screens_;
  pf::Ref<pf::ui::ImageView> screenImageView_;
  pf::Ref<pf::ui::View> screenMaskView_;
  pf::Ref<pf::ui::PanGestureRecognizer> panGesture_;
  bool moving_ = false;
  bool iCanDragBack_ = false;
  pf::Weak<pf::Object> iDeleage_;
};

namespace UINavigationController_StatusBarStyle {
// The top controller's style; the default style without one.
pf::ui::StatusBarStyle preferredStatusBarStyle(pf::ui::NavigationController& navigation);
}  // namespace UINavigationController_StatusBarStyle

namespace UIViewController_Helper {
// Whether the controller's view, converted to its navigation controller's
// view, overlaps the navigation bar (false without a navigation controller).
bool isInterectedWithNavigationBar(pf::ui::ViewController& controller);
// Whether the view, converted to its window, overlaps the status bar.
bool isInterectedWithStatusBar(pf::ui::ViewController& controller);
// Initialises `controller` (made but not yet initialised) with the nib and,
// when `navigation` is given, wraps it in a new navigation controller of
// `navigationClass` (QVNavigationViewController in the first form) handed
// back through `navigation`. False when the controller's initialiser refuses.
bool initWithNavigationController_withNibName_bundle(
    const pf::Ref<pf::ui::ViewController>& controller,
    pf::Ref<pf::ui::NavigationController>* navigation, const std::string& nibName,
    const pf::Ref<pf::Bundle>& bundle);
bool initWithNavigationControllerClass_navigationController_withNibName_bundle(
    const pf::Ref<pf::ui::ViewController>& controller, const pf::ClassInfo* navigationClass,
    pf::Ref<pf::ui::NavigationController>* navigation, const std::string& nibName,
    const pf::Ref<pf::Bundle>& bundle);
}  // namespace UIViewController_Helper
