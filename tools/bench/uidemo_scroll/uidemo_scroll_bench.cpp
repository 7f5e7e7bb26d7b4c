// Frame times of the gallery's table while it scrolls in a real window.
//
//   uidemo_scroll_bench [SECONDS]        (default 5; needs a display:
//                                         tools/bench/uidemo_scroll.sh runs it under Xvfb)
//
// The mouse drags the table up and down, a stroke every 0.6 s, and flings
// it now and then, on the real clock as a person would. For every turn of
// the window that put a frame on the screen it takes two times: the whole
// turn (the input, the layout of the rows, drawing the damage, the upload
// and the present) and the drawing to the present alone. It prints their
// median and 95th percentile against the 16.7 ms a frame may take at 60
// frames a second.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/runtime/main_loop.h"
#include "platform/shell/sdl_window.h"
#include "platform/shell/shell.h"
#include "tools/uidemo/gallery.h"

namespace {

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

void push(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
  }
  pf::shell::SdlWindow::pushEvent(e);
}

}  // namespace

int main(int argc, char** argv) {
  const double duration = argc > 1 ? std::atof(argv[1]) : 5;
  pf::shell::Options options;
  options.rest = {"--page", "tables"};
  std::string error;
  auto gallery = uidemo::Gallery::gallery(options.rest, &error);
  pf::MainLoop::main().useRealClock();
  pf::shell::launch(options, [&](const std::vector<std::string>&) { return gallery; });
  std::istringstream in;
  std::ostringstream out;
  auto window = pf::shell::SdlWindow::open(options, "uidemo scroll bench", in, out, &error);
  if (!window) {
    std::cerr << error << "\n";
    return 1;
  }
  const double scale = window->windowWidth() / options.points.width;
  // Settle the first frames before measuring.
  for (const double until = seconds() + 0.5; seconds() < until;) window->runOnce(0.002);

  std::vector<double> turnTimes;
  const size_t drawsBefore = window->frameTimes().size();
  const double start = seconds();
  const double stroke = 0.6;
  int strokeIndex = -1;
  bool down = false;
  while (seconds() - start < duration) {
    const double t = seconds() - start;
    const int s = static_cast<int>(t / stroke);
    const double f = (t - s * stroke) / stroke;  // 0...1 through the stroke
    const bool up = s % 2 == 0;                  // even strokes move the content up
    const int x = static_cast<int>(160 * scale);
    const auto yAt = [&](double g) {
      const double from = up ? 480 : 140, to = up ? 140 : 480;
      return static_cast<int>((from + (to - from) * g) * scale);
    };
    if (s != strokeIndex) {
      if (down) push(SDL_MOUSEBUTTONUP, x, yAt(1));
      strokeIndex = s;
      push(SDL_MOUSEBUTTONDOWN, x, yAt(0));
      down = true;
    } else if (down && f < 0.5) {
      push(SDL_MOUSEMOTION, x, yAt(f * 2));
    } else if (down) {
      // Released halfway: the rest of the stroke the table flings on its own.
      push(SDL_MOUSEBUTTONUP, x, yAt(1));
      down = false;
    }
    const uint64_t frames = window->frameCount();
    const double before = seconds();
    window->runOnce(0);
    if (window->frameCount() != frames) turnTimes.push_back(seconds() - before);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (down) push(SDL_MOUSEBUTTONUP, static_cast<int>(160 * scale), static_cast<int>(140 * scale));
  window->runOnce(0);

  const std::vector<double> draws(window->frameTimes().begin() + static_cast<long>(drawsBefore),
                                  window->frameTimes().end());
  const double elapsed = seconds() - start;
  std::printf("table scrolling in a %dx%d window, %.1f s: %zu frames (%.1f a second)\n",
              window->drawableWidth(), window->drawableHeight(), elapsed, turnTimes.size(),
              static_cast<double>(turnTimes.size()) / elapsed);
  std::printf("frame (input, layout, draw, upload, present): median %.2f ms, p95 %.2f ms\n",
              percentile(turnTimes, 0.5) * 1000, percentile(turnTimes, 0.95) * 1000);
  std::printf("draw to present only:                         median %.2f ms, p95 %.2f ms\n",
              percentile(draws, 0.5) * 1000, percentile(draws, 0.95) * 1000);
  const bool within = percentile(turnTimes, 0.95) * 1000 <= 16.7;
  std::printf("budget 16.7 ms: %s\n", within ? "within" : "OVER");
  return 0;
}
