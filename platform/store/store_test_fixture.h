// A fixture for the store's tests: a temporary home and keychain folder, the
// main loop on its virtual clock, a small catalogue, and a local backend over
// a fresh ledger installed as the default.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/core/data.h"
#include "platform/runtime/main_loop.h"
#include "platform/store/local_store_backend.h"
#include "platform/store/payment_queue.h"
#include "platform/store/store_recorder.h"
#include "platform/system/keychain.h"
#include "platform/system/sandbox.h"

namespace pf::store {

inline constexpr const char* kBookA = "iPhone_ebook_101_001";
inline constexpr const char* kBookB = "iPhone_ebook_102_001";
inline constexpr const char* kBookC = "iPhone_ebook_103_001";

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainLoop::main().useVirtualClock();
    char pattern[] = "/tmp/pf-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    Sandbox::setHome(root_ + "/home");
    Keychain::setStorePath(root_ + "/account/keychain.plist");
    catalog_ = root_ + "/catalog.json";
    ASSERT_TRUE(Data::fromString(R"([
      {"identifier": "iPhone_ebook_101_001", "title": "论语", "description": "d1", "price": 6},
      {"identifier": "iPhone_ebook_102_001", "title": "孟子", "description": "d2", "price": 1.5,
       "currency": "USD"},
      {"identifier": "iPhone_ebook_103_001", "title": "庄子", "description": "d3", "price": 12}
    ])").writeToFile(catalog_));
    useBackend(makeBackend());
    log_ = std::make_shared<StoreCallLog>();
    observer_ = pf::make<RecordingTransactionObserver>(&RecordingTransactionObserver::initWithLog,
                                                        log_);
  }
  void TearDown() override {
    EXPECT_TRUE(MainLoop::main().settle());
    StoreBackend::setDefaultBackend(nullptr);
    Keychain::setStorePath("");
    Sandbox::resetHome();
    MainLoop::main().useVirtualClock();
    std::filesystem::remove_all(root_);
  }

  // A backend over the fixture's catalogue and the account's ledger.
  Ref<LocalStoreBackend> makeBackend() {
    return pf::make<LocalStoreBackend>(&LocalStoreBackend::initWithConfiguration,
                                       LocalStoreConfiguration{.catalogPath = catalog_});
  }
  // Installs `backend` as the default; the next defaultQueue() is new.
  void useBackend(const Ref<LocalStoreBackend>& backend) {
    backend_ = backend;
    StoreBackend::setDefaultBackend(backend);
  }
  static Ref<PaymentQueue> queue() { return PaymentQueue::defaultQueue(); }
  static void settle() { ASSERT_TRUE(MainLoop::main().settle()); }
  std::string ledgerPath() const { return root_ + "/account/store-ledger.json"; }

  // Buys `identifier` straight through the default queue (no product request).
  void buy(const std::string& identifier) {
    queue()->addPayment(Payment::paymentWithProductIdentifier(identifier));
  }

  std::string root_;
  std::string catalog_;
  Ref<LocalStoreBackend> backend_;
  std::shared_ptr<StoreCallLog> log_;
  Ref<RecordingTransactionObserver> observer_;
};

}  // namespace pf::store
