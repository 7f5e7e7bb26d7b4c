// pf::Error: how the platform reports why something failed, next to the
// empty result that says that it failed.
#pragma once

#include <string>

namespace pf {

struct Error {
  std::string domain;   // e.g. "pf.json"
  int code = 0;         // meaning fixed by the domain
  std::string message;  // for logs and developers, never shown as is to readers
};

}  // namespace pf
