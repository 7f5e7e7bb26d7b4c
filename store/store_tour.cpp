#include "store/store_tour.h"

#include "app/screens/qv_tour.h"
#include "platform/core/pf_string.h"

void registerStoreTour() {
  // A store list is itself the screen with an opaque bar: after another
  // list, after a see-through bar and from the store's front.
  QVTourStep list;
  list.screen = QVTourAfterOpaqueBar().screen;
  list.parameter = QVTourAfterOpaqueBar().parameter;
  list.tab = 1;
  list.state = "the store's free-today list";
  QVTourSteps::add(QVTourThreeRoutes(list, "124-store-list"));
  // A book's page as the store's pages open it, the tab bar showing.
  QVTourStep detail;
  detail.screen = "QVBookDetailViewController";
  detail.parameter = pf::Value(pf::Dictionary{{"enterFromVCType", 0}, {"productId", pf::String("10002")}});
  detail.tab = 1;
  detail.state = "a store book's page";
  QVTourSteps::add(QVTourThreeRoutes(detail, "125-store-detail"));
}
