// fontSubstitutionsOnThisThread(): how many times Pango has found the faces
// of a text's font anew on the calling thread.
//
// The first text a thread sets in a size finds its faces through
// fontconfig's default substitution, on that thread, and then sorts every
// installed face for them; later text in that size finds them found. This
// header stands in for fontconfig's function, counts the call and hands it
// on. Include it in one test file of an executable only.
#pragma once

#include <dlfcn.h>

namespace pf::gfx {

inline thread_local int fontSubstitutionsOnThisThread = 0;

}  // namespace pf::gfx

extern "C" void FcDefaultSubstitute(void* pattern) {
  using Real = void (*)(void*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "FcDefaultSubstitute"));
  ++pf::gfx::fontSubstitutionsOnThisThread;
  real(pattern);
}
