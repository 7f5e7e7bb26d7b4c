// qvbook txt FILE: what the engine makes of a TXT book: the detected encoding
// (name and code), then the chapter list the TXT kernel would show, one entry
// a line with its byte range, its part number when a long chapter (or a file
// without titles) was cut into parts, and its title.
#include <cstdio>
#include <string>

#include "engine/base/text_utils.h"
#include "engine/formats/book_cache.h"
#include "engine/formats/txt_book_reader.h"
#include "engine/interface/application.h"
#include "tools/qvbook/book_location.h"
#include "tools/qvbook/command.h"

namespace {


int runTxt(const qvbook::Args& args) {
  if (args.size() != 1) {
    return qvbook::usageError("txt");
  }
  const std::string& path = args[0];
  if (qvbook::isEpubBookPath(path) || qvbook::isPdfBookPath(path)) {
    return qvbook::refuseBookKind("txt", path, "needs a TXT book (qvbook epub reads an EPUB book)");
  }
  // A missing file is detection's to report (unreadable); a pipe or a device
  // is refused before anything opens it.
  if (const std::string reason = qvbook::refusedBookReason(path);
      qvbook::pathExists(path) && !reason.empty()) {
    std::fprintf(stderr, "qvbook txt: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
  }
  BookCache* cache = Application::instance()->bookCache();
  const int32_t detected = cache->detectTxtEncoding(path.c_str());
  const int32_t encoding = cache->txtEncoding();
  std::printf("encoding: %s (%d)\n", txtEncodingName(encoding), encoding);
  if (detected != 0) {
    std::fprintf(stderr, "qvbook txt: %s cannot be read as a text book\n", path.c_str());
    return 1;
  }
  std::printf("size: %d\n", fileSize(path));

  TxtBookReaderForChapterList finder(encoding);
  const int32_t status = finder.readFile(path, false, false);
  if (status != -1) {
    std::fprintf(stderr, "qvbook txt: reading %s failed (%d)\n", path.c_str(), status);
    return 1;
  }
  const auto& chapters = finder.chapters();
  const auto& parts = finder.partInfos();
  std::printf("chapters: %zu\n", chapters.size());
  for (size_t i = 0; i < chapters.size(); ++i) {
    const CChapter& chapter = *chapters[i];
    std::string part;
    if (i < parts.size() && parts[i].parts > 1) {
      part = " part " + std::to_string(parts[i].part) + "/" + std::to_string(parts[i].parts);
    }
    const auto& units = chapter.title();
    const std::string title = utf16ToUtf8(units.data, units.length);
    std::printf("%zu [%d-%d]%s %s\n", i, chapter.startByte(), chapter.endByte(), part.c_str(),
                title.empty() ? "(untitled)" : title.c_str());
  }
  return 0;
}

}  // namespace

QVBOOK_COMMAND("txt", "FILE", "encoding, chapters and parts of a TXT book", runTxt);
