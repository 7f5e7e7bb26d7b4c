// QVMarkWriter: the screens' writes of BookMarks, which never wait for
// another connection's lock on the main thread.
//
// The sync writes thousands of marks on a connection of its own
// (backgroundConnection()) in short transactions; on a loaded machine the
// scheduler may keep its thread off the processor for tens of milliseconds
// while it holds the file's write lock, and a write of the screens'
// connection would wait all that time. So a write of the main thread is
// tried at once without waiting for any lock (the screens' helper's, or the
// file's), and when either is held it goes onto a queue and the call
// returns. A writer thread applies the queue in order, each time as one
// transaction of the background connection, whose lock serialises it with
// the sync's batches: a write queued during a merge lands after the batch
// that holds the lock, never inside it.
//
// Guarantees:
// - Once a write is queued, every later write of the main thread queues
//   behind it: writes of one row are never reordered.
// - The screens read their own writes at once: while any wait, the
//   screens' helper reads BookMarks through the queue's effect
//   (QVDBHelper::setReadSource), a temporary table of that connection
//   masking and replacing the rows the queue changes.
// - A change of the marks' holder (a login, a logout) waits in the queue
//   like any write. Meanwhile the screens read the marks of the account
//   it brings in, never those of the account that left: the statement
//   itself looks at the holder in the file, and reads BookMarks once the
//   change is made, else that account's marks kept aside (and the marks
//   made logged out that it takes up). Writes queued before the change
//   belong to the account that left and are not shown, unless made logged
//   out.
// - Nothing queued is lost: the app going to the background or ending
//   (pf::Application's notifications), an account taking the marks table
//   over, and the sync before it reads or merges marks all flush the queue
//   first. Writes off the main thread flush it too, then write as before.
//
// Threads: write calls from any thread; the writer thread is one of the
// long-lived ones a fork ends and starts again; the queue has one lock of its own,
// never held while a statement runs, which the main thread never takes
// but in flush(): it hands its writes over, and the screens read what
// waits, without a lock (a thread the scheduler keeps off the processor
// while it holds one would hold up the main thread). Nor does the main
// thread write while the log is being copied into the file: the commit
// that starts the log over afterwards syncs the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/qv_book_mark.h"

class QVDBHelper;

class QVMarkWriter {
 public:
  // One change of BookMarks.
  struct Change {
    enum class Kind {
      kSave,            // the row at the mark's key replaced by the mark
      kRemove,          // the row at the mark's key deleted
      kRemoveOfBook,    // every row of bookId (of `type` when set) deleted
      kSetChapterName,  // only the chapter name of the row at the mark's key
      kHoldMarksOf,     // `account` made the marks' holder, after `from`
                        // (QVBookMarkDatabaseManager::holdMarksOfAccount)
    };
    Kind kind = Kind::kSave;
    pf::Ref<QVBookMark> mark;
    std::string bookId;
    std::optional<int32_t> type;
    std::string account;
    std::string from;

    static Change save(const QVBookMark& mark);
    static Change remove(const QVBookMark& mark);
    static Change removeOfBook(const std::string& bookId, std::optional<int32_t> type);
    static Change setChapterName(const QVBookMark& mark);
    // The holder the main thread followed before is `from`.
    static Change holdMarksOf(const std::string& account, const std::string& from);
  };

  // Applies `changes` as one step: all or none. On the main thread true
  // once written or queued (false only for a statement that failed for
  // another reason than a lock); off it, once written.
  static bool write(const std::vector<Change>& changes);

  // The connection beside the screens' one for background work on marks
  // (the sync's), on which the queue is applied too. One for the database
  // the screens use now: a database set aside, or a test's new home, gets a
  // new one.
  static std::shared_ptr<QVDBHelper> backgroundConnection();

  // Applies everything queued so far on the calling thread; true when the
  // queue was emptied. Waits for the background connection's lock: never
  // on the main thread but when the app leaves or an account changes.
  static bool flush();
  // Changes waiting in the queue (groups written by one call count once).
  static size_t pendingCount();
};
