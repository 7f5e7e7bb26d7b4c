#include "app/screens/qv_neighbour_services.h"

#include "platform/core/logger.h"
#include "platform/core/singleton.h"

namespace {

constexpr const char* kLog = "QVNavigation";

struct Services {
  std::shared_ptr<QVShareService> share = std::make_shared<QVStandInShareService>();
  std::shared_ptr<QVPurchaseService> purchase = std::make_shared<QVStandInPurchaseService>();
};

std::shared_ptr<Services> services() {
  return pf::Singleton::shared<Services>("QVNavigation.services",
                                         [] { return std::make_shared<Services>(); });
}

pf::Value objectValue(const pf::Ref<pf::Object>& object) {
  return object ? pf::Value(object) : pf::Value();
}

}  // namespace

pf::Ref<pf::Object> QVStandInShareService::showShareViewWithDic_delegate_from(
    const pf::Dictionary& dic, const pf::Ref<pf::Object>& delegate, int from) {
  pf::logInfo(kLog, "share sheet asked for (no sharing service)");
  calls.push_back({"showShareViewWithDic_delegate_from", {dic, objectValue(delegate), from}});
  return nullptr;
}

void QVStandInPurchaseService::buyBookWithBookID_IAPPayDelegate_From(
    const std::string& productId, const pf::Ref<pf::Object>& delegate, int from) {
  pf::logInfo(kLog, "purchase of %@ asked for (no purchase service)", productId);
  calls.push_back({"buyBookWithBookID_IAPPayDelegate_From",
                   {pf::String(productId), objectValue(delegate), from}});
}

void QVStandInPurchaseService::getAppStoreBooksWithIAPPayDelegate(
    const pf::Ref<pf::Object>& delegate) {
  calls.push_back({"getAppStoreBooksWithIAPPayDelegate", {objectValue(delegate)}});
}

std::shared_ptr<QVShareService> qvShareService() { return services()->share; }
void qvSetShareService(const std::shared_ptr<QVShareService>& service) {
  services()->share = service;
}
std::shared_ptr<QVPurchaseService> qvPurchaseService() { return services()->purchase; }
void qvSetPurchaseService(const std::shared_ptr<QVPurchaseService>& service) {
  services()->purchase = service;
}
