// pf::Value: the dynamically typed value of the platform (what an archive,
// a JSON document or a "%@" argument holds).
//
// A Value is nil, a boolean, an integer (64-bit), a double, a String, Data, a
// Date, an Array, a Dictionary or an Object reference. Arrays and
// dictionaries have reference semantics: copying a Value or an Array shares
// the one container, and a change made through any copy is seen by all; use
// copy()/mutableCopy() for an independent container. Both keep insertion
// order. Containers are not locked: one owner thread, or the owner's lock.
//
// Conversions never fail: a value of another kind converts as the platform's
// numbers and strings do ("12abc" is 12, "YES" is true, 2.9 is 2, nil is 0),
// and numbers out of range clamp instead of wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"

namespace pf {

class Value;

// A point in time as seconds since 1970-01-01 00:00:00 UTC.
class Date {
 public:
  Date() = default;
  explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}
  // The system clock, or the source a test installed.
  static Date now();
  // Tests: now() answers `source()` (seconds since 1970) instead of the
  // system clock; null goes back to the system clock. Safe from any thread.
  using NowSource = double (*)();
  static void setNowSource(NowSource source);
  double timeIntervalSince1970() const { return seconds_; }
  // "2024-01-02 03:04:05 +0000"
  std::string description() const;
  friend bool operator==(const Date& a, const Date& b) { return a.seconds_ == b.seconds_; }

 private:
  double seconds_ = 0;
};

class Array {
 public:
  Array();  // a new, empty container
  Array(std::initializer_list<Value> values);

  size_t count() const;
  bool isEmpty() const { return count() == 0; }
  // nil when the index is not below count().
  Value at(size_t index) const;
  Value operator[](size_t index) const;
  Value firstObject() const;
  Value lastObject() const;

  void add(Value value);
  // Inserts before `index`; an index above count() appends.
  void insert(Value value, size_t index);
  // Out-of-range indexes change nothing and answer false.
  bool set(size_t index, Value value);
  bool removeAt(size_t index);
  void removeAll();
  // First index whose value isEqual to `value`, or nullopt.
  std::optional<size_t> indexOf(const Value& value) const;
  bool contains(const Value& value) const { return indexOf(value).has_value(); }

  // A snapshot of the elements (iterate this when the array may change).
  std::vector<Value> values() const;
  std::vector<Value>::const_iterator begin() const;
  std::vector<Value>::const_iterator end() const;

  // A new container holding the same elements (the elements are shared).
  Array copy() const;
  Array mutableCopy() const { return copy(); }
  bool sameInstance(const Array& other) const { return items_ == other.items_; }
  const void* identity() const { return items_.get(); }

 private:
  std::shared_ptr<std::vector<Value>> items_;
};

class Dictionary {
 public:
  Dictionary();  // a new, empty container
  Dictionary(std::initializer_list<std::pair<std::string, Value>> entries);

  size_t count() const;
  bool isEmpty() const { return count() == 0; }
  // nil when the key is absent.
  Value get(std::string_view key) const;
  Value operator[](std::string_view key) const;
  bool contains(std::string_view key) const;
  // A new key goes last; an existing key keeps its place and gets the value.
  void set(std::string_view key, Value value);
  bool remove(std::string_view key);
  void removeAll();

  std::vector<std::string> keys() const;  // insertion order
  using Entry = std::pair<std::string, Value>;
  std::vector<Entry> entries() const;    // a snapshot, insertion order
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  Dictionary copy() const;
  Dictionary mutableCopy() const { return copy(); }
  bool sameInstance(const Dictionary& other) const { return storage_ == other.storage_; }
  const void* identity() const { return storage_.get(); }

 private:
  struct Storage;
  std::shared_ptr<Storage> storage_;
};

class Value {
  using Storage = std::variant<std::monostate, bool, int64_t, double, pf::String, pf::Data,
                               pf::Date, pf::Array, pf::Dictionary, Ref<pf::Object>>;

 public:
  enum class Kind { Nil, Bool, Integer, Double, String, Data, Date, Array, Dictionary, Object };

  Value() = default;
  Value(std::nullptr_t) {}  // NOLINT
  Value(bool b) : v_(b) {}  // NOLINT
  Value(int i) : v_(int64_t{i}) {}  // NOLINT
  Value(unsigned i) : v_(int64_t{i}) {}  // NOLINT
  Value(long i) : v_(int64_t{i}) {}  // NOLINT
  Value(long long i) : v_(int64_t{i}) {}  // NOLINT
  // Above INT64_MAX becomes a double.
  Value(unsigned long i);  // NOLINT
  Value(unsigned long long i);  // NOLINT
  Value(float d) : v_(double{d}) {}  // NOLINT
  Value(double d) : v_(d) {}  // NOLINT
  Value(const char* s);  // NOLINT: null gives nil
  Value(std::string s) : v_(pf::String(std::move(s))) {}  // NOLINT
  Value(std::string_view s) : v_(pf::String(s)) {}  // NOLINT
  Value(pf::String s) : v_(std::move(s)) {}  // NOLINT
  Value(pf::Data d) : v_(std::move(d)) {}  // NOLINT
  Value(pf::Date d) : v_(d) {}  // NOLINT
  Value(pf::Array a) : v_(std::move(a)) {}  // NOLINT
  Value(pf::Dictionary d) : v_(std::move(d)) {}  // NOLINT
  // A null reference gives nil.
  template <class T, class = std::enable_if_t<std::is_base_of_v<pf::Object, T>>>
  Value(const Ref<T>& object)  // NOLINT
      : v_(object ? Storage(Ref<pf::Object>(object)) : Storage()) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNil() const { return kind() == Kind::Nil; }
  bool isNumber() const {
    return kind() == Kind::Bool || kind() == Kind::Integer || kind() == Kind::Double;
  }

  bool boolValue() const;
  int32_t intValue() const;
  int64_t integerValue() const;
  uint32_t unsignedIntValue() const;  // negative values give 0
  double doubleValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  // Strings as they are, numbers as their description; "" for anything else.
  pf::String stringValue() const;

  // The held value when it is of that kind, else null. The pointer lives as
  // long as this Value; copy the Array or Dictionary handle to keep it longer
  // (a copied handle still shares the container).
  const pf::String* string() const { return std::get_if<pf::String>(&v_); }
  const pf::Data* data() const { return std::get_if<pf::Data>(&v_); }
  const pf::Date* date() const { return std::get_if<pf::Date>(&v_); }
  const pf::Array* array() const { return std::get_if<pf::Array>(&v_); }
  const pf::Dictionary* dictionary() const { return std::get_if<pf::Dictionary>(&v_); }
  Ref<pf::Object> object() const;
  template <class T>
  Ref<T> object() const {
    return std::dynamic_pointer_cast<T>(object());
  }

  // The "%@" text: nil is "(null)", booleans "1"/"0", doubles in their
  // shortest exact form, arrays "(\n    a,\n    b\n)" and dictionaries
  // "{\n    key = value;\n}" (indented by nesting), objects their description.
  std::string description() const;

  // Deep equality: numbers compare by value across kinds, containers element
  // by element, objects by identity.
  bool isEqual(const Value& other) const;
  friend bool operator==(const Value& a, const Value& b) { return a.isEqual(b); }

 private:
  friend class Array;
  friend class Dictionary;
  std::string describe(int indent, bool nested) const;

  Storage v_;
};

}  // namespace pf
