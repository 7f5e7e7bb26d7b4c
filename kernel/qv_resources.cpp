#include "kernel/qv_resources.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"

namespace {

constexpr const char* kLog = "resources";
// How far above the binary a source tree is looked for (build/asan/tools/x).
constexpr int kSourceTreeLevels = 8;

bool isFolder(const std::string& path) {
  bool isDirectory = false;
  return !path.empty() && pf::FileManager::fileExists(path, &isDirectory) && isDirectory;
}

bool isFile(const std::string& path) {
  bool isDirectory = false;
  return pf::FileManager::fileExists(path, &isDirectory) && !isDirectory;
}

std::string executableFolder() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0)
    return std::string();
  return pf::path::deletingLastComponent(std::string_view(buffer, static_cast<size_t>(length)));
}

std::string installedFolder(const std::string& binaryFolder) {
  for (const char* relative : {"resources", "../share/quorvina/resources"}) {
    const std::string candidate = pf::path::appendingComponent(binaryFolder, relative);
    if (isFolder(candidate))
      return candidate;
  }
  return std::string();
}

std::string sourceTreeFolder(std::string folder) {
  for (int level = 0; level < kSourceTreeLevels && folder.size() > 1; ++level) {
    const std::string resources = pf::path::appendingComponent(folder, "resources");
    if (isFile(pf::path::appendingComponent(resources, "style.css")) &&
        isFile(pf::path::appendingComponent(folder, "CMakeLists.txt"))) {
      return resources;
    }
    folder = pf::path::deletingLastComponent(folder);
  }
  return std::string();
}

}  // namespace

std::string qvResourcesFolder() {
  if (const char* named = std::getenv("QV_RESOURCES"); named != nullptr && *named != '\0') {
    if (isFolder(named))
      return named;
    pf::logWarning(kLog, "QV_RESOURCES names no folder: %@", std::string(named));
  }
  const std::string binaryFolder = executableFolder();
  if (!binaryFolder.empty()) {
    if (std::string folder = installedFolder(binaryFolder); !folder.empty())
      return folder;
    if (std::string folder = sourceTreeFolder(binaryFolder); !folder.empty())
      return folder;
  }
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true))
    pf::logWarning(kLog, "no resources folder: set QV_RESOURCES");
  return std::string();
}

std::string qvResourcePath(std::string_view relative) {
  const std::string folder = qvResourcesFolder();
  return folder.empty() ? std::string() : pf::path::appendingComponent(folder, relative);
}
