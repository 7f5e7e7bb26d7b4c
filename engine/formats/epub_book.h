// CEpubBook: one open EPUB book, zipped (".epub", ".zip") or unpacked in a
// folder: where its package document is, its reading order (the spine), its
// style sheets, its table of contents and the format version our own
// producer stamps into the "quorvina" entry.
//
// Every path kept here is a ZLFile path inside the book: "<book>.epub:<entry>"
// for a zipped book, "<folder>/<file>" for an unpacked one. References found
// in the book's files are resolved with resolveBookPath (book_paths.h), so none of them can
// name a file outside the book: a reference that would is dropped with a
// warning. A reference's "#fragment" never becomes part of a file path.
//
// Three small readers do the parsing: ContainerFileReader for
// META-INF/container.xml, COpfReader for the package document and NCXReader
// for the NCX table of contents. A CEpubBook is used by one thread at a time;
// it may be opened again, for the same or another book, which starts afresh.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/book_paths.h"
#include "engine/base/engine_records.h"
#include "engine/base/string_hash.h"
#include "engine/base/xml_reader.h"


// Reads META-INF/container.xml: the "full-path" of the first "rootfile" that
// has one, after which it stops reading.
class ContainerFileReader : public XMLReader {
 public:
  std::string rootfilePath;

 protected:
  void onStartTag(const char* tag, const char** attributes) override;
  bool readsFast() const override { return true; }
  void onFastReadAbandoned() override { rootfilePath.clear(); }
};

// Reads the package document: the manifest, the spine and its "toc" item.
// Tags are compared in lower case with any prefix kept, so "opf:item" is not
// an item.
class COpfReader : public XMLReader {
 public:
  // A manifest larger than this is cut off there, to keep memory bounded.
  static constexpr int kMaxManifestItems = 100000;

  enum Section { kOutside = 0, kManifest = 1, kSpine = 2, kGuide = 3, kTour = 4 };

  // Reads the package document at `path`, a file of the book rooted at
  // `bookRoot`; clears the results of any earlier read first. Returns the
  // XMLReader code.
  int read(const std::string& path, const std::string& bookRoot);
  void clear();

  int32_t section = kOutside;
  std::string opfDirectory;  // the package document's folder, with its delimiter
  std::string cssPath;       // the last manifest item of type "text/css"
  std::vector<std::string> cssPaths;  // every "text/css" item, in manifest order
  std::unordered_map<std::string, std::string, StringViewHash, std::equal_to<>>
      itemPaths;  // manifest: id -> full path
  std::vector<std::string> spine;                // full paths, reading order, no repeats
  std::unordered_set<std::string> nonLinear;     // spine files marked linear="no"
  std::string ncxPath;

 protected:
  void onStartTag(const char* tag, const char** attributes) override;
  void onEndTag(const char* tag) override;
  bool readsFast() const override { return true; }
  void onFastReadAbandoned() override;

 private:
  // Forgets what the manifest and spine gave, keeping where the document is.
  void clearResults();

  // Appends `path` to the spine unless it is there already; whether it did.
  bool addToSpine(const std::string& path);
  // Makes spineSlots_ `slots` long (a power of two) and places the spine in it.
  void placeSpineIn(size_t slots);

  std::string bookRoot_;
  // The spine's files by path while it is read (then released): an open
  // table of indexes into `spine` (each plus one, 0 for a free slot), a power
  // of two long, at most half full. Thousands of files are told apart
  // without a second copy of each path.
  std::vector<uint32_t> spineSlots_;
  int itemCount_ = 0;
};

// Reads an NCX table of contents. Tags are compared as written after cutting
// any prefix ("ncx:navPoint" is a navPoint). Entries get their order number
// from the count of navPoints before them; the file's playOrder is not read.
class NCXReader : public XMLReader {
 public:
  // Entries beyond this many are not read, to keep memory bounded.
  static constexpr int kMaxNavPoints = 65536;
  // Entries nested deeper than this keep their place in the order but sit at
  // this level, under the last entry above it.
  static constexpr int32_t kMaxNavLevel = 64;

  void clear();
  // Records the entries still open when the reading stopped (a file cut
  // short, or the entry bound reached), innermost first.
  void closeOpenPoints();

  // src is the %XX-decoded reference as written (relative to the NCX file)
  // until CEpubBook resolves it; fragment is decoded too.
  std::map<int32_t, __NavPoint> navPoints;
  std::vector<__NavPoint> openPoints;
  int32_t section = 0;  // 0 outside navMap, 1 in it, 2 in an entry, 3 in its navLabel, 4 in its text
  int32_t nextOrder = 0;

 protected:
  void onStartTag(const char* tag, const char** attributes) override;
  void onEndTag(const char* tag) override;
  void onCharacterData(const char* text, int length) override;
  bool readsFast() const override { return true; }
  void onFastReadAbandoned() override { clear(); }

 private:
  void closeInnermostPoint();

  DynamicArray<unsigned short> labelText_;  // a label's first piece, decoded
};

class ZLFileExistence;

class CEpubBook {
 public:
  CEpubBook();
  virtual ~CEpubBook();
  CEpubBook(const CEpubBook&) = delete;
  CEpubBook& operator=(const CEpubBook&) = delete;

  // Opens the book at `path` (an archive or a folder) and reads its
  // container, marker entry, package and table of contents. Returns 1 when
  // the book has a reading order, 0 when the path is null, is neither an
  // archive nor a folder, or the book yields no spine (no container, no
  // package, or nothing usable in it). Spine files that are missing do not
  // fail the book; callers check each file when they open it.
  int open(const char* path);
  // Reads only as far as the container: bookRoot() and opfPath() are set, as
  // open() sets them; nothing of the package or the table of contents is
  // read. Returns 1 when the path is an archive or a (real) folder, else 0.
  int openContainer(const char* path);

  const std::vector<std::string>& spine() const;
  const std::string& formatVersion() const { return formatVersion_; }
  const std::string& opfDirectory() const;
  const std::string& cssPath() const;
  const std::vector<std::string>& cssPaths() const;
  const std::map<int32_t, __NavPoint>& navPoints() const;
  // Whether a spine file belongs to the primary reading order (it is not
  // marked linear="no").
  bool isLinear(const std::string& spinePath) const;
  // The text of the first heading (h1 to h6) of a content file of the book,
  // white space collapsed; empty when it has none or cannot be read.
  std::string firstHeadingOf(const std::string& path) const;

  const std::string& bookPath() const { return bookPath_; }
  const std::string& opfPath() const { return opfPath_; }
  const std::string& ncxPath() const { return ncxPath_; }
  // "<archive>:" or "<folder>/"; empty when no book is open.
  const std::string& bookRoot() const { return bookRoot_; }

  // The path of `href` (decoded, without fragment) referenced from the book
  // file `fromFile`, or empty when it would leave the book.
  std::string resolvePath(const std::string& fromFile, const std::string& href) const;

  // The answers of which files exist that the table of contents was resolved
  // with, handed over once for the look at its entries that follows the
  // opening: a book of thousands of sections asked the archive about each
  // target twice. Null once taken, and before a book is open.
  std::unique_ptr<ZLFileExistence> takeNavTargetFiles();

 private:
  void reset();
  bool readContainer();
  void readMarker();
  void resolveNavPoints();
  // The one spine file whose path ends with the reference's own path (a
  // table of contents written relative to some other folder), preferring
  // files of the primary reading order when several match; empty when none
  // or still several match.
  std::string spineFileEndingWith(const std::string& reference) const;
  // False for a path of an unpacked book that a symbolic link leads out of it.
  bool staysInBook(const std::string& path) const;

  ContainerFileReader* containerReader;
  COpfReader* opfReader;
  NCXReader* ncxReader;
  std::string opfPath_;
  std::string bookPath_;
  std::string ncxPath_;
  std::string formatVersion_;
  std::string bookRoot_;
  std::string realFolder_;  // the unpacked book's folder with links resolved
  // Spine indexes by file name (last path component), while the table of
  // contents is resolved.
  std::unordered_map<std::string, std::vector<size_t>> spineByName_;
  std::unique_ptr<ZLFileExistence> navTargetFiles_;  // see takeNavTargetFiles
};
