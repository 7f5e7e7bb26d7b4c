#include "engine/base/zl_input_stream.h"

#include "engine/base/zl_output_stream.h"

ZLInputStream::~ZLInputStream() = default;

void ZLInputStream::seekByReading(int64_t target) {
  if (target < offset() && !open()) {
    return;
  }
  // Skipped in pieces, so a far target does not ask for one huge read.
  constexpr int64_t kPiece = 1 << 20;
  while (offset() < target) {
    const int64_t left = target - offset();
    if (read(nullptr, static_cast<int>(left > kPiece ? kPiece : left)) <= 0) {
      break;
    }
  }
}

ZLOutputStream::~ZLOutputStream() = default;
