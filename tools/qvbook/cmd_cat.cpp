// qvbook cat PATH: the bytes of a file, an archive entry
// ("book.epub:OEBPS/content.opf") or a gzip file's content, to stdout.
#include <cstdio>
#include <vector>

#include "engine/base/zl_file.h"
#include "tools/qvbook/book_location.h"
#include "tools/qvbook/command.h"

namespace {

int runCat(const qvbook::Args& args) {
  if (args.size() != 1) {
    return qvbook::usageError("cat");
  }
  const qvbook::BookLocation location = qvbook::splitBookLocation(args[0]);
  // Only a path with an entry part is refused here. A TXT or PDF book named on its own goes on,
  // and its raw bytes are copied.
  if (!location.entry.empty() &&
      (qvbook::isTxtBookPath(location.book) || qvbook::isPdfBookPath(location.book))) {
    return qvbook::refuseBookKind("cat", args[0],
                                  "needs a file or an archive entry; a TXT or PDF book has no "
                                  "entries (qvbook txt lists a TXT book's chapters)");
  }
  const ZLFile file(args[0]);
  qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
  // A path may yield no stream at all, so the pointer is tested before open() is called through
  // it.
  if (stream.isNull() || !stream->open()) {
    std::fprintf(stderr, "qvbook cat: %s: cannot open\n", args[0].c_str());
    return 1;
  }
  std::vector<char> buffer(1 << 16);
  while (true) {
    const int count = stream->read(buffer.data(), static_cast<int>(buffer.size()));
    // Zero and negative counts both end the copy, so this does not tell the end of the data from a
    // failed read. The size check after the loop does, where the stream reports a size.
    if (count <= 0) {
      break;
    }
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(count), stdout) !=
        static_cast<size_t>(count)) {
      std::fprintf(stderr, "qvbook cat: write error\n");
      return 1;
    }
  }
  // An entry that ends before its declared size was damaged on the way.
  if (stream->size() > 0 && stream->offset() < stream->size()) {
    std::fprintf(stderr, "qvbook cat: %s: ends after %d of %d bytes\n", args[0].c_str(),
                 stream->offset(), stream->size());
    return 1;
  }
  // stdout is buffered, so a write failure may show only when the last bytes are flushed.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

QVBOOK_COMMAND("cat", "PATH", "bytes of a file, an archive entry (book.epub:OEBPS/x) or a .gz",
               runCat);
