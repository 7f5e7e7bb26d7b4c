/*
 * Binds the screen's class name and its transferType getter and setter into the class registry
 * through one builder chain, ended by commit().
 */
#include "bookshelf/wifi/bookshelf_wifi_classes.h"

#include "bookshelf/wifi/qv_bs_add_ebooks_view_controller.h"
#include "platform/core/class_registry.h"

void registerBookshelfWifiClasses() {
  pf::ClassBuilder<QVBSAddEbooksViewController, QVBaseViewController>("QVBSAddEbooksViewController")
      .property("transferType", &QVBSAddEbooksViewController::transferType,
                &QVBSAddEbooksViewController::setTransferType)
      .commit();
}
