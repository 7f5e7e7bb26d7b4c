// The account's store purchases over the device's local store, with the
// bookstore's answers scripted: the list, the binding, and the one failure
// kind each way of failing gives.
#include "store/purchase/qv_app_store_book_manager.h"

#include <gtest/gtest.h>

#include "store/purchase/iap_test_support.h"

namespace {

using pf::testing::FailKind;

// Both blocks of a call write into one shared log, so a test compares the whole sequence of
// outcomes; a block that ran twice, or a success beside a failure, shows up as an extra line.
class AppStoreBookManagerTest : public iap_testing::IapTest {
 protected:
  // What the manager's blocks heard, one line each.
  struct Heard {
    // Held through a shared_ptr that the blocks copy, so the log outlives a helper call even while
    // a manager still keeps its blocks.
    std::vector<std::string> lines;
  };
  // Without a manager it makes one; given one, it runs a further list on the same receipts. The
  // caller has to keep the returned reference, since the reply handlers hold the manager only
  // weakly.
  pf::Ref<QVAppStoreBookManager> list(const std::shared_ptr<Heard>& heard,
                                      pf::Ref<QVAppStoreBookManager> manager = nullptr) {
    if (!manager) manager = pf::make<QVAppStoreBookManager>();
    manager->updateAppStoreBookListWithCompletionBlock_FailedBlock(
        [heard](const pf::Value& books) {
          // A nil value counts as 0, so "list 0" does not tell nil from an empty Array.
          heard->lines.push_back("list " + std::to_string(books.array() ? books.array()->count() : size_t(0)));
        },
        [heard](int kind) { heard->lines.push_back("list failed " + std::to_string(kind)); });
    settle();
    return manager;
  }
  // Needs the manager a list ran on, because the receipts to bind are kept in that object and not
  // in the fixture.
  void bind(const std::shared_ptr<Heard>& heard, const pf::Ref<QVAppStoreBookManager>& manager) {
    manager->syncAppStoreBooksToCurrentUserWithCompletionBlock_failedBlock(
        [heard](int64_t bound, int64_t failed) {
          heard->lines.push_back("bound " + std::to_string(bound) + " failed " + std::to_string(failed));
        },
        [heard](int kind) { heard->lines.push_back("bind failed " + std::to_string(kind)); });
    settle();
  }
  // Product ids count up from 10001, whatever was bought in the local store: replyList(2) names
  // 10001 and 10002. Script it before the list runs.
  void replyList(size_t books) {
    pf::Array list;
    for (size_t i = 0; i < books; ++i) list.add(pf::Dictionary{{"productId", int64_t(10001 + i)}});
    replyJSON("getIAPOrderDetail", pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}},
                                                  {"data", pf::Dictionary{{"ebookList", list}}}});
  }
};

TEST_F(AppStoreBookManagerTest, AnAccountWithoutPurchasesListsWithAnEmptyReceiptAndCannotBind) {
  replyList(0);
  auto heard = std::make_shared<Heard>();
  auto manager = list(heard);
  ASSERT_EQ(requestsWithAction("getIAPOrderDetail").size(), 1u);
  const auto request = requestsWithAction("getIAPOrderDetail").front();
  EXPECT_EQ(request.formValue("receiptData"), "");
  EXPECT_EQ(request.formValue("isFilterSynced"), "NO");
  EXPECT_EQ(request.formValue("textFieldType"), "txt");
  // With no receipts collected the binding ends in kind 3 by itself; the last check shows that no
  // request went out.
  bind(heard, manager);
  EXPECT_EQ(heard->lines, (std::vector<std::string>{"list 0", "bind failed 3"}));
  EXPECT_TRUE(requestsWithAction("syncIAPBooks").empty());
}

TEST_F(AppStoreBookManagerTest, EachFailureGivesItsKind) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> heard;
  };
  // An HTTP 500 and a malformed body share kind 1, since neither brings a JSON object, while a
  // dropped connection is kind 0. Two expected lines mean that the list succeeds and a binding
  // follows.
  const Case cases[] = {
      {"restore failed before any receipt", [&] { backend()->setRestoreFailsAfter(0); }, {"list failed 2"}},
      {"list: HTTP 500", [&] { failWith("getIAPOrderDetail", FailKind::ServerError); }, {"list failed 1"}},
      {"list: not JSON", [&] { failWith("getIAPOrderDetail", FailKind::MalformedJSON); }, {"list failed 1"}},
      {"list: refused", [&] { replyJSONText("getIAPOrderDetail", R"({"status":{"code":9}})"); }, {"list failed 4"}},
      {"list: network", [&] { failWith("getIAPOrderDetail", FailKind::ConnectionDropped); }, {"list failed 0"}},
      {"bind: refused",
       [&] {
         replyList(1);
         replyJSONText("syncIAPBooks", R"({"status":{"code":1003}})");
       },
       {"list 1", "bind failed 4"}},
      {"bind: HTTP 500",
       [&] {
         replyList(1);
         failWith("syncIAPBooks", FailKind::ServerError);
       },
       {"list 1", "bind failed 1"}},
      {"bind: network",
       [&] {
         replyList(1);
         failWith("syncIAPBooks", FailKind::ConnectionDropped);
       },
       {"list 1", "bind failed 0"}},
      {"bound two, one failed",
       [&] {
         replyList(1);
         replyJSONText("syncIAPBooks", R"({"status":{"code":0},"data":{"successCount":2,"failCount":1}})");
       },
       {"list 1", "bound 2 failed 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over and buys one book, so the restore has a receipt to bring back unless
    // the case makes it fail.
    restart(true);
    purchaseInStore("iPhone_ebook_10002_001");
    // Counted before the list runs, so requests recorded in earlier cases do not disturb the check
    // for the failed restore.
    const size_t listsBefore = requestsWithAction("getIAPOrderDetail").size();
    c.arrange();
    auto heard = std::make_shared<Heard>();
    auto manager = list(heard);
    // A failed list leaves a single line and is not followed by a binding; the bind cases all
    // begin with "list 1".
    if (c.heard.size() > 1) bind(heard, manager);
    EXPECT_EQ(heard->lines, c.heard);
    if (c.heard.front() == "list failed 2") {
      EXPECT_EQ(requestsWithAction("getIAPOrderDetail").size(), listsBefore) << "no request without receipts";
    }
  }
}

// Receipts a list collected stay for binding when a later list brings back
// none (another store account on the device, say).
TEST_F(AppStoreBookManagerTest, ALaterEmptyListKeepsTheReceipts) {
  const std::string r1 = purchaseInStore("iPhone_ebook_10001_001");
  const std::string r2 = purchaseInStore("iPhone_ebook_10002_001");
  replyList(2);
  auto heard = std::make_shared<Heard>();
  auto manager = list(heard);
  // The joined string follows the order of purchase, r1 before r2.
  EXPECT_EQ(manager->receiptDatas(), r1 + "@@@" + r2);
  // The manager object lives on across the restart while the store's purchases do not: the next
  // request carries an empty receipt, yet receiptDatas() still gives the two from before.
  restart(true);
  replyList(0);
  list(heard, manager);
  EXPECT_EQ(requestsWithAction("getIAPOrderDetail").back().formValue("receiptData"), "");
  EXPECT_EQ(manager->receiptDatas(), r1 + "@@@" + r2);
  // The reply leaves out failCount, and the expected "bound 2 failed 0" shows that a missing count
  // is read as 0.
  replyJSONText("syncIAPBooks", R"({"status":{"code":0},"data":{"successCount":2}})");
  bind(heard, manager);
  EXPECT_EQ(requestsWithAction("syncIAPBooks").back().formValue("receiptData"), r1 + "@@@" + r2);
  EXPECT_EQ(heard->lines, (std::vector<std::string>{"list 2", "list 0", "bound 2 failed 0"}));
}

TEST_F(AppStoreBookManagerTest, AManagerGoneBeforeTheReplyHearsNothing) {
  replyList(1);
  auto heard = std::make_shared<Heard>();
  {
    // The test's only reference ends with this scope, before settle() lets outstanding work
    // finish. The log stays empty because neither block may run once the manager is gone.
    auto manager = pf::make<QVAppStoreBookManager>();
    manager->updateAppStoreBookListWithCompletionBlock_FailedBlock(
        [heard](const pf::Value&) { heard->lines.push_back("list"); },
        [heard](int) { heard->lines.push_back("failed"); });
  }
  settle();
  EXPECT_TRUE(heard->lines.empty());
}

}  // namespace
