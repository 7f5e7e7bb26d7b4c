// QVSyncMarks: the sync manager's work on the BookMarks table, apart from
// any request, so each step can be checked on a real database.
//
// - unsyncedMarksForBook_type: the bookmarks (kind 1) or notes and
//   underlines (kind 2) that hold a change the server has not acknowledged
//   (QVBookMark::isUnsent), newest change first. Acknowledged rows are
//   passed over wherever they stand; a mark deleted before it ever reached
//   the server is never sent; one never sent goes as new (status 1).
// - merge: downloaded marks into the table; the later change wins, by the
//   operate times on the bookstore's clock (milliseconds), and a tie is
//   broken by the content, as the bookstore breaks it (compareChanges). A local change kept that way goes up with the next
//   upload; an incoming addition or change is written (a change keeps the
//   local creation time), an incoming deletion removes the row.
// - acknowledge: after an accepted upload, each mark sent is marked sent,
//   but only when its row still holds what was sent: an edit made meanwhile
//   stays unsent, and a new mark deleted meanwhile (its row gone, the server
//   now holding it) comes back as a deletion waiting to go up.
//
// Marks written by a merge or acknowledged get a cloud modify time above
// their modify time (acknowledgedCloudTime), so that whether a mark is
// unsent never depends on the device's clock agreeing with the server's.
//
// The work runs on a connection of its own beside the screens' one
// (QVMarkWriter::backgroundConnection), so the main thread's statements
// never wait for its lock: its reads not at all, and its writes go onto
// QVMarkWriter's queue while a batch holds the file. Each call first writes
// what that queue holds, so it works over every change made before it. Each mark's look-up and write is one step under that connection's
// lock; marks are written in short transactions so that a long reply costs
// few disk syncs, and between them a writer that waited goes first.
//
// Any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/qv_book_mark.h"

class QVSyncMarks {
 public:
  // Kinds of unsyncedMarksForBook_type.
  static constexpr int kKindBookmarks = 1;
  static constexpr int kKindNotes = 2;
  // The highest chapter a downloaded mark may name (isPlausible).
  static constexpr int32_t kMaxChapterIndex = 1 << 20;
  // The longest passage or comment a mark takes to and from the server, in
  // UTF-16 units: the bookstore refuses an upload with a longer one, so one
  // never goes up (it stays here, logged) and one never comes down.
  static constexpr size_t kMaxTextLength = size_t{1} << 17;

  // What the open book says of a chapter: its title, and whether the book
  // has it at all (a mark of a chapter it lacks is stored unnamed, for a
  // copy that has it).
  struct Chapter {
    std::optional<std::string> name;
    bool legal = true;
  };
  using Chapters = std::map<int, Chapter>;

  struct MergeCounts {
    size_t written = 0;   // added or changed
    size_t removed = 0;   // deleted by the server's deletion
    size_t kept = 0;      // local unsent change kept over the incoming one
    size_t dropped = 0;   // no mark (an item refused)
    size_t failed = 0;    // a statement failed
  };

  // The cloud modify time of a mark the server has acknowledged: the
  // server's time, raised above the mark's modify time.
  static double acknowledgedCloudTime(double modifyTime, double serverTime);

  static std::vector<pf::Ref<QVBookMark>> unsyncedMarksForBook_type(const std::string& bookId,
                                                                   int kind);

  // Whether a downloaded mark may be stored: a place inside any book (a
  // bookmark's end 0, a note's end at or after its start), sync status 1 to
  // 3, finite times not far past `now` (the server's clock), texts of at
  // most kMaxTextLength without U+FFFF (what the reply reader makes of a
  // text that was no text).
  static bool isPlausible(const QVBookMark& mark, double now);
  // The mark of one item of a download's list, for `bookId`; null when the
  // item is no dictionary, yields no mark or one that is not plausible
  // (`refused` set then).
  static pf::Ref<QVBookMark> markOfReplyItem(const pf::Value& item, const std::string& bookId, double now,
                                             bool* refused);
  // The marks of a download's "markInfo" then "noteInfo" lists (anything but
  // an array counts as empty), for `bookId`; null entries where a dictionary
  // yields no mark or one that is not plausible (logged).
  static std::vector<pf::Ref<QVBookMark>> marksOfReply(const pf::Dictionary& data,
                                                      const std::string& bookId, double now);
  // Before an upload is sent: the marks in it that were never sent are
  // noted as sent (QVBookMark::kCloudTimeSent), in their rows and in the
  // records, so that deleting one from then on tells the server too. The
  // marks to send: all but those deleted since they were chosen.
  // Only while `account` holds the marks table: none goes once another
  // account holds it.
  static std::vector<pf::Ref<QVBookMark>> markSent(const std::vector<pf::Ref<QVBookMark>>& marks,
                                                   const std::string& account);
  // The chapter indexes the marks name, each once.
  static std::vector<int> chapterIndexes(const std::vector<pf::Ref<QVBookMark>>& marks);

  // Merges `marks` (from marksOfReply) with their chapters' names, while
  // `account` holds the marks table; a mark met once it no longer does is
  // not stored (counted failed). `afterMark`, when set, is called after
  // each mark's step with the number of marks done so far.
  // The marks come with the server's times; `clockOffset` (the server's
  // clock less this device's) puts them on this device's clock as they are
  // stored, and the local marks on the server's as they are compared.
  static MergeCounts merge(const std::vector<pf::Ref<QVBookMark>>& marks, const Chapters& chapters,
                           const std::string& account, double clockOffset,
                           const std::function<void(size_t)>& afterMark = {});
  // The order of two changes of one place: the later operate time on the
  // server's clock (to the millisecond), then, at the same time, the one
  // the bookstore orders first too (a deletion, then the texts bytewise).
  // Negative, 0 or positive as `a` comes before, with or after `b`.
  static int compareChanges(const QVBookMark& a, double aServerTime, const QVBookMark& b, double bServerTime);
  // A time to the millisecond, as operate times go up and are compared.
  static double roundedToMs(double seconds);

  // Marks the records of an accepted upload as sent at `versionTime`, while
  // `account` holds the marks table (set aside, they stay unsent and go up
  // again when it holds them again).
  static void acknowledge(const std::vector<pf::Ref<QVBookMark>>& sent, double versionTime,
                          const std::string& account);
};
