/*
 * Keeps the process-wide table of classes, found by name or by C++ type, and the property
 * descriptions through which values are read, checked and stored. Registration needs the base
 * class to be there already, so each class links to a superclass that exists. A mark remembers how
 * many classes were registered; rolling back to it takes the later ones out of the lookups and
 * sets them aside for reuse. Lookups share one lock, while changes take it exclusively. Setting a
 * property goes from the read-only check through the type check to the setter, and reports the
 * reason for a refusal.
 */
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/logger.h"

namespace pf {
namespace {

const char* kindText(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Char: return "char";
    case PropertyKind::Short: return "short";
    case PropertyKind::Int: return "int";
    case PropertyKind::Unsigned: return "unsigned";
    case PropertyKind::Int64: return "int64";
    case PropertyKind::Float: return "float";
    case PropertyKind::Double: return "double";
    case PropertyKind::Bool: return "bool";
    case PropertyKind::Object: return "object";
  }
  return "?";
}

const char* ownershipText(PropertyOwnership ownership) {
  switch (ownership) {
    case PropertyOwnership::Assign: return "assign";
    case PropertyOwnership::Strong: return "strong";
    case PropertyOwnership::Copy: return "copy";
    case PropertyOwnership::Weak: return "weak";
  }
  return "?";
}

// Callers may pass a null error when the reason does not interest them; the message is then
// dropped.
void fail(Error* error, int code, std::string message) {
  if (error != nullptr) *error = Error{kKvcErrorDomain, code, std::move(message)};
}

// Every ClassInfo ever registered; none is ever destroyed, so the pointers
// handed out stay valid for the life of the process. Those rolled back to a
// mark wait in retired_ until the same class is registered again.
class Registry {
 public:
  static Registry& shared() {
    static Registry* registry = new Registry();  // never destroyed: lookups may run at exit
    return *registry;
  }

  const ClassInfo* named(std::string_view name) const {
    std::shared_lock lock(mutex_);
    const auto found = byName_.find(name);
    return found != byName_.end() ? found->second.get() : nullptr;
  }

  const ClassInfo* forType(std::type_index type) const {
    std::shared_lock lock(mutex_);
    const auto found = byType_.find(type);
    return found != byType_.end() ? found->second : nullptr;
  }

  // A name already taken returns the class that holds it and drops the new arguments. Otherwise
  // the base is looked up, a retired description is revived if one matches, and only failing that
  // a new one is built. Null means that the base was not registered.
  const ClassInfo* add(std::type_index type, std::string name, std::type_index base,
                       ClassInfo::Factory factory, std::vector<PropertyInfo> properties) {
    std::unique_lock lock(mutex_);
    if (const auto found = byName_.find(name); found != byName_.end()) return found->second.get();
    const auto superclass = byType_.find(base);
    if (superclass == byType_.end()) {
      // The lock is released first, so that the logger does not run while the registry is locked.
      lock.unlock();
      logError("pf.class", "%s is registered before its base class", name.c_str());
      return nullptr;
    }
    // A revived class keeps its old factory and properties, and the ones passed in are dropped.
    // Pointers to it or its properties from before the roll-back thus describe the registered
    // class again.
    std::unique_ptr<ClassInfo> info = revive(type, name, superclass->second);
    if (!info) {
      info = std::make_unique<ClassInfo>(name, superclass->second, std::move(factory),
                                         std::move(properties));
    }
    // Taken before info is moved into the map; the move hands over ownership but leaves the
    // ClassInfo at its address.
    const ClassInfo* result = info.get();
    const bool ownsType = byType_.emplace(type, result).second;  // keeps the first class of a C++ type
    // The entry copies the name, which the next line moves from, so these two must stay in this
    // order.
    order_.push_back(Entry{name, type, ownsType});
    byName_.emplace(std::move(name), std::move(info));
    return result;
  }

  // The mark is simply a count. With 5 classes registered it is 5; after three more, rolling back
  // to 5 retires the eighth, seventh and sixth.
  size_t mark() const {
    std::shared_lock lock(mutex_);
    return order_.size();
  }

  uint64_t rollBacks() const { return rollBacks_.load(std::memory_order_acquire); }

  void rollBack(size_t mark) {
    std::unique_lock lock(mutex_);
    // Counted once per call, however many classes go, and not at all when nothing was registered
    // after the mark.
    if (order_.size() > mark) rollBacks_.fetch_add(1, std::memory_order_acq_rel);
    // Newest first: a subclass is registered after its base, so it also leaves before it.
    while (order_.size() > mark) {
      Entry entry = std::move(order_.back());
      order_.pop_back();
      const auto found = byName_.find(entry.name);
      if (found == byName_.end()) continue;
      // A class that shares its C++ type with an earlier one does not own the type entry; erasing
      // it here would make the earlier class unfindable by type.
      if (entry.ownsType) byType_.erase(entry.type);
      retired_.emplace(entry.type, std::move(found->second));
      byName_.erase(found);
    }
  }

 private:
  struct Entry {
    std::string name;
    std::type_index type;
    bool ownsType;  // the class byType_ answers for its C++ type
  };
  // The root is entered directly and not in order_, so no roll-back can remove it, and the first
  // class registered has a base to find.
  Registry() {
    auto root = std::make_unique<ClassInfo>(
        "Object", nullptr, [] { return make<Object>(); }, std::vector<PropertyInfo>());
    byType_.emplace(typeid(Object), root.get());
    byName_.emplace("Object", std::move(root));
  }

  // The retired ClassInfo of the same class, taken out of retirement.
  std::unique_ptr<ClassInfo> revive(std::type_index type, const std::string& name,
                                    const ClassInfo* superclass) {
    // Several classes may share one C++ type, so the name and the superclass must match too.
    // Comparing superclasses by address works because a base is registered before its subclasses
    // and, if revived, comes back at its old address.
    const auto [first, last] = retired_.equal_range(type);
    for (auto it = first; it != last; ++it) {
      if (it->second->name() == name && it->second->superclass() == superclass) {
        std::unique_ptr<ClassInfo> info = std::move(it->second);
        retired_.erase(it);
        return info;
      }
    }
    return nullptr;
  }

  mutable std::shared_mutex mutex_;
  // The transparent comparator std::less<> lets named() search with a string_view without building
  // a string.
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> byName_;
  std::unordered_map<std::type_index, const ClassInfo*> byType_;
  std::vector<Entry> order_;  // registered since start, oldest first
  std::unordered_multimap<std::type_index, std::unique_ptr<ClassInfo>> retired_;
  // Atomic, so that rollBacks() can read it without taking the lock.
  std::atomic<uint64_t> rollBacks_{0};
};

}  // namespace

// The type name is kept for object properties only. The attributes text is put together here once:
// a copied NSString without a setter reads "object<NSString>,copy,readonly".
PropertyInfo::PropertyInfo(std::string name, PropertyKind kind, std::string typeName,
                           PropertyOwnership ownership, Getter getter, Setter setter)
    : name_(std::move(name)),
      kind_(kind),
      typeName_(kind == PropertyKind::Object ? std::move(typeName) : std::string()),
      ownership_(ownership),
      getter_(std::move(getter)),
      setter_(std::move(setter)) {
  typeAttributes_ = kindText(kind_);
  if (kind_ == PropertyKind::Object) typeAttributes_ += "<" + typeName_ + ">";
  typeAttributes_ += ",";
  typeAttributes_ += ownershipText(ownership_);
  if (!setter_) typeAttributes_ += ",readonly";
}

Value PropertyInfo::get(const Object& object) const { return getter_(object); }

// A number property refuses nil and non-numbers with separate codes. An object property takes nil,
// and takes any value if it names no type. The NS names are matched against the kind of the value;
// any other name is looked for among the object's class and its superclasses, so a subclass fits
// as well.
bool PropertyInfo::accepts(const Value& value, Error* error) const {
  if (kind_ != PropertyKind::Object) {
    if (value.isNil()) {
      fail(error, kKvcNilForScalar, "nil for the number property " + name_);
      return false;
    }
    if (!value.isNumber()) {
      fail(error, kKvcTypeMismatch, "a non-number for the number property " + name_);
      return false;
    }
    return true;
  }
  if (value.isNil() || typeName_.empty()) return true;

  bool fits = false;
  if (typeName_ == "NSString") {
    fits = value.kind() == Value::Kind::String;
  } else if (typeName_ == "NSNumber") {
    fits = value.isNumber();
  } else if (typeName_ == "NSArray") {
    fits = value.kind() == Value::Kind::Array;
  } else if (typeName_ == "NSDictionary") {
    fits = value.kind() == Value::Kind::Dictionary;
  } else if (typeName_ == "NSData") {
    fits = value.kind() == Value::Kind::Data;
  } else if (typeName_ == "NSDate") {
    fits = value.kind() == Value::Kind::Date;
  } else if (const Ref<Object> object = value.object()) {
    const ClassInfo* actual = classOf(*object);
    fits = actual != nullptr && actual->isSubclassOf(typeName_);
  }
  if (!fits) {
    fail(error, kKvcTypeMismatch,
         "a value of another type for the " + typeName_ + " property " + name_);
  }
  return fits;
}

// A container stored by a Copy property is copied first: the caller's keeps
// changing on its own.
bool PropertyInfo::copiesContainer(const Value& value) const {
  return ownership_ == PropertyOwnership::Copy && (value.array() != nullptr || value.dictionary() != nullptr);
}

// Gives what a set would hand to the setter: the value itself, or a copy for a container in a Copy
// property. A refused value gives nullopt, with the reason in error.
std::optional<Value> PropertyInfo::convert(const Value& value, Error* error) const {
  if (!accepts(value, error)) return std::nullopt;
  if (copiesContainer(value)) {
    if (const Array* array = value.array()) return Value(array->copy());
    return Value(value.dictionary()->copy());
  }
  return value;
}

bool PropertyInfo::set(Object& object, const Value& value, Error* error) const {
  if (!setter_) {
    fail(error, kKvcReadOnly, "the property " + name_ + " is read-only");
    return false;
  }
  bool stored = false;
  // convert() does the type check as well as the copy, so each branch checks the value exactly
  // once before the setter sees it.
  if (copiesContainer(value)) {
    const std::optional<Value> converted = convert(value, error);
    if (!converted) return false;
    stored = setter_(object, *converted);
  } else {
    // The setter makes the one copy the object keeps.
    if (!accepts(value, error)) return false;
    stored = setter_(object, value);
  }
  // A setter can still refuse a value that passed accepts(), for example when the object is not of
  // the class that declares the property.
  if (!stored) {
    fail(error, kKvcTypeMismatch, "the object or the value is not of the declared class for " + name_);
    return false;
  }
  return true;
}

ClassInfo::ClassInfo(std::string name, const ClassInfo* superclass, Factory factory,
                     std::vector<PropertyInfo> properties)
    : name_(std::move(name)),
      superclass_(superclass),
      factory_(std::move(factory)),
      properties_(std::move(properties)) {
  // Done after the move into properties_, on the elements that stay. The owner pointers hold as
  // long as this ClassInfo keeps its address, which is why the registry moves the unique_ptr and
  // not the object.
  for (PropertyInfo& property : properties_) property.owner_ = this;
}

// Compares by address and starts at the class itself, so a class counts as a subclass of itself.
bool ClassInfo::isSubclassOf(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->superclass_) {
    if (c == &other) return true;
  }
  return false;
}

bool ClassInfo::isSubclassOf(std::string_view name) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->superclass_) {
    if (c->name_ == name) return true;
  }
  return false;
}

Ref<Object> ClassInfo::create() const { return factory_ ? factory_() : nullptr; }

// Own properties come first, then those of each superclass in turn. One declared again in a
// subclass appears twice, the subclass's first.
std::vector<const PropertyInfo*> ClassInfo::allProperties() const {
  std::vector<const PropertyInfo*> all;
  for (const ClassInfo* c = this; c != nullptr; c = c->superclass_) {
    for (const PropertyInfo& property : c->properties_) all.push_back(&property);
  }
  return all;
}

// The search goes up from this class and stops at the first match, so a subclass's property hides
// one of the same name above it.
const PropertyInfo* ClassInfo::property(std::string_view name) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->superclass_) {
    for (const PropertyInfo& property : c->properties_) {
      if (property.name() == name) return &property;
    }
  }
  return nullptr;
}

const ClassInfo* classNamed(std::string_view name) { return Registry::shared().named(name); }

const ClassInfo* classForType(std::type_index type) { return Registry::shared().forType(type); }

// typeid gives the object's actual C++ type, which must be registered itself: a registered base
// type does not match. Failing that, the name the object reports is tried, and null means that
// neither is known. Where several classes share a C++ type, the first registered is the answer.
const ClassInfo* classOf(const Object& object) {
  if (const ClassInfo* byType = classForType(typeid(object))) return byType;
  return classNamed(object.className());
}

ClassRegistryMark classRegistryMark() { return Registry::shared().mark(); }

void rollBackClassRegistry(ClassRegistryMark mark) { Registry::shared().rollBack(mark); }

uint64_t classRegistryRollBacks() { return Registry::shared().rollBacks(); }

namespace detail {

const ClassInfo* registerClass(std::type_index type, std::string name, std::type_index base,
                               ClassInfo::Factory factory, std::vector<PropertyInfo> properties) {
  return Registry::shared().add(type, std::move(name), base, std::move(factory),
                                std::move(properties));
}

}  // namespace detail
}  // namespace pf
