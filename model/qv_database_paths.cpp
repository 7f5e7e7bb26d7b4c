/*
 * Derives the database folder from the Library path afresh on each call.
 */
#include "model/qv_database_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/system/sandbox.h"

std::string qvDatabaseDirectory() {
  const std::string library = pf::Sandbox::libraryPath();
  if (library.empty()) return {};
  const std::string path = library + "/qvre/database";
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // This test alone decides success: a failed creation leaves no directory here, whatever ec held.
  if (!std::filesystem::is_directory(path, ec)) return {};
  return path;
}
