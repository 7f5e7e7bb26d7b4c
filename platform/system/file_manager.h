// Files and folders: existence, creation, removal, listings, recursive walks,
// and pf::FileHandle for reading a file piece by piece.
//
// Every call reports failure by its result (false, nullopt, null) and never
// throws. Walks do not follow links to folders (a link is listed as an entry
// of its own), so a link cannot lead a walk in circles or out of its root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/object.h"

namespace pf {

struct WalkOptions {
  bool skipHidden = false;  // leave out entries whose name starts with '.', and what is below them
  int maxDepth = 64;        // folders deeper than this make the walk fail
  size_t maxEntries = 1000000;
};

class FileManager {
 public:
  // Follows links: a link to a folder is a folder here.
  static bool fileExists(const std::string& path, bool* isDirectory = nullptr);
  // A regular file (links followed): not a folder, pipe, socket or device.
  static bool isRegularFile(const std::string& path);
  // With intermediates, missing parents are made too and an existing folder is
  // success; without, the parent must exist and the folder must not.
  static bool createDirectory(const std::string& path, bool withIntermediates);
  // Removes a file, a link or a whole folder; false when nothing was there or
  // something could not be removed.
  static bool removeItem(const std::string& path);
  // Names in a folder (without "." and ".."), sorted byte-wise.
  static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path);
  // Paths relative to `root` of every entry below it that is not a folder,
  // depth first with names sorted byte-wise, so an unchanged folder always
  // walks the same way. Unreadable subfolders are skipped. nullopt when
  // `root` is not a readable folder or the walk passes the options' bounds.
  static std::optional<std::vector<std::string>> filesBelow(const std::string& root,
                                                            const WalkOptions& options = {});
  static std::optional<uint64_t> fileSize(const std::string& path);
};

class FileHandle : public Object {
 public:
  // Reads are capped at this many bytes a call.
  static constexpr size_t kMaxReadLength = size_t{64} << 20;

  // Null when the file cannot be opened for reading or is not a regular
  // file (a folder, a pipe, a socket, a device); never waits to open.
  static Ref<FileHandle> fileHandleForReadingAtPath(const std::string& path);
  ~FileHandle() override;
  std::string className() const override { return "FileHandle"; }

  // Up to `length` bytes from the current offset; empty at the end of the file,
  // and empty with readFailed() set when the system refuses the read.
  Data readDataOfLength(size_t length);
  // The rest of the file; nullopt when it is larger than `limit` or a read fails.
  std::optional<Data> readDataToEndOfFile(size_t limit = Data::kDefaultReadLimit);
  uint64_t offsetInFile() const;
  bool seekToFileOffset(uint64_t offset);
  uint64_t seekToEndOfFile();
  bool readFailed() const { return failed_; }
  void closeFile();

 private:
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace pf
