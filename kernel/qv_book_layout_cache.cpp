#include "kernel/qv_book_layout_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>

#include "engine/base/file_stamp.h"
#include "kernel/kernel_classes.h"
#include "platform/core/logger.h"
#include "platform/core/md5.h"
#include "platform/core/path.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/file_manager.h"
#include "foundation/qv_sandbox.h"

namespace {

constexpr const char* kLog = "kernel.cache";
// Pieces the digest reads a book in.
constexpr size_t kDigestPiece = size_t{64} << 10;

// Feeds the rest of the file's bytes to `md5`; false when a read fails.
bool digestFile(pf::FileHandle& handle, pf::MD5& md5) {
  for (;;) {
    const pf::Data piece = handle.readDataOfLength(kDigestPiece);
    if (handle.readFailed())
      return false;
    if (piece.isEmpty())
      return true;
    md5.update(piece);
  }
}

std::optional<std::string> storedDigest(const std::string& bookPath, const FileStamp& stamp);

// The digests of the last book files read, so that opening a book, loading
// its layout cache and saving it again read the whole file once. A digest is
// reused only while the file's stamp is unchanged, and kept only when the
// file was last changed well before it was read: file times advance in
// coarse ticks, so a write landing in the same tick as the read would leave
// the stamp as it was. (The change time is in the stamp too: restoring a
// modification time after a write still changes it.)
class DigestMemo {
 public:
  // Waits while a background digest of `path` runs, so the file is not read
  // twice at once; then the remembered digest, else the one stored by an
  // earlier run for the file as it is now (see storedDigest).
  std::optional<std::string> find(const std::string& path, const FileStamp& stamp) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return std::find(running_.begin(), running_.end(), path) == running_.end(); });
      for (const Entry& entry : entries_) {
        if (entry.path == path && entry.stamp == stamp)
          return entry.digest;
      }
    }
    return findStored(path, stamp);
  }

  // The digest stored for the file as it is now, remembered once found.
  std::optional<std::string> findStored(const std::string& path, const FileStamp& stamp) {
    auto stored = storedDigest(path, stamp);
    if (stored)
      remember(path, stamp, *stored);
    return stored;
  }

  // The remembered digest, without waiting for one that runs.
  std::optional<std::string> peek(const std::string& path, const FileStamp& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.path == path && entry.stamp == stamp)
        return entry.digest;
    }
    return std::nullopt;
  }

  // Whether a digest of a file with this stamp, read from `readStart` (wall
  // clock), may be kept.
  static bool settled(const FileStamp& stamp, const timespec& readStart) {
    return stamp.isSettled(readStart, kSettledSeconds);
  }

  bool isRunning(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(running_.begin(), running_.end(), path) != running_.end();
  }

  // False when a digest of `path` runs already.
  bool startRunning(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(running_.begin(), running_.end(), path) != running_.end())
      return false;
    running_.push_back(path);
    return true;
  }
  void stopRunning(const std::string& path) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_.erase(std::find(running_.begin(), running_.end(), path));
    }
    done_.notify_all();
  }

  // Remembers a digest read from a settled file, and stores it for later
  // runs (written on the digests' queue: never on the way to a page).
  void keep(const std::string& path, const FileStamp& stamp, const timespec& readStart,
            const std::string& digest);

  void remember(const std::string& path, const FileStamp& stamp, const std::string& digest) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& entry : entries_) {
      if (entry.path == path) {
        entry = Entry{path, stamp, digest};
        return;
      }
    }
    if (entries_.size() == kEntries)
      entries_.erase(entries_.begin());
    entries_.push_back(Entry{path, stamp, digest});
  }

  void forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  static constexpr size_t kEntries = 8;
  static constexpr time_t kSettledSeconds = 2;
  struct Entry {
    std::string path;
    FileStamp stamp;
    std::string digest;
  };
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<Entry> entries_;
  std::vector<std::string> running_;  // paths digested in the background now
};

DigestMemo& digestMemo() {
  static DigestMemo* memo = new DigestMemo;  // used until the process ends
  return *memo;
}

// Book digests run one at a time on a queue of their own, which the main
// loop's settle waits for like every other background queue.
const pf::Ref<pf::DispatchQueue>& digestQueue() {
  static const auto* queue =
      new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("book digests"));
  return *queue;
}

// A book's digest is stored between runs in <caches>/BookLayoutCaches/
// digests/<MD5 of the book's path>, a text file of three lines: the format
// ("qvdigest 1"), the book file's stamp (device, inode, size, modification
// and change times in seconds and nanoseconds) and the digest. Every open
// of a book and every count from its stored layout would otherwise read
// the whole file again. A record is trusted only for the file with exactly
// that stamp, and written only for a settled file (as the memo keeps only
// those); one that does not parse is ignored and written over.
constexpr const char* kDigestRecordFormat = "qvdigest 1";

std::optional<std::string> digestRecordPath(const std::string& bookPath, bool create) {
  const auto folder = QVBookLayoutCache::cachesFolder();
  if (!folder)
    return std::nullopt;
  const std::string digests = pf::path::appendingComponent(*folder, "digests");
  if (create) {
    bool isDirectory = false;
    if (!(pf::FileManager::fileExists(digests, &isDirectory) && isDirectory) &&
        !pf::FileManager::createDirectory(digests, true))
      return std::nullopt;
  }
  return pf::path::appendingComponent(digests, pf::md5Hex(pf::Data::fromString(bookPath)));
}

std::string stampLine(const FileStamp& stamp) {
  char line[192];
  std::snprintf(line, sizeof line, "%llu %llu %lld %lld %ld %lld %ld",
                static_cast<unsigned long long>(stamp.device), static_cast<unsigned long long>(stamp.inode),
                static_cast<long long>(stamp.size), static_cast<long long>(stamp.modified.tv_sec),
                static_cast<long>(stamp.modified.tv_nsec), static_cast<long long>(stamp.changed.tv_sec),
                static_cast<long>(stamp.changed.tv_nsec));
  return line;
}

bool isDigest(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<std::string> storedDigest(const std::string& bookPath, const FileStamp& stamp) {
  const auto path = digestRecordPath(bookPath, false);
  if (!path)
    return std::nullopt;
  const auto data = pf::Data::contentsOfFile(*path, 4096);
  if (!data)
    return std::nullopt;
  std::string expected = kDigestRecordFormat;
  expected.append(1, '\n').append(stampLine(stamp)).append(1, '\n');
  const std::string text(data->view());
  if (text.size() != expected.size() + 33 || text.compare(0, expected.size(), expected) != 0 ||
      text.back() != '\n')
    return std::nullopt;
  const std::string digest = text.substr(expected.size(), 32);
  return isDigest(digest) ? std::optional<std::string>(digest) : std::nullopt;
}

void storeDigest(const std::string& bookPath, const FileStamp& stamp, const std::string& digest) {
  const auto path = digestRecordPath(bookPath, true);
  if (!path || !isDigest(digest))
    return;
  std::string text = kDigestRecordFormat;
  text.append(1, '\n').append(stampLine(stamp)).append(1, '\n').append(digest).append(1, '\n');
  if (!pf::Data::fromString(text).writeToFile(*path, true, pf::Data::Durability::kCache))
    pf::logWarning(kLog, "cannot store the digest of %@", bookPath);
}

void DigestMemo::keep(const std::string& path, const FileStamp& stamp, const timespec& readStart,
                      const std::string& digest) {
  if (!settled(stamp, readStart))
    return;
  remember(path, stamp, digest);
  digestQueue()->async([path, stamp, digest] { storeDigest(path, stamp, digest); });
}

// The digest of a regular file, kept in the memo when the file is settled.
std::optional<std::string> digestRegularFile(const std::string& path,
                                             const std::optional<FileStamp>& before) {
  timespec readStart{};
  clock_gettime(CLOCK_REALTIME, &readStart);
  auto digest = pf::md5HexOfFile(path);
  if (digest && before && fileStampOf(path) == before)
    digestMemo().keep(path, *before, readStart, *digest);
  return digest;
}


template <class T>
std::optional<std::vector<pf::Ref<T>>> objectList(const pf::Value& value) {
  const pf::Array* array = value.array();
  if (array == nullptr)
    return std::nullopt;
  std::vector<pf::Ref<T>> out;
  out.reserve(array->count());
  for (const pf::Value& item : *array) {
    auto object = item.object<T>();
    if (!object)
      return std::nullopt;
    out.push_back(std::move(object));
  }
  return out;
}

template <class T>
pf::Array archivedList(const std::vector<pf::Ref<T>>& objects) {
  pf::Array out;
  for (const auto& object : objects)
    out.add(pf::Value(object));
  return out;
}

uint32_t unsignedField(const pf::KeyedUnarchiver& coder, std::string_view key) {
  return static_cast<uint32_t>(coder.decodeInt32(key));
}

int32_t asInt32(uint32_t value) {
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- QVHtmlLayoutCache's anchors ----

void QVHtmlLayoutCache::setAnchors(std::vector<pf::Ref<QVAnchor>> anchors) {
  anchors_ = std::move(anchors);
  std::lock_guard<std::mutex> lock(anchorIndexMutex_);
  anchorIndexMade_ = false;
  anchorPages_.clear();
}

int32_t QVHtmlLayoutCache::pageOfAnchor(const std::string& label) const {
  std::lock_guard<std::mutex> lock(anchorIndexMutex_);
  if (!anchorIndexMade_) {
    anchorPages_.reserve(anchors_.size());
    for (const auto& anchor : anchors_) {
      // emplace keeps the first anchor of a label.
      if (anchor) anchorPages_.emplace(anchor->anchorLabel(), anchor->pageIndex());
    }
    anchorIndexMade_ = true;
  }
  const auto found = anchorPages_.find(label);
  return found != anchorPages_.end() ? asInt32(found->second) : -1;
}

// ---- QVPageInfo ----

pf::Ref<QVPageInfo> QVPageInfo::pageInfoWithStartElementIndex_endElementIndex(uint32_t start,
                                                                              uint32_t end) {
  return pf::make<QVPageInfo>(&QVPageInfo::initWithStartElementIndex_endElementIndex, start, end);
}

bool QVPageInfo::initWithStartElementIndex_endElementIndex(uint32_t start, uint32_t end) {
  startElementIndex_ = start;
  endElementIndex_ = end;
  return true;
}

bool QVPageInfo::initWithCoder(pf::KeyedUnarchiver& coder) {
  startElementIndex_ = unsignedField(coder, "s");
  endElementIndex_ = unsignedField(coder, "e");
  return true;
}

void QVPageInfo::encodeWithCoder(pf::KeyedArchiver& coder) const {
  coder.encodeInt32(asInt32(startElementIndex_), "s");
  coder.encodeInt32(asInt32(endElementIndex_), "e");
}

// ---- QVAnchor ----

pf::Ref<QVAnchor> QVAnchor::anchorWithAnchorLabel_pageIndex(std::string label, uint32_t pageIndex) {
  return pf::make<QVAnchor>(&QVAnchor::initWithAnchorLabel_pageIndex, std::move(label), pageIndex);
}

bool QVAnchor::initWithAnchorLabel_pageIndex(std::string label, uint32_t pageIndex) {
  anchorLabel_ = std::move(label);
  pageIndex_ = pageIndex;
  return true;
}

bool QVAnchor::initWithCoder(pf::KeyedUnarchiver& coder) {
  const pf::Value label = coder.decodeObject("a");
  if (!label.string())
    return false;
  anchorLabel_ = label.string()->utf8();
  pageIndex_ = unsignedField(coder, "p");
  return true;
}

void QVAnchor::encodeWithCoder(pf::KeyedArchiver& coder) const {
  coder.encodeObject(anchorLabel_, "a");
  coder.encodeInt32(asInt32(pageIndex_), "p");
}

// ---- QVHtmlLayoutCache ----

bool QVHtmlLayoutCache::initWithCoder(pf::KeyedUnarchiver& coder) {
  const pf::Value file = coder.decodeObject("f");
  if (!file.string())
    return false;
  htmlFile_ = file.string()->utf8();
  startByte_ = unsignedField(coder, "s");
  endByte_ = unsignedField(coder, "e");
  auto pages = objectList<QVPageInfo>(coder.decodeObject("p"));
  auto anchors = objectList<QVAnchor>(coder.decodeObject("a"));
  if (!pages || !anchors)
    return false;
  pageInfos_ = std::move(*pages);
  anchors_ = std::move(*anchors);
  return true;
}

void QVHtmlLayoutCache::encodeWithCoder(pf::KeyedArchiver& coder) const {
  coder.encodeObject(htmlFile_, "f");
  coder.encodeInt32(asInt32(startByte_), "s");
  coder.encodeInt32(asInt32(endByte_), "e");
  coder.encodeObject(archivedList(pageInfos_), "p");
  coder.encodeObject(archivedList(anchors_), "a");
}

bool QVHtmlLayoutCache::isConsistent() const {
  for (const auto& page : pageInfos_) {
    if (!page)
      return false;
  }
  for (const auto& anchor : anchors_) {
    if (!anchor || anchor->pageIndex() >= pageInfos_.size())
      return false;
  }
  return true;
}

// ---- QVBookLayoutCache: files ----

pf::Ref<QVBookLayoutCache> QVBookLayoutCache::bookLayoutCacheWithTotalPage_htmlLayoutCaches(
    uint32_t total, std::vector<pf::Ref<QVHtmlLayoutCache>> caches) {
  return pf::make<QVBookLayoutCache>(&QVBookLayoutCache::initWithTotalPage_htmlLayoutCaches, total,
                                     std::move(caches));
}

bool QVBookLayoutCache::initWithTotalPage_htmlLayoutCaches(
    uint32_t total, std::vector<pf::Ref<QVHtmlLayoutCache>> caches) {
  std::lock_guard<std::mutex> lock(mutex_);
  totalPageCount_ = total;
  htmlLayoutCaches_ = std::move(caches);
  return true;
}

std::optional<std::string> QVBookLayoutCache::MD5StringWithFileURL(const std::string& bookPath) {
  if (bookPath.empty())
    return std::nullopt;
  // A book file's stamp tells at once that it is there and whether its
  // digest is remembered: every count looks, and most find it.
  if (const auto stamp = fileStampOf(bookPath)) {
    if (auto known = digestMemo().find(bookPath, *stamp))
      return known;
    return digestRegularFile(bookPath, stamp);
  }
  bool isDirectory = false;
  if (!pf::FileManager::fileExists(bookPath, &isDirectory))
    return std::nullopt;
  if (!isDirectory)
    return digestRegularFile(bookPath, std::nullopt);
  pf::MD5 md5;
  pf::WalkOptions options;
  options.skipHidden = true;
  const auto files = pf::FileManager::filesBelow(bookPath, options);
  if (!files)
    return std::nullopt;
  for (const std::string& relative : *files) {
    const std::string file = pf::path::appendingComponent(bookPath, relative);
    // Only the book's own files: a link may lead out of the book, or to a
    // device or pipe that never ends or never answers (a link to a file of
    // the book adds nothing that file does not).
    struct stat info;
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    const auto handle = pf::FileHandle::fileHandleForReadingAtPath(file);
    if (!handle)
      continue;  // a file that cannot be opened adds nothing
    if (!digestFile(*handle, md5))
      return std::nullopt;
  }
  return md5.finishHex();
}

void QVBookLayoutCache::digestInBackground(const std::string& bookPath) {
  const auto stamp = fileStampOf(bookPath);
  if (!stamp)
    return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // A digest that would not be kept is not worth a thread.
  if (!DigestMemo::settled(*stamp, now) || digestMemo().peek(bookPath, *stamp) ||
      !digestMemo().startRunning(bookPath))
    return;
  // The stored record is looked at there too: the caller is opening the book.
  digestQueue()->async([bookPath, stamp] {
    if (!digestMemo().findStored(bookPath, *stamp))
      digestRegularFile(bookPath, stamp);
    digestMemo().stopRunning(bookPath);
  });
}

bool QVBookLayoutCache::digestRunningInBackground(const std::string& bookPath) {
  const auto stamp = fileStampOf(bookPath);
  if (!stamp || digestMemo().peek(bookPath, *stamp) || digestMemo().findStored(bookPath, *stamp))
    return false;
  digestInBackground(bookPath);
  return digestRunning(bookPath);
}

bool QVBookLayoutCache::digestRunning(const std::string& bookPath) {
  return digestMemo().isRunning(bookPath);
}

void QVBookLayoutCache::forgetRememberedDigests() {
  digestMemo().forget();
}

void QVBookLayoutCache::runOnDigestQueueForTesting(std::function<void()> work) {
  digestQueue()->async(std::move(work));
}

std::optional<std::string> QVBookLayoutCache::knownDigest(const std::string& bookPath) {
  const auto stamp = fileStampOf(bookPath);
  return stamp ? digestMemo().peek(bookPath, *stamp) : std::nullopt;
}

std::optional<std::string> QVBookLayoutCache::cachesFolder() {
  return QVSandbox::cacheFolderNamed(kFolderName);
}

std::optional<std::string> QVBookLayoutCache::cachedPathForBook_withPageStyle(
    const std::string& bookPath, const pf::Ref<QVPageStyle>& style) {
  if (!style)
    return std::nullopt;
  return cachedPathForBook_withStyleDescription(bookPath, style->description());
}

std::optional<std::string> QVBookLayoutCache::cachedPathForBook_withStyleDescription(
    const std::string& bookPath, const std::string& styleDescription) {
  const auto digest = MD5StringWithFileURL(bookPath);
  if (!digest)
    return std::nullopt;
  const auto folder = cachesFolder();
  if (!folder)
    return std::nullopt;
  return *folder + "/" + *digest + "-" + styleDescription;
}

pf::Ref<QVBookLayoutCache> QVBookLayoutCache::loadCacheForBook_withPageStyle(
    const std::string& bookPath, const pf::Ref<QVPageStyle>& style) {
  if (!style)
    return nullptr;
  return loadCacheForBook_withStyleDescription(bookPath, style->description());
}

pf::Ref<QVBookLayoutCache> QVBookLayoutCache::loadCacheForBook_withStyleDescription(
    const std::string& bookPath, const std::string& styleDescription) {
  const auto path = cachedPathForBook_withStyleDescription(bookPath, styleDescription);
  return path ? loadCacheAtPath(*path) : nullptr;
}

pf::Ref<QVBookLayoutCache> QVBookLayoutCache::loadCacheAtPath(const std::string& path) {
  registerKernelClasses();
  if (!pf::FileManager::fileExists(path))
    return nullptr;
  const pf::Value root = pf::KeyedUnarchiver::unarchiveObjectWithFile(path);
  const pf::Dictionary* header = root.dictionary();
  if (header == nullptr) {
    pf::logWarning(kLog, "discarding the layout cache %@: not a cache archive", path);
    return nullptr;
  }
  const pf::Value format = header->get("format");
  const pf::Value version = header->get("version");
  if (!format.string() || format.string()->utf8() != kFormatName ||
      version.kind() != pf::Value::Kind::Integer || version.integerValue() != kFormatVersion) {
    pf::logWarning(kLog, "discarding the layout cache %@: another format or version", path);
    return nullptr;
  }
  auto records = objectList<QVHtmlLayoutCache>(header->get("caches"));
  if (!records) {
    pf::logWarning(kLog, "discarding the layout cache %@: damaged records", path);
    return nullptr;
  }
  if (records->empty())
    return nullptr;
  for (const auto& record : *records) {
    if (!record->isConsistent()) {
      pf::logWarning(kLog, "discarding the layout cache %@: inconsistent records", path);
      return nullptr;
    }
  }
  return bookLayoutCacheWithTotalPage_htmlLayoutCaches(0, std::move(*records));
}

void QVBookLayoutCache::deleteAllCaches() {
  const std::string caches = QVSandbox::cachePath();
  if (caches.empty())
    return;
  pf::FileManager::removeItem(pf::path::appendingComponent(caches, kFolderName));
}

bool QVBookLayoutCache::saveForBook_withPageStyle(const std::string& bookPath,
                                                  const pf::Ref<QVPageStyle>& style) {
  if (!style)
    return false;
  return saveForBook_withStyleDescription(bookPath, style->description());
}

bool QVBookLayoutCache::saveForBook_withStyleDescription(const std::string& bookPath,
                                                         const std::string& styleDescription) {
  const auto path = cachedPathForBook_withStyleDescription(bookPath, styleDescription);
  return path && saveToPath(*path);
}

bool QVBookLayoutCache::writeArchive(const std::string& path) {
  pf::Dictionary root;
  root.set("format", kFormatName);
  root.set("version", kFormatVersion);
  root.set("caches", archivedList(htmlLayoutCaches()));
  // A cache: rebuilt by the next count when a crash damaged it.
  return pf::KeyedArchiver::archiveRootObject(pf::Value(root), path, pf::Data::Durability::kCache);
}

bool QVBookLayoutCache::saveToPath(const std::string& path) {
  if (!writeArchive(path)) {
    pf::logWarning(kLog, "cannot write the layout cache %@", path);
    return false;
  }
  return true;
}

bool QVBookLayoutCache::saveToCachePath(const std::string& path) {
  // The folder is looked at only when the write failed: it is there nearly
  // always, and a count saving a book's layouts need not stat it again.
  if (writeArchive(path))
    return true;
  if (pf::path::deletingLastComponent(path) == cachesFolder())
    return saveToPath(path);
  pf::logWarning(kLog, "cannot write the layout cache %@", path);
  return false;
}

// ---- QVBookLayoutCache: lookups ----

std::vector<pf::Ref<QVHtmlLayoutCache>> QVBookLayoutCache::htmlLayoutCaches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return htmlLayoutCaches_;
}

void QVBookLayoutCache::setHtmlLayoutCaches(std::vector<pf::Ref<QVHtmlLayoutCache>> caches) {
  std::lock_guard<std::mutex> lock(mutex_);
  htmlLayoutCaches_ = std::move(caches);
}

uint32_t QVBookLayoutCache::totalPageCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return totalPageCount_;
}

uint32_t QVBookLayoutCache::getPageCountWithChapterNum(uint32_t outlineIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outlineIndex >= htmlLayoutCaches_.size())
    return 0;
  return static_cast<uint32_t>(htmlLayoutCaches_[outlineIndex]->pageInfos().size());
}

uint32_t QVBookLayoutCache::getTotalPageCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (totalPageCount_ != 0)
    return totalPageCount_;
  uint64_t sum = 0;
  for (const auto& record : htmlLayoutCaches_)
    sum += record->pageInfos().size();
  totalPageCount_ = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
  return totalPageCount_;
}

bool QVBookLayoutCache::getPageStartIndex_endIndex_withPageNumber_inOutline(int32_t* start,
                                                                            int32_t* end,
                                                                            uint32_t pageIndex,
                                                                            uint32_t outlineIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outlineIndex >= htmlLayoutCaches_.size())
    return false;
  const auto& pages = htmlLayoutCaches_[outlineIndex]->pageInfos();
  if (pageIndex >= pages.size())
    return false;
  if (start)
    *start = asInt32(pages[pageIndex]->startElementIndex());
  if (end)
    *end = asInt32(pages[pageIndex]->endElementIndex());
  return true;
}

int32_t QVBookLayoutCache::getPageIndexByElementIndex_inOutline(int32_t elementIndex,
                                                                uint32_t outlineIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outlineIndex >= htmlLayoutCaches_.size())
    return -1;
  const auto& pages = htmlLayoutCaches_[outlineIndex]->pageInfos();
  const uint32_t element = static_cast<uint32_t>(elementIndex);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i]->endElementIndex() >= element)
      return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t QVBookLayoutCache::getPageIndexByAnchor_inOutline(const std::string& anchorLabel,
                                                          uint32_t outlineIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outlineIndex >= htmlLayoutCaches_.size())
    return -1;
  return htmlLayoutCaches_[outlineIndex]->pageOfAnchor(anchorLabel);
}

bool QVBookLayoutCache::matchesOutlines(const std::vector<QVLayoutCacheKey>& outlines) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outlines.size() != htmlLayoutCaches_.size())
    return false;
  for (size_t i = 0; i < outlines.size(); ++i) {
    const auto& record = *htmlLayoutCaches_[i];
    if (record.htmlFile() != outlines[i].htmlFile || record.startByte() != outlines[i].startByte ||
        record.endByte() != outlines[i].endByte) {
      return false;
    }
  }
  return true;
}
