/*
 * Reads and writes values by key and by dotted path. A path is walked one key at a time through
 * step(), which hands objects to valueForKey and looks dictionaries up directly; a path write
 * walks all but the last key and then sets that key on what it reached. For an object, the class
 * registry is asked first and the object's own undefined-key hooks only after it.
 */
#include "platform/core/key_value.h"

#include <string>

namespace pf {
namespace {

void fail(Error* error, int code, std::string message) {
  // Only fills in the error; the caller still has to return its own failure value.
  if (error != nullptr) *error = Error{kKvcErrorDomain, code, std::move(message)};
}

std::string describeClass(const Object& object) {
  const ClassInfo* info = classOf(object);
  // An object whose class is not registered has no ClassInfo, so its own className() names it in
  // the message.
  return info != nullptr ? info->name() : object.className();
}

// One step of a path: the key of an object or of a dictionary.
Value step(const Value& from, std::string_view key, Error* error) {
  if (const Ref<Object> object = from.object()) return valueForKey(*object, key, error);
  // A missing dictionary entry gives no error here, whereas an unknown key on an object does.
  if (const Dictionary* dictionary = from.dictionary()) return dictionary->get(key);
  fail(error, kKvcUnknownKey, "no key " + std::string(key) + " on a value that has no keys");
  return Value();
}

}  // namespace

bool Object::valueForUndefinedKey(std::string_view, Value*) const { return false; }
bool Object::setValueForUndefinedKey(const Value&, std::string_view) { return false; }

Value valueForKey(const Object& object, std::string_view key, Error* error) {
  if (const ClassInfo* info = classOf(object)) {
    if (const PropertyInfo* property = info->property(key)) return property->get(object);
  }
  Value answer;
  if (object.valueForUndefinedKey(key, &answer)) return answer;
  fail(error, kKvcUnknownKey, describeClass(object) + " has no key " + std::string(key));
  return Value();
}

bool setValueForKey(Object& object, const Value& value, std::string_view key, Error* error) {
  if (const ClassInfo* info = classOf(object)) {
    if (const PropertyInfo* property = info->property(key)) {
      return property->set(object, value, error);
    }
  }
  if (object.setValueForUndefinedKey(value, key)) return true;
  fail(error, kKvcUnknownKey, describeClass(object) + " has no key " + std::string(key));
  return false;
}

Value valueForKeyPath(const Value& root, std::string_view path, Error* error) {
  Value current = root;
  size_t from = 0;
  for (;;) {
    const size_t dot = path.find('.', from);
    // For "a.b" the first round takes "a" (from 0, dot 1) and the second "b" (from 2, no dot, so
    // the rest). A trailing dot leaves an empty last key, which is looked up like any other.
    const std::string_view key = path.substr(from, dot == std::string_view::npos ? dot : dot - from);
    // Checked before stepping, since step() would report kKvcUnknownKey for nil.
    if (current.isNil()) return Value();
    current = step(current, key, error);
    if (dot == std::string_view::npos) return current;
    from = dot + 1;
  }
}

bool setValueForKeyPath(const Value& root, const Value& value, std::string_view path,
                        Error* error) {
  const size_t lastDot = path.rfind('.');
  Value target = root;
  if (lastDot != std::string_view::npos) {
    // A local error is needed even when the caller passes none: a nil target alone does not tell
    // an unknown key from a nil step, and the two fail with different codes.
    Error stepError;
    target = valueForKeyPath(root, path.substr(0, lastDot), &stepError);
    if (stepError.code != 0) {
      if (error != nullptr) *error = stepError;
      return false;
    }
  }
  if (target.isNil()) {
    fail(error, kKvcNilInPath, "nothing at " + std::string(path.substr(0, lastDot)) +
                                   " to set " + std::string(path) + " on");
    return false;
  }
  const std::string_view key =
      lastDot == std::string_view::npos ? path : path.substr(lastDot + 1);
  if (const Ref<Object> object = target.object()) return setValueForKey(*object, value, key, error);
  if (const Dictionary* dictionary = target.dictionary()) {
    Dictionary shared = *dictionary;  // a handle on the same container
    if (value.isNil()) {
      shared.remove(key);
    } else {
      shared.set(key, value);
    }
    return true;
  }
  fail(error, kKvcUnknownKey, "no key " + std::string(key) + " on a value that has no keys");
  return false;
}

}  // namespace pf
