/*
 * Turns the upload page's requests into JSON answers drawn from the shelf database and the file
 * system. Lookups by name go through getBookWithName, which reads the book list anew each time, so
 * no answer rests on a cached shelf. Paths come from filePathOfBook, and each action passes its
 * result to reply. The space checks share freeDiskSpaceInBytes, whose override for tests is
 * guarded by a mutex.
 */
#include "bookshelf/wifi/qv_http_action_handler.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "foundation/qv_sandbox.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/value.h"
#include "platform/system/date_formatter.h"
#include "platform/system/file_manager.h"

namespace {

constexpr const char* kLog = "QVHTTPActionHandler";

std::mutex& spaceMutex() {
  static std::mutex mutex;
  return mutex;
}
// Read or replace this only while holding spaceMutex(), since connections may ask for the space
// while a test changes it.
std::function<int64_t()>& spaceOverride() {
  static std::function<int64_t()> space;
  return space;
}

std::string reply(const pf::Dictionary& object) {
  // An answer that cannot be written as JSON goes out empty.
  return pf::jsonString(pf::Value(object)).value_or("");
}

// A size as the page sends it: digits only, else nullopt.
std::optional<int64_t> parseSize(const std::string& text) {
  // Eighteen digits reach at most 999999999999999999, below the int64_t limit of about 9.22e18, so
  // stoll cannot throw for range. A longer text is refused even if its value is small, such as one
  // padded with zeros.
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (unsigned char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoll(text);
}

}  // namespace

QVHTTPActionHandler& QVHTTPActionHandler::sharedInstance() {
  static QVHTTPActionHandler handler;
  return handler;
}

void QVHTTPActionHandler::setFreeSpaceForTesting(std::function<int64_t()> space) {
  std::lock_guard<std::mutex> lock(spaceMutex());
  spaceOverride() = std::move(space);
}

int64_t QVHTTPActionHandler::freeDiskSpaceInBytes() {
  {
    std::lock_guard<std::mutex> lock(spaceMutex());
    // The override runs with the mutex held, so it must not call back into this function or
    // setFreeSpaceForTesting; the mutex is not recursive and the call would deadlock.
    if (spaceOverride()) return spaceOverride()();
  }
  const auto space = pf::FileManager::freeSpaceAtPath(QVSandbox::cachePath());
  return space ? static_cast<int64_t>(*space) : -1;
}

std::string QVHTTPActionHandler::stringFromDate(double secondsSince1970) {
  // A formatter is made for each call, so answers built on different connection threads do not
  // share one.
  auto formatter = pf::make<pf::DateFormatter>();
  formatter->setDateFormat("yyyy-MM-dd HH:mm:ss");
  return formatter->stringFromDate(pf::Date(secondsSince1970));
}

std::string QVHTTPActionHandler::filePathOfBook(const QVEBook& book) {
  const std::string name = book.importPath().utf8();
  switch (book.importType()) {
    case QVEBook::kImportTypeTxt: return pf::path::appendingComponent(QVSandbox::importedTxtBooksDirectory(), name);
    case QVEBook::kImportTypePdf: return pf::path::appendingComponent(QVSandbox::importedPDFBooksDirectory(), name);
    default: return pf::path::appendingComponent(QVSandbox::documentPath(), name);
  }
}

pf::Ref<QVEBook> QVHTTPActionHandler::getBookWithName(const std::string& name) {
  pf::Ref<QVEBook> found;
  const auto books = QVDatabaseManager::defaultManager()->getAllWiFiTransferEBooks();
  if (!books) return nullptr;
  // Newest first; the last match, the oldest of the name, is the one meant.
  for (const auto& book : *books) {
    // The loop goes on after a match on purpose: each later hit replaces the earlier one. Stopping
    // at the first would return the newest book. The comparison is exact, including case.
    if (book->name().utf8() == name) found = book;
  }
  return found;
}

bool QVHTTPActionHandler::isBookExit(const std::string& name) { return getBookWithName(name) != nullptr; }

std::string QVHTTPActionHandler::getBookPathWithName(const std::string& name) {
  auto book = getBookWithName(name);
  return book ? filePathOfBook(*book) : "";
}

std::string QVHTTPActionHandler::getBookListAction() {
  pf::Array list;
  const auto books = QVDatabaseManager::defaultManager()->getAllWiFiTransferEBooks();
  // If the list cannot be read, the answer is still status 0, with filenum 0 and an empty
  // filelist.
  if (books) {
    for (const auto& book : *books) {
      const std::string path = filePathOfBook(*book);
      pf::Dictionary entry{{"url", pf::Value(path)},
                           {"name", pf::Value(book->name().utf8())},
                           {"time", pf::Value(stringFromDate(book->operationTime()))}};
      // A book whose file size cannot be read stays in the list, just without a "size" key.
      if (const auto size = pf::FileManager::fileSize(path)) entry.set("size", static_cast<int64_t>(*size));
      list.add(entry);
    }
  }
  return reply(pf::Dictionary{{"status", kStatusOK}, {"filenum", static_cast<int64_t>(list.count())}, {"filelist", list}});
}

std::string QVHTTPActionHandler::beforeUploadAction(const std::map<std::string, std::string>& query) {
  const auto name = query.find("bookname");
  const auto sizeText = query.find("size");
  int status = name != query.end() && isBookExit(name->second) ? kStatusExists : kStatusOK;
  // A size that is no count of bytes ("-5", "abc") cannot be checked: it is
  // taken as unknown, as 0 is, rather than as a huge or negative number.
  const int64_t size = sizeText == query.end() ? 0 : parseSize(sizeText->second).value_or(0);
  // No space outranks an existing name: a taken name with size 500 and 100 bytes free answers 3,
  // not 1. An unreadable space of -1 is below any positive size and also gives 3. A size of 0
  // skips the check.
  if (size != 0 && freeDiskSpaceInBytes() < size) status = kStatusNoSpace;
  return reply(pf::Dictionary{{"status", status}});
}

std::string QVHTTPActionHandler::deleteBookAction(const std::string& name) {
  auto book = getBookWithName(name);
  // In this action, status 1 reports that no book has the name.
  if (!book) return reply(pf::Dictionary{{"status", kStatusExists}});
  // The path is derived from the record, so it is taken before the record is deleted.
  const std::string path = filePathOfBook(*book);
  // A file that is already gone is no failure. One that cannot be removed is only logged; the
  // record is deleted and status 0 answered all the same.
  if (pf::FileManager::fileExists(path) && !pf::FileManager::removeItem(path)) {
    pf::logWarning(kLog, "cannot remove %@", pf::path::lastComponent(path));
  }
  QVDatabaseManager::defaultManager()->deleteModelWithObject(book);
  return reply(pf::Dictionary{{"status", kStatusOK}});
}

std::string QVHTTPActionHandler::isBookExitAction(const std::string& name) {
  return reply(pf::Dictionary{{"status", isBookExit(name) ? kStatusExists : kStatusOK}});
}

std::string QVHTTPActionHandler::getProgressWithName_andProgress_andFileSize(const std::string&, uint64_t progress,
                                                                             uint64_t fileSize) {
  // What is still to come must fit; what has arrived is already on disk.
  const uint64_t remaining = fileSize > progress ? fileSize - progress : 0;
  const int64_t free = freeDiskSpaceInBytes();
  // The negative case must be tested before the cast, since -1 as uint64_t is the largest value
  // and would pass as ample space. With 400 of 1000 bytes received, 600 free answers 0 and 599
  // answers 3.
  const int status = free < 0 || static_cast<uint64_t>(free) < remaining ? kStatusNoSpace : kStatusOK;
  // JSON numbers are signed here: a count past that range reads as the largest.
  const auto number = [](uint64_t n) { return static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX)); };
  return reply(pf::Dictionary{{"status", status}, {"progress", number(progress)}, {"booksize", number(fileSize)}});
}
