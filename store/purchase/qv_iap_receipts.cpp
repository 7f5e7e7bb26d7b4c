#include "store/purchase/qv_iap_receipts.h"

#include "platform/core/logger.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"
#include "service/qv_download_manager.h"

namespace {
constexpr const char* kLog = "qv.iap";
}  // namespace

pf::Dictionary QVIAPReceipts::load() {
  const std::string path = QVDownloadManager::receiptsFilePath();
  pf::Error error;
  const pf::Value value = pf::plist::readFile(path, &error);
  if (const pf::Dictionary* receipts = value.dictionary()) return receipts->mutableCopy();
  // Whatever stands there and does not read (damaged, too large, not a
  // dictionary, unreadable) is kept aside rather than written over.
  if (pf::FileManager::fileExists(path)) {
    const auto aside = pf::FileManager::moveAsideDamagedItem(path);
    pf::logError(kLog, "the receipts file is damaged (%@); kept as %@", error.message, aside.value_or("nothing"));
  }
  return pf::Dictionary();
}

bool QVIAPReceipts::save(const pf::Dictionary& receipts) {
  pf::Error error;
  if (pf::plist::writeToFile(pf::Value(receipts), QVDownloadManager::receiptsFilePath(), &error)) return true;
  pf::logError(kLog, "the receipts file could not be written: %@", error.message);
  return false;
}

bool QVIAPReceipts::keepReceipt(const std::string& bookId, const std::string& receipt) {
  pf::Dictionary receipts = load();
  receipts.set(bookId, pf::String(receipt));
  return save(receipts);
}

bool QVIAPReceipts::addReceiptIfMissing(const std::string& bookId, const std::string& receipt) {
  pf::Dictionary receipts = load();
  const pf::Value kept = receipts.get(bookId);
  if (kept.string() != nullptr && !kept.stringValue().isEmpty()) return true;
  receipts.set(bookId, pf::String(receipt));
  return save(receipts);
}
