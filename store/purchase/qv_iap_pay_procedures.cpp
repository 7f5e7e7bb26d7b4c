/*
 * Sells books through the device's payment queue and confirms each purchase with the bookstore's
 * server. A purchase runs from the tap through a product request to a queued payment; the queue's
 * reports then lead to validation, and the server's reply decides whether the transaction is
 * finished or asked about again. Three containers follow a payment: purchasing_ while the store
 * works on it, settling_ from the paid report until the server's answer is final, and validating_
 * while a request is out. A restore takes a shorter path: receipts are stored, joined into one
 * text and handed to the requester when the queue reports the end. Outcomes of purchases go
 * through tell, which also clears outdated waiting prompts.
 */
#include "store/purchase/qv_iap_pay_procedures.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/screens/qv_navigation.h"
#include "app/services/qv_analytics.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/device.h"
#include "platform/system/screen.h"
#include "platform/ui/alert_view.h"
#include "service/qv_command.h"
#include "service/qv_http_client.h"
#include "store/purchase/qv_iap_receipts.h"

namespace {

constexpr const char* kLog = "qv.iap";
using pf::store::PaymentTransaction;
using pf::store::PaymentTransactionState;

// Empty parts are kept, so positions stay meaningful: "a__b" gives "a", "" and "b". The result has
// at least one part, since an empty text yields one empty string. "iPhone_ebook_123_001" gives
// four parts with the book's id at index 2.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string versionValue(std::string_view key) {
  return QVHTTPClient::parameterText(QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(key));
}

// The receipt's bytes go into the string unchanged. The same text is posted to the server, written
// to the receipts and joined in a restore, so a conversion added here would alter all three.
std::string transactionText(const PaymentTransaction& transaction) {
  const pf::Data& bytes = transaction.transactionReceipt();
  return std::string(bytes.view());
}

}  // namespace

// The payment queue's observer and the product request's delegate, passing
// every call on to the manager while it lives.
class QVIapPayProcedures::Observer : public pf::store::PaymentTransactionObserver {
 public:
  // The manager holds this object strongly through observer_, so a strong reference back would
  // form a cycle that keeps both alive. Each callback locks the weak one for the length of the
  // call.
  explicit Observer(pf::Weak<QVIapPayProcedures> owner) : owner_(std::move(owner)) {}
  std::string className() const override { return "QVIapPayProcedures.Observer"; }
  void paymentQueue_updatedTransactions(pf::store::PaymentQueue& queue,
                                        const std::vector<pf::Ref<PaymentTransaction>>& transactions) override {
    if (auto owner = owner_.lock()) owner->paymentQueue_updatedTransactions(queue, transactions);
  }
  void paymentQueue_removedTransactions(pf::store::PaymentQueue&,
                                        const std::vector<pf::Ref<PaymentTransaction>>& transactions) override {
    for (const auto& transaction : transactions) pf::logInfo(kLog, "removed: %@", transaction->description());
  }
  void paymentQueueRestoreCompletedTransactionsFinished(pf::store::PaymentQueue& queue) override {
    if (auto owner = owner_.lock()) owner->paymentQueueRestoreCompletedTransactionsFinished(queue);
  }
  void paymentQueue_restoreCompletedTransactionsFailedWithError(pf::store::PaymentQueue& queue,
                                                                const pf::Error& error) override {
    if (auto owner = owner_.lock()) owner->paymentQueue_restoreCompletedTransactionsFailedWithError(queue, error);
  }

 private:
  pf::Weak<QVIapPayProcedures> owner_;
};

class QVIapPayProcedures::RequestDelegate : public pf::store::ProductsRequestDelegate {
 public:
  explicit RequestDelegate(pf::Weak<QVIapPayProcedures> owner) : owner_(std::move(owner)) {}
  std::string className() const override { return "QVIapPayProcedures.RequestDelegate"; }
  void productsRequest_didReceiveResponse(pf::store::ProductsRequest& request,
                                          const pf::Ref<pf::store::ProductsResponse>& response) override {
    if (auto owner = owner_.lock()) owner->productsRequest_didReceiveResponse(request, response);
  }
  void request_didFailWithError(pf::store::ProductsRequest& request, const pf::Error& error) override {
    if (auto owner = owner_.lock()) owner->request_didFailWithError(request, error);
  }
  // Nothing depends on this notice: the purchase goes on from the response callback or ends in the
  // failure callback.
  void requestDidFinish(pf::store::ProductsRequest&) override { pf::logInfo(kLog, "product request finished"); }

 private:
  pf::Weak<QVIapPayProcedures> owner_;
};

pf::Ref<QVIapPayProcedures> QVIapPayProcedures::defaultIapManager() {
  return pf::Singleton::shared<QVIapPayProcedures>(
      kSingletonName, [] { return pf::make<QVIapPayProcedures>(); },
      [](QVIapPayProcedures& manager) {
        // Undoes the registration made in init. The checks cover a manager whose init found no
        // queue and so has nothing to remove.
        if (manager.queue_ && manager.observer_) manager.queue_->removeTransactionObserver(manager.observer_);
      });
}

bool QVIapPayProcedures::init() {
  iReceiptDatas_.clear();
  observer_ = std::make_shared<Observer>(weakSelf<QVIapPayProcedures>());
  requestDelegate_ = std::make_shared<RequestDelegate>(weakSelf<QVIapPayProcedures>());
  // Set before the observer is added, because handling a reported transaction uses queue_ to
  // finish it. Without a default queue init fails and neither the queue nor the login notice is
  // observed.
  queue_ = pf::store::PaymentQueue::defaultQueue();
  if (!queue_) return false;
  queue_->addTransactionObserver(observer_);
  pf::NotificationCenter::defaultCenter()->addObserver(self<QVIapPayProcedures>(), &QVIapPayProcedures::didLogin,
                                                       didLoginNotification);
  return true;
}

// ---- The rules.

std::string QVIapPayProcedures::productIdentifierForBook(const std::string& productId, bool online) {
  // The id must hold no underscore, as bookIdOfProductIdentifier splits at that character: "12_3"
  // would become "iPhone_ebook_12_3_001" and be read back as "12".
  return "iPhone_ebook_" + productId + (online ? "_002" : "_001");
}

std::optional<std::string> QVIapPayProcedures::bookIdOfProductIdentifier(const std::string& identifier) {
  const auto parts = splitAt(identifier, '_');
  // The prefix and the ending are not compared, so "iPhone_ebook_123_001" and
  // "iPhone_ebook_123_002" both name book 123. A payment made against one service therefore counts
  // for the same book on the other.
  if (parts.size() < 3 || parts[2].empty()) return std::nullopt;
  return parts[2];
}

std::string QVIapPayProcedures::referTypeForFrom(int from) {
  switch (from) {
    case 0:
    case 3:
    case 4:
      return "shelfBorrow";
    case 1:
    case 2:
      return "bookCity";
    case 5:
      return "readerBorrow";
    case 6:
      return "shelfSteal";
    case 7:
      return "readerTryRead";
    default:
      // An unlisted entry code is recorded with an empty referType; it does not stop the purchase.
      return "";
  }
}

// The checks run from "no usable reply" to "accepted", and the difference matters to validated:
// kUnanswered leads to another attempt, while kRefused ends the purchase. A code of 7 is refused
// even without data, whereas code 0 without data is unanswered. `why` may be null and is left
// untouched when the reply validates.
QVIapPayProcedures::Validation QVIapPayProcedures::evaluateValidationReply(const pf::Data& body, std::string* why) {
  auto say = [why](std::string text) {
    if (why) *why = std::move(text);
  };
  if (body.isEmpty()) {
    say("data is nil");
    return Validation::kUnanswered;
  }
  pf::Error error;
  const auto value = pf::jsonParse(body.view(), &error);
  const pf::Dictionary* reply = value ? value->dictionary() : nullptr;
  if (!reply) {
    say(value ? "the reply is not an object" : error.message);
    return Validation::kUnanswered;
  }
  const pf::Value status = reply->get("status");
  if (status.isNil()) {
    say("data format error: <status>");
    return Validation::kUnanswered;
  }
  if (const pf::Dictionary* fields = status.dictionary()) {
    const pf::Value code = fields->get("code");
    // The code may come as a number or as the text "0". The double is compared as well so that a
    // fraction such as 0.5 cannot pass as zero. A status object without a code matches neither
    // form and counts as refused.
    const bool zero = (code.isNumber() && code.integerValue() == 0 && code.doubleValue() == 0) ||
                      (code.string() && code.stringValue() == pf::String("0"));
    if (!zero) {
      say(pf::format("code %@: %@", code, fields->get("message")));
      return Validation::kRefused;
    }
  }
  const pf::Value data = reply->get("data");
  if (data.isNil()) {
    say("data format error: <data>");
    return Validation::kUnanswered;
  }
  return Validation::kValidated;
}

std::vector<std::pair<std::string, std::string>> QVIapPayProcedures::validationFields(const std::string& bookId,
                                                                                     const std::string& receipt,
                                                                                     const std::string& token) {
  // Stands in when there is no main screen or its bounds are empty. Otherwise the size is sent in
  // pixels: bounds of 320 by 480 at scale 2 give "640 * 960".
  std::string resolution = "320 * 480";
  if (auto screen = pf::Screen::mainScreen()) {
    const pf::Rect bounds = screen->bounds();
    if (bounds.width() > 0 && bounds.height() > 0) {
      resolution = pf::format("%d * %d", int(bounds.width() * screen->scale()), int(bounds.height() * screen->scale()));
    }
  }
  auto device = pf::Device::currentDevice();
  const std::string clientOs = device ? device->systemName() + device->systemVersion() : std::string();
  return {{"action", "validatePay"},
          {"productId", bookId},
          {"receiptData", receipt},
          {"orderSource", "101"},
          {"returnType", "json"},
          {"token", token},
          {"permanentId", QVUtility::getPermanentId()},
          {"macAddr", QVUtility::macaddress().value_or("")},
          {"resolution", resolution},
          {"clientOs", clientOs},
          {"deviceType", "iphoneiap"},
          {"deviceSerialNo", QVUtility::getSecureUDID()},
          {"channelId", versionValue(CHANNLE_ID)},
          {"clientVersionNo", versionValue(CLIENT_VERSION_NO)},
          {"serverVersionNo", versionValue(SERVER_VERSION_NO)},
          {"activityId", versionValue(ACTIVITY_ID)}};
}

// ---- Purchase.

void QVIapPayProcedures::tellProcessViewStyle(bool success) {
  // For endings before a payment is queued. No transaction exists then, so the outcome goes to the
  // current requester and, with no book given, to iBookId_.
  tell(delegate_, success ? QVPurchaseOutcome::kPaid : QVPurchaseOutcome::kFailed);
}

// An empty bookId means the book of the latest purchase call. Old prompts are withdrawn before the
// requester is looked up, so they go even when the requester no longer exists.
void QVIapPayProcedures::tell(const pf::Weak<pf::Object>& requester, QVPurchaseOutcome outcome,
                              const std::string& bookId) {
  // A copy, not a reference: the requester may start another purchase from inside its callback,
  // which rewrites iBookId_, and the prompts below must still be filed under the book this outcome
  // is about.
  const std::string book = bookId.empty() ? iBookId_ : bookId;
  // What the book's purchase came to now makes an earlier "waiting" or
  // "confirming" untrue: one still on screen or still queued behind another
  // prompt goes, so it never shows after the outcome.
  withdrawWaitingPrompts(book);
  // Keeps the requester alive until the end of the call, as its own handling of the outcome might
  // drop the last other reference. A requester that is gone gives a null pointer here, and the
  // cast then yields null too.
  const pf::Ref<pf::Object> held = requester.lock();
  auto* delegate = dynamic_cast<QVIAPPayDelegate*>(held.get());
  if (!delegate) return;
  const bool waiting = outcome == QVPurchaseOutcome::kConfirming || outcome == QVPurchaseOutcome::kAwaitingApproval;
  // The queue before the callback is compared with the queue after it to find what the requester
  // put up. With A queued before and A and B after, B alone is recorded, so a prompt that was
  // already there is not dismissed later on this book's account.
  const auto before = pf::ui::ModalPrompt::queue();
  delegate->purchaseEndedForBook(book, outcome);
  if (waiting) {
    // The prompts the requester put up to say so.
    for (const auto& prompt : pf::ui::ModalPrompt::queue()) {
      if (std::find(before.begin(), before.end(), prompt) == before.end()) waitingPrompts_[book].push_back(prompt);
    }
  }
  if (outcome == QVPurchaseOutcome::kPaid) delegate->setControllerBadgeValue();
}

void QVIapPayProcedures::withdrawWaitingPrompts(const std::string& bookId) {
  const auto found = waitingPrompts_.find(bookId);
  if (found == waitingPrompts_.end()) return;
  // The list is taken out and its entry erased before a prompt is dismissed. If a dismissal leads
  // back into this class, it finds no entry for the book and cannot disturb the loop.
  const auto prompts = std::move(found->second);
  waitingPrompts_.erase(found);
  for (const auto& weak : prompts) {
    const auto prompt = weak.lock();
    // A prompt the user has already closed is neither visible nor waiting and must not be
    // dismissed a second time.
    if (!prompt || (!prompt->isVisible() && !prompt->isWaiting())) continue;
    prompt->dismissWithClickedButtonIndex_animated(prompt->cancelButtonIndex(), false);
  }
}

// Who hears how a transaction ends: the screen that started its payment in
// this session, else (a purchase of an earlier run) the current requester.
pf::Weak<pf::Object> QVIapPayProcedures::requesterOf(const PaymentTransaction& transaction) const {
  // The key is the transaction's address, and the entry goes once the payment is reported as paid
  // or failed. Callers that erase it must therefore ask for the requester and the payer first.
  const auto found = purchasing_.find(&transaction);
  return found != purchasing_.end() ? found->second.requester : delegate_;
}

// The account that started the transaction's payment: this session's
// record of it, else the payers file's (by the transaction, then by its
// product), else nobody.
QVIAPReceipts::Payer QVIapPayProcedures::payerOf(const PaymentTransaction& transaction) const {
  const auto found = purchasing_.find(&transaction);
  if (found != purchasing_.end()) return found->second.payer;
  // The transaction's own number comes before the product, because the product's entry is
  // rewritten whenever someone starts a new payment of the same product, while the number stays
  // with this one purchase.
  if (auto payer = QVIAPReceipts::payerOf(transaction.transactionIdentifier())) return *payer;
  if (auto payer = QVIAPReceipts::payerOf(transaction.payment()->productIdentifier())) return *payer;
  pf::logWarning(kLog, "no payer is known for %@; confirmed for no account", transaction.description());
  return {};
}

size_t QVIapPayProcedures::validationsWaitingForPayer() const {
  return size_t(std::count_if(settling_.begin(), settling_.end(),
                              [](const auto& entry) { return entry.second.waitingForPayer; }));
}

// Payments held in memory are looked at first and the stored receipts last, so nullopt can come
// back only when no payment in progress has already answered the question.
std::optional<bool> QVIapPayProcedures::bookIsPaidOrPending(const std::string& bookId) const {
  if (bookId.empty()) return false;
  const QVIAPReceipts::Payer current = QVIAPReceipts::currentPayer();
  // Another account's payment does not make the book this account's.
  auto ours = [&current](const QVIAPReceipts::Payer& payer) {
    // A payment made with nobody logged in counts for whoever asks. With account A logged in, a
    // payment by A or by nobody matches and one by B does not; with nobody logged in, A's payment
    // does not match either.
    return payer.userId.empty() || payer.userId == current.userId;
  };
  for (const auto& [identifier, settling] : settling_) {
    if (ours(settling.payer) &&
        bookIdOfProductIdentifier(settling.transaction->payment()->productIdentifier()) == bookId) {
      return true;
    }
  }
  for (const auto& [transaction, purchasing] : purchasing_) {
    if (ours(purchasing.payer) && bookIdOfProductIdentifier(purchasing.productIdentifier) == bookId) return true;
  }
  return QVIAPReceipts::accountHasReceipt(current.userId, bookId);
}

// False without a queue as well, which is what lets buyBookWithBookID_IAPPayDelegate_From use
// queue_ without a check of its own once this has passed.
bool QVIapPayProcedures::CanMakePay() { return queue_ && queue_->backend()->canMakePayments(); }

void QVIapPayProcedures::buyBookWithBookID_IAPPayDelegate_From(const std::string& productId,
                                                              const pf::Ref<pf::Object>& delegate, int from) {
  // The request's state is replaced before the checks, so that each early ending below reaches the
  // new requester with the new book. The click record is also written ahead of them and so
  // includes attempts that go no further.
  iBookId_ = productId;
  delegate_ = delegate;
  aType_ = from;
  QVNavigation::saveQVClickDataDic(pf::Dictionary{{"action", "iapAppendCart"},
                                                  {"productId", pf::String(productId)},
                                                  {"referType", pf::String(referTypeForFrom(from))},
                                                  {"operateTime", pf::String(pf::format("%ld", long(pf::Date::now().timeIntervalSince1970())))}});
  if (!CanMakePay()) {
    pf::ui::AlertView::alert("提示", "您没允许应用程序内购买", {}, "关闭")->show();
    tellProcessViewStyle(false);
    return;
  }
  // A book this account paid on this device is never charged again: a
  // second tap, a screen that did not know yet, a retry after a lost answer.
  payer_ = QVIAPReceipts::currentPayer();
  // Asked before bookIsPaidOrPending, which looks through purchasing_ too and would answer true
  // for the same payment. The requester would then hear kAlreadyPaid for something that is still
  // waiting for its approval.
  for (const auto& [transaction, purchasing] : purchasing_) {
    if ((purchasing.payer.userId.empty() || purchasing.payer == payer_) &&
        bookIdOfProductIdentifier(purchasing.productIdentifier) == productId) {
      pf::logInfo(kLog, "the payment of %@ waits for its approval; not paid again", productId);
      tell(delegate_, QVPurchaseOutcome::kAwaitingApproval);
      return;
    }
  }
  // Three answers are possible: no value means the receipts cannot be read, true means paid or
  // being confirmed, and false alone lets the purchase go on to the store.
  const std::optional<bool> paid = bookIsPaidOrPending(productId);
  if (!paid) {
    // Whether it is paid cannot be told now; paying blind could charge twice.
    pf::logWarning(kLog, "the receipts cannot be read; %@ is not paid now", productId);
    tell(delegate_, QVPurchaseOutcome::kTryLater);
    return;
  }
  if (*paid) {
    pf::logInfo(kLog, "%@ is paid on this device already; not paid again", productId);
    tell(delegate_, QVPurchaseOutcome::kAlreadyPaid);
    return;
  }
  iPayId_ = productIdentifierForBook(productId, QVVersionManager::defaultVersionManager()->isOnline());
  // One product request is current at a time. The response handler pays with whatever payer_ and
  // delegate_ hold at that moment, and these already belong to the new purchase.
  if (productsRequest_) productsRequest_->cancel();
  productsRequest_ = pf::make<pf::store::ProductsRequest>(
      &pf::store::ProductsRequest::initWithProductIdentifiers_backend, std::set<std::string>{iPayId_},
      queue_->backend());
  if (!productsRequest_) {
    tellProcessViewStyle(false);
    return;
  }
  // The delegate has to be in place before start, since the answer or the failure arrives through
  // it and is what carries the purchase on.
  productsRequest_->setDelegate(requestDelegate_);
  productsRequest_->start();
}

void QVIapPayProcedures::productsRequest_didReceiveResponse(pf::store::ProductsRequest& request,
                                                           const pf::Ref<pf::store::ProductsResponse>& response) {
  // Cleared only if it is still the current request; a late answer to a replaced one leaves the
  // newer request in place. This may drop the last reference, so `request` must not be used after
  // this line.
  if (productsRequest_.get() == &request) productsRequest_.reset();
  for (const auto& product : response->products()) {
    pf::logInfo(kLog, "product %@ \"%@\" %@", product->productIdentifier(), product->localizedTitle(),
                product->description());
  }
  for (const auto& invalid : response->invalidProductIdentifiers()) pf::logInfo(kLog, "not offered: %@", invalid);
  // The store answered but offers no such product, which is told apart from a failed request. One
  // identifier was asked for, so the first product is the one to pay.
  if (response->products().empty()) {
    tell(delegate_, QVPurchaseOutcome::kNotOffered);
    return;
  }
  // Who pays is on the disk before the payment is: a purchase whose payer
  // was lost could only be confirmed for nobody.
  if (!QVIAPReceipts::rememberPayer(response->products().front()->productIdentifier(), payer_)) {
    // Nothing is queued with the store at this point, so the purchase can end as failed without a
    // charge.
    tellProcessViewStyle(false);
    return;
  }
  // From here on the purchase is driven by paymentQueue_updatedTransactions, which also receives
  // purchases left unfinished by an earlier run.
  queue_->addPayment(pf::store::Payment::paymentWithProduct(response->products().front()));
}

void QVIapPayProcedures::request_didFailWithError(pf::store::ProductsRequest& request, const pf::Error& error) {
  if (productsRequest_.get() == &request) productsRequest_.reset();
  pf::logWarning(kLog, "product request failed: %@", error.message);
  tellProcessViewStyle(false);
}

void QVIapPayProcedures::paymentQueue_updatedTransactions(
    pf::store::PaymentQueue& queue, const std::vector<pf::Ref<PaymentTransaction>>& transactions) {
  // The same transaction can come through here repeatedly, first as Purchasing and later as
  // Purchased or Failed. The handlers for the first two states therefore have to accept repeats.
  for (const auto& transaction : transactions) {
    switch (transaction->transactionState()) {
      case PaymentTransactionState::Purchasing:
        waitForApproval(transaction);
        break;
      case PaymentTransactionState::Purchased:
        validate(transaction);
        break;
      case PaymentTransactionState::Failed: {
        // A failure without an error object counts as failed, not as cancelled.
        const bool cancelled = transaction->error() && transaction->error()->code == pf::store::kStoreErrorPaymentCancelled;
        pf::logInfo(kLog, cancelled ? "payment cancelled: %@" : "payment failed: %@", transaction->description());
        // Read before the entry is erased on the next line; afterwards requesterOf would fall back
        // to delegate_, which may by then be the screen of another purchase.
        const pf::Weak<pf::Object> requester = requesterOf(*transaction);
        purchasing_.erase(transaction.get());
        queue.finishTransaction(transaction);
        const std::string identifier = transaction->payment()->productIdentifier();
        QVIAPReceipts::forgetPayer(identifier);  // nothing was paid
        tell(requester, cancelled ? QVPurchaseOutcome::kCancelled : QVPurchaseOutcome::kFailed,
             bookIdOfProductIdentifier(identifier).value_or(""));
        break;
      }
      case PaymentTransactionState::Restored:
        restored(transaction);
        break;
    }
  }
}

void QVIapPayProcedures::waitForApproval(const pf::Ref<PaymentTransaction>& transaction) {
  // A repeated Purchasing report is ignored, so a payment has one timer and keeps the requester
  // and payer it started with.
  if (purchasing_.count(transaction.get())) return;
  const std::string product = transaction->payment()->productIdentifier();
  auto payer = QVIAPReceipts::payerOf(product);
  // The payer written just before the payment was queued is preferred; payer_ serves when the file
  // has none. delegate_ is copied because the next purchase or restore replaces it.
  purchasing_[transaction.get()] = Purchasing{delegate_, product, payer.value_or(payer_), false};
  // Held weakly: a payment that is never answered must not keep the
  // transaction, nor a manager that was replaced, alive.
  const pf::Weak<QVIapPayProcedures> weak = weakSelf<QVIapPayProcedures>();
  const pf::Weak<PaymentTransaction> weakTransaction = transaction;
  pf::DispatchQueue::main()->after(kApprovalWaitSeconds, [weak, weakTransaction] {
    auto self = weak.lock();
    auto transaction = weakTransaction.lock();
    // A payment answered in time is no longer Purchasing. Approved after 12 seconds, it is passed
    // over when the timer fires at 30; still open then, its requester hears kAwaitingApproval and
    // its entry stays for the real outcome.
    if (!self || !transaction || transaction->transactionState() != PaymentTransactionState::Purchasing) return;
    auto found = self->purchasing_.find(transaction.get());
    if (found == self->purchasing_.end() || found->second.toldAwaiting) return;
    found->second.toldAwaiting = true;
    pf::logInfo(kLog, "the payment of %@ waits for an approval", found->second.productIdentifier);
    self->tell(found->second.requester, QVPurchaseOutcome::kAwaitingApproval,
               bookIdOfProductIdentifier(found->second.productIdentifier).value_or(""));
  });
}

// Reached from the queue's report, from a retry timer and from a login, possibly for the same
// transaction close together. The identifier in validating_ keeps these from sending it twice at
// once.
void QVIapPayProcedures::validate(const pf::Ref<PaymentTransaction>& transaction) {
  const std::string identifier = transaction->transactionIdentifier();
  if (validating_.count(identifier)) return;  // already with the server
  const auto bookId = bookIdOfProductIdentifier(transaction->payment()->productIdentifier());
  if (!bookId) {
    // No book can ever be made of it: it is let go.
    pf::logWarning(kLog, "a purchase of %@ names no book", transaction->payment()->productIdentifier());
    // Taken before the erase, as the entry in purchasing_ holds the requester. Without a book id,
    // tell falls back to iBookId_.
    const pf::Weak<pf::Object> requester = requesterOf(*transaction);
    purchasing_.erase(transaction.get());
    queue_->finishTransaction(transaction);
    tell(requester, QVPurchaseOutcome::kFailed);
    return;
  }
  // On a later attempt the existing entry is returned unchanged, so requester, payer and attempt
  // count survive from the first one. Only a fresh entry is filled, and purchasing_ is erased
  // after both lookups have read it.
  auto [entry, fresh] = settling_.try_emplace(identifier);
  if (fresh) {
    entry->second.transaction = transaction;
    entry->second.requester = requesterOf(*transaction);
    entry->second.payer = payerOf(*transaction);
    // Known by its own number from now on: a later payment of the same
    // product by someone else does not change whose this one is.
    QVIAPReceipts::rememberPayer(identifier, entry->second.payer);
    purchasing_.erase(transaction.get());
  }
  const QVIAPReceipts::Payer& payer = entry->second.payer;
  // A purchase with an empty payer id skips this wait and is sent whoever is logged in, without a
  // token.
  if (!payer.userId.empty() && payer.userId != QVIAPReceipts::currentPayer().userId) {
    // Sent now, it would bind the book to whoever is logged in, or to
    // nobody; it waits for its payer. The receipt is kept for the payer
    // meanwhile, so the book reads as paid once the payer is back.
    if (!entry->second.waitingForPayer) pf::logInfo(kLog, "%@ waits for its payer to log in", transaction->description());
    entry->second.waitingForPayer = true;
    ++entry->second.attempts;  // its looks back off as attempts do
    if (!QVIAPReceipts::addReceiptIfMissing(payer.userId, *bookId, transactionText(*transaction))) {
      pf::logError(kLog, "the receipt of %@ is not kept yet", transaction->description());
    }
    tellConfirmingOnce(entry->second, *bookId);
    // The login's notice sends it at once; this look is for a login that
    // came without one.
    retryLater(identifier);
    return;
  }
  entry->second.waitingForPayer = false;
  ++entry->second.attempts;
  const std::string url = QVVersionManager::defaultVersionManager()->valueForOnlineKey_testKey(HTTP_ONLINE_URL, HTTP_TEST_URL);
  auto request = pf::net::Request::requestWithURL(url);
  const std::string receipt = transactionText(*transaction);
  // The check above has made sure that a named payer is the account logged in now, so the current
  // token is the payer's. For a purchase by nobody it stays empty, even if someone has logged in
  // since.
  const std::string token = payer.userId.empty() ? std::string() : QVGlobal::getToken().value_or("");
  for (const auto& [name, value] : validationFields(*bookId, receipt, token)) request->setPostValue(name, value);
  request->setTimeOutSeconds(validationTimeOut_);
  // Marked before start, so that an answer arriving at once finds the mark and removes it. A mark
  // set afterwards would stay behind and make validate turn away each later attempt.
  validating_.insert(identifier);
  const pf::Weak<QVIapPayProcedures> weak = weakSelf<QVIapPayProcedures>();
  const std::string book = *bookId;
  // The handler holds the transaction and the text that was sent, so the receipt kept later is
  // exactly the one the server judged. The manager is held weakly; if it is gone, the transaction
  // stays unfinished.
  request->setFinishedHandler([weak, transaction, book, receipt](pf::net::Request&, const pf::net::Response& response) {
    auto self = weak.lock();
    if (!self) return;
    std::string why;
    // A refusal counts only below HTTP 500: code 12 with status 200 is final, while code 12 with
    // status 503 is turned into kUnanswered and asked again.
    Validation outcome = evaluateValidationReply(response.body, &why);
    // A server error's envelope says nothing final about the receipt.
    if (outcome == Validation::kRefused && response.status >= 500) outcome = Validation::kUnanswered;
    if (outcome != Validation::kValidated) {
      pf::logWarning(kLog, "validation of %@ (HTTP %d): %@", transaction->description(), response.status, why);
    }
    self->validated(transaction, book, receipt, outcome);
  });
  // No reply came at all, a time-out included. It takes the same path as an unreadable reply, so
  // the receipt is kept and another attempt is planned.
  request->setFailedHandler([weak, transaction, book, receipt](pf::net::Request&, pf::net::FailureKind kind) {
    auto self = weak.lock();
    if (!self) return;
    pf::logWarning(kLog, "validation of %@ not answered: %@", transaction->description(),
                   std::string(pf::net::failureKindName(kind)));
    self->validated(transaction, book, receipt, Validation::kUnanswered);
  });
  request->start();
}

void QVIapPayProcedures::retryLater(const std::string& identifier) {
  const auto found = settling_.find(identifier);
  if (found == settling_.end()) return;
  // validate has raised attempts to at least 1 before this is called. The delays run 5, 10, 20,
  // 40, 80 and 160 seconds, and the seventh, 320, is cut to 300. Limiting the doublings to 16
  // keeps the power small in a long session and changes no delay, as the maximum is reached long
  // before.
  const int doublings = std::min(found->second.attempts - 1, 16);
  const double delay = std::min(kRetryFirstSeconds * std::ldexp(1.0, doublings), kRetryMaxSeconds);
  const pf::Weak<QVIapPayProcedures> weak = weakSelf<QVIapPayProcedures>();
  // A planned look is not withdrawn when a login or a new report gets there first. It looks the
  // identifier up again when it fires, and validate ignores it if a request is already out.
  pf::DispatchQueue::main()->after(delay, [weak, identifier] {
    auto self = weak.lock();
    if (!self) return;
    const auto settling = self->settling_.find(identifier);
    if (settling == self->settling_.end()) return;  // settled meanwhile (a report at start)
    self->validate(settling->second.transaction);
  });
}

void QVIapPayProcedures::tellConfirmingOnce(Settling& settling, const std::string& bookId) {
  if (settling.toldConfirming) return;
  // Set before the requester is called, so that a callback leading back here does not repeat the
  // message. The argument must be the entry in settling_ itself; on a copy the flag would be lost
  // and each retry would tell again.
  settling.toldConfirming = true;
  tell(settling.requester, QVPurchaseOutcome::kConfirming, bookId);
}

// A payer back: what waited for that account goes to the bookstore now.
void QVIapPayProcedures::didLogin(const pf::Notification&) {
  const std::string account = QVIAPReceipts::currentPayer().userId;
  // Collected first and validated afterwards, because validate can call requesters and change
  // entries while the map would still be walked. With nobody logged in the account is empty and
  // matches nothing, as only purchases with a named payer ever wait.
  std::vector<pf::Ref<PaymentTransaction>> due;
  for (const auto& [identifier, settling] : settling_) {
    if (settling.waitingForPayer && settling.payer.userId == account) due.push_back(settling.transaction);
  }
  for (const auto& transaction : due) validate(transaction);
}

// The shelf record of a book the bookstore bound to its payer is that
// account's, whoever was logged in when the record was made.
void QVIapPayProcedures::markShelfRecordAsPayers(const std::string& bookId, const QVIAPReceipts::Payer& payer) {
  if (payer.userId.empty()) return;
  auto book = QVNavigation::eBookFromBookShelfWithProductId(bookId);
  // No record, or one that already carries both the payer's id and name, needs no write. If one of
  // the two differs, both are set.
  if (!book || (book->userId().utf8() == payer.userId && book->user().utf8() == payer.user)) return;
  book->setUserId(pf::String(payer.userId));
  book->setUser(pf::String(payer.user));
  if (!QVDatabaseManager::defaultManager()->updateModelWithModelObject(book)) {
    pf::logWarning(kLog, "the shelf record of %@ could not be marked as its payer's", bookId);
  }
}

void QVIapPayProcedures::validated(const pf::Ref<PaymentTransaction>& transaction, const std::string& bookId,
                                   const std::string& receipt, Validation outcome) {
  const std::string identifier = transaction->transactionIdentifier();
  // Removed before the outcome is handled; otherwise the attempt planned by retryLater would be
  // turned away as still being with the server.
  validating_.erase(identifier);
  const auto found = settling_.find(identifier);
  // Requester and payer are copied out because settled erases the entry they come from, and both
  // are needed after that. `found` must not be used once settled has run.
  const pf::Weak<pf::Object> requester = found != settling_.end() ? found->second.requester : delegate_;
  const QVIAPReceipts::Payer payer = found != settling_.end() ? found->second.payer : payerOf(*transaction);
  // Run only after the receipt is written: from then on bookIsPaidOrPending finds the book through
  // the receipts instead of settling_, so there is no gap in which it could be paid again. Both
  // payer entries go, the one under the transaction's number and the one under its product.
  auto settled = [&] {
    settling_.erase(identifier);
    QVIAPReceipts::forgetPayer(identifier);
    QVIAPReceipts::forgetPayer(transaction->payment()->productIdentifier());
  };
  switch (outcome) {
    case Validation::kValidated:
      if (!QVIAPReceipts::keepReceipt(payer.userId, bookId, receipt)) {
        // Unfinished, the purchase is asked again and kept then.
        pf::logError(kLog, "the validated receipt of %@ is not kept; not finished", transaction->description());
        if (found != settling_.end()) tellConfirmingOnce(found->second, bookId);
        retryLater(identifier);
        return;
      }
      settled();
      markShelfRecordAsPayers(bookId, payer);
      qvAnalytics()->event("pay_success");
      tell(requester, QVPurchaseOutcome::kPaid, bookId);
      // Finished last. If the app ends before this line, the transaction is still open and the
      // store reports it again at the next start.
      queue_->finishTransaction(transaction);
      return;
    case Validation::kRefused:
      // Paid all the same: the receipt stays on the device and with the
      // device's store, where the App Store sync finds it. Not finished
      // before it is written.
      if (!QVIAPReceipts::addReceiptIfMissing(payer.userId, bookId, receipt)) {
        pf::logError(kLog, "the refused receipt of %@ is not kept; not finished", transaction->description());
        if (found != settling_.end()) tellConfirmingOnce(found->second, bookId);
        retryLater(identifier);
        return;
      }
      settled();
      queue_->finishTransaction(transaction);
      tell(requester, QVPurchaseOutcome::kRefused, bookId);
      return;
    case Validation::kUnanswered:
      // Left unfinished and asked again; the receipt is kept now, so the
      // book reads as paid meanwhile and is never paid a second time.
      if (!QVIAPReceipts::addReceiptIfMissing(payer.userId, bookId, receipt)) {
        pf::logError(kLog, "the receipt of %@ is not kept yet", transaction->description());
      }
      if (found != settling_.end()) tellConfirmingOnce(found->second, bookId);
      // The entry in settling_ stays, which is what the timer looks up and what makes the book
      // count as being confirmed until then.
      retryLater(identifier);
      return;
  }
}

// ---- Restore.

void QVIapPayProcedures::getAppStoreBooksWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) {
  startRestore(delegate, true);
}

void QVIapPayProcedures::syncBookToUserWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) {
  startRestore(delegate, false);
}

void QVIapPayProcedures::startRestore(const pf::Ref<pf::Object>& delegate, bool toShelf) {
  // Exactly one flag is set from here on, and it decides which of the requester's methods
  // endRestore calls. The collected text is emptied so that receipts of an earlier restore are not
  // handed over again.
  isSyncBooksToShelf_ = toShelf;
  isSyncBooksToUser_ = !toShelf;
  iReceiptDatas_.clear();
  delegate_ = delegate;
  queue_->restoreCompletedTransactions();
}

void QVIapPayProcedures::restored(const pf::Ref<PaymentTransaction>& transaction) {
  const std::string receipt = transactionText(*transaction);
  if (auto bookId = bookIdOfProductIdentifier(transaction->payment()->productIdentifier())) {
    // A restore brings back the device store's purchases, whoever paid
    // them: one whose payer is known goes to that account's receipts; any
    // other to nobody's, unless an account of this device keeps it already
    // (then it is that account's, and offered to no one else).
    const auto& original = transaction->originalTransaction();
    // A restored transaction is a new one with its own number, while the payer was remembered
    // under the number of the first purchase, hence the look at the original. Without an original
    // the payer counts as unknown.
    const auto payer = original ? QVIAPReceipts::payerOf(original->transactionIdentifier()) : std::nullopt;
    bool kept = true;
    if (payer) {
      kept = QVIAPReceipts::addReceiptIfMissing(payer->userId, *bookId, receipt);
    } else {
      const std::optional<bool> owned = QVIAPReceipts::someAccountHasReceipt(*bookId);
      // Three cases: unreadable receipts count as not kept, a book some account already has needs
      // no write, and otherwise the receipt is added under the empty account.
      kept = owned.has_value() && (*owned || QVIAPReceipts::addReceiptIfMissing("", *bookId, receipt));
    }
    if (!kept) pf::logError(kLog, "the restored receipt of %@ is not kept", *bookId);
  }
  // Two receipts R1 and R2 become "R1@@@R2", with no separator at either end. If no restore was
  // started since the manager was made, both flags are false and nothing is collected, though the
  // receipt has been stored above.
  if (isSyncBooksToShelf_ || isSyncBooksToUser_) {
    if (!iReceiptDatas_.empty()) iReceiptDatas_ += kReceiptSeparator;
    iReceiptDatas_ += receipt;
  } else {
    iReceiptDatas_.clear();
  }
  queue_->finishTransaction(transaction);
}

void QVIapPayProcedures::paymentQueueRestoreCompletedTransactionsFinished(pf::store::PaymentQueue&) {
  endRestore(std::nullopt);
}

void QVIapPayProcedures::paymentQueue_restoreCompletedTransactionsFailedWithError(pf::store::PaymentQueue&,
                                                                                 const pf::Error& error) {
  pf::logWarning(kLog, "restore failed: %@", error.message);
  endRestore(error);
}

void QVIapPayProcedures::endRestore(const std::optional<pf::Error>& failure) {
  const pf::Ref<pf::Object> held = delegate_.lock();
  auto* delegate = dynamic_cast<QVIAPPayDelegate*>(held.get());
  if (!delegate) return;
  // A failure is reported as such only if nothing came back. If some receipts arrived before the
  // error, they are handed over below as after a complete restore. A restore that succeeds without
  // purchases passes an empty text, which the requester must accept.
  if (failure && iReceiptDatas_.empty()) {
    if (isSyncBooksToShelf_ || isSyncBooksToUser_) delegate->restoreCompletedTransactionsFailed(*failure);
    return;
  }
  if (isSyncBooksToShelf_) {
    delegate->getAppStoreBooksToBookShelf(iReceiptDatas_);
  } else if (isSyncBooksToUser_) {
    delegate->getAppStoreBooksToQuorvinaUser(iReceiptDatas_);
  }
}
