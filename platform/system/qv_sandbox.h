// The reader's view of its folders.
#pragma once

#include <string>

class QVSandbox {
 public:
  // The user's caches folder (the sandbox's Library/Caches), or "" when the
  // application has no home folder. It creates nothing: callers make the
  // folders they need below it.
  static std::string cachePath();
};
