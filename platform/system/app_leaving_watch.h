// Work that must be on disk before the process may be killed: a watch that
// calls its flush each time the app goes to the background or is about to
// end.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/object.h"

namespace pf {

class NotificationCenter;
class NotificationToken;

class AppLeavingWatch {
 public:
  explicit AppLeavingWatch(std::function<void()> flush);
  AppLeavingWatch(const AppLeavingWatch&) = delete;
  AppLeavingWatch& operator=(const AppLeavingWatch&) = delete;

  // Watches the default notification center of the moment; nothing when it
  // does already. Called wherever work is handed to a queue: a new default
  // center (a test's new home) is watched from then on. Not thread-safe:
  // call it from one thread.
  void watchDefaultCenter();

 private:
  std::function<void()> flush_;
  Weak<NotificationCenter> center_;
  std::vector<Ref<NotificationToken>> tokens_;
};

}  // namespace pf
