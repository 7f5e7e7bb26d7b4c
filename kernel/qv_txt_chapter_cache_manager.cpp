#include "kernel/qv_txt_chapter_cache_manager.h"

#include <dirent.h>

#include <string_view>

#include "kernel/kernel_classes.h"
#include "kernel/qv_book_layout_cache.h"
#include "platform/core/keyed_archiver.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/file_manager.h"
#include "foundation/qv_sandbox.h"

namespace {

constexpr const char* kLog = "kernel.txtcache";

// The entries as the kernel lists its outlines: each at its own position,
// byte ranges in file order and never inverted.
bool isChapterList(const QVOutlineList& list) {
  uint32_t previousEnd = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const QVOutline& entry = *list[i];
    if (entry.outlineIndex() != i || entry.orderIndex() != i)
      return false;
    if (entry.endByte() < entry.startByte())
      return false;
    if (i > 0 && entry.startByte() <= previousEnd)
      return false;
    previousEnd = entry.endByte();
  }
  return true;
}

}  // namespace

std::optional<std::string> QVTxtChapterCacheManager::cachesFolder() {
  return QVSandbox::cacheFolderNamed(kFolderName);
}

std::optional<std::string> QVTxtChapterCacheManager::cachePathForFile(const std::string& bookPath) {
  // A book that cannot be read has no digest and so no file: such books must
  // not all share one.
  // The same digest as the layout cache's, so one read of the book serves both.
  const auto digest = pf::FileManager::isRegularFile(bookPath)
                          ? QVBookLayoutCache::MD5StringWithFileURL(bookPath)
                          : std::nullopt;
  if (!digest)
    return std::nullopt;
  const auto folder = cachesFolder();
  if (!folder)
    return std::nullopt;
  return pf::path::appendingComponent(*folder, *digest);
}

std::optional<QVOutlineList> QVTxtChapterCacheManager::cachedChapterListForFile(
    const std::string& bookPath) {
  const auto path = cachePathForFile(bookPath);
  if (!path)
    return std::nullopt;
  return chapterListAtPath(*path);
}

std::optional<QVOutlineList> QVTxtChapterCacheManager::chapterListAtPath(
    const std::string& path) {
  registerKernelClasses();
  if (!pf::FileManager::fileExists(path))
    return std::nullopt;
  const pf::Value root = pf::KeyedUnarchiver::unarchiveObjectWithFile(path);
  const pf::Array* array = root.array();
  if (array == nullptr || array->count() == 0) {
    pf::logWarning(kLog, "not using the chapter list %@: no entries", path);
    return std::nullopt;
  }
  QVOutlineList list;
  list.reserve(array->count());
  for (const pf::Value& item : *array) {
    auto entry = item.object<QVOutline>();
    if (!entry) {
      pf::logWarning(kLog, "not using the chapter list %@: damaged entries", path);
      return std::nullopt;
    }
    list.push_back(std::move(entry));
  }
  if (!isChapterList(list)) {
    pf::logWarning(kLog, "not using the chapter list %@: entries out of order", path);
    return std::nullopt;
  }
  return list;
}

bool QVTxtChapterCacheManager::cacheChapterList_forFile(const QVOutlineList& chapters,
                                                        const std::string& bookPath) {
  if (chapters.empty())
    return false;
  const auto path = cachePathForFile(bookPath);
  if (!path)
    return false;
  return cacheChapterList_atPath(chapters, *path);
}

bool QVTxtChapterCacheManager::cacheChapterList_atPath(const QVOutlineList& chapters,
                                                       const std::string& path) {
  if (chapters.empty() || path.empty())
    return false;
  pf::Array array;
  for (const auto& entry : chapters)
    array.add(pf::Value(pf::Ref<pf::Object>(entry)));
  // A cache on the way to the first page: not flushed to disk (a damaged
  // list is refused when read and detected again).
  if (!pf::KeyedArchiver::archiveRootObject(pf::Value(array), path,
                                            pf::Data::Durability::kCache)) {
    pf::logWarning(kLog, "cannot write the chapter list %@", path);
    return false;
  }
  return true;
}

namespace {

// The entries as a list stores them: copies, without the page figures a
// count may have set on them since they were found (a screen counts the
// chapters anew when it takes a list in).
QVOutlineList storedCopiesOf(const QVOutlineList& chapters) {
  QVOutlineList copies;
  copies.reserve(chapters.size());
  for (const auto& entry : chapters) {
    auto copy = entry->copy();
    copy->setStartPageCount(0);
    copy->setPageCount(0);
    copy->setPageIndex(0);
    copies.push_back(std::move(copy));
  }
  return copies;
}

const pf::Ref<pf::DispatchQueue>& chapterListQueue() {
  static const auto* queue =
      new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("chapter lists"));
  return *queue;
}

}  // namespace

void QVTxtChapterCacheManager::cacheChapterListInBackground(const QVOutlineList& chapters,
                                                            const std::string& path) {
  if (chapters.empty() || path.empty())
    return;
  // Copied on the queue: the screen waiting for this list takes it as soon
  // as it is found.
  chapterListQueue()->async(
      [chapters, path] { cacheChapterList_atPath(storedCopiesOf(chapters), path); });
}

void QVTxtChapterCacheManager::cacheChapterListOfBookInBackground(const QVOutlineList& chapters,
                                                                  const std::string& bookPath) {
  if (chapters.empty() || bookPath.empty())
    return;
  chapterListQueue()->async([chapters, bookPath] {
    const auto path = cachePathForFile(bookPath);
    if (path && !pf::FileManager::fileExists(*path))
      cacheChapterList_atPath(storedCopiesOf(chapters), *path);
  });
}

bool QVTxtChapterCacheManager::holdsAnyList() {
  const std::string caches = QVSandbox::cachePath();
  if (caches.empty())
    return false;
  // Stops at the first name: the folder may hold a list for every book read.
  DIR* folder = ::opendir(pf::path::appendingComponent(caches, kFolderName).c_str());
  if (folder == nullptr)
    return false;
  bool any = false;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      any = true;
      break;
    }
  }
  ::closedir(folder);
  return any;
}

void QVTxtChapterCacheManager::removeCachedChapterListForFile(const std::string& bookPath) {
  if (const auto path = cachePathForFile(bookPath))
    pf::FileManager::removeItem(*path);
}
