// Marks in the class registry, to come back to.
//
// Test fixtures take a mark before a test and roll back to it afterwards, so
// a stand-in screen one test registers under a real class name is gone for
// the next: the registry keeps the first class of a name, so it would
// otherwise shadow the real one for the rest of the process. Rolled-back
// classes are forgotten by name and by type, but their ClassInfo stays
// alive: pointers handed out stay valid, and registering the same C++ type
// under the same name on the same base again brings back that same ClassInfo.
//
// A module whose registerXxxClasses() registers many classes, and is called
// often (before every use of its records, from any thread), runs the work
// through a RegistrationOnce instead of std::call_once: once, and once more
// after each roll back, so the classes a test rolled back come back when the
// next test asks for them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace pf {

using ClassRegistryMark = size_t;
ClassRegistryMark classRegistryMark();
void rollBackClassRegistry(ClassRegistryMark mark);
// How many roll backs have forgotten a class so far.
uint64_t classRegistryRollBacks();

class RegistrationOnce {
 public:
  template <class F>
  void operator()(F&& registration) {
    const uint64_t current = classRegistryRollBacks() + 1;
    if (ranAt_.load(std::memory_order_acquire) == current) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (ranAt_.load(std::memory_order_relaxed) == current) return;
    registration();
    ranAt_.store(current, std::memory_order_release);
  }

 private:
  std::mutex mutex_;
  std::atomic<uint64_t> ranAt_{0};  // roll backs + 1 when it last ran; 0: never
};

}  // namespace pf
