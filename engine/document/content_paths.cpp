#include "engine/document/content_paths.h"

#include "engine/base/book_paths.h"
#include "engine/base/zl_file.h"

namespace {

// How many folders above a loose content file are searched for its book.
constexpr int kMaxBookFolderDepth = 8;

// The root of the book the engine has open, when `filePath` lies in it.
// FIXME: ask Application's open book (bookRoot()) once the application
// object hands it out; until then content is bounded by its archive or
// folder.
std::string openBookRootFor(const std::string& filePath) {
  (void)filePath;
  return std::string();
}

}  // namespace

std::string contentRootOf(const std::string& filePath) {
  std::string root = openBookRootFor(filePath);
  if (!root.empty()) {
    return root;
  }
  const size_t colon = filePath.rfind(':');
  if (colon != std::string::npos) {
    return filePath.substr(0, colon + 1);
  }
  const std::string folder = directoryPrefix(filePath);
  root = folder;
  std::string candidate = folder;
  for (int level = 0; level < kMaxBookFolderDepth && !candidate.empty(); ++level) {
    if (ZLFile(candidate + "META-INF/container.xml").exists()) {
      root = candidate;
      break;
    }
    // Up one folder: drop the trailing '/' and the last name.
    const size_t slash = candidate.rfind('/', candidate.size() >= 2 ? candidate.size() - 2 : 0);
    if (slash == std::string::npos || candidate.size() < 2) {
      break;
    }
    candidate.resize(slash + 1);
  }
  return root;
}

std::string resolveContentPath(const std::string& fromFile, const std::string& href) {
  const std::string root = contentRootOf(fromFile);
  const std::string path = resolveBookPath(root, directoryPrefix(fromFile), href);
  if (path.empty() || !staysInRealFolder(realBookFolder(root), path)) {
    return std::string();
  }
  return path;
}
