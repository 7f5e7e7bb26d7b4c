// A TXT book: its encoding detected, its chapters listed (titles found, the
// list closed up and long chapters cut into parts) and the text of every
// chapter decoded into elements.
//
// The input is the file. An input whose first line is "@@ repeat N" stands
// for the rest of it repeated N times (at most kMaxFileBytes in all), so a
// small input reaches the sizes at which chapters are cut into parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/zl_file.h"
#include "engine/formats/chapter.h"
#include "engine/formats/txt_book_reader.h"
#include "engine/formats/txt_reader.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxChapters = 64;

// Decodes a byte range into the reader's elements without laying it out:
// the layout is fuzz_epub_layout's business, and the decoding is what
// differs between TXT encodings.
class DecodingReader : public TxtBookReader {
 public:
  using TxtBookReader::TxtBookReader;
  int32_t decode(const std::string& path, int32_t first, int32_t last) {
    wholeFile_ = true;  // no layout after the read
    sourcePath_ = path;
    return parseRange(ZLFile(path), first, last);
  }
};

std::string fileBytes(std::string_view input) {
  constexpr std::string_view kRepeat = "@@ repeat ";
  if (input.substr(0, kRepeat.size()) != kRepeat) {
    return std::string(input);
  }
  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) {
    return std::string(input);
  }
  const long count = std::strtol(std::string(input.substr(kRepeat.size(), newline)).c_str(), nullptr, 10);
  const std::string_view body = input.substr(newline + 1);
  std::string out;
  for (long i = 0; i < count && !body.empty() && out.size() + body.size() <= kMaxFileBytes; ++i) {
    out.append(body);
  }
  return out;
}

bool isUtf16(int32_t encoding) {
  return encoding == TxtEncodingUtf16LE || encoding == TxtEncodingUtf16BE;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=20",
                      "-max_len=65536"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string path =
      qvfuzz::scratchFile("book.txt", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const int32_t encoding = detectTextEncoding(path.c_str());
  if (encoding < TxtEncodingUnreadable || encoding > TxtEncodingUtf8) {
    __builtin_trap();
  }
  TxtBookReaderForChapterList finder(encoding);
  const int32_t listed = finder.readFile(path, false, false);
  if (encoding == TxtEncodingUnreadable) {
    // Not text: nothing is read and no chapter made.
    if (listed != -5 || !finder.chapters().empty()) {
      __builtin_trap();
    }
    return 0;
  }
  if (listed != -1) {
    __builtin_trap();
  }
  const auto& chapters = finder.chapters();
  const auto& parts = finder.partInfos();
  if (parts.size() != chapters.size() || bytes.empty() != chapters.empty()) {
    __builtin_trap();
  }
  // The chapters follow each other without gap or overlap up to the end of
  // the file (only a blank prefix may stay outside), and a UTF-16 chapter
  // starts on a whole unit.
  const auto fileEnd = static_cast<int64_t>(bytes.size()) - 1;
  for (size_t i = 0; i < chapters.size(); ++i) {
    const CChapter& chapter = *chapters[i];
    const bool joined = i == 0 || chapter.startByte() == int64_t(chapters[i - 1]->endByte()) + 1;
    if (chapter.startByte() < 0 || chapter.startByte() > chapter.endByte() ||
        chapter.endByte() > fileEnd || !joined ||
        (isUtf16(encoding) && chapter.startByte() % 2 != 0) || parts[i].part < 1 ||
        parts[i].part > parts[i].parts || chapter.path() != path) {
      __builtin_trap();
    }
  }
  if (!chapters.empty() && chapters.back()->endByte() != fileEnd) {
    __builtin_trap();
  }
  for (size_t i = 0; i < chapters.size() && i < kMaxChapters; ++i) {
    const CChapter& chapter = *chapters[i];
    DecodingReader reader("", encoding);
    if (reader.decode(path, chapter.startByte(), chapter.endByte()) != -1) {
      __builtin_trap();
    }
    // One element per UTF-16 unit, and no unit without a byte behind it
    // (the mark of a UTF-8 first line may add one).
    const int64_t rangeBytes = int64_t(chapter.endByte()) - chapter.startByte() + 1;
    if (static_cast<int64_t>(reader.elements().size()) > rangeBytes + 1) {
      __builtin_trap();
    }
  }
  return 0;
}
