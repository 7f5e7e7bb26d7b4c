/*
 * Holds an entry's fields in one open dictionary, filled from a dictionary, from paired lists or
 * from an archive, and archived whole under a single key. The free functions below it derive a
 * cover address from a product id alone.
 */
#include "foundation/qv_shop_cart_data.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/core/logger.h"
#include "platform/net/url.h"

namespace {
constexpr const char* kLog = "qv.cart";
constexpr const char* kPropertiesKey = "CDProperties";
}  // namespace

bool QVShopCartData::initPropertiesWithDictionary(const pf::Dictionary& dictionary) {
  properties_ = dictionary.mutableCopy();
  return true;
}

bool QVShopCartData::initPropertiesWithValues_forKeys(const std::vector<pf::Value>& values,
                                                      const std::vector<std::string>& keys) {
  properties_ = pf::Dictionary();
  // Pairs are taken up to the end of the shorter list: three values with two keys give two
  // entries.
  for (size_t i = 0; i < values.size() && i < keys.size(); ++i)
    properties_.set(keys[i], values[i]);
  return true;
}

void QVShopCartData::encodeWithCoder(pf::KeyedArchiver& coder) const {
  pf::logInfo(kLog, "encode");
  coder.encodeObject(pf::Value(properties_), kPropertiesKey);
}

bool QVShopCartData::initWithCoder(pf::KeyedUnarchiver& coder) {
  pf::logInfo(kLog, "decode");
  const pf::Value stored = coder.decodeObject(kPropertiesKey);
  // A missing or non-dictionary value decodes to an empty entry, and the call still succeeds.
  properties_ = stored.dictionary() ? stored.dictionary()->mutableCopy() : pf::Dictionary();
  return true;
}

void QVShopCartData::registerCodingClass() {
  static std::once_flag once;
  // Repeated or concurrent calls register the class once.
  std::call_once(once, [] { pf::registerCodingClass<QVShopCartData>(); });
}

namespace NSString_BuildCover {

namespace {

// The text's leading number as a 32-bit integer: optional white space and
// sign, then digits; 0 without digits, the nearest limit when it overflows.
int32_t leadingInt32(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll stops at its own 64-bit limits, so even longer numbers end up here: "3000000000"
  // becomes 2147483647.
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The % operator keeps the sign of n, so m is added before a second %: for -7 and 10, -7 + 10 = 3.
int64_t nonNegativeModulo(int64_t n, int64_t m) { return ((n % m) + m) % m; }

}  // namespace

std::string buildCoverImageWithProductId(const std::string& productId) {
  // For "12345" the remainders by 10, 99 and 37 are 5, 69 and 24. An id without leading digits
  // counts as 0, but its text still goes into the file name.
  const int64_t n = leadingInt32(productId);
  return "http://img" + std::to_string(nonNegativeModulo(n, 10)) + ".quorvina.net/imgother10/" +
         std::to_string(nonNegativeModulo(n, 99)) + "/" + std::to_string(nonNegativeModulo(n, 37)) +
         "/" + pf::percentEncodeComponent(productId) + "_cover_c_epub.jpg";
}

}  // namespace NSString_BuildCover
