/*
 * Checks that a receipt made by makeReceipt() verifies with its own key and that altered,
 * malformed or wrongly keyed text is refused with the expected code. Most altered receipts come
 * from edited(), which unpacks the JSON, changes it and packs it again without signing anew, so
 * the old signature meets new fields.
 */
#include "platform/store/receipt.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/base64.h"
#include "platform/core/json.h"

namespace pf::store {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

// The receipt's JSON object, changed by `edit` and packed again.
std::string edited(const std::string& receipt, const std::function<void(Dictionary&)>& edit) {
  // The results are dereferenced unchecked, so `receipt` must be one that makeReceipt() produced.
  const auto bytes = base64Decode(receipt);
  const auto parsed = jsonParse(bytes->view());
  Dictionary object = parsed->dictionary()->copy();
  edit(object);
  return base64Encode(Data::fromString(*jsonString(object)));
}

TEST(ReceiptTest, OnlyGenuineReceiptsVerify) {
  // Signed as 1700000000123 milliseconds; the "date changed" case moves it by a single
  // millisecond, to 1700000000124.
  const ReceiptRecord record{"iPhone_ebook_12345_001", "1000000007", Date(1700000000.123),
                             "net.quorvina.reader"};
  const std::string genuine = makeReceipt(record, kKey);
  ASSERT_FALSE(genuine.empty());
  // Pure Base64 text, so it survives being kept and sent as a string.
  EXPECT_EQ(genuine.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);

  struct Case {
    const char* name;
    std::string text;
    std::string key;
    int code;  // 0: verifies
  };
  // "[1,2]" is valid JSON but not an object, so it gets past Base64 and parsing and fails on
  // shape. The overlong text has 65540 characters, a multiple of 4, so its length is refused
  // rather than its encoding.
  const std::vector<Case> cases = {
      {"genuine", genuine, kKey, 0},
      {"product changed",
       edited(genuine, [](Dictionary& o) { o.set("product", "iPhone_ebook_99999_001"); }), kKey,
       kReceiptBadSignature},
      {"date changed", edited(genuine, [](Dictionary& o) { o.set("date", 1700000000124LL); }), kKey,
       kReceiptBadSignature},
      {"signature changed",
       edited(genuine,
              [](Dictionary& o) {
                std::string s = o.get("signature").string()->utf8();
                // Picks a digit that differs from the present one, so the signature really changes
                // while its length stays the same and the byte comparison has to catch it.
                s[0] = s[0] == '0' ? '1' : '0';
                o.set("signature", s);
              }),
       kKey, kReceiptBadSignature},
      {"signature missing", edited(genuine, [](Dictionary& o) { o.remove("signature"); }), kKey,
       kReceiptMalformed},
      {"another key", genuine, "another key", kReceiptBadSignature},
      {"not Base64", "not*base64!", kKey, kReceiptMalformed},
      {"Base64 of something else", base64Encode(Data::fromString("[1,2]")), kKey,
       kReceiptMalformed},
      {"empty", "", kKey, kReceiptMalformed},
      {"too long", std::string(kMaxReceiptLength + 4, 'A'), kKey, kReceiptMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error error;
    const auto verified = verifyReceipt(c.text, c.key, &error);
    if (c.code == 0) {
      // ASSERT rather than EXPECT, because the lines below dereference the record.
      ASSERT_TRUE(verified.has_value()) << error.message;
      EXPECT_EQ(verified->productIdentifier, record.productIdentifier);
      EXPECT_EQ(verified->transactionIdentifier, record.transactionIdentifier);
      // Exact equality holds because 1700000000123 / 1000 rounds to the same double as the
      // literal.
      EXPECT_EQ(verified->purchaseDate, Date(1700000000.123));
      EXPECT_EQ(verified->bundleIdentifier, record.bundleIdentifier);
    } else {
      EXPECT_FALSE(verified.has_value());
      EXPECT_EQ(error.domain, kReceiptErrorDomain);
      EXPECT_EQ(error.code, c.code) << error.message;
    }
  }
}

TEST(ReceiptTest, FieldsCannotTradeBytes) {
  // Moving a character from one field to the next keeps the concatenation
  // but must not keep the signature.
  const std::string receipt =
      makeReceipt({"iPhone_ebook_1_0011", "000", Date(1), "net.quorvina.reader"}, kKey);
  // Both pairs join to "iPhone_ebook_1_0011000", but the signed lengths go from 19 and 3 to 18 and
  // 4, so the hashed bytes differ.
  const std::string shifted = edited(receipt, [](Dictionary& o) {
    o.set("product", "iPhone_ebook_1_001");
    o.set("transaction", "1000");
  });
  Error error;
  EXPECT_FALSE(verifyReceipt(shifted, kKey, &error).has_value());
  // The code shows that the edited receipt was still well formed and failed on its signature
  // alone.
  EXPECT_EQ(error.code, kReceiptBadSignature);
}

}  // namespace
}  // namespace pf::store
