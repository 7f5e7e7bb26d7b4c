#include "app/placeholders/placeholder_classes.h"

#include "app/frame/frame_classes.h"
#include "app/placeholders/qv_more_view_controller.h"
#include "platform/core/class_registry.h"

void registerPlaceholderClasses() {
  registerFrameClasses();
  pf::ClassBuilder<QVTabPlaceholder, pf::ui::ViewController>("QVTabPlaceholder").commit();
  pf::ClassBuilder<QVMoreViewController, QVTabPlaceholder>("QVMoreViewController").commit();
}
