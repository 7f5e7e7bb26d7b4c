/*
 * Fills the review lists from a cache file or a server reply and keeps the cache file in step.
 * Both sources enter through storeData_withHeaders_withError, so one digest serves both. The load
 * mode must be set before that call: it decides whether the page is written back and, in the paged
 * class, which page number it gets. Naming a file, directly or after a login or logout, waits for
 * the queued writes, then reads the file or empties the lists. Writes run on one serial queue
 * shared by the managers.
 */
#include "reviews/qv_book_reviews_data_manager.h"

#include <filesystem>
#include <system_error>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "platform/core/class_registry.h"
#include "platform/core/data.h"
#include "platform/core/logger.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"
#include "service/qv_command.h"

namespace {

constexpr const char* kLog = "reviews";
constexpr const char* kBufferFolder = "QVBookReviews";

bool isPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // A slash would let the name leave the folder, and a NUL would end the path early in a C file
    // call.
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

bool isDecimalNumber(const std::string& text) {
  // Only length and digits count, not the value: "007" passes and stays distinct from "7", while
  // "-1" fails on its first character.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value with every nil left out of its dictionaries and arrays, at any
// depth: property lists have no nil, and a nil fills nothing when read.
pf::Value withoutNils(const pf::Value& value) {
  if (const pf::Array* list = value.array()) {
    pf::Array kept;
    for (const pf::Value& item : *list) {
      if (!item.isNil()) kept.add(withoutNils(item));
    }
    return kept;
  }
  if (const pf::Dictionary* dictionary = value.dictionary()) {
    pf::Dictionary kept;
    for (const auto& [key, item] : *dictionary) {
      if (!item.isNil()) kept.set(key, withoutNils(item));
    }
    return kept;
  }
  // A nil passed in at the top comes back as nil, since only the containers drop their items.
  return value;
}

}  // namespace

// -- QVBookReviewsDataManager

QVBookReviewsDataManager::~QVBookReviewsDataManager() {
  if (!userBufferBase_.empty()) pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

bool QVBookReviewsDataManager::init() {
  if (!QVDataManager::init()) return false;
  setITailKey("hasNext");
  setITailTureValue("0");
  setILoadDataType(kQVLoadDataFirst);
  return true;
}

pf::Ref<pf::DispatchQueue> QVBookReviewsDataManager::cacheQueue() {
  static const pf::Ref<pf::DispatchQueue> queue = pf::DispatchQueue::createSerial("QVBookReviews.cache");
  return queue;
}

// The queue is serial, so the empty block runs only after the writes queued before it, and sync
// returns once it has run.
void QVBookReviewsDataManager::finishCacheWrites() { cacheQueue()->sync([] {}); }

std::string QVBookReviewsDataManager::bufferDirectory() {
  return QVEnsureSubdirectory(QVCachesDirectory(), kBufferFolder);
}

std::optional<std::string> QVBookReviewsDataManager::userBufferFileName(const std::string& base) {
  if (!QVNavigation::isLogin()) return base;
  const std::optional<std::string> userId = QVGlobal::getUserId();
  if (!userId || userId->empty()) return base;
  // A missing id falls back to the common file, but a malformed one must not: "42" gives base_42,
  // "4 2" gives nullopt, which leaves the list uncached.
  if (!isDecimalNumber(*userId)) {
    pf::logWarning(kLog, "a user id that is no number: %@ not cached", base);
    return std::nullopt;
  }
  return base + "_" + *userId;
}

void QVBookReviewsDataManager::setBufferFileName(const std::optional<std::string>& name) {
  // Cleared first, so a refused name or a missing folder ends in the empty branch below instead of
  // keeping the previous user's path.
  iBufferFileName_.clear();
  if (name && isPlainFileName(*name)) {
    const std::string folder = bufferDirectory();
    if (!folder.empty()) iBufferFileName_ = folder + "/" + *name;
  }
  if (iBufferFileName_.empty()) {
    emptyLists();
    return;
  }
  readBufferFile();
}

void QVBookReviewsDataManager::emptyLists() {
  cleanup();
  // Nothing loaded: a reply still on its way for the lists before writes no file.
  setILoadDataType(kQVLoadDataFirst);
}

void QVBookReviewsDataManager::readBufferFile() {
  const std::string& path = iBufferFileName_;
  // Another manager may have just queued a page for this same file; without the wait the older
  // page, or none, would be read.
  finishCacheWrites();
  if (!pf::FileManager::fileExists(path)) {
    emptyLists();
    return;
  }
  pf::Value page;
  if (auto bytes = pf::Data::contentsOfFile(path, kMaxBufferFileBytes)) page = pf::plist::read(*bytes);
  bool sound = page.dictionary() != nullptr;
  if (sound) {
    // A list key may be absent, but one that is present must hold an array: "bookReviews" as a
    // text fails the whole file.
    for (const auto& [key, className] : iEntityNameAndKey()) {
      const pf::Value list = page.dictionary()->get(key);
      if (!list.isNil() && list.array() == nullptr) sound = false;
    }
  }
  if (!sound) {
    pf::logWarning(kLog, "a damaged list cache, removed: %@", path);
    pf::FileManager::removeItem(path);
    emptyLists();
    return;
  }
  // Set before the store: in this mode the page just read is not written back, and the paged class
  // counts it as page 1 without asking iSuccess().
  setILoadDataType(kQVLoadDataCache);
  storeData_withHeaders_withError(page, {}, nullptr);
}

bool QVBookReviewsDataManager::storeData_withHeaders_withError(const pf::Value& data,
                                                               const pf::net::Headers& headers,
                                                               pf::Error* error) {
  if (!QVDataManager::storeData_withHeaders_withError(data, headers, error)) return false;
  const uint32_t mode = iLoadDataType();
  const bool firstPage = mode == kQVLoadDataDefault || mode == kQVLoadDataRefresh;
  // The base also returns true for a refused reply, so acceptance is asked for separately. A page
  // that is no dictionary would be thrown out as damaged on the next read.
  if (!iBufferFileName_.empty() && firstPage && iSuccess() && data.dictionary() != nullptr) {
    writeBufferFile(data);
  }
  return true;
}

void QVBookReviewsDataManager::writeBufferFile(const pf::Value& data) {
  // Path and page are captured by value and `this` is not: a login cannot redirect a queued write,
  // and the manager may be gone when it runs.
  cacheQueue()->async([path = iBufferFileName_, data] { writeBufferFileNow(path, data); });
}

void QVBookReviewsDataManager::writeBufferFileNow(const std::string& path, const pf::Value& data) {
  pf::Error error;
  const pf::Data bytes = pf::plist::write(withoutNils(data), &error);
  // Empty output passes this test and counts as a failed write below.
  if (bytes.length() > kMaxBufferFileBytes) {
    // A page too big to keep says nothing of the page before: that one stays
    // the one shown offline.
    pf::logWarning(kLog, "a first page of %zu bytes is too big to cache; the cached one stays", bytes.length());
    return;
  }
  const bool written = !bytes.isEmpty() && bytes.writeToFile(path, true, pf::Data::Durability::kCache);
  if (!written) {
    // The old first page would pose as the latest one. In a folder that
    // takes no changes it cannot be removed, but it can still be emptied,
    // and an empty file reads as no cache.
    pf::logWarning(kLog, "the list cache %@ could not be written, removed", path);
    // Removing needs write rights on the folder, emptying only on the file. The error_code
    // overload keeps a failure from throwing inside the queued block.
    if (!pf::FileManager::removeItem(path) && pf::FileManager::fileExists(path)) {
      std::error_code ignored;
      std::filesystem::resize_file(path, 0, ignored);
    }
  }
}

void QVBookReviewsDataManager::followUserBufferFile(const std::string& base) {
  auto center = pf::NotificationCenter::defaultCenter();
  // The base doubles as the mark that the observers are registered, so a second call changes the
  // file without registering twice.
  if (userBufferBase_.empty()) {
    auto me = self<QVBookReviewsDataManager>();
    center->addObserver(me, &QVBookReviewsDataManager::userChanged, didLoginNotification);
    center->addObserver(me, &QVBookReviewsDataManager::userChanged, didLogoutNotification);
  }
  userBufferBase_ = base;
  setBufferFileName(userBufferFileName(base));
}

void QVBookReviewsDataManager::userChanged(const pf::Notification&) {
  // The user is read from QVGlobal, not from the notification, so the login state must be updated
  // before it is posted.
  setBufferFileName(userBufferFileName(userBufferBase_));
}

// -- QVBookReviewsPageDataManager

bool QVBookReviewsPageDataManager::init() {
  if (!QVBookReviewsDataManager::init()) return false;
  iPage_ = pf::Value(int64_t{1});
  return true;
}

void QVBookReviewsPageDataManager::setILoadDataType(uint32_t type) {
  QVBookReviewsDataManager::setILoadDataType(type);
  // With page 3 stored, a load more asks for 4, and for 4 again until a page is stored. A refresh
  // asks for 1 but leaves iStoredPage_ alone until its reply is stored.
  iPage_ = pf::Value(type == kQVLoadDataAppend ? iStoredPage_ + 1 : int64_t{1});
}

bool QVBookReviewsPageDataManager::storeData_withHeaders_withError(const pf::Value& data,
                                                                   const pf::net::Headers& headers,
                                                                   pf::Error* error) {
  if (!QVBookReviewsDataManager::storeData_withHeaders_withError(data, headers, error)) return false;
  // A refused page brings no records: the next load more asks for it again.
  if (data.dictionary() != nullptr && (iSuccess() || iLoadDataType() == kQVLoadDataCache)) {
    // The number comes from iPage_, not from the reply, so a mode set between request and reply
    // changes the page it is counted as.
    iStoredPage_ = iPage_.integerValue();
  }
  return true;
}

void QVBookReviewsPageDataManager::cleanup() {
  QVBookReviewsDataManager::cleanup();
  iStoredPage_ = 0;
}

void registerBookReviewsDataManagerClasses() {
  using L = QVBookReviewsDataManager;
  pf::ClassBuilder<L, QVDataManager>("QVBookReviewsDataManager")
      .readonlyProperty("iBufferFileName", &L::iBufferFileName, {.type = "NSString"})
      .commit();
  using P = QVBookReviewsPageDataManager;
  pf::ClassBuilder<P, L>("QVBookReviewsPageDataManager")
      .property("iPage", &P::iPage, &P::setIPage, {.type = "NSNumber"})
      .commit();
}
