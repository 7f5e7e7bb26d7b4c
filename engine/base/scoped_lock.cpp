/*
 * Wraps POSIX mutex setup and teardown so that both return their argument.
 */
#include "engine/base/scoped_lock.h"

pthread_mutex_t* initMutex(pthread_mutex_t* mutex) {
  pthread_mutex_init(mutex, nullptr);
  return mutex;
}

pthread_mutex_t* destroyMutex(pthread_mutex_t* mutex) noexcept {
  pthread_mutex_destroy(mutex);
  return mutex;
}
