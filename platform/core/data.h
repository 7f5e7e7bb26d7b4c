// pf::Data: an immutable run of bytes. Copies share one buffer, so handing
// page images and archives around costs no copying; the buffer never changes
// once made, which also makes sharing across threads safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// Opens a regular file for reading and answers its descriptor (close-on-exec),
// or -1 for anything else: a missing file, a folder, a pipe, a socket or a
// device is refused without a byte read and without ever waiting (a pipe
// with no writer would block a plain open). *size, when given, gets the
// file's size.
int openRegularFileForReading(const std::string& path, uint64_t* size = nullptr);

class Data {
 public:
  // Files larger than this are refused by contentsOfFile unless the caller
  // asks for another bound.
  static constexpr size_t kDefaultReadLimit = size_t{256} << 20;

  Data() = default;
  explicit Data(std::vector<uint8_t> bytes);
  Data(const void* bytes, size_t length);
  static Data fromString(std::string_view bytes) { return Data(bytes.data(), bytes.size()); }

  const uint8_t* bytes() const;
  size_t length() const { return bytes_ ? bytes_->size() : 0; }
  bool isEmpty() const { return length() == 0; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes()), length()};
  }
  // Bytes [from, from + count), clamped to the data.
  Data subdata(size_t from, size_t count) const;
  std::string hexString() const;  // lower case, two digits a byte, nothing between

  friend bool operator==(const Data& a, const Data& b) { return a.view() == b.view(); }

  // The whole file, or nullopt when it cannot be read, is not a regular file
  // or is larger than `limit` bytes.
  static std::optional<Data> contentsOfFile(const std::string& path,
                                            size_t limit = kDefaultReadLimit);
  // How far an atomic write goes before it answers: kSynced flushes the new
  // file to disk before the rename (user data: it survives a power loss);
  // kCache leaves that to the system (a cache that can be made again, where
  // the flush would only slow the reader down: after a crash the file may be
  // missing or damaged, and its reader rebuilds it).
  enum class Durability { kSynced, kCache };
  // Writes the bytes to `path`. Atomically: into a temporary file beside it,
  // then renamed over `path`, so a reader sees either the old file or the
  // whole new one and a failure leaves the old file alone. `permissions`
  // are the new file's mode bits; an atomic write never shows the bytes
  // under looser ones (the temporary file is private until renamed).
  bool writeToFile(const std::string& path, bool atomically = true,
                   Durability durability = Durability::kSynced,
                   unsigned permissions = 0644) const;

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace pf
