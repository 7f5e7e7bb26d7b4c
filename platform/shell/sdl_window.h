// pf::shell::SdlWindow: the screen in a desktop window, over SDL2.
//
// The window is the screen's points x scale pixels, scaled down to fit the
// display's usable area when it is larger (window_placement.h); the picture
// is drawn at the drawable's pixels, so also at more of them on a high-DPI
// display. A turn of the window runs what the main loop has due,
// handles the input SDL queued (through Host), and draws a frame when the
// screen has damage (a running animation damages what it moves every
// frame), at most 60 a second: only the damaged rectangles are drawn and
// copied into the window's own pixels, and only they are sent to the
// display (into a streaming texture that a renderer scales when the
// window's pixels cannot take the picture as it is). An idle screen draws
// no frame.
//
// Tests drive it through the same queue a person does: pushEvent() puts an
// SDL event in it, runOnce() takes it from there. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/shell/compositor.h"
#include "platform/shell/host.h"
#include "platform/shell/options.h"
#include "platform/shell/window_placement.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace pf::shell {

class SdlWindow {
 public:
  // Null with `error` set when SDL or the window cannot be set up.
  static std::unique_ptr<SdlWindow> open(const Options& options, const std::string& title,
                                         std::istream& in, std::ostream& out, std::string* error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // One turn; waits at most `maxWaitSeconds` for input when nothing is due,
  // and no longer than until the main loop's next call is due (a call
  // scheduled during the wait ends it).
  void runOnce(double maxWaitSeconds = 0.005);
  // Turns until the window is closed; a still window sleeps until input,
  // a call of the main loop or the next frame of an animation.
  void run();
  bool quitRequested() const { return quit_; }
  // Called once, on the main thread, as soon as the first frame is on the
  // screen (or the first turn finds nothing to draw): for work the launch
  // put off so that it does not compete with that frame.
  void setAfterFirstFrame(std::function<void()> call) { afterFirstFrame_ = std::move(call); }

  Host& host() { return *host_; }
  Compositor& compositor() { return *compositor_; }
  // Frames drawn, and how long each took from the start of its drawing to
  // its present (seconds of real time), for benchmarks.
  uint64_t frameCount() const { return frames_; }
  const std::vector<double>& frameTimes() const { return frameTimes_; }
  // The window's size in mouse coordinates, and its drawable's in pixels.
  int windowWidth() const;
  int windowHeight() const;
  int drawableWidth() const { return compositor_->pixelWidth(); }
  // Where the window's content lies on the desktop, and its size (mouse
  // coordinates).
  WindowPlacement placement() const;
  int drawableHeight() const { return compositor_->pixelHeight(); }

  // Test hook: queues `event` as if the desktop had sent it. It is handled
  // in a later turn (SDL may hand it out after the turn it was pushed in);
  // handledEvents() counts every event handled so far.
  static void pushEvent(const SDL_Event& event);
  uint64_t handledEvents() const { return handledEvents_; }
  // What the window shows now, read back from its pixels or the renderer
  // (null when the renderer cannot be read), at the drawable's scale.
  Ref<gfx::Image> readPixels();

 private:
  SdlWindow() = default;
  void handle(const SDL_Event& event);
  void frame();
  void present();
  // The window's pixels anew after a resize; a renderer in their place when
  // they no longer fit the picture. False when neither can be had.
  bool takeWindowSurface();
  void updateTextInput();

  Options options_;
  SDL_Window* window_ = nullptr;
  // The window's own pixels, when the picture goes into them directly;
  // otherwise the renderer and its texture.
  SDL_Surface* surface_ = nullptr;
  // Writes every page of surface_ once, while the application launches, so
  // that the first frame's copy into them does not fault them in one by
  // one; joined before the first frame touches them.
  std::thread faultingIn_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::unique_ptr<Host> host_;
  std::unique_ptr<Compositor> compositor_;
  bool screenSaverHeld_ = false;  // follows the application's idle timer
  bool quit_ = false;
  bool textInput_ = false;
  double lastFrame_ = -1;
  uint64_t frames_ = 0;
  std::function<void()> afterFirstFrame_;  // emptied once called
  uint64_t handledEvents_ = 0;
  std::vector<double> frameTimes_;
};

}  // namespace pf::shell
