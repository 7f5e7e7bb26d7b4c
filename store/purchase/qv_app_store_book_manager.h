// QVAppStoreBookManager: the books the device's store account bought, as
// the bookstore knows them, and their binding to the logged-in reader.
//
// A list request restores the account's completed purchases through the
// purchase manager (shelf mode), keeps the receipts it brings back and asks
// the bookstore which books they cover ("getIAPOrderDetail"); a binding
// sends the kept receipts to be bound to the reader ("syncIAPBooks") and
// hears how many were bound and how many failed. Every failure reaches one
// failure block with its kind (below); nothing is shown here.
//
// One manager per requesting screen. Main thread only; reply handlers hold
// the manager weakly, so a manager gone before its reply hears nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/screens/qv_neighbour_services.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

class QVAppStoreBookManager : public pf::Object, public QVIAPPayDelegate {
 public:
  // Failure kinds.
  static constexpr int kFailNetwork = 0;         // the request failed in the network
  static constexpr int kFailNotObject = 1;       // the reply is no JSON object (an HTTP error page, say)
  static constexpr int kFailRestore = 2;         // the restore failed before any receipt
  static constexpr int kFailNoReceipts = 3;      // nothing to bind: no list has collected receipts
  static constexpr int kFailServerRefused = 4;   // the envelope's status code is not 0

  using BookListCompletion = std::function<void(const pf::Value& books)>;  // an Array, or nil
  using FailedBlock = std::function<void(int kind)>;
  using SyncCompletion = std::function<void(int64_t successCount, int64_t failCount)>;

  std::string className() const override { return "QVAppStoreBookManager"; }
  bool init() override;

  void updateAppStoreBookListWithCompletionBlock_FailedBlock(BookListCompletion completion, FailedBlock failed);
  void syncAppStoreBooksToCurrentUserWithCompletionBlock_failedBlock(SyncCompletion completion, FailedBlock failed);

  // The purchase manager's answers to the restore.
  void getAppStoreBooksToBookShelf(const std::string& receipts) override;
  void restoreCompletedTransactionsFailed(const pf::Error& error) override;

  // The receipts of the last list whose restore found any, joined by "@@@".
  const std::string& receiptDatas() const { return receiptDatas_; }

 private:
  void markListedBooksAsTheAccounts() const;
  void failList(int kind) const;
  void failSync(int kind) const;
  // Posts `params` through the client; `digest` gets a reply whose status
  // code is 0, `fail` the kind of any other outcome. Held weakly meanwhile.
  void send(const pf::Dictionary& params, void (QVAppStoreBookManager::*fail)(int) const,
            std::function<void(QVAppStoreBookManager&, const pf::Dictionary&)> digest);

  std::string receiptDatas_;
  // The books the last list named (product ids), to mark as the account's
  // once a binding took every receipt.
  std::vector<std::string> listedBooks_;
  BookListCompletion bookListCompletion_;
  FailedBlock bookListFailed_;
  SyncCompletion syncCompletion_;
  FailedBlock syncFailed_;
};
