// Buying in-app against the bookstore: the device's local store and the
// bookstore share the test's key, so the client's whole road runs for real:
// the purchase, its validation, the book's rights, its download by receipt,
// and the account's store purchases listed and bound.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "kernel/qv_kernel.h"
#include "model/qv_database_manager.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "store/purchase/iap_test_support.h"
#include "store/purchase/qv_app_store_book_manager.h"
#include "store/qv_store_ebook_info.h"
#include "store/store_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

class PurchaseTest : public iap_testing::IapFixture<testing::BookstoreTest> {
 protected:
  void configureService() override { pointServiceAt(storeURL(Bookstore::kServicePath)); }
  std::string storeKey() const override { return const_cast<PurchaseTest*>(this)->store().receiptKey(); }

  // The reply of an action as a dictionary (empty when there is none).
  pf::Dictionary postForReply(const pf::Dictionary& params) {
    const pf::Value reply = post(params);
    return reply.dictionary() ? *reply.dictionary() : pf::Dictionary();
  }
  static int64_t code(const pf::Dictionary& reply) {
    const pf::Value status = reply.get("status");
    return status.dictionary() ? status.dictionary()->get("code").integerValue() : -1;
  }
  std::string validate(const std::string& productId, const std::string& receipt) {
    const auto reply = postForReply(pf::Dictionary{{"action", "validatePay"}, {"productId", pf::String(productId)},
                                           {"receiptData", pf::String(receipt)}});
    return std::to_string(code(reply));
  }
  // Buys through the router, as a screen does; what the requester heard.
  std::vector<std::string> buyThroughRouter(const std::string& productId) {
    auto requester = makeRequester();
    QVNavigation::IapBuyBookWithProductId_withDelegate_From(productId, requester, 7);
    EXPECT_TRUE(runUntil([&] { return !requester->heard.empty() && manager()->validationsRunning() == 0; }));
    settle();
    return requester->heard;
  }
};

// The device's store sells what the bookstore sells in-app, at its prices.
TEST_F(PurchaseTest, TheDeviceStoreSellsTheBookstoresInAppBooks) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/store/catalog.json");
  std::stringstream text;
  text << in.rdbuf();
  const json shipped = json::parse(text.str());
  std::set<std::string> identifiers;
  for (const auto& product : shipped) {
    const std::string identifier = product.at("identifier");
    identifiers.insert(identifier);
    SCOPED_TRACE(identifier);
    const auto productId = store().catalog().productForIapIdentifier(identifier);
    ASSERT_TRUE(productId);
    const Book* book = store().catalog().book(*productId);
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->free);
    EXPECT_EQ(book->bookName, product.at("title").get<std::string>());
    EXPECT_EQ(book->record.at("iosPrice").get<int64_t>(), std::llround(product.at("price").get<double>() * 100));
  }
  for (const auto& book : store().catalog().books()) {
    for (const auto& identifier : book.iapProductIds) EXPECT_TRUE(identifiers.count(identifier)) << identifier;
  }
}

// Logged in, 10002 is bought; the book detail then says so, and the book
// comes down by its receipt and opens.
TEST_F(PurchaseTest, ABookBoughtInAppIsTheAccountsDownloadsByItsReceiptAndOpens) {
  registerStoreClasses();
  registerStorePurchaseClasses();
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  db->createAllBookShelfTriggers();
  const Account reader = loginAs("buyer@example.com");
  EXPECT_EQ(buyThroughRouter("10002"), (std::vector<std::string>{"processViewStyle YES", "setControllerBadgeValue"}));
  EXPECT_TRUE(store().database().right(reader.id, 10002, nowSeconds()));
  ASSERT_FALSE(receiptsFile().get("10002").stringValue().isEmpty());

  const auto info = postForReply(pf::Dictionary{{"action", "getBookInfo"}, {"productId", "10002"}});
  const pf::Value reply = info.get("data");
  const pf::Dictionary* data = reply.dictionary();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->get("isBuy").integerValue(), 1);
  auto ebook = QVObject::withDictionary<QVStoreEbookInfo>(data->get("ebook"));
  ASSERT_TRUE(ebook);
  auto book = ebook->AppstoreBookconvertToQVEbook();
  ASSERT_EQ(book->appStore(), 1);
  auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt);
  QVDownloadManager::defaultManager()->startDwonloadBookWithBook_delegate(book, handler);
  auto ended = [&](const char* name) {
    const auto names = notificationNames();
    return std::count(names.begin(), names.end(), name) > 0;
  };
  ASSERT_TRUE(runUntil([&] {
    return ended(DownloadBookFileCompletedNotification) || ended(DownloadBookFileFailedNotification);
  }));
  ASSERT_TRUE(ended(DownloadBookFileCompletedNotification)) << failureContext();
  const auto fetched = store().requestsWithAction("iapBookFile");
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].code, -1) << "the file itself, not a refusal";
  const std::string file = QVSandbox::qvCorporationBooksDirectory() + "/10002.epub";
  auto kernel = QVKernel::kernelByLoadingDocumentPath(file);
  ASSERT_TRUE(kernel);
  EXPECT_FALSE(kernel->outlines().empty());
}

// What the bookstore makes of a receipt: a purchase is bound to one account
// for good, and the same one validated again answers as before.
TEST_F(PurchaseTest, ValidationChecksTheReceiptAndBindsEachPurchaseToOneAccount) {
  const std::string receipt = purchaseInStore("iPhone_ebook_10002_001");
  std::string edited = receipt;
  edited[edited.size() / 2] = edited[edited.size() / 2] == 'A' ? 'B' : 'A';
  const Account first = loginAs("first@example.com");
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string code;
  };
  const Case cases[] = {
      {"an edited receipt", [&] { return validate("10002", edited); }, std::to_string(kReceiptRefused)},
      {"a receipt of another book", [&] { return validate("10001", receipt); }, std::to_string(kReceiptRefused)},
      {"no receipt", [&] { return validate("10002", ""); }, std::to_string(kReceiptRefused)},
      {"genuine", [&] { return validate("10002", receipt); }, "0"},
      {"the same again, same account", [&] { return validate("10002", receipt); }, "0"},
      {"the same, another account",
       [&] {
         loginAs("second@example.com");
         return validate("10002", receipt);
       },
       std::to_string(kNoRight)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.code) << c.what;
  EXPECT_TRUE(store().database().right(first.id, 10002, nowSeconds()));
  const auto second = store().database().accountNamed("second@example.com");
  ASSERT_TRUE(second);
  EXPECT_FALSE(store().database().right(second->id, 10002, nowSeconds()));
}

// Bought before any login: listed by their receipts, bound to the first
// account that asks, and to no other after it.
TEST_F(PurchaseTest, StorePurchasesAreListedAndBoundToOneAccount) {
  purchaseInStore("iPhone_ebook_10001_001");
  purchaseInStore("iPhone_ebook_10002_001");
  std::vector<std::string> heard;
  auto listAndBind = [&] {
    auto manager = pf::make<QVAppStoreBookManager>();
    manager->updateAppStoreBookListWithCompletionBlock_FailedBlock(
        [&](const pf::Value& books) {
          std::string ids;
          for (const auto& book : books.array() ? *books.array() : pf::Array()) {
            ids += QVHTTPClient::parameterText(book.dictionary()->get("productId"));
            ids += book.dictionary()->get("isIapSynced").boolValue() ? "+ " : " ";
          }
          heard.push_back("list " + ids);
        },
        [&](int kind) { heard.push_back("list failed " + std::to_string(kind)); });
    settle();
    runUntil([&] { return !heard.empty() && heard.back().rfind("list", 0) == 0; });
    manager->syncAppStoreBooksToCurrentUserWithCompletionBlock_failedBlock(
        [&](int64_t bound, int64_t failed) {
          heard.push_back("bound " + std::to_string(bound) + " failed " + std::to_string(failed));
        },
        [&](int kind) { heard.push_back("bind failed " + std::to_string(kind)); });
    runUntil([&] { return heard.back().rfind("b", 0) == 0; });
  };
  const Account owner = loginAs("owner@example.com");
  listAndBind();
  loginAs("other@example.com");
  listAndBind();
  // "+": the purchase is bound to an account already.
  EXPECT_EQ(heard, (std::vector<std::string>{"list 10001 10002 ", "bound 2 failed 0", "list 10001+ 10002+ ",
                                             "bound 0 failed 2"}));
  EXPECT_TRUE(store().database().right(owner.id, 10001, nowSeconds()));
  EXPECT_TRUE(store().database().right(owner.id, 10002, nowSeconds()));
}

}  // namespace
}  // namespace bookstore
