#include "app/screens/qv_neighbour_services.h"

#include <algorithm>

#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/ui/label.h"

namespace {

constexpr const char* kLog = "QVNavigation";

struct Services {
  std::shared_ptr<QVShareService> share = std::make_shared<QVStandInShareService>();
  std::shared_ptr<QVPurchaseService> purchase = std::make_shared<QVStandInPurchaseService>();
  std::shared_ptr<QVDictionaryService> dictionary = std::make_shared<QVStandInDictionaryService>();
  std::shared_ptr<QVAuthTcEngineManager> tencent = std::make_shared<QVStandInAuthTcEngineManager>();
  std::shared_ptr<QVWeiXinShareEngineManager> weixin =
      std::make_shared<QVStandInWeiXinShareEngineManager>();
  std::shared_ptr<QVSinaWeiBoManager> sina = std::make_shared<QVStandInSinaWeiBoManager>();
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

pf::Ref<pf::ui::ViewController> QVStandInDictionaryService::referenceLibraryViewControllerWithTerm(
    const pf::String& term) {
  calls.push_back({"referenceLibraryViewControllerWithTerm", {term}});
  auto screen = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  auto view = screen->view();
  view->setBackgroundColor(pf::gfx::Color::whiteColor());
  auto label = pf::ui::Label::labelWithFrame(
      pf::makeRect(20, 60, std::max(0.0, view->bounds().width() - 40), 60));
  label->setNumberOfLines(0);
  label->setText(term + "\n未找到释义");
  view->addSubview(label);
  return screen;
}

void QVStandInPurchaseService::buyBookWithBookID_IAPPayDelegate_From(
    const std::string& productId, const pf::Ref<pf::Object>& delegate, int from) {
  pf::logInfo(kLog, "purchase of %@ asked for (no purchase service)", productId);
  calls.push_back({"buyBookWithBookID_IAPPayDelegate_From",
                   {pf::String(productId), objectValue(delegate), from}});
  buyer_ = delegate;
}

void QVStandInPurchaseService::finishPurchase(bool success) {
  if (auto buyer = std::dynamic_pointer_cast<QVIAPPayDelegate>(buyer_.lock())) {
    buyer->processViewStyle(success);
  }
}

void QVStandInPurchaseService::getAppStoreBooksWithIAPPayDelegate(
    const pf::Ref<pf::Object>& delegate) {
  calls.push_back({"getAppStoreBooksWithIAPPayDelegate", {objectValue(delegate)}});
}

std::shared_ptr<QVShareService> qvShareService() { return services()->share; }
void qvSetShareService(const std::shared_ptr<QVShareService>& service) {
  services()->share = service;
}
std::shared_ptr<QVDictionaryService> qvDictionaryService() { return services()->dictionary; }
void qvSetDictionaryService(const std::shared_ptr<QVDictionaryService>& service) {
  services()->dictionary = service;
}
std::shared_ptr<QVPurchaseService> qvPurchaseService() { return services()->purchase; }
void qvSetPurchaseService(const std::shared_ptr<QVPurchaseService>& service) {
  services()->purchase = service;
}

bool QVStandInAuthTcEngine::handleOpenURL(const std::string& url) {
  pf::logInfo(kLog, "Tencent microblog URL not handled (no sharing service)");
  calls.push_back({"handleOpenURL", {pf::String(url)}});
  return false;
}

bool QVStandInWeiXinShareEngineManager::handleOpenURL(const std::string& url) {
  pf::logInfo(kLog, "WeChat URL not handled (no sharing service)");
  calls.push_back({"handleOpenURL", {pf::String(url)}});
  return false;
}

void QVStandInSinaWeiBoManager::logOut() {
  calls.push_back({"logOut", {}});
  loggedIn = false;
}

void QVStandInSinaWeiBoManager::setDelegate(const pf::Ref<pf::Object>& d) {
  calls.push_back({"setDelegate", {objectValue(d)}});
  delegate = d;
}

std::shared_ptr<QVAuthTcEngineManager> QVAuthTcEngineManager::defaultInstance() {
  return services()->tencent;
}
void QVAuthTcEngineManager::setDefaultInstance(const std::shared_ptr<QVAuthTcEngineManager>& m) {
  services()->tencent = m;
}
std::shared_ptr<QVWeiXinShareEngineManager>
QVWeiXinShareEngineManager::sharedQVWeiXinShareEngineManager() {
  return services()->weixin;
}
void QVWeiXinShareEngineManager::setShared(const std::shared_ptr<QVWeiXinShareEngineManager>& m) {
  services()->weixin = m;
}
std::shared_ptr<QVSinaWeiBoManager> QVSinaWeiBoManager::defaultSinaWeiBoManager() {
  return services()->sina;
}
void QVSinaWeiBoManager::setDefaultSinaWeiBoManager(const std::shared_ptr<QVSinaWeiBoManager>& m) {
  services()->sina = m;
}
