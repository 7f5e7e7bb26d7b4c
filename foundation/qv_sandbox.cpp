/*
 * Hands out folder paths, taking the roots straight from the platform and building the reader's
 * own folders below Library. Requests for those go through applicationFolder, which asks
 * QVSandboxHelper to make the folder, so asking for a path can change the disk. Folders below the
 * caches root take a separate route in cacheFolderNamed. No state is kept between calls.
 */
#include "foundation/qv_sandbox.h"

#include "foundation/qv_sandbox_helper.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace {

// `relative` below the Library folder, made when missing; "" when there is
// no Library folder or the folder cannot be made.
std::string applicationFolder(const char* relative) {
  const std::string library = QVSandbox::libraryPath();
  if (library.empty())
    return "";
  const std::string folder = pf::path::appendingComponent(library, relative);
  // With Library at "/h/Library", "qvre/css" gives "/h/Library/qvre/css". A folder already there
  // is answered as it is.
  return QVSandboxHelper::createDirectoryAtPath(folder) ? folder : "";
}

}  // namespace

std::string QVSandbox::documentPath() { return pf::Sandbox::documentsPath(); }
std::string QVSandbox::libraryPath() { return pf::Sandbox::libraryPath(); }
std::string QVSandbox::cachePath() { return pf::Sandbox::cachesPath(); }
std::string QVSandbox::tempPath() { return pf::Sandbox::tmpPath(); }
std::string QVSandbox::homePath() { return pf::Sandbox::home(); }

std::string QVSandbox::qvHomeDirectory() { return applicationFolder("qvre"); }
std::string QVSandbox::qvCorporationBooksDirectory() {
  return applicationFolder("qvre/Books/qvCorBooks");
}
std::string QVSandbox::importedTxtBooksDirectory() {
  return applicationFolder("qvre/Books/Import/txt");
}
std::string QVSandbox::importedPDFBooksDirectory() {
  return applicationFolder("qvre/Books/Import/pdf");
}
std::string QVSandbox::databaseDirectory() { return applicationFolder("qvre/database"); }
std::string QVSandbox::cssFilesDirectory() { return applicationFolder("qvre/css"); }
std::string QVSandbox::pdfCoverCachePath() { return applicationFolder("qvre/caches/pdfCover"); }
std::string QVSandbox::fontFilesDirectory() { return applicationFolder("qvre/font"); }

std::optional<std::string> QVSandbox::cacheFolderNamed(const std::string& name) {
  const std::string caches = cachePath();
  // An empty root must stop here, or the name would be joined to nothing and no longer lie below
  // the caches folder.
  if (caches.empty() || name.empty())
    return std::nullopt;
  const std::string folder = pf::path::appendingComponent(caches, name);
  bool isDirectory = false;
  if (pf::FileManager::fileExists(folder, &isDirectory) && isDirectory)
    return folder;
  // Made directly rather than through QVSandboxHelper, so no backup mark is set on this folder.
  if (!pf::FileManager::createDirectory(folder, true)) {
    pf::logWarning("pf.sandbox", "cannot create the caches folder %@", folder);
    return std::nullopt;
  }
  return folder;
}
