// ZLInputStreamDecorator: a reader of its own over a stream that others share.
// It remembers its own position and moves the shared base there before every
// read, so several readers (an archive's directory scan and its entry streams)
// can take turns on one open file.
#pragma once

#include <cstdint>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/zl_input_stream.h"

class ZLInputStreamDecorator : public ZLInputStream {
 public:
  explicit ZLInputStreamDecorator(qv_shared_ptr<ZLInputStream> base);
  ~ZLInputStreamDecorator() override;

  bool open() override;
  int read(char* buffer, int maxSize) override;
  void close() override;
  void seek(int offset, bool absolute) override;
  int offset() const override;
  int size() const override;

 private:
  qv_shared_ptr<ZLInputStream> base_;
  int64_t baseOffset_ = 0;  // this reader's position in the base stream
};
