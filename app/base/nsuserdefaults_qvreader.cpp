/*
 * Looks settings up in a user defaults store and falls back to the dictionary that
 * QVReadVersionConfig() returns. That dictionary is read on first need and then kept for the life
 * of the process, so later changes to its source are not seen here.
 */
#include "app/base/nsuserdefaults_qvreader.h"

#include <optional>
#include <string>

#include "app/base/base_internal.h"
#include "app/base/qv_version_manager.h"

namespace NSUserDefaults_QVReader {
namespace {

// An empty optional means "not read yet", which differs from a list that was read and holds
// nothing.
std::optional<pf::Dictionary>& loadedList() {
  static std::optional<pf::Dictionary> list;
  return list;
}

const pf::Dictionary& sharedList() {
  std::optional<pf::Dictionary>& list = loadedList();
  if (!list) {
    // Anything but a dictionary is stored as an empty list, so a failed read is not tried again.
    const pf::Value read = QVReadVersionConfig();
    list = read.dictionary() ? *read.dictionary() : pf::Dictionary();
  }
  return *list;
}

}  // namespace

pf::Dictionary verDict() {
  return sharedList().copy();
}

pf::Value valueForKeyOrDefault(const pf::Ref<pf::UserDefaults>& defaults, std::string_view key) {
  if (defaults) {
    pf::Value stored = defaults->objectForKey(std::string(key));
    if (!stored.isNil())
      return stored;  // already a copy
  }
  return qv_base_detail::copiedValue(sharedList().get(key));
}

bool setValueSynchronized_forKey(const pf::Ref<pf::UserDefaults>& defaults, const pf::Value& value,
                                 std::string_view key) {
  if (!defaults)
    return false;
  // A refused value ends here with false, before anything is synchronized.
  if (!defaults->setObject(value, std::string(key)))
    return false;
  return defaults->synchronize();
}

}  // namespace NSUserDefaults_QVReader
