/*
 * Fills the class registry with what the bookshelf needs, starting with the model and platform
 * view classes the shelf stands on. Screens and the shelf item register themselves through their
 * own functions, while plain views are described here with a ClassBuilder that gives a type, its
 * parent and a name.
 */
#include "bookshelf/bookshelf_classes.h"

#include "bookshelf/qv_bs_book.h"
#include "bookshelf/qv_bs_expand_group_controller.h"
#include "bookshelf/qv_bs_group_collection_controller.h"
#include "bookshelf/qv_bs_group_view.h"
#include "bookshelf/qv_bs_more_view.h"
#include "bookshelf/qv_bs_show_view.h"
#include "bookshelf/wifi/bookshelf_wifi_classes.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "bookshelf/qv_collection_cell.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "bookshelf/qv_collection_view_layout.h"
#include "app/screens/qv_base_view_controller.h"
#include "model/model_classes.h"
#include "platform/core/class_registry.h"
#include "platform/ui/view.h"

void registerBookshelfClasses() {
  registerModelClasses();
  pf::ui::registerUiClasses();
  QVBSBook::registerClass();
  // The quoted name is written apart from the C++ type, so renaming the type does not carry over
  // to the registry; change both together.
  pf::ClassBuilder<QVCollectionCell, pf::ui::View>("QVCollectionCell").commit();
  pf::ClassBuilder<QVCollectionGroupCell, pf::ui::View>("QVCollectionGroupCell").commit();
  pf::ClassBuilder<QVBSGroupView, pf::ui::View>("QVBSGroupView").commit();
  pf::ClassBuilder<QVCollectionViewBaseCell, pf::ui::View>("QVCollectionViewBaseCell").commit();
  // The first tab's root, made by name by the controller manager.
  registerScreensClasses();
  // Registered by name because controllers are made from a class name at run time.
  QVBSViewController::registerClass();
  QVBSExpandGroupController::registerClass();
  QVBSGroupCollectionController::registerClass();
  // The strip, the more menu, and the add-books screen the menus push.
  pf::ClassBuilder<QVBSShowView, pf::ui::View>("QVBSShowView").commit();
  pf::ClassBuilder<QVBSHeaderView, pf::ui::View>("QVBSHeaderView").commit();
  pf::ClassBuilder<QVBSMoreView, pf::ui::View>("QVBSMoreView").commit();
  pf::ClassBuilder<QVBSMoreButton, pf::ui::View>("QVBSMoreButton").commit();
  registerBookshelfWifiClasses();
}
