// JSON in and out of pf::Value.
//
// Objects become Dictionaries (member order kept), arrays Arrays, null nil,
// true/false booleans, whole numbers integers (beyond 64 bits: doubles),
// other numbers doubles. Input is untrusted: malformed text, invalid UTF-8 and
// nesting deeper than kMaxJsonDepth are refused with an error, never thrown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/core/value.h"

namespace pf {

constexpr int kMaxJsonDepth = 512;

enum JsonErrorCode { kJsonSyntaxError = 1, kJsonTooDeep = 2, kJsonUnsupportedValue = 3 };

std::optional<Value> jsonParse(std::string_view text, Error* error = nullptr);

struct JsonWriteOptions {
  bool pretty = false;      // two-space indentation, one member a line
  bool sortedKeys = false;  // members by key instead of insertion order
};

// The JSON text of `value`; nullopt (with kJsonUnsupportedValue) when it holds
// Data, a Date, an Object, a non-finite double, or nests too deeply.
std::optional<std::string> jsonString(const Value& value, JsonWriteOptions options = {},
                                      Error* error = nullptr);

}  // namespace pf
