// QVTxtChapterCacheManager: each TXT book's chapter list on disk, so that
// reopening a book does not run the chapter detection (a read of the whole
// file) again.
//
// Files live in <caches>/TxtChapterListCache, one per book, named with the
// MD5 digest of the book file's bytes: any change of the book names another
// file. A file is a keyed archive whose root is the array of QVOutline
// entries. Files come from disk and are untrusted: one that does not decode,
// holds anything but entries, holds none, or whose entries do not read as a
// list in file order (positions, byte ranges) is not used, and the chapters
// are detected again. A book whose digest cannot be computed has no file, so
// unreadable books never share one.
//
// Threads: the file system only; any thread. Stores in the background run
// one at a time on their own serial queue.
#pragma once

#include <optional>
#include <string>

#include "kernel/qv_outline.h"

class QVTxtChapterCacheManager {
 public:
  static constexpr const char* kFolderName = "TxtChapterListCache";

  // The folder, created with any missing parent when needed; nullopt when
  // there is no caches folder or it cannot be made.
  static std::optional<std::string> cachesFolder();
  // folder / digest of the book file; nullopt without a digest or a folder.
  static std::optional<std::string> cachePathForFile(const std::string& bookPath);
  // The stored list; nullopt when there is none or it is not usable.
  static std::optional<QVOutlineList> cachedChapterListForFile(const std::string& bookPath);
  // Writes the list, replacing any stored one (atomically); false when there
  // is nothing to store, no file name, or the write fails.
  static bool cacheChapterList_forFile(const QVOutlineList& chapters, const std::string& bookPath);
  // The same two for a file name from cachePathForFile, so that a caller who
  // looks a list up and then stores it digests the book once.
  static std::optional<QVOutlineList> chapterListAtPath(const std::string& path);
  static bool cacheChapterList_atPath(const QVOutlineList& chapters, const std::string& path);
  // The same store off the caller's path: on a queue of their own, one list
  // after another, which the main loop's settle waits for like every other
  // background queue, the entries are copied without the page figures a
  // count may have set on them meanwhile, then archived and written. A book
  // of a hundred thousand chapters spends longer writing its list than
  // finding it.
  static void cacheChapterListInBackground(const QVOutlineList& chapters, const std::string& path);
  // The same for a book whose file name is not worked out yet: the book's
  // digest is read on that queue too, and a list already stored under it is
  // left as it is.
  static void cacheChapterListOfBookInBackground(const QVOutlineList& chapters,
                                                 const std::string& bookPath);
  // Whether any list is stored at all, looked up without a digest and
  // without making the folder: with none, no book's look-up can succeed.
  static bool holdsAnyList();
  static void removeCachedChapterListForFile(const std::string& bookPath);
};
