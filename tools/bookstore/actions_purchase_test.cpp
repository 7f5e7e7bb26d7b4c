// Buying in-app against the bookstore: the device's local store and the
// bookstore share the test's key, so the client's whole road runs for real:
// the purchase, its validation, the book's rights, its download by receipt,
// and the account's store purchases listed and bound.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/qv_global.h"
#include "kernel/qv_kernel.h"
#include "model/qv_database_manager.h"
#include "platform/runtime/notification_center.h"
#include "service/qv_command.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "store/purchase/iap_test_support.h"
#include "store/purchase/qv_app_store_book_manager.h"
#include "platform/core/json.h"
#include "platform/ui/navigation_controller.h"
#include "store/qv_book_detail_section_header_view.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_shopping_car_btn.h"
#include "store/purchase/qv_shopping_car_table_view_cell.h"
#include "store/purchase/qv_shopping_car_view_controller.h"
#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_utility.h"
#include "store/qv_store_ebook_info.h"
#include "store/store_classes.h"
#include "tools/bookstore/purchases.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "app/frame/qv_controller_manager.h"
#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/qv_bs_expand_group_controller.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "cloud/cloud_test_support.h"
#include "foundation/qv_bs_user_defaults.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_view_controller.h"
#include "cloud/qv_bs_table_view_cell.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_ebook_group.h"
#include "reader/pictures/qv_ending_page_view.h"
#include "reader/screen/qv_reader_view_controller.h"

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
  // "iapBookFile" for the receipt: "file" when the book came, else the
  // refusal's code.
  std::string fileByReceipt(const std::string& receipt) {
    const size_t before = store().requestsWithAction("iapBookFile").size();
    post(pf::Dictionary{{"action", "iapBookFile"}, {"receiptData", pf::String(receipt)}});
    const auto sent = store().requestsWithAction("iapBookFile");
    if (sent.size() != before + 1) return "not sent";
    return sent.back().code == -1 ? "file" : std::to_string(sent.back().code);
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
  // Every priced book is sold in-app, in both configurations: none shows a
  // price that cannot be paid.
  size_t priced = 0;
  for (const auto& book : store().catalog().books()) {
    for (const auto& identifier : book.iapProductIds) EXPECT_TRUE(identifiers.count(identifier)) << identifier;
    if (book.free || book.record.value("iosPrice", int64_t{0}) <= 0) continue;
    ++priced;
    for (const bool online : {false, true}) {
      const std::string identifier =
          QVIapPayProcedures::productIdentifierForBook(std::to_string(book.productId), online);
      EXPECT_EQ(store().catalog().productForIapIdentifier(identifier), book.productId) << identifier;
    }
  }
  EXPECT_GT(priced, 80u);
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
      {"the same, another account, for the file", [&] { return fileByReceipt(receipt); }, std::to_string(kNoRight)},
      // A copied receipts file on a logged-out device is no pass.
      {"the same, no account", [&] {
         QVGlobal::setToken(std::string());
         return validate("10002", receipt);
       },
       std::to_string(kNotLoggedIn)},
      {"the same, no account, for the file", [&] { return fileByReceipt(receipt); }, std::to_string(kNotLoggedIn)},
      {"its holder, for the file", [&] {
         loginAs("first@example.com");
         return fileByReceipt(receipt);
       },
       "file"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.code) << c.what;
  EXPECT_TRUE(store().database().right(first.id, 10002, nowSeconds()));
  const auto second = store().database().accountNamed("second@example.com");
  ASSERT_TRUE(second);
  EXPECT_FALSE(store().database().right(second->id, 10002, nowSeconds()));
}

// A purchase presented first with no account is validated and served, and
// bound to nobody: the first account that presents it afterwards gets it.
TEST_F(PurchaseTest, AReceiptPresentedWithNoAccountFirstBindsNothing) {
  const std::string receipt = purchaseInStore("iPhone_ebook_10002_001");
  QVGlobal::setToken(std::string());
  EXPECT_EQ(validate("10002", receipt), "0");
  EXPECT_EQ(fileByReceipt(receipt), "file");
  EXPECT_EQ(validate("10002", receipt), "0") << "still nobody's";
  const Account buyer = loginAs("buyer@example.com");
  EXPECT_EQ(validate("10002", receipt), "0");
  EXPECT_TRUE(store().database().right(buyer.id, 10002, nowSeconds()));
  QVGlobal::setToken(std::string());
  EXPECT_EQ(fileByReceipt(receipt), std::to_string(kNotLoggedIn));
}

// A book taken off the store is no longer served, by its receipt or by its
// buyer's right, and the refusal names it as a book the store does not have.
TEST_F(PurchaseTest, ABookTakenOffTheStoreIsServedToNobody) {
  const std::string receipt = purchaseInStore("iPhone_ebook_10002_001");
  loginAs("buyer@example.com");
  EXPECT_EQ(validate("10002", receipt), "0");
  auto wholeFile = [&] {
    const size_t before = store().requestsWithAction("getBookFile").size();
    post(pf::Dictionary{{"action", "getBookFile"}, {"productId", "10002"}});
    const auto sent = store().requestsWithAction("getBookFile");
    if (sent.size() != before + 1) return std::string("not sent");
    return sent.back().code == -1 ? std::string("file") : std::to_string(sent.back().code);
  };
  EXPECT_EQ(fileByReceipt(receipt), "file");
  EXPECT_EQ(wholeFile(), "file");
  withdrawBook(store(), 10002);
  EXPECT_EQ(fileByReceipt(receipt), std::to_string(kNoSuchBook));
  EXPECT_EQ(wholeFile(), std::to_string(kNoSuchBook));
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
  // A shelf record of one of them, made with nobody logged in (its sample).
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  auto sample = QVEBook::buildEbook();
  sample->setBookId(pf::String("10001"));
  sample->setType(0);
  ASSERT_TRUE(db->insertModelWithWithObject(sample));
  const Account owner = loginAs("owner@example.com");
  listAndBind();
  loginAs("other@example.com");
  listAndBind();
  auto record = QVNavigation::eBookFromBookShelfWithProductId("10001");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->userId().utf8(), owner.userPubId()) << "bound, the record is its account's";
  // "+": the purchase is bound to an account already.
  EXPECT_EQ(heard, (std::vector<std::string>{"list 10001 10002 ", "bound 2 failed 0", "list 10001+ 10002+ ",
                                             "bound 0 failed 2"}));
  EXPECT_TRUE(store().database().right(owner.id, 10001, nowSeconds()));
  EXPECT_TRUE(store().database().right(owner.id, 10002, nowSeconds()));
}

namespace table {

using Page = QVBookDetailViewController;

// The book detail page as a buyer meets it, over the bookstore and the
// device's store with their faults. Each case buys a book of its own with
// buyers of its own on a fresh store account of the device, so the cases
// share nothing but the bookstore.
class PurchaseTableTest : public PurchaseTest {
 protected:
  void SetUp() override {
    PurchaseTest::SetUp();
    registerBookDetailClasses();
    registerStorePurchaseClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
  }
  void TearDown() override {
    closePage();
    QVDownloadManager::defaultManager()->pauseAllDownloadTask();
    settle();
    pf::Singleton::reset(QVShoppingCarBtn::kSingletonName);
    PurchaseTest::TearDown();
  }

  pf::Ref<Page> openPage(int64_t productId) {
    auto page = pf::cast<Page>(QVNavigation::openDetailViewControllerWithProductId_From(std::to_string(productId), 0));
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    window()->setRootViewController(pf::ui::NavigationController::withRoot(page));
    EXPECT_TRUE(runUntil([&] { return page->isViewLoaded() && !page->hasPendingRequest(); })) << failureContext();
    settle();
    return page;
  }
  void closePage() {
    while (!alerts().empty() && tapAlertButton(int64_t{0})) {
      advance(1);  // the alert fades
      settle();
    }
    window()->setRootViewController(nullptr);
    settle();
  }
  // The application ends (its screens and its purchase manager) and starts
  // again on the same device.
  void kill() {
    closePage();
    restart(false);
    manager();  // the launch makes the manager, which takes up what the store left unfinished
  }
  static std::string leftTitle(const Page& page) {
    return page.sectionHeader()->leftBuyBtn()->titleForState(pf::ui::ControlStateNormal).utf8();
  }
  // A finger's tap on the middle of the view.
  void tapMiddleOf(const pf::ui::View& view) {
    const pf::Rect bounds = view.bounds();
    tap(view.convertPoint_toView(pf::Point{bounds.minX() + bounds.width() / 2, bounds.minY() + bounds.height() / 2},
                                 nullptr));
  }
  // Taps the left button of the header and lets the purchase run until the
  // page tells something.
  void tapLeft(Page& page) {
    page.sectionHeader()->leftBuyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    EXPECT_TRUE(runUntil([&] { return !alerts().empty(); })) << failureContext();
    settle();
  }
  // The page's buy action again, as a screen that still offered the price
  // would start it.
  void buyAgain(Page& page) {
    page.buyFullBook();
    EXPECT_TRUE(runUntil([&] { return !alerts().empty(); })) << failureContext();
    settle();
  }
  // The messages of the alerts shown, each closed by its first button.
  std::vector<std::string> told() {
    std::vector<std::string> messages;
    while (!alerts().empty()) {
      messages.push_back(alerts().front().message.utf8());
      if (!tapAlertButton(int64_t{0})) break;
      advance(1);  // the alert fades
      settle();
    }
    return messages;
  }
  // The charges the device's store account holds for the book.
  size_t charges(int64_t productId) const {
    const auto bytes = pf::Data::contentsOfFile(backend()->ledgerPath());
    const auto ledger = bytes ? pf::jsonParse(bytes->view()) : std::nullopt;
    const pf::Dictionary* root = ledger ? ledger->dictionary() : nullptr;
    const pf::Value purchases = root ? root->get("purchases") : pf::Value();
    if (!purchases.array()) return 0;
    const std::string identifier = QVIapPayProcedures::productIdentifierForBook(std::to_string(productId), false);
    size_t n = 0;
    for (const auto& purchase : *purchases.array()) {
      n += purchase.dictionary() && purchase.dictionary()->get("product").stringValue().utf8() == identifier;
    }
    return n;
  }
  bool holds(const std::string& userName, int64_t productId) {
    const auto account = store().database().accountNamed(userName);
    return account && store().database().right(account->id, productId, nowSeconds()).has_value();
  }
  // The book comes down by what the header offers now; whether it came.
  bool download(Page& page, int64_t productId) {
    EXPECT_EQ(leftTitle(page), "全本下载");
    page.sectionHeader()->leftBuyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    const bool ended = runUntil([&] {
      auto book = QVNavigation::eBookFromBookShelfWithProductId(std::to_string(productId));
      const int32_t state = book ? book->downloadState() : QVEBook::kDownloadNone;
      return state == QVEBook::kDownloadDone || state == QVEBook::kDownloadPaused;
    });
    settle();
    auto book = QVNavigation::eBookFromBookShelfWithProductId(std::to_string(productId));
    return ended && book && book->downloadState() == QVEBook::kDownloadDone;
  }
  static void logOut() {
    QVGlobal::setIsLogin(false);
    QVGlobal::setToken(std::string());
  }
  size_t validationsSent() { return store().requestsWithAction("validatePay").size(); }
};

constexpr const char* kConfirming = "付款已完成，正在确认购买，确认后即可下载阅读，请勿重复购买";
constexpr const char* kAwaiting = "付款正在等待批准，批准后即可下载阅读，请勿重复购买";
constexpr const char* kRefused = "书城未能确认这笔购买，购买凭证已保存，请稍后在“同步App Store”中同步";
constexpr const char* kAlreadyPaid = "这本书已在本机购买，可直接下载阅读";
constexpr const char* kFailed = "交易未成功,请重新购买";
constexpr const char* kBought = "是否立即下载到我的书架进行阅读";
const std::string kTryLater = purchaseOutcomeMessage(QVPurchaseOutcome::kTryLater);

// A person who approves a payment later, outside the application.
class LaterApproval : public pf::store::PurchasePrompt {
 public:
  std::string className() const override { return "LaterApproval"; }
  void askToBuy(const pf::Ref<pf::store::Product>&, pf::store::PaymentOutcome,
                std::function<void(pf::store::PaymentOutcome)> answer) override {
    pending = std::move(answer);
  }
  std::function<void(pf::store::PaymentOutcome)> pending;
};

// Every way a purchase can go, told by the detail page: the store account
// is charged once, the buyer's account ends up holding the book, no other
// account does, and what the page said was true at the time.
TEST_F(PurchaseTableTest, EveryPurchaseChargesOnceAndTheBuyerHoldsTheBook) {
  struct Case {
    const char* what;
    int64_t book;
    // Runs the case as `buyer`; what the page told, in order.
    std::function<std::vector<std::string>(const std::string& buyer, int64_t book)> run;
    std::vector<std::string> toldExpected;
    size_t charges = 1;         // the device store's charges for the book
    bool otherHolds = false;    // a second account bought it for itself
  };
  const Case cases[] = {
      {"the validation's connection drops once: confirmed in the session, not bought again", 20002,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kDrop, 0, true});
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         EXPECT_EQ(leftTitle(*page), "全本下载") << "paid: the price is not offered again";
         buyAgain(*page);  // as a screen that did not know yet would
         for (auto& m : told()) said.push_back(m);
         advance(QVIapPayProcedures::kRetryFirstSeconds);
         EXPECT_TRUE(runUntil([&] { return manager()->validationsUnsettled() == 0 && !alerts().empty(); }));
         for (auto& m : told()) said.push_back(m);
         EXPECT_EQ(validationsSent(), 2u);
         return said;
       },
       {kConfirming, kAlreadyPaid, kBought}},
      {"the validation is answered late", 20003,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kDelay, 3600, true});
         auto page = openPage(book);
         page->sectionHeader()->leftBuyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
         EXPECT_TRUE(runUntil([&] { return manager()->validationsRunning() == 1; }));
         EXPECT_TRUE(alerts().empty());
         store().clearFaults();  // the held reply goes out now
         EXPECT_TRUE(runUntil([&] { return !alerts().empty(); }));
         return told();
       },
       {kBought}},
      {"the bookstore refuses the receipt: kept, and the book comes down by it", 20004,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kCode, 9999, true});
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         EXPECT_FALSE(QVDownloadManager::receiptForBook(std::to_string(book)).value_or("").empty());
         EXPECT_TRUE(download(*page, book)) << failureContext();
         return said;
       },
       {kRefused}},
      {"the payment waits for an approval: the wait can be left, the approval ends it", 20005,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         auto approval = pf::make<LaterApproval>();
         backend()->setPurchasePrompt(approval);
         backend()->setPaymentOutcome(pf::store::PaymentOutcome::Purchasing);
         auto page = openPage(book);
         page->sectionHeader()->leftBuyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
         EXPECT_TRUE(runUntil([&] { return bool(approval->pending); }));
         EXPECT_TRUE(alerts().empty()) << "asked, not yet answered";
         advance(QVIapPayProcedures::kApprovalWaitSeconds);
         EXPECT_TRUE(runUntil([&] { return !alerts().empty(); }));
         auto said = told();
         EXPECT_FALSE(page->isLoadding()) << "the wait is left";
         buyAgain(*page);  // a second purchase waits with the first payment
         for (auto& m : told()) said.push_back(m);
         EXPECT_EQ(charges(book), 0u);
         EXPECT_TRUE(approval->pending);
         if (approval->pending) approval->pending(pf::store::PaymentOutcome::Approved);
         EXPECT_TRUE(runUntil([&] { return !alerts().empty(); }));
         for (auto& m : told()) said.push_back(m);
         return said;
       },
       {kAwaiting, kAwaiting, kBought}},
      {"confirmed while the confirming alert is still up: the alert gives way to the outcome", 20015,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kDrop, 0, true});
         auto page = openPage(book);
         tapLeft(*page);
         EXPECT_EQ(alerts().front().message.utf8(), kConfirming);
         advance(QVIapPayProcedures::kRetryFirstSeconds);  // the buyer reads on; the retry is answered
         EXPECT_TRUE(runUntil([&] { return manager()->validationsUnsettled() == 0; }));
         settle();
         return told();
       },
       {kBought}},
      {"approved while the waiting alert is still up: the alert gives way to the outcome", 20017,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         auto approval = pf::make<LaterApproval>();
         backend()->setPurchasePrompt(approval);
         backend()->setPaymentOutcome(pf::store::PaymentOutcome::Purchasing);
         auto page = openPage(book);
         page->sectionHeader()->leftBuyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
         EXPECT_TRUE(runUntil([&] { return bool(approval->pending); }));
         advance(QVIapPayProcedures::kApprovalWaitSeconds);
         EXPECT_TRUE(runUntil([&] { return !alerts().empty(); }));
         EXPECT_EQ(alerts().front().message.utf8(), kAwaiting);
         if (approval->pending) approval->pending(pf::store::PaymentOutcome::Approved);
         EXPECT_TRUE(runUntil([&] { return manager()->validationsUnsettled() == 0 && charges(book) == 1; }));
         settle();
         return told();
       },
       {kBought}},
      {"the receipts cannot be read while the header is decided: the price is shown, not taken", 20018,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kCode, 9999, true});
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         EXPECT_EQ(leftTitle(*page), "全本下载") << "paid on this device, not bound to the account";
         {
           iap_testing::NoFreeDescriptors exhausted;
           EXPECT_TRUE(exhausted.active());
           // A download failing for want of descriptors has the page decide again.
           pf::NotificationCenter::defaultCenter()->postNotificationName(DownloadBookFileFailedNotification);
         }
         // The header stands as decided until its next update.
         EXPECT_FALSE(page->sectionHeader()->leftBuyBtn()->isEnabled()) << leftTitle(*page);
         tapMiddleOf(*page->sectionHeader()->leftBuyBtn());
         advance(1);
         settle();
         for (auto& m : told()) said.push_back(m);
         pf::NotificationCenter::defaultCenter()->postNotificationName(DownloadBookFileFailedNotification);
         settle();
         EXPECT_TRUE(download(*page, book)) << failureContext();
         return said;
       },
       {kRefused}},
      {"the book is taken off the store once bought: said so, its download no longer offered", 20019,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         page->requestBookInfo();
         EXPECT_TRUE(runUntil([&] { return !page->hasPendingRequest(); }));
         settle();
         withdrawBook(store(), book);
         EXPECT_EQ(leftTitle(*page), "全本下载");
         tapMiddleOf(*page->sectionHeader()->leftBuyBtn());
         EXPECT_TRUE(runUntil([&] { return page->sectionHeader()->goneFromStore(); })) << failureContext();
         settle();
         EXPECT_EQ(page->hud() ? page->hud()->caption().utf8() : "", "这本书已从书城下架，无法下载");
         EXPECT_EQ(leftTitle(*page), "已下架");
         EXPECT_FALSE(page->sectionHeader()->leftBuyBtn()->isEnabled());
         const size_t fetched = store().requests().size();
         tapMiddleOf(*page->sectionHeader()->leftBuyBtn());
         advance(1);
         settle();
         EXPECT_EQ(store().requests().size(), fetched) << "nothing asked again";
         for (auto& m : told()) said.push_back(m);
         return said;
       },
       {kBought}},
      {"the buyer cancels, then buys", 20007,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         backend()->setNextPaymentOutcome(pf::store::PaymentOutcome::Cancelled);
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         EXPECT_EQ(charges(book), 0u);
         EXPECT_NE(leftTitle(*page), "全本下载");
         tapLeft(*page);
         for (auto& m : told()) said.push_back(m);
         return said;
       },
       {kFailed, kBought}},
      {"killed before the bookstore answered: confirmed at the next start", 20008,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kDrop, 0, false});
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         page = nullptr;
         store().clearFaults();
         kill();
         EXPECT_TRUE(runUntil([&] { return manager()->validationsUnsettled() == 0; }));
         settle();
         auto again = openPage(book);
         EXPECT_EQ(leftTitle(*again), "全本下载");
         return said;
       },
       {kConfirming}},
      {"killed while the bookstore held its answer", 20009,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kStall, 0, true});
         auto page = openPage(book);
         page->sectionHeader()->leftBuyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
         EXPECT_TRUE(runUntil([&] { return manager()->validationsRunning() == 1; }));
         // The application ends while the answer is held (so nothing waits
         // for that request); the held connection closes afterwards.
         page = nullptr;
         window()->setRootViewController(nullptr);
         restart(false);
         manager();
         store().clearFaults();
         EXPECT_TRUE(runUntil([&] { return manager()->validationsUnsettled() == 0; }));
         settle();
         return told();
       },
       {}},
      {"logged out: bought once, offered for download, held once the buyer logs in", 20010,
       [&](const std::string& buyer, int64_t book) {
         logOut();
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();  // the download offer is dismissed
         EXPECT_TRUE(runUntil([&] { return !page->hasPendingRequest(); }));
         settle();
         EXPECT_EQ(leftTitle(*page), "全本下载");
         EXPECT_FALSE(holds(buyer, book));
         loginAs(buyer);
         page->requestBookInfo();
         EXPECT_TRUE(runUntil([&] { return !page->hasPendingRequest(); }));
         settle();
         EXPECT_TRUE(download(*page, book)) << failureContext();
         return said;
       },
       {kBought}},
      {"a second account on the device: not offered the first one's book, buys its own", 20012,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         const std::string receipt = QVDownloadManager::receiptForBook(std::to_string(book)).value_or("");
         closePage();
         loginAs("other@example.com");
         EXPECT_FALSE(QVDownloadManager::receiptForBook(std::to_string(book)));
         auto other = openPage(book);
         EXPECT_NE(leftTitle(*other), "全本下载") << "the first account's receipt is not this one's";
         tapLeft(*other);
         for (auto& m : told()) said.push_back(m);
         EXPECT_TRUE(download(*other, book)) << failureContext();
         EXPECT_EQ(validate(std::to_string(book), receipt), std::to_string(kNoRight));
         return said;
       },
       {kBought, kBought}, 2, true},
      {"the payer logs out while the confirmation is pending and another account logs in", 20013,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kDrop, 0, false});
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         const size_t sent = validationsSent();
         closePage();
         logOut();
         store().clearFaults();
         advance(QVIapPayProcedures::kRetryFirstSeconds);
         settle();
         loginAs("other@example.com");
         pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
         advance(QVIapPayProcedures::kRetryMaxSeconds);
         settle();
         EXPECT_EQ(validationsSent(), sent) << "sent for nobody else";
         auto other = openPage(book);
         EXPECT_NE(leftTitle(*other), "全本下载");
         closePage();
         logOut();
         loginAs(buyer);
         pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
         EXPECT_TRUE(runUntil([&] { return manager()->validationsUnsettled() == 0; }));
         settle();
         auto again = openPage(book);
         EXPECT_EQ(leftTitle(*again), "全本下载");
         return said;
       },
       {kConfirming}},
      {"no descriptor free while the receipts are read: not charged again, nothing moved aside", 20014,
       [&](const std::string& buyer, int64_t book) {
         loginAs(buyer);
         auto page = openPage(book);
         tapLeft(*page);
         auto said = told();
         {
           iap_testing::NoFreeDescriptors exhausted;
           EXPECT_TRUE(exhausted.active());
           page->buyFullBook();
         }
         EXPECT_TRUE(runUntil([&] { return !alerts().empty(); }));
         settle();
         for (auto& m : told()) said.push_back(m);
         EXPECT_TRUE(QVDownloadManager::receiptForBook(std::to_string(book)));
         EXPECT_EQ(leftTitle(*page), "全本下载");
         return said;
       },
       {kBought, kTryLater}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart(true);
    store().clearFaults();
    const std::string buyer = "buyer" + std::to_string(++n) + "@example.com";
    EXPECT_EQ(c.run(buyer, c.book), c.toldExpected);
    closePage();
    EXPECT_EQ(charges(c.book), c.charges);
    EXPECT_TRUE(holds(buyer, c.book));
    EXPECT_EQ(holds("other@example.com", c.book), c.otherHolds);
    EXPECT_EQ(manager()->validationsUnsettled(), 0u);
  }
}

// The cart sells several books: a confirmation that comes after another
// book was tapped goes to the book it belongs to.
TEST_F(PurchaseTableTest, TheCartAppliesEachOutcomeToItsOwnBook) {
  registerStoreClasses();
  loginAs("cart@example.com");
  const int64_t first = 20002, second = 20003;
  for (const int64_t book : {first, second}) {
    auto page = openPage(book);
    ASSERT_TRUE(page);
    page->addBookToShoppingCar(pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom).get());
    closePage();
  }
  auto cart = pf::cast<QVShoppingCarViewController>(
      QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController"));
  ASSERT_TRUE(cart);
  window()->setRootViewController(pf::ui::NavigationController::withRoot(cart));
  ASSERT_TRUE(runUntil([&] { return !cart->shopCarRequest(); })) << failureContext();
  settle();
  ASSERT_EQ(cart->shopCarArray().size(), 2u);
  auto rowOf = [&](int64_t book) -> pf::Ref<QVShoppingCarTableViewCell> {
    cart->tableView()->layoutIfNeeded();
    for (int64_t i = 0; i < int64_t(cart->shopCarArray().size()); ++i) {
      if (QVHTTPClient::parameterText(cart->shopCarArray()[size_t(i)]->productId_) != std::to_string(book)) continue;
      return pf::cast<QVShoppingCarTableViewCell>(
          cart->tableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(i, 0)));
    }
    return nullptr;
  };
  // The first book's confirmation is held; the second is bought meanwhile.
  store().setFault("validatePay", Fault{Fault::Kind::kDelay, 3600, true});
  ASSERT_TRUE(rowOf(first));
  rowOf(first)->buyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_TRUE(runUntil([&] { return manager()->validationsRunning() == 1; }));
  ASSERT_TRUE(rowOf(second));
  rowOf(second)->buyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  // Nothing settles while the first confirmation is held: the alert is
  // read and closed as it stands.
  ASSERT_TRUE(runUntil([&] { return !alerts().empty(); })) << failureContext();
  std::vector<std::string> said = {alerts().front().message.utf8()};
  ASSERT_TRUE(tapAlertButton(int64_t{0}));
  advance(1);  // the alert fades
  EXPECT_EQ(manager()->validationsRunning(), 1u);
  EXPECT_FALSE(rowOf(second)) << "the second book, paid, leaves the cart";
  EXPECT_TRUE(rowOf(first)) << "the first is not confirmed yet";
  store().clearFaults();  // the held confirmation goes out now
  ASSERT_TRUE(runUntil([&] { return manager()->validationsUnsettled() == 0 && !alerts().empty(); }));
  settle();
  for (auto& m : told()) said.push_back(m);
  EXPECT_EQ(said, (std::vector<std::string>{"您可在书架-已购中完成下载后开始阅读", "您可在书架-已购中完成下载后开始阅读"}))
      << said.size();
  EXPECT_TRUE(cart->shopCarArray().empty()) << "each confirmation took its own book out";
  EXPECT_TRUE(QVUtility::getCartBooks().get(std::to_string(first)).isNil());
  EXPECT_EQ(charges(first), 1u);
  EXPECT_EQ(charges(second), 1u);
  EXPECT_TRUE(holds("cart@example.com", first));
  EXPECT_TRUE(holds("cart@example.com", second));
}

// Every other screen that sells, over the bookstore and the device's store:
// the reading screen at the sample's end, the cloud shelf's borrowed row,
// the shelf's and the group's dialog of a borrowed book whose period ran
// out, and the cart. Each is shown as the application shows it and bought
// from by the buyer's taps.
class SellingScreensTest : public PurchaseTableTest {
 protected:
  void SetUp() override {
    PurchaseTableTest::SetUp();
    registerStoreClasses();
    registerBookshelfClasses();
    registerCloudClasses();
    cloud_test::openCloudDatabase();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    QVReaderViewController::registerReaderOpener();
    markReaderTipsSeen();
    // The shelf's newcomer guides were seen: they would lie over the shelf.
    QVBSUserDefaults::setHasShowBookShelfNewcomerGuide();
  }
  void TearDown() override {
    closeScreens();
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    PurchaseTableTest::TearDown();
  }

  // A screen that sells, and how the buyer meets it.
  struct Route {
    const char* name;
    // Shows the screen offering `book` to the logged-in account.
    std::function<void(int64_t book)> show;
    // The buyer's taps up to the one that starts the purchase of the book
    // shown (opening a dialog, say); false when the screen offered no way.
    std::function<bool(int64_t book)> approach;
    // The press that starts the purchase: a finger's tap, or (`finger`
    // false) the action its control sends, for when no gesture can be
    // followed.
    std::function<bool(int64_t book, bool finger)> press;
    // What the screen says once the bookstore confirmed the purchase.
    std::string paid;

    bool tapBuy(int64_t book) const { return approach(book) && press(book, true); }
  };

  // Presses the button as the route asks.
  bool pressButton(pf::ui::Control& button, bool finger) {
    if (finger) {
      tapMiddleOf(button);
    } else {
      button.sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    }
    return true;
  }

  pf::Ref<QVReaderViewController> openReader() const {
    for (const auto& controller : presentedChain()) {
      if (auto reader = pf::cast<QVReaderViewController>(controller)) return reader;
    }
    return nullptr;
  }
  void closeScreens() {
    if (auto reader = openReader(); reader && !reader->isClosed()) reader->close();
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    settle(120);
    if (auto root = pf::cast<pf::ui::ViewController>(window()->rootViewController());
        root && root->presentedViewController()) {
      root->dismissViewControllerAnimated_completion(false, nullptr);
      settle();
    }
    auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
    container->cancelBuyBookListRequest();
    container->cancelBorrowBookListRequest();
    if (shelf_ && shelf_->expandGroupController()) {
      while (!alerts().empty() && tapAlertButton(int64_t{0})) advance(1);
      tap({160, 100});  // outside the opened group: it closes
      advance(0.5);
    }
    closePage();
    shelf_ = nullptr;
    cart_ = nullptr;
    cloud_ = nullptr;
  }
  // Waits for the screen to tell something of the purchase.
  bool toldSomething() {
    const bool said = runUntil([&] { return !alerts().empty(); });
    settle();
    return said;
  }
  Account account(const std::string& userName) {
    auto found = store().database().accountNamed(userName);
    EXPECT_TRUE(found) << userName;
    return found ? *found : Account{};
  }
  bool bought(const std::string& userName, int64_t productId) {
    const auto found = store().database().accountNamed(userName);
    const auto right = found ? store().database().right(found->id, productId, nowSeconds()) : std::nullopt;
    return right && right->kind == RightKind::kBought;
  }

  // -- The shelf and the group: a borrowed copy downloaded whole, its period
  // over, as the detail's borrowing leaves it once the days have passed.
  void shelveExpired(int64_t productId, std::optional<std::string> groupName) {
    grant(account(buyer_), productId, RightKind::kBorrowed);
    auto db = QVDatabaseManager::defaultManager();
    int64_t groupId = 0;
    if (groupName) {
      auto group = pf::make<QVEBookGroup>();
      group->setName(*groupName);
      // Made now, as the shelf makes a group.
      const auto now = int64_t(pf::Date::now().timeIntervalSince1970());
      group->setCTime(now);
      group->setLastOperaTime(now);
      ASSERT_TRUE(db->insertModelWithWithObject(group, &groupId));
    }
    auto book = QVEBook::buildEbook();
    book->setBookId(pf::String(std::to_string(productId)));
    book->setName(pf::String(std::to_string(productId)));
    if (groupName) book->setGroupId(static_cast<int>(groupId));
    book->setType(2);
    book->setDownloadState(QVEBook::kDownloadDone);
    book->setDownloadProgress(1);
    book->setBorrowCreateTime(0);
    book->setBorrowDuration(60);
    ASSERT_TRUE(db->insertModelWithWithObject(book));
  }
  void showShelf() {
    shelf_ = pf::cast<QVBSViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVBSViewController"));
    ASSERT_TRUE(shelf_);
    window()->setRootViewController(pf::ui::NavigationController::withRoot(shelf_));
    shelf_->refreshBookShelf();
    advance(0.5);
    settle();
  }
  // The place of the book (or of the group named `group`) among the items.
  static int64_t itemOf(const std::vector<pf::Ref<QVBSBook>>& items, int64_t productId,
                        const std::string& group = "") {
    for (size_t i = 0; i < items.size(); ++i) {
      const auto& item = items[i];
      if (group.empty() ? item->eBook() && item->eBook()->bookId().utf8() == std::to_string(productId)
                        : item->isGrouped() && item->groupName().value_or(pf::String()).utf8() == group) {
        return int64_t(i);
      }
    }
    return -1;
  }
  static std::string groupFor(int64_t productId) { return "借组" + std::to_string(productId); }
  // The item's cell, scrolled to as a reader would.
  static pf::Ref<pf::ui::CollectionViewCell> scrollTo(pf::ui::CollectionView& collection, int64_t index) {
    if (index < 0) return nullptr;
    const auto path = pf::ui::IndexPath::forItem_inSection(index, 0);
    collection.layoutIfNeeded();
    collection.scrollToItemAtIndexPath_atScrollPosition_animated(
        path, pf::ui::CollectionViewScrollPosition::CenteredVertically, false);
    collection.layoutIfNeeded();
    return collection.cellForItemAtIndexPath(path);
  }
  // Taps the item: the dialog of the expired borrowing.
  bool tapItem(pf::ui::CollectionView& collection, int64_t index) {
    auto cell = scrollTo(collection, index);
    if (!cell) return false;
    const pf::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
    tap({f.minX() + f.width() / 2, f.minY() + 60});
    advance(0.5);
    return !alerts().empty();
  }
  // The dialog's "买了吧".
  bool pressBuyInDialog(bool finger) {
    bool pressed = false;
    if (finger) {
      pressed = tapAlertButton(pf::String("买了吧"));
    } else if (auto prompts = pf::ui::ModalPrompt::queue(); !prompts.empty()) {
      for (const auto& button : prompts.front()->buttons()) {
        if (button->currentTitle() != pf::String("买了吧")) continue;
        prompts.front()->buttonTapped(button.get());
        pressed = true;
      }
    }
    advance(0.5);  // the dialog fades; what it asked for starts
    return pressed;
  }
  pf::Ref<QVBSExpandGroupController> openGroupOf(int64_t productId) {
    shelf_->refreshBookShelf();
    advance(0.5);
    auto cell = scrollTo(*shelf_->collectionView(), itemOf(shelf_->booksArray(), productId, groupFor(productId)));
    if (!cell) return nullptr;
    tapMiddleOf(*cell);
    advance(0.5);
    return shelf_->expandGroupController();
  }

  // -- The cloud shelf: its borrowed list, from the personal tab.
  void showCloud(int64_t productId) {
    grant(account(buyer_), productId, RightKind::kBorrowed);
    auto navigation = pf::ui::NavigationController::withRoot(pf::make<pf::ui::ViewController>());
    window()->setRootViewController(navigation);
    cloud_ = pf::cast<QVBSCloudViewController>(QVNavigation::cloudControllerWithType_From(1, 1));
    ASSERT_TRUE(cloud_);
    navigation->pushViewController_animated(cloud_, false);
    window()->layoutIfNeeded();
    ASSERT_TRUE(runUntil([&] { return cloudRowOf(productId) >= 0; })) << failureContext();
    settle();
  }
  int cloudRowOf(int64_t productId) {
    auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
    for (int row = 0; row < container->numberOfCloudBooksWithType(1); ++row) {
      if (container->cloudBookAtIndex_bookType(row, 1)->bookID().utf8() == std::to_string(productId)) return row;
    }
    return -1;
  }
  bool pressCloudBuy(int64_t productId, bool finger) {
    const int row = cloudRowOf(productId);
    if (row < 0) return false;
    auto table = cloud_->borrowBookListView();
    table->layoutIfNeeded();
    auto cell = pf::cast<QVBSTableViewCell>(table->cellForRowAtIndexPath({0, row}));
    return cell && pressButton(*cell->buyButton(), finger);
  }

  // -- The cart, the book put in it from its detail page.
  void showCart(int64_t productId) {
    auto page = openPage(productId);
    ASSERT_TRUE(page);
    page->addBookToShoppingCar(pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom).get());
    closePage();
    cart_ = pf::cast<QVShoppingCarViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController"));
    ASSERT_TRUE(cart_);
    window()->setRootViewController(pf::ui::NavigationController::withRoot(cart_));
    ASSERT_TRUE(runUntil([&] { return !cart_->shopCarRequest(); })) << failureContext();
    settle();
  }
  bool pressCartBuy(int64_t productId, bool finger) {
    cart_->tableView()->layoutIfNeeded();
    for (int64_t i = 0; i < int64_t(cart_->shopCarArray().size()); ++i) {
      if (QVHTTPClient::parameterText(cart_->shopCarArray()[size_t(i)]->productId_) != std::to_string(productId)) {
        continue;
      }
      auto cell = pf::cast<QVShoppingCarTableViewCell>(
          cart_->tableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(i, 0)));
      return cell && pressButton(*cell->buyBtn(), finger);
    }
    return false;
  }

  // -- The reading screen: the sample taken from the detail page, opened by
  // its 试读, read to its end.
  void showSample(int64_t productId) {
    auto page = openPage(productId);
    ASSERT_TRUE(page);
    tapMiddleOf(*page->sectionHeader()->rightBtn());  // 免费试读
    ASSERT_TRUE(runUntil([&] {
      auto book = QVNavigation::eBookFromBookShelfWithProductId(std::to_string(productId));
      return book && book->downloadState() == QVEBook::kDownloadDone;
    })) << failureContext();
    settle();
    ASSERT_EQ(page->sectionHeader()->rightBtn()->titleForState(pf::ui::ControlStateNormal).utf8(), "试读");
    tapMiddleOf(*page->sectionHeader()->rightBtn());
    advance(1);  // the opening waits for the tap to be drawn, then the screen slides in
    ASSERT_TRUE(runUntil([&] { return openReader() != nullptr; })) << failureContext();
    QVRenderOperation::waitForPendingAdditions();
    ASSERT_TRUE(settle(120));
  }
  // Turns the pages until the sample's last one has gone by.
  void turnToTheSamplesEnd() {
    auto reader = openReader();
    ASSERT_TRUE(reader);
    auto content = reader->contentViewController();
    for (int turns = 0; turns < 400 && !content->isCurrentEndingPageView(); ++turns) {
      content->scrollToNextPage(false);
      QVRenderOperation::waitForPendingAdditions();
      settle();
    }
    ASSERT_TRUE(content->isCurrentEndingPageView());
  }
  bool pressBuyAtTheSamplesEnd(bool finger) {
    auto ending = findView([](const pf::ui::View& v) { return dynamic_cast<const QVTrialEndingPageView*>(&v); });
    auto trial = pf::cast<QVTrialEndingPageView>(ending);
    return trial && pressButton(*trial->buyButton(), finger);
  }

  std::vector<Route> routes() {
    const auto nothing = [](int64_t) { return true; };
    return {
        {"the reading screen, at the sample's end",
         [&](int64_t book) {
           showSample(book);
           turnToTheSamplesEnd();
         },
         nothing, [&](int64_t, bool finger) { return pressBuyAtTheSamplesEnd(finger); }, "是否现在下载到书架"},
        {"the cloud shelf's borrowed row", [&](int64_t book) { showCloud(book); }, nothing,
         [&](int64_t book, bool finger) { return pressCloudBuy(book, finger); },
         QVBSCloudViewController::kBoughtMessage},
        {"the shelf's dialog of an expired borrowing",
         [&](int64_t book) {
           shelveExpired(book, std::nullopt);
           QVGlobal::setBookshelfSortedMode(0);  // the books, not their groups
           showShelf();
         },
         [&](int64_t book) { return tapItem(*shelf_->collectionView(), itemOf(shelf_->booksArray(), book)); },
         [&](int64_t, bool finger) { return pressBuyInDialog(finger); }, QVBSViewController::kPaidMessage},
        {"the group's dialog of an expired borrowing",
         [&](int64_t book) {
           shelveExpired(book, groupFor(book));
           QVGlobal::setBookshelfSortedMode(1);  // by groups
           showShelf();
           EXPECT_TRUE(openGroupOf(book));
         },
         [&](int64_t book) {
           auto group = shelf_->expandGroupController();
           return group && tapItem(*group->collectionView(), itemOf(group->booksArray(), book));
         },
         [&](int64_t, bool finger) { return pressBuyInDialog(finger); }, QVBSExpandGroupController::kPaidMessage},
        {"the cart", [&](int64_t book) { showCart(book); }, nothing,
         [&](int64_t book, bool finger) { return pressCartBuy(book, finger); }, "您可在书架-已购中完成下载后开始阅读"},
    };
  }

  // The next book sold in-app from `*next` on.
  int64_t nextPricedBook(int64_t* next) {
    for (;; ++*next) {
      const Book* book = store().catalog().book(*next);
      if (book && !book->free && book->record.value("iosPrice", int64_t{0}) > 0) return (*next)++;
    }
  }

  std::string buyer_;  // the account the screens are shown to
  pf::Ref<QVBSViewController> shelf_;
  pf::Ref<QVShoppingCarViewController> cart_;
  pf::Ref<QVBSCloudViewController> cloud_;
};

// Route by fault: whatever the screen, the store account is charged once,
// the buyer's account holds the book and no other does, and the screen said
// what was true.
TEST_F(SellingScreensTest, EveryScreenChargesOnceTellsTheTruthAndTheBuyerHoldsTheBook) {
  struct FaultCase {
    const char* what;
    // Runs the fault on `route` as `buyer`; what the screens told, in order.
    std::function<std::vector<std::string>(const Route& route, const std::string& buyer, int64_t book)> run;
    // What was told, `paid` standing for the screen's own words.
    std::vector<std::string> toldExpected;
  };
  const std::string paid = "<paid>";
  int64_t next = 20040;
  const FaultCase faults[] = {
      {"confirmed at once",
       [&](const Route& route, const std::string& buyer, int64_t book) {
         loginAs(buyer);
         route.show(book);
         EXPECT_TRUE(route.tapBuy(book));
         EXPECT_TRUE(toldSomething()) << failureContext();
         return told();
       },
       {paid}},
      {"the payer logs out while the confirmation is pending and another account logs in",
       [&](const Route& route, const std::string& buyer, int64_t book) {
         loginAs(buyer);
         store().setFault("validatePay", Fault{Fault::Kind::kDrop, 0, false});
         route.show(book);
         EXPECT_TRUE(route.tapBuy(book));
         EXPECT_TRUE(toldSomething()) << failureContext();
         auto said = told();
         const size_t sent = validationsSent();
         closeScreens();
         logOut();
         store().clearFaults();
         advance(QVIapPayProcedures::kRetryFirstSeconds);
         settle();
         loginAs("other@example.com");
         pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
         advance(QVIapPayProcedures::kRetryMaxSeconds);
         settle();
         EXPECT_EQ(validationsSent(), sent) << "sent for nobody else";
         EXPECT_FALSE(QVDownloadManager::receiptForBook(std::to_string(book)));
         logOut();
         loginAs(buyer);
         pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
         EXPECT_TRUE(runUntil([&] { return manager()->validationsUnsettled() == 0; }));
         settle();
         for (auto& m : told()) said.push_back(m);
         return said;
       },
       {kConfirming}},
      {"the receipt replayed with no account and with another",
       [&](const Route& route, const std::string& buyer, int64_t book) {
         loginAs(buyer);
         route.show(book);
         EXPECT_TRUE(route.tapBuy(book));
         EXPECT_TRUE(toldSomething()) << failureContext();
         auto said = told();
         const std::string receipt = QVDownloadManager::receiptForBook(std::to_string(book)).value_or("");
         EXPECT_FALSE(receipt.empty());
         closeScreens();
         logOut();
         EXPECT_EQ(validate(std::to_string(book), receipt), std::to_string(kNotLoggedIn));
         EXPECT_EQ(fileByReceipt(receipt), std::to_string(kNotLoggedIn));
         loginAs("other@example.com");
         EXPECT_EQ(validate(std::to_string(book), receipt), std::to_string(kNoRight));
         EXPECT_EQ(fileByReceipt(receipt), std::to_string(kNoRight));
         return said;
       },
       {paid}},
      {"no descriptor free while the receipts are read: nothing charged, then bought once",
       [&](const Route& route, const std::string& buyer, int64_t book) {
         loginAs(buyer);
         // An earlier purchase: the account has a receipts file to read.
         const int64_t earlier = nextPricedBook(&next);
         buyThroughRouter(std::to_string(earlier));
         const std::string kept = receiptsFile().get(std::to_string(earlier)).stringValue().utf8();
         EXPECT_FALSE(kept.empty());
         auto receiptFiles = [] {
           std::vector<std::string> names;
           for (const auto& name : pf::FileManager::contentsOfDirectory(QVSandbox::libraryPath()).value_or(
                    std::vector<std::string>{})) {
             if (name.rfind("IAP", 0) == 0) names.push_back(name);
           }
           std::sort(names.begin(), names.end());
           return names;
         };
         const auto files = receiptFiles();
         route.show(book);
         EXPECT_TRUE(route.approach(book));
         {
           // The press itself: no gesture is followed while no descriptor
           // is free (the sanitizers cannot check a call then).
           iap_testing::NoFreeDescriptors exhausted;
           EXPECT_TRUE(exhausted.active());
           EXPECT_TRUE(route.press(book, false));
         }
         EXPECT_TRUE(toldSomething()) << failureContext();
         auto said = told();
         EXPECT_EQ(charges(book), 0u);
         EXPECT_EQ(receiptsFile().get(std::to_string(earlier)).stringValue().utf8(), kept);
         EXPECT_EQ(receiptFiles(), files) << "nothing moved aside";
         EXPECT_TRUE(route.tapBuy(book));
         EXPECT_TRUE(toldSomething()) << failureContext();
         for (auto& m : told()) said.push_back(m);
         return said;
       },
       {kTryLater, paid}},
  };
  int n = 0;
  for (const auto& route : routes()) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(route.name) + ": " + fault.what);
      restart(true);
      store().clearFaults();
      const std::string buyer = "screens" + std::to_string(++n) + "@example.com";
      buyer_ = buyer;
      const int64_t book = nextPricedBook(&next);
      auto expected = fault.toldExpected;
      for (auto& m : expected) {
        if (m == paid) m = route.paid;
      }
      EXPECT_EQ(fault.run(route, buyer, book), expected);
      closeScreens();
      EXPECT_EQ(charges(book), 1u);
      EXPECT_TRUE(bought(buyer, book));
      EXPECT_FALSE(bought("other@example.com", book));
      EXPECT_EQ(manager()->validationsUnsettled(), 0u);
      logOut();
    }
  }
}

}  // namespace table

}  // namespace
}  // namespace bookstore
