/*
 * Makes the generic placeholder constructible by its class name, on top of the frame's own
 * registrations.
 */
#include "app/placeholders/placeholder_classes.h"

#include "app/frame/frame_classes.h"
#include "app/placeholders/qv_tab_placeholder.h"
#include "platform/core/class_registry.h"

void registerPlaceholderClasses() {
  registerFrameClasses();
  pf::ClassBuilder<QVTabPlaceholder, pf::ui::ViewController>("QVTabPlaceholder").commit();
}
