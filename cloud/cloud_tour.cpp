#include "cloud/cloud_tour.h"

#include "app/screens/qv_tour.h"
#include "platform/core/pf_string.h"

void registerCloudTour() {
  QVTourStep bought;
  bought.screen = "QVBSCloudViewController";
  bought.parameter = pf::Value(pf::Dictionary{{"bookType", 0}, {"fromType", 0}, {"hidesBottomBarWhenPushed", true}});
  bought.tab = 0;
  bought.needsLogin = true;
  bought.state = "the cloud shelf's bought books";
  QVTourSteps::add(QVTourThreeRoutes(bought, "122-cloud-bought"));
  QVTourStep appStore;
  appStore.screen = "QVBSAppStoreViewController";
  appStore.parameter = pf::Value(pf::Dictionary{{"hidesBottomBarWhenPushed", true}});
  appStore.tab = 0;
  appStore.needsLogin = true;
  appStore.state = "the cloud shelf's App Store purchases";
  QVTourSteps::add(QVTourThreeRoutes(appStore, "123-cloud-app-store"));
}
