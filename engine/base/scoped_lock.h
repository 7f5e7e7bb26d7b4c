// The engine's one way of locking: plain (non-recursive) POSIX mutexes taken
// through a scope guard. A thread must never lock a mutex it already holds.
#pragma once

#include <pthread.h>

pthread_mutex_t* initMutex(pthread_mutex_t* mutex);
pthread_mutex_t* destroyMutex(pthread_mutex_t* mutex) noexcept;

class ScopedLock {
 public:
  explicit ScopedLock(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  ~ScopedLock() { pthread_mutex_unlock(mutex_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};
