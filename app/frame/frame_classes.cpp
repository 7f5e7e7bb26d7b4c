/*
 * Enters the frame's two controllers in the class registry, which lets QVControllerManager make
 * its navigation controllers by name and lets iCanDragBack be set by key.
 */
#include "app/frame/frame_classes.h"

#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "platform/core/class_registry.h"
#include "platform/ui/view.h"

void registerFrameClasses() {
  pf::ui::registerUiClasses();
  pf::ClassBuilder<QVNavigationViewController, pf::ui::NavigationController>("QVNavigationViewController")
      .property("iCanDragBack", &QVNavigationViewController::iCanDragBack,
                &QVNavigationViewController::setICanDragBack)
      .commit();
  pf::ClassBuilder<QVMainTabBarController, pf::ui::ViewController>("QVMainTabBarController").commit();
}
