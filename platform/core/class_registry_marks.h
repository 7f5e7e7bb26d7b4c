// Marks in the class registry, to come back to.
//
// Test fixtures take a mark before a test and roll back to it afterwards, so
// a stand-in screen one test registers under a real class name is gone for
// the next: the registry keeps the first class of a name, so it would
// otherwise shadow the real one for the rest of the process. Rolled-back
// classes are forgotten by name and by type, but their ClassInfo stays
// alive: pointers handed out stay valid, and registering the same C++ type
// under the same name on the same base again brings back that same ClassInfo.
#pragma once

#include <cstddef>

namespace pf {

using ClassRegistryMark = size_t;
ClassRegistryMark classRegistryMark();
void rollBackClassRegistry(ClassRegistryMark mark);

}  // namespace pf
