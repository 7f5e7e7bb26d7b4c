// qvbook ls ARCHIVE: the entry names of a ZIP archive (an EPUB), one a line,
// in byte order, as the engine's own directory reader sees them; for a folder,
// the regular files in it, sorted.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "tools/qvbook/command.h"

namespace {

int runLs(const qvbook::Args& args) {
  if (args.size() != 1) {
    return qvbook::usageError("ls");
  }
  const ZLFile file(args[0]);
  if (!file.exists()) {
    std::fprintf(stderr, "qvbook ls: %s: no such file\n", args[0].c_str());
    return 1;
  }
  std::vector<std::string> names;
  if (file.isDirectory()) {
    file.openDirectory()->listFiles(names, true);
    std::sort(names.begin(), names.end());
  } else if ((file.archiveFlags & ZLFile::ZIP) != 0) {
    qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
    if (stream.isNull()) {
      std::fprintf(stderr, "qvbook ls: %s: cannot open\n", args[0].c_str());
      return 1;
    }
    qv_shared_ptr<ZLZipEntryCache> directory = ZLZipEntryCache::cacheFor(file.path, *stream);
    if (!directory->isValid()) {
      std::fprintf(stderr, "qvbook ls: %s: not a readable ZIP archive\n", args[0].c_str());
      return 1;
    }
    directory->appendNames(names);
  } else {
    std::fprintf(stderr, "qvbook ls: %s: not a folder or a .zip/.epub archive\n", args[0].c_str());
    return 1;
  }
  for (const std::string& name : names) {
    std::printf("%s\n", name.c_str());
  }
  return 0;
}

}  // namespace

QVBOOK_COMMAND("ls", "ARCHIVE", "entry names of a ZIP/EPUB archive, one a line", runLs);
