#include "engine/base/book_paths.h"

#include <limits.h>
#include <stdlib.h>

#include <string_view>
#include <vector>

#include "engine/base/text_utils.h"

namespace {

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    return std::string();
  }
  return resolved;
}

}  // namespace

std::string resolveBookPath(const std::string& bookRoot, const std::string& baseDirectory,
                            const std::string& href) {
  if (href.empty() || href[0] == '/' ||
      baseDirectory.compare(0, bookRoot.size(), bookRoot) != 0) {
    return std::string();
  }
  // The whole path is built at once; the part after the root is what is
  // checked. Most references name a file plainly ("Text/ch1.xhtml"): no step
  // to climb, skip or drop, so the path is the folder and the reference as
  // they are, without taking it apart (a book's package and table of
  // contents hold thousands of them).
  std::string whole;
  whole.reserve(baseDirectory.size() + href.size());
  whole.append(baseDirectory).append(href);
  const std::string_view relative = std::string_view(whole).substr(bookRoot.size());
  if (relative.find(':') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos || relative[0] == '/') {
    return std::string();
  }
  if (relative[0] != '.' && isPlainPath(relative)) {
    return whole;
  }
  std::vector<std::string_view> steps;
  const std::string_view all(relative);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('/', start);
    if (end == std::string_view::npos) {
      end = all.size();
    }
    const std::string_view step = all.substr(start, end - start);
    if (step == "..") {
      if (steps.empty()) {
        return std::string();  // above the book's root
      }
      steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  if (steps.empty()) {
    return std::string();
  }
  std::string out = bookRoot;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) {
      out += '/';
    }
    out.append(steps[i]);
  }
  return out;
}

std::string realBookFolder(const std::string& bookRoot) {
  if (bookRoot.empty() || bookRoot.back() != '/') {
    return std::string();
  }
  return realPath(bookRoot.size() > 1 ? bookRoot.substr(0, bookRoot.size() - 1) : bookRoot);
}

bool staysInRealFolder(const std::string& realFolder, const std::string& path) {
  if (realFolder.empty()) {
    return true;
  }
  const std::string real = realPath(path);
  if (real.empty()) {
    return true;
  }
  return real == realFolder ||
         (real.size() > realFolder.size() && real.compare(0, realFolder.size(), realFolder) == 0 &&
          (realFolder == "/" || real[realFolder.size()] == '/'));
}
