// What the commands that drive the engine directly, without a kernel, share
// (paginate, hit, word): the page-style options, the fonts, the content
// files of a book in reading order and laying one of them out.
//
//   BOOK          an EPUB archive or unpacked folder: every spine file;
//                 a TXT file (".txt"): every chapter
//   BOOK:ENTRY    one content file, ENTRY relative to the book's root; for a
//                 TXT book the chapter number (0-based)
//
// Options: --size WxH (the page in pixels), --margins L,T,R,B (the side
// margin is the mean of L and R: pages are symmetric), --chars N (characters
// of the base font per line), --font FILE[#INDEX] (the face for every
// script; without it the installed Chinese face and a Latin serif).
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/zl_file.h"
#include "engine/document/a_label.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/book_reader.h"
#include "engine/formats/epub_book.h"
#include "engine/formats/reader.h"
#include "engine/formats/txt_book_reader.h"
#include "engine/formats/txt_reader.h"
#include "engine/interface/application.h"
#include "engine/render/book_render.h"
#include "engine/render/font_locator.h"
#include "tools/qvbook/book_location.h"
#include "tools/qvbook/command.h"

namespace qvbook {

struct PageOptions {
  int width = 480;
  int height = 800;
  double margins[4] = {10.0, 10.0, 10.0, 10.0};
  int chars = 15;
  std::string font;
};

// Takes the option at args[i] (and its value) when it is a page-style
// option: 1 taken, 0 not a page-style option, -1 a bad value (recorded for
// usageError).
inline int takePageOption(const Args& args, size_t& i, PageOptions& options) {
  const std::string& a = args[i];
  if (a != "--size" && a != "--margins" && a != "--chars" && a != "--font") return 0;
  if (i + 1 >= args.size()) {
    refuseArgument(a, "", "a value is needed");
    return -1;
  }
  const std::string& v = args[++i];
  if (a == "--size") {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 ||
        h > 8192) {
      refuseArgument(a, v, "expected WxH in pixels, each side from 16 to 8192");
      return -1;
    }
    options.width = w;
    options.height = h;
  } else if (a == "--margins") {
    double m[4];
    char tail = 0;
    if (std::sscanf(v.c_str(), "%lf,%lf,%lf,%lf%c", &m[0], &m[1], &m[2], &m[3], &tail) != 4 ||
        !std::all_of(m, m + 4, [](double x) { return x >= 0.0 && x < 4096.0; })) {
      refuseArgument(a, v, "expected L,T,R,B in pixels, each from 0 to 4095");
      return -1;
    }
    std::copy(m, m + 4, options.margins);
  } else if (a == "--chars") {
    long n = 0;
    if (!parseWholeNumber(a, v, 1, 1000, &n)) return -1;
    options.chars = static_cast<int>(n);
  } else {
    options.font = v;
  }
  return 1;
}

inline bool leavesTextArea(const PageOptions& options) {
  return leavesTextArea(options.width, options.height, options.margins);
}

// Sets the engine's page style and registers the fonts. False when a font
// is missing.
inline bool setUpEngine(const PageOptions& options, const char* command) {
  Application* application = Application::instance();
  PageStyle* style = application->pageStyle();
  style->setPageWidth(options.width);
  style->setPageHeight(options.height);
  style->setMarginSide((options.margins[0] + options.margins[2]) / 2.0);
  style->setMarginTop(options.margins[1]);
  style->setMarginBottom(options.margins[3]);
  style->setCharsPerLine(options.chars);
  style->fontSize();
  IBookRender* render = application->bookRender();
  if (!options.font.empty()) {
    std::string file = options.font;
    const size_t hash = file.rfind('#');
    if (hash != std::string::npos) file.resize(hash);
    struct stat info;
    if (::stat(file.c_str(), &info) != 0) {
      std::fprintf(stderr, "qvbook %s: %s: no such font file\n", command, file.c_str());
      return false;
    }
    render->registerFontFile("qvbook-font", options.font.c_str(), 1, 1);
    render->registerFontFile("qvbook-font", options.font.c_str(), 2, 1);
    return true;
  }
  const auto cjk = qvDefaultCjkFont();
  if (!cjk) {
    std::fprintf(stderr, "qvbook %s: no Chinese font installed (use --font)\n", command);
    return false;
  }
  render->registerFontFile("qvbook-cjk", cjk->enginePath().c_str(), 1, 1);
  const auto latin = qvDefaultLatinFont();
  render->registerFontFile("qvbook-latin", (latin ? *latin : *cjk).enginePath().c_str(), 2, 1);
  if (const auto symbols = qvDefaultSymbolFont())
    render->addLastResortFontFile(symbols->enginePath().c_str());
  return true;
}

struct ContentFile {
  std::string name;  // relative to the book
  std::string path;  // the ZLFile path
  int32_t startByte = -1;  // a TXT chapter's bytes
  int32_t endByte = -1;
  bool linear = true;  // part of the primary reading order (not linear="no")
};

struct BookSource {
  std::string bookPath;
  std::string root;  // "<archive>:" or "<folder>/"
  std::string css;
  std::vector<ContentFile> files;
  bool entryGiven = false;
  int32_t txtEncoding = -1;  // a TXT book's encoding code; -1 for EPUB
};

inline bool isTxtPath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".txt";
}

inline bool openTxtSource(const std::string& book, const std::string& entry, BookSource& source,
                          const char* command) {
  const int32_t encoding = detectTextEncoding(book.c_str());
  TxtBookReaderForChapterList finder(encoding);
  if (finder.readFile(book, false, false) != -1) {
    std::fprintf(stderr, "qvbook %s: %s: cannot read the text\n", command, book.c_str());
    return false;
  }
  source.bookPath = book;
  source.txtEncoding = encoding;
  const auto& chapters = finder.chapters();
  for (size_t i = 0; i < chapters.size(); ++i) {
    ContentFile file;
    file.name = "chapter " + std::to_string(i);
    file.path = book;
    file.startByte = chapters[i]->startByte();
    file.endByte = chapters[i]->endByte();
    source.files.push_back(file);
  }
  if (entry.empty()) return true;
  char* end = nullptr;
  const long n = std::strtol(entry.c_str(), &end, 10);
  if (*end != '\0' || n < 0 || static_cast<size_t>(n) >= source.files.size()) {
    std::fprintf(stderr, "qvbook %s: %s: no chapter %s (the book has %zu)\n", command, book.c_str(),
                 entry.c_str(), source.files.size());
    return false;
  }
  source.entryGiven = true;
  const ContentFile chosen = source.files[static_cast<size_t>(n)];
  source.files.assign(1, chosen);
  return true;
}

// Opens BOOK or BOOK:ENTRY (book_location.h); prints the problem and
// answers false when it cannot.
inline bool openBookSource(const std::string& argument, BookSource& source, const char* command) {
  const auto [book, entry] = splitBookLocation(argument);
  if (const std::string reason = refusedBookReason(book); !reason.empty()) {
    std::fprintf(stderr, "qvbook %s: %s: %s\n", command, book.c_str(), reason.c_str());
    return false;
  }
  if (isTxtPath(book)) return openTxtSource(book, entry, source, command);
  CEpubBook epub;
  if (epub.open(book.c_str()) != 1) {
    std::fprintf(stderr, "qvbook %s: %s: not an EPUB book with a reading order\n", command,
                 book.c_str());
    return false;
  }
  source.bookPath = book;
  source.root = epub.bookRoot();
  source.css = epub.cssPath();
  auto relative = [&source](const std::string& path) {
    return path.compare(0, source.root.size(), source.root) == 0 ? path.substr(source.root.size())
                                                                  : path;
  };
  if (!entry.empty()) {
    source.entryGiven = true;
    const std::string path = epub.resolvePath(source.root, entry);
    if (path.empty() || !ZLFile(path).exists()) {
      std::fprintf(stderr, "qvbook %s: %s: no such entry in %s\n", command, entry.c_str(),
                   book.c_str());
      return false;
    }
    source.files.push_back({relative(path), path});
    return true;
  }
  for (const std::string& path : epub.spine()) {
    if (ZLFile(path).exists()) {
      source.files.push_back({relative(path), path, -1, -1, epub.isLinear(path)});
    }
  }
  return true;
}

// Reads and lays out one content file; an empty pointer when it cannot be
// read.
inline qv_shared_ptr<Reader> layOutFile(const BookSource& source, const ContentFile& file,
                                        bool countOnly) {
  if (source.txtEncoding >= 0) {
    auto* reader = new TxtBookReader("", source.txtEncoding);
    qv_shared_ptr<Reader> shared(reader);
    if (reader->readRange(file.path, file.startByte, file.endByte, countOnly) != -1) {
      return qv_shared_ptr<Reader>();
    }
    return shared;
  }
  auto* reader = new BookReader(source.css);
  qv_shared_ptr<Reader> shared(reader);
  if (reader->readFile(file.path, false, countOnly) != -1) return qv_shared_ptr<Reader>();
  return shared;
}

// The element range of a page, its gallery sub-pages included; false for a
// page without lines.
inline bool pageRange(const BasePage* page, int32_t* first, int32_t* last) {
  bool any = page->elementRange(first, last) != 0;
  for (const CGallaryPage* gallery : page->galleryPages()) {
    int32_t f = 0, l = 0;
    if (gallery->elementRange(&f, &l) == 0) continue;
    if (!any) {
      *first = f;
      *last = l;
      any = true;
    } else {
      *first = std::min(*first, f);
      *last = std::max(*last, l);
    }
  }
  return any;
}

}  // namespace qvbook
