// Which sanitizer a translation unit is compiled with, the same way under
// GCC (which defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__) and clang
// (which before version 16 says so only through __has_feature).
//   QV_ADDRESS_SANITIZER  defined when compiled with -fsanitize=address
//   QV_THREAD_SANITIZER   defined when compiled with -fsanitize=thread
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif
