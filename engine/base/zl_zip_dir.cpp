/*
 * Lists an archive by opening it as a file and taking the names from its cached directory.
 */
#include "engine/base/zl_zip_dir.h"

#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"

void ZLZipDir::listFiles(std::vector<std::string>& names, bool) {
  qv_shared_ptr<ZLInputStream> stream = ZLFile(path()).openInputStream();
  if (stream.isNull()) {
    return;
  }
  ZLZipEntryCache::cacheFor(path(), *stream)->appendNames(names);
}
