// Typed reads with defaults on dictionaries, and a dictionary from a list of
// value-key pairs.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace NSDictionary_QV {
// The entry's boolean when the entry is a number (a boolean or a numeric
// value), else `defaultValue`: the text "1" is no number.
bool boolForKey_defaultValue(const pf::Dictionary& dictionary, std::string_view key,
                             bool defaultValue);
// The entry when it is text, else `defaultValue`.
std::string stringForKey_defaultValue(const pf::Dictionary& dictionary, std::string_view key,
                                      const std::string& defaultValue);
// A dictionary from value, key, value, key, ...; the list ends at the first
// nil value or key. A key is a text (a number counts by its description);
// anything else also ends the list.
pf::Dictionary dictionaryWithVaList(std::initializer_list<pf::Value> valuesAndKeys);
}  // namespace NSDictionary_QV

namespace NSMutableDictionary_QV {
// Stores a boolean number under the key.
void setBool_forKey(pf::Dictionary& dictionary, bool value, std::string_view key);
}  // namespace NSMutableDictionary_QV
