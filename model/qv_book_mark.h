// Reading marks: QVBookMark, one row of BookMarks, and QVReadNote, the same
// row with the line rectangles a page draws and hit-tests a note with.
//
// One table holds every kind of mark of every book: the reading position
// (type 0, one per book), bookmarks (1), notes (2, marked text with the
// user's comment) and underlines (3, marked text without one). A row is
// keyed by (bookId, chapterIndex, elementStartIndex, elementEndIndex), so
// saving a mark replaces the mark at the same place.
//
// A mark that has reached the server is not removed when the user deletes
// it: it stays as a deleted row (statusForSync 3) until the sync manager has
// told the server. The lists of the reading screens leave such rows out.
//
// Plain property records: built and read on any thread, but one record is not
// shared between threads while it changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/qv_record_property.h"
#include "model/qv_sqlite.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"
#include "platform/gfx/bezier_path.h"

class QVBookMark : public pf::Object {
 public:
  // Values of type.
  enum Type : int32_t {
    kTypeReadingPosition = 0,
    kTypeBookmark = 1,
    kTypeNote = 2,
    kTypeUnderline = 3,
  };
  // Values of statusForSync.
  enum SyncStatus : int32_t {
    kSyncAdded = 1,
    kSyncChanged = 2,
    kSyncDeleted = 3,
  };

  // The cloud modify time of a mark that went up without an answer (the
  // reply was lost, or the process died): it may be on the server, so its
  // deletion has to follow it there. 0 means it was never sent, a time above
  // 0 that the server acknowledged it.
  static constexpr double kCloudTimeSent = -1;

  std::string className() const override { return "QVBookMark"; }
  std::string description() const override;
  // A record of its own with the same values, the page number too.
  pf::Ref<QVBookMark> copy() const;

  // The reading position of a book: type 0, elementEndIndex -1, all else
  // zero or empty.
  static pf::Ref<QVBookMark> curReadBookmarkWithBookID_chapterIndex_elementStartIndex(
      const std::string& bookId, int32_t chapterIndex, int32_t elementStartIndex);

  // The form the sync manager sends to the server.
  pf::Dictionary toCloudDictionary() const;
  // A mark from the server's form; null for a dictionary without keys, one
  // without a numeric place, or one whose texts are not texts. The caller
  // fills bookId and chapterName, which the form does not carry.
  static pf::Ref<QVBookMark> bookMarkWithCloudDictionary(const pf::Dictionary& dictionary);

  // Saves the mark, replacing the row with the same key. On the main thread
  // it may only be queued, and reads of the screens see it at once
  // (QVMarkWriter).
  bool saveToDatabase() const;
  // Deletes the mark's row; on the main thread as saveToDatabase.
  bool deleteFromDatabase() const;
  // Writes every column but the key of the rows matching `where` (bound
  // `args`); with an empty condition, of the one row with the mark's key.
  // False when the statement fails, and for an empty condition also when no
  // row has that key.
  static bool updateToDB_where(const QVBookMark& mark, const std::string& where,
                               const QVSqlArgs& args = {});
  // The first mark matching `where` (bound `args`) in `orderBy` order (either
  // may be empty), or null.
  static pf::Ref<QVBookMark> searchSingleWithWhere_orderBy(const std::string& where,
                                                          const std::string& orderBy,
                                                          const QVSqlArgs& args = {});
  // Whether the mark holds a change the server has not acknowledged: it
  // never reached the server, or it changed since (a modify time at or past
  // the cloud modify time). Acknowledged marks have a cloud modify time above
  // their modify time, set by the sync manager.
  bool isUnsent() const { return cloudModifyTime_ == 0 || modifyTime_ >= cloudModifyTime_; }
  // Every change made on this device to a mark the server may know: the
  // status it goes up with, and a modify time of now raised to at least the
  // cloud modify time, so the change counts as unsent whatever the device's
  // clock says against the server's.
  void noteLocalChange(int32_t status);
  // Deletes the row of a mark that was never sent; any other mark (sent,
  // acknowledged or not) becomes a deleted row (statusForSync 3, modifyTime now) until the sync
  // manager has passed the deletion on. The result of the delete or save.
  bool markAsDelete();

  static void registerClass();

  QV_RECORD_PROPERTY(pf::String, bookId, setBookId);
  QV_RECORD_PROPERTY(int32_t, chapterIndex, setChapterIndex);
  QV_RECORD_PROPERTY(pf::String, chapterName, setChapterName);
  QV_RECORD_PROPERTY(int32_t, elementStartIndex, setElementStartIndex);
  QV_RECORD_PROPERTY(int32_t, elementEndIndex, setElementEndIndex);
  QV_RECORD_PROPERTY(pf::String, text, setText);
  QV_RECORD_PROPERTY(pf::String, noteText, setNoteText);
  QV_RECORD_PROPERTY(uint32_t, noteColorIndex, setNoteColorIndex);
  QV_RECORD_PROPERTY(int32_t, type, setType);
  QV_RECORD_PROPERTY(double, addTime, setAddTime);
  QV_RECORD_PROPERTY(double, modifyTime, setModifyTime);
  QV_RECORD_PROPERTY(int32_t, statusForSync, setStatusForSync);
  QV_RECORD_PROPERTY(double, cloudModifyTime, setCloudModifyTime);
  // Not stored: the page number the lists show, filled by the reading screens.
  QV_RECORD_PROPERTY(uint32_t, pageNum, setPageNum);
};

// Saved into BookMarks like its base; the rectangles are not stored.
class QVReadNote : public QVBookMark {
 public:
  std::string className() const override { return "QVReadNote"; }

  // The line rectangles of the note's text on the current page.
  const std::vector<pf::Rect>& rects() const { return rects_; }
  void setRects(std::vector<pf::Rect> rects) { rects_ = std::move(rects); }

  // All the rectangles as one path, built from rects on the first request
  // and kept from then on: setting rects later does not rebuild it.
  pf::Ref<pf::gfx::BezierPath> rectPath();
  void setRectPath(pf::Ref<pf::gfx::BezierPath> path) { rectPath_ = std::move(path); }

  static void registerClass();

 private:
  std::vector<pf::Rect> rects_;
  pf::Ref<pf::gfx::BezierPath> rectPath_;
};
