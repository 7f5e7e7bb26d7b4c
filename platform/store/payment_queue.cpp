/*
 * Carries each payment from purchasing to its end by passing work back and forth between two
 * threads. The queue's members are touched on the main thread only and have no lock. Purchases,
 * restores and ledger reads run on the backend's work queue, and their results are posted back to
 * the main loop, where they change transactions and are told to observers. Each such step holds a
 * Ref to the queue, so the queue lives until the step has run.
 */
#include "platform/store/payment_queue.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"

namespace pf::store {
namespace {

constexpr const char* kLog = "pf.store";

// Calls from another thread are logged and dropped, not forwarded. Callers must return on false
// before they touch any member.
bool onMainThread(const char* what) {
  if (MainLoop::isMainThread()) return true;
  logError(kLog, "PaymentQueue::%s called off the main thread; ignored", what);
  return false;
}

// Goes through the same two steps as a new payment, purchasing and then purchased. Each call makes
// a new object, so records are matched by transaction identifier and not by pointer.
Ref<PaymentTransaction> purchasedFrom(const PurchaseRecord& record) {
  auto transaction =
      PaymentTransaction::purchasing(Payment::paymentWithProductIdentifier(record.productIdentifier));
  transaction->markPurchased(record.transactionIdentifier, record.date,
                             Data::fromString(record.receipt));
  return transaction;
}

}  // namespace

Ref<PaymentQueue> PaymentQueue::defaultQueue() {
  static std::mutex mutex;
  // Allocated once and never deleted, so no destructor runs for it while the process exits.
  static Ref<PaymentQueue>* queue = new Ref<PaymentQueue>();
  // Asked for before the lock is taken, so the mutex is not held during a call into StoreBackend.
  const Ref<StoreBackend> backend = StoreBackend::defaultBackend();
  std::lock_guard<std::mutex> lock(mutex);
  // A changed backend gets a fresh queue that takes over no observers or transactions. The old
  // queue lives on for whoever still holds it.
  if (!*queue || (*queue)->backend_ != backend) {
    *queue = pf::make<PaymentQueue>(&PaymentQueue::initWithBackend, backend);
  }
  return *queue;
}

bool PaymentQueue::canMakePayments() {
  const Ref<StoreBackend> backend = StoreBackend::defaultBackend();
  // Having no backend counts as not being able to pay.
  return backend && backend->canMakePayments();
}

bool PaymentQueue::initWithBackend(const Ref<StoreBackend>& backend) {
  backend_ = backend;
  return backend_ != nullptr;
}

void PaymentQueue::addTransactionObserver(const Ref<PaymentTransactionObserver>& observer) {
  if (!observer || !onMainThread("addTransactionObserver")) return;
  std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  // Adding the same observer twice has no effect; otherwise it would hear everything twice.
  for (const auto& weak : observers_) {
    if (weak.lock() == observer) return;
  }
  observers_.push_back(observer);
  if (askedForUnfinished_) return;
  // Set before the work is queued and never cleared, so the account is asked once per queue, even
  // if the first observer is removed and another is added.
  askedForUnfinished_ = true;
  const Ref<PaymentQueue> self = this->self<PaymentQueue>();
  StoreBackend::workQueue()->async([self] {
    std::vector<PurchaseRecord> records = self->backend_->unfinishedPurchases();
    // reportUnfinished changes transactions_ and known_, so it has to run on the main thread. It
    // tells the observers registered by then.
    MainLoop::main().post([self, records = std::move(records)] { self->reportUnfinished(records); });
  });
}

void PaymentQueue::removeTransactionObserver(const Ref<PaymentTransactionObserver>& observer) {
  if (!onMainThread("removeTransactionObserver")) return;
  // Also sweeps out entries whose observer has died.
  std::erase_if(observers_, [&](const auto& weak) {
    const auto live = weak.lock();
    return !live || live == observer;
  });
}

void PaymentQueue::notify(const Call& call) {
  // A snapshot: observers may add or remove observers while they are told.
  const std::vector<Weak<PaymentTransactionObserver>> observers = observers_;
  for (const auto& weak : observers) {
    // The locked Ref keeps the observer alive during its call. One that is removed in the middle
    // of a round is still told in that round, because the snapshot holds it.
    if (const auto observer = weak.lock()) call(*this, *observer);
  }
}

void PaymentQueue::notifyLater(Call call) {
  const Ref<PaymentQueue> self = this->self<PaymentQueue>();
  MainLoop::main().post([self, call = std::move(call)] { self->notify(call); });
}

void PaymentQueue::notifyUpdated(std::vector<Ref<PaymentTransaction>> transactions) {
  // Capturing by reference works only because notify() runs before this method returns. With
  // notifyLater() the vector would be gone by the time of the call.
  notify([&](PaymentQueue& queue, PaymentTransactionObserver& observer) {
    observer.paymentQueue_updatedTransactions(queue, transactions);
  });
}

void PaymentQueue::addPayment(const Ref<Payment>& payment) {
  if (!payment || !onMainThread("addPayment")) return;
  const Ref<PaymentTransaction> transaction = PaymentTransaction::purchasing(payment);
  // Listed at once, so transactions() shows the payment before any observer has heard of it.
  transactions_.push_back(transaction);
  const Ref<PaymentQueue> self = this->self<PaymentQueue>();
  MainLoop::main().post([self, transaction] {
    // Must come before authorizePayment, which may answer before it returns; purchasing has to be
    // reported first.
    self->notifyUpdated({transaction});
    // The backend may answer now, later (a person deciding) or never. The
    // answer lets go of the queue once used, so a prompt that keeps it
    // around does not keep the queue alive.
    struct Pending {
      Ref<PaymentQueue> queue;
      Ref<PaymentTransaction> transaction;
    };
    // Shared, so that every copy of the callback looks at the same slot and the first answer
    // empties it for all of them.
    auto pending = std::make_shared<std::optional<Pending>>(Pending{self, transaction});
    self->backend_->authorizePayment(
        transaction->payment(), [pending](std::optional<Error> refusal) {
          if (!pending->has_value()) return;
          const Pending answered = std::move(**pending);
          // Emptied before authorized() runs, so a second answer, even one given from inside that
          // call, finds nothing and is ignored.
          pending->reset();
          answered.queue->authorized(answered.transaction, refusal);
        });
  });
}

void PaymentQueue::authorized(const Ref<PaymentTransaction>& transaction,
                              const std::optional<Error>& refusal) {
  const Ref<PaymentQueue> self = this->self<PaymentQueue>();
  if (refusal) {
    // Posted even when already on the main thread, so the failure is reported in a later turn than
    // the purchasing state.
    MainLoop::main().post([self, transaction, error = *refusal] {
      transaction->markFailed(error);
      self->notifyUpdated({transaction});
    });
    return;
  }
  // Copied here so that the work queue does not have to read the transaction, which belongs to the
  // main thread.
  const std::string product = transaction->payment()->productIdentifier();
  StoreBackend::workQueue()->async([self, transaction, product] {
    Error error;
    std::optional<PurchaseRecord> record = self->backend_->completePurchase(product, &error);
    MainLoop::main().post([self, transaction, record = std::move(record), error] {
      if (record) {
        transaction->markPurchased(record->transactionIdentifier, record->date,
                                   Data::fromString(record->receipt));
        // The account lists this purchase as unfinished until it is finished. If the first
        // observer is added only after the purchase, reportUnfinished meets the same identifier
        // and adopt() turns it away.
        self->known_.insert(record->transactionIdentifier);
      } else {
        transaction->markFailed(error);
      }
      self->notifyUpdated({transaction});
    });
  });
}

void PaymentQueue::finishTransaction(const Ref<PaymentTransaction>& transaction) {
  if (!transaction || !onMainThread("finishTransaction")) return;
  if (transaction->transactionState() == PaymentTransactionState::Purchasing) {
    logWarning(kLog, "a purchasing transaction cannot be finished; ignored");
    return;
  }
  // Compared by Ref, so only the very object this queue holds can be finished, and only once.
  const auto found = std::find(transactions_.begin(), transactions_.end(), transaction);
  if (found == transactions_.end()) return;  // finished already
  transactions_.erase(found);
  // Only a purchased transaction has anything to finish in the account. Failed and restored ones
  // leave this empty and skip finishPurchase, but their removal is still reported.
  const std::string purchased =
      transaction->transactionState() == PaymentTransactionState::Purchased
          ? transaction->transactionIdentifier()
          : std::string();
  const Ref<PaymentQueue> self = this->self<PaymentQueue>();
  // Through the work queue, so the removal is reported once the account
  // no longer lists the purchase as unfinished.
  StoreBackend::workQueue()->async([self, transaction, purchased] {
    if (!purchased.empty()) self->backend_->finishPurchase(purchased);
    // Called on the work queue, which is fine because notifyLater only posts. observers_ is read
    // later, on the main thread.
    self->notifyLater([transaction](PaymentQueue& queue, PaymentTransactionObserver& observer) {
      observer.paymentQueue_removedTransactions(queue, {transaction});
    });
  });
}

void PaymentQueue::restoreCompletedTransactions() {
  if (!onMainThread("restoreCompletedTransactions")) return;
  const Ref<PaymentQueue> self = this->self<PaymentQueue>();
  StoreBackend::workQueue()->async([self] {
    RestoreResult result = self->backend_->restorePurchases();
    MainLoop::main().post([self, result = std::move(result)] { self->reportRestore(result); });
  });
}

bool PaymentQueue::adopt(const Ref<PaymentTransaction>& transaction) {
  // insert().second is false if the identifier was there already. A restored transaction is looked
  // up by its own new identifier and not by that of its original, so #1000000002 of #1000000001 is
  // adopted even when 1000000001 is known.
  if (!known_.insert(transaction->transactionIdentifier()).second) return false;
  transactions_.push_back(transaction);
  return true;
}

void PaymentQueue::reportUnfinished(const std::vector<PurchaseRecord>& records) {
  std::vector<Ref<PaymentTransaction>> found;
  for (const PurchaseRecord& record : records) {
    const Ref<PaymentTransaction> transaction = purchasedFrom(record);
    if (adopt(transaction)) found.push_back(transaction);
  }
  // Everything found goes out in one call, and observers hear nothing if there was nothing new.
  if (!found.empty()) notifyUpdated(std::move(found));
}

void PaymentQueue::reportRestore(const RestoreResult& result) {
  std::vector<Ref<PaymentTransaction>> restored;
  for (const RestoreResult::Entry& entry : result.entries) {
    const Ref<PaymentTransaction> transaction =
        PaymentTransaction::restored(entry.identifier, entry.date, purchasedFrom(entry.original));
    if (adopt(transaction)) restored.push_back(transaction);
  }
  // Entries that arrived before a failure are still reported. Observers are told now, while the
  // end of the restore is posted, so it comes after them.
  if (!restored.empty()) notifyUpdated(std::move(restored));
  if (result.failure) {
    notifyLater([error = *result.failure](PaymentQueue& queue, PaymentTransactionObserver& observer) {
      observer.paymentQueue_restoreCompletedTransactionsFailedWithError(queue, error);
    });
  } else {
    notifyLater([](PaymentQueue& queue, PaymentTransactionObserver& observer) {
      observer.paymentQueueRestoreCompletedTransactionsFinished(queue);
    });
  }
}

}  // namespace pf::store
