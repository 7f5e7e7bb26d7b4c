// pf::store::StoreBackend: the service behind the payment queue and product
// requests.
//
// The phone's purchase service runs outside the app; here a backend object
// plays it. The queue and the requests only talk to this interface, so tests
// and the desktop shell can put any backend behind them; LocalStoreBackend is
// the one we ship (a catalogue file, a ledger file and signed receipts).
//
// Threads: canMakePayments may be called from any thread and
// authorizePayment on the main thread; every other call runs on workQueue(),
// one at a time, and may block on files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/store/payment_transaction.h"
#include "platform/store/product.h"

namespace pf::store {

// A completed purchase as the account keeps it.
struct PurchaseRecord {
  std::string productIdentifier;
  std::string transactionIdentifier;
  Date date;
  std::string receipt;  // the signed receipt text
};

struct ProductLookup {
  std::vector<ProductInfo> products;            // in the order asked for
  std::vector<std::string> invalidIdentifiers;  // in the order asked for
};

struct RestoreResult {
  struct Entry {
    PurchaseRecord original;
    std::string identifier;  // of the restored transaction
    Date date;               // of the restore
  };
  std::vector<Entry> entries;    // the account's purchases in purchase order
  std::optional<Error> failure;  // set when the restore broke off after `entries`
};

// How the store settles a payment it was asked about.
enum class PaymentOutcome { Approved, Cancelled, Failed, Purchasing };
// "approve", "cancel", "fail", "purchasing" (the words of the shell option).
const char* outcomeName(PaymentOutcome outcome);
std::optional<PaymentOutcome> outcomeNamed(std::string_view name);

// Asks the person whether to buy. The desktop shell shows an alert with the
// product's title and price and answers `configured` for its buy button and
// Cancelled for its cancel button; until that alert exists, and in tests,
// ConfiguredPurchasePrompt answers `configured` at once.
class PurchasePrompt : public Object {
 public:
  // Main thread. `configured` is what the store's settings make of this
  // payment. Call `answer` at most once, now or later, on the main thread;
  // never calling it leaves the payment purchasing.
  virtual void askToBuy(const Ref<Product>& product, PaymentOutcome configured,
                        std::function<void(PaymentOutcome)> answer) = 0;
};

class ConfiguredPurchasePrompt : public PurchasePrompt {
 public:
  std::string className() const override { return "ConfiguredPurchasePrompt"; }
  void askToBuy(const Ref<Product>& product, PaymentOutcome configured,
                std::function<void(PaymentOutcome)> answer) override;
};

class StoreBackend : public Object {
 public:
  // Any thread. Whether this device may pay at all.
  virtual bool canMakePayments() = 0;
  // Work queue. The products among `identifiers`; nullopt with `error` when
  // the store cannot be asked.
  virtual std::optional<ProductLookup> lookUpProducts(const std::vector<std::string>& identifiers,
                                                      Error* error) = 0;
  // Main thread. Decides whether `payment` goes ahead: calls `answer` at most
  // once, now or later, on the main thread, with nullopt to charge it or the
  // error that fails it. Never answering leaves the payment purchasing.
  virtual void authorizePayment(const Ref<Payment>& payment,
                                std::function<void(std::optional<Error>)> answer) = 0;
  // Work queue. Charges an authorized payment and keeps it as purchased and
  // unfinished; nullopt with `error` when that fails.
  virtual std::optional<PurchaseRecord> completePurchase(const std::string& productIdentifier,
                                                         Error* error) = 0;
  // Work queue. The purchase is no longer reported as unfinished.
  virtual void finishPurchase(const std::string& transactionIdentifier) = 0;
  // Work queue. Purchased transactions nobody finished yet, in purchase order.
  virtual std::vector<PurchaseRecord> unfinishedPurchases() = 0;
  // Work queue. The account's completed purchases, as restored transactions.
  virtual RestoreResult restorePurchases() = 0;

  // The backend of the default payment queue and of product requests; on
  // first use a LocalStoreBackend configured from the environment. Setting
  // another (null: back to the environment's) also replaces the default
  // queue on its next use. Any thread.
  static Ref<StoreBackend> defaultBackend();
  static void setDefaultBackend(Ref<StoreBackend> backend);

  // The serial queue backend work runs on.
  static Ref<DispatchQueue> workQueue();
};

}  // namespace pf::store
