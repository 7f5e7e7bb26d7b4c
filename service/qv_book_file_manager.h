// QVBookFileManager: the files of shelf books on disk.
//
// A store book lives in the store-books folder as "<bookId>.epub" (or, kept
// unpacked, as a folder named after the bookId); an imported book lives in
// the TXT or PDF import folder under its importPath. Both names come from
// the server or from other applications, so each must be one plain file
// name before it is joined to a folder: empty names, "." and "..", and names
// holding "/" (or a NUL byte) are refused and nothing is touched.
//
// Class operations only; main thread or any one thread at a time (they only
// touch the file system).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "model/qv_ebook.h"
#include "platform/core/object.h"

class QVBookFileManager {
 public:
  // True for a name that stays inside the folder it is joined to.
  static bool isPlainFileName(std::string_view name);

  // Removes the book's file: for an imported TXT or PDF book the import
  // folder's item under importPath (a PDF's cached covers go too); for a
  // store book "<bookId>.epub" in the store-books folder, or the folder
  // named after the bookId when that file is missing. Other import kinds and
  // names that are not plain remove nothing. Errors are ignored.
  static void removeEBookFileWithEBook(const pf::Ref<QVEBook>& book);

  // Moves `source` to `target`, or unpacks it there as a ZIP archive when
  // `isZip`. An existing target is removed first with `overwrite`; without,
  // the answer is YES at once and nothing moves. The source is removed once
  // the move or the unpacking succeeded, and kept when it failed. An unpacked
  // folder is excluded from backup; a failed unpacking removes it again.
  static bool moveBookFile_toTarget_isZip_overwrite(const std::string& source,
                                                    const std::string& target, bool isZip,
                                                    bool overwrite);
  static bool moveBookFile_toTarget_isZip(const std::string& source, const std::string& target,
                                          bool isZip);

  // Deleting the cached cover pictures of an imported PDF, a job of the
  // reading screens above this folder. The application installs theirs at
  // start-up; the default deletes every file of the PDF cover cache folder
  // whose name begins with the book's file name. Null puts the default back.
  using CoverRemover = std::function<void(const std::string& bookName)>;
  static void setRemoveCachedImagesForBookName(CoverRemover remover);
  static void removeCachedImagesForBookName(const std::string& bookName);
};
