// qv_shared_ptr<T>: the engine's reference-counted pointer.
//
// All holders of one object share one count record (qv_shared_ptr_storage)
// with a mutex of its own; every count change and the deletion of the object
// happen under that mutex, so holders on different threads (pagination tasks,
// the render task, the main thread) may copy and release freely. The object is
// deleted, with `delete` of static type T, by the release that takes the count
// to 0, while the record's mutex is still held; the record itself is freed
// right after. One qv_shared_ptr *variable* is not safe to assign on one thread
// while another thread copies it: each thread keeps its own holder.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <new>

#include "engine/base/scoped_lock.h"

template <typename T>
struct qv_shared_ptr_storage {
  int32_t count = 0;
  // Never raised by any operation; the record is freed only when both counts are 0.
  int32_t secondCount = 0;
  T* object = nullptr;
  pthread_mutex_t mutex;

  // Drops one holder. Returns true when this was the last reference, in which
  // case the object has been deleted and the caller frees the record.
  bool removeReference() noexcept {
    ScopedLock lock(&mutex);
    --count;
    if (count == 0) {
      T* dying = object;
      object = nullptr;
      delete dying;
    }
    return count == 0 && secondCount == 0;
  }
};

template <typename T>
class qv_shared_ptr {
 public:
  qv_shared_ptr() = default;

  // Takes ownership of `object`; a null object gives an empty pointer.
  qv_shared_ptr(T* object) {  // NOLINT(google-explicit-constructor): engine code assigns raw pointers
    attachStorage(newStorage(object));
  }

  qv_shared_ptr(const qv_shared_ptr& other) { attachStorage(other.storage_); }

  // Moving hands the reference over without touching the count.
  qv_shared_ptr(qv_shared_ptr&& other) noexcept : storage_(other.storage_) {
    other.storage_ = nullptr;
  }

  ~qv_shared_ptr() { detachStorage(); }

  qv_shared_ptr& operator=(const qv_shared_ptr& other) {
    if (this == &other) {
      return *this;
    }
    // Attach first: when both share one object the count never touches 0 on the way.
    qv_shared_ptr_storage<T>* incoming = other.storage_;
    if (incoming != nullptr) {
      ScopedLock lock(&incoming->mutex);
      ++incoming->count;
    }
    detachStorage();
    storage_ = incoming;
    return *this;
  }

  qv_shared_ptr& operator=(qv_shared_ptr&& other) noexcept {
    if (this != &other) {
      detachStorage();
      storage_ = other.storage_;
      other.storage_ = nullptr;
    }
    return *this;
  }

  qv_shared_ptr& operator=(T* object) {
    qv_shared_ptr_storage<T>* fresh = newStorage(object);
    detachStorage();
    storage_ = nullptr;
    attachStorage(fresh);
    return *this;
  }

  // The managed object, or null; read without locking.
  T* get() const { return storage_ != nullptr ? storage_->object : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool isNull() const { return get() == nullptr; }

  // Orders by the managed object's address, an empty pointer counting as 0.
  bool operator<(const qv_shared_ptr& other) const {
    return reinterpret_cast<uintptr_t>(get()) < reinterpret_cast<uintptr_t>(other.get());
  }
  bool operator==(const qv_shared_ptr& other) const { return get() == other.get(); }
  bool operator!=(const qv_shared_ptr& other) const { return get() != other.get(); }

  // Number of holders (for tests and diagnostics).
  int32_t useCount() const {
    if (storage_ == nullptr) {
      return 0;
    }
    ScopedLock lock(&storage_->mutex);
    return storage_->count;
  }

 private:
  void attachStorage(qv_shared_ptr_storage<T>* storage) {
    storage_ = storage;
    if (storage_ != nullptr) {
      ScopedLock lock(&storage_->mutex);
      ++storage_->count;
    }
  }

  // Releases this holder's reference; leaves storage_ as it was, so every
  // caller overwrites it or is the destructor.
  void detachStorage() noexcept {
    if (storage_ == nullptr) {
      return;
    }
    if (storage_->removeReference()) {
      destroyMutex(&storage_->mutex);
      delete storage_;
    }
  }

  static qv_shared_ptr_storage<T>* newStorage(T* object) {
    if (object == nullptr) {
      return nullptr;
    }
    qv_shared_ptr_storage<T>* storage;
    try {
      storage = new qv_shared_ptr_storage<T>();
    } catch (...) {
      delete object;  // the pointer was handed over; nobody else will free it
      throw;
    }
    initMutex(&storage->mutex);
    ScopedLock lock(&storage->mutex);
    storage->object = object;
    storage->count = 0;
    storage->secondCount = 0;
    return storage;
  }

  qv_shared_ptr_storage<T>* storage_ = nullptr;
};

template <typename T>
struct std::hash<qv_shared_ptr<T>> {
  size_t operator()(const qv_shared_ptr<T>& p) const noexcept { return std::hash<T*>()(p.get()); }
};
