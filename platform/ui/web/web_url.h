// Addresses as pages use them: resolving a link against the page's address,
// file addresses, and the origin a page's messages come from.
#pragma once

#include <string>
#include <string_view>

namespace pf::ui::web {

// The scheme in lower case ("http", "file", "loginsuccess"), empty when the
// text has none.
std::string schemeOf(std::string_view url);
// `ref` resolved against `base` (absolute references are kept; dot
// segments are removed; the fragment of `base` is dropped).
std::string resolveURL(std::string_view base, std::string_view ref);
// "file://" + the path, with the characters an address cannot hold escaped.
std::string fileURLWithPath(std::string_view path);
// The local path of a file address (percent-decoded, query and fragment
// dropped); empty for any other address.
std::string pathOfFileURL(std::string_view url);
// "scheme://host[:port]" for http(s), "file://" + the folder of a file
// address, empty for anything else.
std::string originOf(std::string_view url);
// Without the fragment.
std::string stripFragment(std::string_view url);

}  // namespace pf::ui::web
