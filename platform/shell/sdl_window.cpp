#include "platform/shell/sdl_window.h"

#include "platform/system/application.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/main_loop_wake.h"
#include "platform/shell/sdl_library.h"
#include "platform/shell/window_placement.h"
#include "platform/ui/render.h"

namespace pf::shell {

namespace {

constexpr double kFrameInterval = 1.0 / 60;
// A frame a little early is still the next frame: clocks tick unevenly.
constexpr double kFrameSlack = 0.001;

double realSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double now() { return MainLoop::main().now(); }

// Called once a window has opened the library (SdlWindow::open).
const SdlLibrary& sdl() { return *sdlLibrary(); }

bool altHeld() { return (sdl().GetModState() & KMOD_ALT) != 0; }

// The longest a still window sleeps before it looks again: the main loop's
// calls and input wake it sooner, so this only bounds the cost of a wake-up
// that was somehow missed.
constexpr double kIdleWait = 1.0;

// Set while the window waits for input: a call scheduled on the main loop
// meanwhile (from a worker thread, a timer) pushes one event to end the wait.
std::atomic<bool>& waitingForInput() {
  static std::atomic<bool> waiting{false};
  return waiting;
}

void wakeWindow() {
  if (!waitingForInput().exchange(false)) return;
  static const Uint32 type = sdl().RegisterEvents(1);
  if (type == static_cast<Uint32>(-1)) return;
  SDL_Event event{};
  event.type = type;
  sdl().PushEvent(&event);
}

// True when `surface` holds a picture of `width` x `height` pixels as the
// compositor keeps them: 32 bits a pixel, 0x..RRGGBB in the native order.
bool fitsWindowSurface(const SDL_Surface& surface, int width, int height) {
  const Uint32 format = surface.format != nullptr ? surface.format->format : 0;
  return surface.w == width && surface.h == height && surface.pixels != nullptr &&
         (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888);
}

// Copies the rectangles of `from` (rows `fromStride` bytes apart) into the
// same places of `to`, 4 bytes a pixel.
void copyRects(const uint8_t* from, int fromStride, uint8_t* to, int toStride, const std::vector<PixelRect>& rects) {
  for (const auto& r : rects) {
    const size_t bytes = static_cast<size_t>(r.width) * 4;
    for (int y = r.y; y < r.y + r.height; ++y) {
      std::memcpy(to + static_cast<ptrdiff_t>(y) * toStride + r.x * 4,
                  from + static_cast<ptrdiff_t>(y) * fromStride + r.x * 4, bytes);
    }
  }
}

// The display's area without panels and docks; empty when SDL cannot tell.
DisplayArea usableArea(int display) {
  SDL_Rect r{};
  if (sdl().GetDisplayUsableBounds(display, &r) != 0) return {};
  return DisplayArea{r.x, r.y, r.w, r.h};
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const Options& options, const std::string& title,
                                           std::istream& in, std::ostream& out,
                                           std::string* error) {
  if (sdlLibrary() == nullptr) {
    if (error != nullptr) *error = "cannot open SDL (libSDL2-2.0.so.0)";
    return nullptr;
  }
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + sdl().GetError();
    return nullptr;
  };
  // Every frame is drawn by the compositor in memory: the window only needs
  // its pixels copied in. SDL would otherwise back the window with an OpenGL
  // renderer and, on X11, its surface with a GL texture too, and loading the
  // GL driver costs more than the rest of start-up (on a machine without a
  // GPU the software GL driver takes half a second). SDL_RENDER_DRIVER and
  // SDL_FRAMEBUFFER_ACCELERATION in the environment still choose otherwise.
  sdl().SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  sdl().SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (sdl().WasInit(SDL_INIT_VIDEO) == 0 && sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return fail("cannot start SDL video");
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  w->options_ = options;
  // Sized to the usable area of the first display, then, once the window
  // manager has framed it, again to the area of the display it is on with
  // the frame counted (before that the frame's size is not known).
  const DisplayArea area = usableArea(0);
  const bool known = area.width > 0 && area.height > 0;
  const WindowPlacement first = placeWindow(options.points, options.scale, area);
  w->window_ = sdl().CreateWindow(title.c_str(), known ? first.x : int(SDL_WINDOWPOS_CENTERED),
                                known ? first.y : int(SDL_WINDOWPOS_CENTERED), first.width, first.height,
                                SDL_WINDOW_ALLOW_HIGHDPI);
  if (w->window_ == nullptr) return fail("cannot open a window");
  WindowBorders borders;
  if (sdl().GetWindowBordersSize(w->window_, &borders.top, &borders.left, &borders.bottom, &borders.right) == 0) {
    const DisplayArea onDisplay = usableArea(std::max(0, sdl().GetWindowDisplayIndex(w->window_)));
    const WindowPlacement framed = placeWindow(options.points, options.scale, onDisplay, borders);
    if (onDisplay.width > 0 && onDisplay.height > 0 && !(framed == first)) {
      sdl().SetWindowSize(w->window_, framed.width, framed.height);
      sdl().SetWindowPosition(w->window_, framed.x, framed.y);
    }
  }
  // The picture has the drawable's pixels: the screen's scale in a window
  // that fits, fewer in one scaled down to the display, more on a high-DPI
  // display. Both ways within the drawable, so no row or column is cut.
  auto pictureFor = [&](int drawW, int drawH) {
    const double pixelScale = std::min(drawW / options.points.width, drawH / options.points.height);
    return std::make_unique<Compositor>(options.points, pixelScale);
  };
  // The window's own pixels take the picture's damaged rectangles as they
  // are, row by row, and only those go to the display: a frame costs what
  // changed, not a clear, a copy and a conversion of the whole window. That
  // needs a drawable of exactly the picture's pixels in the picture's
  // 32-bit layout, and no renderer asked for in the environment; otherwise
  // a renderer scales a texture of the picture onto the window.
  const char* driver = std::getenv("SDL_RENDER_DRIVER");
  if (driver == nullptr || *driver == '\0' || std::string(driver) == "software") {
    if (SDL_Surface* surface = sdl().GetWindowSurface(w->window_)) {
      auto picture = pictureFor(surface->w, surface->h);
      if (fitsWindowSurface(*surface, picture->pixelWidth(), picture->pixelHeight())) {
        w->surface_ = surface;
        w->compositor_ = std::move(picture);
      }
    }
  }
  if (w->surface_ == nullptr) {
    w->renderer_ = sdl().CreateRenderer(w->window_, -1, 0);
    if (w->renderer_ == nullptr) return fail("cannot draw in the window");
    int drawW = first.width, drawH = first.height;
    sdl().GetRendererOutputSize(w->renderer_, &drawW, &drawH);
    w->compositor_ = pictureFor(drawW, drawH);
    w->texture_ = sdl().CreateTexture(w->renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    w->compositor_->pixelWidth(), w->compositor_->pixelHeight());
    if (w->texture_ == nullptr) return fail("cannot make the screen's texture");
  }
  int winW = w->compositor_->pixelWidth(), winH = w->compositor_->pixelHeight();
  sdl().GetWindowSize(w->window_, &winW, &winH);
  w->host_ = std::make_unique<Host>(options.points, Size{double(winW), double(winH)}, in, out);
  setMainLoopWakeHook(wakeWindow);
  w->host_->setClipboard(Clipboard{
      [] () -> std::optional<std::string> {
        if (sdl().HasClipboardText() != SDL_TRUE) return std::nullopt;
        char* text = sdl().GetClipboardText();
        if (text == nullptr) return std::nullopt;
        std::string s(text);
        sdl().free(text);
        return s;
      },
      [](const std::string& text) { sdl().SetClipboardText(text.c_str()); }});
  sdl().StopTextInput();
  // SDL holds the screen saver off by default; the application decides.
  sdl().EnableScreenSaver();
  if (w->surface_ != nullptr) {
    auto* bytes = static_cast<unsigned char*>(w->surface_->pixels);
    const size_t length = static_cast<size_t>(w->surface_->pitch) * static_cast<size_t>(w->surface_->h);
    // The first frame writes all of them anyway; what they hold until then
    // is never shown.
    w->faultingIn_ = std::thread([bytes, length] {
      constexpr size_t kPage = 4096;
      for (size_t at = 0; at < length; at += kPage) static_cast<volatile unsigned char*>(bytes)[at] = 0;
    });
  }
  return w;
}

SdlWindow::~SdlWindow() {
  if (faultingIn_.joinable()) faultingIn_.join();
  setMainLoopWakeHook(nullptr);
  if (texture_ != nullptr) sdl().DestroyTexture(texture_);
  if (renderer_ != nullptr) sdl().DestroyRenderer(renderer_);
  if (window_ != nullptr) sdl().DestroyWindow(window_);
  // SDL's video stays up for the rest of the process: shutting it down
  // unloads the display libraries, whose few blocks still held would then
  // show as lost, and a later window would load them all again.
}

int SdlWindow::windowWidth() const {
  int w = 0, h = 0;
  sdl().GetWindowSize(window_, &w, &h);
  return w;
}

int SdlWindow::windowHeight() const {
  int w = 0, h = 0;
  sdl().GetWindowSize(window_, &w, &h);
  return h;
}

WindowPlacement SdlWindow::placement() const {
  WindowPlacement p;
  sdl().GetWindowPosition(window_, &p.x, &p.y);
  sdl().GetWindowSize(window_, &p.width, &p.height);
  return p;
}

void SdlWindow::pushEvent(const SDL_Event& event) {
  // Without a window ever opened there is no queue to push to.
  const SdlLibrary* library = sdlLibraryIfOpen();
  if (library == nullptr) return;
  SDL_Event copy = event;
  library->PushEvent(&copy);
}

void SdlWindow::run() {
  while (!quit_) runOnce(kIdleWait);
}

void SdlWindow::runOnce(double maxWaitSeconds) {
  auto& loop = MainLoop::main();
  loop.runDue();
  SDL_Event event;
  while (sdl().PollEvent(&event) != 0) handle(event);
  loop.runDue();
  updateTextInput();
  const bool hold = Application::sharedApplication()->isIdleTimerDisabled();
  if (hold != screenSaverHeld_) {
    if (hold) {
      sdl().DisableScreenSaver();
    } else {
      sdl().EnableScreenSaver();
    }
    screenSaverHeld_ = hold;
  }
  ui::layOutWhatMayShow();
  compositor_->collectDamage();
  const double t = now();
  if (compositor_->hasDamage() && (lastFrame_ < 0 || t - lastFrame_ >= kFrameInterval - kFrameSlack)) {
    frame();
  }
  if (afterFirstFrame_ && (frames_ > 0 || !compositor_->hasDamage())) std::exchange(afterFirstFrame_, nullptr)();
  double wait = maxWaitSeconds;
  if (compositor_->hasDamage()) wait = std::min(wait, std::max(0.0, lastFrame_ + kFrameInterval - now()));
  if (!(wait > 0)) return;
  // From here a call scheduled on the loop ends the wait; one scheduled
  // before is seen in the loop's next due time, looked at after the flag.
  waitingForInput().store(true);
  if (const double next = mainLoopSecondsUntilNextCall(); next >= 0) wait = std::min(wait, next);
  if (wait > 0) sdl().WaitEventTimeout(nullptr, static_cast<int>(std::ceil(wait * 1000)));
  waitingForInput().store(false);
}

void SdlWindow::frame() {
  const double start = realSeconds();
  if (faultingIn_.joinable()) faultingIn_.join();
  lastFrame_ = now();
  const auto rects = compositor_->draw();
  const uint8_t* pixels = compositor_->pixels();
  const int stride = compositor_->stride();
  if (surface_ != nullptr) {
    copyRects(pixels, stride, static_cast<uint8_t*>(surface_->pixels), surface_->pitch, rects);
    std::vector<SDL_Rect> areas;
    areas.reserve(rects.size());
    for (const auto& r : rects) areas.push_back(SDL_Rect{r.x, r.y, r.width, r.height});
    if (!areas.empty()) sdl().UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
  } else {
    for (const auto& r : rects) {
      const SDL_Rect area{r.x, r.y, r.width, r.height};
      sdl().UpdateTexture(texture_, &area, pixels + static_cast<ptrdiff_t>(r.y) * stride + r.x * 4, stride);
    }
    present();
  }
  ++frames_;
  frameTimes_.push_back(realSeconds() - start);
  // The start-up benchmark times the whole process to its first frame on
  // screen: with QV_EXIT_AFTER_FIRST_FRAME set the process ends right here,
  // without tearing anything down.
  static const bool exitAfterFirstFrame = std::getenv("QV_EXIT_AFTER_FIRST_FRAME") != nullptr;
  if (exitAfterFirstFrame) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (frames_ == 1) compositor_->prepareKeptPixels();
}

bool SdlWindow::takeWindowSurface() {
  if (faultingIn_.joinable()) faultingIn_.join();
  SDL_Surface* surface = sdl().GetWindowSurface(window_);
  const int w = compositor_->pixelWidth(), h = compositor_->pixelHeight();
  if (surface != nullptr && fitsWindowSurface(*surface, w, h)) {
    surface_ = surface;
    copyRects(compositor_->pixels(), compositor_->stride(), static_cast<uint8_t*>(surface_->pixels), surface_->pitch,
              {PixelRect{0, 0, w, h}});
    return true;
  }
  surface_ = nullptr;
  renderer_ = sdl().CreateRenderer(window_, -1, 0);
  texture_ = renderer_ != nullptr ? sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, w, h)
                                  : nullptr;
  if (texture_ == nullptr) {
    QV_LOG_WARN("shell", "cannot draw in the resized window: %s", sdl().GetError());
    quit_ = true;
    return false;
  }
  const SDL_Rect all{0, 0, w, h};
  sdl().UpdateTexture(texture_, &all, compositor_->pixels(), compositor_->stride());
  return true;
}

void SdlWindow::present() {
  if (faultingIn_.joinable()) faultingIn_.join();
  if (surface_ != nullptr) {
    sdl().UpdateWindowSurface(window_);
    return;
  }
  sdl().RenderClear(renderer_);
  sdl().RenderCopy(renderer_, texture_, nullptr, nullptr);
  sdl().RenderPresent(renderer_);
}

Ref<gfx::Image> SdlWindow::readPixels() {
  if (faultingIn_.joinable()) faultingIn_.join();
  const int w = compositor_->pixelWidth(), h = compositor_->pixelHeight();
  if (surface_ != nullptr) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    copyRects(static_cast<const uint8_t*>(surface_->pixels), surface_->pitch, pixels.data(), w * 4,
              {PixelRect{0, 0, w, h}});
    return gfx::Image::imageWithBGRXData(Data(std::move(pixels)), w, h, compositor_->pixelScale());
  }
  // The back buffer is undefined after a present: draw it again to read it.
  sdl().RenderClear(renderer_);
  sdl().RenderCopy(renderer_, texture_, nullptr, nullptr);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  const int rc = sdl().RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
  sdl().RenderPresent(renderer_);
  if (rc != 0) {
    QV_LOG_WARN("shell", "cannot read the window's pixels: %s", sdl().GetError());
    return nullptr;
  }
  return gfx::Image::imageWithBGRXData(Data(std::move(pixels)), w, h, compositor_->pixelScale());
}

void SdlWindow::updateTextInput() {
  const bool wanted = host_->hasTextInput();
  if (wanted) {
    const Rect r = host_->textInputRect();
    const double sx = windowWidth() / options_.points.width, sy = windowHeight() / options_.points.height;
    SDL_Rect area{static_cast<int>(r.minX() * sx), static_cast<int>(r.minY() * sy),
                  static_cast<int>(r.width() * sx), static_cast<int>(r.height() * sy)};
    sdl().SetTextInputRect(&area);
  }
  if (wanted == textInput_) return;
  textInput_ = wanted;
  if (wanted) {
    sdl().StartTextInput();
  } else {
    sdl().StopTextInput();
  }
}

void SdlWindow::handle(const SDL_Event& e) {
  ++handledEvents_;
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        host_->touchMapper().setWindowSize(Size{double(windowWidth()), double(windowHeight())});
        compositor_->damageAll();
        if (surface_ != nullptr && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // A new size gives the window new pixels: the picture is put in
          // them whole, or, when they no longer match it, scaled through a
          // renderer from now on.
          if (!takeWindowSurface()) break;
        }
        // What is in the texture (or the window's pixels) is still right:
        // show it at once. Before the first frame there is nothing of ours
        // to show yet, and that frame, drawn whole in this same turn of the
        // loop, puts every pixel on the screen itself.
        if (frames_ > 0) present();
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        host_->mouseLost(now());
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) host_->mouseDown(Point{double(e.button.x), double(e.button.y)}, altHeld(), now());
      break;
    case SDL_MOUSEMOTION:
      if ((e.motion.state & SDL_BUTTON_LMASK) != 0) {
        host_->mouseMove(Point{double(e.motion.x), double(e.motion.y)}, altHeld(), now());
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) host_->mouseUp(Point{double(e.button.x), double(e.button.y)}, now());
      break;
    case SDL_MOUSEWHEEL: {
      const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      host_->wheel(Point{double(e.wheel.mouseX), double(e.wheel.mouseY)}, flip * e.wheel.preciseX,
                   flip * e.wheel.preciseY);
      break;
    }
    case SDL_TEXTINPUT:
      host_->insertText(e.text.text);
      break;
    case SDL_TEXTEDITING:
      host_->composition(e.edit.text);
      break;
    case SDL_KEYDOWN: {
      const auto sym = e.key.keysym.sym;
      const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      std::optional<Key> key;
      switch (sym) {
        case SDLK_F1: key = Key::F1; break;
        case SDLK_F2: key = Key::F2; break;
        case SDLK_F3: key = Key::F3; break;
        case SDLK_F4: key = Key::F4; break;
        case SDLK_F11: key = Key::F11; break;
        case SDLK_F12: key = Key::F12; break;
        case SDLK_RETURN: case SDLK_KP_ENTER: key = Key::Return; break;
        case SDLK_BACKSPACE: key = Key::Backspace; break;
        case SDLK_LEFT: key = Key::Left; break;
        case SDLK_RIGHT: key = Key::Right; break;
        case SDLK_c: if (ctrl) key = Key::Copy; break;
        case SDLK_v: if (ctrl) key = Key::Paste; break;
        default: break;
      }
      // Held keys repeat only for editing.
      if (key && (e.key.repeat == 0 || *key == Key::Backspace || *key == Key::Left || *key == Key::Right)) {
        host_->pressKey(*key);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace pf::shell
