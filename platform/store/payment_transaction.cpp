/*
 * Makes payments and the transactions that track them. A purchase begins in purchasing(), and
 * markPurchased() or markFailed() then changes that same object, while restored() makes a separate
 * object linked to the earlier one. The mark methods don't look at the current state, so their
 * order is up to the caller.
 */
#include "platform/store/payment_transaction.h"

#include "platform/core/format.h"

namespace pf::store {

const char* stateName(PaymentTransactionState state) {
  switch (state) {
    case PaymentTransactionState::Purchasing: return "purchasing";
    case PaymentTransactionState::Purchased: return "purchased";
    case PaymentTransactionState::Failed: return "failed";
    case PaymentTransactionState::Restored: return "restored";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an int.
  return "unknown";
}

Ref<Payment> Payment::paymentWithProduct(const Ref<Product>& product) {
  return product ? paymentWithProductIdentifier(product->productIdentifier()) : nullptr;
}

Ref<Payment> Payment::paymentWithProductIdentifier(const std::string& identifier) {
  // No payment carries an empty identifier: the result is null, as it is for a null product, so
  // callers must test it.
  if (identifier.empty()) return nullptr;
  auto payment = pf::make<Payment>();
  payment->productIdentifier_ = identifier;
  return payment;
}

std::string PaymentTransaction::description() const {
  // Parts that are not set are skipped: product "a" failing with code 2 before it has an
  // identifier gives "a failed error 2".
  std::string text = (payment_ ? payment_->productIdentifier() : std::string("(null)")) + " " +
                     stateName(state_);
  if (!identifier_.empty()) text += " #" + identifier_;
  if (error_) text += pf::format(" error %d", error_->code);
  if (original_) text += " of #" + original_->transactionIdentifier();
  return text;
}

Ref<PaymentTransaction> PaymentTransaction::purchasing(const Ref<Payment>& payment) {
  auto transaction = pf::make<PaymentTransaction>();
  transaction->payment_ = payment;
  return transaction;
}

void PaymentTransaction::markPurchased(const std::string& identifier, const Date& date,
                                       const Data& receipt) {
  state_ = PaymentTransactionState::Purchased;
  identifier_ = identifier;
  date_ = date;
  receipt_ = receipt;
}

void PaymentTransaction::markFailed(const Error& error) {
  state_ = PaymentTransactionState::Failed;
  error_ = error;
}

Ref<PaymentTransaction> PaymentTransaction::restored(const std::string& identifier,
                                                     const Date& date,
                                                     const Ref<PaymentTransaction>& original) {
  auto transaction = pf::make<PaymentTransaction>();
  transaction->state_ = PaymentTransactionState::Restored;
  // The payment and receipt come from `original`, which must not be null; only the identifier and
  // date are new.
  transaction->payment_ = original->payment_;
  transaction->identifier_ = identifier;
  transaction->date_ = date;
  transaction->receipt_ = original->receipt_;
  transaction->original_ = original;
  return transaction;
}

}  // namespace pf::store
