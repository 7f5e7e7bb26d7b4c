/*
 * Opens SDL at run time and fills one table with its functions, looked up by name. The table is
 * handed out only when every lookup succeeded, so callers need not test single entries. The
 * outcome of the first attempt, failure included, is kept for the rest of the process.
 */
#include "platform/shell/sdl_library.h"

#include <atomic>

#include "platform/core/shared_library.h"

namespace pf::shell {
namespace {

// The soname of the SDL 2 the headers describe.
constexpr const char* kSoname = "libSDL2-2.0.so.0";

// Kept apart from the static in sdlLibrary so that it can be read without opening anything; null
// after a failed open as well.
std::atomic<const SdlLibrary*> opened{nullptr};

const SdlLibrary* open() {
  // Never closed: SDL's video stays up for the rest of the process.
  void* handle = openSharedLibrary(kSoname, "QV_SDL_LIBRARY", "shell");
  if (handle == nullptr) return nullptr;
  auto bind = [handle](const char* name, auto*& out) { return bindSharedSymbol(handle, name, out, "shell"); };
  static SdlLibrary library;
  SdlLibrary& s = library;
// The field's name is also the symbol's, less its prefix: free is bound to SDL_free.
#define QV_BIND(name) bind("SDL_" #name, s.name)
  // A function added to SdlLibrary needs its entry here too, or its pointer stays null while the
  // open still succeeds.
  const bool all =
      QV_BIND(SetHintWithPriority) && QV_BIND(WasInit) && QV_BIND(InitSubSystem) && QV_BIND(GetError) &&
      QV_BIND(GetDisplayUsableBounds) && QV_BIND(CreateWindow) && QV_BIND(GetWindowBordersSize) &&
      QV_BIND(GetWindowDisplayIndex) && QV_BIND(SetWindowSize) && QV_BIND(SetWindowPosition) &&
      QV_BIND(GetWindowSize) && QV_BIND(GetWindowPosition) && QV_BIND(DestroyWindow) &&
      QV_BIND(GetWindowSurface) && QV_BIND(UpdateWindowSurface) && QV_BIND(UpdateWindowSurfaceRects) &&
      QV_BIND(CreateRenderer) && QV_BIND(GetRendererOutputSize) && QV_BIND(DestroyRenderer) &&
      QV_BIND(CreateTexture) && QV_BIND(UpdateTexture) && QV_BIND(DestroyTexture) && QV_BIND(RenderClear) &&
      QV_BIND(RenderCopy) && QV_BIND(RenderPresent) && QV_BIND(RenderReadPixels) && QV_BIND(RegisterEvents) &&
      QV_BIND(PushEvent) && QV_BIND(PollEvent) && QV_BIND(WaitEventTimeout) && QV_BIND(GetModState) &&
      QV_BIND(HasClipboardText) && QV_BIND(GetClipboardText) && QV_BIND(SetClipboardText) && QV_BIND(free) &&
      QV_BIND(StartTextInput) && QV_BIND(StopTextInput) && QV_BIND(SetTextInputRect) &&
      QV_BIND(EnableScreenSaver) && QV_BIND(DisableScreenSaver);
#undef QV_BIND
  return all ? &library : nullptr;
}

}  // namespace

const SdlLibrary* sdlLibrary() {
  static const SdlLibrary* const library = [] {
    const SdlLibrary* l = open();
    // Stored once the table is complete, so a thread that loads a non-null pointer sees it filled.
    opened.store(l);
    return l;
  }();
  return library;
}

const SdlLibrary* sdlLibraryIfOpen() { return opened.load(); }

}  // namespace pf::shell
