/*
 * Finds the resource folder, preferring the override from setResourceFolder, then a non-empty
 * QV_RESOURCES, then the source tree's resources directory; resourcePath resolves relative paths
 * inside it.
 */
#include "platform/gfx/resources.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace pf::gfx {
namespace {

std::mutex& folderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& overrideFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string resourceFolder() {
  {
    std::lock_guard<std::mutex> lock(folderMutex());
    if (!overrideFolder().empty()) return overrideFolder();
  }
  const char* env = std::getenv("QV_RESOURCES");
  if (env != nullptr && *env != '\0') return env;
  return QV_SOURCE_DIR "/resources";
}

std::string resourcePath(const std::string& relative) {
  const std::filesystem::path rel(relative);
  if (relative.empty() || rel.is_absolute()) return {};
  for (const auto& part : rel) {
    // Even "a/../b", which would stay inside the folder, is refused.
    if (part == "..") return {};
  }
  const std::string path = (std::filesystem::path(resourceFolder()) / rel).string();
  // With an error code, a failed lookup reads as absent instead of throwing.
  std::error_code error;
  return std::filesystem::exists(path, error) ? path : std::string();
}

void setResourceFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(folderMutex());
  overrideFolder() = folder;
}

}  // namespace pf::gfx
