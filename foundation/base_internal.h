// Small pieces shared by the sources of this folder; not for other modules.
#pragma once

#include "platform/core/value.h"

namespace qv_base_detail {

// Arrays and dictionaries are shared by reference: the value with a
// container of its own, for a caller who may change it.
inline pf::Value copiedValue(const pf::Value& value) {
  if (const pf::Array* array = value.array())
    return array->copy();
  if (const pf::Dictionary* dictionary = value.dictionary())
    return dictionary->copy();
  return value;
}

}  // namespace qv_base_detail
