// pf::FolderWatcher: tells when the entries of one folder change (a file or
// folder made, removed or renamed in it, a file in it written and closed).
// Nothing below the folder is watched.
//
// The watch is an inotify descriptor read by a thread of the watcher's own,
// woken from its wait by a pipe when the watcher stops. Changes that arrive
// together are told once: the thread posts one call to the main queue and
// posts the next only once that call has run. The call never runs after
// invalidate() returned or the watcher was freed.
//
// Create, invalidate and free on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/error.h"
#include "platform/core/object.h"

namespace pf {

class FolderWatcher : public Object {
 public:
  std::string className() const override { return "FolderWatcher"; }

  // Watches the folder at `path`; `changed` runs on the main thread after
  // its entries changed. Null (with `error` filled when given) when the
  // path is no folder or the system refuses the watch.
  static Ref<FolderWatcher> watchFolder(const std::string& path, std::function<void()> changed,
                                        Error* error = nullptr);
  ~FolderWatcher() override;

  const std::string& path() const { return path_; }
  bool isValid() const { return inotify_ >= 0; }
  // Stops watching; waits for the thread to end. Safe to call twice.
  void invalidate();

 private:
  struct Shared;
  bool start(const std::string& path, std::function<void()> changed, Error* error);
  void readEvents();
  // Ends the thread and starts it again around a death test's fork; the
  // changes made meanwhile wait in the watch.
  void endThread();
  void startThread();

  std::string path_;
  int inotify_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  // What the thread and the main queue's calls share: alive while watching.
  std::shared_ptr<Shared> shared_;
  uint64_t longLivedToken_ = 0;
};

}  // namespace pf
