// How many times this process has looked a face up in the system's list of
// fonts (fontconfig) instead of finding it among the faces it already found:
// how a test sees which thread paid for a lookup.
#pragma once

#include <cstdint>

namespace pf::gfx {

uint64_t systemFaceLookupsForTesting();

}  // namespace pf::gfx
