// pf::Bundle: the application's package, which for us is the folder of
// shipped resources (style sheet, preset books, web pages, archives).
//
// The main bundle's folder is, in this order: the folder a test set with
// setMainBundlePath(), $QV_RESOURCES, or the repository's resources/ folder
// (a development build runs from the source tree). Its information
// dictionary holds our identifier and version; an Info.plist in the folder
// may add keys or override them. Safe from any thread: a Bundle never
// changes, a new setting makes a new one.
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf {

class Bundle : public Object {
 public:
  static constexpr const char* kBundleIdentifier = "net.quorvina.reader";
  static constexpr const char* kBundleVersion = "1.0.0";

  static Ref<Bundle> mainBundle();
  // Tests point the main bundle at a folder of their own; "" goes back to
  // the environment's choice.
  static void setMainBundlePath(const std::string& path);

  std::string className() const override { return "Bundle"; }
  std::string bundlePath() const { return path_; }
  // The folder resources are looked up in (the bundle's own folder).
  std::string resourcePath() const { return path_; }
  std::string bundleIdentifier() const;
  // "CFBundleIdentifier", "CFBundleVersion", "CFBundleShortVersionString",
  // "CFBundleName" and whatever Info.plist adds. A copy: changing it changes
  // nothing in the bundle.
  Dictionary infoDictionary() const;
  Value objectForInfoDictionaryKey(const std::string& key) const;

  // The path of the file `name` with the extension `type` ("" when `name`
  // has it already) in the resource folder, or in its subfolder `directory`;
  // "" when there is no such file, or the name or folder would lead out of
  // the resource folder.
  std::string pathForResource(const std::string& name, const std::string& type) const;
  std::string pathForResource(const std::string& name, const std::string& type,
                              const std::string& directory) const;

 private:
  std::string path_;
  Dictionary info_;
};

}  // namespace pf
