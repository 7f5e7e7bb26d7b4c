// The layout cache: the pagination of one book for one page style, kept on
// disk so that reopening the book with the same style costs no pagination.
//
// For every outline of the book (an EPUB content file, a TXT chapter) it keeps
// the pages as ranges of element indexes and the anchors as page indexes. The
// EPUB and TXT kernels load it at the start of every whole-book count, answer
// page counts and page-index lookups from it while they hold it, and build and
// save it after a complete count when none was stored. Nothing here calls the
// engine.
//
// Files live in <caches>/BookLayoutCaches, named "<book digest>-<page style
// description>". A file is a keyed archive whose root names the format and its
// version and holds one record per outline. Files come from disk and are
// untrusted: a file of another format or version, a damaged one, records that
// contradict themselves, or records that do not match the book's outlines
// (count, file names, byte ranges) are discarded, and the kernel paginates
// through the engine instead. Files are written atomically.
//
// Threads: the class methods touch only the file system and run on any
// thread. A cache object guards its records with its own lock, taken after
// the kernel's mutex and never before it (the cache calls nothing outside
// itself while holding it).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/qv_page_style.h"
#include "platform/core/keyed_archiver.h"
#include "platform/core/object.h"

// One page: its first and last element index.
class QVPageInfo : public pf::Object, public pf::Coding {
 public:
  static pf::Ref<QVPageInfo> pageInfoWithStartElementIndex_endElementIndex(uint32_t start,
                                                                           uint32_t end);
  bool initWithStartElementIndex_endElementIndex(uint32_t start, uint32_t end);
  bool initWithCoder(pf::KeyedUnarchiver& coder);
  void encodeWithCoder(pf::KeyedArchiver& coder) const override;
  std::string className() const override { return "QVPageInfo"; }

  uint32_t startElementIndex() const { return startElementIndex_; }
  void setStartElementIndex(uint32_t index) { startElementIndex_ = index; }
  uint32_t endElementIndex() const { return endElementIndex_; }
  void setEndElementIndex(uint32_t index) { endElementIndex_ = index; }

 private:
  uint32_t startElementIndex_ = 0;
  uint32_t endElementIndex_ = 0;
};

// One anchor: its name and the page of its outline it lies on.
class QVAnchor : public pf::Object, public pf::Coding {
 public:
  static pf::Ref<QVAnchor> anchorWithAnchorLabel_pageIndex(std::string label, uint32_t pageIndex);
  bool initWithAnchorLabel_pageIndex(std::string label, uint32_t pageIndex);
  bool initWithCoder(pf::KeyedUnarchiver& coder);
  void encodeWithCoder(pf::KeyedArchiver& coder) const override;
  std::string className() const override { return "QVAnchor"; }

  const std::string& anchorLabel() const { return anchorLabel_; }
  void setAnchorLabel(std::string label) { anchorLabel_ = std::move(label); }
  uint32_t pageIndex() const { return pageIndex_; }
  void setPageIndex(uint32_t index) { pageIndex_ = index; }

 private:
  std::string anchorLabel_;
  uint32_t pageIndex_ = 0;
};

// One outline's pagination. Filled by a kernel, then handed to a
// QVBookLayoutCache, after which nobody changes it.
class QVHtmlLayoutCache : public pf::Object, public pf::Coding {
 public:
  bool initWithCoder(pf::KeyedUnarchiver& coder);
  void encodeWithCoder(pf::KeyedArchiver& coder) const override;
  std::string className() const override { return "QVHtmlLayoutCache"; }

  // Last path component of the outline's content file (TXT: the book file's name).
  const std::string& htmlFile() const { return htmlFile_; }
  void setHtmlFile(std::string file) { htmlFile_ = std::move(file); }
  uint32_t startByte() const { return startByte_; }
  void setStartByte(uint32_t byte) { startByte_ = byte; }
  uint32_t endByte() const { return endByte_; }
  void setEndByte(uint32_t byte) { endByte_ = byte; }
  // In page order; the count is the outline's page count.
  const std::vector<pf::Ref<QVPageInfo>>& pageInfos() const { return pageInfos_; }
  void setPageInfos(std::vector<pf::Ref<QVPageInfo>> pages) { pageInfos_ = std::move(pages); }
  const std::vector<pf::Ref<QVAnchor>>& anchors() const { return anchors_; }
  void setAnchors(std::vector<pf::Ref<QVAnchor>> anchors);
  // The page of the first anchor with exactly this label, or -1. Answered
  // from an index of the labels made at the first look-up: a count from the
  // stored cache looks up every table-of-contents entry's anchor, and the
  // entries of a book may all lead into one file of thousands of anchors.
  // Any thread.
  int32_t pageOfAnchor(const std::string& label) const;

  // Every anchor lies on one of the pages.
  bool isConsistent() const;

 private:
  std::string htmlFile_;
  uint32_t startByte_ = 0;
  uint32_t endByte_ = 0;
  std::vector<pf::Ref<QVPageInfo>> pageInfos_;
  std::vector<pf::Ref<QVAnchor>> anchors_;
  // pageOfAnchor's index, made when first asked for and dropped by
  // setAnchors; guarded by anchorIndexMutex_.
  mutable std::mutex anchorIndexMutex_;
  mutable bool anchorIndexMade_ = false;
  mutable std::unordered_map<std::string, uint32_t> anchorPages_;
};

// What a cache's record must say about an outline for the cache to belong to
// the book as it is now.
struct QVLayoutCacheKey {
  std::string htmlFile;
  uint32_t startByte = 0;
  uint32_t endByte = 0;
};

class QVBookLayoutCache : public pf::Object {
 public:
  static constexpr const char* kFolderName = "BookLayoutCaches";
  static constexpr const char* kFormatName = "QVBookLayoutCache";
  // 2: element indexes count every unit of a run but line breaks (version
  // 1 caches counted collapsed white space and are rebuilt).
  // 3: every tag decides the trimming of the blanks after it, every picture
  // with a "src" has its element, and text after a mendable fault in a
  // content file is read (version 2 page ranges and anchors are rebuilt).
  // 4: a content file past the old cut of 2 M elements is paged whole, in
  // parts that each end a page, and deep margins and list indents are
  // clamped to leave a line room (version 3 caches of such files hold the
  // cut text's pages, or lines that ran off the page, and are rebuilt).
  // 5: such a file is counted in one pass, and a tag that comes once a part
  // is full opens the next part, so the pages next to a part's end can
  // differ from version 4's (rebuilt rather than risk a page off by one).
  static constexpr int kFormatVersion = 5;

  static pf::Ref<QVBookLayoutCache> bookLayoutCacheWithTotalPage_htmlLayoutCaches(
      uint32_t total, std::vector<pf::Ref<QVHtmlLayoutCache>> caches);

  // The MD5 digest of a book as 32 lower-case hex digits: a file's bytes, or
  // for a folder (an unpacked EPUB) the bytes of every file below it that is
  // not hidden, one after the other, in a byte-wise sorted depth-first walk.
  // A file inside the folder that cannot be opened adds nothing. nullopt when
  // the book cannot be read (nothing there, an unreadable file, a read failing
  // part-way, a folder that cannot be walked): such a book has no cache file.
  // A book file's digest is remembered, and stored below cachesFolder() for
  // later runs, for the file as it is (its stamp) when it was last changed
  // a few seconds before it was read.
  static std::optional<std::string> MD5StringWithFileURL(const std::string& bookPath);
  // Starts the digest of a book file on a thread of its own and returns at
  // once, so that a later MD5StringWithFileURL finds it done (or waits for
  // it) instead of reading the file again. A digest is remembered only for a
  // file last changed a few seconds before it was read, so nothing is started
  // for one that was just written, nor for folders.
  static void digestInBackground(const std::string& bookPath);
  // Whether the digest of a book file is being read in the background now:
  // true when it is neither remembered nor stored for the file as it is now,
  // and a digest in the background runs already or was started by this call
  // (as digestInBackground). A caller that would wait for the digest can
  // work meanwhile, and take it once digestRunning() is false.
  static bool digestRunningInBackground(const std::string& bookPath);
  static bool digestRunning(const std::string& bookPath);
  // The digest of a book file when it is known already (remembered for the
  // file as it is now), without reading the file or waiting for a digest
  // running in the background.
  static std::optional<std::string> knownDigest(const std::string& bookPath);
  // Forgets the digests remembered in this process, as a new run starts
  // (tests); the stored ones stay.
  static void forgetRememberedDigests();
  // Runs `work` on the queue the digests run on, one at a time: a test that
  // blocks there keeps the next digest running while it looks at what goes
  // on beside it.
  static void runOnDigestQueueForTesting(std::function<void()> work);
  // <caches>/BookLayoutCaches, created when missing; nullopt when there is no
  // caches folder or the folder cannot be made.
  static std::optional<std::string> cachesFolder();
  // The cache file of a book for a style; nullopt when either is unavailable.
  static std::optional<std::string> cachedPathForBook_withPageStyle(
      const std::string& bookPath, const pf::Ref<QVPageStyle>& style);
  // The same with the style's description taken beforehand (a count names its
  // file with the style it started with).
  static std::optional<std::string> cachedPathForBook_withStyleDescription(
      const std::string& bookPath, const std::string& styleDescription);
  // The stored cache, with total 0; null when there is no file, it does not
  // decode as this format and version, its records contradict themselves, or
  // it holds no record.
  static pf::Ref<QVBookLayoutCache> loadCacheForBook_withPageStyle(
      const std::string& bookPath, const pf::Ref<QVPageStyle>& style);
  static pf::Ref<QVBookLayoutCache> loadCacheForBook_withStyleDescription(
      const std::string& bookPath, const std::string& styleDescription);
  static pf::Ref<QVBookLayoutCache> loadCacheAtPath(const std::string& path);
  // Removes the folder and every file in it.
  static void deleteAllCaches();

  bool initWithTotalPage_htmlLayoutCaches(uint32_t total,
                                          std::vector<pf::Ref<QVHtmlLayoutCache>> caches);
  std::string className() const override { return "QVBookLayoutCache"; }

  // Write the records to the cache file, replacing it atomically; false when
  // that failed (callers ignore it: the next count paginates again).
  bool saveForBook_withPageStyle(const std::string& bookPath, const pf::Ref<QVPageStyle>& style);
  bool saveForBook_withStyleDescription(const std::string& bookPath,
                                        const std::string& styleDescription);
  bool saveToPath(const std::string& path);
  // The same for a path cachedPathForBook_* gave earlier: should the caches
  // folder have gone since (every cache deleted while a count ran), it is
  // made again and the write tried once more.
  bool saveToCachePath(const std::string& path);

  // Pages of the record at `outlineIndex`; 0 out of range.
  uint32_t getPageCountWithChapterNum(uint32_t outlineIndex);
  // totalPageCount when not 0, else the sum of every record's pages (stored).
  uint32_t getTotalPageCount();
  uint32_t totalPageCount() const;
  // The page's element range; false (outputs untouched) out of range.
  bool getPageStartIndex_endIndex_withPageNumber_inOutline(int32_t* start, int32_t* end,
                                                           uint32_t pageIndex,
                                                           uint32_t outlineIndex);
  // The first page whose last element is not below the element (both unsigned,
  // so a negative index finds nothing); -1 when none or out of range.
  int32_t getPageIndexByElementIndex_inOutline(int32_t elementIndex, uint32_t outlineIndex);
  // The page of the first anchor with exactly that label; -1 when none.
  int32_t getPageIndexByAnchor_inOutline(const std::string& anchorLabel, uint32_t outlineIndex);

  // True when the records are, in order, those of the given outlines.
  bool matchesOutlines(const std::vector<QVLayoutCacheKey>& outlines) const;

  std::vector<pf::Ref<QVHtmlLayoutCache>> htmlLayoutCaches() const;
  void setHtmlLayoutCaches(std::vector<pf::Ref<QVHtmlLayoutCache>> caches);

 private:
  // Writes the records to `path`; false, with nothing logged, when that failed.
  bool writeArchive(const std::string& path);

  mutable std::mutex mutex_;  // guards the two fields below; taken after a kernel's mutex
  uint32_t totalPageCount_ = 0;
  std::vector<pf::Ref<QVHtmlLayoutCache>> htmlLayoutCaches_;
};
