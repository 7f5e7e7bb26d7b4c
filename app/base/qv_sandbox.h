// The reader's view of its folders.
#pragma once

#include <optional>
#include <string>

class QVSandbox {
 public:
  // The user's caches folder (the sandbox's Library/Caches), or "" when the
  // application has no home folder. It creates nothing: callers make the
  // folders they need below it.
  static std::string cachePath();
  // The folder `name` below cachePath(), made when missing; nullopt (logged
  // when making it failed) without a home folder or when it cannot be made.
  // Never a folder at the root of the file system.
  static std::optional<std::string> cacheFolderNamed(const std::string& name);
};
