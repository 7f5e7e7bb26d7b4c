#include "engine/base/zl_unix_file_input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/log/log.h"

namespace {
constexpr const char* kLog = "file";
}  // namespace

ZLUnixFileInputStream::ZLUnixFileInputStream(const std::string& path) : path_(path) {}

ZLUnixFileInputStream::~ZLUnixFileInputStream() {
  close();
}

bool ZLUnixFileInputStream::open() {
  if (file_ != nullptr) {
    rewindPending_ = true;
    return true;
  }
  // Opened without blocking: opening a pipe for reading would otherwise wait
  // for a writer that never comes. Whatever it is gets looked at before a
  // byte is read.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  // A folder, a device or a pipe is not something the engine can read to an
  // end; /dev/zero would never end at all.
  if (!S_ISREG(info.st_mode)) {
    QV_LOG_WARN(kLog, "not a regular file: %s", path_.c_str());
    ::close(fd);
    return false;
  }
  if (info.st_size > kZLMaxStreamSize) {
    QV_LOG_WARN(kLog, "file of %lld bytes is too large (2 GiB or more): %s",
                static_cast<long long>(info.st_size), path_.c_str());
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return false;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  file_ = file;
  size_ = info.st_size;
  at_ = 0;
  rewindPending_ = false;
  dropReadAhead();
  return true;
}

void ZLUnixFileInputStream::dropReadAhead() {
  aheadFirst_ = 0;
  aheadEnd_ = 0;
  inOrder_ = 0;
}

int64_t ZLUnixFileInputStream::position() const {
  if (file_ == nullptr || rewindPending_) {
    return 0;
  }
  return at_;
}

void ZLUnixFileInputStream::moveTo(int64_t target) {
  if (target < 0) {
    target = 0;
  } else if (target > size_) {
    target = size_;
  }
  const bool pending = rewindPending_;
  rewindPending_ = false;
  // Reading a file range after range (a TXT book's chapters) seeks to where
  // the last read stopped: a system call per range, for nothing, and what
  // was read ahead still follows.
  if (!pending && target == at_ &&
      (aheadFirst_ < aheadEnd_ || (!feof(file_) && !ferror(file_)))) {
    return;
  }
  dropReadAhead();
  if (fseeko(file_, static_cast<off_t>(target), SEEK_SET) == 0) {
    at_ = target;
  } else {
    const off_t at = ftello(file_);
    at_ = at < 0 ? 0 : static_cast<int64_t>(at);
  }
}

int ZLUnixFileInputStream::read(char* buffer, int maxSize) {
  if (file_ == nullptr || maxSize <= 0) {
    return 0;
  }
  if (buffer == nullptr) {
    // A skip stops at the end of the file instead of moving past it.
    const int64_t from = position();
    moveTo(from + maxSize);
    return static_cast<int>(position() - from);
  }
  if (rewindPending_) {
    moveTo(0);
  }
  const auto wanted = static_cast<size_t>(maxSize);
  size_t n = std::min(wanted, aheadEnd_ - aheadFirst_);
  if (n > 0) {
    std::memcpy(buffer, ahead_.get() + aheadFirst_, n);
    aheadFirst_ += n;
  }
  if (n < wanted) {
    const size_t rest = wanted - n;
    if (rest < kReadAheadBytes && inOrder_ >= static_cast<int64_t>(kReadAheadBytes)) {
      if (ahead_ == nullptr) ahead_.reset(new char[kReadAheadBytes]);
      aheadEnd_ = std::fread(ahead_.get(), 1, kReadAheadBytes, file_);
      const size_t taken = std::min(rest, aheadEnd_);
      std::memcpy(buffer + n, ahead_.get(), taken);
      aheadFirst_ = taken;
      n += taken;
    } else {
      n += std::fread(buffer + n, 1, rest, file_);
    }
  }
  at_ += static_cast<int64_t>(n);
  inOrder_ += static_cast<int64_t>(n);
  return static_cast<int>(n);
}

void ZLUnixFileInputStream::close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  rewindPending_ = false;
  size_ = 0;
  at_ = 0;
  dropReadAhead();
}

void ZLUnixFileInputStream::seek(int offset, bool absolute) {
  if (file_ == nullptr) {
    return;
  }
  if (rewindPending_) {
    absolute = true;
  }
  moveTo(absolute ? static_cast<int64_t>(offset) : position() + offset);
}

int ZLUnixFileInputStream::offset() const {
  return static_cast<int>(position());
}

int ZLUnixFileInputStream::size() const {
  return file_ == nullptr ? 0 : static_cast<int>(size_);
}
