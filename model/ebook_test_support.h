// Tests, tours and benches only: shelf records of store books as the app
// writes them, and the columns that say what kind of book a record is, so a
// fixture can be checked against the app's own record. Header-only.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "model/qv_ebook.h"

namespace ebook_test {

// A store book's shelf record once its download has finished: made by
// QVEBook::buildEbook (import type 9999, the logged-in account), given its id
// and kind as the book's detail screen gives them (`type` 0 sample, 1 bought,
// 2 borrowed; a bought book's appStore 0, any other -1) and marked done as a
// finished download marks it. Not written to the database.
inline pf::Ref<QVEBook> downloadedStoreBook(const std::string& bookId, int32_t type = 1) {
  auto book = QVEBook::buildEbook();
  book->setBookId(pf::String(bookId));
  book->setType(type);
  book->setAppStore(type == 1 ? 0 : -1);
  book->setCert(pf::String(""));
  book->setDownloadState(QVEBook::kDownloadDone);
  book->setDownloadProgress(1.0f);
  return book;
}

// The read book the reader is handed for such a record of kind `type`, its
// file at `path`; with `importType` TXT or PDF the record is the user's import
// of that kind instead, with -1 a preset book.
inline pf::Ref<QVReadBook> downloadedStoreReadBook(const std::string& bookId, const std::string& path,
                                                   int32_t type = 1,
                                                   int32_t importType = QVEBook::kImportTypeBuilt) {
  auto shelf = downloadedStoreBook(bookId, type);
  shelf->setImportType(importType);
  if (importType == QVEBook::kImportTypeTxt || importType == QVEBook::kImportTypePdf) shelf->setImported(1);
  auto read = QVReadBook::readBookWithEBook(shelf);
  read->setFilePath(pf::String(path));
  return read;
}

// The columns every screen, the sync and the downloads read to tell a store
// book from an import and whose it is, as one text to compare (names, times
// and row ids left out).
inline std::string kindColumns(const QVEBook& book) {
  std::ostringstream out;
  out << "type=" << book.type() << " importType=" << book.importType() << " imported=" << book.imported()
      << " importMode=" << book.importMode() << " appStore=" << book.appStore() << " groupId=" << book.groupId()
      << " downloadState=" << book.downloadState() << " downloadProgress=" << book.downloadProgress()
      << " borrowExpired=" << book.borrowExpired() << " user=" << book.user().utf8()
      << " userId=" << book.userId().utf8();
  return out.str();
}

}  // namespace ebook_test
