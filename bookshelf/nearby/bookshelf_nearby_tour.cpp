#include "bookshelf/nearby/bookshelf_nearby_tour.h"

#include "app/screens/qv_tour.h"
#include "platform/core/pf_string.h"

void registerBookshelfNearbyTour() {
  QVTourStep nearby;
  nearby.screen = "QVShareBookController";
  nearby.parameter = pf::Value(pf::Dictionary{{"hidesBottomBarWhenPushed", true}});
  nearby.tab = 0;
  nearby.needsLogin = true;
  nearby.state = "people nearby, the list";
  QVTourSteps::add(QVTourThreeRoutes(nearby, "121-nearby-list"));
}
