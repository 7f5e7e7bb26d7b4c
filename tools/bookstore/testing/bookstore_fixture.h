// BookstoreTest: the client against the local bookstore, in process.
//
// On top of the view fixture's known world each test gets a bookstore of its
// own on a free port of 127.0.0.1: a fresh database and request log in the
// test's scratch folder, the catalogue of a seed that every test shares
// (written once into the build folder), and the test's own store key (the
// one the device's store finds in the test's keychain), so receipts made on
// the device verify. The version configuration's four addresses (service,
// web pages, web login, help host) point at it, and the request client is
// made anew.
//
// loginAs makes (or finds) an account and logs the device in as the web
// login would: the client then holds the session's token and the user's
// fields. grant gives an account a book.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/testing/ui_test.h"
#include "tools/bookstore/bookstore.h"

namespace bookstore::testing {

class BookstoreTest : public pf::testing::UiTest {
 public:
  // The folder of the shared seed.
  static std::string sharedSeedDir();

 protected:
  static constexpr const char* kPassword = "secret-pass";
  // A reply held by a delay this long is let go by store().clearFaults():
  // within the client's wait, longer than any reply of a busy machine. A
  // test that needs one reply after another holds the later one until the
  // earlier is in, rather than betting on a short delay.
  static constexpr double kHeldReplySeconds = 8;

  void SetUp() override;
  void TearDown() override;

  Bookstore& store() { return *store_; }
  // The store's address followed by `path`.
  std::string storeURL(const std::string& path = "") const { return store_->url(path); }
  // The device serial number the client sends.
  static std::string deviceSerialNo();

  // An account named `userName` (made with kPassword when new), logged in on
  // this device: the store holds a session and the client its token, user
  // id, e-mail, names, avatar and the login flag.
  Account loginAs(const std::string& userName);
  void grant(const Account& account, int64_t productId, RightKind kind = RightKind::kBought);
  // The reply to a form POST of `params` through the client, as a screen
  // sends it; nil when the request failed.
  pf::Value post(const pf::Dictionary& params);
  // Stops the store and starts it again on its port and its data, as a
  // restart of the server process would.
  void restartStore();
  // The reading screen's first-use tips as a reader who has seen them:
  // they would cover the page the tests press on.
  static void markReaderTipsSeen();

 private:
  Options options_;
  std::unique_ptr<Bookstore> store_;
};

}  // namespace bookstore::testing
