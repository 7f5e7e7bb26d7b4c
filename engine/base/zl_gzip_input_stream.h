// ZLGzipInputStream: the decompressed content of a gzip file (one member).
// The header is checked in full before open() succeeds; a header that runs to
// the end of the file fails the open. The size is not known: size() is 0.
#pragma once

#include <cstdint>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/zl_input_stream.h"

class ZLZDecompressor;

class ZLGzipInputStream : public ZLInputStream {
 public:
  // Wraps the file's stream in a decorator; opens nothing.
  explicit ZLGzipInputStream(qv_shared_ptr<ZLInputStream> fileStream);
  ~ZLGzipInputStream() override;

  bool open() override;
  int read(char* buffer, int maxSize) override;
  void close() override;
  void seek(int offset, bool absolute) override;
  int offset() const override;
  int size() const override;

 private:
  bool skipHeader(int64_t& headerLength);

  qv_shared_ptr<ZLInputStream> base_;
  int64_t fileSize_ = 0;
  int64_t offset_ = 0;
  bool isOpen_ = false;
  bool reportedEnd_ = false;
  qv_shared_ptr<ZLZDecompressor> decompressor_;
};
