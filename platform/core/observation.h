// Observation of named keys of an object.
//
// An observer is told of each announced change of one key of one object: a
// change made through the class registry (key-value coding), or one a setter
// announces itself with willChangeValueForKey/didChangeValueForKey. A field
// written directly announces nothing. The handler runs on the thread that
// made the change, after the change, outside any lock of ours, so it may add
// or remove observations.
//
// Nothing is kept alive by an observation: the observed object owns its
// observers' entries and drops them when it ends, and the observer form below
// holds the observer weakly and stops when it is gone. Removing through the
// token is harmless when repeated, after the object ended, or from any thread;
// a change running on another thread at that moment may still reach the
// handler once.
//
// Old and new values are read with valueForKey, so the key should be a
// registered property or one the class answers itself; otherwise they are nil.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf {

enum ObserveOption : unsigned {
  kObserveNew = 1u << 0,      // the change carries the new value
  kObserveOld = 1u << 1,      // the change carries the value before it
  kObserveInitial = 1u << 2,  // the handler is called at once with the current value
};

struct ObservedChange {
  Object& object;
  std::string_view key;
  Value oldValue;  // nil unless kObserveOld (and always nil for the initial call)
  Value newValue;  // nil unless kObserveNew or kObserveInitial
  bool isInitial = false;
};

using ObserverHandler = std::function<void(const ObservedChange&)>;

// The handle of one observation.
class Observation {
 public:
  Observation() = default;
  // Ends the observation; safe to repeat and to call after the object ended.
  void remove();
  bool isActive() const;

  struct State;

 private:
  friend Observation addObserver(const Ref<Object>&, std::string_view, unsigned, ObserverHandler,
                                 Weak<void>);
  explicit Observation(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Observes `key` of `object` with the options (ObserveOption bits). With an
// `observer`, the handler runs only while the observer lives, and the entry
// is dropped once it is gone. A null object gives an inactive observation.
Observation addObserver(const Ref<Object>& object, std::string_view key, unsigned options,
                        ObserverHandler handler, Weak<void> observer = {});

// The same with the observer handed to the handler: handler(O&, change).
template <class O, class F>
Observation addObserver(const Ref<Object>& object, std::string_view key, unsigned options,
                        const Ref<O>& observer, F handler) {
  Weak<O> weak = observer;
  return addObserver(
      object, key, options,
      [weak, handler = std::move(handler)](const ObservedChange& change) {
        if (Ref<O> strong = weak.lock()) handler(*strong, change);
      },
      Weak<void>(observer));
}

}  // namespace pf
