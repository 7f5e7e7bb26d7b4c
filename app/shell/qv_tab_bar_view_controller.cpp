/*
 * Sets the bar's picture once the view has loaded and answers both rotation questions from one
 * idiom check, so that they agree: a Pad turns between the landscape sides, any other device stays
 * in portrait.
 */
#include "app/shell/qv_tab_bar_view_controller.h"

#include "platform/gfx/image.h"
#include "platform/system/device.h"

namespace {
bool isPad() {
  return pf::Device::currentDevice()->userInterfaceIdiom() == pf::UserInterfaceIdiom::Pad;
}
}  // namespace

void QVTabBarViewController::viewDidLoad() {
  TabBarController::viewDidLoad();
  tabBar()->setBackgroundImage(pf::gfx::Image::imageNamed(kBackgroundImageName));
}

bool QVTabBarViewController::shouldAutorotate() { return isPad(); }

unsigned QVTabBarViewController::supportedInterfaceOrientations() {
  if (isPad()) {
    return pf::ui::InterfaceOrientationMaskLandscapeLeft | pf::ui::InterfaceOrientationMaskLandscapeRight;
  }
  return pf::ui::InterfaceOrientationMaskPortrait;
}
