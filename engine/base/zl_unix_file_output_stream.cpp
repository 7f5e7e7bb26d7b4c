#include "engine/base/zl_unix_file_output_stream.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/log/log.h"

namespace {
constexpr const char* kLog = "file";
}  // namespace

ZLUnixFileOutputStream::ZLUnixFileOutputStream(const std::string& path) : path_(path) {}

ZLUnixFileOutputStream::~ZLUnixFileOutputStream() {
  close();
}

bool ZLUnixFileOutputStream::open() {
  close();
  hasErrors_ = false;
  tempPath_ = path_ + ".XXXXXX";
  std::vector<char> name(tempPath_.begin(), tempPath_.end());
  name.push_back('\0');
  // mkstemp creates the file with mode 0600 whatever the umask, so the umask
  // (shared by every thread of the process) is left alone.
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    QV_LOG_WARN(kLog, "cannot create a temporary file for %s: %s", path_.c_str(),
                std::strerror(errno));
    tempPath_.clear();
    return false;
  }
  tempPath_.assign(name.data());
  file_ = fdopen(fd, "w+");
  if (file_ == nullptr) {
    ::close(fd);
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  return true;
}

int ZLUnixFileOutputStream::write(const char* data, int length) {
  if (length <= 0) {
    return 0;
  }
  if (file_ == nullptr || data == nullptr) {
    hasErrors_ = true;
    return 0;
  }
  const size_t written = std::fwrite(data, 1, static_cast<size_t>(length), file_);
  if (written != static_cast<size_t>(length)) {
    hasErrors_ = true;
  }
  return static_cast<int>(written);
}

void ZLUnixFileOutputStream::write(const std::string& text) {
  write(text.data(), static_cast<int>(text.size()));
}

void ZLUnixFileOutputStream::close() {
  if (file_ == nullptr) {
    return;
  }
  // Buffered data reaches the disk only here: a full disk shows up as a failed
  // flush or close, and must not publish a truncated file.
  if (std::fflush(file_) != 0) {
    hasErrors_ = true;
  }
  if (std::fclose(file_) != 0) {
    hasErrors_ = true;
  }
  file_ = nullptr;
  if (!hasErrors_ && std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    QV_LOG_WARN(kLog, "cannot rename %s to %s: %s", tempPath_.c_str(), path_.c_str(),
                std::strerror(errno));
    hasErrors_ = true;
  }
  if (hasErrors_) {
    QV_LOG_WARN(kLog, "writing %s failed; the file was left as it was", path_.c_str());
    unlink(tempPath_.c_str());
  }
}
