// Purchase receipts of the local store.
//
// A receipt is UTF-8 text, since the app keeps it and sends it to the
// bookstore's server as text: the Base64 of a small JSON object naming the
// product, the transaction, the purchase date (whole milliseconds since 1970)
// and the bundle identifier, signed with an HMAC-SHA256 by the store's key.
// The signature covers each field length-prefixed, so no field can borrow
// bytes from its neighbour and the JSON's spacing or member order does not
// matter. Whoever holds the key (the local bookstore server) can tell a
// genuine receipt from an edited one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/core/value.h"

namespace pf::store {

inline constexpr const char* kReceiptErrorDomain = "pf.store.receipt";
enum ReceiptErrorCode {
  kReceiptMalformed = 1,     // empty, too long, not Base64, not the JSON record, a field missing
  kReceiptBadSignature = 2,  // well formed, but not signed by this key for these fields
};

// Receipts longer than this are refused unread.
inline constexpr size_t kMaxReceiptLength = 64 * 1024;

struct ReceiptRecord {
  std::string productIdentifier;
  std::string transactionIdentifier;
  Date purchaseDate;  // kept to the millisecond
  std::string bundleIdentifier;
};

// The receipt text of `record` signed with `key` (raw bytes, not empty);
// "" when the key is empty.
std::string makeReceipt(const ReceiptRecord& record, std::string_view key);

// The record of a genuine receipt, or nullopt with the reason in `error`.
// Safe from any thread; the text is untrusted.
std::optional<ReceiptRecord> verifyReceipt(std::string_view text, std::string_view key,
                                           Error* error = nullptr);

}  // namespace pf::store
