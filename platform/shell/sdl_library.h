// SDL2, opened when the first window opens rather than when the program
// starts.
//
// Linked the ordinary way, SDL and the forty libraries it needs (X11,
// Wayland, the sound servers and their codecs, D-Bus, udev) were each
// opened, mapped and bound before main on every launch, a headless one too,
// which never shows a window. The window reaches SDL only through this table
// of the functions it uses.
#pragma once

#include <SDL2/SDL.h>

namespace pf::shell {

struct SdlLibrary {
  SDL_bool (*SetHintWithPriority)(const char* name, const char* value, SDL_HintPriority priority);
  Uint32 (*WasInit)(Uint32 flags);
  int (*InitSubSystem)(Uint32 flags);
  const char* (*GetError)();
  int (*GetDisplayUsableBounds)(int display, SDL_Rect* rect);
  SDL_Window* (*CreateWindow)(const char* title, int x, int y, int w, int h, Uint32 flags);
  int (*GetWindowBordersSize)(SDL_Window* window, int* top, int* left, int* bottom, int* right);
  int (*GetWindowDisplayIndex)(SDL_Window* window);
  void (*SetWindowSize)(SDL_Window* window, int w, int h);
  void (*SetWindowPosition)(SDL_Window* window, int x, int y);
  void (*GetWindowSize)(SDL_Window* window, int* w, int* h);
  void (*GetWindowPosition)(SDL_Window* window, int* x, int* y);
  void (*DestroyWindow)(SDL_Window* window);
  SDL_Surface* (*GetWindowSurface)(SDL_Window* window);
  int (*UpdateWindowSurface)(SDL_Window* window);
  int (*UpdateWindowSurfaceRects)(SDL_Window* window, const SDL_Rect* rects, int count);
  SDL_Renderer* (*CreateRenderer)(SDL_Window* window, int index, Uint32 flags);
  int (*GetRendererOutputSize)(SDL_Renderer* renderer, int* w, int* h);
  void (*DestroyRenderer)(SDL_Renderer* renderer);
  SDL_Texture* (*CreateTexture)(SDL_Renderer* renderer, Uint32 format, int access, int w, int h);
  int (*UpdateTexture)(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
  void (*DestroyTexture)(SDL_Texture* texture);
  int (*RenderClear)(SDL_Renderer* renderer);
  int (*RenderCopy)(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* from, const SDL_Rect* to);
  void (*RenderPresent)(SDL_Renderer* renderer);
  int (*RenderReadPixels)(SDL_Renderer* renderer, const SDL_Rect* rect, Uint32 format, void* pixels, int pitch);
  Uint32 (*RegisterEvents)(int count);
  int (*PushEvent)(SDL_Event* event);
  int (*PollEvent)(SDL_Event* event);
  int (*WaitEventTimeout)(SDL_Event* event, int timeoutMs);
  SDL_Keymod (*GetModState)();
  SDL_bool (*HasClipboardText)();
  char* (*GetClipboardText)();
  int (*SetClipboardText)(const char* text);
  void (*free)(void* memory);
  void (*StartTextInput)();
  void (*StopTextInput)();
  void (*SetTextInputRect)(const SDL_Rect* rect);
  void (*EnableScreenSaver)();
  void (*DisableScreenSaver)();
};

// The library, opened on the first call (later calls share its answer). Null
// when SDL2 cannot be opened or lacks one of the functions.
const SdlLibrary* sdlLibrary();

// Null until something has opened the library: for what only matters while
// a window is open.
const SdlLibrary* sdlLibraryIfOpen();

}  // namespace pf::shell
