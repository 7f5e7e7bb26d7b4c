// What the nearby tests against the scripted test server share: the nearby
// classes, the shelf tables and the client pointed at the server. Header-only,
// for tests.
#pragma once

#include "bookshelf/nearby/bookshelf_nearby_classes.h"
#include "foundation/qv_version_manager.h"
#include "model/qv_database_manager.h"
#include "platform/testing/ui_test.h"
#include "service/qv_http_client.h"

namespace nearby_test {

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
