// pf::testing::ProcessStateScope: what a test may change in the process and
// gives back when it ends, so that a test binary's cases pass in any order
// and all in one process as they do one process each: the shared instances
// (every pf::Singleton, reset on both ends) and the class registry (rolled
// back to where it stood, so a stand-in screen registered under a real class
// name goes with its test).
//
// PlatformTest holds one for each test; a fixture without it that registers
// classes or makes shared instances holds its own as a member. Main thread.
#pragma once

#include "platform/core/class_registry_marks.h"

namespace pf::testing {

class ProcessStateScope {
 public:
  ProcessStateScope();
  ~ProcessStateScope() { restore(); }
  ProcessStateScope(const ProcessStateScope&) = delete;
  ProcessStateScope& operator=(const ProcessStateScope&) = delete;

  // Resets the shared instances and rolls the registry back; the scope stays
  // open (a later restore() goes back to the same mark).
  void restore();

 private:
  ClassRegistryMark registryMark_;
};

}  // namespace pf::testing
