/*
 * Enters the sharing views and pages in the class registry under the names they are opened by,
 * then hands the shared engine objects to the app's holders, through which other code reaches
 * them.
 */
#include "share/share_classes.h"

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_neighbour_services.h"
#include "app/services/qv_share_engines.h"
#include "app/shell/qv_microblog_session.h"
#include "platform/core/class_registry.h"
#include "share/qv_activity_sheet.h"
#include "share/qv_send_weibo_view_controller.h"
#include "share/qv_share_engine_managers.h"
#include "share/qv_share_to_frends_view_controller.h"
#include "share/qv_share_view.h"

void registerShareClasses() {
  registerScreensClasses();
  pf::ClassBuilder<QVShareView, pf::Object>("QVShareView").commit();
  pf::ClassBuilder<QVActivitySheet, pf::ui::View>("QVActivitySheet").commit();
  using Compose = QVSendWeiboViewController;
  // Each property name is also a key of the parameter dictionary the page is opened with, so
  // renaming one here cuts that value off from its setter.
  pf::ClassBuilder<Compose, QVTableViewController>("QVSendWeiboViewController")
      .property("shareMode", &Compose::shareMode, &Compose::setShareMode)
      .property("shareSource", &Compose::shareSource, &Compose::setShareSource)
      .property("shareDic", &Compose::shareDic, &Compose::setShareDic)
      .commit();
  pf::ClassBuilder<QVShareToFrendsViewController, QVBaseViewController>("QVShareToFrendsViewController").commit();

  qvSetShareService(std::make_shared<QVShareViewService>());
  // One object fills both holders, so the microblog session and the manager used for sharing are
  // never two different instances.
  auto sina = QVShareSinaWeiBoManager::defaultSinaWeiBoManager();
  QVSinaWeiBoManager::setDefaultSinaWeiBoManager(sina);
  qvSetMicroblogSession(sina);
  QVAuthTcEngineManager::setDefaultInstance(QVShareAuthTcEngineManager::defaultInstance());
  auto weixin = QVShareWeiXinShareEngineManager::sharedQVWeiXinShareEngineManager();
  QVWeiXinShareEngineManager::setShared(weixin);
  qvSetWeiXinShareEngineManager(weixin);
}
