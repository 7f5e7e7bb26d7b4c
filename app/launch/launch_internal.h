// Helpers the delegate's files share.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/key_value.h"
#include "platform/core/value.h"

namespace qv_launch {

// The service's `status`.`code` of a reply; nullopt when the reply is not a
// dictionary (a missing code reads as 0).
// a + b, held at the ends of the 64-bit range instead of wrapping: counts
// come from the server and may be anything.
inline int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

inline std::optional<int64_t> replyCode(const pf::Value& result) {
  if (!result.dictionary()) return std::nullopt;
  return pf::valueForKeyPath(result, "status.code").integerValue();
}

}  // namespace qv_launch
