// qvbook txt FILE: what the engine makes of a TXT book: the detected encoding
// (name and code), then the chapter list the TXT kernel would show, one entry
// a line with its byte range, its part number when a long chapter (or a file
// without titles) was cut into parts, and its title.
#include <cstdio>
#include <string>

#include "engine/formats/book_cache.h"
#include "engine/formats/txt_book_reader.h"
#include "engine/layout/application.h"
#include "tools/qvbook/command.h"

namespace {

std::string toUtf8(const DynamicArray<unsigned short>& text) {
  std::string out;
  for (int i = 0; i < text.length; ++i) {
    unsigned c = text.data[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length && text.data[i + 1] >= 0xDC00 &&
        text.data[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text.data[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int runTxt(const qvbook::Args& args) {
  if (args.size() != 1) {
    return qvbook::usageError("txt");
  }
  const std::string& path = args[0];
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
    const std::string title = toUtf8(chapter.title());
    std::printf("%zu [%d-%d]%s %s\n", i, chapter.startByte(), chapter.endByte(), part.c_str(),
                title.empty() ? "(untitled)" : title.c_str());
  }
  return 0;
}

}  // namespace

QVBOOK_COMMAND("txt", "FILE", "encoding, chapters and parts of a TXT book", runTxt);
