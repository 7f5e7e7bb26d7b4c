// QVImagesManager: the map from the application's image keys to the file
// names of its pictures, read from "ImagesName.plist" at the top of the main
// bundle. The files lie in Quorvina.bundle/Images (see QVUtility::getImage).
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"

class QVImagesManager : public pf::Object {
 public:
  static constexpr const char* kListName = "ImagesName.plist";

  // The shared manager, made (and the list read) by the first call.
  static pf::Ref<QVImagesManager> defaultImageManager();

  std::string className() const override { return "QVImagesManager"; }
  // Reads the list; a missing or damaged list leaves iImageDic nil.
  bool init() override;

  // The file name of the key; nullopt without a list, for a missing key or a
  // value that is no text.
  std::optional<std::string> getImageName(const std::string& key) const;

  const pf::Value& iImageDic() const { return iImageDic_; }
  void setIImageDic(const pf::Value& dictionary) { iImageDic_ = dictionary; }

 private:
  pf::Value iImageDic_;
};
