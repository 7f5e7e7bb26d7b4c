// ZLUnixFileInputStream: a plain file read through the C library's buffered
// streams. Only regular files below 2 GiB open; anything else is refused with
// a logged reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/base/zl_input_stream.h"

class ZLUnixFileInputStream : public ZLInputStream {
 public:
  explicit ZLUnixFileInputStream(const std::string& path);
  ~ZLUnixFileInputStream() override;

  // Opening an open stream only marks it for rewinding: the next read, seek or
  // skip starts from the beginning again.
  bool open() override;
  int read(char* buffer, int maxSize) override;
  void close() override;
  void seek(int offset, bool absolute) override;
  int offset() const override;
  int size() const override;

  const std::string& path() const { return path_; }

 private:
  int64_t position() const;
  void moveTo(int64_t target);

  std::string path_;
  bool rewindPending_ = false;
  FILE* file_ = nullptr;
  int64_t size_ = 0;  // taken when the file is opened
  // Where the next read starts, kept here: asking the C library costs a
  // system call each time.
  int64_t at_ = 0;
};
