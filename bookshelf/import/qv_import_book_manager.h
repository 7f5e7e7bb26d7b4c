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
// Main thread.
#pragma once

#include <string>

#include "bookshelf/import/qv_directory_watcher.h"
#include "model/qv_ebook.h"
#include "platform/core/object.h"

class QVImportBookManagerDelegate {
 public:
  virtual ~QVImportBookManagerDelegate() = default;
  // After each file that came through the watcher; `path` is its new place.
  virtual void didHandleFileWithDestinationPath(const std::string& path) {}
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

  void direcoryWatcherDidFoundNewFileAtPath(const std::string& path) override;

 private:
  pf::Weak<QVImportBookManagerDelegate> delegate_;
  pf::Ref<QVDirectoryWatcher> directoryWatcher_;
};
