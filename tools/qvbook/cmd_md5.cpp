// qvbook md5 FILE: the content digest the reader names its caches after.
#include <cstdio>

#include "foundation/qv_file_md5.h"
#include "tools/qvbook/command.h"

namespace {

int runMd5(const qvbook::Args& args) {
  if (args.size() != 1) return qvbook::usageError("md5");
  const auto digest = QVFileMD5HexString(args[0]);
  if (!digest) {
    std::fprintf(stderr, "qvbook md5: cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::printf("%s\n", digest->c_str());
  return 0;
}

}  // namespace

QVBOOK_COMMAND("md5", "FILE", "the MD5 digest of a file, as cache names use it", runMd5);
