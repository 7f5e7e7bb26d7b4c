// What the sharing tests share: a fixture with the sharing subsystem
// registered, a web-page host configured, the click table made, a screen to
// share from, and WeChat's answers routed back as the launch routes them;
// and readers of the stand-ins' records, the tips and the click records.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "app/screens/qv_navigation.h"
#include "app/services/qv_share_engines.h"
#include "app/services/qv_stand_in.h"
#include "foundation/qv_version_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/system/application.h"
#include "platform/testing/ui_test.h"
#include "share/share_classes.h"

namespace share_test {

inline constexpr const char* kHost = "http://h5.test:8080/reader/h5";
inline constexpr const char* kOnlineHost = "https://h5.online.test/h5";

// Hands the URL WeChat opens us with to the library, as the launch does.
class WeiXinRouter : public pf::ApplicationDelegate {
 public:
  std::string className() const override { return "WeiXinRouter"; }
  std::optional<bool> application_openURL_sourceApplication_annotation(pf::Application&, const std::string& url,
                                                                       const std::string& source,
                                                                       const pf::Value&) override {
    if (source != "com.tencent.xin") return false;
    return qvWXApi()->handleOpenURL_delegate(url, qvWeiXinShareEngineManager());
  }
};

// A picture with noise, so its encodings have a real size.
inline pf::Ref<pf::gfx::Image> noisyCover(int width, int height, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::string pixels(static_cast<size_t>(width) * height * 4, '\0');
  for (auto& byte : pixels) byte = static_cast<char>(random() & 0xFF);
  return pf::gfx::Image::imageWithRGBXData(pf::Data::fromString(pixels), width, height);
}

class ShareTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_HTML5, kHost}, {HTTP_ONLINE_HTML5, kOnlineHost}}));
    registerModelClasses();
    QVDatabaseManager::defaultManager()->createQVClickTable();
    registerShareClasses();
    router_ = pf::make<WeiXinRouter>();
    pf::Application::sharedApplication()->setDelegate(router_);
    QVStandIn::setAnswers(answers_);
    QVStandIn::clearCalls();
  }

  // The stand-in answers of one service; the others keep theirs.
  void answer(const std::string& service, const pf::Dictionary& answers) {
    answers_.set(service, answers);
    QVStandIn::setAnswers(answers_);
  }

  // The dictionaries recorded by `service`'s calls named `name`, in order.
  static std::vector<pf::Dictionary> records(const std::string& service, const std::string& name) {
    std::vector<pf::Dictionary> out;
    for (const auto& call : QVStandIn::calls()) {
      if (call.service != service || call.name != name) continue;
      const pf::Value first = call.arguments.isEmpty() ? pf::Value() : call.arguments.firstObject();
      out.push_back(first.dictionary() ? *first.dictionary() : pf::Dictionary{});
    }
    return out;
  }

  // "service.name" of the sends to the targets, in order.
  static std::vector<std::string> sends() {
    std::vector<std::string> out;
    for (const auto& name : QVStandIn::callNames()) {
      if (name == "weixin.sendReq" || name == "qq.sendReq" || name == "qq.sendReqToQZone" ||
          name == "sinaWeibo.sendWeiBoWithText_image" ||
          name == "tencentWeibo.requestWithParams_apiName_httpMethod_delegate") {
        out.push_back(name);
      }
    }
    return out;
  }

  // The messages of the alerts up, in order.
  std::vector<std::string> tips() const {
    std::vector<std::string> out;
    for (const auto& alert : alerts()) out.push_back(alert.message.utf8());
    return out;
  }

  static std::vector<pf::Dictionary> clickRecords() {
    std::vector<pf::Dictionary> out;
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      auto parsed = pf::jsonParse(click->QVClickContent().utf8());
      if (parsed && parsed->dictionary()) out.push_back(*parsed->dictionary());
    }
    return out;
  }

  pf::Ref<WeiXinRouter> router_;
  pf::Dictionary answers_;
};

}  // namespace share_test
