/*
 * Looks a key up in the user defaults first and then in the version configuration, which is read
 * into one shared list on first use. Containers leave that list only as copies, so callers cannot
 * alter it.
 */
#include "foundation/nsuserdefaults_qvreader.h"

#include <memory>
#include <string>

#include "foundation/base_internal.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/singleton.h"

namespace NSUserDefaults_QVReader {
namespace {

constexpr const char* kSharedListName = "NSUserDefaults_QVReader.verDict";

// Never changed once read: callers get copies.
std::shared_ptr<const pf::Dictionary> sharedList() {
  return pf::Singleton::shared<pf::Dictionary>(kSharedListName, [] {
    const pf::Value read = QVReadVersionConfig();
    // A configuration that is no dictionary becomes an empty list, so lookups find nothing instead
    // of failing.
    return std::make_shared<pf::Dictionary>(read.dictionary() ? *read.dictionary()
                                                              : pf::Dictionary());
  });
}

}  // namespace

pf::Dictionary verDict() {
  return sharedList()->copy();
}

pf::Value valueForKeyOrDefault(const pf::Ref<pf::UserDefaults>& defaults, std::string_view key) {
  // Null defaults go straight to the configuration.
  if (defaults) {
    pf::Value stored = defaults->objectForKey(std::string(key));
    if (!stored.isNil())
      return stored;  // already a copy
  }
  return qv_base_detail::copiedValue(sharedList()->get(key));
}

bool setValueSynchronized_forKey(const pf::Ref<pf::UserDefaults>& defaults, const pf::Value& value,
                                 std::string_view key) {
  if (!defaults)
    return false;
  // A refused value returns before synchronizing, so true means both steps succeeded.
  if (!defaults->setObject(value, std::string(key)))
    return false;
  return defaults->synchronize();
}

}  // namespace NSUserDefaults_QVReader
