// The purchase manager over the device's local store, with the server's
// answers scripted: how each way a purchase can end reaches the requester,
// the receipts file and the store's queue, and how restores hand back their
// receipts.
#include "store/purchase/qv_iap_pay_procedures.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/services/qv_stand_in.h"
#include "foundation/qv_version_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/store/local_store_backend.h"
#include "platform/system/file_manager.h"
#include "platform/testing/ui_test.h"
#include "service/qv_download_manager.h"
#include "service/qv_http_client.h"
#include "app/screens/qv_navigation.h"
#include "store/purchase/iap_test_support.h"
#include "store/purchase/qv_purchase_prompt_alert.h"

namespace {

using pf::testing::FailKind;
using pf::store::PaymentOutcome;

class IapPayProceduresTest : public iap_testing::IapTest {};

const char* const kConfirming = purchaseOutcomeMessage(QVPurchaseOutcome::kConfirming);

// Hears the outcomes themselves rather than their YES and NO.
class OutcomeRequester : public pf::Object, public QVIAPPayDelegate {
 public:
  std::string className() const override { return "OutcomeRequester"; }
  void purchaseEnded(QVPurchaseOutcome outcome) override { outcomes.push_back(outcome); }
  std::vector<QVPurchaseOutcome> outcomes;
};

TEST_F(IapPayProceduresTest, TheBookIsAskedForByItsStoreIdentifierAndGoesBackToItsProductId) {
  EXPECT_EQ(QVIapPayProcedures::productIdentifierForBook("12345", true), "iPhone_ebook_12345_002");
  EXPECT_EQ(QVIapPayProcedures::productIdentifierForBook("12345", false), "iPhone_ebook_12345_001");
  EXPECT_EQ(QVIapPayProcedures::bookIdOfProductIdentifier("iPhone_ebook_12345_002"), "12345");
  EXPECT_EQ(QVIapPayProcedures::bookIdOfProductIdentifier("iPhone_ebook"), std::nullopt);
  EXPECT_EQ(QVIapPayProcedures::bookIdOfProductIdentifier("iPhone_ebook_"), std::nullopt);
  const std::pair<int, const char*> refers[] = {{0, "shelfBorrow"}, {1, "bookCity"},    {2, "bookCity"},
                                                {3, "shelfBorrow"}, {4, "shelfBorrow"}, {5, "readerBorrow"},
                                                {6, "shelfSteal"},  {7, "readerTryRead"}, {24, ""}, {-1, ""}};
  for (const auto& [from, refer] : refers) EXPECT_EQ(QVIapPayProcedures::referTypeForFrom(from), refer) << from;
}

TEST_F(IapPayProceduresTest, ValidationSendsTheSixteenFieldsInOrder) {
  replyValidated("10002");
  buy("10002", 7);
  ASSERT_EQ(requestsWithAction("validatePay").size(), 1u);
  const auto request = requestsWithAction("validatePay").front();
  std::vector<std::string> names;
  for (const auto& [name, value] : request.form) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"action", "productId", "receiptData", "orderSource", "returnType",
                                             "token", "permanentId", "macAddr", "resolution", "clientOs",
                                             "deviceType", "deviceSerialNo", "channelId", "clientVersionNo",
                                             "serverVersionNo", "activityId"}));
  EXPECT_EQ(request.formValue("productId"), "10002");
  EXPECT_EQ(request.formValue("receiptData"), receiptsFile().get("10002").stringValue().utf8());
  EXPECT_EQ(request.formValue("token"), "tok-1");
  EXPECT_EQ(request.formValue("resolution"), "640 * 1136");
  EXPECT_EQ(request.formValue("deviceType"), "iphoneiap");
  EXPECT_EQ(request.formValue("orderSource"), "101");
  // The click record of the purchase.
  EXPECT_TRUE(clickRecordsHold(R"("action":"iapAppendCart")"));
  EXPECT_TRUE(clickRecordsHold(R"("referType":"readerTryRead")"));
  expectNoSecretInLogs({"tok-1"});
}

// Every way a purchase ends, as the requester, the receipts file, the
// store's queue and the server see it.
TEST_F(IapPayProceduresTest, EachOutcomeReachesTheRequesterOnce) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> heard;
    size_t validations;  // requests to the server
    bool stored;         // the receipt is in the file
    size_t unfinished;   // transactions the store still holds
    const char* told = nullptr;  // the outcome's alert, for paid money not confirmed
  };
  const std::vector<std::string> yes = {"processViewStyle YES", "setControllerBadgeValue"};
  const std::vector<std::string> no = {"processViewStyle NO"};
  const Case cases[] = {
      {"validated", [&] { replyValidated("10002"); }, yes, 1, true, 0},
      {"status not an object, data present", [&] { replyJSONText("validatePay", R"({"status":"ok","data":{}})"); },
       yes, 1, true, 0},
      {"cancelled", [&] { backend()->setNextPaymentOutcome(PaymentOutcome::Cancelled); }, no, 0, false, 0},
      {"failed", [&] { backend()->setNextPaymentOutcome(PaymentOutcome::Failed); }, no, 0, false, 0},
      {"product missing", [&] { backend()->setProductMissing("iPhone_ebook_10002_001", true); }, no, 0, false, 0},
      {"product request failing", [&] { backend()->setRequestsFail(true); }, no, 0, false, 0},
      // Paid all the same: the receipt stays for the App Store sync.
      {"refused with a code", [&] { replyJSONText("validatePay", R"({"status":{"code":1006,"message":"x"}})"); },
       {}, 1, true, 0, purchaseOutcomeMessage(QVPurchaseOutcome::kRefused)},
      // No answer the server stands by: the purchase stays with the store
      // and is validated again (later in the session, and at the next
      // start); its receipt is kept meanwhile.
      {"code 0 without data", [&] { replyJSONText("validatePay", R"({"status":{"code":0}})"); }, {}, 1, true, 1,
       kConfirming},
      {"no status", [&] { replyJSONText("validatePay", R"({"data":{}})"); }, {}, 1, true, 1, kConfirming},
      {"HTTP 500", [&] { failWith("validatePay", FailKind::ServerError); }, {}, 1, true, 1, kConfirming},
      // A server error's envelope is no verdict on the receipt.
      {"HTTP 500 with an error code",
       [&] { replyJSONText("validatePay", R"({"status":{"code":1006,"message":"x"}})", 500); }, {}, 1, true, 1,
       kConfirming},
      {"not JSON", [&] { failWith("validatePay", FailKind::MalformedJSON); }, {}, 1, true, 1, kConfirming},
      {"connection dropped", [&] { failWith("validatePay", FailKind::ConnectionDropped); }, {}, 1, true, 1,
       kConfirming},
      {"time-out",
       [&] {
         manager()->setValidationTimeOutSeconds(0.5);
         failWith("validatePay", FailKind::Timeout);
       },
       {}, 1, true, 1, kConfirming},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart(true);
    const size_t before = requestsWithAction("validatePay").size();
    c.arrange();
    auto requester = makeRequester();
    const size_t shown = alerts().size();
    buy("10002", 7, requester);
    EXPECT_EQ(requester->heard, c.heard);
    // A screen that listens only to YES and NO is never told paid money failed.
    if (c.told) {
      ASSERT_EQ(alerts().size(), shown + 1);
      EXPECT_EQ(alerts().back().message.utf8(), c.told);
    }
    EXPECT_EQ(requestsWithAction("validatePay").size() - before, c.validations);
    EXPECT_EQ(!receiptsFile().get("10002").isNil(), c.stored);
    EXPECT_EQ(manager()->queue()->transactions().size(), c.unfinished);
    EXPECT_EQ(manager()->validationsRunning(), 0u);
    EXPECT_EQ(analyticsEvents(), c.heard == yes ? 1u : 0u);
  }
}

TEST_F(IapPayProceduresTest, PaymentsSwitchedOffShowTheAlertAndStillEndTheOverlay) {
  backend()->setPaymentsAllowed(false);
  auto requester = makeRequester();
  buy("10002", 24, requester);
  EXPECT_EQ(requester->heard, std::vector<std::string>{"processViewStyle NO"});
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].title, pf::String("提示"));
  EXPECT_EQ(alerts()[0].message, pf::String("您没允许应用程序内购买"));
  EXPECT_EQ(alerts()[0].buttons, std::vector<pf::String>{"关闭"});
  EXPECT_TRUE(requestsWithAction("validatePay").empty());
  EXPECT_TRUE(clickRecordsHold(R"("referType":"")"));
}

// The desktop's prompt: the book's title and price, and the person's answer.
TEST_F(IapPayProceduresTest, ThePromptInTheWindowShowsTitleAndPriceAndItsButtonsDecide) {
  backend()->setPurchasePrompt(pf::make<QVPurchasePromptAlert>());
  replyValidated("10002");
  auto requester = makeRequester();
  buy("10002", 7, requester);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].title, pf::String("孟子"));
  EXPECT_EQ(alerts()[0].message, pf::String("¥3.00"));
  EXPECT_EQ(alerts()[0].buttons, (std::vector<pf::String>{"取消", "购买"}));
  EXPECT_TRUE(requester->heard.empty()) << "nothing is decided while the person is asked";
  ASSERT_TRUE(tapAlertButton("取消"));
  settle();
  advance(1);
  EXPECT_EQ(requester->heard, std::vector<std::string>{"processViewStyle NO"});
  buy("10002", 7, requester);
  ASSERT_TRUE(tapAlertButton("购买"));
  settle();
  advance(1);
  EXPECT_EQ(requester->heard,
            (std::vector<std::string>{"processViewStyle NO", "processViewStyle YES", "setControllerBadgeValue"}));
  EXPECT_EQ(requestsWithAction("validatePay").size(), 1u);
}

TEST_F(IapPayProceduresTest, AnIdentifierOfTwoPartsIsLetGoWithoutARequest) {
  // A store that sells a product of that name.
  useCatalog(R"([{"identifier": "iPhone_ebook", "title": "t", "description": "d", "price": 1},
                 {"identifier": "iPhone_ebook_10002_001", "title": "孟子", "description": "d", "price": 3}])");
  replyValidated("10002");
  auto requester = makeRequester();
  buy("10002", 7, requester);  // the requester of record
  requester->heard.clear();
  const size_t validations = requestsWithAction("validatePay").size();
  manager()->queue()->addPayment(pf::store::Payment::paymentWithProductIdentifier("iPhone_ebook"));
  settle();
  EXPECT_EQ(requester->heard, std::vector<std::string>{"processViewStyle NO"});
  EXPECT_EQ(requestsWithAction("validatePay").size(), validations);
  EXPECT_TRUE(manager()->queue()->transactions().empty());
  EXPECT_TRUE(logsContain("names no book"));
}

TEST_F(IapPayProceduresTest, ReceiptsFileIsCreatedReplacedByAPurchaseAndKeptAsideWhenDamaged) {
  // Missing: made with the entry.
  replyValidated("10002");
  buy("10002", 7);
  const pf::Value first = receiptsFile().get("10002");
  ASSERT_FALSE(first.stringValue().isEmpty());
  // A validated purchase replaces the book's entry; other books stay. (A
  // book with an entry is not sold again, so the purchase is one the
  // server confirms only at the next start.)
  restart(true);
  failWith("validatePay", FailKind::ServerError);
  buy("10002", 7);
  ASSERT_TRUE(pf::plist::writeToFile(pf::Value(pf::Dictionary{{"10002", "older receipt"}, {"10001", "kept"}}),
                                     ownReceiptsPath()));
  replyValidated("10002");
  restart(false);
  manager();
  settle();
  EXPECT_NE(receiptsFile().get("10002").stringValue(), pf::String("older receipt"));
  EXPECT_FALSE(receiptsFile().get("10002").stringValue().isEmpty());
  EXPECT_EQ(receiptsFile().get("10001").stringValue(), pf::String("kept"));
  // Unreadable: kept aside, and a new file holds the new receipt.
  // Each damaged file under a name of its own: a second one does not
  // replace the first.
  const std::string own = pf::path::lastComponent(ownReceiptsPath());
  auto keptAside = [&] {
    size_t n = 0;
    for (const auto& name : pf::FileManager::contentsOfDirectory(QVSandbox::libraryPath()).value_or(
             std::vector<std::string>{})) {
      n += name != own && name.rfind(own, 0) == 0;
    }
    return n;
  };
  ASSERT_TRUE(pf::Data::fromString("<plist>not closed").writeToFile(ownReceiptsPath()));
  buy("10003", 7);
  EXPECT_FALSE(receiptsFile().get("10003").stringValue().isEmpty());
  EXPECT_EQ(keptAside(), 1u);
  ASSERT_TRUE(pf::Data::fromString("<plist>damaged again").writeToFile(ownReceiptsPath()));
  buy("10001", 7);
  EXPECT_FALSE(receiptsFile().get("10001").stringValue().isEmpty());
  EXPECT_EQ(keptAside(), 2u);
}

// A purchase whose validation was not answered comes back at the next start
// and is validated then; nobody asked for it any more, so nobody hears, and
// its receipt is kept. The server is asked again for the same transaction.
TEST_F(IapPayProceduresTest, APurchaseAQuitLeftUnfinishedIsValidatedAtTheNextStart) {
  failWith("validatePay", FailKind::ServerError);
  auto requester = makeRequester();
  buy("10002", 7, requester);
  ASSERT_TRUE(requester->heard.empty()) << "paid: not told it failed";
  ASSERT_EQ(manager()->queue()->transactions().size(), 1u);
  const std::string receipt = requestsWithAction("validatePay").front().formValue("receiptData").value_or("");

  replyValidated("10002");
  restart(false);  // the same account's store, a new run of the program
  manager();
  settle();
  ASSERT_EQ(requestsWithAction("validatePay").size(), 2u);
  EXPECT_EQ(requestsWithAction("validatePay").back().formValue("receiptData"), receipt);
  EXPECT_EQ(receiptsFile().get("10002").stringValue(), pf::String(receipt));
  EXPECT_TRUE(manager()->queue()->transactions().empty());
  EXPECT_TRUE(requester->heard.empty()) << "the old requester hears nothing more";
}

// An unanswered validation is sent again in the same run, each wait twice
// the one before (up to the longest), until the server answers; the book is
// never paid a second time meanwhile, and the requester hears the end.
TEST_F(IapPayProceduresTest, AnUnansweredValidationIsSentAgainBackingOffUntilAnswered) {
  failWith("validatePay", FailKind::ServerError);
  auto requester = pf::make<OutcomeRequester>();
  manager()->buyBookWithBookID_IAPPayDelegate_From("10002", requester, 7);
  settle();
  EXPECT_EQ(requester->outcomes, std::vector<QVPurchaseOutcome>{QVPurchaseOutcome::kConfirming});
  EXPECT_EQ(requestsWithAction("validatePay").size(), 1u);
  // Waits of 5, 10, 20 and 40 seconds: each attempt comes at its time, not before.
  double wait = QVIapPayProcedures::kRetryFirstSeconds;
  for (size_t sent = 2; sent <= 5; ++sent, wait *= 2) {
    advance(wait - 0.5);
    settle();
    EXPECT_EQ(requestsWithAction("validatePay").size(), sent - 1) << "not before " << wait << " s";
    advance(0.5);
    settle();
    EXPECT_EQ(requestsWithAction("validatePay").size(), sent);
  }
  // Bought again meanwhile: nothing is asked of the store.
  auto second = pf::make<OutcomeRequester>();
  manager()->buyBookWithBookID_IAPPayDelegate_From("10002", second, 7);
  settle();
  EXPECT_EQ(second->outcomes, std::vector<QVPurchaseOutcome>{QVPurchaseOutcome::kAlreadyPaid});
  EXPECT_EQ(manager()->queue()->transactions().size(), 1u);

  replyValidated("10002");
  advance(wait);
  settle();
  EXPECT_EQ(requestsWithAction("validatePay").size(), 6u);
  EXPECT_EQ(requester->outcomes,
            (std::vector<QVPurchaseOutcome>{QVPurchaseOutcome::kConfirming, QVPurchaseOutcome::kPaid}));
  EXPECT_TRUE(manager()->queue()->transactions().empty());
  EXPECT_EQ(manager()->validationsUnsettled(), 0u);
  advance(QVIapPayProcedures::kRetryMaxSeconds);
  settle();
  EXPECT_EQ(requestsWithAction("validatePay").size(), 6u) << "settled: never sent again";
}

// A purchase belongs to the account that paid it: while another account is
// logged in (or nobody), its validation waits unsent, across a restart, and
// the other account may buy the book for itself; its payer back, it goes
// with the payer's token and its receipt is the payer's.
TEST_F(IapPayProceduresTest, APendingPurchaseIsConfirmedForItsPayerOnly) {
  failWith("validatePay", FailKind::ConnectionDropped);
  auto requester = pf::make<OutcomeRequester>();
  manager()->buyBookWithBookID_IAPPayDelegate_From("10002", requester, 7);
  settle();
  ASSERT_EQ(requester->outcomes, std::vector<QVPurchaseOutcome>{QVPurchaseOutcome::kConfirming});
  ASSERT_EQ(requestsWithAction("validatePay").size(), 1u);

  logOutOfTheDevice();
  replyValidated("10002");
  advance(QVIapPayProcedures::kRetryFirstSeconds);
  settle();
  logIn("u-2", "tok-2");
  advance(QVIapPayProcedures::kRetryMaxSeconds);
  settle();
  EXPECT_EQ(requestsWithAction("validatePay").size(), 1u) << "never sent for another account, nor for nobody";
  EXPECT_EQ(manager()->validationsWaitingForPayer(), 1u);
  EXPECT_EQ(manager()->bookIsPaidOrPending("10002"), false) << "another account may buy it for itself";
  EXPECT_FALSE(QVDownloadManager::receiptForBook("10002")) << "nor is it offered the payer's receipt";
  EXPECT_FALSE(receiptsFileOf("u-1").get("10002").isNil());

  restart(false);  // a quit: the store reports the purchase again at the start
  manager();
  settle();
  EXPECT_EQ(requestsWithAction("validatePay").size(), 1u);
  EXPECT_EQ(manager()->validationsWaitingForPayer(), 1u);

  logIn("u-1", "tok-1");
  settle();
  ASSERT_EQ(requestsWithAction("validatePay").size(), 2u);
  EXPECT_EQ(requestsWithAction("validatePay").back().formValue("token"), "tok-1");
  EXPECT_EQ(manager()->validationsUnsettled(), 0u);
  EXPECT_TRUE(manager()->queue()->transactions().empty());
  EXPECT_FALSE(receiptsFileOf("u-1").get("10002").stringValue().isEmpty());
  EXPECT_TRUE(receiptsFileOf("u-2").get("10002").isNil());
  EXPECT_TRUE(receiptsFileOf("").get("10002").isNil());
  EXPECT_EQ(manager()->bookIsPaidOrPending("10002"), true);
}

// Bought with nobody logged in: validated without a token, which binds it
// to no account, and kept for nobody.
TEST_F(IapPayProceduresTest, APurchaseWithNobodyLoggedInIsSentWithoutAToken) {
  logOutOfTheDevice();
  QVGlobal::setToken(std::string("stale-token"));
  replyValidated("10002");
  auto requester = makeRequester();
  buy("10002", 7, requester);
  EXPECT_EQ(requester->heard, (std::vector<std::string>{"processViewStyle YES", "setControllerBadgeValue"}));
  ASSERT_EQ(requestsWithAction("validatePay").size(), 1u);
  EXPECT_EQ(requestsWithAction("validatePay").front().formValue("token"), "");
  EXPECT_FALSE(receiptsFileOf("").get("10002").stringValue().isEmpty());
}

// A shelf record made before the purchase (a sample read with nobody
// logged in) is the payer's once the bookstore confirmed the purchase.
TEST_F(IapPayProceduresTest, TheBooksShelfRecordBecomesThePayers) {
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  logOutOfTheDevice();
  auto sample = QVEBook::buildEbook();
  sample->setBookId(pf::String("10002"));
  sample->setType(0);
  ASSERT_TRUE(db->insertModelWithWithObject(sample));
  logIn("u-1", "tok-1");
  replyValidated("10002");
  buy("10002", 7);
  auto record = QVNavigation::eBookFromBookShelfWithProductId("10002");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->userId().utf8(), "u-1");
  EXPECT_EQ(record->user().utf8(), "reader u-1");
}

// With no descriptor free the receipts cannot be read: the file stays where
// it is with every receipt, and the book is not paid blind.
TEST_F(IapPayProceduresTest, ReceiptsThatCannotBeReadNowAreLeftAloneAndNothingIsCharged) {
  replyValidated("10002");
  buy("10002", 7);
  ASSERT_FALSE(receiptsFile().get("10002").isNil());
  auto charges = [&] {
    const auto bytes = pf::Data::contentsOfFile(backend()->ledgerPath());
    const auto ledger = bytes ? pf::jsonParse(bytes->view()) : std::nullopt;
    const pf::Dictionary* root = ledger ? ledger->dictionary() : nullptr;
    return root && root->get("purchases").array() ? root->get("purchases").array()->count() : size_t{0};
  };
  ASSERT_EQ(charges(), 1u);
  auto requester = makeRequester();
  std::optional<bool> paid;
  {
    iap_testing::NoFreeDescriptors exhausted;
    ASSERT_TRUE(exhausted.active());
    paid = manager()->bookIsPaidOrPending("10002");
    manager()->buyBookWithBookID_IAPPayDelegate_From("10002", requester, 7);
  }
  settle();
  EXPECT_EQ(paid, std::nullopt);
  EXPECT_EQ(requester->heard, std::vector<std::string>{"processViewStyle NO"});
  EXPECT_EQ(charges(), 1u);
  EXPECT_FALSE(receiptsFile().get("10002").isNil()) << "not moved aside";
  size_t files = 0;
  for (const auto& name : pf::FileManager::contentsOfDirectory(QVSandbox::libraryPath()).value_or(
           std::vector<std::string>{})) {
    files += name.rfind("IAP.", 0) == 0;
  }
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(manager()->bookIsPaidOrPending("10002"), true);
}

TEST_F(IapPayProceduresTest, ARequesterGoneBeforeTheAnswerHearsNothingAndTheReceiptIsKept) {
  replyValidated("10002");
  auto requester = makeRequester();
  manager()->buyBookWithBookID_IAPPayDelegate_From("10002", requester, 7);
  std::weak_ptr<iap_testing::Requester> gone = requester;
  requester.reset();
  settle();
  EXPECT_TRUE(gone.expired());
  EXPECT_FALSE(receiptsFile().get("10002").stringValue().isEmpty());
  EXPECT_TRUE(manager()->queue()->transactions().empty());
}

TEST_F(IapPayProceduresTest, RestoresHandBackTheReceiptsJoinedInOrder) {
  struct Case {
    const char* name;
    size_t bought;
    std::optional<size_t> failsAfter;
    bool toShelf;
    const char* call;  // the requester's call; the receipts handed over follow
    size_t handed;     // how many of the receipts bought, in purchase order
  };
  const Case cases[] = {
      {"none", 0, std::nullopt, true, "shelf", 0},
      {"three", 3, std::nullopt, true, "shelf", 3},
      {"three to the user", 3, std::nullopt, false, "user", 3},
      {"failure after two", 3, 2, true, "shelf", 2},
      {"failure before any", 3, 0, true, "restoreFailed", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart(true);
    const size_t validations = requestsWithAction("validatePay").size();
    const std::vector<std::string> ids = {"10001", "10002", "10003"};
    std::vector<std::string> receipts;
    for (size_t i = 0; i < c.bought; ++i) receipts.push_back(purchaseInStore("iPhone_ebook_" + ids[i] + "_001"));
    backend()->setRestoreFailsAfter(c.failsAfter);
    auto requester = makeRequester();
    if (c.toShelf) {
      manager()->getAppStoreBooksWithIAPPayDelegate(requester);
    } else {
      manager()->syncBookToUserWithIAPPayDelegate(requester);
    }
    settle();
    std::string expected = c.call;
    if (expected != "restoreFailed") {
      expected += " ";
      for (size_t i = 0; i < c.handed; ++i) expected += (i ? "@@@" : "") + receipts[i];
    }
    EXPECT_EQ(requester->heard, std::vector<std::string>{expected});
    EXPECT_EQ(requestsWithAction("validatePay").size(), validations) << "restored purchases are not validated";
  }
}

TEST_F(IapPayProceduresTest, ARestoreFillsMissingReceiptsAndNeverReplacesOne) {
  const std::string r1 = purchaseInStore("iPhone_ebook_10001_001");
  const std::string r2 = purchaseInStore("iPhone_ebook_10002_001");
  purchaseInStore("iPhone_ebook_10003_001");
  ASSERT_TRUE(pf::plist::writeToFile(pf::Value(pf::Dictionary{{"10001", ""}, {"10002", "validated earlier"}}),
                                     QVDownloadManager::receiptsFilePath()));
  auto requester = makeRequester();
  manager()->getAppStoreBooksWithIAPPayDelegate(requester);
  settle();
  // Paid by no account known to this device: kept for nobody.
  const pf::Dictionary kept = receiptsFileOf("");
  EXPECT_EQ(kept.get("10001").stringValue(), pf::String(r1));
  EXPECT_EQ(kept.get("10002").stringValue(), pf::String("validated earlier"));
  EXPECT_FALSE(kept.get("10003").stringValue().isEmpty());
  (void)r2;
}

TEST_F(IapPayProceduresTest, TheRouterReachesTheManagerOnceTheFolderIsRegistered) {
  registerStorePurchaseClasses();
  replyValidated("10002");
  auto requester = makeRequester();
  QVNavigation::IapBuyBookWithProductId_withDelegate_From("10002", requester, 7);
  settle();
  EXPECT_EQ(requester->heard, (std::vector<std::string>{"processViewStyle YES", "setControllerBadgeValue"}));
  EXPECT_TRUE(qvPurchaseService()->CanMakePay());
  backend()->setPaymentsAllowed(false);
  EXPECT_FALSE(qvPurchaseService()->CanMakePay());
}

}  // namespace
