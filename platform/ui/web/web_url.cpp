/*
 * Works on addresses as plain text and keeps no state between calls. schemeOf decides what kind of
 * address it has, and resolveURL and pathOfFileURL ask it before they call split, which relies on
 * a scheme being there. resolveURL merges the reference's path with the base's folder, removes dot
 * segments and joins the pieces again. originOf goes through URL::parse for web addresses and
 * pathOfFileURL for local ones.
 */
#include "platform/ui/web/web_url.h"

#include <cctype>
#include <vector>

#include "platform/net/url.h"

namespace pf::ui::web {
namespace {

struct Parts {
  std::string scheme;     // without ':'
  std::string authority;  // with the leading "//", when present
  std::string path;
  std::string query;  // with '?', when present
};

// Needs a ':' in the address: without one, npos + 1 is 0 and the whole text would land in both the
// scheme and the rest.
Parts split(std::string_view url) {
  Parts p;
  // The fragment goes first, as it may itself hold ':', '/' or '?'.
  url = url.substr(0, url.find('#'));
  const auto colon = url.find(':');
  p.scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) == "//") {
    const auto end = rest.find_first_of("/?", 2);
    p.authority = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  const auto q = rest.find('?');
  p.path = std::string(rest.substr(0, q));
  if (q != std::string_view::npos) p.query = std::string(rest.substr(q));
  return p;
}

// Moves segments from `in` to `out`, a ".." taking the last one back: "/a/b/../c" puts "/a" and
// "/b" in `out`, drops "/b", then adds "/c" for "/a/c".
std::string removeDotSegments(std::string in) {
  std::string out;
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      in.replace(0, 3, "/");
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0 || in == "/..") {
      in = in.size() > 3 ? "/" + in.substr(4) : "/";
      // With `out` already empty nothing is taken back, so "/../a" gives "/a".
      const auto k = out.rfind('/');
      out.erase(k == std::string::npos ? 0 : k);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // The search skips a leading '/', which travels with its segment; otherwise k would be 0 and
      // the loop would never end.
      auto k = in.find('/', in[0] == '/' ? 1 : 0);
      if (k == std::string::npos) k = in.size();
      out += in.substr(0, k);
      in.erase(0, k);
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string schemeOf(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  for (size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') {
      std::string s(url.substr(0, i));
      for (auto& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      return s;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
  }
  return "";
}

std::string stripFragment(std::string_view url) { return std::string(url.substr(0, url.find('#'))); }

std::string resolveURL(std::string_view base, std::string_view ref) {
  while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.front()))) ref.remove_prefix(1);
  while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.back()))) ref.remove_suffix(1);
  if (!schemeOf(ref).empty()) return std::string(ref);
  if (schemeOf(base).empty()) return std::string(ref);
  const Parts b = split(base);
  // Addresses such as about:blank have no path to be relative to.
  if (b.authority.empty() && (b.path.empty() || b.path[0] != '/')) return std::string(ref);
  if (ref.empty()) return stripFragment(base);
  // Tested before the single '/' below, which would take the host for a path.
  if (ref.substr(0, 2) == "//") return b.scheme + ":" + std::string(ref);
  const std::string head = b.scheme + ":" + b.authority;
  if (ref[0] == '#') return head + b.path + b.query + std::string(ref);
  if (ref[0] == '?') return head + b.path + std::string(ref);
  std::string refText(ref);
  std::string suffix;
  // Set aside so that dots and slashes in a query are not treated as path segments.
  const auto cut = refText.find_first_of("?#");
  if (cut != std::string::npos) {
    suffix = refText.substr(cut);
    refText.resize(cut);
  }
  std::string path;
  if (refText[0] == '/') {
    path = refText;
  } else {
    // From "/a/b.html" this keeps "/a/"; "../c" then becomes "/a/../c" and ends as "/c".
    std::string dir = b.path.substr(0, b.path.rfind('/') + 1);
    if (dir.empty() && !b.authority.empty()) dir = "/";
    path = dir + refText;
  }
  return head + removeDotSegments(path) + suffix;
}

std::string fileURLWithPath(std::string_view path) {
  return "file://" + percentEncodeURL(path);
}

std::string pathOfFileURL(std::string_view url) {
  if (schemeOf(url) != "file") return "";
  const Parts p = split(url);
  if (!p.authority.empty() && p.authority != "//" && p.authority != "//localhost") return "";
  std::string out;
  for (size_t i = 0; i < p.path.size(); ++i) {
    // Decoded after the split, so "%3F" becomes a '?' in the file's name rather than starting a
    // query. An incomplete or malformed escape is copied as it stands.
    if (p.path[i] == '%' && i + 2 < p.path.size() && hexValue(p.path[i + 1]) >= 0 &&
        hexValue(p.path[i + 2]) >= 0) {
      out += char(hexValue(p.path[i + 1]) * 16 + hexValue(p.path[i + 2]));
      i += 2;
    } else {
      out += p.path[i];
    }
  }
  return out;
}

std::string originOf(std::string_view url) {
  const std::string scheme = schemeOf(url);
  if (scheme == "http" || scheme == "https") {
    auto parsed = URL::parse(stripFragment(url));
    if (!parsed) return "";
    std::string origin = scheme + "://" + parsed->host();
    if (parsed->hasExplicitPort()) origin += ":" + std::to_string(parsed->port());
    return origin;
  }
  if (scheme == "file") {
    const std::string path = pathOfFileURL(url);
    if (path.empty()) return "";
    return "file://" + path.substr(0, path.rfind('/') + 1);
  }
  return "";
}

}  // namespace pf::ui::web
