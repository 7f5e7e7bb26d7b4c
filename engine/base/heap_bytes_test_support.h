// The bytes a test program has allocated and not freed, from whichever
// allocator it runs on: the address sanitizer's or the C library's.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(QV_TEST_UNDER_ASAN)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace heap_testing {

inline size_t liveHeapBytes() {
#if defined(QV_TEST_UNDER_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  // Blocks glibc maps on their own (a large buffer) are counted apart.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace heap_testing
