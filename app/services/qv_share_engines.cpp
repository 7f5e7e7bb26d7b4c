#include "app/services/qv_share_engines.h"

#include "app/services/qv_stand_in.h"
#include "platform/core/singleton.h"

namespace {

struct Holder {
  std::shared_ptr<QVWXApi> wx = std::make_shared<QVStandInWXApi>();
  std::shared_ptr<QVTcEngine> tc = std::make_shared<QVShareStandInTcEngine>();
  pf::Ref<pf::Object> wxDelegate;
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>("QVShareEngines", [] { return std::make_shared<Holder>(); });
}

bool answer(const std::string& service) {
  const pf::Value value = QVStandIn::answers(service).get("handleOpenURL");
  return value.isNil() ? true : value.boolValue();
}

}  // namespace

bool QVStandInWXApi::registerApp(const std::string& appId) {
  QVStandIn::record("weixin", "registerApp", {pf::String(appId)});
  return true;
}

bool QVStandInWXApi::handleOpenURL_delegate(const std::string& url,
                                            const pf::Ref<pf::Object>& delegate) {
  QVStandIn::record("weixin", "handleOpenURL_delegate",
                    {pf::String(url), delegate ? pf::Value(delegate) : pf::Value()});
  return answer("weixin");
}

bool QVShareStandInTcEngine::handleOpenURL(const std::string& url) {
  QVStandIn::record("tencentWeibo", "handleOpenURL", {pf::String(url)});
  return answer("tencentWeibo");
}

std::shared_ptr<QVWXApi> qvWXApi() { return holder()->wx; }
void qvSetWXApi(const std::shared_ptr<QVWXApi>& api) {
  holder()->wx = api ? api : std::make_shared<QVStandInWXApi>();
}
std::shared_ptr<QVTcEngine> qvTcEngine() { return holder()->tc; }
void qvSetTcEngine(const std::shared_ptr<QVTcEngine>& engine) {
  holder()->tc = engine ? engine : std::make_shared<QVShareStandInTcEngine>();
}
pf::Ref<pf::Object> qvWeiXinShareEngineManager() { return holder()->wxDelegate; }
void qvSetWeiXinShareEngineManager(const pf::Ref<pf::Object>& manager) {
  holder()->wxDelegate = manager;
}
