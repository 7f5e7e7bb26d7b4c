// Opening an EPUB book: container, marker entry, package document and NCX
// table of contents, then a look at every file the spine names.
//
// An input that starts with "PK" is taken as the archive itself. Any other
// input lists the book's files as parts ("@@ META-INF/container.xml" on a line
// of its own, then the file's bytes), which the target packs into an archive
// of stored entries (a name starting with '~' is deflated instead), so the
// fuzzer edits the XML as text instead of as compressed bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "engine/base/zl_zip_test_writer.h"
#include "engine/formats/epub_book.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

constexpr size_t kMaxSpineFiles = 16;

// A path of the book: below its root, with no step up and no second archive.
bool insideBook(const std::string& root, const std::string& path) {
  if (path.compare(0, root.size(), root) != 0) {
    return false;
  }
  const std::string rest = "/" + path.substr(root.size()) + "/";
  return rest.find("/../") == std::string::npos && rest.find(':') == std::string::npos;
}

std::string packParts(const std::string& input) {
  std::vector<zltest::ZipEntry> entries;
  for (qvfuzz::Part& part : qvfuzz::splitParts(input)) {
    if (part.name.empty()) {
      continue;
    }
    zltest::ZipEntry entry;
    entry.method = 0;
    if (part.name[0] == '~') {
      entry.method = 8;
      part.name.erase(0, 1);
    }
    entry.name = std::move(part.name);
    entry.data = std::move(part.bytes);
    entries.push_back(std::move(entry));
  }
  return zltest::buildZip(entries);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=20",
                      "-max_len=65536"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.compare(0, 2, "PK") != 0) {
    bytes = packParts(bytes);
  }
  ZLZipEntryCache::clearCache();
  const std::string path = qvfuzz::scratchFile("book.epub", reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size());
  CEpubBook book;
  if (book.open(path.c_str()) == 1) {
    const std::string& root = book.bookRoot();
    for (size_t i = 0; i < book.spine().size() && i < kMaxSpineFiles; ++i) {
      const std::string& file = book.spine()[i];
      // Nothing a book names may lie outside it.
      if (!insideBook(root, file)) {
        __builtin_trap();
      }
      qv_shared_ptr<ZLInputStream> stream = ZLFile(file).openInputStream();
      if (!stream.isNull() && stream->open()) {
        qvfuzz::drain(*stream, 1 << 16, 4096);
      }
      const std::string link = book.resolvePath(file, "../Images/../x.png");
      if (!link.empty() && !insideBook(root, link)) {
        __builtin_trap();
      }
    }
    for (const auto& [order, point] : book.navPoints()) {
      if (order != point.playOrder || point.level < 0 ||
          (!point.src.empty() && !insideBook(root, point.src))) {
        __builtin_trap();
      }
    }
  }
  // Opening again starts afresh.
  book.open(path.c_str());
  ZLZipEntryCache::clearCache();
  return 0;
}
