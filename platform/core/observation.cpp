/*
 * Delivers changes of named keys to their observers. addObserver puts an entry into a table that
 * is made on the object's first observer, and the returned token shares a State with that entry.
 * willChangeValueForKey records the change, with the old value if wanted, in a per-thread list;
 * the matching didChangeValueForKey takes it out, reads the new value and calls the live entries.
 * A mutex guards the table and is released before handlers run.
 */
#include "platform/core/observation.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/core/key_value.h"

namespace pf {

// Shared by the token and the table entry. The weak object lets the token find the table again
// without keeping the object alive.
struct Observation::State {
  Weak<Object> object;
  std::atomic<bool> active{true};
};

namespace detail {

// The observers of one object. Lives exactly as long as the object.
class ObserverTable {
 public:
  struct Entry {
    std::string key;
    unsigned options;
    ObserverHandler handler;
    bool hasObserver;
    Weak<void> observer;
    std::shared_ptr<Observation::State> state;

    bool live() const {
      return state->active.load(std::memory_order_acquire) &&
             (!hasObserver || !observer.expired());
    }
  };

  // The acquire load pairs with the exchange in ensure, so a thread that sees the pointer also
  // sees a fully built table.
  static ObserverTable* of(const Object& object) {
    return object.observers_.load(std::memory_order_acquire);
  }

  static ObserverTable& ensure(Object& object) {
    ObserverTable* table = of(object);
    if (table != nullptr) return *table;
    auto* made = new ObserverTable();
    if (object.observers_.compare_exchange_strong(table, made, std::memory_order_acq_rel)) {
      return *made;
    }
    delete made;  // another thread installed one first
    return *table;
  }

  void add(std::shared_ptr<Entry> entry) {
    std::lock_guard lock(mutex_);
    prune();
    entries_.push_back(std::move(entry));
  }

  void remove(const Observation::State* state) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [state](const auto& entry) { return entry->state.get() == state; });
  }

  // The live entries for `key`, and the options they ask for together.
  std::vector<std::shared_ptr<Entry>> forKey(std::string_view key, unsigned* options) {
    std::vector<std::shared_ptr<Entry>> matching;
    *options = 0;
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry->key == key && entry->live()) {
        matching.push_back(entry);
        *options |= entry->options;
      }
    }
    return matching;
  }

  bool observes(std::string_view key, unsigned* options) {
    *options = 0;
    bool any = false;
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry->key == key && entry->live()) {
        any = true;
        *options |= entry->options;
      }
    }
    return any;
  }

 private:
  // Drops entries whose observation was removed or whose observer ended.
  void prune() {
    std::erase_if(entries_, [](const auto& entry) { return !entry->live(); });
  }

  std::mutex mutex_;
  // Shared pointers, so that a list copied out by forKey keeps an entry and its handler alive even
  // if that handler removes its own observation.
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace detail

namespace {

using detail::ObserverTable;

// A change announced on this thread and not finished yet.
struct PendingChange {
  const Object* object;
  std::string key;
  int depth;
  Value oldValue;
};
// Per thread, so a pair must be opened and closed on the same thread; a did on another thread
// would not find the old value.
thread_local std::vector<PendingChange> pendingChanges;

PendingChange* findPending(const Object* object, std::string_view key) {
  for (auto it = pendingChanges.rbegin(); it != pendingChanges.rend(); ++it) {
    if (it->object == object && it->key == key) return &*it;
  }
  return nullptr;
}

}  // namespace

Object::~Object() { delete observers_.load(std::memory_order_acquire); }

bool Object::changesAreHeard() const {
  return observers_.load(std::memory_order_acquire) != nullptr || !pendingChanges.empty();
}

void Object::willChangeValueForKey(std::string_view key) {
  if (PendingChange* pending = findPending(this, key)) {
    ++pending->depth;
    return;
  }
  Value oldValue;
  unsigned options = 0;
  ObserverTable* table = ObserverTable::of(*this);
  if (table != nullptr && table->observes(key, &options) && (options & kObserveOld) != 0) {
    oldValue = valueForKey(*this, key);
  }
  pendingChanges.push_back(PendingChange{this, std::string(key), 1, std::move(oldValue)});
}

void Object::didChangeValueForKey(std::string_view key) {
  Value oldValue;
  if (PendingChange* pending = findPending(this, key)) {
    // The calls will, will, did, did take the depth through 1, 2, 1, 0: only the last one goes on.
    if (--pending->depth > 0) return;
    oldValue = std::move(pending->oldValue);
    const auto index = pending - pendingChanges.data();
    // Taken out before handlers run, so a handler that changes the same key opens a new pair
    // instead of joining this one.
    pendingChanges.erase(pendingChanges.begin() + index);
  }
  ObserverTable* table = ObserverTable::of(*this);
  if (table == nullptr) return;
  unsigned options = 0;
  const auto entries = table->forKey(key, &options);
  if (entries.empty()) return;
  // Read once and shared, so the handlers of this change that ask for it get the same new value.
  const Value newValue = (options & kObserveNew) != 0 ? valueForKey(*this, key) : Value();
  for (const auto& entry : entries) {
    if (!entry->live()) continue;  // removed by an earlier handler of this change
    ObservedChange change{*this, key, (entry->options & kObserveOld) != 0 ? oldValue : Value(),
                          (entry->options & kObserveNew) != 0 ? newValue : Value(), false};
    entry->handler(change);
  }
}

Observation addObserver(const Ref<Object>& object, std::string_view key, unsigned options,
                        ObserverHandler handler, Weak<void> observer) {
  if (!object || !handler) return Observation();
  auto state = std::make_shared<Observation::State>();
  state->object = object;
  // A default (empty) weak reference means "no observer"; one made from an
  // observer that already ended still counts, and never fires.
  const bool hasObserver = observer.owner_before(Weak<void>()) || Weak<void>().owner_before(observer);
  auto entry = std::make_shared<ObserverTable::Entry>(ObserverTable::Entry{
      std::string(key), options, std::move(handler), hasObserver, std::move(observer), state});
  ObserverTable::ensure(*object).add(entry);
  // live() is false here if the given observer had already ended, so it gets no initial call
  // either. The call happens before the token is returned.
  if ((options & kObserveInitial) != 0 && entry->live()) {
    entry->handler(ObservedChange{*object, key, Value(), valueForKey(*object, key), true});
  }
  return Observation(std::move(state));
}

void Observation::remove() {
  if (!state_) return;
  // The exchange lets one call through; later or concurrent ones return. The flag falls before the
  // entry is erased, so a delivery already holding the entry skips it at its next live() check.
  if (!state_->active.exchange(false, std::memory_order_acq_rel)) return;
  // The strong reference keeps the object, and so its table, alive during the erase.
  if (const Ref<Object> object = state_->object.lock()) {
    if (ObserverTable* table = ObserverTable::of(*object)) table->remove(state_.get());
  }
}

bool Observation::isActive() const {
  return state_ && state_->active.load(std::memory_order_acquire) && !state_->object.expired();
}

}  // namespace pf
