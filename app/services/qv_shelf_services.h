// What the launch and the opened-file handling need of the shelf and the
// reader, as small interfaces those subsystems register at start:
// - placing the preset free books on the shelf at the first launch;
// - the automatic download of the reader's fonts;
// - turning a file handed over by another application into a shelf row;
// - the shelf screen itself (the root of the first tab), which rebuilds its
//   list and opens a book handed over.
// Until a subsystem registers its own, the stand-ins below answer: they
// record what was asked (QVStandIn). The preset-book stand-in still sets
// the first-use flag, or the first-start guide would show at every launch.
// Main thread.
#pragma once

#include <memory>
#include <string>

class QVPresetBooks {
 public:
  static constexpr const char* kFirstUseKey = "QuorvinaFreeBookFirstUse";
  virtual ~QVPresetBooks() = default;
  // At the first launch (the flag not YES): stores YES under the flag,
  // written at once, and puts the preset books on the shelf.
  virtual void parsePresetBooks() = 0;
};

class QVReaderFontService {
 public:
  virtual ~QVReaderFontService() = default;
  virtual void startAutoDownloadTask() = 0;
};

class QVImportBookService {
 public:
  virtual ~QVImportBookService() = default;
  // `path`: a TXT or PDF file already in its import folder.
  virtual void importBookSaveToDatabaseWithFilePath_importMode(const std::string& path, int mode) = 0;
};

// Adopted by the shelf screen at the root of the first tab.
class QVBookShelfScreen {
 public:
  virtual ~QVBookShelfScreen() = default;
  virtual void refreshBookShelf() = 0;
  virtual void openBookFromThirdAppWithFilePath(const std::string& path) = 0;
};

class QVStandInPresetBooks : public QVPresetBooks {
 public:
  void parsePresetBooks() override;
};

class QVStandInReaderFontService : public QVReaderFontService {
 public:
  void startAutoDownloadTask() override;
};

class QVStandInImportBookService : public QVImportBookService {
 public:
  void importBookSaveToDatabaseWithFilePath_importMode(const std::string& path, int mode) override;
};

std::shared_ptr<QVPresetBooks> qvPresetBooks();
void qvSetPresetBooks(const std::shared_ptr<QVPresetBooks>& service);
std::shared_ptr<QVReaderFontService> qvReaderFontService();
void qvSetReaderFontService(const std::shared_ptr<QVReaderFontService>& service);
std::shared_ptr<QVImportBookService> qvImportBookService();
void qvSetImportBookService(const std::shared_ptr<QVImportBookService>& service);
