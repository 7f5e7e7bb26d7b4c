// Web addresses: pf::URL and percent-encoding.
//
// Two encoders with different jobs. percentEncodeComponent() is for one piece
// that goes inside an address or a form body (a query value, a form field):
// everything but letters, digits and - _ . ~ is escaped, so the piece can hold
// & = ? / without splitting anything. percentEncodeURL() is for an address
// put together from pieces that were not encoded: it escapes only what cannot
// stand in an address (spaces, controls, non-ASCII bytes, quotes, angle
// brackets, braces, the percent sign and the like) and leaves the separators
// : / ? # & = + alone, so the address keeps its shape. Both work on UTF-8
// bytes; escapes are upper-case hex.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pf {

std::string percentEncodeComponent(std::string_view text);
std::string percentEncodeURL(std::string_view text);
// The decoded text, or nullopt when an escape is malformed ("%4", "%zz") or
// the decoded bytes are not valid UTF-8. '+' stays '+'.
std::optional<std::string> percentDecode(std::string_view text);
// As percentDecode, with '+' read as a space first (form bodies and queries).
std::optional<std::string> formDecode(std::string_view text);

// An absolute address split into its parts. Only what the network layer needs
// is kept: scheme, host, port, path and query (the fragment is dropped, it
// never goes to a server). Parsing refuses spaces, control characters and
// bytes above 0x7E: encode such text with percentEncodeURL first.
class URL {
 public:
  static constexpr size_t kMaxLength = 64 * 1024;

  // Nullopt for text that is not "scheme://host[:port][/path][?query]", for a
  // port outside 1..65535 and for text longer than kMaxLength.
  static std::optional<URL> parse(std::string_view text);

  const std::string& scheme() const { return scheme_; }  // lower case
  const std::string& host() const { return host_; }      // as written; IPv6 without brackets
  // The port written in the address, else 80 for http and 443 for https, else 0.
  int port() const;
  bool hasExplicitPort() const { return port_ != 0; }
  const std::string& path() const { return path_; }      // "/" when the address has none
  const std::string& query() const { return query_; }    // without '?'; "" when none
  // The address again, without the fragment.
  std::string string() const;

 private:
  std::string scheme_;
  std::string userInfo_;
  std::string host_;
  int port_ = 0;
  std::string path_ = "/";
  std::string query_;
  bool hasQuery_ = false;
};

}  // namespace pf
