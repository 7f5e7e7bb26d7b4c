// The messaging libraries the application registers with at launch and
// hands their callback URLs to: the WeChat client library and the Tencent
// Weibo engine. The sharing screens drive them; the launch only registers
// and routes URLs.
//
// The registered ones are, until others are set, stand-ins that record
// every call (QVStandIn) and answer a URL from the stand-in answers:
// "weixin"/"tencentWeibo" member "handleOpenURL" (a boolean, YES when
// missing). Main thread.
#pragma once

#include <memory>
#include <string>

#include "foundation/qv_tc_engine.h"
#include "platform/core/object.h"

class QVWXApi {
 public:
  virtual ~QVWXApi() = default;
  virtual bool registerApp(const std::string& appId) = 0;
  // `delegate` receives the library's answers (the share engine manager).
  virtual bool handleOpenURL_delegate(const std::string& url, const pf::Ref<pf::Object>& delegate) = 0;
};

class QVStandInWXApi : public QVWXApi {
 public:
  bool registerApp(const std::string& appId) override;
  bool handleOpenURL_delegate(const std::string& url, const pf::Ref<pf::Object>& delegate) override;
};

class QVShareStandInTcEngine : public QVTcEngine {
 public:
  bool handleOpenURL(const std::string& url) override;
};

std::shared_ptr<QVWXApi> qvWXApi();
void qvSetWXApi(const std::shared_ptr<QVWXApi>& api);
std::shared_ptr<QVTcEngine> qvTcEngine();
void qvSetTcEngine(const std::shared_ptr<QVTcEngine>& engine);
// The object that takes WeChat's answers; null until the sharing screens set one.
pf::Ref<pf::Object> qvWeiXinShareEngineManager();
void qvSetWeiXinShareEngineManager(const pf::Ref<pf::Object>& manager);
