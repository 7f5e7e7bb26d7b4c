/*
 * Turns inotify events on one folder into calls on the main queue. start() sets up the watch, a
 * wake pipe and the shared state before the thread begins reading. readEvents() waits on both
 * descriptors, empties the watch and posts a call that reaches the callback through the shared
 * state, not through the watcher itself. Both endThread() and invalidate() write a byte to the
 * pipe and join the thread, but only invalidate() closes the watch for good.
 */
#include "platform/system/folder_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/long_lived_threads.h"

namespace pf {

namespace {

constexpr const char* kLog = "pf.folderwatch";
constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                  IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

void closeQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Held by shared_ptr from the watcher, the thread and the posted call, because a call still queued
// may run after the watcher is gone.
struct FolderWatcher::Shared {
  std::mutex lock;
  bool alive = true;      // false once invalidated: posted calls do nothing
  bool posted = false;    // a call is on the main queue and has not run yet
  std::function<void()> changed;
};

Ref<FolderWatcher> FolderWatcher::watchFolder(const std::string& path, std::function<void()> changed,
                                              Error* error) {
  auto watcher = make<FolderWatcher>();
  if (!watcher->start(path, std::move(changed), error)) return nullptr;
  return watcher;
}

bool FolderWatcher::start(const std::string& path, std::function<void()> changed, Error* error) {
  auto fail = [&](const std::string& what) {
    // Copied first, because the close calls below may change errno.
    const int code = errno;
    if (error != nullptr) *error = Error{"pf.folderwatch", code, what + ": " + std::strerror(code)};
    closeQuietly(inotify_);
    closeQuietly(wake_[0]);
    closeQuietly(wake_[1]);
    return false;
  };
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return fail("no such folder " + path);
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return fail(path);
  }
  path_ = path;
  // Non-blocking, since readEvents() reads until nothing is left and would otherwise hang on the
  // last read.
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return fail("inotify");
  if (::inotify_add_watch(inotify_, path.c_str(), kEntryEvents | IN_ONLYDIR) < 0) return fail("watch " + path);
  if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) return fail("pipe");
  shared_ = std::make_shared<Shared>();
  shared_->changed = std::move(changed);
  thread_ = std::thread([this] { readEvents(); });
  longLivedToken_ = detail::LongLivedThreads::add([this] { endThread(); }, [this] { startThread(); });
  return true;
}

// Leaves the descriptors and the shared state as they are, so startThread() can go on with the
// same watch.
void FolderWatcher::endThread() {
  if (!thread_.joinable()) return;
  const char stop = 1;
  while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  // The byte that woke it, so that the next thread does not end at once.
  char drained[16];
  while (::read(wake_[0], drained, sizeof drained) > 0) {
  }
}

void FolderWatcher::startThread() {
  if (thread_.joinable() || inotify_ < 0) return;
  thread_ = std::thread([this] { readEvents(); });
}

FolderWatcher::~FolderWatcher() { invalidate(); }

void FolderWatcher::invalidate() {
  if (longLivedToken_ != 0) {
    detail::LongLivedThreads::remove(longLivedToken_);
    longLivedToken_ = 0;
  }
  // The lock is released before the join below: the thread takes the same lock and could otherwise
  // never reach its end.
  if (shared_) {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->alive = false;
    shared_->changed = nullptr;
  }
  if (thread_.joinable()) {
    const char stop = 1;
    while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  closeQuietly(inotify_);
  closeQuietly(wake_[0]);
  closeQuietly(wake_[1]);
}

void FolderWatcher::readEvents() {
  // Only the descriptors and the shared state are touched here: the thread
  // is joined before either goes.
  const std::shared_ptr<Shared> shared = shared_;
  alignas(struct inotify_event) char buffer[16 * 1024];
  for (;;) {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      logWarning(kLog, "waiting for changes of %@ failed: %@", path_, std::strerror(errno));
      return;
    }
    if (fds[1].revents != 0) return;
    bool any = false;
    for (;;) {
      // The events are read and thrown away; only the fact that something came counts.
      const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
      if (n <= 0) break;
      any = true;
    }
    if (!any) continue;
    std::lock_guard<std::mutex> hold(shared->lock);
    if (!shared->alive) return;
    if (shared->posted) continue;  // the call on its way sees these changes too
    shared->posted = true;
    DispatchQueue::main()->async([shared] {
      std::function<void()> changed;
      {
        std::lock_guard<std::mutex> hold(shared->lock);
        // Cleared before the callback runs, so a change made during the callback posts a new call.
        shared->posted = false;
        if (!shared->alive) return;
        // Copied out and called without the lock, so the callback may itself call invalidate(),
        // which takes this lock.
        changed = shared->changed;
      }
      if (changed) changed();
    });
  }
}

}  // namespace pf
