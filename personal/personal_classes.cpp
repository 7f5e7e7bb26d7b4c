#include "personal/personal_classes.h"

#include "app/shell/shell_classes.h"
#include "model/model_classes.h"
#include "personal/qv_notification_view_controller.h"
#include "platform/core/class_registry.h"

void registerPersonalClasses() {
  registerModelClasses();
  registerShellClasses();
  using N = QVNotificationViewController;
  pf::ClassBuilder<N, QVBaseViewController>("QVNotificationViewController")
      .property("iCurSegIndex", &N::iCurSegIndex, &N::setICurSegIndex)
      .property("referType", &N::referType, &N::setReferType, {.copy = true})
      .commit();
}
