// QVSandbox: the reader's folders.
//
// The root folders come from the platform's sandbox; the application's own
// tree lies below Library/"qvre":
//
//   qvre/Books/qvCorBooks     store books, "<bookId>.epub" or an unpacked folder
//   qvre/Books/Import/txt     imported TXT books
//   qvre/Books/Import/pdf     imported PDF books
//   qvre/database             the database file
//   qvre/css                  the reader's style sheet
//   qvre/caches/pdfCover      covers drawn from imported PDF books
//   qvre/font                 downloaded fonts and the font list
//
// Each folder is made on the first request (and again after it was deleted)
// and left out of backups; a request answers "" when the folder cannot be
// made, for instance because a file stands in its place (the file stays).
// Nothing is cached: every call asks the platform again. Safe from any thread.
#pragma once

#include <optional>
#include <string>

class QVSandbox {
 public:
  // "" when there is no home.
  static std::string documentPath();
  static std::string libraryPath();
  // The caches folder (Library/Caches), "" without a home. Makes nothing.
  static std::string cachePath();
  // The platform's answers as they are.
  static std::string tempPath();
  static std::string homePath();

  static std::string qvHomeDirectory();
  static std::string qvCorporationBooksDirectory();
  static std::string importedTxtBooksDirectory();
  static std::string importedPDFBooksDirectory();
  static std::string databaseDirectory();
  static std::string cssFilesDirectory();
  static std::string pdfCoverCachePath();
  static std::string fontFilesDirectory();

  // The folder `name` below cachePath(), made when missing; nullopt (logged
  // when making it failed) without a home folder or when it cannot be made.
  // Never a folder at the root of the file system.
  static std::optional<std::string> cacheFolderNamed(const std::string& name);
};
