// QVImportBookManager: turns a TXT or PDF file in its import folder into a
// shelf record, and files what arrives in the file-sharing folder.
//
// The one manager (defaultManager) watches Documents with a
// QVDirectoryWatcher from its creation and scans it at once, so files waiting
// at launch are imported. A finished file is moved into its import folder
// (never replacing a file there), recorded with channel 0, marked
// "itunesImport" and reported to the delegate (the shelf, which refreshes).
// Files handed over by other applications come through
// importBookSaveToDatabaseWithFilePath_importMode with channel 2 (the
// application delegate moves them first).
//
// Channels (importMode argument) and the record's importMode:
//   0 file-sharing folder -> 1, 1 Wi-Fi transfer -> 0, 2 another application -> 2.
//
// Files that finish together are filed together (fileBooksAtPaths): their
// rows go in one transaction per batch of kFileBatchSize, off the main
// thread, and the delegate hears once per batch, so a thousand files cost
// the shelf a handful of refreshes rather than a thousand. A file's row is
// committed before the file leaves the file-sharing folder: a process ended
// in between leaves the file where the next scan finds it again, and that
// scan recognises the row already waiting for it (the import name holds no
// file yet) instead of filing the book twice.
//
// Main thread, but for the batches' work on the manager's own queue.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bookshelf/import/qv_directory_watcher.h"
#include "model/qv_ebook.h"
#include "platform/core/object.h"
#include "platform/runtime/dispatch_queue.h"

class QVImportBookManagerDelegate {
 public:
  virtual ~QVImportBookManagerDelegate() = default;
  // After each file that came through the watcher; `path` is its new place.
  virtual void didHandleFileWithDestinationPath(const std::string& path) {}
  // After each batch of files that came through the watcher, in the order
  // they were filed; by default the call above for each.
  virtual void didHandleFilesWithDestinationPaths(const std::vector<std::string>& paths) {
    for (const auto& path : paths) didHandleFileWithDestinationPath(path);
  }
};

class QVImportBookManager : public pf::Object, public QVDirectoryWatcherDelegate {
 public:
  enum Channel { kChannelFileSharing = 0, kChannelWifi = 1, kChannelOtherApp = 2 };
  enum FileType { kFileTypeTxt = 1, kFileTypePdf = 2, kFileTypeOther = 9999 };

  std::string className() const override { return "QVImportBookManager"; }
  bool init() override;

  // The one manager, made (and its watch started) on the first call.
  static pf::Ref<QVImportBookManager> defaultManager();

  pf::Weak<QVImportBookManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVImportBookManagerDelegate>& delegate) { delegate_ = delegate; }
  const pf::Ref<QVDirectoryWatcher>& directoryWatcher() const { return directoryWatcher_; }

  // Scans the file-sharing folder again (the shelf calls it on each return
  // to the foreground).
  void startMonitoring();

  // Inserts the record of `path` (a file in its import folder); nothing for
  // a file of another kind. True when a row was inserted.
  bool importBookSaveToDatabaseWithFilePath_importMode(const std::string& path, int channel);
  static pf::Ref<QVEBook> ebookWithImportPath_importMode(const std::string& path, int channel);
  static pf::Ref<QVEBook> txtBookWithPath_importMode(const std::string& path, int channel);
  static pf::Ref<QVEBook> pdfBookWithPath_importMode(const std::string& path, int channel);
  static void commonConfigurationWithEbook_filePath_importMode(QVEBook* book, const std::string& path,
                                                              int channel);
  static int fileTypeWithPath(const std::string& path);

  static constexpr size_t kFileBatchSize = 200;

  // Files finished in the file-sharing folder, filed in batches on the
  // manager's queue; each batch reported to the delegate on the main thread.
  // A path already queued and not yet back is not queued again.
  void fileBooksAtPaths(const std::vector<std::string>& paths);
  // One batch, on the calling thread: every path's row in one transaction,
  // then the files moved into their import folders. The new paths of the
  // files filed (a file whose row or move failed stays where it was).
  static std::vector<std::string> fileBatch(const std::vector<std::string>& paths);
  // Called with "row" after each file's row inside a batch's transaction,
  // "committed" once the rows are stored and before the files move, and
  // "moved" after each file moved, so a test can end the process at any of
  // them; null for none.
  static void setBatchStepHook(std::function<void(std::string_view step)> hook);

  void direcoryWatcherDidFoundNewFileAtPath(const std::string& path) override;
  void direcoryWatcherDidFoundNewFilesAtPaths(const std::vector<std::string>& paths) override;

 private:
  pf::Weak<QVImportBookManagerDelegate> delegate_;
  pf::Ref<QVDirectoryWatcher> directoryWatcher_;
  pf::Ref<pf::DispatchQueue> fileQueue_;
  // Paths handed to fileQueue_ whose batch has not come back (main thread).
  std::unordered_set<std::string> queuedPaths_;
};
