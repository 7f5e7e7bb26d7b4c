/*
 * Keeps the process-wide table of named instances behind one mutex, each stored with its farewell
 * and a rising order number. Lookups and stores work under the lock. Resets first move the slots
 * out of the table under the lock, then run the farewells with it released, newest first.
 */
#include "platform/core/singleton.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

namespace pf {
namespace {

struct Slot {
  std::shared_ptr<void> instance;
  std::function<void(void*)> farewell;
  uint64_t order = 0;
};

struct Registry {
  std::mutex mutex;
  // The transparent comparator lets a string_view be looked up without building a std::string.
  std::map<std::string, Slot, std::less<>> slots;  // guarded by mutex
  uint64_t nextOrder = 1;                          // guarded by mutex
};

Registry& registry() {
  // Allocated and never deleted, so no static destructor can take it away from a later caller.
  static Registry* shared = new Registry();  // used until exit, by accessors in static destructors too
  return *shared;
}

// Farewells run outside the lock: they may ask for other singletons.
void sayFarewell(std::vector<Slot> slots) {
  // resetAll() collects slots in name order, so they need sorting by age: orders 1, 3, 2 become 3,
  // 2, 1.
  std::sort(slots.begin(), slots.end(),
            [](const Slot& a, const Slot& b) { return a.order > b.order; });
  // The vector holds its references until the function returns, so no instance loses the
  // registry's reference before the last farewell has run.
  for (Slot& slot : slots) {
    if (slot.farewell) slot.farewell(slot.instance.get());
  }
}

}  // namespace

std::shared_ptr<void> Singleton::find(std::string_view name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.slots.find(name);
  return found == r.slots.end() ? nullptr : found->second.instance;
}

std::shared_ptr<void> Singleton::store(std::string_view name, std::shared_ptr<void> instance,
                                       Farewell farewell) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.slots.find(name);
  // The loser of a race gets the instance already stored; its own instance and farewell are
  // dropped unused.
  if (found != r.slots.end()) return found->second.instance;
  Slot& slot = r.slots[std::string(name)];
  slot.instance = std::move(instance);
  slot.farewell = std::move(farewell);
  slot.order = r.nextOrder++;
  return slot.instance;
}

void Singleton::reset(std::string_view name) {
  // Declared outside the locked block so that the slot outlives the lock; the mutex is not
  // recursive, and a farewell that calls find() would otherwise deadlock.
  std::vector<Slot> gone;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.slots.find(name);
    if (found == r.slots.end()) return;
    gone.push_back(std::move(found->second));
    r.slots.erase(found);
  }
  sayFarewell(std::move(gone));
}

void Singleton::resetAll() {
  std::vector<Slot> gone;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [name, slot] : r.slots) gone.push_back(std::move(slot));
    // Cleared before any farewell runs, so an instance that a farewell creates stays registered
    // after resetAll() returns.
    r.slots.clear();
  }
  sayFarewell(std::move(gone));
}

std::vector<std::string> Singleton::names() {
  Registry& r = registry();
  std::vector<std::pair<uint64_t, std::string>> ordered;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& [name, slot] : r.slots) ordered.emplace_back(slot.order, name);
  }
  // Order numbers are unique, so the names never decide the sort.
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string> out;
  for (auto& [order, name] : ordered) out.push_back(std::move(name));
  return out;
}

}  // namespace pf
