#include "platform/system/bundle.h"

#include <unistd.h>

#include <atomic>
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

State& state() {
  static State* shared = new State();
  return *shared;
}

// How far above the binary a source tree is looked for (build/asan/tools/x).
constexpr int kSourceTreeLevels = 8;

bool isFolder(const std::string& path) {
  bool isDirectory = false;
  return !path.empty() && FileManager::fileExists(path, &isDirectory) && isDirectory;
}

bool isFile(const std::string& path) {
  bool isDirectory = false;
  return FileManager::fileExists(path, &isDirectory) && !isDirectory;
}

std::string executableFolder() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  return path::deletingLastComponent(std::string_view(buffer, static_cast<size_t>(length)));
}

// "resources" installed beside the binary (or in ../share/quorvina), else,
// for development, the resources of the source tree the binary was built in:
// the first folder above it holding resources/style.css next to a
// CMakeLists.txt. Never a path compiled into the binary.
std::string discoveredPath() {
  const std::string binaryFolder = executableFolder();
  if (binaryFolder.empty()) return std::string();
  for (const char* relative : {"resources", "../share/quorvina/resources"}) {
    const std::string candidate = path::appendingComponent(binaryFolder, relative);
    if (isFolder(candidate)) return candidate;
  }
  std::string folder = binaryFolder;
  for (int level = 0; level < kSourceTreeLevels && folder.size() > 1; ++level) {
    const std::string resources = path::appendingComponent(folder, "resources");
    if (isFile(path::appendingComponent(resources, "style.css")) &&
        isFile(path::appendingComponent(folder, "CMakeLists.txt"))) {
      return resources;
    }
    folder = path::deletingLastComponent(folder);
  }
  return std::string();
}

std::string chosenPath() {  // bundleMutex() held
  if (!state().override.empty()) return state().override;
  if (const char* named = std::getenv("QV_RESOURCES"); named != nullptr && named[0] != '\0') {
    if (isFolder(named)) return named;
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
      logWarning("pf.bundle", "QV_RESOURCES names no folder: %@", std::string(named));
  }
  // The binary does not move while it runs: look once.
  static const std::string discovered = discoveredPath();
  if (discovered.empty()) {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) logWarning("pf.bundle", "no resources folder: set QV_RESOURCES");
  }
  return discovered;
}

// A relative path that stays inside its folder: no absolute path, no "..".
bool staysInside(const std::string& relative) {
  if (!relative.empty() && relative[0] == '/') return false;
  size_t start = 0;
  while (start <= relative.size()) {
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
  if (!staysInside(relative)) return "";
  const std::string full = path::appendingComponent(path_, relative);
  bool isDirectory = false;
  return FileManager::fileExists(full, &isDirectory) && !isDirectory ? full : "";
}

}  // namespace pf
