// ZLFile: a path to a plain file, a folder, or an entry inside a ZIP archive.
//
// Paths use '/' between folders and ':' between an archive and the path of an
// entry inside it; the LAST ':' is the one that counts, so archives nest
// ("/books/a.epub:OEBPS/content.opf", "x.zip:inner.zip:file.txt"). The
// constructor only parses the path; the file is looked at on first use of
// exists()/isDirectory()/size()/openDirectory() and when a stream is opened.
//
//   ZLFile file("/books/a.epub:OEBPS/content.opf");
//   qv_shared_ptr<ZLInputStream> in = file.openInputStream();
//   if (!in.isNull() && in->open()) { ... in->read(buf, n) ... }
//
// Names ending in ".zip" or ".epub" are ZIP archives and names ending in ".gz"
// are gzip streams (case-sensitive). A ZLFile is used by one thread at a time;
// different ZLFile objects may be used on different threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/zl_dir.h"
#include "engine/base/zl_input_stream.h"

class ZLZipEntryCache;

class ZLFile {
 public:
  enum ArchiveType {
    NONE = 0,
    GZIP = 0x0001,
    ZIP = 0x0100,
  };

  // Parses `path` (cleaned by the manager's cleanArchivePath); touches no file.
  explicit ZLFile(const std::string& path, const std::string& mimeType = std::string());

  // File information, looked up on first use. For an archive entry: exists
  // when the archive is readable and lists the entry; size is then the
  // entry's uncompressed size (for a missing entry, the archive's size).
  bool exists() const;
  bool isDirectory() const;
  int64_t size() const;

  // An unopened stream for the file, or an empty pointer when the path names
  // an entry of something that is not a ZIP archive. A missing file is not
  // detected here: open() fails later.
  qv_shared_ptr<ZLInputStream> openInputStream() const;

  // A listing of the folder or ZIP archive; empty for anything else. With
  // createIfMissing, a missing plain folder is created with its parents
  // (never a path inside an archive).
  qv_shared_ptr<ZLDir> openDirectory(bool createIfMissing = false) const;

  // Read directly by holders.
  std::string path;       // the cleaned path
  std::string name;       // the part after the last delimiter (':' if any, else '/')
  std::string stem;       // name without ".gz" and without its extension
  std::string extension;  // after the last '.' of the name's last component; may be empty
  std::string mimeType;
  bool mimeTypeKnown = false;
  int archiveFlags = NONE;  // ArchiveType bits

 private:
  struct Info {
    bool exists = false;
    bool isDirectory = false;
    int64_t size = 0;
  };

  friend class ZLFileExistence;

  void fillInfo(int depth) const;
  // The entry directory of `archive` when it exists and is a zip archive
  // that opens; empty otherwise. `depth` counts the archives it lies in.
  static qv_shared_ptr<ZLZipEntryCache> zipEntries(const ZLFile& archive, int depth);
  qv_shared_ptr<ZLInputStream> openInputStream(int depth) const;
  qv_shared_ptr<ZLDir> openDirectory(bool createIfMissing, int depth) const;

  mutable Info info_;
  mutable bool infoFilled_ = false;
};

// Existence checks of many paths in a row (a table of contents' targets, a
// book's chapters): each answer is the one ZLFile(path).exists() gives, but
// the archive the entries sit in is looked at once, not once a path (a stat
// and a directory look-up each, hundreds of times for a long book). Entries
// of nested archives and plain paths are asked of ZLFile as before. A path
// asked again gets its first answer: a table of contents names a few files
// hundreds of times over, each with an anchor of its own (an entry of the
// archive is asked of its directory each time, which answers the same).
// Holds the archive's entry directory and the answers while it lives, so it
// lives for one batch of questions; one thread at a time.
class ZLFileExistence {
 public:
  ZLFileExistence();
  ~ZLFileExistence();
  ZLFileExistence(const ZLFileExistence&) = delete;
  ZLFileExistence& operator=(const ZLFileExistence&) = delete;

  bool exists(const std::string& path);

 private:
  bool lookUp(const std::string& path);
  // Whether cleaning leaves `path`, an archive entry's path whose ':' is at
  // `separator`, as it is (ZLFSManager::isCleanArchivePath).
  bool isCleanEntryPath(std::string_view path, int separator);
  // Whether the entry after `separator` is in the directory of the archive
  // looked at last, which `path` names before it.
  bool inDirectory(std::string_view path, int separator) const;

  std::unordered_map<std::string, bool> answers_;  // by the path as asked
  std::string plainArchive_;  // an archive part known to need no cleaning
  std::string archivePath_;  // the archive last looked at ("" before the first)
  qv_shared_ptr<ZLZipEntryCache> directory_;  // its entries; empty when unreadable
};

// The path as a ZLFile cleans it, up to and including its last delimiter:
// "/a/b/" for "/a/b/c.opf", "book.epub:OEBPS/" for "book.epub:OEBPS/content.opf",
// "book.epub:" for "book.epub:content.opf", "" for a bare name. Relative
// references inside a book resolve against it.
std::string directoryPrefix(const std::string& path);

// Archives nest at most this deep ("a.zip:b.zip:c" is depth 2); deeper paths
// give empty streams, since each level costs a decompression of the one above.
inline constexpr int kZLMaxArchiveNesting = 8;
