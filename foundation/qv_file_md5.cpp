/*
 * Turns a file's content into an MD5 digest, given a path or a local file address. The address
 * form strips scheme, host and query, decodes the escapes and then goes through the path form, so
 * both give the same digest.
 */
#include "foundation/qv_file_md5.h"

#include "platform/core/md5.h"
#include "platform/core/pf_string.h"
#include "platform/net/url.h"
#include "platform/system/file_manager.h"

std::optional<std::string> QVFileMD5HexString(const std::string& path) {
  const auto handle = pf::FileHandle::fileHandleForReadingAtPath(path);
  if (!handle) return std::nullopt;
  pf::MD5 md5;
  for (;;) {
    const pf::Data piece = handle->readDataOfLength(64 * 1024);
    // Tested before the empty piece, so that a failed read cannot pass for the end of the file.
    if (handle->readFailed()) return std::nullopt;
    if (piece.isEmpty()) break;
    md5.update(piece);
  }
  return md5.finishHex();
}

std::optional<std::string> QVFileURLMD5HexString(const std::string& fileURL) {
  static constexpr std::string_view kScheme = "file://";
  if (fileURL.size() <= kScheme.size() || !pf::String(fileURL).lowercaseString().hasPrefix(kScheme))
    return std::nullopt;
  // Only local addresses: "file:///path" or "file://localhost/path".
  std::string_view rest = std::string_view(fileURL).substr(kScheme.size());
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  if (!rest.starts_with('/')) return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));  // a query or fragment names no file
  // Decoded after the cut, so an escaped "%3F" stays part of the name.
  const auto path = pf::percentDecode(rest);
  if (!path) return std::nullopt;
  return QVFileMD5HexString(*path);
}
