/*
 * Holds the process's main screen as a replaceable reference. A setting builds a new Screen and
 * swaps the reference under the mutex, so a screen already handed out keeps its values. The
 * default is made on the first request, unless a screen was set or removed before.
 */
#include "platform/system/screen.h"

#include <cmath>
#include <mutex>

namespace pf {
namespace {

std::mutex& screenMutex() {
  static std::mutex mutex;
  return mutex;
}

Ref<Screen>& current() {  // guarded by screenMutex()
  static Ref<Screen>* screen = new Ref<Screen>();
  return *screen;
}

// Kept apart from a null screen: after removeMainScreen() it stays true, so the default does not
// come back.
bool& initialised() {  // guarded by screenMutex()
  static bool done = false;
  return done;
}

}  // namespace

Ref<Screen> Screen::mainScreen() {
  std::lock_guard<std::mutex> lock(screenMutex());
  if (!initialised()) {
    auto screen = make<Screen>();
    screen->size_ = Size{320, 568};
    screen->scale_ = 2;
    current() = screen;
    initialised() = true;
  }
  return current();
}

bool Screen::setMainScreen(Size points, double scale) {
  const bool valid = std::isfinite(points.width) && std::isfinite(points.height) &&
                     points.width >= 0 && points.height >= 0 && std::isfinite(scale) && scale > 0;
  if (!valid) return false;
  auto screen = make<Screen>();
  screen->size_ = points;
  screen->scale_ = scale;
  std::lock_guard<std::mutex> lock(screenMutex());
  current() = screen;
  initialised() = true;
  return true;
}

void Screen::removeMainScreen() {
  std::lock_guard<std::mutex> lock(screenMutex());
  current() = nullptr;
  initialised() = true;
}

}  // namespace pf
