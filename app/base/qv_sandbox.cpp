/*
 * Finds the caches folder through the platform sandbox and makes named folders below it, turning
 * each failure into nullopt.
 */
#include "app/base/qv_sandbox.h"

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

std::string QVSandbox::cachePath() { return pf::Sandbox::cachesPath(); }

std::optional<std::string> QVSandbox::cacheFolderNamed(const std::string& name) {
  const std::string caches = cachePath();
  if (caches.empty() || name.empty())
    return std::nullopt;
  const std::string folder = pf::path::appendingComponent(caches, name);
  bool isDirectory = false;
  // A plain file at this path fails the second test and goes on to createDirectory, whose failure
  // then gives nullopt.
  if (pf::FileManager::fileExists(folder, &isDirectory) && isDirectory)
    return folder;
  if (!pf::FileManager::createDirectory(folder, true)) {
    pf::logWarning("pf.sandbox", "cannot create the caches folder %@", folder);
    return std::nullopt;
  }
  return folder;
}
