// What the tests of the community's writing screens share: the service
// address pointed at the scripted server, a plain root controller in the key
// window, a login as the web login leaves it, and the alert shown.
#pragma once

#include <string>

#include "app/frame/frame_classes.h"
#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "platform/testing/ui_test.h"
#include "reviews/reviews_classes.h"
#include "service/qv_http_client.h"

class QVBookReviewsScreenTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerFrameClasses();
    registerReviewsClasses();
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, serverURL("/service")}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
    root_ = pf::make<pf::ui::ViewController>();
    window()->setRootViewController(root_);
    settle();
  }

  static void logIn() {
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken("token-1");
    QVGlobal::setUserId("100001");
  }
  // The message of the alert shown, tapped away; "" without one.
  std::string takeAlert() {
    const auto shown = alerts();
    if (shown.empty()) return "";
    const std::string message = shown.front().message.utf8();
    tapAlertButton(int64_t(0));
    advance(1);
    return message;
  }
  static std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  }

  pf::Ref<pf::ui::ViewController> root_;
};
