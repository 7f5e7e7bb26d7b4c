// Text helpers: cover-picture addresses for a display size, control-character
// removal and percent-encoding of address text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/geometry.h"

namespace NSString_Cover {
// A cover address for a picture shown `size` points wide on the main screen.
// The server names each cover size by the letter after "_cover_" (found in
// any letter case): b, c, e, g and h stand for 182, 168, 112, 84 and 70
// pixels. That letter is replaced when the width in pixels is one of them;
// any other width, or "_cover_" at the very end, leaves the address as it
// is. An address without "_cover_" gives "": it is no cover picture.
std::string coverWithBaseUrl_imageSize(std::string_view url, pf::Size size);
}  // namespace NSString_Cover

namespace NSString_ControlCharacters {
// The text without control (Cc) and format (Cf) characters.
std::string stringByRemovingControlCharacters(std::string_view text);
}  // namespace NSString_ControlCharacters

// Percent-encoding for one piece of an address (a query value, a name put in
// a path): every UTF-8 byte but letters, digits and - _ . ~ is escaped, the
// separators "!*'();:@&=+$,/?%#[]" included. Decoding replaces every escape
// ('+' stays '+') and gives nothing for a malformed escape or bytes that are
// not UTF-8.
namespace NSString_URLEncode {
std::string URLEncodeString(std::string_view text);
std::optional<std::string> URLDecodeString(std::string_view text);
}  // namespace NSString_URLEncode

namespace NSString_custon_url {
// The same two operations under their other names.
inline std::string URLEncoding(std::string_view text) {
  return NSString_URLEncode::URLEncodeString(text);
}
inline std::optional<std::string> URLDecoding(std::string_view text) {
  return NSString_URLEncode::URLDecodeString(text);
}
}  // namespace NSString_custon_url
