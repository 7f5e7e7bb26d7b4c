// QVSandboxVersion: where things lay in the two generations of the folder
// layout. Version 0 is the layout before the Library tree, when books, the
// database and the style sheet lay in Documents; any other version is the
// current one. The current folders are made on request, without the backup
// mark the QVSandbox folders carry. Safe from any thread.
#pragma once

#include <string>

class QVSandboxVersion {
 public:
  static std::string qvCorporationBooksDirectoryPathWithVerison(int version);
  static std::string dataBaseDirectoryPathWithVerison(int version);
  static std::string cssDirectoryPathWithVerison(int version);
  static std::string outsideImportTxtFilesDirectoryPathWithVersion(int version);

  // The current folders; "" when one cannot be made (logged).
  static std::string qvCorporationBooksDirectoryPath();
  static std::string dataBaseDirectoryPath();
  static std::string cssDirectoryPath();
  static std::string outsideImportTxtFilesDirectoryPath();

  // "" without a home.
  static std::string documentPath();
  static std::string libraryPath();
};
