/*
 * Splits and joins slash-separated paths purely as text. The splitting functions trim trailing
 * slashes first, and the extension functions build on lastComponent, so they agree on what the
 * last part is; a lone "/" survives as the root.
 */
#include "platform/core/path.h"

namespace pf::path {
namespace {

std::string_view trimTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string lastComponent(std::string_view path) {
  path = trimTrailingSlashes(path);
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extension(std::string_view path) {
  // Searching only the last component keeps the dot in "dir.d/file" from counting.
  const std::string last = lastComponent(path);
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return last.substr(dot + 1);
}

std::string deletingLastComponent(std::string_view path) {
  path = trimTrailingSlashes(path);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  // A doubled separator leaves a slash behind: "a//b" is cut to "a/" and trimmed to "a".
  return std::string(trimTrailingSlashes(path.substr(0, slash)));
}

std::string deletingExtension(std::string_view path) {
  path = trimTrailingSlashes(path);
  const std::string ext = extension(path);
  if (ext.empty()) return std::string(path);
  // The 1 is the dot: "c.txt" has 5 bytes, and 5 - 3 - 1 leaves "c".
  return std::string(path.substr(0, path.size() - ext.size() - 1));
}

std::string appendingComponent(std::string_view path, std::string_view component) {
  if (path.empty()) return std::string(component);
  if (component.empty()) return std::string(path);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  std::string out(path);
  // Only the root still ends in a slash here, so "/" and "b" give "/b".
  if (out.back() != '/') out += '/';
  out += component;
  return out;
}

}  // namespace pf::path
