// FileStamp: what tells whether a plain file is still the one looked at
// before, without reading it: device, inode, size, and the modification and
// change times. Replacing the file or writing to it changes the stamp, with
// one exception: a write in the same tick of the file system's clock as the
// earlier look, leaving the size alone, may leave the times as they were.
// Whoever keeps something derived from a file by its stamp therefore keeps
// it only for a file that had been left alone for a while (isSettled).
#pragma once

#include <ctime>
#include <cstdint>
#include <optional>
#include <string>

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }

  // Whether the file was last changed at least `seconds` before `moment`
  // (wall clock), so that no write after `moment` can leave the stamp as it
  // is.
  bool isSettled(const timespec& moment, int64_t seconds) const;
};

// The stamp of a regular file (links followed); nullopt for anything else.
std::optional<FileStamp> fileStampOf(const std::string& path);

// The stamp of the plain file that holds a ZLFile path: the file itself, or
// for an entry of an archive the outermost archive ("/b/a.epub" for
// "/b/a.epub:OEBPS/p.png" and for "/b/a.epub:inner.zip:p.png").
std::optional<FileStamp> holderStampOf(const std::string& path);
