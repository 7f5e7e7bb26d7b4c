/*
 * Runs a live Bookstore for the length of one test and steers the client's process-wide state
 * towards it. SetUp starts the store on folders under scratch(), then writes its addresses into
 * the version configuration; loginAs asks the store for an account and a session and copies both
 * into QVGlobal, and post waits for the client's callbacks. The helpers use store_ without a null
 * check, so they need a SetUp that got as far as creating it.
 */
#include "tools/bookstore/testing/bookstore_fixture.h"

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "service/qv_http_client.h"

namespace bookstore::testing {

std::string BookstoreTest::sharedSeedDir() { return QV_BOOKSTORE_SEED_DIR; }

std::string BookstoreTest::deviceSerialNo() { return QVUtility::getSecureUDID(); }

void BookstoreTest::SetUp() {
  UiTest::SetUp();
  Options options;
  options.dataDir = scratch() + "/bookstore";
  options.seedDir = sharedSeedDir();
  options.pagesDir = scratch() + "/pages";
  options.receiptKey = receiptKeyFromKeychain();
  // A fatal failure here leaves SetUp with store_ still null. GoogleTest then skips the test body
  // but still calls TearDown, which is why that checks the pointer.
  ASSERT_FALSE(options.receiptKey.empty()) << "no store key in the test's keychain";
  options.threads = 8;
  store_ = std::make_unique<Bookstore>(options);
  std::string error;
  ASSERT_TRUE(store_->start(&error)) << error;
  options_ = options;
  // The port is known only once the store has started. Keeping it lets restartStore come back at
  // the same address, so the URLs written into the configuration below stay valid.
  options_.port = store_->port();

  // Set in place, so the main bundle stays the repository's resources.
  const pf::Dictionary config{{IS_ONLINE_FLAG, "0"},
                              {HTTP_TEST_URL, pf::String(storeURL(Bookstore::kServicePath))},
                              {HTTP_TEST_HTML5, pf::String(storeURL(Bookstore::kH5Path))},
                              {HTTP_TEST_H5LOGIN, pf::String(storeURL(Bookstore::kLoginPagePath))},
                              {"HTTP_HELP_HOST", pf::String(storeURL())},
                              {CHANNLE_ID, Bookstore::kChannel},
                              {CLIENT_VERSION_NO, "4.0.0"},
                              {SERVER_VERSION_NO, "4.0"},
                              {ACTIVITY_ID, "0"},
                              {UPDATE_FLAG, "1"}};
  QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(config));
  QVHTTPClient::cleanUp();
}

void BookstoreTest::restartStore() {
  // The old store must stop first: make_unique builds the new one before the assignment destroys
  // the old, and both use the same port and data folder.
  store_->stop();
  store_ = std::make_unique<Bookstore>(options_);
  std::string error;
  ASSERT_TRUE(store_->start(&error)) << error;
}

void BookstoreTest::TearDown() {
  if (store_) store_->stop();
  store_.reset();
  UiTest::TearDown();
}

Account BookstoreTest::loginAs(const std::string& userName) {
  auto account = store_->database().accountNamed(userName);
  if (!account) account = store_->createAccount(userName, kPassword, "读者" + userName.substr(0, 4));
  EXPECT_TRUE(account) << "no account " << userName;
  // EXPECT_TRUE records the failure but carries on, so this return keeps the code below from
  // dereferencing an empty optional. ASSERT_TRUE would not compile in a function that returns a
  // value.
  if (!account) return {};
  const auto token = store_->logIn(account->id, deviceSerialNo());
  EXPECT_TRUE(token) << "the device could not be bound to " << userName;
  QVGlobal::setUserId(account->userPubId());
  QVGlobal::setToken(token.value_or(""));
  QVGlobal::setCustEmail(account->email.empty() ? account->userName : account->email);
  QVGlobal::setCustName(account->nickName);
  QVGlobal::setUserName(account->nickName.empty() ? account->userName : account->nickName);
  QVGlobal::setCustPicUrl(storeURL("/files/avatars/default.png"));
  QVGlobal::setIsLogin(true);
  return *account;
}

void BookstoreTest::grant(const Account& account, int64_t productId, RightKind kind) {
  EXPECT_TRUE(store_->grant(account.id, productId, kind)) << "no book " << productId;
}

pf::Value BookstoreTest::post(const pf::Dictionary& params) {
  pf::Value reply;
  // Both callbacks set this flag, so a failed request ends the wait as promptly as a reply does
  // and leaves `reply` nil.
  bool done = false;
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [&](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        reply = result;
        done = true;
      },
      [&](pf::net::Request&, const pf::Dictionary&) { done = true; });
  EXPECT_TRUE(runUntil([&] { return done; })) << failureContext();
  return reply;
}

void BookstoreTest::markReaderTipsSeen() {
  QVGlobal::setHasOpenNewReader(true);
  QVGlobal::setIsAlreadyShowCategoryTip(true);
  QVGlobal::setIsAlreadyShowSettingTip(true);
  QVGlobal::setIsAlreadyShowBrightnessTip(true);
  QVGlobal::setIsAlreadyShowDownloadFontTip(true);
}

}  // namespace bookstore::testing
