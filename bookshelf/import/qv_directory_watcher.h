// QVDirectoryWatcher: notices TXT and PDF files arriving in one folder (the
// file-sharing folder, Documents) and reports each once its copy has ended.
//
// A change of the folder's entries (pf::FolderWatcher) or a call of
// startScanDirectory lists the folder's top level on a serial queue of the
// watcher's own: every regular file named "*.txt" or "*.pdf" (any case) not
// yet in the table enters it with size 0. While the table holds names, a
// poll runs once a second on the same queue, woken by the main loop's clock: a name whose size is
// the same non-zero value at two polls in a row is finished and reported to
// the delegate on the main thread; a name that shrank, stayed empty, went
// away or stopped being a regular file is dropped without a report; a name
// still growing keeps its new size. Sizes are 64-bit, so a file past 4 GiB
// still being copied is never taken as finished.
//
// Folders, links, pipes and sockets are never listed, whatever their names:
// a link cannot import a file from outside the folder, and a folder never
// becomes a book. The table is read and changed only under accessLock.
//
// Create, scan and invalidate on the main thread; reports arrive there.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/folder_watcher.h"

class QVDirectoryWatcherDelegate {
 public:
  virtual ~QVDirectoryWatcherDelegate() = default;
  // `path`: the finished file, in the watched folder.
  virtual void direcoryWatcherDidFoundNewFileAtPath(const std::string& path) {}
  // The files one poll found finished, in name order; by default the call
  // above for each.
  virtual void direcoryWatcherDidFoundNewFilesAtPaths(const std::vector<std::string>& paths) {
    for (const auto& path : paths) direcoryWatcherDidFoundNewFileAtPath(path);
  }
};

class QVDirectoryWatcher : public pf::Object {
 public:
  static constexpr double kPollInterval = 1.0;

  std::string className() const override { return "QVDirectoryWatcher"; }

  // A watcher of the folder that has started watching it; null when the path
  // is empty, there is no delegate, or the folder cannot be watched.
  static pf::Ref<QVDirectoryWatcher> watchFolderWithPath_delegate(
      const std::string& path, const pf::Weak<QVDirectoryWatcherDelegate>& delegate);
  ~QVDirectoryWatcher() override;

  const std::string& watchPath() const { return watchPath_; }
  pf::Weak<QVDirectoryWatcherDelegate> delegate() const { return delegate_; }

  // Lists `folder` (the watched one) into the table on the watcher's queue
  // and starts the poll there when names wait and none runs.
  void startScanDirectory(const std::string& folder);
  // Stops the folder watch and the poll and empties the table; nothing is
  // reported afterwards.
  void invalidate();

  // The table: file name to the size seen at the last poll (a copy).
  std::map<std::string, uint64_t> observedFiles() const;
  bool isPolling() const;

 private:
  struct PollState;

  bool startMonitoringDirectory(const std::string& path);
  static void scan(const std::shared_ptr<PollState>& state, const std::string& folder);
  static void schedulePoll(const std::shared_ptr<PollState>& state);
  static void poll(const std::shared_ptr<PollState>& state);

  std::string watchPath_;
  pf::Weak<QVDirectoryWatcherDelegate> delegate_;
  pf::Ref<pf::FolderWatcher> folderWatcher_;
  // What the poll on its queue shares with the watcher; outlives neither's
  // need of it.
  std::shared_ptr<PollState> state_;
};
