// Which "url" values a trusted page may hand the program to fetch from the
// web-page host on its behalf.
//
// Screens that fetch data for a page join the page's value to the host's
// base address and send the user's token with the request; a value that is
// not a plain path on that host (".evil.net/x", "@evil.net/x",
// "//evil.net/x", "\\evil.net", "http://...") would carry the token
// elsewhere. Such values are refused and nothing is sent.
#pragma once

#include <string_view>

namespace pf::ui::web {

// True for a path on the host: "/" first, then no second "/" right after
// it, and no "@" or "\" anywhere (the query included). A scheme cannot
// follow, since the value starts with "/". Control characters and spaces
// are refused too: an address may not hold them.
bool isHostPath(std::string_view value);
// As isHostPath, or the empty text (the base address itself).
bool isEmptyOrHostPath(std::string_view value);

}  // namespace pf::ui::web
