// qv_shared_ptr<T>: the engine's reference-counted pointer.
//
// All holders of one object share one count record (qv_shared_ptr_storage)
// whose count is atomic, so holders on different threads (pagination tasks,
// the render task, the main thread) may copy and release freely. The object is
// deleted, with `delete` of static type T, by the release that takes the count
// to 0; the record itself is freed right after. The record is kept small (no
// lock of its own): a laid-out chapter holds one per line. One qv_shared_ptr
// *variable* is not safe to assign on one thread while another thread copies
// it: each thread keeps its own holder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>


template <typename T>
struct qv_shared_ptr_storage {
  std::atomic<int32_t> count{0};
  T* object = nullptr;

  void addReference() noexcept { count.fetch_add(1, std::memory_order_relaxed); }

  // Drops one holder. Returns true when this was the last reference, in which
  // case the object has been deleted and the caller frees the record.
  bool removeReference() noexcept {
    if (count.fetch_sub(1, std::memory_order_acq_rel) != 1) {
      return false;
    }
    T* dying = object;
    object = nullptr;
    delete dying;
    return true;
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
      incoming->addReference();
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
    return storage_->count.load(std::memory_order_acquire);
  }

 private:
  void attachStorage(qv_shared_ptr_storage<T>* storage) {
    storage_ = storage;
    if (storage_ != nullptr) {
      storage_->addReference();
    }
  }

  // Releases this holder's reference; leaves storage_ as it was, so every
  // caller overwrites it or is the destructor.
  void detachStorage() noexcept {
    if (storage_ == nullptr) {
      return;
    }
    if (storage_->removeReference()) {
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
    storage->object = object;
    return storage;
  }

  qv_shared_ptr_storage<T>* storage_ = nullptr;
};

template <typename T>
struct std::hash<qv_shared_ptr<T>> {
  size_t operator()(const qv_shared_ptr<T>& p) const noexcept { return std::hash<T*>()(p.get()); }
};
