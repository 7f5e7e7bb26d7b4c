// pf::Zip: unpacking ZIP archives (the engine resource archive, book
// packages handed over by other applications).
//
// The archive is untrusted. Before anything is written every entry is
// checked, and the whole archive is refused when one entry has an absolute
// name, a ".." component, is a symbolic link, or is larger than the limits
// allow (by its header, and again by the bytes it really unpacks to). Files
// already in the folder are replaced atomically (overwrite) or kept; an
// entry never writes through a link it finds in the folder. When unpacking
// fails part-way (a damaged or truncated archive) the files and folders this
// call made are removed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/error.h"

namespace pf {

struct ZipLimits {
  uint64_t maxEntrySize = uint64_t{1} << 30;  // unpacked bytes of one entry
  uint64_t maxTotalSize = uint64_t{4} << 30;  // unpacked bytes of the whole archive
  size_t maxEntries = 100000;
};

class Zip {
 public:
  // Error codes, domain "pf.zip".
  enum ErrorCode {
    kZipCannotOpen = 1,    // missing, not an archive, or its directory is damaged
    kZipUnsafeEntry = 2,   // an absolute, "..", link or oversized entry
    kZipDamaged = 3,       // an entry does not unpack (truncated, bad checksum)
    kZipCannotWrite = 4,   // the folder or a file in it cannot be written
  };

  // Unpacks `zip` into `folder` (made with its parents when missing).
  // `overwrite`: an existing file is replaced; otherwise it is kept and the
  // entry skipped. True when every entry was unpacked or skipped.
  static bool unzipFileAtPath(const std::string& zip, const std::string& folder, bool overwrite,
                              Error* error = nullptr, const ZipLimits& limits = {});
};

}  // namespace pf
