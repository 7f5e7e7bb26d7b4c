// Files and folders: existence, creation, removal, moves and copies that never
// replace anything, attributes, listings, recursive walks, extended
// attributes, backup exclusion, and pf::FileHandle for reading and writing a
// file piece by piece.
//
// Every call reports failure by its result (false, nullopt, null) and never
// throws. Walks do not follow links to folders (a link is listed as an entry
// of its own), so a link cannot lead a walk in circles or out of its root.
//
// Extended attributes are kept as "user.<name>" on the item. Where the file
// system refuses them (or a test forces it), they go to a store in the home's
// Library folder keyed by the item's device and inode, never to a file
// beside the item; a move within one file system keeps the inode and so the
// attributes, a move across file systems carries them over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf {

struct WalkOptions {
  bool skipHidden = false;  // leave out entries whose name starts with '.', and what is below them
  int maxDepth = 64;        // folders deeper than this make the walk fail
  size_t maxEntries = 1000000;
};

// Errors of moves and copies, domain kFileErrorDomain.
inline constexpr const char* kFileErrorDomain = "pf.files";
enum FileErrorCode {
  kFileErrorExists = 1,      // something is already at the target; nothing was changed
  kFileErrorNoSuchItem = 2,  // the source is missing
  kFileErrorOther = 3,       // anything else (permissions, missing target folder, I/O)
};

enum class FileKind { Regular, Directory, SymbolicLink, Other };

struct FileAttributes {
  FileKind kind = FileKind::Other;
  uint64_t size = 0;  // a link's own size, not its target's
  Date creationDate;  // the birth time where the file system keeps one, else the change time
  Date modificationDate;
  uint32_t permissions = 0;  // the mode's permission bits
};

class FileManager {
 public:
  // Values longer than this are refused by the extended-attribute calls.
  static constexpr size_t kMaxExtendedAttributeLength = 64 * 1024;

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

  // Moves a file, link or folder to `to`, which must not exist: an existing
  // item is never replaced, also when another thread or process creates it
  // while the move runs (one of two moves onto one name wins, the other
  // fails with kFileErrorExists). Across file systems the item is copied
  // (with its extended attributes) and the source removed afterwards; a
  // failed copy removes what it had made and leaves the source alone.
  static bool moveItem(const std::string& from, const std::string& to, Error* error = nullptr);
  // Keeps a damaged item instead of overwriting it: renames `path` to
  // "<path>.damaged-YYYYMMDD-HHMMSS" (UTC; "-2", "-3", ... appended when that
  // name is taken) beside it. The new path, or nullopt when nothing was at
  // `path` or it could not be moved.
  static std::optional<std::string> moveAsideDamagedItem(const std::string& path);
  // Copies a file (content, permission bits, extended attributes), a link
  // (as a link) or a folder with everything below it to `to`, which must not
  // exist. A failure part-way removes the partial copy.
  static bool copyItem(const std::string& from, const std::string& to, Error* error = nullptr);
  // Of the item itself (links are not followed); nullopt when it cannot be read.
  static std::optional<FileAttributes> attributesOfItem(const std::string& path);
  // Paths relative to `root` of every entry below it, folders included, in
  // the order filesBelow walks; nullopt as for filesBelow.
  static std::optional<std::vector<std::string>> subpathsAtPath(const std::string& root,
                                                                const WalkOptions& options = {});
  // Bytes an unprivileged process may still write on the file system of `path`.
  static std::optional<uint64_t> freeSpaceAtPath(const std::string& path);

  // Extended attribute `name` of the item at `path` (links followed). The
  // setter is false when the item is missing, the name is empty or the value
  // is longer than kMaxExtendedAttributeLength.
  static bool setExtendedAttribute(const std::string& path, const std::string& name,
                                   const Data& value);
  // nullopt when the item or the attribute is missing.
  static std::optional<Data> extendedAttribute(const std::string& path, const std::string& name);
  static bool removeExtendedAttribute(const std::string& path, const std::string& name);
  // Sorted names (without the "user." prefix) of the item's attributes.
  static std::vector<std::string> extendedAttributeNames(const std::string& path);
  // Test switch: every attribute goes to (and comes from) the fallback store,
  // as on a file system without user attributes.
  static void setExtendedAttributeFallbackForced(bool forced);

  // Marks an item that a backup of the home should leave out (caches, the
  // unpacked resources); kept as an extended attribute.
  static bool setExcludedFromBackup(const std::string& path, bool excluded);
  static bool isExcludedFromBackup(const std::string& path);
};

class FileHandle : public Object {
 public:
  // Reads are capped at this many bytes a call.
  static constexpr size_t kMaxReadLength = size_t{64} << 20;

  // Null when the file cannot be opened for reading or is not a regular
  // file (a folder, a pipe, a socket, a device); never waits to open.
  static Ref<FileHandle> fileHandleForReadingAtPath(const std::string& path);
  // An existing file opened for writing (or reading and writing), at offset
  // 0 and not truncated; null when it is missing or a folder. To append,
  // seekToEndOfFile() first.
  static Ref<FileHandle> fileHandleForWritingAtPath(const std::string& path);
  static Ref<FileHandle> fileHandleForUpdatingAtPath(const std::string& path);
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
  // Writes all of `data` at the current offset; false when the handle is
  // not open for writing or the system refuses (the offset is then unknown).
  bool writeData(const Data& data);
  // Cuts (or extends) the file to `offset` and moves there.
  bool truncateFileAtOffset(uint64_t offset);
  // Flushes what was written to the disk.
  bool synchronizeFile();
  void closeFile();

 private:
  static Ref<FileHandle> openExisting(const std::string& path, int flags);
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace pf
