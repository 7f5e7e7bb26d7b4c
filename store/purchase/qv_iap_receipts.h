// QVIAPReceipts: the receipts files of the purchases, property lists in the
// Library folder that map a book's product id to the receipt text of the
// transaction that bought it. A purchase is kept for the account that paid
// it: each account has its own file
// (QVDownloadManager::receiptsFilePathForAccount), and purchases paid with
// nobody logged in go to the shared one (account ""), where earlier versions
// kept every receipt. Entries are never removed.
//
// Beside them, the payers file remembers which account started the payment
// of a product (and, once the store names it, of a transaction), so that a
// purchase the bookstore has not confirmed yet, one a quit left unfinished
// or one waiting for an approval is confirmed for the account that paid and
// never for whoever is logged in later.
//
// A file that cannot be read for a passing reason (out of descriptors, an
// input error) is left alone and reads as unknown: nothing is written over
// it. Only a file that was read and does not parse is moved aside (under a
// name of its own) before a new one is written, so no receipt is lost
// unseen. Every write replaces the whole file atomically and durably (the
// folder is synced after the rename); a write that fails says so. Main
// thread.
#pragma once

#include <optional>
#include <string>

#include "platform/core/value.h"

class QVIAPReceipts {
 public:
  // Who paid: the account's userId ("" nobody logged in) and its user name,
  // as the shelf record keeps them.
  struct Payer {
    std::string userId;
    std::string user;
    bool operator==(const Payer&) const = default;
  };
  // The account logged in now.
  static Payer currentPayer();

  // The file's entries of `account`: empty when its file is missing or was
  // damaged (and is moved aside); nullopt when it is there but could not be
  // read now.
  static std::optional<pf::Dictionary> load(const std::string& account);
  // A validated purchase: its receipt replaces any earlier one of the book.
  // False when the file could not be read or written.
  static bool keepReceipt(const std::string& account, const std::string& bookId, const std::string& receipt);
  // A purchase not confirmed (yet): kept only where the book has no receipt.
  static bool addReceiptIfMissing(const std::string& account, const std::string& bookId,
                                  const std::string& receipt);
  // Whether `account` may use a receipt of the book: one in its own file or
  // in the shared one. nullopt when a file could not be read.
  static std::optional<bool> accountHasReceipt(const std::string& account, const std::string& bookId);
  // Whether an account's own file (any account's) holds the book. nullopt
  // when one could not be read.
  static std::optional<bool> someAccountHasReceipt(const std::string& bookId);

  // The payer remembered under `key` (a store product identifier or a
  // transaction identifier); nullopt when none is.
  static std::optional<Payer> payerOf(const std::string& key);
  static bool rememberPayer(const std::string& key, const Payer& payer);
  static void forgetPayer(const std::string& key);
  static std::string payersFilePath();

 private:
  static std::optional<pf::Dictionary> loadFile(const std::string& path);
  static bool saveFile(const std::string& path, const pf::Dictionary& entries);
};
