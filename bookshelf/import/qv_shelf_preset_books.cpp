/*
 * Puts the package's listed books on the shelf in a single pass. Each entry goes through a fixed
 * chain: the record is filled, its category made, the file name, source and target checked, the
 * file copied, and the row stored last. An entry that fails a check is dropped and the loop goes
 * on with the next one. The small helpers turn loose list values into text, numbers and file
 * checks, so a malformed field gives a default instead of ending the pass.
 */
#include "bookshelf/import/qv_shelf_preset_books.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/qv_sandbox.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/core/value.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"
#include "platform/system/user_defaults.h"

namespace {

constexpr const char* kLog = "QVPresetBooks";

// A value that is not a string reads as empty text, so even numbers must be written as strings in
// the list.
std::string text(const pf::Dictionary& entry, const char* key) {
  const pf::Value v = entry.get(key);
  return v.string() != nullptr ? v.string()->utf8() : std::string();
}

// With separators and ".." refused, joining the name to a folder stays directly inside it. A NUL
// is refused because C file calls would end the name there.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Reads the leading number: "12ab" gives 12, "ab" gives 0, and "3000000000" is held at INT32_MAX
// (2147483647) instead of wrapping in the cast.
int32_t numberText(const std::string& s) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  return end == s.c_str() ? 0 : int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Looks at the link itself, not at what it leads to, so a dangling link counts as present.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace

void QVShelfPresetBooks::parsePresetBooks() {
  // Every launch passes here: the list is read only on the first.
  auto defaults = pf::UserDefaults::standardUserDefaults();
  if (defaults->boolForKey(kFirstUseKey)) {
    pf::logInfo(kLog, "not first use");
    return;
  }
  const std::string listPath = pf::Bundle::mainBundle()->pathForResource(kListName, "plist");
  const pf::Value list = listPath.empty() ? pf::Value() : pf::plist::readFile(listPath);
  defaults->setBool(true, kFirstUseKey);
  defaults->synchronize();

  const pf::Dictionary* top = list.dictionary();
  // The books pointer leads into the array held by this value, which must therefore outlive the
  // loop.
  const pf::Value listed = top != nullptr ? top->get("books") : pf::Value();
  const pf::Array* books = listed.array();
  if (books == nullptr) return;
  auto db = QVDatabaseManager::defaultManager();
  const std::string package = pf::Bundle::mainBundle()->resourcePath();
  const std::string folder = QVSandbox::qvCorporationBooksDirectory();
  for (const pf::Value& item : *books) {
    const pf::Dictionary* entry = item.dictionary();
    if (entry == nullptr) continue;
    const double now = pf::Date::now().timeIntervalSince1970();
    auto book = pf::make<QVEBook>();
    book->setBookId(pf::String(text(*entry, "ProductID")));
    book->setName(pf::String(text(*entry, "BookName")));
    book->setAuthor(pf::String(text(*entry, "BookAuthor")));
    book->setPress(pf::String(text(*entry, "BookPress")));
    book->setType(numberText(text(*entry, "BookType")));
    book->setPTime(pf::String(text(*entry, "BookPTime")));
    // Only the file name is kept: "covers/c1.png" becomes "c1.png".
    book->setCover(pf::String(pf::path::lastComponent(text(*entry, "BookCover"))));
    book->setCert(pf::String(text(*entry, "BookKey")));
    book->setImportType(QVEBook::kImportTypePreset);
    book->setImported(0);
    book->setDownloadState(QVEBook::kDownloadDone);
    book->setIsNew(1);
    book->setGroupId(-1);
    book->setDownloadProgress(1.0f);
    book->setDownloadTime(now);
    book->setLastReadTime(now);
    book->setOperationTime(now);
    // The category first: it is made even when the book is skipped below.
    book->setCategoryId(db->getCategoryIdIfOrNotExistByName(text(*entry, "BookCategory")));

    const std::string src = text(*entry, "BookSrc");
    if (!isPlainFileName(src)) {
      pf::logWarning(kLog, "skipped %@: its file %@ is not a name at the package's top", book->name(), src);
      continue;
    }
    const std::string source = pf::path::appendingComponent(package, src);
    if (!exists(source)) {
      pf::logWarning(kLog, "skipped %@: no file %@ in the package", book->name(), src);
      continue;
    }
    if (folder.empty()) {
      pf::logError(kLog, "skipped %@: there is no store-books folder", book->name());
      continue;
    }
    const std::string target = pf::path::appendingComponent(folder, src);
    // When two entries name the same file, the second finds the first one's copy here and gets no
    // row.
    if (exists(target)) continue;
    book->setImportPath(pf::String(src));
    // The package may hold a link to the book; the shelf gets the file.
    std::error_code ec;
    const std::string real = std::filesystem::canonical(source, ec).string();
    pf::Error error;
    // A dangling link passes exists() and fails in canonical(). Testing ec first keeps copyItem
    // from being called with the empty path that results.
    if (ec || !pf::FileManager::copyItem(real, target, &error)) {
      pf::logError(kLog, " ---- error = %@", ec ? ec.message() : error.message);
      continue;
    }
    if (!db->insertModelWithWithObject(book)) pf::logError(kLog, "no shelf row for %@", book->name());
  }
}
