/*
 * Keeps the process-wide default backend in one slot that both getter and setter touch only under
 * a shared mutex, and creates the serial work queue on first request.
 */
#include "platform/store/store_backend.h"

#include <mutex>

#include "platform/store/local_store_backend.h"

namespace pf::store {
namespace {

std::mutex& defaultsMutex() {
  static std::mutex mutex;
  return mutex;
}

Ref<StoreBackend>& defaultSlot() {  // guarded by defaultsMutex()
  static Ref<StoreBackend>* backend = new Ref<StoreBackend>();
  return *backend;
}

}  // namespace

Ref<StoreBackend> StoreBackend::defaultBackend() {
  std::lock_guard<std::mutex> lock(defaultsMutex());
  Ref<StoreBackend>& slot = defaultSlot();
  // Filled under the lock, so two threads asking at once get the same new backend.
  if (!slot) slot = pf::make<LocalStoreBackend>();
  return slot;
}

void StoreBackend::setDefaultBackend(Ref<StoreBackend> backend) {
  std::lock_guard<std::mutex> lock(defaultsMutex());
  defaultSlot() = std::move(backend);
}

Ref<DispatchQueue> StoreBackend::workQueue() {
  static const Ref<DispatchQueue> queue = DispatchQueue::createSerial("pf.store");
  return queue;
}

}  // namespace pf::store
