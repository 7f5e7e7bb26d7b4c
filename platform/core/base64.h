// Base64 (RFC 4648, standard alphabet, with padding) over OpenSSL's libcrypto.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/data.h"

namespace pf {

// The Base64 text of `data` in one line, padded with '='.
std::string base64Encode(const Data& data);

// The bytes of a Base64 text. Line breaks (CR and LF) anywhere are ignored, as
// mail and property-list writers wrap long texts; any other character outside
// the alphabet, padding anywhere but at the end, or a length that is not a
// whole number of 4-character groups gives nullopt.
std::optional<Data> base64Decode(std::string_view text);

}  // namespace pf
