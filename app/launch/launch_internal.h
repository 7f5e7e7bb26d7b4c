// Helpers the delegate's files share.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/key_value.h"
#include "platform/core/value.h"

namespace qv_launch {

// The service's `status`.`code` of a reply; nullopt when the reply is not a
// dictionary (a missing code reads as 0).
inline std::optional<int64_t> replyCode(const pf::Value& result) {
  if (!result.dictionary()) return std::nullopt;
  return pf::valueForKeyPath(result, "status.code").integerValue();
}

}  // namespace qv_launch
