// ZIP archives: the directory, every entry stream (stored, deflated, gzip
// inside ZIP, one level of nested archives), seeking back and forth.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/zl_dir.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

constexpr size_t kMaxEntries = 32;
constexpr int64_t kMaxEntryBytes = 1 << 20;

bool endsWith(const std::string& s, const char* suffix) {
  const std::string tail(suffix);
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void readEntry(const std::string& path) {
  const ZLFile file(path);
  // Looked up through the directory, before and apart from the stream.
  if (file.exists() && file.size() < 0) {
    __builtin_trap();
  }
  qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
  if (stream.isNull() || !stream->open()) {
    return;
  }
  const int size = stream->size();
  const int64_t got = qvfuzz::drain(*stream, kMaxEntryBytes, 4096);
  // A ZIP entry never delivers more than it declares (a gzip stream has no
  // declared size).
  if ((file.archiveFlags & ZLFile::GZIP) == 0 && got > size) {
    __builtin_trap();
  }
  // Backwards (reopens and skips from the start), then forwards by skipping.
  stream->seek(static_cast<int>(got / 2), true);
  qvfuzz::drain(*stream, 4096, 1000);
  stream->seek(-100, false);
  stream->seek(1 << 16, false);
  qvfuzz::drain(*stream, 4096, 3);
  stream->close();
  // Opening again rewinds.
  if (stream->open()) {
    qvfuzz::drain(*stream, 8192, 8192);
  }
}

void walk(const std::string& archive, int depth) {
  const qv_shared_ptr<ZLDir> dir = ZLFile(archive).openDirectory(false);
  if (dir.isNull()) {
    return;
  }
  std::vector<std::string> names;
  dir->listFiles(names, false);
  for (size_t i = 0; i < names.size() && i < kMaxEntries; ++i) {
    const std::string path = dir->childPath(names[i]);
    readEntry(path);
    if (depth == 0 && (endsWith(names[i], ".zip") || endsWith(names[i], ".epub"))) {
      walk(path, depth + 1);
    }
  }
  // A name the directory does not hold.
  readEntry(archive + ":no such entry");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=20",
                      "-max_len=262144"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Directories are cached by path and only rebuilt when the size changes:
  // every input must start from nothing.
  ZLZipEntryCache::clearCache();
  const std::string path = qvfuzz::scratchFile("input.zip", data, size);
  walk(path, 0);
  ZLZipEntryCache::clearCache();
  return 0;
}
