// gzip streams: the header scan, inflate, seeking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/zl_file.h"
#include "tools/fuzz/fuzz_support.h"

// Writes the input under a .gz name so ZLFile treats it as gzip, drains at most 4 MiB of output
// because a small input can inflate hugely, then rereads from a third of the way in.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=20",
                      "-max_len=65536"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::scratchFile("input.txt.gz", data, size);
  const ZLFile file(path);
  qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
  if (stream.isNull() || !stream->open()) {
    return 0;
  }
  const int64_t got = qvfuzz::drain(*stream, 4 << 20, 4096);
  stream->seek(static_cast<int>(got / 3), true);
  qvfuzz::drain(*stream, 4096, 777);
  // Relative moves: one byte back, then a jump that may pass the end.
  stream->seek(-1, false);
  stream->seek(100000, false);
  stream->close();
  return 0;
}
