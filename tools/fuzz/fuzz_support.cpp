/*
 * Sets up the fuzzing process and turns raw input bytes into what the engine reads: a file on
 * disk, a stream in memory or a ZIP built from marked text. The scratch folder is made on the
 * first scratchFile call and shared by later ones, so writing the same name again replaces the
 * earlier file. bookArchive relies on splitParts for the pieces it packs. Failures to create or
 * write files abort the process, so they cannot pass for a clean run.
 */
#include "tools/fuzz/fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/log/log.h"
#include "engine/base/zl_zip_test_writer.h"

namespace qvfuzz {

namespace {

void quietSink(QVLogLevel, const char*, const char*) {}

// The flag's name with its leading dash and '=': "-max_len=".
std::string flagName(const std::string& flag) {
  const size_t equals = flag.find('=');
  return equals == std::string::npos ? flag : flag.substr(0, equals + 1);
}

// Empty until scratchFile has made the folder, which is also how removeScratchFolder knows there
// is nothing to delete.
std::string& scratchFolder() {
  static std::string folder;
  return folder;
}

void removeScratchFolder() {
  if (!scratchFolder().empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
  }
}

}  // namespace

void initialize(int* argc, char*** argv, const std::vector<std::string>& defaults) {
  if (std::getenv("QV_FUZZ_LOG") == nullptr) {
    qvSetLogSink(quietSink);
  }
  // libFuzzer keeps pointing into the new argument vector until the end.
  static std::vector<std::string>* storage = new std::vector<std::string>();
  static std::vector<char*>* pointers = new std::vector<char*>();
  storage->reserve(defaults.size() + static_cast<size_t>(*argc));
  storage->push_back((*argv)[0]);
  for (const std::string& flag : defaults) {
    bool given = false;
    for (int i = 1; i < *argc; ++i) {
      // Compares only up to the '=', so a given "-max_len=100" drops the default "-max_len=65536"
      // whatever its value.
      given = given || std::strncmp((*argv)[i], flagName(flag).c_str(), flagName(flag).size()) == 0;
    }
    if (!given) {
      storage->push_back(flag);
    }
  }
  for (int i = 1; i < *argc; ++i) {
    storage->push_back((*argv)[i]);
  }
  // Pointers are taken only once all strings are in place: a vector that grows moves its strings,
  // and a short string keeps its characters inside the object.
  for (std::string& s : *storage) {
    pointers->push_back(s.data());
  }
  // argv ends with a null pointer that argc does not count.
  pointers->push_back(nullptr);
  *argc = static_cast<int>(storage->size());
  *argv = pointers->data();
}

MemoryInputStream::MemoryInputStream(std::string bytes) : bytes_(std::move(bytes)) {}

bool MemoryInputStream::open() {
  isOpen_ = true;
  offset_ = 0;
  return true;
}

int MemoryInputStream::read(char* buffer, int maxSize) {
  if (!isOpen_ || maxSize <= 0) {
    return 0;
  }
  // offset_ never exceeds the size, since open, read and seek all keep it in range, so this
  // subtraction cannot wrap.
  const size_t count = std::min(static_cast<size_t>(maxSize), bytes_.size() - offset_);
  // A null buffer skips bytes: nothing is copied, but the offset still advances.
  if (buffer != nullptr) {
    std::memcpy(buffer, bytes_.data() + offset_, count);
  }
  offset_ += count;
  return static_cast<int>(count);
}

void MemoryInputStream::close() { isOpen_ = false; }

void MemoryInputStream::seek(int offset, bool absolute) {
  // Added in 64 bits so a large relative offset cannot overflow int before the clamp to the range
  // from 0 to the size.
  const int64_t target = (absolute ? 0 : static_cast<int64_t>(offset_)) + offset;
  offset_ = static_cast<size_t>(std::clamp<int64_t>(target, 0, static_cast<int64_t>(bytes_.size())));
}

int MemoryInputStream::offset() const { return static_cast<int>(offset_); }

int MemoryInputStream::size() const { return isOpen_ ? static_cast<int>(bytes_.size()) : 0; }

std::string scratchFile(const std::string& name, const uint8_t* data, size_t size) {
  if (scratchFolder().empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvfuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    scratchFolder() = pattern;
    std::atexit(removeScratchFolder);
  }
  const std::string path = scratchFolder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

int64_t drain(ZLInputStream& stream, int64_t limit, int chunk) {
  std::vector<char> buffer(static_cast<size_t>(chunk));
  int64_t total = 0;
  while (total < limit) {
    // The last request shrinks to fit the limit: with limit 4096 and chunk 777, five full reads
    // give 3885 and the sixth asks for 211.
    const int want = static_cast<int>(std::min<int64_t>(chunk, limit - total));
    const int got = stream.read(buffer.data(), want);
    if (got <= 0) {
      break;
    }
    if (got > want) {
      std::fprintf(stderr, "read returned %d bytes for a request of %d\n", got, want);
      std::abort();
    }
    total += got;
  }
  return total;
}

std::vector<Part> splitParts(std::string_view input) {
  // Starts with the unnamed part, so back() is valid before any marker. For example, "x\n@@
  // a\nhi\n@@ b" gives "x" unnamed, "hi" in a, and an empty b.
  std::vector<Part> parts(1);
  size_t position = 0;
  while (position <= input.size()) {
    size_t end = input.find('\n', position);
    const bool last = end == std::string_view::npos;
    if (last) {
      end = input.size();
    }
    const std::string_view line = input.substr(position, end - position);
    if (line.substr(0, 3) == "@@ ") {
      // The newline before a marker belongs to the marker, not to the part.
      if (!parts.back().bytes.empty() && parts.back().bytes.back() == '\n') {
        parts.back().bytes.pop_back();
      }
      parts.push_back(Part{std::string(line.substr(3)), std::string()});
    } else {
      parts.back().bytes.append(line);
      if (!last) {
        parts.back().bytes.push_back('\n');
      }
    }
    if (last) {
      break;
    }
    position = end + 1;
  }
  return parts;
}

std::string bookArchive(std::string_view input) {
  if (input.substr(0, 2) == "PK") {
    return std::string(input);
  }
  std::vector<zltest::ZipEntry> entries;
  for (Part& part : splitParts(input)) {
    // Drops the bytes before the first marker, and any part whose marker has no name.
    if (part.name.empty()) {
      continue;
    }
    zltest::ZipEntry entry;
    // ZIP method numbers: 0 is stored, 8 is deflate.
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

}  // namespace qvfuzz
