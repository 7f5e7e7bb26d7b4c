/*
 * Passes each call on to the shared base and, after an open, read or seek, takes the position back
 * from it, so baseOffset_ holds where the base really stopped after clamping or a short read.
 */
#include "engine/base/zl_input_stream_decorator.h"

#include <utility>

ZLInputStreamDecorator::ZLInputStreamDecorator(qv_shared_ptr<ZLInputStream> base)
    : base_(std::move(base)) {}

ZLInputStreamDecorator::~ZLInputStreamDecorator() = default;

bool ZLInputStreamDecorator::open() {
  if (base_.isNull()) {
    return false;
  }
  const bool opened = base_->open();
  baseOffset_ = base_->offset();
  return opened;
}

int ZLInputStreamDecorator::read(char* buffer, int maxSize) {
  if (base_.isNull()) {
    return 0;
  }
  base_->seek(static_cast<int>(baseOffset_), true);
  const int count = base_->read(buffer, maxSize);
  baseOffset_ = base_->offset();
  return count;
}

// Closes the base for every reader that shares it.
void ZLInputStreamDecorator::close() {
  if (!base_.isNull()) {
    base_->close();
  }
}

void ZLInputStreamDecorator::seek(int offset, bool absolute) {
  if (base_.isNull()) {
    return;
  }
  // Summed in 64 bits: 2147483647 + 10 gives 2147483657, which is clamped before the cast to int.
  int64_t target = absolute ? offset : baseOffset_ + offset;
  if (target < 0) {
    target = 0;
  } else if (target > kZLMaxStreamSize) {
    target = kZLMaxStreamSize;
  }
  base_->seek(static_cast<int>(target), true);
  baseOffset_ = base_->offset();
}

int ZLInputStreamDecorator::offset() const {
  return static_cast<int>(baseOffset_);
}

int ZLInputStreamDecorator::size() const {
  return base_.isNull() ? 0 : base_->size();
}
