// pf::Singleton: the one place shared instances live.
//
// Every shared accessor (NotificationCenter::defaultCenter(),
// Application::sharedApplication(), UserDefaults::standardUserDefaults(), and
// those of later modules) keeps its instance here under a name, so one call,
// resetAll(), gives a test binary run by hand the same fresh world ctest
// gives each process: the next accessor call makes a new instance.
//
// An instance may come with a farewell, called once when it is reset (before
// the registry lets go of it), for work that must not wait for the last
// reference to drop, such as writing pending settings or cancelling timers.
// Resets say farewell newest first, so an instance made on top of another
// leaves before it.
//
// Safe from any thread. The maker runs outside the registry's lock (it may
// ask for other singletons); when two threads race to make the same one,
// both makers may run and only the first instance stored is kept.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

class Singleton {
 public:
  // The instance named `name`, made by `make()` when there is none (a null
  // result is handed back and not kept).
  template <class T, class Make>
  static std::shared_ptr<T> shared(std::string_view name, Make&& make,
                                   std::function<void(T&)> farewell = nullptr) {
    if (auto found = find(name)) return std::static_pointer_cast<T>(found);
    std::shared_ptr<T> made = make();
    if (!made) return made;
    Farewell erased;
    if (farewell) {
      erased = [farewell = std::move(farewell)](void* instance) {
        farewell(*static_cast<T*>(instance));
      };
    }
    return std::static_pointer_cast<T>(store(name, made, std::move(erased)));
  }

  // The instance named `name` when one was made, else null; makes nothing.
  static std::shared_ptr<void> find(std::string_view name);
  // Says farewell to the instance named `name` and forgets it.
  static void reset(std::string_view name);
  // The same for every instance.
  static void resetAll();
  // Names of the instances alive in the registry, oldest first.
  static std::vector<std::string> names();

 private:
  using Farewell = std::function<void(void*)>;
  // Keeps `instance` unless another was stored first; returns the one kept.
  static std::shared_ptr<void> store(std::string_view name, std::shared_ptr<void> instance,
                                     Farewell farewell);
};

}  // namespace pf
