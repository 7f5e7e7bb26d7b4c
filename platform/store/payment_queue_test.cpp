/*
 * Follows payments, requests and restores through the whole store, from the app's calls to what
 * its observer and delegate hear. Both write to one shared log_, so a test can compare the exact
 * order of events as lines of text. Nothing arrives until settle() lets the main loop and the
 * store's work run, so tests act, settle and then look. A later run of the app is imitated by
 * installing a new backend over the same ledger, which also brings a new queue.
 */
#include "platform/store/payment_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/store/products_request.h"
#include "platform/store/receipt.h"
#include "platform/store/store_test_fixture.h"
#include "platform/system/bundle.h"

namespace pf::store {
namespace {

using Lines = std::vector<std::string>;

// Adds the app's way of buying to the fixture: a products request whose response triggers the
// payment.
class PaymentQueueTest : public StoreTest {
 protected:
  Ref<RecordingProductsRequestDelegate> recordingDelegate() {
    return pf::make<RecordingProductsRequestDelegate>(
        &RecordingProductsRequestDelegate::initWithLog, log_);
  }
  // The request does not keep its delegate alive, so the caller has to. The delegate is set before
  // start() so that it is in place for any answer.
  static Ref<ProductsRequest> startRequest(const std::string& identifier,
                                           const Ref<ProductsRequestDelegate>& delegate) {
    auto request = pf::make<ProductsRequest>(&ProductsRequest::initWithProductIdentifiers,
                                             std::set<std::string>{identifier});
    request->setDelegate(delegate);
    request->start();
    return request;
  }
  // What the app does: ask whether it may pay, ask for the product, and pay
  // for the first product of the response. The request is not kept: it must
  // keep itself alive until it has answered.
  void purchaseThroughTheApp(const std::string& identifier) {
    // Written into the same log as the callbacks, so the expected lines can begin with the app's
    // own question.
    log_->add({MainLoop::main().turn(),
               std::string("canMakePayments ") + (PaymentQueue::canMakePayments() ? "yes" : "no")});
    queue()->addTransactionObserver(observer_);
    // Kept in a member because the answer comes after this function has returned, and a delegate
    // held only in a local would be gone by then.
    delegate_ = recordingDelegate();
    delegate_->setOnResponse([](const Ref<ProductsResponse>& response) {
      // A response without products leads to no payment, which is why the rows with an invalid
      // identifier end at "request finished".
      if (!response->products().empty()) {
        queue()->addPayment(Payment::paymentWithProduct(response->products().front()));
      }
    });
    startRequest(identifier, delegate_);
  }
  Ref<RecordingProductsRequestDelegate> delegate_;
};

TEST_F(PaymentQueueTest, PurchaseSequences) {
  // One scenario: configure adjusts the fresh backend, and expected is the complete log, so an
  // extra line fails the row as well.
  struct Row {
    const char* name;
    std::function<void(LocalStoreBackend&)> configure;
    std::string identifier;
    Lines expected;
  };
  const std::string a = kBookA;
  const Lines asked = {"response products [" + a + "] invalid []", "request finished"};
  // Puts the lines common to every payment before the given tail. An empty tail gives four lines,
  // ending with the purchasing report.
  auto paid = [&](const Lines& tail) {
    Lines lines = {"canMakePayments yes"};
    lines.insert(lines.end(), asked.begin(), asked.end());
    lines.push_back("updated [" + a + " purchasing]");
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  };
  // The error numbers tell the endings apart: 2 is a cancelled payment, 0 a failed one and 4 one
  // that is not allowed. "left purchasing" sets the standing outcome, gets no answer at all and
  // therefore has an empty tail.
  const std::vector<Row> rows = {
      {"approved", [](LocalStoreBackend&) {}, a,
       paid({"updated [" + a + " purchased #1000000001]",
             "removed [" + a + " purchased #1000000001]"})},
      {"cancelled", [](LocalStoreBackend& b) { b.setNextPaymentOutcome(PaymentOutcome::Cancelled); },
       a, paid({"updated [" + a + " failed error 2]", "removed [" + a + " failed error 2]"})},
      {"failed", [](LocalStoreBackend& b) { b.setNextPaymentOutcome(PaymentOutcome::Failed); }, a,
       paid({"updated [" + a + " failed error 0]", "removed [" + a + " failed error 0]"})},
      {"left purchasing",
       [](LocalStoreBackend& b) { b.setPaymentOutcome(PaymentOutcome::Purchasing); }, a, paid({})},
      {"invalid identifier", [](LocalStoreBackend&) {}, "iPhone_ebook_999_001",
       {"canMakePayments yes", "response products [] invalid [iPhone_ebook_999_001]",
        "request finished"}},
      {"product missing", [&](LocalStoreBackend& b) { b.setProductMissing(a, true); }, a,
       {"canMakePayments yes", "response products [] invalid [" + a + "]", "request finished"}},
      {"request failure", [](LocalStoreBackend& b) { b.setRequestsFail(true); }, a,
       {"canMakePayments yes", "request failed: pf.store error 1"}},
      // The app stops at canMakePayments; a payment added anyway fails.
      {"payments not allowed", [](LocalStoreBackend& b) { b.setPaymentsAllowed(false); }, a,
       {"canMakePayments no", asked[0], asked[1], "updated [" + a + " purchasing]",
        "updated [" + a + " failed error 4]", "removed [" + a + " failed error 4]"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // With the old ledger gone, numbering starts again, so the approved row can count on
    // #1000000001 wherever it stands in the list.
    std::filesystem::remove(ledgerPath());
    useBackend(makeBackend());
    // Settings live in the backend, so this has to follow useBackend; settings made earlier would
    // go to the backend of the row before.
    row.configure(*backend_);
    log_->clear();
    // The observer then finishes what has been settled, and the "removed" lines come from that.
    observer_->setFinishesTransactions(true);
    purchaseThroughTheApp(row.identifier);
    settle();
    EXPECT_EQ(log_->lines(), row.expected);
  }
}

TEST_F(PaymentQueueTest, APurchasedTransactionCarriesAReceiptThatVerifies) {
  queue()->addTransactionObserver(observer_);
  buy(kBookB);
  settle();
  const auto transactions = log_->transactions();
  // One report as purchasing and one as purchased.
  ASSERT_EQ(transactions.size(), 2u);
  const Ref<PaymentTransaction>& bought = transactions.back();
  EXPECT_EQ(bought, transactions.front());  // one transaction, reported twice
  ASSERT_EQ(bought->transactionState(), PaymentTransactionState::Purchased);
  EXPECT_FALSE(bought->error().has_value());
  Error error;
  // Checks the receipt with the backend's key and reads the purchase out of it. The fields are
  // then compared with the transaction, so the two cannot tell different stories.
  const auto record =
      verifyReceipt(bought->transactionReceipt().view(), backend_->receiptKey(), &error);
  ASSERT_TRUE(record.has_value()) << error.message;
  EXPECT_EQ(record->productIdentifier, kBookB);
  EXPECT_EQ(record->transactionIdentifier, bought->transactionIdentifier());
  EXPECT_EQ(record->purchaseDate, bought->transactionDate());
  EXPECT_EQ(record->bundleIdentifier, Bundle::kBundleIdentifier);
  // Not finished yet: the queue still holds it.
  EXPECT_EQ(queue()->transactions(), std::vector<Ref<PaymentTransaction>>{bought});
}

TEST_F(PaymentQueueTest, NothingIsDeliveredBeforeTheMainLoopRuns) {
  queue()->addTransactionObserver(observer_);
  // Adding the first observer makes the queue ask the account for unfinished purchases. Settling
  // here gets that out of the way before the turn is noted.
  settle();
  const uint64_t before = MainLoop::main().turn();
  const auto delegate = recordingDelegate();
  const auto request = startRequest(kBookA, delegate);
  buy(kBookA);
  queue()->restoreCompletedTransactions();
  // Let the store's own work finish: its answers wait for the main loop.
  StoreBackend::workQueue()->sync([] {});
  // The work queue has been drained, yet its answers are still waiting, because only the main loop
  // hands them on.
  EXPECT_TRUE(log_->calls().empty());
  // The payment itself is listed at once; only the reports wait.
  EXPECT_EQ(queue()->transactions().size(), 1u);
  EXPECT_EQ(queue()->transactions()[0]->transactionState(), PaymentTransactionState::Purchasing);

  settle();
  ASSERT_FALSE(log_->calls().empty());
  for (const StoreCall& call : log_->calls()) EXPECT_GT(call.turn, before) << call.line;
  // The three run side by side, so only what arrived is fixed, not its order.
  const std::string a = kBookA;
  Lines arrived = log_->lines();
  std::sort(arrived.begin(), arrived.end());
  // The restore finishes without any restored line. It read the account on the work queue before
  // the main loop ran, while completePurchase is queued only once the loop has delivered the
  // payment.
  EXPECT_EQ(arrived, (Lines{"request finished", "response products [" + a + "] invalid []",
                            "restore finished", "updated [" + a + " purchased #1000000001]",
                            "updated [" + a + " purchasing]"}));

  // Finishing reports the removal later too.
  const size_t count = log_->calls().size();
  const uint64_t finishTurn = MainLoop::main().turn();
  queue()->finishTransaction(queue()->transactions()[0]);
  // Still the old count directly after the call: finishing must not call the observer from inside
  // finishTransaction.
  EXPECT_EQ(log_->calls().size(), count);
  settle();
  ASSERT_EQ(log_->calls().size(), count + 1);
  EXPECT_GT(log_->calls().back().turn, finishTurn);
}

TEST_F(PaymentQueueTest, AnUnfinishedPurchaseComesBackToTheNextQueueAFinishedOneOnlyByRestore) {
  queue()->addTransactionObserver(observer_);
  buy(kBookA);
  settle();
  const Ref<PaymentTransaction> first = log_->transactions().back();
  ASSERT_EQ(first->transactionState(), PaymentTransactionState::Purchased);

  // The app quits before validating; the next start makes a new queue over
  // the same account.
  useBackend(makeBackend());
  log_->clear();
  queue()->addTransactionObserver(observer_);
  settle();
  const std::string a = kBookA;
  // One line only: the purchase comes back already purchased and under its old number, with no
  // purchasing report before it.
  ASSERT_EQ(log_->lines(), Lines{"updated [" + a + " purchased #1000000001]"});
  const Ref<PaymentTransaction> again = log_->transactions().back();
  // A new object built from the ledger. The receipt and the date, compared next, are what link it
  // to the first one.
  EXPECT_NE(again, first);
  EXPECT_EQ(again->transactionReceipt(), first->transactionReceipt());
  EXPECT_EQ(again->transactionDate(), first->transactionDate());
  // A second observer of the same queue is not told again.
  auto second = pf::make<RecordingTransactionObserver>(
      &RecordingTransactionObserver::initWithLog, log_);
  queue()->addTransactionObserver(second);
  settle();
  // Both observers write to the same log, so a repeat to either of them would show up as a second
  // line.
  EXPECT_EQ(log_->lines().size(), 1u);

  // Takes the purchase off the account's unfinished list, so the next queue over this ledger
  // starts without it.
  queue()->finishTransaction(again);
  settle();
  useBackend(makeBackend());
  log_->clear();
  queue()->addTransactionObserver(observer_);
  settle();
  EXPECT_TRUE(log_->lines().empty());

  queue()->restoreCompletedTransactions();
  settle();
  // The restored transaction gets the next free number, 1000000002, and names 1000000001 as its
  // original. The receipt stays that of the original purchase.
  EXPECT_EQ(log_->lines(),
            (Lines{"updated [" + a + " restored #1000000002 of #1000000001]", "restore finished"}));
  EXPECT_EQ(log_->transactions().back()->transactionReceipt(), first->transactionReceipt());
}

TEST_F(PaymentQueueTest, RestoreBringsBackEveryPurchaseInOrder) {
  // failsAfter is the number of entries a restore delivers before it fails; nullopt means that it
  // does not fail.
  struct Row {
    const char* name;
    int purchases;
    std::optional<size_t> failsAfter;
    Lines expected;
  };
  const std::string a = kBookA, b = kBookB, c = kBookC;
  // Three purchases take 1000000001 to 1000000003, so their restored copies get 1000000004 to
  // 1000000006, all in a single report. Failing after one still delivers the first copy before the
  // error.
  const std::vector<Row> rows = {
      {"three", 3, std::nullopt,
       {"updated [" + a + " restored #1000000004 of #1000000001, " + b +
            " restored #1000000005 of #1000000002, " + c + " restored #1000000006 of #1000000003]",
        "restore finished"}},
      {"none", 0, std::nullopt, {"restore finished"}},
      {"failing after one", 3, 1,
       {"updated [" + a + " restored #1000000004 of #1000000001]", "restore failed: pf.store error 0"}},
      {"failing before any", 0, 0, {"restore failed: pf.store error 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(ledgerPath());
    useBackend(makeBackend());
    // Purchases are finished as they are made, so the queue is empty when the restore starts and
    // ends up holding the restored transactions alone.
    observer_->setFinishesTransactions(true);
    queue()->addTransactionObserver(observer_);
    std::vector<Ref<PaymentTransaction>> bought;
    for (const char* book : {kBookA, kBookB, kBookC}) {
      // Checked before buying, so a row with 0 purchases buys nothing.
      if (static_cast<int>(bought.size()) == row.purchases) break;
      log_->clear();
      buy(book);
      settle();
      // The log was cleared just before, so call 0 is the purchasing report and call 1 the
      // purchased one.
      bought.push_back(log_->calls().at(1).transactions.at(0));
    }
    // From here on nothing is finished, so the restored transactions stay in the queue for the
    // last check.
    observer_->setFinishesTransactions(false);
    backend_->setRestoreFailsAfter(row.failsAfter);
    log_->clear();
    queue()->restoreCompletedTransactions();
    settle();
    EXPECT_EQ(log_->lines(), row.expected);
    const auto restored = log_->transactions();
    // Paired by position, which holds because a restore returns purchases in the order they were
    // made. After a failure the list is shorter than bought, so the loop runs over restored.
    for (size_t i = 0; i < restored.size(); ++i) {
      ASSERT_TRUE(restored[i]->originalTransaction());
      EXPECT_EQ(restored[i]->originalTransaction()->transactionIdentifier(),
                bought[i]->transactionIdentifier());
      EXPECT_EQ(restored[i]->transactionReceipt(), bought[i]->transactionReceipt());
    }
    EXPECT_EQ(queue()->transactions(), restored);
  }
}

// Asks like the shell's alert will: remembers what it was shown and answers
// when the test says so.
class HeldPrompt : public PurchasePrompt {
 public:
  // Only stores the answer function and returns, so the payment stays open until the test calls
  // it. The parameters share their names with members, hence this->.
  void askToBuy(const Ref<Product>& product, PaymentOutcome configured,
                std::function<void(PaymentOutcome)> answer) override {
    shown = product->localizedTitle() + " " + product->priceText();
    this->configured = configured;
    this->answer = std::move(answer);
  }
  std::string shown;
  // Starts with a value other than the Approved expected first, so that check cannot pass unless
  // the prompt was really asked.
  PaymentOutcome configured = PaymentOutcome::Purchasing;
  std::function<void(PaymentOutcome)> answer;
};

TEST_F(PaymentQueueTest, APersonAskedToBuyDecidesWhenTheyWant) {
  auto prompt = pf::make<HeldPrompt>();
  backend_->setPurchasePrompt(prompt);
  queue()->addTransactionObserver(observer_);
  const std::string b = kBookB;

  buy(kBookB);
  settle();
  EXPECT_EQ(prompt->shown, "孟子 $1.50");
  // With no outcome set, the prompt is told that the store would approve.
  EXPECT_EQ(prompt->configured, PaymentOutcome::Approved);
  ASSERT_TRUE(prompt->answer);
  MainLoop::main().advance(60);  // nobody answers: still purchasing
  EXPECT_EQ(log_->lines(), Lines{"updated [" + b + " purchasing]"});
  // Both answers are given before the loop runs again. The first one empties the queue's pending
  // slot, so the approval after it changes nothing and the payment ends cancelled with error 2.
  prompt->answer(PaymentOutcome::Cancelled);
  prompt->answer(PaymentOutcome::Approved);  // a second answer is ignored
  settle();
  EXPECT_EQ(log_->lines(),
            (Lines{"updated [" + b + " purchasing]", "updated [" + b + " failed error 2]"}));

  // The store's settings reach the prompt, which may pass them on.
  log_->clear();
  backend_->setNextPaymentOutcome(PaymentOutcome::Failed);
  buy(kBookB);
  settle();
  // The one-time outcome is only handed to the prompt as a proposal. The payment fails because the
  // test then passes it back as the answer.
  EXPECT_EQ(prompt->configured, PaymentOutcome::Failed);
  prompt->answer(prompt->configured);
  settle();
  EXPECT_EQ(log_->lines().back(), "updated [" + b + " failed error 0]");
}

TEST_F(PaymentQueueTest, ACancelledOrAbandonedRequestSaysNothing) {
  const auto delegate = recordingDelegate();
  // Cancelled before the main loop has had a turn, so no answer can have been delivered yet.
  startRequest(kBookA, delegate)->cancel();
  startRequest(kBookA, recordingDelegate());  // its delegate is gone at once
  settle();
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(PaymentQueueTest, PurchasingTransactionsCannotBeFinished) {
  // Set as the standing outcome, so the transaction gets no answer and remains purchasing
  // throughout the test.
  backend_->setPaymentOutcome(PaymentOutcome::Purchasing);
  queue()->addTransactionObserver(observer_);
  buy(kBookA);
  settle();
  ASSERT_EQ(queue()->transactions().size(), 1u);
  queue()->finishTransaction(queue()->transactions()[0]);
  settle();
  // The queue still holds the transaction, and the log below shows no removal.
  EXPECT_EQ(queue()->transactions().size(), 1u);
  EXPECT_EQ(log_->lines(), Lines{"updated [" + std::string(kBookA) + " purchasing]"});
}

TEST_F(PaymentQueueTest, ObserversAreHeldWeakly) {
  {
    // The only strong Ref ends with this block, which leaves the queue with an expired weak one.
    auto shortLived = pf::make<RecordingTransactionObserver>(
        &RecordingTransactionObserver::initWithLog, log_);
    queue()->addTransactionObserver(shortLived);
  }
  queue()->addTransactionObserver(observer_);
  // With this observer removed again and the other one gone, nobody is left to be told.
  queue()->removeTransactionObserver(observer_);
  buy(kBookA);
  settle();
  EXPECT_TRUE(log_->lines().empty());
  // The payment runs its course without an observer, and its transaction stays in the queue until
  // someone finishes it.
  EXPECT_EQ(queue()->transactions().size(), 1u);
}

}  // namespace
}  // namespace pf::store
