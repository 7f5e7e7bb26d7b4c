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
#include <vector>

#include "model/qv_ebook.h"
#include "platform/core/object.h"

class QVBookFileManager {
 public:
  // True for a name that stays inside the folder it is joined to.
  static bool isPlainFileName(std::string_view name);

  // Removes the book's file: for an imported TXT or PDF book the import
  // folder's item under importPath (a PDF's cached covers go too); for a
  // store book "<bookId>.epub" in the store-books folder, or the folder
  // named after the bookId when that file is missing, and whatever its
  // downloads left in the Caches folder, so that a book put back later never
  // continues the bytes of the one removed. Other import kinds and names
  // that are not plain remove nothing. Errors are ignored.
  static void removeEBookFileWithEBook(const pf::Ref<QVEBook>& book);

  // -- Files of running downloads.
  //
  // A download keeps its bytes in a partial file that a later start of the
  // same kind continues. The kinds are what the request asks the server for:
  // "read" (a sample or free book), "bought", "borrowed", "iap" (a book
  // bought through the App Store) and "other"; each has a folder of its own
  // below "<temp folder>/BookDownloads", so that the bytes of a sample are
  // never continued by the request for the bought book.
  static constexpr const char* kDownloadsFolderName = "BookDownloads";
  static std::string downloadKindOfBook(const QVEBook& book);
  static const std::vector<std::string>& downloadKinds();
  // "<tempFolder>/BookDownloads/<kind>/<bookId>.epub"; "" for an empty
  // folder or a bookId that is not plain.
  static std::string partialDownloadPath(const std::string& tempFolder, const std::string& kind,
                                         const std::string& bookId);
  // Where a complete reply waits until it proved to be the book: the partial
  // path followed by ".received".
  static std::string receivedDownloadPath(const std::string& tempFolder, const std::string& kind,
                                          const std::string& bookId);
  // Removes the partial and received files of the book in `tempFolder`,
  // those of `keptKind` excepted (an empty kind keeps none), and the single
  // partial file "<tempFolder>/<bookId>.epub" that earlier releases kept for
  // every kind.
  static void removeDownloadFilesOfBook(const std::string& tempFolder, const std::string& bookId,
                                        const std::string& keptKind = {});

  // Whether the file can be the book a shelf file named `shelfName` holds:
  // an EPUB starts with a ZIP entry, a PDF carries "%PDF-" near its start,
  // anything else is not empty. A server's error page sent as a normal reply
  // fails the test.
  static bool looksLikeBookFile(const std::string& path, const std::string& shelfName);

  // Puts the file `source` at `target`: first beside it as
  // "<target>.installing", then renamed over it, so an earlier book at
  // `target` stays whole until the new one is there in full. False (the
  // earlier book untouched, nothing left beside it) when either step fails.
  static bool installBookFile(const std::string& source, const std::string& target);
  // The first step's move, which may copy between file systems and so run
  // out of room part-way. Tests put a failing one in to play a full disk;
  // null puts pf::FileManager::moveItem back.
  using FileMover = std::function<bool(const std::string& from, const std::string& to)>;
  static void setStagingMoverForTesting(FileMover mover);

  // Moves `source` to `target`, or unpacks it there as a ZIP archive when
  // `isZip`. With `overwrite` an existing target is replaced, but only once
  // the new item is complete beside it (a failed move or unpacking leaves it
  // as it was); without, the answer is YES at once and nothing moves. The
  // source is removed once the move or the unpacking succeeded, and kept
  // when it failed. An unpacked folder is excluded from backup; a failed
  // unpacking removes it again.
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
