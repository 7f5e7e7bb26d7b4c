/*
 * Maps a layout number to the folders of that layout. The methods taking a version branch on 0 and
 * otherwise hand over to the plain getters, which share currentFolder. Asking for a current path
 * can therefore create folders on disk, while the answers for version 0 are only composed.
 */
#include "foundation/qv_sandbox_version.h"

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace {

// `relative` below the Library folder, made when nothing is there; "" when
// there is no Library folder or making it failed.
std::string currentFolder(const char* operation, const char* relative) {
  const std::string library = QVSandboxVersion::libraryPath();
  // Stops before joining, since an empty base would leave `relative` without an absolute place to
  // be made in.
  if (library.empty())
    return "";
  const std::string path = pf::path::appendingComponent(library, relative);
  // The lookup comes first, so creation is tried only when nothing is at the path.
  if (!pf::FileManager::attributesOfItem(path) && !pf::FileManager::createDirectory(path, true)) {
    pf::logWarning("qv.sandbox", "%@ error :%@", operation, "the folder cannot be made");
    return "";
  }
  return path;
}

}  // namespace

std::string QVSandboxVersion::documentPath() { return pf::Sandbox::documentsPath(); }
std::string QVSandboxVersion::libraryPath() { return pf::Sandbox::libraryPath(); }

std::string QVSandboxVersion::qvCorporationBooksDirectoryPath() {
  return currentFolder("qvCorporationBooksDirectoryPath", "qvre/Books/qvCorBooks");
}
std::string QVSandboxVersion::dataBaseDirectoryPath() {
  return currentFolder("dataBaseDirectoryPath", "qvre/database");
}
std::string QVSandboxVersion::cssDirectoryPath() {
  return currentFolder("cssDirectoryPath", "qvre/css");
}
std::string QVSandboxVersion::outsideImportTxtFilesDirectoryPath() {
  return currentFolder("outsideImportTxtFilesDirectoryPath", "qvre/Books/Import/txt");
}

std::string QVSandboxVersion::qvCorporationBooksDirectoryPathWithVerison(int version) {
  // Only 0 selects the old layout; 1, 2 or a negative number all lead to the current folder.
  return version == 0 ? documentPath() : qvCorporationBooksDirectoryPath();
}
std::string QVSandboxVersion::dataBaseDirectoryPathWithVerison(int version) {
  return version == 0 ? documentPath() : dataBaseDirectoryPath();
}
std::string QVSandboxVersion::cssDirectoryPathWithVerison(int version) {
  if (version != 0)
    return cssDirectoryPath();
  const std::string documents = documentPath();
  // CssFolder is named but not created here, so the path may lead to nothing.
  return documents.empty() ? "" : pf::path::appendingComponent(documents, "CssFolder");
}
std::string QVSandboxVersion::outsideImportTxtFilesDirectoryPathWithVersion(int version) {
  // Here "" is the regular answer for version 0, not a sign of failure.
  return version == 0 ? "" : outsideImportTxtFilesDirectoryPath();
}
