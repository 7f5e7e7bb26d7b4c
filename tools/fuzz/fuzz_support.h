// Helpers shared by the libFuzzer targets: default limits, a quiet logger,
// inputs held in memory or written to a scratch file, and bounded reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/zl_input_stream.h"

namespace qvfuzz {

// Called from LLVMFuzzerInitialize. Puts the target's default flags in front
// of the command line (so flags given there still win): a memory cap, so that
// a runaway allocation ends as a reported out-of-memory instead of taking the
// machine down, a per-input time limit and a maximum input length. Also
// silences the engine's logger unless QV_FUZZ_LOG is set, since hostile
// inputs log on every run.
void initialize(int* argc, char*** argv, const std::vector<std::string>& defaults);

// A stream over bytes in memory, so the XML reader can be fed without a file.
class MemoryInputStream : public ZLInputStream {
 public:
  explicit MemoryInputStream(std::string bytes);
  bool open() override;
  int read(char* buffer, int maxSize) override;
  void close() override;
  void seek(int offset, bool absolute) override;
  int offset() const override;
  int size() const override;

 private:
  std::string bytes_;
  size_t offset_ = 0;
  bool isOpen_ = false;
};

// A file of this process's scratch folder (under TMPDIR, removed at exit),
// rewritten with each input. The name decides how ZLFile treats it
// ("book.epub" is an archive, "x.gz" a gzip stream).
std::string scratchFile(const std::string& name, const uint8_t* data, size_t size);

// Reads the stream to its end or to `limit` bytes in pieces of `chunk`;
// returns the count read. The stream must be open.
int64_t drain(ZLInputStream& stream, int64_t limit, int chunk);

// Splits a fuzz input into named parts: every line "@@ name" starts a part
// whose bytes run to the next such line. Bytes before the first marker are
// the part with an empty name. Lets a fuzzer edit the files of an archive
// as text while the target builds the archive around them.
struct Part {
  std::string name;
  std::string bytes;
};
std::vector<Part> splitParts(std::string_view input);

// The archive of a book given as parts: every named part becomes an entry,
// stored, or deflated when its name starts with '~' (which is dropped). An
// input that already starts with "PK" is taken as the archive itself.
std::string bookArchive(std::string_view input);

}  // namespace qvfuzz
