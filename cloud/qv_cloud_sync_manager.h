// QVCloudSyncManager: the sync of one store book's reading position,
// bookmarks and notes with the account on the server, put in the place of
// the local stand-in at start (registerCloudClasses).
//
// Four form POSTs through the shared HTTP client, each marked with a tag:
//   1 position download  "getBookCloudSyncReadProgressInfo"
//   2 position upload    "updateBookCloudSyncReadProgressInfo"
//   3 marks download     "getBookCloudSyncReadInfo"
//   4 marks upload       "updateBookCloudSyncReadInfo"
// Results and failures go to the delegate on the main thread; a failure's
// code is the HTTP client's (the server's status code, 30003 among them, or
// the client's own), and 4 for a reply that cannot be used: not a JSON
// object, no "data" object, a marks reply for another book, an upload's
// reply without a numeric "versionTime". A failure writes nothing.
//
// Marks: the choice of what goes up, the reading of a download's marks,
// the merge and the writes after an upload run on the concurrent background
// queue (QVSyncMarks); only the chapter names of a download are asked on
// the main thread. A download's reply goes into a file (replyFolder) and is
// read from there twice, never whole in memory: once to check it, then to
// merge its marks a batch at a time. Then the book's version time is stored
// (QVSyncState, "Sync:" + product id under the account the request was made
// for), only when every mark of it was stored: a process killed on the way,
// or a mark whose write failed, only repeats a download (which then fails
// with kMarksNotStoredCode). A version time below the one asked with, or
// more than a year past the server's clock as this device takes it, is
// refused as an unusable reply. With no delegate left the reply is still
// merged and stored, and nothing is reported.
//
// Every reply's "serverTime" measures this device's clock against the
// bookstore's (clockOffset): operate times go up on the bookstore's clock
// (with "clientTime", which the bookstore checks), and come down onto this
// device's, so a device whose clock is off by hours or years neither wins
// nor loses against another's later change.
//
// The marks table holds the logged-in account's marks only
// (QVBookMarkDatabaseManager::holdMarksOfAccount): a sync works on them
// only while its account holds them, and one whose account logged out or
// gave way to another meanwhile stops where it is (what it merged or sent
// stays with its account's marks, aside) and fails with
// kMarksOfAnotherAccountCode.
//
// The position goes up with the time it last moved on this device (the
// reading-position mark's modify time, in milliseconds, on the bookstore's
// clock) and not at all without one; a downloaded one is handed to the
// delegate with its time on this device's clock.
//
// Main thread, but for the background tasks, which hold the manager and
// the reply until they end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_sync_manager.h"
#include "cloud/qv_marks_reply_reader.h"
#include "model/qv_book_mark.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf::net {
class Request;
}

class QVCloudSyncManager : public QVSyncManager,
                           public std::enable_shared_from_this<QVCloudSyncManager> {
 public:
  // Request tags.
  enum Tag : int64_t {
    kTagReadProgressDownload = 1,
    kTagReadProgressUpload = 2,
    kTagBookMarkDownload = 3,
    kTagBookMarkUpload = 4,
  };
  // The error domain of the failures reported.
  static constexpr const char* kErrorDomain = "com.quorvina.reader.sync";
  // The code of a reply that cannot be used.
  static constexpr int kUnusableReplyCode = 4;
  // The code of a download some of whose marks could not be stored (a
  // statement failed): its version is not kept, so they come again.
  static constexpr int kMarksNotStoredCode = 7;
  // The longest marks download taken. It is written into a file and read
  // from there a piece at a time (QVMarksReplyReader), so its length costs
  // disk, not memory: 100,000 marks make some 20 MB, and this holds more
  // than a million. A longer one fails the sync whole (the HTTP client's
  // code -1, logged), rather than merging part of it.
  static constexpr size_t kMaxMarksReplyBytes = size_t{256} << 20;
  // Downloaded marks are merged this many at a time, as they are read.
  static constexpr size_t kMarksPerMergeBatch = 512;

  bool isSyncForBook(const std::string& bookId) override;
  void syncReadProgressForBook_syncType(const std::string& bookId, int syncType) override;
  void syncBookMarkForBook_syncType(const std::string& bookId, int syncType) override;

  // Forgets the book's version time under every account, so the next
  // download asks for all.
  static void resetSyncVersionTimeForBook(const std::string& bookId);
  static std::string syncVersionTimeKeyForBook(const std::string& bookId);
  // The version time of the logged-in account (main thread), or of
  // `account` (any thread).
  static uint32_t syncVersionTimeForBook(const std::string& bookId);
  static uint32_t syncVersionTimeForBook(const std::string& bookId, const std::string& account);
  static void saveSyncVersionTime_forBook(uint32_t versionTime, const std::string& bookId);
  static void saveSyncVersionTime_forBook(uint32_t versionTime, const std::string& bookId,
                                          const std::string& account);

  // The bookstore's clock less this device's, measured from the
  // "serverTime" of its replies (0 before any): operate times go up on the
  // bookstore's clock and come down onto this device's, so the later
  // change wins in real time whatever this device's clock says. Kept
  // (SyncState) until a new measure differs by more than two seconds
  // beyond the two measures' round trips.
  static double clockOffset();
  static std::optional<double> storedClockOffset();
  // How far the kept offset may be off (half its request's round trip).
  static double storedClockOffsetSlack();
  // Takes a reply's server time, for a request sent at `sentAt` whose reply
  // is handled at `arrivedAt` (this device's clock): measured at the middle
  // of the two. An offset of more than five minutes is logged.
  static void noteServerTime(const pf::Value& serverTime, double sentAt, double arrivedAt);
  // Tells the delegate, once for each offset found, that this device's
  // clock is more than five minutes off the bookstore's; the sync itself
  // needs nothing of the user (it orders changes by the bookstore's clock).
  void tellIfClockOff();
  // The bookstore's clock now, as this device takes it (the machine's
  // clock before any offset was measured).
  static double serverNow();

  // Cancels the book's running requests (or all), which then report nothing.
  void cancelOperationsForBook(const std::string& bookId);
  void cancelAllOperations();

  // For tests and tools: called on the merge's queue after each downloaded
  // mark, with the number done.
  void setAfterMergedMark(std::function<void(size_t)> hook) { afterMergedMark_ = std::move(hook); }
  // For tests: another bound than kMaxMarksReplyBytes.
  void setMaxMarksReplyBytes(size_t bytes) { maxMarksReplyBytes_ = bytes; }
  // For tests and tools: how the last marks download merged was read
  // (main thread).
  const QVMarksReplyReader::Reading& lastMarksReading() const { return lastMarksReading_; }
  // The folder marks downloads are written into while they are read.
  static std::string replyFolder();

 private:
  using Ref = pf::Ref<pf::net::Request>;

  // What a marks sync found to send, prepared off the main thread.
  struct Prepared {
    std::string bookId;
    std::string account;
    int syncType = 0;
    int failure = 0;  // a code to report instead of sending
    uint32_t versionTime = 0;
    double clockOffset = 0;
    std::vector<pf::Ref<QVBookMark>> bookmarks;
    std::vector<pf::Ref<QVBookMark>> notes;
    std::string markInfo;
    std::string noteInfo;
  };
  static Prepared prepareMarks(const std::string& bookId, int syncType, const std::string& account);
  void sendMarks(Prepared prepared);

  void send(const std::string& bookId, Tag tag, pf::Dictionary params, pf::Dictionary userInfo);
  void finished(pf::net::Request& request, const pf::Value& reply, const pf::Value& errorDict);
  void failed(pf::net::Request& request, int code);
  void forget(pf::net::Request& request);
  void reportFailure(const std::string& bookId, int64_t tag, int code);

  // A marks download written into `path`: read through once off the main
  // thread (scan), checked here, then merged as it is read again.
  void finishedMarksDownload(pf::net::Request& request, const std::string& path);
  void scannedMarksDownload(pf::net::Request& request, const std::string& path,
                            const std::optional<QVMarksReplyReader::Summary>& summary, double now);
  void mergeMarksDownload(const std::string& bookId, const std::string& account, uint32_t versionTime,
                          const std::string& path, const std::vector<int>& chapterIndexes,
                          const pf::Dictionary& data, double now);
  // A new file for a marks download; files of earlier downloads that no
  // sync reads any more (a cancelled one, a process killed) are removed.
  static std::string newReplyFile();
  static void dropReplyFile(const std::string& path);
  void finishedUploadBookMark(const std::string& bookId, const std::string& account, uint32_t versionTime,
                              std::vector<pf::Ref<QVBookMark>> sent, const pf::Dictionary& data);
  // On the main thread after a background task: the delegate.
  void finishBookMarks(const std::string& bookId, int syncType, const pf::Dictionary& data);

  std::vector<Ref> requests_;
  // Books whose marks sync is being prepared off the main thread, one entry
  // per sync.
  std::vector<std::string> preparing_;
  std::function<void(size_t)> afterMergedMark_;
  size_t maxMarksReplyBytes_ = kMaxMarksReplyBytes;
  QVMarksReplyReader::Reading lastMarksReading_;
};

// Registers the cloud's record classes and sets the cloud sync manager as
// the shared one, with the bookmark store's reset of version times; the
// downloads' cloud states go through the cloud book container from then on.
void registerCloudClasses();
