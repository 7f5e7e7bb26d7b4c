/*
 * Shows a full-screen page with one centred button and closes it when that button is pressed. The
 * press goes through inner_Finished to finished(), which picks one way out. A live delegate gets
 * willLoaddingComplete, then the slide, then didLoaddingComplete, and is left to remove the
 * screen; without one, the controller closes itself through its navigation, presenting or parent
 * controller, or by removing its view.
 */
#include "app/shell/qv_loadding_view_controller.h"

#include "foundation/qv_functions.h"
#include "platform/gfx/color.h"
#include "platform/system/application.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"

void QVLoaddingViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  closeButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  closeButton_->setFrame(pf::makeRect(0, 0, 150, 40));
  closeButton_->setTitle_forState(kCloseTitle, pf::ui::ControlStateNormal);
  closeButton_->setTitleColor_forState(pf::gfx::Color::blackColor(), pf::ui::ControlStateNormal);
  closeButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVLoaddingViewController::inner_Finished),
                                                  pf::ui::ControlEventTouchUpInside);
  const pf::Rect b = view()->bounds();
  closeButton_->setCenter(pf::Point{b.width() / 2, b.height() / 2});
  view()->addSubview(closeButton_);
  view()->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(0, 0, 1, 1));
  if (!QVIsIOS7OrLater()) pf::Application::sharedApplication()->setStatusBarHidden(true);
}

void QVLoaddingViewController::finished() {
  if (auto delegate = delegate_.lock()) {
    delegate->willLoaddingComplete(*this);
    if (!QVIsIOS7OrLater()) pf::Application::sharedApplication()->setStatusBarHidden(false);
    // The closures keep the controller alive for the whole slide, even if its owner lets go
    // meanwhile.
    auto keep = self<QVLoaddingViewController>();
    pf::ui::View::animateWithDuration_animations_completion(
        kSlideDuration,
        [keep] {
          auto v = keep->view();
          pf::Rect f = v->frame();
          // Moves left by its own width: a 320 wide view at x 0 ends at -320.
          f.origin.x -= f.width();
          v->setFrame(f);
        },
        [keep](bool) {
          // Locked afresh, because the delegate may have gone during the slide.
          if (auto later = keep->delegate_.lock()) later->didLoaddingComplete(*keep);
        });
    return;
  }
  if (auto* navigation = navigationController()) {
    const auto& stack = navigation->viewControllers();
    // A navigation controller does not pop its root screen, so a presented stack holding only this
    // screen is dismissed as a whole.
    const bool onlyScreen = stack.size() == 1 && stack.front().get() == this;
    if (onlyScreen && navigation->presentingViewController() != nullptr) {
      navigation->dismissViewControllerAnimated_completion(true, nullptr);
    } else {
      navigation->popViewControllerAnimated(true);
    }
    return;
  }
  if (presentingViewController() != nullptr) {
    dismissViewControllerAnimated_completion(true, nullptr);
  } else if (parentViewController() != nullptr) {
    removeFromParentViewController();
  } else if (isViewLoaded()) {
    view()->removeFromSuperview();
  }
}
