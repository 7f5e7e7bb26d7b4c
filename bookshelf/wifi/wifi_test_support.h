// The frame of the Wi-Fi transfer tests: a test home with the shelf tables,
// the transfer screen shown (its server on 127.0.0.1, a port of its own), and
// plain HTTP calls to it as a browser makes them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/qv_stand_in.h"
#include "app/services/qv_wifi_network.h"
#include "bookshelf/wifi/qv_bs_add_ebooks_view_controller.h"
#include "bookshelf/wifi/qv_http_action_handler.h"
#include "bookshelf/wifi/qv_http_uploader_manager.h"
#include "foundation/qv_sandbox.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/net/http_server.h"
#include "platform/net/testing/blocking_client.h"
#include "platform/testing/platform_test.h"

class WifiTransferTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
    db_ = QVDatabaseManager::defaultManager();
    db_->createAllBookShelfTables();
    db_->createAllBookShelfTriggers();
    QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {0});
    QVWifiNetwork::setInterfacesForTesting([] {
      return std::vector<QVNetworkInterface>{{"lo", "127.0.0.1", true, true}};
    });
    QVStandIn::setAnswers(pf::Dictionary{{"wifi", pf::Dictionary{{"interface", "lo"}, {"ssid", "书房"}}}});
  }
  void TearDown() override {
    if (screen_ && shown_) screen_->viewWillDisappear(false);
    screen_ = nullptr;
    QVHTTPUploaderManager::resetBindingForTesting();
    QVHTTPActionHandler::setFreeSpaceForTesting(nullptr);
    pf::net::HTTPServer::setBindHookForTesting(nullptr);
    QVWifiNetwork::setInterfacesForTesting(nullptr);
    PlatformTest::TearDown();
  }

  // The Wi-Fi screen, loaded and on screen.
  pf::Ref<QVBSAddEbooksViewController> show(int type = QVBSAddEbooksViewController::kTransferWiFi) {
    screen_ = pf::make<QVBSAddEbooksViewController>();
    screen_->setTransferType(type);
    screen_->view();
    screen_->viewWillAppear(false);
    shown_ = true;
    return screen_;
  }
  void hide() {
    screen_->viewWillDisappear(false);
    shown_ = false;
  }
  int port() const { return screen_->httpManager()->httpServerPort(); }
  std::string url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port()) + pathAndQuery;
  }
  // What the upload page's own requests carry.
  std::vector<std::string> pageHeaders() const { return {"Referer: " + url("/")}; }
  pf::net::testing::BlockingReply get(const std::string& pathAndQuery) const {
    return pf::net::testing::BlockingClient::get(url(pathAndQuery), pageHeaders());
  }
  std::vector<pf::Ref<QVEBook>> wifiBooks() {
    return db_->getAllWiFiTransferEBooks().value_or(std::vector<pf::Ref<QVEBook>>{});
  }
  // The books on the shelf, once there are `count` of them.
  bool waitForBooks(size_t count) {
    return runUntil([&] { return wifiBooks().size() == count; });
  }

  pf::Ref<QVDatabaseManager> db_;
  pf::Ref<QVBSAddEbooksViewController> screen_;
  bool shown_ = false;
};
