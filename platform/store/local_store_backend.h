// pf::store::LocalStoreBackend: the store we ship, kept in two local files.
//
// - The catalogue: a JSON array of products, each an object with
//   "identifier", "title", "description" and "price" (a number; an optional
//   "currency" code, "CNY" by default). It is the file a test names, else
//   $QV_STORE_CATALOG, else store/catalog.json of the main bundle (the books
//   of the local bookstore). Entries that do not fit are skipped with a log
//   line; a catalogue that cannot be read sells nothing.
// - The account's ledger: every completed purchase in purchase order, and
//   which purchased transactions are not finished yet. Like the keychain it
//   belongs to the device's account rather than to the application, so it
//   lies beside the keychain file ("store-ledger.json"), outside the home,
//   readable by the user only and replaced atomically on every change. A
//   damaged ledger reads as an empty account: it is logged and moved aside
//   ("<ledger>.damaged") so nothing is overwritten unseen.
//
// Receipts are signed with the store's key: the one a test gives, else one
// made on first use and kept in the keychain (so receipts of earlier runs
// still verify).
//
// Tests and the shell's store option set how the store answers: payments
// switched off, products missing from the store, product requests failing,
// how payments end (every one, or only the next), and restores that break
// off after some transactions.
//
// Settings are guarded by mutex_; the ledger file by one process-wide lock,
// so two backends over one ledger never interleave their writes.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/store_backend.h"

namespace pf::store {

struct LocalStoreConfiguration {
  std::string catalogPath{};  // "" : $QV_STORE_CATALOG, else the bundle's store/catalog.json
  std::string ledgerPath{};   // "" : store-ledger.json beside the keychain file
  std::string key{};          // "" : the key kept in the keychain
};

class LocalStoreBackend : public StoreBackend {
 public:
  // Bounds on what the files may hold; more is refused as damaged.
  static constexpr size_t kMaxCatalogBytes = size_t{4} << 20;
  static constexpr size_t kMaxCatalogProducts = 10000;
  static constexpr size_t kMaxLedgerBytes = size_t{32} << 20;
  static constexpr size_t kMaxLedgerPurchases = 100000;
  static constexpr size_t kMaxFieldBytes = 4096;

  bool init() override { return initWithConfiguration({}); }
  // Reads the catalogue and settles the key. Refuses only when no key can
  // be had (no keychain and none given).
  bool initWithConfiguration(const LocalStoreConfiguration& configuration);
  std::string className() const override { return "LocalStoreBackend"; }

  // The environment's choices.
  static std::string defaultCatalogPath();
  static std::string defaultLedgerPath();

  const std::string& catalogPath() const { return catalogPath_; }
  const std::string& ledgerPath() const { return ledgerPath_; }
  // The raw key receipts are signed with, for whoever checks them.
  const std::string& receiptKey() const { return key_; }
  const std::vector<ProductInfo>& catalog() const { return catalog_; }

  // How the store answers (any thread).
  void setPaymentsAllowed(bool allowed);
  void setProductMissing(const std::string& identifier, bool missing);
  void setRequestsFail(bool fail);
  // Every payment from now on.
  void setPaymentOutcome(PaymentOutcome outcome);
  // Only the next payment; the one after goes back to the standing outcome.
  void setNextPaymentOutcome(PaymentOutcome outcome);
  // A restore delivers at most `count` transactions, then fails; nullopt
  // lets restores finish.
  void setRestoreFailsAfter(std::optional<size_t> count);
  // The shell's store option: items separated by commas or spaces, each one
  // of "payments=on|off", "missing=ID", "requests=ok|fail",
  // "payment=approve|cancel|fail|purchasing" (standing),
  // "next=approve|cancel|fail|purchasing" and "restore-fails-after=N|never".
  // All or nothing: an unknown item changes no setting and is reported.
  bool applyOptions(std::string_view options, Error* error = nullptr);
  // Main thread. Who is asked to buy (null: ConfiguredPurchasePrompt).
  void setPurchasePrompt(Ref<PurchasePrompt> prompt);

  bool canMakePayments() override;
  std::optional<ProductLookup> lookUpProducts(const std::vector<std::string>& identifiers,
                                              Error* error) override;
  void authorizePayment(const Ref<Payment>& payment,
                        std::function<void(std::optional<Error>)> answer) override;
  std::optional<PurchaseRecord> completePurchase(const std::string& productIdentifier,
                                                 Error* error) override;
  void finishPurchase(const std::string& transactionIdentifier) override;
  std::vector<PurchaseRecord> unfinishedPurchases() override;
  RestoreResult restorePurchases() override;

 private:
  struct Settings {
    bool paymentsAllowed = true;
    std::set<std::string> missing;
    bool requestsFail = false;
    PaymentOutcome standingOutcome = PaymentOutcome::Approved;
    std::optional<PaymentOutcome> nextOutcome;
    std::optional<size_t> restoreFailsAfter;
  };

  const ProductInfo* productFor(const std::string& identifier) const;  // catalogue only

  // Set once by the initializer, read-only afterwards.
  std::string catalogPath_;
  std::string ledgerPath_;
  std::string key_;
  std::string bundleIdentifier_;
  std::vector<ProductInfo> catalog_;

  mutable std::mutex mutex_;
  Settings settings_;         // guarded by mutex_
  Ref<PurchasePrompt> prompt_;  // guarded by mutex_
};

}  // namespace pf::store
