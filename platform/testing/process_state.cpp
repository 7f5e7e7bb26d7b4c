#include "platform/testing/process_state.h"

#include "platform/core/singleton.h"

namespace pf::testing {

ProcessStateScope::ProcessStateScope() : registryMark_(classRegistryMark()) { Singleton::resetAll(); }

void ProcessStateScope::restore() {
  // The farewells may still look classes up, so the instances go first.
  Singleton::resetAll();
  rollBackClassRegistry(registryMark_);
}

}  // namespace pf::testing
