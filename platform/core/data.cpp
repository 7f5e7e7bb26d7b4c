/*
 * Holds a byte buffer in a shared constant vector and moves it to and from files. Reading opens a
 * descriptor that is known to be a regular file, then collects chunks up to a limit. Writing goes
 * either straight into the target or through a temporary file renamed over it, and both ways use
 * the same write loop.
 */
#include "platform/core/data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/logger.h"
#include "platform/core/path.h"

namespace pf {
namespace {

// write() may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the other
// 6. On failure, some bytes may already be in the file.
bool writeAll(int fd, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

Data::Data(std::vector<uint8_t> bytes)
    : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}

// A null pointer gives an empty buffer whatever the length says.
Data::Data(const void* bytes, size_t length) {
  const auto* begin = static_cast<const uint8_t*>(bytes);
  bytes_ = std::make_shared<const std::vector<uint8_t>>(begin, begin + (bytes ? length : 0));
}

// Never null, even for an empty buffer, but then no byte belongs to the data.
const uint8_t* Data::bytes() const {
  static const uint8_t kNothing = 0;
  return bytes_ && !bytes_->empty() ? bytes_->data() : &kNothing;
}

// Copies the range, cut to what exists: from 8, count 5 of 10 bytes gives 2. The first test keeps
// the subtraction from wrapping.
Data Data::subdata(size_t from, size_t count) const {
  if (from >= length()) return Data();
  count = std::min(count, length() - from);
  return Data(bytes() + from, count);
}

std::string Data::hexString() const {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length() * 2);
  for (size_t i = 0; i < length(); ++i) {
    out += kDigits[bytes()[i] >> 4];
    out += kDigits[bytes()[i] & 0xF];
  }
  return out;
}

// The caller owns the returned descriptor. O_NONBLOCK keeps the open from waiting on a pipe
// without a writer, and the type is checked on the descriptor, so it describes the file actually
// opened.
int openRegularFileForReading(const std::string& path, uint64_t* size) {
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  const int flags = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
  // Reads of a regular file never wait anyway; the flag goes so that the
  // descriptor behaves as any other.
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return -1;
  }
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  return fd;
}

std::optional<Data> Data::contentsOfFile(const std::string& path, size_t limit) {
  uint64_t size = 0;
  const int fd = openRegularFileForReading(path, &size);
  if (fd < 0) return std::nullopt;
  // Refused before any memory is reserved; a file of exactly the limit passes.
  if (size > limit) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size));
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    // The file may grow while it is read; the bound still holds.
    if (bytes.size() + static_cast<size_t>(got) > limit) {
      ::close(fd);
      return std::nullopt;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  return Data(std::move(bytes));
}

bool Data::writeToFile(const std::string& path, bool atomically, Durability durability,
                       unsigned permissions) const {
  if (path.empty()) return false;
  if (!atomically) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes(), length());
    // Closes first, so the descriptor is released even after a failed write.
    return (::close(fd) == 0) && ok;
  }
  std::string temporary = path::deletingLastComponent(path);
  temporary = path::appendingComponent(temporary.empty() ? "." : temporary,
                                       "." + path::lastComponent(path) + ".tmp-XXXXXX");
  // Replaces the Xs in place, so the string then holds the real name.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    logWarning("pf.data", "cannot create a temporary file for %s: %s", path.c_str(),
               std::strerror(errno));
    return false;
  }
  // The sync comes before the rename, so the name never moves to unsynced contents unless kCache
  // was asked for.
  bool ok = writeAll(fd, bytes(), length()) && ::fchmod(fd, permissions) == 0 &&
            (durability == Durability::kCache || ::fsync(fd) == 0);
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  // Logged before unlink, which could change errno.
  logWarning("pf.data", "cannot write %s: %s", path.c_str(), std::strerror(errno));
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace pf
