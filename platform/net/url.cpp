/*
 * Escapes text for use in addresses, undoes such escapes, and splits an absolute address into
 * parts that can be joined again. Both encoders share one loop and differ only in which bytes they
 * keep; both decoders end in the same strict percent decoding. Parsing decodes nothing, so the
 * stored parts still carry their escapes, and bad input yields nullopt rather than a partial
 * result.
 */
#include "platform/net/url.h"

#include <charconv>

#include "platform/core/pf_string.h"

namespace pf {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isUnreserved(unsigned char c) {
  return isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

// Characters that may stand in an address as they are: the unreserved ones,
// the separators and the sub-delimiters. '%' is not among them: text handed
// to percentEncodeURL has not been encoded yet, so a '%' in it is a percent
// sign, not the start of an escape.
bool mayStandInURL(unsigned char c) {
  if (isUnreserved(c)) return true;
  switch (c) {
    case ':': case '/': case '?': case '#': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

// Works byte by byte, so a multi-byte character becomes several escapes: é, bytes C3 A9, gives
// "%C3%A9". The bytes must be unsigned, or `c >> 4` could be negative and index outside kHex.
template <class Keep>
std::string encode(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string percentEncodeComponent(std::string_view text) { return encode(text, isUnreserved); }

std::string percentEncodeURL(std::string_view text) { return encode(text, mayStandInURL); }

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;  // fewer than two characters follow
    const int high = hexDigitValue(text[i + 1]);
    const int low = hexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Checked only on the finished text, since one character may span several escapes: "%C3%A9"
  // passes, "%C3" alone does not.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

std::optional<std::string> formDecode(std::string_view text) {
  std::string plus(text);
  // Plus signs must go before the escapes are decoded, or an escaped plus would turn into a space
  // too: "a+b%2Bc" gives "a b+c".
  for (char& c : plus) {
    if (c == '+') c = ' ';
  }
  return percentDecode(plus);
}

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength) return std::nullopt;
  for (unsigned char c : text) {
    // Refuses spaces, control characters and bytes beyond ASCII, so such characters must already
    // be escaped.
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  }
  URL url;
  const size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = text[i];
    // A scheme starts with a letter; digits, '+', '-' and '.' may only follow.
    const bool ok = isAlnum(c) ? (i > 0 || !(c >= '0' && c <= '9')) : (i > 0 && (c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    url.scheme_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  std::string_view rest = text.substr(colon + 3);
  // The fragment is dropped first, so a '/', '?' or '@' inside it can't be taken for a separator.
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  // The last '@' divides user info from host, so an earlier one stays in the user info.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userInfo_ = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    // Refuses an unclosed bracket and the empty "[]".
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    url.host_ = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
    }
  } else {
    const size_t portColon = authority.find(':');
    url.host_ = std::string(authority.substr(0, portColon));
    if (portColon != std::string_view::npos) portText = authority.substr(portColon + 1);
    if (url.host_.find_first_of("[]") != std::string::npos) return std::nullopt;
  }
  if (url.host_.empty()) return std::nullopt;
  // "host:" with nothing after the colon keeps the default port.
  if (!portText.empty()) {
    int port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The end check refuses trailing text such as "80x"; the range check refuses "-1" and 0, which
    // port_ keeps for "no port given".
    if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) {
      return std::nullopt;
    }
    url.port_ = port;
  }

  const size_t question = rest.find('?');
  std::string_view path = rest.substr(0, question);
  url.path_ = path.empty() ? "/" : std::string(path);
  if (question != std::string_view::npos) {
    // Kept apart from the text so that string() can tell "/a?" from "/a".
    url.hasQuery_ = true;
    url.query_ = std::string(rest.substr(question + 1));
  }
  return url;
}

int URL::port() const {
  if (port_ != 0) return port_;
  if (scheme_ == "http") return 80;
  if (scheme_ == "https") return 443;
  return 0;
}

std::string URL::string() const {
  std::string out = scheme_ + "://";
  if (!userInfo_.empty()) out += userInfo_ + "@";
  // The brackets were stripped in parsing; without them the host's own colons would run into the
  // port's.
  out += host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  if (port_ != 0) out += ":" + std::to_string(port_);
  out += path_;
  if (hasQuery_) out += "?" + query_;
  return out;
}

}  // namespace pf
