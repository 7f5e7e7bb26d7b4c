/*
 * Exercises a LocalStoreBackend directly, mostly without a payment queue, and checks both its
 * answers and the files it leaves on disk. Purchases go in through completePurchase and come back
 * out through unfinishedPurchases and restorePurchases, often by way of a second backend over the
 * same ledger, so that what is checked is the stored account and not one object's memory. Other
 * tests damage the ledger, make it unreadable or impossible to write, or feed in catalogues and
 * option strings with faulty items. The fixture's backend_, catalog_ and ledgerPath() are the
 * shared starting point.
 */
#include "platform/store/local_store_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/store/receipt.h"
#include "platform/store/store_test_fixture.h"
#include "platform/system/file_manager.h"

namespace pf::store {
namespace {

using Ids = std::vector<std::string>;

// Keeps order and duplicates, so comparing the result with an Ids list also checks the order of
// the records.
Ids identifiersOf(const std::vector<PurchaseRecord>& records) {
  Ids ids;
  for (const PurchaseRecord& record : records) ids.push_back(record.productIdentifier);
  return ids;
}

// The answer authorizePayment gives at once: nullopt approves, -1 no answer.
int authorizationCode(LocalStoreBackend& backend, const std::string& identifier) {
  // The callback writes to this local by reference, so the helper fits only backends that answer
  // before authorizePayment returns or not at all. If no answer comes, -1 is left standing.
  int code = -1;
  backend.authorizePayment(Payment::paymentWithProductIdentifier(identifier),
                           [&](std::optional<Error> refusal) { code = refusal ? refusal->code : 100; });
  return code;
}
// Must equal the literal 100 in authorizationCode and stay apart from -1 and from the store error
// codes compared below.
constexpr int kApproved = 100;

class LocalStoreBackendTest : public StoreTest {};

TEST_F(LocalStoreBackendTest, TheLedgerIsPrivateBesideTheKeychainAndSharedByBackends) {
  EXPECT_EQ(backend_->ledgerPath(), ledgerPath());
  Error error;
  // Identifiers come from one counter in the account: the purchases take 1000000001 and
  // 1000000002, and the two restored entries further down take the next two numbers.
  const auto a = backend_->completePurchase(kBookA, &error);
  const auto c = backend_->completePurchase(kBookC, &error);
  ASSERT_TRUE(a && c) << error.message;
  EXPECT_EQ(a->transactionIdentifier, "1000000001");
  EXPECT_EQ(c->transactionIdentifier, "1000000002");
  // A refused purchase uses up no number. If it did, the second restored entry below would not be
  // 1000000004.
  EXPECT_FALSE(backend_->completePurchase("iPhone_ebook_999_001", &error));
  EXPECT_EQ(error.code, kStoreErrorPaymentInvalid);

  struct stat info;
  ASSERT_EQ(::stat(ledgerPath().c_str(), &info), 0);
  // The mask keeps only the permission bits and drops the file type. 0600 means the owner may read
  // and write, and nobody else may do either.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(FileManager::fileExists(root_ + "/home/Library/store-ledger.json"));

  // Another backend over the same ledger (the next run) sees the account.
  auto next = makeBackend();
  EXPECT_EQ(next->receiptKey(), backend_->receiptKey());  // kept in the keychain
  EXPECT_EQ(identifiersOf(next->unfinishedPurchases()), (Ids{kBookA, kBookC}));
  // Finished through one backend and checked through the other, which passes only if backend_ sees
  // the change made by next.
  next->finishPurchase(a->transactionIdentifier);
  // An identifier the account does not hold must change nothing: book C is still unfinished
  // afterwards.
  next->finishPurchase("unknown");
  EXPECT_EQ(identifiersOf(backend_->unfinishedPurchases()), Ids{kBookC});
  // A restore covers finished purchases too: book A was finished above and is still the first of
  // the two entries.
  const RestoreResult restored = backend_->restorePurchases();
  ASSERT_EQ(restored.entries.size(), 2u);
  EXPECT_FALSE(restored.failure);
  EXPECT_EQ(restored.entries[0].original.receipt, a->receipt);
  EXPECT_EQ(restored.entries[1].original.receipt, c->receipt);
  EXPECT_EQ(restored.entries[1].identifier, "1000000004");
  // The receipt was made by backend_ and is checked with the key of next, so receipts stay valid
  // across runs.
  EXPECT_TRUE(verifyReceipt(c->receipt, next->receiptKey()).has_value());
}

TEST_F(LocalStoreBackendTest, ADamagedLedgerReadsAsAnEmptyAccountAndIsKeptAside) {
  ASSERT_TRUE(backend_->completePurchase(kBookA, nullptr));
  const std::string good = std::string(Data::contentsOfFile(ledgerPath())->view());
  // The first two cases are not valid JSON. The last three are, so they get past a parser and must
  // be caught by checks on the content: purchases is an object instead of a list, an unfinished
  // identifier has no purchase to go with it, or a purchase lacks its receipt.
  const std::vector<std::pair<const char*, std::string>> damages = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"not JSON", "\x01\x02 garbage"},
      {"empty", ""},
      {"wrong shape", R"({"lastTransaction": 5, "purchases": {}, "unfinished": []})"},
      {"unfinished unknown",
       R"({"lastTransaction": 5, "purchases": [], "unfinished": ["1000000001"]})"},
      {"purchase without receipt",
       R"({"lastTransaction": 5, "purchases": [{"product": "p", "transaction": "1", "date": 0}],
           "unfinished": []})"},
  };
  // Each damaged ledger is kept under a name of its own: a second one does
  // not replace the first.
  const std::string folder = std::filesystem::path(ledgerPath()).parent_path().string();
  // Only the beginning of the name is fixed here, so the test accepts whatever the backend appends
  // to keep the names apart.
  const std::string stem = std::filesystem::path(ledgerPath()).filename().string() + ".damaged";
  auto asides = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      // With a start position of 0, rfind can match only at the beginning, which makes this a
      // prefix test. The ledger itself is left out because its name lacks the ".damaged" ending.
      if (entry.path().filename().string().rfind(stem, 0) == 0) found.push_back(entry.path().string());
    }
    return found;
  };
  for (const auto& [name, bytes] : damages) {
    SCOPED_TRACE(name);
    // Counted anew in each round, because the files set aside in earlier rounds stay in the
    // folder.
    const auto before = asides();
    // Replaces the ledger the round before left behind, in which book B had been bought.
    ASSERT_TRUE(Data::fromString(bytes).writeToFile(ledgerPath()));
    LogCapture capture;
    // Reading alone sets the damaged file aside; no purchase is needed to trigger it.
    EXPECT_TRUE(backend_->unfinishedPurchases().empty());
    EXPECT_TRUE(capture.contains("damaged"));
    const auto after = asides();
    ASSERT_EQ(after.size(), before.size() + 1);
    bool kept = false;
    // A directory iterator gives no fixed order, so the newest file cannot be picked by position.
    // All of them are compared with the bytes just written.
    for (const auto& aside : after) kept |= Data::contentsOfFile(aside)->view() == bytes;
    EXPECT_TRUE(kept);
    // The account starts again and works.
    const auto record = backend_->completePurchase(kBookB, nullptr);
    ASSERT_TRUE(record);
    // Book B alone: nothing of the good ledger or of an earlier round has come back.
    EXPECT_EQ(identifiersOf(backend_->unfinishedPurchases()), Ids{kBookB});
  }
}

// With no descriptor free the ledger cannot be read: it is no damaged one.
// It stays where it is, whole, and no purchase is made that it cannot keep.
TEST_F(LocalStoreBackendTest, ALedgerThatCannotBeReadNowIsNeitherMovedNorWrittenOver) {
  ASSERT_TRUE(backend_->completePurchase(kBookA, nullptr));
  const std::string good = std::string(Data::contentsOfFile(ledgerPath())->view());
  std::optional<PurchaseRecord> record;
  std::vector<PurchaseRecord> unfinished;
  Error error;
  {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A soft limit of zero: no open succeeds, whatever another thread closes.
    rlimit none = saved;
    // The limit is one more than the highest descriptor number that may be handed out, so zero
    // stops new ones while those already open keep working. Only the soft limit is lowered, which
    // lets the process raise it again.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // EMFILE is the error for the process's own descriptor limit. It shows that the condition
    // under test really held while the backend was called.
    const bool exhausted = probe < 0 && errno == EMFILE;
    if (probe >= 0) ::close(probe);
    // Results are only stored while the limit is down and are checked after it has been restored.
    record = backend_->completePurchase(kBookB, &error);
    unfinished = backend_->unfinishedPurchases();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // Asserted only now, because a failing ASSERT returns from the test at once and would
    // otherwise leave the limit at zero for the tests that follow.
    ASSERT_TRUE(exhausted);
  }
  EXPECT_FALSE(record);
  EXPECT_EQ(error.code, kStoreErrorUnknown);
  // The list is empty although book A is unfinished, so an empty answer can also mean that the
  // ledger could not be read.
  EXPECT_TRUE(unfinished.empty());
  ASSERT_TRUE(Data::contentsOfFile(ledgerPath()));
  EXPECT_EQ(Data::contentsOfFile(ledgerPath())->view(), good);
  // The same backend sees book A again once files can be opened, so the failure was not
  // remembered.
  EXPECT_EQ(identifiersOf(backend_->unfinishedPurchases()), Ids{kBookA});
}

TEST_F(LocalStoreBackendTest, APurchaseTheLedgerCannotKeepFails) {
  // The ledger's folder would have to be made below a file.
  const auto backend = pf::make<LocalStoreBackend>(
      &LocalStoreBackend::initWithConfiguration,
      LocalStoreConfiguration{.catalogPath = catalog_, .ledgerPath = catalog_ + "/ledger.json"});
  // Making the backend succeeds with an impossible ledger path. The trouble shows only when a
  // purchase has to be written.
  ASSERT_TRUE(backend);
  Error error;
  EXPECT_FALSE(backend->completePurchase(kBookA, &error));
  EXPECT_EQ(error.domain, kStoreErrorDomain);
  EXPECT_EQ(error.code, kStoreErrorUnknown);
  // The failed purchase must not linger in memory either.
  EXPECT_TRUE(backend->unfinishedPurchases().empty());

  // Through the queue the payment ends failed, not purchased.
  useBackend(backend);
  queue()->addTransactionObserver(observer_);
  buy(kBookA);
  settle();
  // The payment is approved first and fails afterwards in completePurchase. Its kStoreErrorUnknown
  // is the error 0 seen here.
  EXPECT_EQ(log_->lines().back(), "updated [" + std::string(kBookA) + " failed error 0]");
}

TEST_F(LocalStoreBackendTest, CatalogueEntriesThatDoNotFitAreSkipped) {
  // Of these ten entries only the first two survive. A price has to be a JSON number that is not
  // negative, so -1, "6" and true all fail, and a currency may be left out but must be text if
  // given.
  ASSERT_TRUE(Data::fromString(R"([
    {"identifier": "ok", "title": "t", "description": "d", "price": 6},
    {"identifier": "dollars", "title": "t", "description": "d", "price": 0.99, "currency": "USD"},
    {"identifier": "no title", "description": "d", "price": 1},
    {"identifier": "negative", "title": "t", "description": "d", "price": -1},
    {"identifier": "price text", "title": "t", "description": "d", "price": "6"},
    {"identifier": "price bool", "title": "t", "description": "d", "price": true},
    {"identifier": "bad currency", "title": "t", "description": "d", "price": 1, "currency": 7},
    {"identifier": "", "title": "t", "description": "d", "price": 1},
    "not an object",
    {"identifier": "ok", "title": "again", "description": "d", "price": 9}
  ])").writeToFile(catalog_));
  LogCapture capture;
  const auto backend = makeBackend();
  ASSERT_TRUE(backend);
  ASSERT_EQ(backend->catalog().size(), 2u);
  // Title "t" and not "again" shows that the first of two entries with the same identifier wins.
  // The missing currency becomes CNY.
  EXPECT_EQ(backend->catalog()[0].title, "t");
  EXPECT_EQ(backend->catalog()[0].currencyCode, "CNY");
  EXPECT_EQ(backend->catalog()[1].currencyCode, "USD");
  EXPECT_TRUE(capture.contains("twice"));

  Error error;
  const auto lookup = backend->lookUpProducts({"dollars", "negative", "ok", "unknown"}, &error);
  ASSERT_TRUE(lookup);
  ASSERT_EQ(lookup->products.size(), 2u);
  // Products come back in the order asked for, not in that of the catalogue, where "ok" stands
  // first.
  EXPECT_EQ(lookup->products[0].identifier, "dollars");
  EXPECT_EQ(lookup->products[1].identifier, "ok");
  // An entry skipped while loading is treated just like an identifier that was never listed.
  EXPECT_EQ(lookup->invalidIdentifiers, (Ids{"negative", "unknown"}));

  // A catalogue that cannot be read sells nothing.
  ASSERT_TRUE(Data::fromString("{\"identifier\":").writeToFile(catalog_));
  // The backend is still made, only with nothing to sell, which is why the result can be used
  // without a check.
  EXPECT_TRUE(makeBackend()->catalog().empty());
}

TEST_F(LocalStoreBackendTest, TheCatalogueComesFromTheEnvironmentOrTheBundle) {
  const auto shipped = pf::make<LocalStoreBackend>(&LocalStoreBackend::init);
  ASSERT_TRUE(shipped);
  EXPECT_NE(shipped->catalogPath().find("store/catalog.json"), std::string::npos);
  EXPECT_FALSE(shipped->catalog().empty());
  for (const ProductInfo& info : shipped->catalog()) {
    // A prefix test again: rfind from 0 returns 0 only if the identifier starts with this text.
    EXPECT_EQ(info.identifier.rfind("iPhone_ebook_", 0), 0u) << info.identifier;
  }

  ::setenv("QV_STORE_CATALOG", catalog_.c_str(), 1);
  const auto named = pf::make<LocalStoreBackend>(&LocalStoreBackend::init);
  ::unsetenv("QV_STORE_CATALOG");
  // Checked after the variable is unset, so that a failing ASSERT cannot leave it set for later
  // tests. The path must therefore have been taken while the backend was made.
  ASSERT_TRUE(named);
  EXPECT_EQ(named->catalogPath(), catalog_);
  EXPECT_EQ(named->catalog().size(), 3u);
}

TEST_F(LocalStoreBackendTest, OutcomesFromSettingsAndTheShellOption) {
  // One payment only, then the standing outcome again.
  backend_->setNextPaymentOutcome(PaymentOutcome::Cancelled);
  // The first call uses up the one-time outcome, so the same payment is approved on the second.
  EXPECT_EQ(authorizationCode(*backend_, kBookA), kStoreErrorPaymentCancelled);
  EXPECT_EQ(authorizationCode(*backend_, kBookA), kApproved);
  EXPECT_EQ(authorizationCode(*backend_, "iPhone_ebook_999_001"), kStoreErrorPaymentInvalid);

  struct Case {
    const char* options;
    bool accepted;
  };
  // Items are written as name=value and separated by commas, spaces or both. A known name with a
  // missing or malformed value is refused just like an unknown name.
  const std::vector<Case> cases = {
      {"", true},
      {"payments=on, requests=ok payment=approve", true},
      {"restore-fails-after=never", true},
      {"payments=maybe", false},
      {"next", false},
      {"next=", false},
      {"restore-fails-after=-1", false},
      {"restore-fails-after=2x", false},
      {"colour=blue", false},
      // All or nothing: the good items before a bad one are not applied.
      {"payments=off,missing=iPhone_ebook_101_001,bogus", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Error error;
    EXPECT_EQ(backend_->applyOptions(c.options, &error), c.accepted);
    if (!c.accepted) {
      EXPECT_NE(error.message.find("unknown store option"), std::string::npos);
    }
  }
  // Payments are still allowed although the last refused string began with payments=off.
  EXPECT_TRUE(backend_->canMakePayments());
  EXPECT_EQ(authorizationCode(*backend_, kBookA), kApproved);

  ASSERT_TRUE(backend_->applyOptions(
      "next=fail,payment=purchasing missing=iPhone_ebook_102_001 restore-fails-after=0"));
  // The one-time next=fail goes before the standing payment=purchasing, which then governs the
  // second call.
  EXPECT_EQ(authorizationCode(*backend_, kBookA), kStoreErrorUnknown);
  EXPECT_EQ(authorizationCode(*backend_, kBookA), -1);  // left purchasing
  // A missing product is refused at once, even while the standing outcome would leave payments
  // unanswered.
  EXPECT_EQ(authorizationCode(*backend_, kBookB), kStoreErrorPaymentInvalid);
  EXPECT_EQ(backend_->lookUpProducts({kBookB}, nullptr)->invalidIdentifiers, Ids{kBookB});
  // A count of 0 makes the restore fail before its first entry, and it does so here although
  // nothing was bought.
  EXPECT_TRUE(backend_->restorePurchases().failure.has_value());

  ASSERT_TRUE(backend_->applyOptions("payments=off,requests=fail"));
  EXPECT_FALSE(backend_->canMakePayments());
  // The standing outcome is still purchasing, which would give -1, so permission to pay is checked
  // before the outcome.
  EXPECT_EQ(authorizationCode(*backend_, kBookA), kStoreErrorPaymentNotAllowed);
  Error error;
  // The whole lookup fails with an error here, unlike a missing product, which is listed among the
  // invalid identifiers of a successful lookup.
  EXPECT_FALSE(backend_->lookUpProducts({kBookA}, &error));
  EXPECT_EQ(error.code, kStoreErrorClientInvalid);
}

}  // namespace
}  // namespace pf::store
