/*
 * Turns each store callback into one StoreCall: a line of text, the main loop turn, and the
 * objects or error that came with it. The call is built first, added to the shared log next, and
 * only then does a recorder react, by finishing transactions or running the response callback. An
 * observer and a delegate given the same log therefore interleave their calls in order of arrival.
 */
#include "platform/store/store_recorder.h"

#include "platform/core/format.h"
#include "platform/runtime/main_loop.h"

namespace pf::store {
namespace {

// Joins with a comma and a space: {"a", "b"} gives "[a, b]", and an empty list gives "[]".
std::string listed(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ", ") + items[i];
  return text + "]";
}

std::string listed(const std::vector<Ref<PaymentTransaction>>& transactions) {
  std::vector<std::string> items;
  for (const auto& transaction : transactions) items.push_back(transaction->description());
  return listed(items);
}

std::string errorText(const Error& error) {
  return pf::format("%@ error %d", error.domain, error.code);
}

StoreCall callNow(std::string line) {
  StoreCall call;
  call.turn = MainLoop::main().turn();
  call.line = std::move(line);
  return call;
}

}  // namespace

std::vector<std::string> StoreCallLog::lines() const {
  std::vector<std::string> lines;
  for (const StoreCall& call : calls_) lines.push_back(call.line);
  return lines;
}

std::vector<Ref<PaymentTransaction>> StoreCallLog::transactions() const {
  std::vector<Ref<PaymentTransaction>> all;
  for (const StoreCall& call : calls_) {
    all.insert(all.end(), call.transactions.begin(), call.transactions.end());
  }
  return all;
}

bool RecordingTransactionObserver::initWithLog(std::shared_ptr<StoreCallLog> log) {
  log_ = std::move(log);
  // A null log makes initialization report failure, because the callbacks use log_ without
  // checking it.
  return log_ != nullptr;
}

void RecordingTransactionObserver::paymentQueue_updatedTransactions(
    PaymentQueue& queue, const std::vector<Ref<PaymentTransaction>>& transactions) {
  StoreCall call = callNow("updated " + listed(transactions));
  // These refs share the queue's transactions, so their state can move on after the call, while
  // the text in the line stays as it was.
  call.transactions = transactions;
  // Logged before anything is finished, so calls that finishTransaction() sets off come later in
  // the log than the update that caused them.
  log_->add(std::move(call));
  if (!finishes_) return;
  for (const auto& transaction : transactions) {
    if (transaction->transactionState() != PaymentTransactionState::Purchasing) {
      queue.finishTransaction(transaction);
    }
  }
}

void RecordingTransactionObserver::paymentQueue_removedTransactions(
    PaymentQueue& queue, const std::vector<Ref<PaymentTransaction>>& transactions) {
  StoreCall call = callNow("removed " + listed(transactions));
  call.transactions = transactions;
  log_->add(std::move(call));
}

void RecordingTransactionObserver::paymentQueueRestoreCompletedTransactionsFinished(
    PaymentQueue& queue) {
  log_->add(callNow("restore finished"));
}

void RecordingTransactionObserver::paymentQueue_restoreCompletedTransactionsFailedWithError(
    PaymentQueue& queue, const Error& error) {
  StoreCall call = callNow("restore failed: " + errorText(error));
  call.error = error;
  log_->add(std::move(call));
}

bool RecordingProductsRequestDelegate::initWithLog(std::shared_ptr<StoreCallLog> log) {
  log_ = std::move(log);
  return log_ != nullptr;
}

void RecordingProductsRequestDelegate::productsRequest_didReceiveResponse(
    ProductsRequest& request, const Ref<ProductsResponse>& response) {
  std::vector<std::string> products;
  for (const auto& product : response->products()) products.push_back(product->productIdentifier());
  // One product A found and one identifier B unknown give "response products [A] invalid [B]".
  StoreCall call = callNow("response products " + listed(products) + " invalid " +
                           listed(response->invalidProductIdentifiers()));
  call.response = response;
  log_->add(std::move(call));
  // Runs last, so a callback that reads the log already finds this response in it.
  if (onResponse_) onResponse_(response);
}

void RecordingProductsRequestDelegate::request_didFailWithError(ProductsRequest& request,
                                                                const Error& error) {
  StoreCall call = callNow("request failed: " + errorText(error));
  call.error = error;
  log_->add(std::move(call));
}

void RecordingProductsRequestDelegate::requestDidFinish(ProductsRequest& request) {
  log_->add(callNow("request finished"));
}

}  // namespace pf::store
