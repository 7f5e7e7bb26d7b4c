// The class registry: classes known by name, with their base and their
// properties in declaration order.
//
// Screens are made by class name with key-path parameters, records are mapped
// to table columns by their declared properties and filled from server
// dictionaries by property name; all of that reads this registry. A class
// registers once, in its own .cpp, from its module's registerXxxClasses()
// (called by main and by tests; calling it again changes nothing):
//
//   void QVBook::registerClass() {
//     pf::ClassBuilder<QVBook, QVObject>("QVBook")
//         .property("bookName", &QVBook::bookName, &QVBook::setBookName, {.copy = true})
//         .property("price", &QVBook::price, &QVBook::setPrice, {.type = "NSNumber"})
//         .readonlyProperty("isComplete", &QVBook::isComplete)
//         .commit();
//   }
//
// A base must be registered before its subclasses. A registered class should
// answer its registered name from className().
//
// Property kinds follow the C++ type of the getter: bool, char, short
// (int16_t), int (int32_t), unsigned (uint32_t), 64-bit (int64_t), float,
// double, or an object. Object properties carry the declared type callers
// test: pf::String and std::string are "NSString", pf::Array "NSArray",
// pf::Dictionary "NSDictionary", pf::Data "NSData", Ref<U>/Weak<U> the
// registered name of U, and pf::Value whatever PropertyOptions::type says
// ("NSNumber", "NSDate", a record class, or "" for untyped).
//
// Values reach a property through its getter and setter, so a setter's side
// effects run; writes through the registry announce the change to observers.
//
// Registration is meant for start-up; lookups are safe from any thread, and
// ClassInfo and PropertyInfo objects live until the process ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf {

// Errors of key-value coding (domain "pf.kvc"). A failed set changes nothing.
enum KvcErrorCode {
  kKvcUnknownKey = 1,     // no such property, and the class does not answer the key
  kKvcReadOnly = 2,       // the property has no setter
  kKvcTypeMismatch = 3,   // a text for a number, a number for a text, a wrong class, ...
  kKvcNilForScalar = 4,   // nil for a number property
  kKvcNilInPath = 5,      // a step before the last key of a path is nil
};
inline constexpr const char* kKvcErrorDomain = "pf.kvc";

enum class PropertyKind { Char, Short, Int, Unsigned, Int64, Float, Double, Bool, Object };
// Assign for scalars; objects are Strong unless declared Copy or held Weak.
enum class PropertyOwnership { Assign, Strong, Copy, Weak };

class ClassInfo;

struct PropertyOptions {
  // The declared type of a pf::Value property, or of a Ref property whose
  // class is registered later; ignored for other types.
  std::string type{};
  // The property keeps its own copy: containers are copied when set.
  bool copy{false};
};

class PropertyInfo {
 public:
  // Reads the property of an object of the declaring class (nil otherwise).
  using Getter = std::function<Value(const Object&)>;
  // Stores a value already checked by the property's kind and type, announcing
  // the change; false when the object or value turns out to be of another class.
  using Setter = std::function<bool(Object&, const Value&)>;

  PropertyInfo(std::string name, PropertyKind kind, std::string typeName,
               PropertyOwnership ownership, Getter getter, Setter setter);

  const std::string& name() const { return name_; }
  PropertyKind kind() const { return kind_; }
  bool isObject() const { return kind_ == PropertyKind::Object; }
  // Objects only: "NSString", "NSNumber", "NSArray", "NSDictionary", "NSData",
  // "NSDate", a registered class name, or "" for untyped.
  const std::string& typeName() const { return typeName_; }
  PropertyOwnership ownership() const { return ownership_; }
  bool isReadOnly() const { return !setter_; }
  // A text of kind, declared type, ownership and read-only state, equal for
  // two properties exactly when all four are equal, e.g.
  // "object<NSString>,copy,readonly" or "int,assign".
  const std::string& typeAttributes() const { return typeAttributes_; }
  const ClassInfo& declaringClass() const { return *owner_; }

  Value get(const Object& object) const;
  // Converts `value` for this property and stores it through the setter,
  // announcing the change. False (with a "pf.kvc" error) and nothing changed
  // when the property is read-only or the value does not fit: numbers convert
  // between scalar kinds (clamped to the target's range), but nil never
  // becomes a number, a text never a number and a number never a text.
  bool set(Object& object, const Value& value, Error* error = nullptr) const;
  // The value `value` would be stored as (containers copied for Copy
  // properties), or nullopt with the error.
  std::optional<Value> convert(const Value& value, Error* error = nullptr) const;

 private:
  friend class ClassInfo;
  bool accepts(const Value& value, Error* error) const;
  bool copiesContainer(const Value& value) const;
  std::string name_;
  PropertyKind kind_;
  std::string typeName_;
  PropertyOwnership ownership_;
  std::string typeAttributes_;
  Getter getter_;
  Setter setter_;
  const ClassInfo* owner_ = nullptr;
};

class ClassInfo {
 public:
  using Factory = std::function<Ref<Object>()>;

  ClassInfo(std::string name, const ClassInfo* superclass, Factory factory,
            std::vector<PropertyInfo> properties);
  ClassInfo(const ClassInfo&) = delete;
  ClassInfo& operator=(const ClassInfo&) = delete;

  const std::string& name() const { return name_; }
  const ClassInfo* superclass() const { return superclass_; }
  // True for the class itself and for any class it descends from.
  bool isSubclassOf(const ClassInfo& other) const;
  bool isSubclassOf(std::string_view name) const;
  // A new instance made through its init(); null for an abstract class or
  // when init() refuses.
  Ref<Object> create() const;

  // The class's own properties in declaration order.
  const std::vector<PropertyInfo>& properties() const { return properties_; }
  // The own properties first, then the superclass's, then its superclass's...
  // A property redeclared by a subclass appears once for each declaration.
  std::vector<const PropertyInfo*> allProperties() const;
  // The property an instance answers for `name`: the nearest declaration,
  // starting with the class's own; null when none.
  const PropertyInfo* property(std::string_view name) const;

 private:
  std::string name_;
  const ClassInfo* superclass_;
  Factory factory_;
  std::vector<PropertyInfo> properties_;
};

// The registered class of that name; null when unknown.
const ClassInfo* classNamed(std::string_view name);
// The registered class of an object: by its C++ type, else by className();
// null when neither is registered.
const ClassInfo* classOf(const Object& object);
// The class registered for the C++ type; the root pf::Object is always there.
const ClassInfo* classForType(std::type_index type);
template <class T>
const ClassInfo* classFor() {
  return classForType(typeid(T));
}

namespace detail {

const ClassInfo* registerClass(std::type_index type, std::string name, std::type_index base,
                               ClassInfo::Factory factory, std::vector<PropertyInfo> properties);

template <class T>
T clampTo(int64_t i) {
  return static_cast<T>(std::clamp<int64_t>(i, std::numeric_limits<T>::min(),
                                            std::numeric_limits<T>::max()));
}

// How a C++ property type maps to a kind and to Values. fromValue receives a
// value that PropertyInfo::convert accepted; nullopt when it still does not fit.
template <class C, class = void>
struct PropertyType {
  static_assert(sizeof(C) == 0, "this type cannot be a registered property");
};

template <class C, PropertyKind K>
struct IntegerPropertyType {
  static constexpr PropertyKind kind = K;
  static constexpr PropertyOwnership ownership = PropertyOwnership::Assign;
  static Value toValue(C c) { return Value(static_cast<int64_t>(c)); }
  static std::optional<C> fromValue(const Value& v) { return clampTo<C>(v.integerValue()); }
};
template <>
struct PropertyType<char> : IntegerPropertyType<char, PropertyKind::Char> {};
template <>
struct PropertyType<signed char> : IntegerPropertyType<signed char, PropertyKind::Char> {};
template <>
struct PropertyType<int16_t> : IntegerPropertyType<int16_t, PropertyKind::Short> {};
template <>
struct PropertyType<int32_t> : IntegerPropertyType<int32_t, PropertyKind::Int> {};
template <>
struct PropertyType<int64_t> : IntegerPropertyType<int64_t, PropertyKind::Int64> {};
template <>
struct PropertyType<uint32_t> {
  static constexpr PropertyKind kind = PropertyKind::Unsigned;
  static constexpr PropertyOwnership ownership = PropertyOwnership::Assign;
  static Value toValue(uint32_t u) { return Value(u); }
  static std::optional<uint32_t> fromValue(const Value& v) { return v.unsignedIntValue(); }
};
template <>
struct PropertyType<bool> {
  static constexpr PropertyKind kind = PropertyKind::Bool;
  static constexpr PropertyOwnership ownership = PropertyOwnership::Assign;
  static Value toValue(bool b) { return Value(b); }
  static std::optional<bool> fromValue(const Value& v) { return v.boolValue(); }
};
template <>
struct PropertyType<double> {
  static constexpr PropertyKind kind = PropertyKind::Double;
  static constexpr PropertyOwnership ownership = PropertyOwnership::Assign;
  static Value toValue(double d) { return Value(d); }
  static std::optional<double> fromValue(const Value& v) { return v.doubleValue(); }
};
template <>
struct PropertyType<float> {
  static constexpr PropertyKind kind = PropertyKind::Float;
  static constexpr PropertyOwnership ownership = PropertyOwnership::Assign;
  static Value toValue(float f) { return Value(f); }
  static std::optional<float> fromValue(const Value& v) {
    // Clamped like the integers; a plain cast of an out-of-range double is undefined.
    const double d = v.doubleValue();
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(d > kMax ? kMax : d < -kMax ? -kMax : d);
  }
};

struct ObjectPropertyType {
  static constexpr PropertyKind kind = PropertyKind::Object;
  static constexpr PropertyOwnership ownership = PropertyOwnership::Strong;
};
template <>
struct PropertyType<String> : ObjectPropertyType {
  static std::string typeName() { return "NSString"; }
  static Value toValue(const String& s) { return Value(s); }
  static std::optional<String> fromValue(const Value& v) {
    return v.string() != nullptr ? *v.string() : String();  // nil keeps the text empty
  }
};
template <>
struct PropertyType<std::string> : ObjectPropertyType {
  static std::string typeName() { return "NSString"; }
  static Value toValue(const std::string& s) { return Value(s); }
  static std::optional<std::string> fromValue(const Value& v) {
    return v.string() != nullptr ? v.string()->utf8() : std::string();
  }
};
template <>
struct PropertyType<Array> : ObjectPropertyType {
  static std::string typeName() { return "NSArray"; }
  static Value toValue(const Array& a) { return Value(a); }
  static std::optional<Array> fromValue(const Value& v) {
    return v.array() != nullptr ? *v.array() : Array();
  }
};
template <>
struct PropertyType<Dictionary> : ObjectPropertyType {
  static std::string typeName() { return "NSDictionary"; }
  static Value toValue(const Dictionary& d) { return Value(d); }
  static std::optional<Dictionary> fromValue(const Value& v) {
    return v.dictionary() != nullptr ? *v.dictionary() : Dictionary();
  }
};
template <>
struct PropertyType<Data> : ObjectPropertyType {
  static std::string typeName() { return "NSData"; }
  static Value toValue(const Data& d) { return Value(d); }
  static std::optional<Data> fromValue(const Value& v) {
    return v.data() != nullptr ? *v.data() : Data();
  }
};
template <>
struct PropertyType<Value> : ObjectPropertyType {
  static std::string typeName() { return ""; }
  static Value toValue(const Value& v) { return v; }
  static std::optional<Value> fromValue(const Value& v) { return v; }
};
template <class U>
struct PropertyType<Ref<U>, std::enable_if_t<std::is_base_of_v<Object, U>>> : ObjectPropertyType {
  using Target = U;
  static Value toValue(const Ref<U>& r) { return Value(r); }
  static std::optional<Ref<U>> fromValue(const Value& v) {
    if (v.isNil()) return Ref<U>();
    Ref<U> object = v.object<U>();
    if (!object) return std::nullopt;
    return object;
  }
};
template <class U>
struct PropertyType<Weak<U>, std::enable_if_t<std::is_base_of_v<Object, U>>>
    : PropertyType<Ref<U>> {
  static constexpr PropertyOwnership ownership = PropertyOwnership::Weak;
  static Value toValue(const Weak<U>& w) { return Value(w.lock()); }
  static std::optional<Weak<U>> fromValue(const Value& v) {
    auto strong = PropertyType<Ref<U>>::fromValue(v);
    if (!strong) return std::nullopt;
    return Weak<U>(*strong);
  }
};

template <class C, class = void>
struct HasTarget : std::false_type {};
template <class C>
struct HasTarget<C, std::void_t<typename PropertyType<C>::Target>> : std::true_type {};

}  // namespace detail

// Builds the registration of class T (a pf::Object) whose registered base is
// Base; commit() enters it into the registry.
template <class T, class Base = Object>
class ClassBuilder {
  static_assert(std::is_base_of_v<Object, T> && std::is_base_of_v<Base, T>,
                "a registered class derives from pf::Object and from its base");

 public:
  explicit ClassBuilder(std::string name) : name_(std::move(name)) {}

  // A property read by `getter` and written by `setter`: member functions of T
  // (or of one of its bases) or anything callable as getter(const T&) and
  // setter(T&, value).
  template <class G, class S>
  ClassBuilder& property(std::string name, G getter, S setter, PropertyOptions options = {}) {
    add<G, S>(std::move(name), std::move(getter), std::move(setter), true, std::move(options));
    return *this;
  }
  template <class G>
  ClassBuilder& readonlyProperty(std::string name, G getter, PropertyOptions options = {}) {
    add<G, std::nullptr_t>(std::move(name), std::move(getter), nullptr, false,
                           std::move(options));
    return *this;
  }
  // A property kept in a data member, written directly.
  template <class F, class C>
  ClassBuilder& field(std::string name, F C::*member, PropertyOptions options = {}) {
    static_assert(std::is_base_of_v<C, T>, "the member belongs to T or one of its bases");
    return property(
        std::move(name), [member](const T& object) -> const F& { return object.*member; },
        [member](T& object, F value) { object.*member = std::move(value); }, std::move(options));
  }

  // Registers the class; when a class of this name is already registered, the
  // registry keeps it and this one is dropped. Null when the base is not
  // registered yet.
  const ClassInfo* commit() {
    ClassInfo::Factory factory;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
      factory = [] { return Ref<Object>(make<T>()); };
    }
    return detail::registerClass(typeid(T), name_, typeid(Base), std::move(factory),
                                 std::move(properties_));
  }

 private:
  template <class G, class S>
  void add(std::string name, G getter, S setter, bool writable, PropertyOptions options) {
    using Result = std::invoke_result_t<G, const T&>;
    using C = std::remove_cv_t<std::remove_reference_t<Result>>;
    using Traits = detail::PropertyType<C>;

    std::string typeName;
    PropertyOwnership ownership = Traits::ownership;
    if constexpr (Traits::kind == PropertyKind::Object) {
      if constexpr (detail::HasTarget<C>::value) {
        using U = typename Traits::Target;
        if (!options.type.empty()) {
          typeName = options.type;
        } else if constexpr (std::is_same_v<U, T>) {
          typeName = name_;
        } else if constexpr (!std::is_same_v<U, Object>) {
          const ClassInfo* target = classFor<U>();
          typeName = target != nullptr ? target->name() : std::string();
        }
      } else if constexpr (std::is_same_v<C, Value>) {
        typeName = options.type;
      } else {
        typeName = Traits::typeName();
      }
      if (options.copy && ownership == PropertyOwnership::Strong) {
        ownership = PropertyOwnership::Copy;
      }
    }

    PropertyInfo::Getter get = [getter](const Object& object) -> Value {
      const T* typed = as<const T>(object);
      if (typed == nullptr) return Value();
      return Traits::toValue(std::invoke(getter, *typed));
    };
    PropertyInfo::Setter set;
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      if (writable) {
        set = [setter, key = name](Object& object, const Value& value) -> bool {
          T* typed = as<T>(object);
          if (typed == nullptr) return false;
          std::optional<C> converted = Traits::fromValue(value);
          if (!converted) return false;
          // Rows read from a table fill thousands of fresh records that
          // nobody observes yet: no announcing, no pending entry for them.
          if (!object.changesAreHeard()) {
            std::invoke(setter, *typed, std::move(*converted));
            return true;
          }
          object.willChangeValueForKey(key);
          std::invoke(setter, *typed, std::move(*converted));
          object.didChangeValueForKey(key);
          return true;
        };
      }
    }
    properties_.emplace_back(std::move(name), Traits::kind, std::move(typeName), ownership,
                             std::move(get), std::move(set));
  }

  // The object as a U (T, maybe const), or null. Almost every object a
  // property is read or set on is exactly of the declaring class, which the
  // type's identity tells without walking the hierarchy.
  template <class U, class O>
  static U* as(O& object) {
    if (typeid(object) == typeid(T)) return static_cast<U*>(&object);
    return dynamic_cast<U*>(&object);
  }

  std::string name_;
  std::vector<PropertyInfo> properties_;
};

}  // namespace pf
