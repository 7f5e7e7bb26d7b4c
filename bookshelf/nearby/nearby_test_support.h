// What the nearby tests against the scripted test server share: the nearby
// classes, the shelf tables and the client pointed at the server. Header-only,
// for tests.
#pragma once

#include <string>

#include "app/frame/qv_controller_manager.h"
#include "bookshelf/nearby/bookshelf_nearby_classes.h"
#include "bookshelf/nearby/qv_steal_view_controller.h"
#include "foundation/qv_version_manager.h"
#include "model/qv_database_manager.h"
#include "platform/testing/ui_test.h"
#include "service/qv_http_client.h"

namespace nearby_test {

// The take-a-book overlay as an opener shows it: made by name with the
// product id, its view over `window`.
inline pf::Ref<QVStealViewController> openStealOverlay(const pf::Ref<pf::ui::Window>& window,
                                                       const std::string& productId) {
  auto steal = pf::cast<QVStealViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVStealViewController", pf::Dictionary{{"productId", pf::String(productId)}}));
  if (steal) window->addSubview(steal->view());
  return steal;
}

class NearbyServerTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerBookshelfNearbyClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    pf::Dictionary config{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, pf::String(serverURL("/service"))}};
    // Set in place, so the main bundle stays the repository's resources.
    QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(config));
    QVHTTPClient::cleanUp();
    client_ = QVHTTPClient::defaultClient();
  }
  void TearDown() override {
    client_ = nullptr;
    UiTest::TearDown();
  }
  pf::Ref<QVHTTPClient> client_;
};

}  // namespace nearby_test
