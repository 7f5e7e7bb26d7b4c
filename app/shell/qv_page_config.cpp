/*
 * Reads page records from a property list, passing over what does not have the expected shape
 * instead of failing the whole read.
 */
#include "app/shell/qv_page_config.h"

#include "platform/core/plist.h"

namespace {
// Keeps a missing key apart from an empty text: the first gives nullopt, the second an empty
// string.
std::optional<std::string> text(const pf::Dictionary& entry, const char* key) {
  const pf::Value value = entry.get(key);
  if (value.isNil()) return std::nullopt;
  return value.stringValue().utf8();
}
}  // namespace

std::vector<pf::Ref<QVPageConfig>> QVPageConfig::configsFromFile(const std::string& path) {
  std::vector<pf::Ref<QVPageConfig>> configs;
  const pf::Value root = pf::plist::readFile(path);
  const pf::Dictionary* dictionary = root.dictionary();
  if (dictionary == nullptr) return configs;
  const pf::Value pages = dictionary->get("Pages");
  if (pages.array() == nullptr) return configs;
  for (const pf::Value& item : *pages.array()) {
    const pf::Dictionary* entry = item.dictionary();
    // A skipped entry leaves no gap, so a record's index can be lower than its place in "Pages".
    if (entry == nullptr) continue;
    auto config = pf::make<QVPageConfig>();
    config->setPageClassName(text(*entry, "ClassName"));
    config->setName(text(*entry, "Name"));
    config->setIconName(text(*entry, "Icon"));
    config->setNumberOfFiles(entry->get("NumberOfFiles").integerValue());
    configs.push_back(config);
  }
  return configs;
}
