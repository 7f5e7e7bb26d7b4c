// A dependency opened at its first use rather than by the loader at start:
// the library is opened once for good and each entry point looked up by
// name, a miss logged under the caller's component.
#pragma once

#include <dlfcn.h>

#include <cstdlib>

#include "platform/core/logger.h"

namespace pf {

// The library of `soname`, never closed; nullptr (logged) when it cannot be
// opened. The environment variable `override`, when set, names the file to
// open in its place: how a test shows the program without the library.
inline void* openSharedLibrary(const char* soname, const char* override, const char* component) {
  const char* chosen = std::getenv(override);
  const char* name = chosen != nullptr ? chosen : soname;
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    logError(component, "cannot open %s: %s", name, why != nullptr ? why : "unknown");
  }
  return handle;
}

// Sets `out` to the entry point `name` of `handle`; false (logged) when the
// library lacks it.
template <class Fn>
bool bindSharedSymbol(void* handle, const char* name, Fn*& out, const char* component) {
  out = reinterpret_cast<Fn*>(dlsym(handle, name));
  if (out == nullptr) logError(component, "the library lacks %s", name);
  return out != nullptr;
}

}  // namespace pf
