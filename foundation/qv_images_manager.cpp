/*
 * Loads the picture names once, when the shared manager is made, and answers lookups from its own
 * mutable copy of the dictionary. A lookup before any list exists simply finds nothing.
 */
#include "foundation/qv_images_manager.h"

#include <memory>

#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/system/bundle.h"

pf::Ref<QVImagesManager> QVImagesManager::defaultImageManager() {
  return pf::Singleton::shared<QVImagesManager>(
      "QVImagesManager", [] { return pf::make<QVImagesManager>(); });
}

bool QVImagesManager::init() {
  const std::string folder = pf::Bundle::mainBundle()->resourcePath();
  iImageDic_ = pf::Value();
  // Without a resource folder init still succeeds, with iImageDic_ nil.
  if (folder.empty())
    return true;
  const pf::Value list = pf::plist::readFile(pf::path::appendingComponent(folder, kListName));
  // A plist whose root is not a dictionary leaves iImageDic_ nil.
  if (const pf::Dictionary* dictionary = list.dictionary())
    iImageDic_ = dictionary->mutableCopy();
  return true;
}

std::optional<std::string> QVImagesManager::getImageName(const std::string& key) const {
  const pf::Dictionary* dictionary = iImageDic_.dictionary();
  if (!dictionary)
    return std::nullopt;
  const pf::Value name = dictionary->get(key);
  if (const pf::String* text = name.string())
    return text->utf8();
  return std::nullopt;
}
