// Shelf books: QVEBook, one row of BOOKS, and QVReadBook, the form of a shelf
// book a reader is handed when it opens the book.
//
// Plain property records: built and read on any thread, but one record is not
// shared between threads while it changes. The properties are registered in
// declaration order, which is also the column order of BOOKS.
#pragma once

#include <cstdint>
#include <string>

#include "model/qv_record_property.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"

class QVEBook : public pf::Object {
 public:
  // Values of downloadState.
  enum DownloadState : int32_t {
    kDownloadNone = -1,
    kDownloadNotDownloaded = 0,
    kDownloadRequested = 1,
    kDownloadRunning = 2,
    kDownloadPaused = 3,
    kDownloadDone = 4,
  };
  // Values of importType.
  enum ImportType : int32_t {
    kImportTypeUnset = -2,
    kImportTypePreset = -1,
    kImportTypeStore = 0,
    kImportTypeTxt = 1,
    kImportTypePdf = 2,
    kImportTypeBuilt = 9999,
  };

  std::string className() const override { return "QVEBook"; }
  std::string description() const override;

  // A record for a store book about to be filled: new, in no group, stamped
  // now and with the logged-in user (empty texts when nobody is logged in).
  static pf::Ref<QVEBook> buildEbook();
  // The flag the reader keeps in the user defaults under the bookId once the
  // last page was reached; NO for a book without a bookId.
  bool readingFinished() const;

  static void registerClass();

  QV_RECORD_PROPERTY(int32_t, _id, set_id);
  QV_RECORD_PROPERTY(pf::String, bookId, setBookId);
  QV_RECORD_PROPERTY(pf::String, name, setName);
  QV_RECORD_PROPERTY(pf::String, cover, setCover);
  QV_RECORD_PROPERTY(pf::String, author, setAuthor);
  QV_RECORD_PROPERTY(pf::String, press, setPress);
  QV_RECORD_PROPERTY(pf::String, pTime, setPTime);
  QV_RECORD_PROPERTY(int32_t, rating, setRating);
  QV_RECORD_PROPERTY(int32_t, type, setType);
  QV_RECORD_PROPERTY(double, downloadTime, setDownloadTime);
  QV_RECORD_PROPERTY(int32_t, downloadState, setDownloadState);
  QV_RECORD_PROPERTY(double, firstReadTime, setFirstReadTime);
  QV_RECORD_PROPERTY(float, readProgress, setReadProgress);
  QV_RECORD_PROPERTY(int32_t, isNew, setIsNew);
  QV_RECORD_PROPERTY(int32_t, appStore, setAppStore);
  QV_RECORD_PROPERTY(double, lastReadTime, setLastReadTime);
  QV_RECORD_PROPERTY(float, downloadProgress, setDownloadProgress);
  QV_RECORD_PROPERTY(double, operationTime, setOperationTime);
  QV_RECORD_PROPERTY(pf::String, user, setUser);
  QV_RECORD_PROPERTY(pf::String, userId, setUserId);
  QV_RECORD_PROPERTY(int32_t, categoryId, setCategoryId);
  QV_RECORD_PROPERTY(int32_t, groupId, setGroupId);
  QV_RECORD_PROPERTY(double, readInterval, setReadInterval);
  QV_RECORD_PROPERTY(int32_t, imported, setImported);
  QV_RECORD_PROPERTY(int32_t, importType, setImportType);
  QV_RECORD_PROPERTY(int32_t, importMode, setImportMode);
  QV_RECORD_PROPERTY(pf::String, importPath, setImportPath);
  QV_RECORD_PROPERTY(double, borrowCreateTime, setBorrowCreateTime);
  QV_RECORD_PROPERTY(double, borrowDuration, setBorrowDuration);
  QV_RECORD_PROPERTY(int32_t, borrowExpired, setBorrowExpired);
  QV_RECORD_PROPERTY(pf::String, desc, setDesc);
  QV_RECORD_PROPERTY(double, readFinishedTime, setReadFinishedTime);
  QV_RECORD_PROPERTY(int32_t, hasPlayedFinishAnimation, setHasPlayedFinishAnimation);
  QV_RECORD_PROPERTY(pf::String, bookA, setBookA);
  QV_RECORD_PROPERTY(pf::String, bookB, setBookB);
  QV_RECORD_PROPERTY(pf::String, bookC, setBookC);
  QV_RECORD_PROPERTY(pf::String, bookD, setBookD);
  QV_RECORD_PROPERTY(pf::String, bookE, setBookE);
  QV_RECORD_PROPERTY(pf::String, bookF, setBookF);
  QV_RECORD_PROPERTY(pf::String, bookG, setBookG);
  QV_RECORD_PROPERTY(pf::String, bookH, setBookH);
  QV_RECORD_PROPERTY(pf::String, bookI, setBookI);
  QV_RECORD_PROPERTY(pf::String, bookJ, setBookJ);
  // The store's key of the book's file, kept as the store gives it. Last, so
  // that a table of an earlier release, which gains it as an added column,
  // keeps the same column order as a new one.
  QV_RECORD_PROPERTY(pf::String, cert, setCert);
};

// Saved into BOOKS like its base: its table takes the base's properties and
// none of its own, so a reader saves progress by updating the record it got.
class QVReadBook : public QVEBook {
 public:
  std::string className() const override { return "QVReadBook"; }

  static pf::Ref<QVReadBook> readBookWithEBook(const pf::Ref<QVEBook>& book);
  // Copies every property the given record's own class declares, by name.
  bool initWithEBook(const pf::Ref<QVEBook>& book);

  // When the reading progress last changed, kept in the user defaults under
  // "<bookId>-<downloadTime with six decimals>" so that a book taken off the
  // shelf and put back starts afresh. The defaults keep whole seconds.
  double readProgressOpTime();
  void setReadProgressOpTime(double time);

  static void registerClass();

  QV_RECORD_PROPERTY(uint32_t, currentPageNo, setCurrentPageNo);
  QV_RECORD_PROPERTY(uint32_t, currentChapterNo, setCurrentChapterNo);
  QV_RECORD_PROPERTY(pf::String, filePath, setFilePath);

 private:
  std::string readProgressOpTimeKey() const;
  double readProgressOpTime_ = 0;
};
