#include "engine/base/qv_fs_manager.h"

#include <atomic>
#include <mutex>

namespace {

// The pointer is read on every file operation from any thread; creation and
// destruction are serialised by the mutex.
std::atomic<QVFSManager*> gInstance{nullptr};

std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

QVFSManager* QVFSManager::createInstance() {
  std::lock_guard<std::mutex> lock(instanceMutex());
  QVFSManager* existing = gInstance.load(std::memory_order_acquire);
  if (existing == nullptr) {
    existing = new QVFSManager();
    gInstance.store(existing, std::memory_order_release);
  }
  return existing;
}

void QVFSManager::destroyInstance() {
  std::lock_guard<std::mutex> lock(instanceMutex());
  delete gInstance.exchange(nullptr, std::memory_order_acq_rel);
}

QVFSManager& QVFSManager::instance() {
  QVFSManager* existing = gInstance.load(std::memory_order_acquire);
  return existing != nullptr ? *existing : *createInstance();
}
