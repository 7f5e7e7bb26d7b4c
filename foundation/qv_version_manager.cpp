/*
 * Loads the version dictionary from the main bundle and answers lookups in it. init keeps whatever
 * QVReadVersionConfig returns, and both isOnline and valueForOnlineKey_testKey read through
 * getVersionInfoWithKey, so a failed load reaches callers as nil values, not as an error.
 */
#include "foundation/qv_version_manager.h"

#include "platform/core/logger.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/system/bundle.h"

pf::Value QVReadVersionConfig() {
  const std::string path = pf::Bundle::mainBundle()->pathForResource(kVersionConfigFileName, "");
  if (path.empty()) {
    pf::logWarning("qv.version", "no %@ in the main bundle", kVersionConfigFileName);
    return pf::Value();
  }
  pf::Error error;
  pf::Value list = pf::plist::readFile(path, &error);
  // Nil is tested before the dictionary check so that the log can carry the reader's own error; a
  // file that parses to an array gets past this and is refused below.
  if (list.isNil()) {
    pf::logWarning("qv.version", "cannot read %@: %@", path, error.message);
    return pf::Value();
  }
  if (!list.dictionary()) {
    pf::logWarning("qv.version", "%@ holds no dictionary", path);
    return pf::Value();
  }
  return list;
}

pf::Ref<QVVersionManager> QVVersionManager::defaultVersionManager() {
  return pf::Singleton::shared<QVVersionManager>(kSharedName,
                                                 [] { return pf::make<QVVersionManager>(); });
}

bool QVVersionManager::init() {
  iVerDic_ = QVReadVersionConfig();
  return true;
}

pf::Value QVVersionManager::getVersionInfoWithKey(std::string_view key) const {
  const pf::Dictionary* list = iVerDic_.dictionary();
  return list ? list->get(key) : pf::Value();
}

bool QVVersionManager::isOnline() const {
  // string() is null for a stored integer or boolean, so the number 1 does not count as "1".
  const pf::Value flag = getVersionInfoWithKey(IS_ONLINE_FLAG);
  return flag.string() && flag.string()->utf8() == "1";
}

std::string QVVersionManager::valueForOnlineKey_testKey(std::string_view onlineKey,
                                                        std::string_view testKey) const {
  // The choice is made before the lookup: a missing online value gives "", with no fallback to the
  // test key.
  const pf::Value value = getVersionInfoWithKey(isOnline() ? onlineKey : testKey);
  if (value.isNil())
    return "";
  return value.string() ? value.string()->utf8() : value.description();
}
