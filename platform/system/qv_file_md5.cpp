/*
 * Digests a file in pieces, so memory use does not grow with its size.
 */
#include "platform/system/qv_file_md5.h"

#include "platform/core/md5.h"
#include "platform/system/file_manager.h"

std::optional<std::string> QVFileMD5HexString(const std::string& path) {
  const auto handle = pf::FileHandle::fileHandleForReadingAtPath(path);
  if (!handle) return std::nullopt;
  pf::MD5 md5;
  for (;;) {
    const pf::Data piece = handle->readDataOfLength(64 * 1024);
    // Asked before the empty check, so a read error gives no digest rather than one of the bytes
    // read so far.
    if (handle->readFailed()) return std::nullopt;
    if (piece.isEmpty()) break;
    md5.update(piece);
  }
  return md5.finishHex();
}
