// QVSyncManager: the per-book sync of reading position, bookmarks and notes
// with the account, as the reading screens see it. The cloud subsystem
// registers its manager at start (setSharedManager); until then the local
// manager below answers.
//
// Whether a sync may run (canAutoSync, canSyncForBook: login, the auto-sync
// and Wi-Fi-only settings, reachability, the book's kind and owner) is
// decided here once, for every manager. Every store book takes part
// (any importType but the preset's and the imports' ones), once it
// carries the logged-in account.
//
// The local manager talks to no server: it records every sync it is asked
// for and reports, on the main queue, what a test scripted for that kind of
// request (a success with an empty result when nothing was scripted). A
// request counts as running from the call until its report.
//
// Main thread only; reports arrive on the main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/qv_ebook.h"
#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

class QVSyncManagerDelegate {
 public:
  virtual ~QVSyncManagerDelegate() = default;
  virtual void didFinishedSyncReadProgressForBook_syncType_result(const std::string& bookId,
                                                                 int syncType,
                                                                 const pf::Dictionary& result) {}
  virtual void didFailedSyncReadProgressForBook_syncType_error(const std::string& bookId,
                                                              int syncType,
                                                              const pf::Error& error) {}
  virtual void didFinishedSyncBookMarkForBook_syncType_result(const std::string& bookId,
                                                             int syncType,
                                                             const pf::Dictionary& result) {}
  virtual void didFailedSyncBookMarkForBook_syncType_error(const std::string& bookId, int syncType,
                                                          const pf::Error& error) {}
  // The bookstore's replies show this device's clock `secondsAhead` off
  // theirs (behind when negative), far enough for a person to set it right.
  // True when the user was told.
  virtual bool syncFoundClockOff(double secondsAhead) { return false; }
  // The title of a chapter before downloaded marks are merged, asked on the
  // main thread; `legal` comes in YES and is set NO only when the open book
  // lacks that chapter (the mark is then kept unnamed, for a copy that has
  // it). Another book, chapters not known yet: nullopt with `legal` left
  // YES (merged without a name).
  virtual std::optional<std::string> chapterNameForBook_chapterIndex_isChapterLegal(
      const std::string& bookId, int chapterIndex, bool* legal) {
    return std::nullopt;
  }
};

class QVSyncManager {
 public:
  // Sync types.
  static constexpr int kSyncDownload = 0;
  static constexpr int kSyncUpload = 1;
  // Answers of canAutoSync.
  static constexpr int kSyncAllowed = 0;
  static constexpr int kSyncNotLoggedIn = -1;
  static constexpr int kSyncOffOrNoNetwork = -2;
  static constexpr int kSyncMobileDataWhileWiFiOnly = -3;
  // The server's refusal of an upload of marks that is behind the account's.
  static constexpr int kMarksOutOfDateCode = 30003;
  // The device's own end of a marks sync: the account it ran for logged
  // out, or gave way to another, before it was done.
  static constexpr int kMarksOfAnotherAccountCode = 6;

  virtual ~QVSyncManager() = default;

  static std::shared_ptr<QVSyncManager> sharedManager();
  // Nil puts the local manager back.
  static void setSharedManager(const std::shared_ptr<QVSyncManager>& manager);

  pf::Weak<QVSyncManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVSyncManagerDelegate>& delegate) { delegate_ = delegate; }

  virtual int canAutoSync();
  virtual bool canSyncForBook(const pf::Ref<QVEBook>& book);
  virtual bool isSyncForBook(const std::string& bookId) = 0;
  virtual void syncReadProgressForBook_syncType(const std::string& bookId, int syncType) = 0;
  virtual void syncBookMarkForBook_syncType(const std::string& bookId, int syncType) = 0;

 private:
  pf::Weak<QVSyncManagerDelegate> delegate_;
};

class QVLocalSyncManager : public QVSyncManager {
 public:
  enum class Kind { ReadProgress, BookMark };

  // One sync asked for.
  struct Call {
    Kind kind;
    std::string bookId;
    int syncType;
    bool operator==(const Call&) const = default;
  };
  // What a request of one kind and type reports: a result, or a failure
  // with the server's code.
  struct Answer {
    std::optional<pf::Dictionary> result;
    int errorCode = 0;
    static Answer finished(pf::Dictionary result = {}) { return {std::move(result), 0}; }
    static Answer failed(int code) { return {std::nullopt, code}; }
  };

  bool isSyncForBook(const std::string& bookId) override;
  void syncReadProgressForBook_syncType(const std::string& bookId, int syncType) override;
  void syncBookMarkForBook_syncType(const std::string& bookId, int syncType) override;

  // Queues answers for requests of that kind and type, used in order; the
  // last one queued answers every later request too.
  void script(Kind kind, int syncType, Answer answer);
  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

 private:
  void start(Kind kind, const std::string& bookId, int syncType);
  Answer nextAnswer(Kind kind, int syncType);

  std::vector<Call> calls_;
  std::map<std::pair<Kind, int>, std::vector<Answer>> answers_;
  std::multiset<std::string> running_;
  // Reports queued before the manager went are dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
