// qvbook xhtml BOOK:ENTRY [--css SHEET]: the label tree, element list and
// links the engine makes of one XHTML content file, with the computed font
// size and margins of every label for the default page style. Without
// --css the book's own style sheet is used. Paths inside the book are
// printed without the book's own path, so the dump does not depend on where
// the book lies.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine/base/zl_file.h"
#include "engine/document/label_dumper.h"
#include "engine/document/page_style.h"
#include "engine/formats/book_reader.h"
#include "engine/formats/epub_book.h"
#include "engine/interface/application.h"
#include "tools/qvbook/book_location.h"
#include "tools/qvbook/command.h"

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

int runXhtml(const qvbook::Args& args) {
  std::string path;
  std::string css;
  bool cssGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--css" && i + 1 < args.size()) {
      css = args[++i];
      cssGiven = true;
    } else if (path.empty()) {
      path = args[i];
    } else {
      return qvbook::usageError("xhtml");
    }
  }
  if (path.empty()) {
    return qvbook::usageError("xhtml");
  }
  {
    // A whole book has no one label tree: the command wants one content file.
    const qvbook::BookLocation location = qvbook::splitBookLocation(path);
    struct stat info;
    const bool folder = ::stat(location.book.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (qvbook::isTxtBookPath(location.book) || qvbook::isPdfBookPath(location.book) ||
        (location.entry.empty() && (folder || qvbook::isEpubBookPath(location.book)))) {
      return qvbook::refuseBookKind("xhtml", path,
                                    "needs one XHTML content file: BOOK.epub:ENTRY, "
                                    "FOLDER:ENTRY or a file");
    }
  }
  Application* application = Application::instance();
  const std::string cleaned = ZLFile(path).path;
  const size_t colon = cleaned.rfind(':');
  const std::string bookPath = colon == std::string::npos ? std::string() : cleaned.substr(0, colon);
  if (!cssGiven && !bookPath.empty()) {
    CEpubBook book;
    if (book.open(bookPath.c_str()) == 1) {
      css = book.cssPath();
    }
  }

  BookReader reader(css);
  const int32_t status = reader.readFile(cleaned, false, false);
  if (status != -1) {
    std::fprintf(stderr, "qvbook xhtml: %s: cannot read (%d)\n", path.c_str(), status);
    return 1;
  }
  LabelDumpOptions options;
  options.reference = application->pageStyle()->contentWidth();
  std::string out;
  out += "pages: " + std::to_string(reader.pageCount()) + "\n";
  dumpLabelTree(reader.rootLabel(), reader.elements(), options, out);
  dumpElementSummary(reader.elements(), out);
  dumpLinks(reader.links(), out);
  if (!bookPath.empty()) {
    replaceAll(out, bookPath + ":", "");
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

QVBOOK_COMMAND("xhtml", "BOOK:ENTRY [--css SHEET]",
               "label tree, elements and links of one XHTML content file", runXhtml);
