#include "bookshelf/nearby/bookshelf_nearby_classes.h"

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/nearby/qv_sb_personal_view_controller.h"
#include "bookshelf/nearby/qv_share_book_controller.h"
#include "bookshelf/nearby/qv_steal_view_controller.h"

void registerBookshelfNearbyClasses() {
  registerBookshelfClasses();
  // Opened by class name from the nearby list and a nearby reader's shelf.
  QVStealViewController::registerClass();
  QVShareBookController::registerClass();
  QVSBPersonalViewController::registerClass();
}
