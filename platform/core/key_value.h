// Key-value coding: reading and writing properties by name and by dotted key
// path ("book.category.name"), through the class registry.
//
// Each step of a path reads the key from what the previous step gave: a
// registered property (or a key the class answers itself) of an object, or the
// entry of a Dictionary. Writes convert the value as PropertyInfo::set does,
// announce the change to observers, and change nothing when they fail.
// Errors are of domain "pf.kvc" (KvcErrorCode in class_registry.h).
#pragma once

#include <string_view>

#include "platform/core/class_registry.h"
#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf {

// The value of `key`; nil with kKvcUnknownKey when the object has no such
// property and does not answer the key itself.
Value valueForKey(const Object& object, std::string_view key, Error* error = nullptr);
// Sets `key` to `value`; false (with the error) and nothing changed on failure.
bool setValueForKey(Object& object, const Value& value, std::string_view key,
                    Error* error = nullptr);

// The value at the end of `path` from `root` (an object or a dictionary). A nil
// step gives nil; a key that an object does not have, or a step into a value
// that is neither an object nor a dictionary, gives nil with kKvcUnknownKey.
Value valueForKeyPath(const Value& root, std::string_view path, Error* error = nullptr);
// Sets the last key of `path` on what the steps before it lead to: an object's
// property, or a dictionary's entry (nil removes the entry). A nil step before
// the last key sets nothing and fails with kKvcNilInPath.
bool setValueForKeyPath(const Value& root, const Value& value, std::string_view path,
                        Error* error = nullptr);

}  // namespace pf
