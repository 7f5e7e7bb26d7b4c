/*
 * Enters the shell's screens, views and page configuration in the class registry, each under a
 * string name and paired with its base class. The single function runs the frame and screens
 * registrations first, so one call brings in those groups too. Each builder chain ends in
 * commit().
 */
#include "app/shell/shell_classes.h"

#include "app/frame/frame_classes.h"
#include "app/shell/qv_about_view_controller.h"
#include "app/shell/qv_app_recommend_view_controller.h"
#include "app/shell/qv_guide_view.h"
#include "app/shell/qv_helper_view.h"
#include "app/shell/qv_loadding_view_controller.h"
#include "app/shell/qv_page_config.h"
#include "app/shell/qv_person_help_view_controller.h"
#include "app/shell/qv_push_announce_controller.h"
#include "app/shell/qv_set_view_controller.h"
#include "app/shell/qv_tab_bar_view_controller.h"
#include "platform/core/class_registry.h"

void registerShellClasses() {
  registerFrameClasses();
  registerScreensClasses();
  pf::ClassBuilder<QVSetViewController, QVBaseViewController>("QVSetViewController").commit();
  pf::ClassBuilder<QVAboutViewController, QVBaseViewController>("QVAboutViewController").commit();
  pf::ClassBuilder<QVPersonHelpViewController, QVBaseViewController>("QVPersonHelpViewController").commit();
  // The one entry here with properties: three getter and setter pairs are tied to strings, so code
  // that knows only names can fill the announcement screen. Renaming a string breaks such callers
  // without a compile error. The title alone is marked as copied. The navigation helper's page,
  // title and time correspond to these three.
  pf::ClassBuilder<QVPushAnnounceController, QVBaseViewController>("QVPushAnnounceController")
      .property("annouceBlockCode", &QVPushAnnounceController::annouceBlockCode,
                &QVPushAnnounceController::setAnnouceBlockCode)
      .property("annouceTitle", &QVPushAnnounceController::annouceTitle,
                &QVPushAnnounceController::setAnnouceTitle, {.copy = true})
      .property("annouceTime", &QVPushAnnounceController::annouceTime,
                &QVPushAnnounceController::setAnnouceTime)
      .commit();
  pf::ClassBuilder<QVAppRecommendViewController, QVBaseViewController>("QVAppRecommendViewController").commit();
  pf::ClassBuilder<QVLoaddingViewController, QVBaseViewController>("QVLoaddingViewController").commit();
  pf::ClassBuilder<QVTabBarViewController, pf::ui::TabBarController>("QVTabBarViewController").commit();
  pf::ClassBuilder<QVGuideView, pf::ui::View>("QVGuideView").commit();
  pf::ClassBuilder<QVHelperView, pf::ui::View>("QVHelperView").commit();
  pf::ClassBuilder<QVLoaddingView, pf::ui::View>("QVLoaddingView").commit();
  pf::ClassBuilder<QVPageConfig, pf::Object>("QVPageConfig").commit();
}
