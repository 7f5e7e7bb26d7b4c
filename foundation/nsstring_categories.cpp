#include "foundation/nsstring_categories.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/core/pf_string.h"
#include "platform/net/url.h"
#include "platform/system/screen.h"

namespace NSString_Cover {

std::string coverWithBaseUrl_imageSize(std::string_view url, pf::Size size) {
  static constexpr std::string_view kMarker = "_cover_";
  // pf::String repairs bytes that are not UTF-8, so positions are taken in
  // the repaired text; lower-casing touches ASCII only and keeps them.
  const pf::String text(url);
  const size_t found = text.lowercaseString().utf8().find(kMarker);
  if (found == std::string::npos)
    return "";
  const auto screen = pf::Screen::mainScreen();
  const float scale = screen ? static_cast<float>(screen->scale()) : 1.0f;
  const float width = static_cast<float>(size.width);
  // Compared as the single-precision quotients they are, so each letter
  // matches exactly one width in points on a given screen.
  struct Letter {
    float pixels;
    char letter;
  };
  static constexpr Letter kLetters[] = {{182, 'b'}, {168, 'c'}, {112, 'e'}, {84, 'g'}, {70, 'h'}};
  char letter = 0;
  for (const Letter& l : kLetters) {
    if (width == l.pixels / scale) {
      letter = l.letter;
      break;
    }
  }
  const size_t at = found + kMarker.size();
  const std::string& bytes = text.utf8();
  if (letter == 0 || at >= bytes.size())
    return bytes;
  // One character, however many bytes it takes.
  int32_t next = static_cast<int32_t>(at);
  U8_FWD_1(bytes.data(), next, static_cast<int32_t>(bytes.size()));
  return bytes.substr(0, at) + letter + bytes.substr(static_cast<size_t>(next));
}

}  // namespace NSString_Cover

namespace NSString_ControlCharacters {

std::string stringByRemovingControlCharacters(std::string_view text) {
  const std::string valid = pf::String(text).utf8();
  std::string out;
  out.reserve(valid.size());
  int32_t i = 0;
  const int32_t length = static_cast<int32_t>(valid.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(valid.data(), i, length, c);
    const int8_t type = u_charType(c);
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
      continue;
    out.append(valid, static_cast<size_t>(start), static_cast<size_t>(i - start));
  }
  return out;
}

}  // namespace NSString_ControlCharacters

namespace NSString_URLEncode {

std::string URLEncodeString(std::string_view text) {
  return pf::percentEncodeComponent(text);
}

std::optional<std::string> URLDecodeString(std::string_view text) {
  return pf::percentDecode(text);
}

}  // namespace NSString_URLEncode
