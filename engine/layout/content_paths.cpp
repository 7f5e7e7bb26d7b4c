#include "engine/layout/content_paths.h"

#include <vector>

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
  if (href.empty() || href[0] == '/' || href.find(':') != std::string::npos ||
      href.find('\0') != std::string::npos) {
    return std::string();
  }
  const std::string root = contentRootOf(fromFile);
  const std::string base = directoryPrefix(fromFile);
  if (base.compare(0, root.size(), root) != 0) {
    return std::string();
  }
  // The steps below the root, cleaned of "." and ".."; a ".." with nothing
  // left to climb would leave the root.
  const std::string relative = base.substr(root.size()) + href;
  if (relative.find(':') != std::string::npos || (!relative.empty() && relative[0] == '/')) {
    return std::string();
  }
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) {
      end = relative.size();
    }
    const std::string step = relative.substr(start, end - start);
    start = end + 1;
    if (step == "..") {
      if (steps.empty()) {
        return std::string();
      }
      steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
  }
  if (steps.empty()) {
    return std::string();
  }
  std::string out = root;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += '/';
    out += steps[i];
  }
  return out;
}
