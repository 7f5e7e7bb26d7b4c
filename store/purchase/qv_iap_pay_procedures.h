// QVIapPayProcedures: the one purchase manager of the reader.
//
// A book is bought through the device's store (platform/store): its product
// id becomes the store's product identifier ("iPhone_ebook_<id>_001", or
// "_002" against the production service), the product is asked for, paid,
// and every purchased transaction's receipt goes to the bookstore's server
// ("validatePay") before the book counts as bought. A validated receipt is
// kept in the receipts file (Library/IAP.plist, product id to receipt text),
// where the book's download finds it. A restore brings back every completed
// purchase of the device's account and hands their receipts, joined by
// "@@@", to the requester.
//
// The requester (a QVIAPPayDelegate, held weakly) hears processViewStyle
// once at the end of a purchase; a new purchase or restore replaces it.
//
// A purchase belongs to the account logged in when its payment started (the
// payer, remembered in the payers file, so a purchase a quit left
// unfinished still knows it): it is validated with that account's token,
// its receipt kept in that account's receipts file, and its shelf record
// marked as that account's once the bookstore confirmed it. While another
// account (or nobody) is logged in, a validation of it waits, unsent, until
// its payer logs in again; nobody else ever gets it. A purchase paid with
// nobody logged in is validated without a token, which binds it to no
// account. A purchase whose payer is not known (one of an earlier version)
// is treated as paid with nobody logged in.
//
// A paid book is never lost, counted twice or paid twice:
// - the receipt is stored before the transaction is finished, and a
//   transaction whose receipt could not be stored stays unfinished;
// - a validation the server did not answer (the network, a time-out, a
//   reply that is no envelope) leaves the transaction unfinished: its
//   receipt is kept at once (so the book reads as paid and downloads by it),
//   the requester hears kConfirming, and the validation is sent again in
//   this session, backing off from kRetryFirstSeconds to kRetryMaxSeconds,
//   until the server answers; the store also reports it again at the next
//   start. The server answers a repeated transaction as it did the first
//   time. Only a definite answer (validated, or refused with a code in a
//   reply that is no server error) finishes it, and only once its receipt
//   is written;
// - a refused receipt is kept as well and the transaction finished: the
//   device's store keeps the purchase, which the App Store sync binds later;
// - a transaction being validated is not sent a second time meanwhile;
// - a book whose receipt the logged-in account may use, or whose payment
//   by that account (or by nobody logged in) is being confirmed or waits
//   for an approval, is not paid again: the requester hears kAlreadyPaid or
//   kAwaitingApproval and nothing is asked of the store. Receipts files that
//   cannot be read now end the purchase with kFailed, nothing charged.
//
// A payment still purchasing after kApprovalWaitSeconds (an approval asked
// of someone else) ends the requester's wait with kAwaitingApproval; it
// hears the outcome later if it is still there.
//
// Requesters hear QVIAPPayDelegate::purchaseEndedForBook with the book's
// product id (its default passes on to purchaseEnded), then
// setControllerBadgeValue after kPaid. The prompts a requester shows for
// kConfirming or kAwaitingApproval are taken away (shown or still queued)
// when the book's next outcome is told, so a stale "waiting" never follows
// the real outcome.
//
// Main thread only. One shared instance (a pf::Singleton), the observer of
// the default payment queue from its creation on.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/screens/qv_neighbour_services.h"
#include "platform/core/data.h"
#include "platform/core/object.h"
#include "platform/net/request.h"
#include "platform/store/payment_queue.h"
#include "platform/runtime/notification_center.h"
#include "platform/store/products_request.h"
#include "platform/ui/alert_view.h"
#include "store/purchase/qv_iap_receipts.h"

class QVIapPayProcedures : public pf::Object, public QVPurchaseService {
 public:
  static constexpr const char* kSingletonName = "QVIapPayProcedures.default";
  static constexpr double kValidationTimeOutSeconds = 30;
  static constexpr double kRetryFirstSeconds = 5;
  static constexpr double kRetryMaxSeconds = 300;
  static constexpr double kApprovalWaitSeconds = 30;
  static constexpr const char* kReceiptSeparator = "@@@";

  // How a validation reply reads.
  enum class Validation {
    kValidated,    // an envelope whose status is 0 (or not an object) with data
    kRefused,      // an envelope with a status code other than 0
    kUnanswered,   // no envelope: no body, not a JSON object, no status, no data
  };

  static pf::Ref<QVIapPayProcedures> defaultIapManager();

  std::string className() const override { return "QVIapPayProcedures"; }
  // Observes the default payment queue.
  bool init() override;

  // -- QVPurchaseService.
  void buyBookWithBookID_IAPPayDelegate_From(const std::string& productId,
                                             const pf::Ref<pf::Object>& delegate,
                                             int from) override;
  void getAppStoreBooksWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) override;
  void syncBookToUserWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) override;
  bool CanMakePay() override;

  // -- The rules, plain.
  // "iPhone_ebook_<productId>_002" in production, "_001" otherwise.
  static std::string productIdentifierForBook(const std::string& productId, bool online);
  // The book's product id of a store identifier: its third part at "_";
  // nullopt with fewer than three parts or an empty third part.
  static std::optional<std::string> bookIdOfProductIdentifier(const std::string& identifier);
  // The click record's referType of an entry code.
  static std::string referTypeForFrom(int from);
  static Validation evaluateValidationReply(const pf::Data& body, std::string* why = nullptr);
  // The fields of "validatePay", in the order they are sent.
  // `token` is the payer's.
  static std::vector<std::pair<std::string, std::string>> validationFields(const std::string& bookId,
                                                                          const std::string& receipt,
                                                                          const std::string& token);

  // -- The payment queue's and the product request's callbacks (forwarded by
  // small helper objects, as the manager cannot be both kinds of object).
  void productsRequest_didReceiveResponse(pf::store::ProductsRequest& request,
                                          const pf::Ref<pf::store::ProductsResponse>& response);
  void request_didFailWithError(pf::store::ProductsRequest& request, const pf::Error& error);
  void paymentQueue_updatedTransactions(
      pf::store::PaymentQueue& queue, const std::vector<pf::Ref<pf::store::PaymentTransaction>>& transactions);
  void paymentQueueRestoreCompletedTransactionsFinished(pf::store::PaymentQueue& queue);
  void paymentQueue_restoreCompletedTransactionsFailedWithError(pf::store::PaymentQueue& queue,
                                                                const pf::Error& error);

  // -- State, for the requester and tests.
  pf::Weak<pf::Object> delegate() const { return delegate_; }
  const std::string& iBookId() const { return iBookId_; }
  const std::string& iPayId() const { return iPayId_; }
  int aType() const { return aType_; }
  const std::string& iReceiptDatas() const { return iReceiptDatas_; }
  bool isSyncBooksToShelf() const { return isSyncBooksToShelf_; }
  bool isSyncBooksToUser() const { return isSyncBooksToUser_; }
  const pf::Ref<pf::store::PaymentQueue>& queue() const { return queue_; }
  // Tests shorten the wait for the server.
  void setValidationTimeOutSeconds(double seconds) { validationTimeOut_ = seconds; }
  // Transactions sent to the server and not answered yet.
  size_t validationsRunning() const { return validating_.size(); }
  // Paid transactions the server has not settled yet (sent or waiting for
  // their next attempt or for their payer to log in).
  size_t validationsUnsettled() const { return settling_.size(); }
  // Of them, those waiting for their payer to log in again.
  size_t validationsWaitingForPayer() const;
  // Marks the book's shelf record, if there is one, as the account's (its
  // user and userId), once the bookstore bound the purchase to it.
  static void markShelfRecordAsPayers(const std::string& bookId, const QVIAPReceipts::Payer& payer);
  // Whether the logged-in account has the book paid on this device: a
  // receipt it may use is kept, or its payment (or one by nobody logged in)
  // is being confirmed or waits for an approval. nullopt when the receipts
  // could not be read now.
  std::optional<bool> bookIsPaidOrPending(const std::string& bookId) const;

 private:
  class Observer;
  class RequestDelegate;

  // A paid transaction the server has not settled: who asked for it, and
  // how often it was sent.
  struct Settling {
    pf::Ref<pf::store::PaymentTransaction> transaction;
    pf::Weak<pf::Object> requester;
    QVIAPReceipts::Payer payer;
    int attempts = 0;
    bool toldConfirming = false;
    bool waitingForPayer = false;
  };

  void tellProcessViewStyle(bool success);
  void tell(const pf::Weak<pf::Object>& requester, QVPurchaseOutcome outcome,
            const std::string& bookId = std::string());
  void withdrawWaitingPrompts(const std::string& bookId);
  QVIAPReceipts::Payer payerOf(const pf::store::PaymentTransaction& transaction) const;
  void didLogin(const pf::Notification& notification);
  void tellConfirmingOnce(Settling& settling, const std::string& bookId);
  pf::Weak<pf::Object> requesterOf(const pf::store::PaymentTransaction& transaction) const;
  void waitForApproval(const pf::Ref<pf::store::PaymentTransaction>& transaction);
  void retryLater(const std::string& identifier);
  void validate(const pf::Ref<pf::store::PaymentTransaction>& transaction);
  void validated(const pf::Ref<pf::store::PaymentTransaction>& transaction, const std::string& bookId,
                 const std::string& receipt, Validation outcome);
  void restored(const pf::Ref<pf::store::PaymentTransaction>& transaction);
  void startRestore(const pf::Ref<pf::Object>& delegate, bool toShelf);
  void endRestore(const std::optional<pf::Error>& failure);

  pf::Weak<pf::Object> delegate_;
  std::string iBookId_;
  std::string iPayId_;
  int aType_ = 0;
  std::string iReceiptDatas_;
  bool isSyncBooksToShelf_ = false;
  bool isSyncBooksToUser_ = false;

  pf::Ref<pf::store::PaymentQueue> queue_;
  pf::Ref<Observer> observer_;
  pf::Ref<RequestDelegate> requestDelegate_;
  pf::Ref<pf::store::ProductsRequest> productsRequest_;
  std::set<std::string> validating_;  // transaction identifiers
  std::map<std::string, Settling> settling_;  // by transaction identifier
  // Payments of this session still purchasing, with their requesters and
  // whether they were told kAwaitingApproval.
  struct Purchasing {
    pf::Weak<pf::Object> requester;
    std::string productIdentifier;
    QVIAPReceipts::Payer payer;
    bool toldAwaiting = false;
  };
  std::map<const pf::store::PaymentTransaction*, Purchasing> purchasing_;
  double validationTimeOut_ = kValidationTimeOutSeconds;
  // By book, the prompts requesters showed to say its payment waits for an
  // approval or its confirmation; any later outcome of the book takes them
  // away.
  std::map<std::string, std::vector<pf::Weak<pf::ui::ModalPrompt>>> waitingPrompts_;
  // Who pays the purchase being asked for (the product request's).
  QVIAPReceipts::Payer payer_;
};
