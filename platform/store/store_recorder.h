// Recorders for tests: a transaction observer and a products-request
// delegate that write down every call they get, with its arguments as text
// and the main loop's turn it came in (MainLoop::turn()), into one shared
// log, so a test can read a whole purchase as lines:
//
//   response products [iPhone_ebook_1_001] invalid []
//   request finished
//   updated [iPhone_ebook_1_001 purchasing]
//   updated [iPhone_ebook_1_001 purchased #1000000001]
//
// Transactions are described as they were when the call came, since the
// queue changes them as they move on. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/payment_queue.h"
#include "platform/store/products_request.h"

namespace pf::store {

struct StoreCall {
  uint64_t turn = 0;
  std::string line;  // the call and its arguments
  std::vector<Ref<PaymentTransaction>> transactions{};
  Ref<ProductsResponse> response{};
  std::optional<Error> error{};
};

class StoreCallLog {
 public:
  void add(StoreCall call) { calls_.push_back(std::move(call)); }
  const std::vector<StoreCall>& calls() const { return calls_; }
  std::vector<std::string> lines() const;
  // Every transaction any call reported, in order (repeats included).
  std::vector<Ref<PaymentTransaction>> transactions() const;
  void clear() { calls_.clear(); }

 private:
  std::vector<StoreCall> calls_;
};

class RecordingTransactionObserver : public PaymentTransactionObserver {
 public:
  bool init() override { return initWithLog(std::make_shared<StoreCallLog>()); }
  bool initWithLog(std::shared_ptr<StoreCallLog> log);
  std::string className() const override { return "RecordingTransactionObserver"; }
  const std::shared_ptr<StoreCallLog>& log() const { return log_; }
  // Finish every transaction that is no longer purchasing as it arrives,
  // as the app does once it has dealt with it.
  void setFinishesTransactions(bool finishes) { finishes_ = finishes; }

  void paymentQueue_updatedTransactions(
      PaymentQueue& queue, const std::vector<Ref<PaymentTransaction>>& transactions) override;
  void paymentQueue_removedTransactions(
      PaymentQueue& queue, const std::vector<Ref<PaymentTransaction>>& transactions) override;
  void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue& queue) override;
  void paymentQueue_restoreCompletedTransactionsFailedWithError(PaymentQueue& queue,
                                                                const Error& error) override;

 private:
  std::shared_ptr<StoreCallLog> log_;
  bool finishes_ = false;
};

class RecordingProductsRequestDelegate : public ProductsRequestDelegate {
 public:
  bool init() override { return initWithLog(std::make_shared<StoreCallLog>()); }
  bool initWithLog(std::shared_ptr<StoreCallLog> log);
  std::string className() const override { return "RecordingProductsRequestDelegate"; }
  const std::shared_ptr<StoreCallLog>& log() const { return log_; }
  // Called after a response is recorded (a test buys from it, say).
  void setOnResponse(std::function<void(const Ref<ProductsResponse>&)> then) {
    onResponse_ = std::move(then);
  }

  void productsRequest_didReceiveResponse(ProductsRequest& request,
                                          const Ref<ProductsResponse>& response) override;
  void request_didFailWithError(ProductsRequest& request, const Error& error) override;
  void requestDidFinish(ProductsRequest& request) override;

 private:
  std::shared_ptr<StoreCallLog> log_;
  std::function<void(const Ref<ProductsResponse>&)> onResponse_;
};

}  // namespace pf::store
