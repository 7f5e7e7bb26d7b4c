/*
 * Builds a record's book-cache key from its path, adding the byte range for TXT.
 */
#include "engine/base/engine_records.h"

#include <cstdio>

CEBookParams::CEBookParams(const char* path, EBookType type)
    : path(path != nullptr ? path : ""), type(type) {
  // A TXT record still has both bytes at -1 here, so its key stays empty until a later ComputeKey
  // call.
  ComputeKey();
}

void CEBookParams::ComputeKey() {
  if (path.empty()) {
    return;
  }
  if (type == EBookTypeTxt) {
    if (startByte == -1 || endByte == -1) {
      return;
    }
    char buffer[kKeyBufferSize];
    std::snprintf(buffer, sizeof buffer, "%s%d%d", path.c_str(), startByte, endByte);
    key = buffer;
  } else if (type == EBookTypeEpub) {
    key = path;
  }
}
