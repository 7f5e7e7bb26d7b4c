// PictureSizeMemo: the pixel sizes of pictures read before, so that parsing
// a content file again (after its reader was evicted, when the book is
// opened again, for another page style) does not inflate the start of every
// picture in it once more.
//
// A size is kept with the stamp of the file holding the picture (the book's
// archive for an entry of one) and found only while that file's stamp is
// unchanged: a book replaced or rewritten is read anew. Sizes are kept only
// for holders left alone for `settledSeconds` before the read began (see
// FileStamp). At most `capacity` sizes are kept, the oldest going first.
//
// Thread-safe: one mutex, a leaf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/base/file_stamp.h"

class PictureSizeMemo {
 public:
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };

  static constexpr int64_t kSettledSeconds = 2;
  static constexpr size_t kCapacity = 4096;

  explicit PictureSizeMemo(int64_t settledSeconds = kSettledSeconds, size_t capacity = kCapacity);

  // The one the engine's renderer reads through.
  static PictureSizeMemo& shared();

  // The size kept for `path` read from a holder with this stamp.
  std::optional<Size> find(const std::string& path, const FileStamp& holder);
  // Keeps a size read from `path` while its holder had stamp `holder`; the
  // read began at `readStart` (wall clock). Ignored when the holder had not
  // settled by then.
  void keep(const std::string& path, const FileStamp& holder, const timespec& readStart, Size size);
  size_t size();

 private:
  struct Entry {
    FileStamp holder;
    Size size;
  };
  const int64_t settledSeconds_;
  const size_t capacity_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> order_;  // oldest first; each kept path once
};
