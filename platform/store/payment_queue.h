// pf::store::PaymentQueue: where payments are queued and transactions
// reported.
//
// The app adds payments, observes the transactions they become and finishes
// each one once it has dealt with it; a purchased transaction nobody
// finished is kept by the store and reported again by the next queue over
// the same account (after a quit, say), to its first observer. A restore
// brings every completed purchase of the account back as a restored
// transaction.
//
// Main thread only. Observers are held weakly and hear everything later, on
// the main thread, never inside the call that caused it, in the order things
// happened: a payment is reported purchasing first, then purchased or
// failed; a restore reports its transactions, then its end. The backend's
// work runs on StoreBackend::workQueue().
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/store/payment_transaction.h"
#include "platform/store/store_backend.h"

namespace pf::store {

class PaymentQueue;

class PaymentTransactionObserver : public Object {
 public:
  virtual void paymentQueue_updatedTransactions(
      PaymentQueue& queue, const std::vector<Ref<PaymentTransaction>>& transactions) = 0;
  // Finished transactions, now gone from the queue.
  virtual void paymentQueue_removedTransactions(
      PaymentQueue& queue, const std::vector<Ref<PaymentTransaction>>& transactions) {}
  virtual void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue& queue) {}
  virtual void paymentQueue_restoreCompletedTransactionsFailedWithError(PaymentQueue& queue,
                                                                        const Error& error) {}
};

class PaymentQueue : public Object {
 public:
  // The queue over StoreBackend::defaultBackend(), made on first use and
  // made anew when the default backend changes.
  static Ref<PaymentQueue> defaultQueue();
  // Whether the default backend lets this device pay.
  static bool canMakePayments();

  bool initWithBackend(const Ref<StoreBackend>& backend);
  std::string className() const override { return "PaymentQueue"; }
  const Ref<StoreBackend>& backend() const { return backend_; }

  // The first observer a queue gets also hears of the purchased
  // transactions the account holds unfinished.
  void addTransactionObserver(const Ref<PaymentTransactionObserver>& observer);
  void removeTransactionObserver(const Ref<PaymentTransactionObserver>& observer);

  void addPayment(const Ref<Payment>& payment);
  // Purchasing transactions cannot be finished (logged and ignored).
  void finishTransaction(const Ref<PaymentTransaction>& transaction);
  void restoreCompletedTransactions();
  // The transactions not finished yet, oldest first.
  std::vector<Ref<PaymentTransaction>> transactions() const { return transactions_; }

 private:
  using Call = std::function<void(PaymentQueue&, PaymentTransactionObserver&)>;
  // Tells every observer alive now, in the order they were added.
  void notify(const Call& call);
  // notify() in a later turn of the main loop.
  void notifyLater(Call call);
  void notifyUpdated(std::vector<Ref<PaymentTransaction>> transactions);
  void authorized(const Ref<PaymentTransaction>& transaction, const std::optional<Error>& refusal);
  void reportUnfinished(const std::vector<PurchaseRecord>& records);
  void reportRestore(const RestoreResult& result);
  // Adds a transaction the store settled, unless this queue knows it already.
  bool adopt(const Ref<PaymentTransaction>& transaction);

  Ref<StoreBackend> backend_;
  std::vector<Weak<PaymentTransactionObserver>> observers_;
  std::vector<Ref<PaymentTransaction>> transactions_;
  // Identifiers of every transaction this queue has reported, so one the
  // account still lists as unfinished is not reported twice.
  std::set<std::string> known_;
  bool askedForUnfinished_ = false;
};

}  // namespace pf::store
