/*
 * Signs a purchase record into receipt text and turns such text back into a record. Both
 * directions build their bytes with signedBytes() and hash them with hmac(), so changing the
 * layout in either helper stops receipts already issued from verifying. verifyReceipt() checks
 * size, encoding, JSON shape and field types first, and compares the signature last, before it
 * returns the record.
 */
#include "platform/store/receipt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>

#include "platform/core/base64.h"
#include "platform/core/json.h"

namespace pf::store {
namespace {

constexpr unsigned kSignatureLength = 32;  // SHA-256

int64_t millisecondsOf(const Date& date) {
  const double ms = std::round(date.timeIntervalSince1970() * 1000);
  // 9e15 is just under 2^53, so whole milliseconds up to it are exact in a double and fit int64_t.
  // Infinite, NaN or larger dates become 0.
  if (!std::isfinite(ms) || std::fabs(ms) > 9e15) return 0;
  return static_cast<int64_t>(ms);
}

// Each field is written as newline, byte count, colon, bytes: product "ab" and transaction "7"
// give "qv-receipt-1", then "\n2:ab\n1:7" and so on. The field order is part of the signed format.
std::string signedBytes(const ReceiptRecord& record, int64_t milliseconds) {
  std::string out = "qv-receipt-1";
  for (const std::string& field :
       {record.productIdentifier, record.transactionIdentifier, std::to_string(milliseconds),
        record.bundleIdentifier}) {
    out += '\n';
    out += std::to_string(field.size());
    out += ':';
    out += field;
  }
  return out;
}

// Returns 32 raw bytes, not hex, or an empty string when the hash fails.
std::string hmac(std::string_view key, const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest,
           &length) == nullptr ||
      length != kSignatureLength) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

bool fail(Error* error, int code, const char* message) {
  if (error != nullptr) *error = Error{kReceiptErrorDomain, code, message};
  return false;
}

// A missing member and one that is not a string both give nullopt, so the caller treats them
// alike.
std::optional<std::string> textField(const Dictionary& object, const char* key) {
  const Value value = object.get(key);
  if (const String* text = value.string()) return text->utf8();
  return std::nullopt;
}

}  // namespace

std::string makeReceipt(const ReceiptRecord& record, std::string_view key) {
  if (key.empty()) return {};
  const int64_t ms = millisecondsOf(record.purchaseDate);
  const std::string signature = hmac(key, signedBytes(record, ms));
  if (signature.empty()) return {};
  const Dictionary object{
      {"product", record.productIdentifier},
      {"transaction", record.transactionIdentifier},
      {"date", static_cast<long long>(ms)},
      {"bundle", record.bundleIdentifier},
      {"signature", Data::fromString(signature).hexString()},
  };
  const std::optional<std::string> json = jsonString(object);
  return json ? base64Encode(Data::fromString(*json)) : std::string();
}

std::optional<ReceiptRecord> verifyReceipt(std::string_view text, std::string_view key,
                                           Error* error) {
  if (key.empty()) {
    fail(error, kReceiptBadSignature, "no key to check the receipt with");
    return std::nullopt;
  }
  // The length is tested before decoding, so oversized text costs no decoding or parsing.
  if (text.empty() || text.size() > kMaxReceiptLength) {
    fail(error, kReceiptMalformed, text.empty() ? "the receipt is empty" : "the receipt is too long");
    return std::nullopt;
  }
  const std::optional<Data> bytes = base64Decode(text);
  if (!bytes) {
    fail(error, kReceiptMalformed, "the receipt is not Base64");
    return std::nullopt;
  }
  const std::optional<Value> parsed = jsonParse(bytes->view());
  const Dictionary* object = parsed ? parsed->dictionary() : nullptr;
  if (object == nullptr) {
    fail(error, kReceiptMalformed, "the receipt does not hold a JSON object");
    return std::nullopt;
  }
  const auto product = textField(*object, "product");
  const auto transaction = textField(*object, "transaction");
  const auto bundle = textField(*object, "bundle");
  const auto signature = textField(*object, "signature");
  const Value date = object->get("date");
  // The date must be a JSON integer; a fraction or a quoted number is refused, since the signature
  // covers its exact decimal digits.
  if (!product || !transaction || !bundle || !signature || date.kind() != Value::Kind::Integer) {
    fail(error, kReceiptMalformed, "the receipt lacks a field");
    return std::nullopt;
  }
  ReceiptRecord record{*product, *transaction,
                       Date(static_cast<double>(date.integerValue()) / 1000), *bundle};
  // Uses the parsed integer rather than record.purchaseDate, so no rounding through a double can
  // alter the signed digits.
  const std::string expected =
      Data::fromString(hmac(key, signedBytes(record, date.integerValue()))).hexString();
  // CRYPTO_memcmp reads expected.size() bytes from both sides, so the sizes must agree first. Its
  // running time does not depend on where the texts differ.
  if (expected.size() != signature->size() ||
      CRYPTO_memcmp(expected.data(), signature->data(), expected.size()) != 0) {
    fail(error, kReceiptBadSignature, "the receipt's signature does not match");
    return std::nullopt;
  }
  return record;
}

}  // namespace pf::store
