// qvbook epub BOOK: what the engine makes of an EPUB book (archive or
// unpacked folder): its package, format version, style sheets, reading order
// and table of contents. Paths are printed relative to the book, so a book
// and its unpacked copy print the same.
#include <cstdio>
#include <string>

#include "engine/base/zl_file.h"
#include "engine/formats/epub_book.h"
#include "engine/base/text_utils.h"
#include "tools/qvbook/command.h"

namespace {


// Labels keep the line breaks and indentation of the NCX file; one line per
// entry reads better with white space folded.
std::string folded(const std::string& text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

int runEpub(const qvbook::Args& args) {
  if (args.size() != 1) {
    return qvbook::usageError("epub");
  }
  if (qvbook::isTxtBookPath(args[0]) || qvbook::isPdfBookPath(args[0])) {
    return qvbook::refuseBookKind("epub", args[0], "needs an EPUB book (qvbook txt reads a TXT book)");
  }
  CEpubBook book;
  if (book.open(args[0].c_str()) != 1) {
    std::fprintf(stderr, "qvbook epub: %s: not an EPUB book with a reading order\n",
                 args[0].c_str());
    return 1;
  }
  const std::string& root = book.bookRoot();
  auto inBook = [&root](const std::string& path) {
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
  };
  auto orNone = [](const std::string& text) { return text.empty() ? std::string("(none)") : text; };

  std::printf("package: %s\n", inBook(book.opfPath()).c_str());
  std::printf("format version: %s\n", orNone(book.formatVersion()).c_str());
  std::printf("style sheet: %s\n", orNone(inBook(book.cssPath())).c_str());
  std::printf("style sheets: %zu\n", book.cssPaths().size());
  for (const std::string& path : book.cssPaths()) {
    std::printf("  %s\n", inBook(path).c_str());
  }
  std::printf("spine: %zu\n", book.spine().size());
  for (const std::string& path : book.spine()) {
    std::printf("  %s%s\n", inBook(path).c_str(), ZLFile(path).exists() ? "" : " (missing)");
  }
  std::printf("toc: %zu\n", book.navPoints().size());
  for (const auto& entry : book.navPoints()) {
    const __NavPoint& point = entry.second;
    std::string target = point.src.empty() ? "(none)" : inBook(point.src);
    if (!point.fragment.empty()) target += "#" + point.fragment;
    std::printf("%*s%s -> %s\n", 2 + 2 * point.level, "", folded(utf16ToUtf8(point.label.data, point.label.length)).c_str(),
                target.c_str());
  }
  return 0;
}

}  // namespace

QVBOOK_COMMAND("epub", "BOOK", "package, spine and table of contents of an EPUB book", runEpub);
