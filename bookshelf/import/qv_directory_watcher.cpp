#include "bookshelf/import/qv_directory_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/core/logger.h"

namespace {

constexpr const char* kLog = "QVDirectoryWatcher";

bool isBookName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".txt" || ext == ".pdf";
}

// The size of a regular file; nullopt for anything else or nothing.
std::optional<uint64_t> regularFileSize(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return uint64_t(st.st_size);
}

}  // namespace

struct QVDirectoryWatcher::PollState {
  std::string folder;
  pf::Ref<pf::DispatchQueue> queue;
  std::atomic<bool> cancelled{false};
  mutable std::mutex accessLock;
  std::map<std::string, uint64_t> oberveredFiles;  // guarded by accessLock
  std::atomic<bool> polling{false};                // set on the queue
  std::atomic<bool> scanQueued{false};             // a listing waits on the queue
  pf::Weak<QVDirectoryWatcher> owner;              // main thread
};

pf::Ref<QVDirectoryWatcher> QVDirectoryWatcher::watchFolderWithPath_delegate(
    const std::string& path, const pf::Weak<QVDirectoryWatcherDelegate>& delegate) {
  if (path.empty() || delegate.expired()) return nullptr;
  auto watcher = pf::make<QVDirectoryWatcher>();
  watcher->delegate_ = delegate;
  if (!watcher->startMonitoringDirectory(path)) return nullptr;
  return watcher;
}

bool QVDirectoryWatcher::startMonitoringDirectory(const std::string& path) {
  if (folderWatcher_ || state_) return false;
  watchPath_ = path;
  pf::Weak<QVDirectoryWatcher> weak = self<QVDirectoryWatcher>();
  pf::Error error;
  folderWatcher_ = pf::FolderWatcher::watchFolder(
      path,
      [weak] {
        if (auto self = weak.lock()) self->startScanDirectory(self->watchPath_);
      },
      &error);
  if (!folderWatcher_) {
    pf::logWarning(kLog, "cannot watch %@: %@", path, error.message);
    return false;
  }
  state_ = std::make_shared<PollState>();
  state_->folder = path;
  state_->queue = pf::DispatchQueue::createSerial("QVDirectoryWatcher.poll");
  state_->owner = weak;
  return true;
}

QVDirectoryWatcher::~QVDirectoryWatcher() { invalidate(); }

void QVDirectoryWatcher::invalidate() {
  if (folderWatcher_) {
    folderWatcher_->invalidate();
    folderWatcher_.reset();
  }
  if (state_) {
    state_->cancelled = true;
    std::lock_guard<std::mutex> hold(state_->accessLock);
    state_->oberveredFiles.clear();
  }
}

void QVDirectoryWatcher::startScanDirectory(const std::string& folder) {
  if (!state_ || state_->cancelled) return;
  // Listed on the poll's queue: a folder of thousands of files (an import
  // being filed, each batch moving files out and waking this again) would
  // otherwise hold the main thread for the whole listing every time.
  // One listing waits at a time: changes that come before it starts are
  // seen by it, as they were when the listing ran in the folder watcher's
  // one call on the main thread.
  const std::shared_ptr<PollState> state = state_;
  if (state->scanQueued.exchange(true)) return;
  state->queue->async([state, folder] {
    state->scanQueued = false;
    scan(state, folder);
  });
}

void QVDirectoryWatcher::scan(const std::shared_ptr<PollState>& state, const std::string& folder) {
  if (state->cancelled) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isBookName(name)) continue;
    // The type the listing gives saves a stat a file; a file system that
    // gives none is asked.
    if (entry->d_type != DT_REG) {
      struct stat st {};
      if (entry->d_type != DT_UNKNOWN ||
          ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        continue;
      }
    }
    found.push_back(name);
  }
  ::closedir(dir);
  bool waiting;
  {
    std::lock_guard<std::mutex> hold(state->accessLock);
    for (const auto& name : found) state->oberveredFiles.emplace(name, 0);
    waiting = !state->oberveredFiles.empty();
  }
  // Scans and polls share the queue: a poll is either still scheduled or
  // has stopped before this runs, so names listed now are always polled.
  if (waiting && !state->polling && !state->cancelled) {
    state->polling = true;
    schedulePoll(state);
  }
}

bool QVDirectoryWatcher::isPolling() const { return state_ && state_->polling; }

std::map<std::string, uint64_t> QVDirectoryWatcher::observedFiles() const {
  if (!state_) return {};
  std::lock_guard<std::mutex> hold(state_->accessLock);
  return state_->oberveredFiles;
}

void QVDirectoryWatcher::schedulePoll(const std::shared_ptr<PollState>& state) {
  state->queue->after(kPollInterval, [state] { poll(state); });
}

void QVDirectoryWatcher::poll(const std::shared_ptr<PollState>& state) {
  std::map<std::string, uint64_t> seen;
  {
    std::lock_guard<std::mutex> hold(state->accessLock);
    seen = state->oberveredFiles;
  }
  std::vector<std::string> finished, dropped;
  std::map<std::string, uint64_t> grown;
  for (const auto& [name, stored] : seen) {
    if (state->cancelled) break;
    const std::optional<uint64_t> size = regularFileSize(state->folder + "/" + name);
    if (size && *size != 0 && *size == stored) {
      finished.push_back(name);
    } else if (size && *size >= stored && !(*size == 0 && stored == 0)) {
      grown[name] = *size;
    } else {
      // Shrunk, still empty, gone, or no longer a regular file.
      dropped.push_back(name);
    }
  }
  bool empty;
  {
    std::lock_guard<std::mutex> hold(state->accessLock);
    for (const auto& [name, size] : grown) {
      auto it = state->oberveredFiles.find(name);
      if (it != state->oberveredFiles.end()) it->second = size;
    }
    for (const auto& name : finished) state->oberveredFiles.erase(name);
    for (const auto& name : dropped) state->oberveredFiles.erase(name);
    empty = state->oberveredFiles.empty();
  }
  if (!finished.empty()) {
    std::vector<std::string> paths;
    paths.reserve(finished.size());
    for (const auto& name : finished) paths.push_back(state->folder + "/" + name);
    pf::DispatchQueue::main()->async([state, paths = std::move(paths)] {
      if (state->cancelled) return;
      auto owner = state->owner.lock();
      if (!owner) return;
      if (auto delegate = owner->delegate_.lock()) delegate->direcoryWatcherDidFoundNewFilesAtPaths(paths);
    });
  }
  if (!empty && !state->cancelled) {
    schedulePoll(state);
    return;
  }
  state->polling = false;
}
