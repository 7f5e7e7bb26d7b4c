// qvbook keyed-archive FILE: prints a keyed archive (a layout cache, a stored
// chapter list) field by field, without needing the classes that wrote it.
#include <cstdio>

#include "platform/core/keyed_archiver.h"
#include "tools/qvbook/command.h"

namespace {

int runKeyedArchive(const qvbook::Args& args) {
  if (args.size() != 1) return qvbook::usageError("keyed-archive");
  const auto data = pf::Data::contentsOfFile(args[0]);
  if (!data) {
    std::fprintf(stderr, "qvbook keyed-archive: cannot read %s\n", args[0].c_str());
    return 1;
  }
  const auto text = pf::KeyedUnarchiver::describeArchive(*data);
  if (!text) {
    std::fprintf(stderr, "qvbook keyed-archive: %s is not a keyed archive, or is damaged\n",
                 args[0].c_str());
    return 1;
  }
  std::fputs(text->c_str(), stdout);
  return 0;
}

}  // namespace

QVBOOK_COMMAND("keyed-archive", "FILE", "print a keyed archive (caches) field by field",
               runKeyedArchive);
