// QVIAPReceipts: the receipts file of the purchases, a property list in the
// Library folder (QVDownloadManager::receiptsFilePath()) that maps a book's
// product id to the receipt text of the transaction that bought it. Entries
// are never removed. A damaged file is moved aside (kept beside it) before a
// new one is written, so no earlier receipt is lost unseen. Every write
// replaces the whole file atomically. Main thread.
#pragma once

#include <string>

#include "platform/core/value.h"

class QVIAPReceipts {
 public:
  // The file's entries: empty when the file is missing or damaged.
  static pf::Dictionary load();
  // A validated purchase: its receipt replaces any earlier one of the book.
  // False when the file could not be written.
  static bool keepReceipt(const std::string& bookId, const std::string& receipt);
  // A restored purchase: kept only where the book has no receipt yet.
  static bool addReceiptIfMissing(const std::string& bookId, const std::string& receipt);

 private:
  static bool save(const pf::Dictionary& receipts);
};
