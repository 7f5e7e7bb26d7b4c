/*
 * Keeps receipts and payers as dictionaries on disk, with nothing held in memory between calls. A
 * query loads whole files; a change loads one, alters the copy and writes it all back. loadFile
 * decides what a failed read means: an empty dictionary lets the caller start a new file, while
 * nullopt stops it before it writes. saveFile reports success only once the folder is synced too.
 */
#include "store/purchase/qv_iap_receipts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"
#include "service/qv_download_manager.h"

namespace {

constexpr const char* kLog = "qv.iap";
constexpr const char* kPayersFileName = "IAPPayers.plist";

// A read that failed on the file itself rather than on its contents: it may
// well read at the next try (no descriptor free, an input error), so the
// file is no damaged one. A file too large to read is.
bool failedInPassing(const std::string& path) {
  struct stat info;
  // stat needs no free descriptor, so it can still answer when opening the file failed for want of
  // one.
  if (::stat(path.c_str(), &info) != 0) return errno != ENOENT && errno != ENOTDIR;
  return !S_ISREG(info.st_mode) ? false : static_cast<uint64_t>(info.st_size) <= pf::plist::kMaxPlistBytes;
}

// The rename of an atomic write is only on the disk once its folder is.
bool syncFolderOf(const std::string& path) {
  const std::string folder = pf::path::deletingLastComponent(path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

QVIAPReceipts::Payer QVIAPReceipts::currentPayer() {
  const std::string account = QVDownloadManager::receiptsAccount();
  if (account.empty()) return {};
  return {account, QVGlobal::getUserName().value_or("")};
}

std::optional<pf::Dictionary> QVIAPReceipts::loadFile(const std::string& path) {
  pf::Error error;
  const pf::Value value = pf::plist::readFile(path, &error);
  // The dictionary belongs to value, which ends with this call, so the caller gets a copy it may
  // change.
  if (const pf::Dictionary* entries = value.dictionary()) return entries->mutableCopy();
  if (!pf::FileManager::fileExists(path)) return pf::Dictionary();
  // Callers write back what they get, so an empty dictionary here would let the next save replace
  // good entries that merely could not be read.
  if (value.isNil() && error.code == pf::plist::kPlistFileError && failedInPassing(path)) {
    pf::logError(kLog, "%@ cannot be read now (%@); left as it is", path, error.message);
    return std::nullopt;
  }
  // Read and not a dictionary of ours (damaged, too large, another kind of
  // list): kept aside rather than written over.
  const auto aside = pf::FileManager::moveAsideDamagedItem(path);
  if (!aside) {
    pf::logError(kLog, "%@ is damaged (%@) and cannot be moved aside; left as it is", path, error.message);
    return std::nullopt;
  }
  pf::logError(kLog, "%@ is damaged (%@); kept as %@", path, error.message, *aside);
  syncFolderOf(path);
  return pf::Dictionary();
}

bool QVIAPReceipts::saveFile(const std::string& path, const pf::Dictionary& entries) {
  pf::Error error;
  if (!pf::plist::writeToFile(pf::Value(entries), path, &error)) {
    pf::logError(kLog, "%@ could not be written: %@", path, error.message);
    return false;
  }
  // False from here on does not mean the old contents are still there: the new file is in place,
  // only its durability is unconfirmed.
  if (!syncFolderOf(path)) {
    pf::logError(kLog, "the folder of %@ could not be synced: %@", path, std::string(std::strerror(errno)));
    return false;
  }
  return true;
}

std::optional<pf::Dictionary> QVIAPReceipts::load(const std::string& account) {
  return loadFile(QVDownloadManager::receiptsFilePathForAccount(account));
}

bool QVIAPReceipts::keepReceipt(const std::string& account, const std::string& bookId, const std::string& receipt) {
  auto receipts = load(account);
  // Saving after an unknown read would leave a file with this one book and lose the rest.
  if (!receipts) return false;
  receipts->set(bookId, pf::String(receipt));
  return saveFile(QVDownloadManager::receiptsFilePathForAccount(account), *receipts);
}

bool QVIAPReceipts::addReceiptIfMissing(const std::string& account, const std::string& bookId,
                                        const std::string& receipt) {
  auto receipts = load(account);
  if (!receipts) return false;
  const pf::Value kept = receipts->get(bookId);
  // An empty text or a value that is no string counts as no receipt and is filled in. A receipt
  // already kept is a success without a write.
  if (kept.string() != nullptr && !kept.stringValue().isEmpty()) return true;
  receipts->set(bookId, pf::String(receipt));
  return saveFile(QVDownloadManager::receiptsFilePathForAccount(account), *receipts);
}

namespace {

bool holdsBook(const pf::Dictionary& receipts, const std::string& bookId) {
  const pf::Value kept = receipts.get(bookId);
  return kept.string() != nullptr && !kept.stringValue().isEmpty();
}

}  // namespace

std::optional<bool> QVIAPReceipts::accountHasReceipt(const std::string& account, const std::string& bookId) {
  if (bookId.empty()) return false;
  // The shared file is asked first, and a hit there answers without opening the account's own. If
  // it cannot be read the answer is unknown, even when the own file holds the book.
  const auto shared = load("");
  if (!shared) return std::nullopt;
  if (holdsBook(*shared, bookId)) return true;
  if (account.empty()) return false;
  const auto own = load(account);
  if (!own) return std::nullopt;
  return holdsBook(*own, bookId);
}

std::optional<bool> QVIAPReceipts::someAccountHasReceipt(const std::string& bookId) {
  const std::string shared = QVDownloadManager::receiptsFilePath();
  const std::string folder = pf::path::deletingLastComponent(shared);
  const auto names = pf::FileManager::contentsOfDirectory(folder);
  // A folder that does not exist holds no receipts; one that exists but cannot be listed leaves
  // the question open.
  if (!names) return pf::FileManager::fileExists(folder) ? std::nullopt : std::optional<bool>(false);
  const std::string sharedName = pf::path::lastComponent(shared);
  const std::string prefix = pf::path::lastComponent(QVDownloadManager::receiptsFilePathForAccount("x"));
  // The accounts' files are "IAP.<name>.plist".
  const std::string stem = prefix.substr(0, prefix.find('.') + 1);
  for (const auto& name : *names) {
    // For "IAP.x.plist" the first dot is at 3, so the stem is "IAP."; "IAPPayers.plist" differs at
    // its fourth character and is skipped. The length is tested before size() - 6, which would
    // wrap round for a shorter name.
    if (name == sharedName || name.rfind(stem, 0) != 0 || name.size() < 6 ||
        name.compare(name.size() - 6, 6, ".plist") != 0) {
      continue;
    }
    const auto receipts = loadFile(folder + "/" + name);
    // One unreadable file ends the search as unknown, since the book may be in it; the files after
    // it are not opened.
    if (!receipts) return std::nullopt;
    if (holdsBook(*receipts, bookId)) return true;
  }
  return false;
}

std::string QVIAPReceipts::payersFilePath() { return QVSandbox::libraryPath() + "/" + kPayersFileName; }

std::optional<QVIAPReceipts::Payer> QVIAPReceipts::payerOf(const std::string& key) {
  if (key.empty()) return std::nullopt;
  const auto payers = loadFile(payersFilePath());
  if (!payers) return std::nullopt;
  const pf::Value value = payers->get(key);
  const pf::Dictionary* entry = value.dictionary();
  // An entry counts only with a string userId, which may be empty for a payment made with nobody
  // logged in. nullopt also stands for a payers file that cannot be read.
  if (!entry || !entry->get("userId").string()) return std::nullopt;
  return Payer{entry->get("userId").stringValue().utf8(),
               entry->get("user").string() ? entry->get("user").stringValue().utf8() : std::string()};
}

bool QVIAPReceipts::rememberPayer(const std::string& key, const Payer& payer) {
  if (key.empty()) return false;
  auto payers = loadFile(payersFilePath());
  if (!payers) return false;
  payers->set(key, pf::Dictionary{{"userId", pf::String(payer.userId)}, {"user", pf::String(payer.user)}});
  return saveFile(payersFilePath(), *payers);
}

void QVIAPReceipts::forgetPayer(const std::string& key) {
  auto payers = loadFile(payersFilePath());
  if (!payers || payers->get(key).isNil()) return;
  payers->remove(key);
  saveFile(payersFilePath(), *payers);
}
