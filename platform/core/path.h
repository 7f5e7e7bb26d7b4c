// Path helpers on UTF-8 paths with '/' between components. They only look at
// the text; nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

namespace pf::path {

// "a/b/c.txt" -> "c.txt"; trailing slashes are ignored ("a/b/" -> "b"); "/" -> "/".
std::string lastComponent(std::string_view path);
// "a/b/c.TXT" -> "TXT"; "" when the last component has no dot or starts with
// its only dot (".profile").
std::string extension(std::string_view path);
// "a/b/c.txt" -> "a/b"; "c" -> ""; "/c" -> "/".
std::string deletingLastComponent(std::string_view path);
// "a/b/c.txt" -> "a/b/c"
std::string deletingExtension(std::string_view path);
// Joins with exactly one '/' ("a/" + "/b" -> "a/b"); an empty side gives the other.
std::string appendingComponent(std::string_view path, std::string_view component);

}  // namespace pf::path
