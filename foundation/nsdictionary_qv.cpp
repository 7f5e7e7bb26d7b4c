/*
 * Reads dictionary entries by kind without converting between kinds, so a missing entry and one of
 * the wrong kind both give the default, and builds dictionaries from flat value-key lists.
 */
#include "foundation/nsdictionary_qv.h"

#include <vector>

namespace NSDictionary_QV {

bool boolForKey_defaultValue(const pf::Dictionary& dictionary, std::string_view key,
                             bool defaultValue) {
  const pf::Value entry = dictionary.get(key);
  return entry.isNumber() ? entry.boolValue() : defaultValue;
}

std::string stringForKey_defaultValue(const pf::Dictionary& dictionary, std::string_view key,
                                      const std::string& defaultValue) {
  const pf::Value entry = dictionary.get(key);
  return entry.string() ? entry.string()->utf8() : defaultValue;
}

pf::Dictionary dictionaryWithVaList(std::initializer_list<pf::Value> valuesAndKeys) {
  pf::Dictionary result;
  const std::vector<pf::Value> list(valuesAndKeys);
  // Testing i + 1 drops a last value that has no key.
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    const pf::Value& value = list[i];
    const pf::Value& key = list[i + 1];
    // Stops instead of skipping: pairs before this one stay, and later ones are lost even when
    // complete.
    if (value.isNil() || !(key.string() || key.isNumber()))
      break;
    result.set(key.stringValue().utf8(), value);
  }
  return result;
}

}  // namespace NSDictionary_QV

namespace NSMutableDictionary_QV {

void setBool_forKey(pf::Dictionary& dictionary, bool value, std::string_view key) {
  dictionary.set(key, pf::Value(value));
}

}  // namespace NSMutableDictionary_QV
