/*
 * Finds the folder of shipped resources and answers lookups in it. Each mainBundle() call works
 * out the folder afresh and returns the cached bundle while the folder is the same, so a changed
 * setting takes effect at the next call. Bundles handed out earlier keep their old folder. One
 * mutex guards the setting and the cache; lookups in a finished bundle need no lock.
 */
#include "platform/system/bundle.h"

#include <cstdlib>
#include <mutex>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"

namespace pf {
namespace {

std::mutex& bundleMutex() {
  static std::mutex mutex;
  return mutex;
}

struct State {
  std::string override;   // guarded by bundleMutex()
  Ref<Bundle> main;       // guarded by bundleMutex(); made on first use
  std::string mainFrom;   // the folder `main` was made for
};

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed at exit.
State& state() {
  static State* shared = new State();
  return *shared;
}

std::string chosenPath() {  // bundleMutex() held
  if (!state().override.empty()) return state().override;
  // A variable that is set but empty counts as not set.
  const char* named = std::getenv("QV_RESOURCES");
  if (named != nullptr && named[0] != '\0') return named;
  return QV_SOURCE_DIR "/resources";
}

// A relative path that stays inside its folder: no absolute path, no "..".
bool staysInside(const std::string& relative) {
  if (!relative.empty() && relative[0] == '/') return false;
  size_t start = 0;
  while (start <= relative.size()) {
    // At the last component find() gives npos, which min() turns into the end of the text. `start`
    // then passes the size and the loop ends. Whole components are compared, so "a..b" is allowed
    // and "a/../b" is not.
    const size_t end = std::min(relative.find('/', start), relative.size());
    if (relative.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Ref<Bundle> Bundle::mainBundle() {
  std::lock_guard<std::mutex> lock(bundleMutex());
  const std::string folder = chosenPath();
  State& s = state();
  if (s.main && s.mainFrom == folder) return s.main;
  auto bundle = make<Bundle>();
  bundle->path_ = folder;
  // The defaults go in first, so that keys from Info.plist can replace them below. With a missing
  // or unreadable file they stand as they are.
  bundle->info_ = Dictionary{{"CFBundleIdentifier", kBundleIdentifier},
                             {"CFBundleName", "Quorvina"},
                             {"CFBundleVersion", kBundleVersion},
                             {"CFBundleShortVersionString", kBundleVersion}};
  const std::string infoFile = path::appendingComponent(folder, "Info.plist");
  if (FileManager::fileExists(infoFile)) {
    Error error;
    const Value info = plist::readFile(infoFile, &error);
    if (const Dictionary* extra = info.dictionary()) {
      for (const auto& [key, value] : *extra) bundle->info_.set(key, value);
    } else {
      logWarning("pf.bundle", "ignoring %@: %@", infoFile, error.message);
    }
  }
  s.main = bundle;
  s.mainFrom = folder;
  return bundle;
}

void Bundle::setMainBundlePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(bundleMutex());
  state().override = path;
}

std::string Bundle::bundleIdentifier() const {
  return info_.get("CFBundleIdentifier").stringValue().utf8();
}

Dictionary Bundle::infoDictionary() const { return info_.copy(); }

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const { return info_.get(key); }

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const {
  return pathForResource(name, type, "");
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                    const std::string& directory) const {
  if (name.empty() || path_.empty()) return "";
  const std::string file = type.empty() ? name : name + "." + type;
  const std::string relative = directory.empty() ? file : path::appendingComponent(directory, file);
  // Checked after joining, so a ".." in the directory counts as much as one in the name: ".." and
  // "secret.txt" are refused as "../secret.txt".
  if (!staysInside(relative)) return "";
  const std::string full = path::appendingComponent(path_, relative);
  bool isDirectory = false;
  return FileManager::fileExists(full, &isDirectory) && !isDirectory ? full : "";
}

}  // namespace pf
