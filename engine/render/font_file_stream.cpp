#include "engine/render/font_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace font_file_stream {
namespace {

constexpr size_t kSlots = kCacheBytes / kBlockBytes;

struct Slot {
  size_t block = SIZE_MAX;  // the file block held, SIZE_MAX for none
  size_t length = 0;        // bytes of it (the file's last block may be short)
  uint64_t lastUse = 0;
  std::unique_ptr<unsigned char[]> bytes;
};

struct BlockStream {
  FT_StreamRec stream{};
  int fd = -1;
  size_t fileSize = 0;
  std::vector<int32_t> slotOfBlock;  // per file block: its slot, or -1
  Slot slots[kSlots];
  uint64_t clock = 0;
  size_t cached = 0;
  size_t reads = 0;

  ~BlockStream() {
    if (fd >= 0) ::close(fd);
  }
};

BlockStream* blockStreamOf(FT_Stream stream) {
  return static_cast<BlockStream*>(stream->descriptor.pointer);
}

// Reads exactly `count` bytes at `offset` unless the file ends or fails
// first; the bytes read.
size_t readFile(BlockStream& s, size_t offset, unsigned char* out, size_t count) {
  ++s.reads;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(s.fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// The slot holding file block `block`, filled on a miss in place of the one
// used longest ago; null when the file cannot be read there.
Slot* slotFor(BlockStream& s, size_t block) {
  int32_t& index = s.slotOfBlock[block];
  if (index >= 0) {
    Slot& slot = s.slots[index];
    slot.lastUse = ++s.clock;
    return &slot;
  }
  size_t chosen = 0;
  for (size_t i = 1; i < kSlots && s.slots[chosen].block != SIZE_MAX; ++i) {
    if (s.slots[i].block == SIZE_MAX || s.slots[i].lastUse < s.slots[chosen].lastUse) chosen = i;
  }
  Slot& slot = s.slots[chosen];
  if (slot.block != SIZE_MAX) {
    s.slotOfBlock[slot.block] = -1;
    s.cached -= slot.length;
    slot.block = SIZE_MAX;
  }
  // Not cleared first: the read fills it.
  if (!slot.bytes) slot.bytes.reset(new unsigned char[kBlockBytes]);
  const size_t start = block * kBlockBytes;
  const size_t wanted = std::min(kBlockBytes, s.fileSize - start);
  if (readFile(s, start, slot.bytes.get(), wanted) != wanted) return nullptr;
  slot.block = block;
  slot.length = wanted;
  slot.lastUse = ++s.clock;
  s.cached += wanted;
  index = static_cast<int32_t>(chosen);
  return &slot;
}

unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                         unsigned long count) {
  BlockStream& s = *blockStreamOf(stream);
  if (count == 0) return offset <= s.fileSize ? 0 : 1;  // a seek: nonzero is an error
  if (offset >= s.fileSize) return 0;
  const size_t wanted = std::min<size_t>(count, s.fileSize - offset);
  // Tables the library keeps copies of come in one large read: passed
  // straight through, they would only push the blocks in use out.
  if (wanted >= kBlockBytes) return readFile(s, offset, buffer, wanted);
  size_t done = 0;
  while (done < wanted) {
    const size_t at = offset + done;
    const Slot* slot = slotFor(s, at / kBlockBytes);
    if (slot == nullptr) break;
    const size_t within = at % kBlockBytes;
    const size_t n = std::min(wanted - done, slot->length - within);
    std::memcpy(buffer + done, slot->bytes.get() + within, n);
    done += n;
  }
  return done;
}

void closeStream(FT_Stream stream) {
  delete blockStreamOf(stream);
}

const BlockStream* ownStream(FT_Face face) {
  if (face == nullptr || face->stream == nullptr || face->stream->read != &readStream) return nullptr;
  return blockStreamOf(face->stream);
}

}  // namespace

FT_Error openFace(FT_Library library, const std::string& file, int faceIndex, FT_Face* face) {
  *face = nullptr;
  auto s = std::make_unique<BlockStream>();
  s->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (s->fd < 0 || ::fstat(s->fd, &info) != 0) return FT_Err_Cannot_Open_Resource;
  if (!S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<uint64_t>(info.st_size) > 0x7FFFFFFFu) {
    return FT_Err_Invalid_Stream_Operation;  // the library's streams stop at 2 GB
  }
  s->fileSize = static_cast<size_t>(info.st_size);
  s->slotOfBlock.assign((s->fileSize + kBlockBytes - 1) / kBlockBytes, -1);
  s->stream.size = static_cast<unsigned long>(s->fileSize);
  s->stream.descriptor.pointer = s.get();
  s->stream.read = &readStream;
  s->stream.close = &closeStream;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  // From here the library owns the stream: it closes it (and so frees it)
  // with the face, or before it returns an error.
  args.stream = &s.release()->stream;
  return FT_Open_Face(library, &args, faceIndex, face);
}

size_t cachedBytes(FT_Face face) {
  const BlockStream* s = ownStream(face);
  return s == nullptr ? 0 : s->cached;
}

size_t fileReads(FT_Face face) {
  const BlockStream* s = ownStream(face);
  return s == nullptr ? 0 : s->reads;
}

}  // namespace font_file_stream
