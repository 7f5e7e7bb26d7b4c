// How many times this process has looked a face up in the system's list of
// fonts (fontconfig) instead of finding it among the faces it already found:
// how a test sees which thread paid for a lookup.
#pragma once

#include <cstdint>
#include <shared_mutex>

namespace pf::gfx {

uint64_t systemFaceLookupsForTesting();

// Held exclusively while a registered font file's faces are added to
// fontconfig's application set (on the main thread), shared while another
// thread reads the sets.
std::shared_mutex& fontSetsMutex();

}  // namespace pf::gfx
