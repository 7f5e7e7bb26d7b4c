// The platform's object model.
//
// Every framework-style object derives from pf::Object and is held by a
// pf::Ref (a shared pointer). References that must not keep an object alive
// (delegates, data sources, back pointers, observers) are pf::Weak.
//
// Creation has two phases, like allocation followed by an initializer: the
// object is first built with its default constructor and then initialized
// through a member function that may refuse. Splitting the two lets an
// initializer hand out `self()` (register itself as an observer or a
// delegate), which a constructor of a shared object cannot do.
//
//   auto view = pf::make<View>(&View::initWithFrame, frame);  // null if it refused
//   auto plain = pf::make<Thing>();                           // calls init()
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pf {

class Value;
namespace detail {
class ObserverTable;
}

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using Weak = std::weak_ptr<T>;

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The default initializer; subclasses override it to set their defaults.
  // Answering false makes pf::make return null.
  virtual bool init() { return true; }

  // The name the class is known by (archives, logs, "%@").
  virtual std::string className() const { return "Object"; }
  // The "%@" text of the object; by default "<ClassName: 0x...>".
  virtual std::string description() const;

  // A strong reference to this object. Only valid once the object is owned by
  // a Ref, which pf::make guarantees before the initializer runs.
  template <class T = Object>
  Ref<T> self() {
    return std::static_pointer_cast<T>(shared_from_this());
  }
  template <class T = Object>
  Ref<const T> self() const {
    return std::static_pointer_cast<const T>(shared_from_this());
  }
  template <class T = Object>
  Weak<T> weakSelf() {
    return self<T>();
  }

  // Key-value coding of keys the class registry does not list for this class
  // (see class_registry.h, key_value.h). A class that answers such keys itself
  // overrides these: answer true when the key was handled (`*out` filled for a
  // read), false to let the caller report the key as unknown.
  virtual bool valueForUndefinedKey(std::string_view key, Value* out) const;
  virtual bool setValueForUndefinedKey(const Value& value, std::string_view key);

  // Announce a change of the named key to its observers (observation.h):
  // call will before the field changes and did after it. Pairs may nest; only
  // the outermost pair of a key announces, so a setter that announces itself
  // can also be called through key-value coding, which announces too. Setters
  // registered with the class registry are announced automatically when they
  // are called through it; code that writes a field directly announces
  // nothing unless it calls these.
  void willChangeValueForKey(std::string_view key);
  void didChangeValueForKey(std::string_view key);
  // Whether a change of this object would be announced to anyone: it has
  // observers, or this thread is inside an announced change (which an inner
  // pair has to join). A record just made and filled in has neither, and its
  // setters can skip the announcing altogether.
  bool changesAreHeard() const;

 private:
  friend class detail::ObserverTable;
  // Made on the first observer; freed with the object, which ends every
  // observation of it.
  std::atomic<detail::ObserverTable*> observers_{nullptr};
};

// Builds a T and runs `initializer` on it with `args`; null when the
// initializer answers false. The initializer may be declared in a base of T.
template <class T, class C, class... P, class... A>
Ref<T> make(bool (C::*initializer)(P...), A&&... args) {
  static_assert(std::is_base_of_v<C, T>, "the initializer must belong to T or one of its bases");
  static_assert(std::is_base_of_v<Object, T>, "pf::make builds pf::Object subclasses");
  Ref<T> object = std::make_shared<T>();
  C& target = *object;
  if (!(target.*initializer)(std::forward<A>(args)...)) {
    return nullptr;
  }
  return object;
}

template <class T>
Ref<T> make() {
  return make<T>(&Object::init);
}

// A checked downcast of a reference; null when `object` is not a T.
template <class T, class U>
Ref<T> cast(const Ref<U>& object) {
  return std::dynamic_pointer_cast<T>(object);
}

}  // namespace pf
