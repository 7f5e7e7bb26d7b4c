// What the benchmarks that time a tap to what the screen shows share: the
// real clock, percentiles, and the window's pixels kept as the desktop window
// keeps them (the shell's compositor, drawn from damage at most 60 times a
// second) on a 320 x 568 point screen at scale 2.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/runtime/main_loop.h"
#include "platform/shell/compositor.h"

namespace bench {

inline constexpr double kFrameInterval = 1.0 / 60;
inline const pf::Size kScreenPoints{320, 568};

inline double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// -1 for no values.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The window's pixels, drawn as the desktop window draws them.
class FrameScreen {
 public:
  FrameScreen() : compositor_(kScreenPoints, 2) {}
  // One turn of the window's loop: due tasks, then a frame when something
  // is damaged and a frame's time has passed. Answers whether pixels changed.
  bool turn() {
    auto& loop = pf::MainLoop::main();
    loop.runDue();
    compositor_.collectDamage();
    bool changed = false;
    const double t = seconds();
    if (compositor_.hasDamage() && t - lastFrame_ >= kFrameInterval - 0.001) {
      lastFrame_ = t;
      const uint64_t before = compositor_.drawCount();
      compositor_.draw();
      changed = compositor_.drawCount() != before;
    }
    return changed;
  }
  // Runs the loop for `duration` seconds, drawing as it goes.
  void run(double duration) {
    const double end = seconds() + duration;
    while (seconds() < end) {
      turn();
      pause();
    }
  }
  // A short wait between turns, as the window waits for events.
  static void pause() {
    pf::MainLoop::main().runUntil([] { return true; }, 0);
    const timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }

 private:
  pf::shell::Compositor compositor_;
  double lastFrame_ = -1;
};

}  // namespace bench
