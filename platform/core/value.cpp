/*
 * Implements the dynamic Value and the Date, Array and Dictionary types it can carry. A Value
 * holds one alternative at a time, and its accessors switch on kind() to convert between numbers
 * and text, clamping or giving a zero or empty result instead of failing. Arrays and dictionaries
 * keep their contents behind a shared pointer, and copy() gives separate storage. Describing and
 * comparing recurse through nested containers, with a depth limit that ends cycles. Nothing here
 * locks the containers; only the time source of Date is atomic.
 */
#include "platform/core/value.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <unordered_map>

namespace pf {
namespace {

// Containers may be made to hold themselves; walks stop at this depth.
constexpr int kMaxNesting = 256;

// The range from tab to carriage return also covers newline, vertical tab and form feed; unlike
// std::isspace, the result does not depend on the locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view skipSpaces(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  return s;
}

// The leading decimal integer of `s`, clamped to int64; 0 when there is none.
int64_t leadingInteger(std::string_view s) {
  s = skipSpaces(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  // The negative side reaches one further: 2^63 against 2^63 - 1.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool clamped = false;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // Once clamped, the remaining digits are passed over, so they cannot change the result.
    if (!clamped) {
      // Tests before multiplying, so the product cannot overflow. For a positive number at
      // 922337203685477580, a next digit of 7 still fits and gives 9223372036854775807, while 8
      // lowers the bound to 922337203685477579 and clamps.
      if (magnitude > (limit - static_cast<uint64_t>(c - '0')) / 10) {
        magnitude = limit;
        clamped = true;
      } else {
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
      }
    }
  }
  // A magnitude of 2^63 does not fit in int64_t, so it cannot be converted and then negated; the
  // minimum is returned directly.
  if (negative) return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                         : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

double leadingDouble(std::string_view s) {
  s = skipSpaces(s);
  // from_chars accepts a leading minus but not a plus, and does not skip spaces, so both are
  // removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double d = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), d);
  // from_chars reports this same error for magnitudes too large and too small: "-1e400" ends as
  // -HUGE_VAL, "1e-400" as 0.0.
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves d alone on overflow; the sign still decides the clamp.
    const bool negative = !s.empty() && s.front() == '-';
    const size_t e = s.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  // Text after the number is ignored, so "12abc" gives 12; text with no leading number gives 0.
  return result.ec == std::errc() ? d : 0.0;
}

// Looks at the first character left after spaces, one sign and any zeros: "007" is true through
// its 7, while "0.5" stops at the point and is false, as are "no" and an empty string.
bool leadingBool(std::string_view s) {
  s = skipSpaces(s);
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  while (!s.empty() && s.front() == '0') s.remove_prefix(1);
  if (s.empty()) return false;
  const char c = s.front();
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Converting a double outside the int64_t range is undefined behaviour, so NaN and both ends are
// handled before the cast. Inside the range the fraction is cut towards zero: -2.9 gives -2.
int64_t doubleToInteger(double d) {
  if (std::isnan(d)) return 0;
  // As a double this literal rounds up to 2^63, so the comparison must include equality.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

std::string shortestDouble(double d) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, result.ptr);
}

std::string pad(int indent) { return std::string(static_cast<size_t>(indent) * 4, ' '); }

// Strings inside containers are quoted unless they are a plain word.
std::string quoteIfNeeded(const std::string& s) {
  // An empty string counts as not plain, so it shows up as a pair of quotes instead of vanishing.
  bool plain = !s.empty();
  for (char c : s) {
    // Bytes outside ASCII fail this test, so such text is quoted, but the bytes themselves are
    // copied unchanged.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' ||
                    c == '-';
    if (!ok) {
      plain = false;
      break;
    }
  }
  if (plain) return s;
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Up to 64 bytes are shown in full, in groups of four: the six bytes 01 to 06 give "<01020304
// 0506>". Longer data shows its length, its first 12 bytes and its last 4.
std::string describeData(const Data& data) {
  const std::string hex = data.hexString();
  if (data.length() <= 64) {
    std::string out = "<";
    for (size_t i = 0; i < hex.size(); i += 8) {
      if (i > 0) out += ' ';
      out += hex.substr(i, 8);
    }
    return out + ">";
  }
  return "{length = " + std::to_string(data.length()) + ", bytes = 0x" + hex.substr(0, 24) +
         " ... " + hex.substr(hex.size() - 8) + "}";
}

}  // namespace

// ---- Date ----

namespace {
// Null means the system clock. Atomic, so the source can be swapped while other threads ask for
// the time.
std::atomic<Date::NowSource> gNowSource{nullptr};
}  // namespace

void Date::setNowSource(NowSource source) { gNowSource.store(source); }

Date Date::now() {
  // Loaded once into a local, so the pointer tested is the one called even if another thread
  // changes it in between.
  if (NowSource source = gNowSource.load()) return Date(source());
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return Date(std::chrono::duration<double>(since).count());
}

std::string Date::description() const {
  // Infinities, NaN and very large values are printed as plain numbers, which also keeps them away
  // from the cast to time_t.
  if (!std::isfinite(seconds_) || std::fabs(seconds_) > 1e14) return shortestDouble(seconds_);
  // Rounds down, not towards zero, so times before 1970 land in the right second: -0.5 becomes -1,
  // shown as 23:59:59 on the last day of 1969.
  const time_t t = static_cast<time_t>(std::floor(seconds_));
  struct tm parts;
  if (gmtime_r(&t, &parts) == nullptr) return shortestDouble(seconds_);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
  return text;
}

// ---- Array ----

Array::Array() : items_(std::make_shared<std::vector<Value>>()) {}
Array::Array(std::initializer_list<Value> values)
    : items_(std::make_shared<std::vector<Value>>(values)) {}

size_t Array::count() const { return items_->size(); }
// An index past the end gives a default Value; firstObject() relies on this for an empty array.
Value Array::at(size_t index) const { return index < items_->size() ? (*items_)[index] : Value(); }
Value Array::operator[](size_t index) const { return at(index); }
Value Array::firstObject() const { return at(0); }
Value Array::lastObject() const { return items_->empty() ? Value() : items_->back(); }
void Array::add(Value value) { items_->push_back(std::move(value)); }

void Array::insert(Value value, size_t index) {
  // An index past the end is pulled back to the end, so the value is appended.
  index = std::min(index, items_->size());
  items_->insert(items_->begin() + static_cast<ptrdiff_t>(index), std::move(value));
}

bool Array::set(size_t index, Value value) {
  // Replaces only; an index equal to the count is refused and does not append.
  if (index >= items_->size()) return false;
  (*items_)[index] = std::move(value);
  return true;
}

bool Array::removeAt(size_t index) {
  if (index >= items_->size()) return false;
  items_->erase(items_->begin() + static_cast<ptrdiff_t>(index));
  return true;
}

void Array::removeAll() { items_->clear(); }

// Finds the first match by isEqual(), so the integer 1 is found by 1.0.
std::optional<size_t> Array::indexOf(const Value& value) const {
  for (size_t i = 0; i < items_->size(); ++i) {
    if ((*items_)[i].isEqual(value)) return i;
  }
  return std::nullopt;
}

// Returns a copy that later changes leave alone, whereas begin() and end() point into the live
// storage and may be invalidated by adding or removing.
std::vector<Value> Array::values() const { return *items_; }
std::vector<Value>::const_iterator Array::begin() const { return items_->cbegin(); }
std::vector<Value>::const_iterator Array::end() const { return items_->cend(); }

// Only the outer vector is duplicated; its elements are copied as Values, with no walk into nested
// containers.
Array Array::copy() const {
  Array out;
  *out.items_ = *items_;
  return out;
}

// ---- Dictionary ----

struct Dictionary::Storage {
  // Entries keep insertion order and the index maps each key to its position there. Every change
  // must keep the two in step, or lookups reach the wrong entry.
  std::vector<Entry> entries;
  std::unordered_map<std::string, size_t> index;

  // Needed after an erase, which shifts later entries down: removing b from a, b, c moves c from
  // position 2 to 1. This makes each removal linear in the number of entries.
  void reindex() {
    index.clear();
    for (size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);
  }
};

Dictionary::Dictionary() : storage_(std::make_shared<Storage>()) {}
Dictionary::Dictionary(std::initializer_list<std::pair<std::string, Value>> entries)
    : Dictionary() {
  // Going through set() means a repeated key keeps its first position and takes its last value.
  for (const auto& entry : entries) set(entry.first, entry.second);
}

size_t Dictionary::count() const { return storage_->entries.size(); }

// A missing key gives a default Value, the same as a key stored with one; contains() tells them
// apart.
Value Dictionary::get(std::string_view key) const {
  const auto found = storage_->index.find(std::string(key));
  return found == storage_->index.end() ? Value() : storage_->entries[found->second].second;
}

Value Dictionary::operator[](std::string_view key) const { return get(key); }

bool Dictionary::contains(std::string_view key) const {
  return storage_->index.count(std::string(key)) != 0;
}

void Dictionary::set(std::string_view key, Value value) {
  std::string k(key);
  const auto found = storage_->index.find(k);
  if (found != storage_->index.end()) {
    // Replacing a value leaves the key where it was in the order.
    storage_->entries[found->second].second = std::move(value);
    return;
  }
  // Must come before the entry is appended: the size is still the new entry's position, and k has
  // not been moved from yet.
  storage_->index.emplace(k, storage_->entries.size());
  storage_->entries.emplace_back(std::move(k), std::move(value));
}

bool Dictionary::remove(std::string_view key) {
  const auto found = storage_->index.find(std::string(key));
  if (found == storage_->index.end()) return false;
  storage_->entries.erase(storage_->entries.begin() + static_cast<ptrdiff_t>(found->second));
  storage_->reindex();
  return true;
}

void Dictionary::removeAll() {
  storage_->entries.clear();
  storage_->index.clear();
}

std::vector<std::string> Dictionary::keys() const {
  std::vector<std::string> out;
  out.reserve(storage_->entries.size());
  for (const auto& entry : storage_->entries) out.push_back(entry.first);
  return out;
}

std::vector<Dictionary::Entry> Dictionary::entries() const { return storage_->entries; }
std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const {
  return storage_->entries.cbegin();
}
std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const {
  return storage_->entries.cend();
}

Dictionary Dictionary::copy() const {
  Dictionary out;
  *out.storage_ = *storage_;
  return out;
}

// ---- Value ----

Value::Value(unsigned long i) {
  // Values above the int64_t maximum are kept as a double, which is approximate there: 2^63 + 1
  // becomes 2^63.
  if (i > static_cast<unsigned long>(std::numeric_limits<int64_t>::max())) {
    v_ = static_cast<double>(i);
  } else {
    v_ = static_cast<int64_t>(i);
  }
}

// Relies on unsigned long being as wide as unsigned long long, as on 64-bit Linux.
Value::Value(unsigned long long i) : Value(static_cast<unsigned long>(i)) {}

Value::Value(const char* s) {
  // A null pointer leaves the Value in its default state.
  if (s != nullptr) v_ = pf::String(s);
}

bool Value::boolValue() const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_);
    case Kind::Integer: return std::get<int64_t>(v_) != 0;
    case Kind::Double: {
      const double d = std::get<double>(v_);
      // NaN differs from 0, so it needs its own test to count as false.
      return d != 0 && !std::isnan(d);
    }
    case Kind::String: return leadingBool(std::get<pf::String>(v_).utf8());
    // Containers, dates, data and objects are false even when they have contents.
    default: return false;
  }
}

int64_t Value::integerValue() const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Kind::Integer: return std::get<int64_t>(v_);
    case Kind::Double: return doubleToInteger(std::get<double>(v_));
    case Kind::String: return leadingInteger(std::get<pf::String>(v_).utf8());
    default: return 0;
  }
}

// Clamps instead of wrapping: 3000000000 gives 2147483647.
int32_t Value::intValue() const {
  const int64_t i = integerValue();
  if (i > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (i < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(i);
}

uint32_t Value::unsignedIntValue() const {
  const int64_t i = integerValue();
  // Negative numbers become 0, where a plain cast would wrap to a large one.
  if (i < 0) return 0;
  if (i > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(i);
}

double Value::doubleValue() const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(v_));
    case Kind::Double: return std::get<double>(v_);
    case Kind::String: return leadingDouble(std::get<pf::String>(v_).utf8());
    default: return 0.0;
  }
}

// Only strings and numbers have a text form here; other kinds give an empty String, not their
// description().
pf::String Value::stringValue() const {
  if (kind() == Kind::String) return std::get<pf::String>(v_);
  if (isNumber()) return pf::String(description());
  return pf::String();
}

Ref<pf::Object> Value::object() const {
  if (const auto* o = std::get_if<Ref<pf::Object>>(&v_)) return *o;
  return nullptr;
}

std::string Value::description() const { return describe(0, false); }

// The indent counts nesting levels and doubles as the recursion depth. The nested flag makes
// strings inside containers quoted, while a string at the top is returned as it is.
std::string Value::describe(int indent, bool nested) const {
  switch (kind()) {
    case Kind::Nil: return "(null)";
    case Kind::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Kind::Integer: return std::to_string(std::get<int64_t>(v_));
    case Kind::Double: return shortestDouble(std::get<double>(v_));
    case Kind::String: {
      const std::string& s = std::get<pf::String>(v_).utf8();
      return nested ? quoteIfNeeded(s) : s;
    }
    case Kind::Data: return describeData(std::get<pf::Data>(v_));
    case Kind::Date: return std::get<pf::Date>(v_).description();
    case Kind::Array: {
      // Ends the recursion for a container that holds itself.
      if (indent >= kMaxNesting) return "(...)";
      const pf::Array& items = std::get<pf::Array>(v_);
      std::string out = "(";
      size_t i = 0;
      for (const Value& item : items) {
        out += "\n" + pad(indent + 1) + item.describe(indent + 1, true);
        // A comma follows each item but the last; dictionary entries below all end in a semicolon.
        if (++i < items.count()) out += ",";
      }
      return out + "\n" + pad(indent) + ")";
    }
    case Kind::Dictionary: {
      if (indent >= kMaxNesting) return "{...}";
      std::string out = "{";
      for (const auto& [key, value] : std::get<pf::Dictionary>(v_)) {
        out += "\n" + pad(indent + 1) + quoteIfNeeded(key) + " = " +
               value.describe(indent + 1, true) + ";";
      }
      return out + "\n" + pad(indent) + "}";
    }
    // An object describes itself and is not told the current indent.
    case Kind::Object: return std::get<Ref<pf::Object>>(v_)->description();
  }
  return "(null)";
}

namespace {

// Declared ahead because isEqual() calls it before its definition.
bool equalValues(const Value& a, const Value& b, int depth);

}  // namespace

bool Value::isEqual(const Value& other) const { return equalValues(*this, other, 0); }

namespace {

// Recursive comparison behind isEqual(). Past the depth limit it answers false, so two distinct
// containers that each hold themselves end as unequal instead of recursing forever.
bool equalValues(const Value& a, const Value& b, int depth) {
  using Kind = Value::Kind;
  if (depth > kMaxNesting) return false;
  if (a.isNumber() && b.isNumber()) {
    // With a double on either side both are compared as doubles, so 1 equals 1.0. NaN equals
    // nothing, itself included.
    if (a.kind() == Kind::Double || b.kind() == Kind::Double) {
      return a.doubleValue() == b.doubleValue();
    }
    return a.integerValue() == b.integerValue();
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::String: return *a.string() == *b.string();
    case Kind::Data: return *a.data() == *b.data();
    case Kind::Date: return *a.date() == *b.date();
    case Kind::Array: {
      const Array x = *a.array();
      const Array y = *b.array();
      // Shared storage is equal without a walk, which also lets a container holding itself equal
      // itself.
      if (x.sameInstance(y)) return true;
      if (x.count() != y.count()) return false;
      for (size_t i = 0; i < x.count(); ++i) {
        if (!equalValues(x.at(i), y.at(i), depth + 1)) return false;
      }
      return true;
    }
    case Kind::Dictionary: {
      const Dictionary x = *a.dictionary();
      const Dictionary y = *b.dictionary();
      if (x.sameInstance(y)) return true;
      // Keys are unique, so equal counts plus every key of x being in y prove the key sets match;
      // insertion order plays no part.
      if (x.count() != y.count()) return false;
      for (const auto& [key, value] : x) {
        // The contains() test is needed because get() on a missing key returns a default Value,
        // which could equal a stored one.
        if (!y.contains(key) || !equalValues(value, y.get(key), depth + 1)) return false;
      }
      return true;
    }
    case Kind::Object: return a.object() == b.object();
    default: return false;
  }
}

}  // namespace

}  // namespace pf
