/*
 * Works out the home folder and derives the standard folders from it on each call, so a change of
 * home shows at once and no path is cached. An override set through setHome() wins over the
 * environment, and the mutex guards only that override. createFolders() is the one step that
 * touches the disk.
 */
#include "platform/system/sandbox.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/core/path.h"
#include "platform/system/file_manager.h"

namespace pf {
namespace {

std::mutex& homeMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::string>& homeOverride() {  // guarded by homeMutex()
  static std::optional<std::string> value;
  return value;
}

std::string below(const char* relative) {
  const std::string root = Sandbox::home();
  // Without a home the answer is empty, never a relative path such as "tmp".
  return root.empty() ? std::string() : path::appendingComponent(root, relative);
}

// A variable set to nothing counts as unset, so the search goes on to the next one.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string Sandbox::homeFromEnvironment() {
  if (const char* home = environment("QV_HOME")) return home;
  if (const char* data = environment("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return path::appendingComponent(data, "quorvina");
  }
  if (const char* user = environment("HOME")) {
    return path::appendingComponent(user, ".local/share/quorvina");
  }
  return "";
}

std::string Sandbox::home() {
  {
    std::lock_guard<std::mutex> lock(homeMutex());
    if (homeOverride()) return *homeOverride();
  }
  return homeFromEnvironment();
}

void Sandbox::setHome(const std::string& path) {
  std::lock_guard<std::mutex> lock(homeMutex());
  homeOverride() = path;
}

void Sandbox::resetHome() {
  std::lock_guard<std::mutex> lock(homeMutex());
  homeOverride().reset();
}

std::string Sandbox::documentsPath() { return below("Documents"); }
std::string Sandbox::libraryPath() { return below("Library"); }
std::string Sandbox::cachesPath() { return below("Library/Caches"); }
std::string Sandbox::tmpPath() { return below("tmp"); }

bool Sandbox::createFolders() {
  if (home().empty()) return false;
  bool ok = true;
  // Library needs no entry: it is made on the way to Library/Caches.
  for (const std::string& folder : {documentsPath(), cachesPath(), tmpPath()}) {
    // The call stands before ok, so one failure does not keep the remaining folders from being
    // tried.
    ok = FileManager::createDirectory(folder, true) && ok;
  }
  return ok;
}

}  // namespace pf
