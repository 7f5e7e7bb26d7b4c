// Payments and the transactions the payment queue reports for them.
//
// A transaction belongs to the main thread: the queue creates it, changes its
// state there and hands it to observers there.
#pragma once

#include <optional>
#include <string>

#include "platform/core/data.h"
#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/store/product.h"

namespace pf::store {

// Errors of the store, domain kStoreErrorDomain. The numbers are what the
// app's code tests (a cancelled payment is 2).
inline constexpr const char* kStoreErrorDomain = "pf.store";
enum StoreErrorCode {
  kStoreErrorUnknown = 0,            // the payment or the restore failed
  kStoreErrorClientInvalid = 1,      // the store cannot be reached or refused the request
  kStoreErrorPaymentCancelled = 2,   // the person cancelled the payment
  kStoreErrorPaymentInvalid = 3,     // the product is not for sale
  kStoreErrorPaymentNotAllowed = 4,  // payments are switched off on this device
};

enum class PaymentTransactionState : int {
  Purchasing = 0,
  Purchased = 1,
  Failed = 2,
  Restored = 3,
};
// "purchasing", "purchased", "failed", "restored".
const char* stateName(PaymentTransactionState state);

// What a person asks to buy. Immutable once made.
class Payment : public Object {
 public:
  static Ref<Payment> paymentWithProduct(const Ref<Product>& product);
  // A payment for a product known only by its identifier; the store checks it.
  static Ref<Payment> paymentWithProductIdentifier(const std::string& identifier);

  std::string className() const override { return "Payment"; }
  const std::string& productIdentifier() const { return productIdentifier_; }
  int quantity() const { return 1; }

 private:
  std::string productIdentifier_;
};

class PaymentTransaction : public Object {
 public:
  std::string className() const override { return "PaymentTransaction"; }
  // "iPhone_ebook_1_001 purchased #1000000001", with " error 2" for a failure
  // and " of #..." naming the original of a restored transaction.
  std::string description() const override;

  PaymentTransactionState transactionState() const { return state_; }
  const Ref<Payment>& payment() const { return payment_; }
  // Empty while purchasing and for a failed payment.
  const std::string& transactionIdentifier() const { return identifier_; }
  const Date& transactionDate() const { return date_; }
  // The receipt (UTF-8 text) of a purchased or restored transaction, else empty.
  const Data& transactionReceipt() const { return receipt_; }
  // Set for a failed transaction.
  const std::optional<Error>& error() const { return error_; }
  // The purchase a restored transaction brings back; null otherwise.
  const Ref<PaymentTransaction>& originalTransaction() const { return original_; }

  // Used by the payment queue as the transaction moves on.
  static Ref<PaymentTransaction> purchasing(const Ref<Payment>& payment);
  void markPurchased(const std::string& identifier, const Date& date, const Data& receipt);
  void markFailed(const Error& error);
  static Ref<PaymentTransaction> restored(const std::string& identifier, const Date& date,
                                          const Ref<PaymentTransaction>& original);

 private:
  PaymentTransactionState state_ = PaymentTransactionState::Purchasing;
  Ref<Payment> payment_;
  std::string identifier_;
  Date date_;
  Data receipt_;
  std::optional<Error> error_;
  Ref<PaymentTransaction> original_;
};

}  // namespace pf::store
