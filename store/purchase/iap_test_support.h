// What the purchase folder's tests share: the device's local store over a
// test key, the catalogue we ship and a ledger of the test's own, installed
// as the default; the version configuration pointed at the scripted server
// (or a test's bookstore); a requester that writes down what it hears; and
// a "restart" that ends the purchase manager as a quit would and starts a
// new one over the same store account (or a fresh one).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "app/screens/qv_navigation.h"
#include "app/services/qv_stand_in.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_version_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/plist.h"
#include "platform/runtime/notification_center.h"
#include "platform/core/singleton.h"
#include "platform/store/local_store_backend.h"
#include "platform/system/file_manager.h"
#include "platform/testing/ui_test.h"
#include "service/qv_download_manager.h"
#include "service/qv_command.h"
#include "service/qv_http_client.h"
#include "store/purchase/qv_iap_pay_procedures.h"
#include "store/purchase/store_purchase_classes.h"

namespace iap_testing {

class Requester : public pf::Object, public QVIAPPayDelegate {
 public:
  std::string className() const override { return "Requester"; }
  void processViewStyle(bool success) override {
    heard.push_back(success ? "processViewStyle YES" : "processViewStyle NO");
  }
  void setControllerBadgeValue() override { heard.push_back("setControllerBadgeValue"); }
  void getAppStoreBooksToBookShelf(const std::string& receipts) override { heard.push_back("shelf " + receipts); }
  void getAppStoreBooksToQuorvinaUser(const std::string& receipts) override { heard.push_back("user " + receipts); }
  void restoreCompletedTransactionsFailed(const pf::Error&) override { heard.push_back("restoreFailed"); }
  std::vector<std::string> heard;
};

// While it lives, the process can open no file descriptor: the soft limit is
// lowered to zero, so every open, socket or accept fails with EMFILE, as under
// a descriptor leak. A limit of zero holds whatever other threads close
// meanwhile (a connection the bookstore ends, a download that finished): a
// number they free is still not below the limit.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    rlimit none = saved_;
    none.rlim_cur = 0;
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) return;
    lowered_ = true;
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    active_ = errno == EMFILE;
  }
  ~NoFreeDescriptors() {
    if (lowered_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
  bool active() const { return lowered_ && active_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
  bool active_ = false;
};

template <class Base = pf::testing::UiTest>
class IapFixture : public Base {
 protected:
  static constexpr const char* kStoreKey = "iap-test-store-key";

  void SetUp() override {
    Base::SetUp();
    registerModelClasses();
    QVDatabaseManager::defaultManager()->createQVClickTable();
    configureService();
    restart(true);
  }
  void TearDown() override {
    this->settle();
    pf::Singleton::reset(QVIapPayProcedures::kSingletonName);
    pf::store::StoreBackend::setDefaultBackend(nullptr);
    Base::TearDown();
  }

  static void pointServiceAt(const std::string& url) {
    QVVersionManager::defaultVersionManager()->setIVerDic(
        pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, pf::String(url)}}));
    QVHTTPClient::cleanUp();
  }
  // The scripted server, with a logged-in reader.
  virtual void configureService() {
    pointServiceAt(this->serverURL("/service"));
    logIn("u-1", "tok-1");
  }
  static void logIn(const std::string& userId, const std::string& token) {
    QVGlobal::setUserId(userId);
    QVGlobal::setUserName("reader " + userId);
    QVGlobal::setToken(token);
    QVGlobal::setIsLogin(true);
    pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  }
  // As the settings screen logs out.
  static void logOutOfTheDevice() {
    QVGlobal::setIsLogin(false);
    QVGlobal::setUserId(std::nullopt);
    QVGlobal::setToken(std::nullopt);
    QVGlobal::setUserName(std::nullopt);
  }
  // The receipts file of the logged-in account.
  static std::string ownReceiptsPath() {
    return QVDownloadManager::receiptsFilePathForAccount(QVDownloadManager::receiptsAccount());
  }
  // The store key receipts are signed with: the fixture's own, unless a
  // derived fixture shares another's.
  virtual std::string storeKey() const { return kStoreKey; }

  // The manager ends as at a quit; the next one watches the same account's
  // store, or a fresh account whose receipts file is gone too.
  void restart(bool freshAccount) {
    pf::Singleton::reset(QVIapPayProcedures::kSingletonName);
    if (freshAccount) {
      ++accounts_;
      removeReceiptsFiles();
      QVStandIn::clearCalls();
    }
    pf::store::LocalStoreConfiguration configuration;
    configuration.ledgerPath = this->scratch() + "/ledger-" + std::to_string(accounts_) + ".json";
    configuration.key = storeKey();
    configuration.catalogPath = catalogPath_;
    backend_ = pf::make<pf::store::LocalStoreBackend>(&pf::store::LocalStoreBackend::initWithConfiguration,
                                                      configuration);
    ASSERT_TRUE(backend_);
    pf::store::StoreBackend::setDefaultBackend(backend_);
  }

  // A store of a fresh account selling `catalog` (JSON) instead of the
  // catalogue we ship.
  void useCatalog(const std::string& catalog) {
    catalogPath_ = this->scratch() + "/catalog.json";
    ASSERT_TRUE(pf::Data::fromString(catalog).writeToFile(catalogPath_));
    restart(true);
  }
  const pf::Ref<pf::store::LocalStoreBackend>& backend() const { return backend_; }
  static pf::Ref<QVIapPayProcedures> manager() { return QVIapPayProcedures::defaultIapManager(); }
  static pf::Ref<Requester> makeRequester() { return pf::make<Requester>(); }

  // Buys through the manager and lets everything settle.
  void buy(const std::string& productId, int from, const pf::Ref<Requester>& requester = nullptr) {
    manager()->buyBookWithBookID_IAPPayDelegate_From(productId, requester ? requester : held_, from);
    this->settle();
  }
  void replyValidated(const std::string& productId) {
    this->replyJSON("validatePay", pf::Dictionary{{"status", pf::Dictionary{{"code", 0}, {"message", ""}}},
                                                  {"data", pf::Dictionary{{"productId", pf::String(productId)}}}});
  }
  // A completed, finished purchase of the account, made in the store
  // itself; its receipt.
  std::string purchaseInStore(const std::string& identifier) {
    std::string receipt;
    pf::store::StoreBackend::workQueue()->sync([&] {
      pf::Error error;
      auto record = backend_->completePurchase(identifier, &error);
      if (!record) return;
      backend_->finishPurchase(record->transactionIdentifier);
      receipt = record->receipt;
    });
    EXPECT_FALSE(receipt.empty()) << identifier;
    return receipt;
  }

  // The receipts kept for the logged-in account (nobody's when nobody is).
  static pf::Dictionary receiptsFile() {
    return receiptsFileOf(QVDownloadManager::receiptsAccount());
  }
  static pf::Dictionary receiptsFileOf(const std::string& userId) {
    const pf::Value value = pf::plist::readFile(QVDownloadManager::receiptsFilePathForAccount(userId));
    return value.dictionary() ? *value.dictionary() : pf::Dictionary();
  }
  // Every receipts file of the home, the payers file and what was moved
  // aside.
  static void removeReceiptsFiles() {
    const std::string folder = QVSandbox::libraryPath();
    for (const auto& name : pf::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
      if (name.rfind("IAP", 0) == 0) pf::FileManager::removeItem(folder + "/" + name);
    }
  }
  static bool clickRecordsHold(const std::string& fragment) {
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      if (std::string(click->QVClickContent().c_str()).find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  static size_t analyticsEvents() {
    const auto names = QVStandIn::callNames();
    return size_t(std::count(names.begin(), names.end(), "analytics.event"));
  }

 private:
  pf::Ref<pf::store::LocalStoreBackend> backend_;
  std::string catalogPath_;
  pf::Ref<Requester> held_ = pf::make<Requester>();
  int accounts_ = 0;
};

using IapTest = IapFixture<>;

}  // namespace iap_testing
