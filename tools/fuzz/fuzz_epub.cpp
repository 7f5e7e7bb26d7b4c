// Opening an EPUB book: container, marker entry, package document and NCX
// table of contents, then a look at every file the spine names.
//
// An input that starts with "PK" is taken as the archive itself. Any other
// input lists the book's files as parts ("@@ META-INF/container.xml" on a line
// of its own, then the file's bytes), which the target packs into an archive
// of stored entries (a name starting with '~' is deflated instead), so the
// fuzzer edits the XML as text instead of as compressed bytes. The package
// and the table of contents are read again through expat alone, which must
// give what the fast parser gave.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"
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

// The package and table-of-contents readers held to expat: what the fast
// parser gives them must be what expat gives.
class ExpatOpfReader : public COpfReader {
 protected:
  bool readsFast() const override { return false; }
};
class ExpatNcxReader : public NCXReader {
 protected:
  bool readsFast() const override { return false; }
};

std::string packageRecord(COpfReader& reader, const std::string& path, const std::string& root) {
  reader.read(path, root);
  std::string out = reader.opfDirectory + "|" + reader.cssPath + "|" + reader.ncxPath + "|";
  for (const std::string& css : reader.cssPaths) out += css + "|";
  // By id, so that two reads compare whatever order the hash keeps.
  const std::map<std::string, std::string> items(reader.itemPaths.begin(),
                                                 reader.itemPaths.end());
  for (const auto& [id, file] : items) out += id + "=" + file + "|";
  for (const std::string& file : reader.spine) {
    out += file + (reader.nonLinear.count(file) != 0 ? "*|" : "|");
  }
  return out;
}

std::string tocRecord(NCXReader& reader, const std::string& path) {
  reader.readXml(path);
  reader.closeOpenPoints();
  std::string out;
  for (const auto& [order, point] : reader.navPoints) {
    out += std::to_string(order) + " " + std::to_string(point.level) + " ";
    out.append(reinterpret_cast<const char*>(point.label.data),
               static_cast<size_t>(point.label.length) * sizeof(unsigned short));
    out += " " + point.src + "#" + point.fragment + "|";
  }
  return out;
}

void compareFastAndExpatReads(const CEpubBook& book) {
  if (!book.opfPath().empty()) {
    COpfReader fast;
    ExpatOpfReader expat;
    if (packageRecord(fast, book.opfPath(), book.bookRoot()) !=
        packageRecord(expat, book.opfPath(), book.bookRoot())) {
      __builtin_trap();
    }
  }
  if (!book.ncxPath().empty()) {
    NCXReader fast;
    ExpatNcxReader expat;
    if (tocRecord(fast, book.ncxPath()) != tocRecord(expat, book.ncxPath())) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=20",
                      "-max_len=65536"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes =
      qvfuzz::bookArchive(std::string_view(reinterpret_cast<const char*>(data), size));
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
  compareFastAndExpatReads(book);
  // Opening again starts afresh.
  book.open(path.c_str());
  ZLZipEntryCache::clearCache();
  return 0;
}
