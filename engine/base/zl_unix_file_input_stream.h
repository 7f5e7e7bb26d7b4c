// ZLUnixFileInputStream: a plain file read through the C library's buffered
// streams. Only regular files below 2 GiB open; anything else is refused with
// a logged reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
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
  // Bytes a stream reads in small pieces, with no seek between them, before
  // it reads ahead in pieces of this size itself.
  static constexpr size_t kReadAheadBytes = size_t{64} << 10;

  int64_t position() const;
  void moveTo(int64_t target);
  // Forgets what was read ahead and the run of reads in order.
  void dropReadAhead();

  std::string path_;
  bool rewindPending_ = false;
  FILE* file_ = nullptr;
  int64_t size_ = 0;  // taken when the file is opened
  // Where the next read starts, kept here: asking the C library costs a
  // system call each time.
  int64_t at_ = 0;
  // Read ahead of at_: the C library's own buffer is a page, and a file read
  // in 2 KB pieces (a TXT book's lines) cost a system call every 4 KB, some
  // twelve thousand for the chapters of a 50 MB book, each dearer than its
  // copy on a virtual machine. Only a stream read in order for a while reads
  // ahead: an archive's stream seeks to each entry it opens, and reading 64
  // KB ahead of a small entry would copy far more than it holds. The file
  // stands at at_ plus the unread bytes.
  std::unique_ptr<char[]> ahead_;
  size_t aheadFirst_ = 0;  // the next unread byte of ahead_
  size_t aheadEnd_ = 0;    // past the last
  int64_t inOrder_ = 0;    // bytes read since the last open or seek
};
