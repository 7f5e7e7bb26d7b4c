// Invariants of pagination on real books, laid out through the reader seam
// with the engine's own renderer and installed fonts: the sample Analects,
// pandoc EPUBs (a committed one and one generated here), the Debian live
// manual when it is installed, and generated Chinese text; and the element
// counts of the Debian books installed (live manual, Ubuntu packaging guide,
// handbook) against a scan of their sources.
//
//   - page ranges are strictly increasing and disjoint;
//   - every element is on exactly one line of one page (white space aside);
//   - an anchor's page is the page that holds its element;
//   - counting only paginates as drawing does, and two layouts agree to the
//     pixel;
//   - no character passes the content box, except punctuation allowed to
//     hang and spaces at a line's end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/base/engine_records.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/document/a_label.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/book_reader.h"
#include "engine/formats/epub_book.h"
#include "engine/formats/string_reader.h"
#include "engine/formats/xhtml_reader.h"
#include "engine/interface/application.h"
#include "engine/interface/engine_interface.h"
#include "engine/render/book_render.h"
#include "engine/render/font_locator.h"
#include "engine/render/output_types.h"

namespace {

struct Geometry {
  int width;
  int height;
  double side;
  double top;
  double bottom;
  int chars;
};

class LayoutBooksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto cjk = qvDefaultCjkFont();
    if (!cjk) return;
    IBookRender* render = Application::instance()->bookRender();
    render->registerFontFile("qv-test-cjk", cjk->enginePath().c_str(), 1, 1);
    const auto latin = qvDefaultLatinFont();
    render->registerFontFile("qv-test-latin", (latin ? *latin : *cjk).enginePath().c_str(), 2, 1);
    fonts_ = true;
  }

  void SetUp() override {
    if (!fonts_) GTEST_SKIP() << "no Chinese font installed";
    saved_ = *Application::instance()->pageStyle();
  }
  void TearDown() override {
    if (!fonts_) return;
    PageStyle* style = Application::instance()->pageStyle();
    *style = saved_;
    style->fontSize();
  }

  static void apply(const Geometry& g) {
    PageStyle* style = Application::instance()->pageStyle();
    style->setPageWidth(g.width);
    style->setPageHeight(g.height);
    style->setMarginSide(g.side);
    style->setMarginTop(g.top);
    style->setMarginBottom(g.bottom);
    style->setCharsPerLine(g.chars);
    style->fontSize();
  }

  static __QV_BOX contentBox() {
    PageStyle* style = Application::instance()->pageStyle();
    return {style->marginSide(), style->marginTop(), style->pageWidth() - style->marginSide(),
            style->pageHeight() - style->marginBottom()};
  }

  static std::vector<std::pair<int32_t, int32_t>> ranges(Reader& reader) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const BasePage* page : reader.pages()) {
      int32_t first = -1, last = -1;
      page->elementRange(&first, &last);
      for (const CGallaryPage* g : page->galleryPages()) {
        int32_t f = 0, l = 0;
        if (g->elementRange(&f, &l) == 0) continue;
        first = first < 0 ? f : std::min(first, f);
        last = std::max(last, l);
      }
      out.emplace_back(first, last);
    }
    return out;
  }

  static bool mayHang(unsigned short c) {
    return isSpaceChar(c) || isCJKPunctuation(c) || c == 0x201D || c == 0x2019 || c == '.' ||
           c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')' || c == ']' ||
           c == 0x200B || c == 0x0009;
  }

  // Checks every invariant of one laid-out reader.
  static void expectSoundPages(Reader& reader, const std::string& what) {
    const auto& elements = reader.elements();
    const __QV_BOX content = contentBox();
    const auto pageRanges = ranges(reader);
    ASSERT_FALSE(pageRanges.empty()) << what;
    for (size_t p = 0; p < pageRanges.size(); ++p) {
      ASSERT_GE(pageRanges[p].first, 0) << what << " page " << p << " is empty";
      EXPECT_LE(pageRanges[p].first, pageRanges[p].second) << what << " page " << p;
      if (p > 0) {
        EXPECT_GT(pageRanges[p].first, pageRanges[p - 1].second) << what << " page " << p;
      }
    }
    std::vector<int> seen(elements.size(), 0);
    std::vector<int32_t> pageOf(elements.size(), -1);
    int overhangs = 0;
    for (size_t p = 0; p < reader.pages().size(); ++p) {
      const BasePage* page = reader.pages()[p];
      std::vector<const BasePage*> parts = {page};
      for (const CGallaryPage* g : page->galleryPages()) parts.push_back(g);
      for (const BasePage* part : parts) {
        for (const auto& line : part->lines()) {
          ASSERT_GE(line->startIndex(), 0) << what;
          ASSERT_LE(line->startIndex(), line->endIndex()) << what;
          ASSERT_LT(static_cast<size_t>(line->endIndex()), elements.size()) << what;
          for (int32_t k = line->startIndex(); k <= line->endIndex(); ++k) {
            ++seen[static_cast<size_t>(k)];
            pageOf[static_cast<size_t>(k)] = static_cast<int32_t>(p);
            const BaseElement* e = elements[static_cast<size_t>(k)];
            if (e == nullptr || e->kind() != ElementKindText || page->kind() != BasePage::KindOrdinary) {
              continue;
            }
            const unsigned short c = static_cast<const TextElement*>(e)->character();
            const bool inside = e->left() >= content.left - 1.0 && e->right() <= content.right + 1e-3 &&
                                e->bottom() <= content.bottom + 1e-3 && e->top() >= content.top;
            if (!inside && !(mayHang(c) || isLineEndForbidden(c))) {
              if (++overhangs <= 5) {
                ADD_FAILURE() << what << " page " << p << " element " << k << " (U+" << std::hex << c
                              << std::dec << ") at " << e->left() << ".." << e->right() << " / "
                              << e->bottom() << " outside " << content.left << ".." << content.right
                              << " / " << content.bottom;
              }
            }
          }
        }
      }
    }
    for (size_t k = 0; k < elements.size(); ++k) {
      const BaseElement* e = elements[k];
      const bool space = e == nullptr || (e->kind() == ElementKindText &&
                                          isSpaceChar(static_cast<const TextElement*>(e)->character()));
      if (!space && seen[k] != 1) {
        ADD_FAILURE() << what << ": element " << k << " is on " << seen[k] << " lines";
        break;
      }
    }
    for (const ALabel* link : reader.links()) {
      if (link->name().empty() || link->startIndex() < 0 ||
          static_cast<size_t>(link->startIndex()) >= elements.size()) {
        continue;
      }
      int32_t anchorPage = -1;
      for (size_t p = 0; p < pageRanges.size(); ++p) {
        if (link->startIndex() >= pageRanges[p].first && link->startIndex() <= pageRanges[p].second) {
          anchorPage = static_cast<int32_t>(p);
        }
      }
      EXPECT_EQ(anchorPage, pageOf[static_cast<size_t>(link->startIndex())]) << what << " " << link->name();
    }
  }

  // Reads a content file for drawing and for counting and checks both.
  static void checkFile(const std::string& css, const std::string& path, const std::string& what) {
    BookReader drawn(css);
    ASSERT_EQ(drawn.readFile(path, false, false), -1) << what;
    if (drawn.elements().empty()) return;
    expectSoundPages(drawn, what);
    BookReader counted(css);
    ASSERT_EQ(counted.readFile(path, false, true), -1) << what;
    EXPECT_EQ(ranges(counted), ranges(drawn)) << what << ": counting and drawing differ";
    // The first pages laid out from the file's opening alone are the whole
    // file's, line for line (a short opening, so that most files are cut).
    BookReader leading(css);
    const auto read = leading.readLeading(path, 2048, 2);
    if (read == BookReader::LeadingRead::kNone) return;
    ASSERT_NE(read, BookReader::LeadingRead::kCancelled) << what;
    const size_t pages = read == BookReader::LeadingRead::kWhole ? drawn.pages().size() : 3;
    ASSERT_EQ(leading.pages().size(), pages) << what;
    ASSERT_GE(drawn.pages().size(), pages) << what;
    for (size_t p = 0; p < pages; ++p) {
      const auto& mine = leading.pages()[p]->lines();
      const auto& theirs = drawn.pages()[p]->lines();
      ASSERT_EQ(mine.size(), theirs.size()) << what << " page " << p;
      for (size_t n = 0; n < mine.size(); ++n) {
        EXPECT_EQ(mine[n]->startIndex(), theirs[n]->startIndex()) << what << " page " << p << " line " << n;
        EXPECT_EQ(mine[n]->endIndex(), theirs[n]->endIndex()) << what << " page " << p << " line " << n;
        EXPECT_EQ(mine[n]->box().left, theirs[n]->box().left) << what << " page " << p << " line " << n;
        EXPECT_EQ(mine[n]->box().top, theirs[n]->box().top) << what << " page " << p << " line " << n;
        EXPECT_EQ(mine[n]->box().right, theirs[n]->box().right) << what << " page " << p << " line " << n;
      }
    }
  }

  static void checkBook(const std::string& bookPath, const Geometry& g, size_t maxFiles = 1000) {
    apply(g);
    CEpubBook book;
    ASSERT_EQ(book.open(bookPath.c_str()), 1) << bookPath;
    size_t n = 0;
    for (const std::string& file : book.spine()) {
      if (n++ >= maxFiles) break;
      checkFile(book.cssPath(), file, file + " at " + std::to_string(g.width) + "x" + std::to_string(g.height));
    }
  }

  static inline bool fonts_ = false;
  PageStyle saved_;
};

const Geometry kGeometries[] = {
    {600, 800, 30, 40, 40, 20},
    {320, 480, 12, 16, 16, 14},
    {1200, 900, 60, 50, 50, 40},
};

TEST_F(LayoutBooksTest, AnalectsKeepEveryInvariant) {
  const std::string book = std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub";
  for (const Geometry& g : kGeometries) checkBook(book, g);
}

TEST_F(LayoutBooksTest, PandocBooksKeepEveryInvariant) {
  for (const Geometry& g : kGeometries) {
    checkBook(std::string(QV_SOURCE_DIR) + "/engine/formats/testdata/pandoc-labels.epub", g);
  }
  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pandoc";
  char pattern[] = "/tmp/qv-books-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ofstream md(dir + "/book.md");
  md << "---\ntitle: Generated\nlang: en\n---\n\n";
  for (int chapter = 1; chapter <= 3; ++chapter) {
    md << "# Chapter " << chapter << "\n\n";
    for (int p = 0; p < 12; ++p) {
      md << "A paragraph of *plain* prose, long enough to wrap over several lines of the page, "
            "with **strong** words, a [link](#chapter-"
         << chapter << ") and a note.[^n" << chapter << "_" << p << "]\n\n";
      md << "[^n" << chapter << "_" << p << "]: The note text.\n\n";
    }
    md << "## Lists\n\n1. one\n2. two\n    - nested bullet\n    - another, much longer item that wraps "
          "onto a second line of the page\n3. three\n\n> A quoted block of text that also wraps.\n\n"
          "```\ncode block line\n```\n\n### Short\n\nShort closing text 中文混排，标点“引号”。\n\n";
  }
  md.close();
  const std::string command = "cd " + dir + " && pandoc -o book.epub book.md 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const Geometry& g : kGeometries) checkBook(dir + "/book.epub", g);
  std::filesystem::remove_all(dir);
}

TEST_F(LayoutBooksTest, LiveManualKeepsEveryInvariant) {
  const std::string book = "/usr/share/doc/live-manual/epub/live-manual.en.epub";
  if (!std::filesystem::exists(book)) GTEST_SKIP() << "live-manual-epub is not installed";
  checkBook(book, kGeometries[0]);
  checkBook(book, kGeometries[1], 12);
}

// What a content file's source says, worked out here from the counting
// rules alone (a scan of its own, not the reader's code): how many elements
// its body makes, and which words the source separates with white space.
//
// The rules: the text between tags gathers into a run while inside body;
// every known tag cuts the run, and its units but LF and CR become elements,
// less the tabs and line breaks at both ends and the spaces there too, except
// at the end when the cutting tag is a span and at the start when the last
// tag of any kind before the cut was one. A picture with a "src" inside body
// is one element. A '<' that starts no tag is text.
struct SourceText {
  size_t elements = 0;
  std::vector<std::pair<std::string, std::string>> spacedWords;
  std::set<std::string> words;
  // The last word of a block and the first of the next, run together: page
  // text puts nothing between blocks.
  std::set<std::string> joinedAtBlocks;
};

std::vector<char32_t> codePoints(const std::string& utf8) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    out.push_back(c);
    i += static_cast<size_t>(n);
  }
  return out;
}

std::string decodeEntities(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string::npos;
    if (semicolon == std::string::npos) {
      out += text[i];
      continue;
    }
    const std::string name = text.substr(i + 1, semicolon - i - 1);
    static const std::map<std::string, char> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (named.count(name) != 0) {
      out += named.at(name);
    } else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      appendCodePointAsUtf8(out, static_cast<uint32_t>(std::stoul(name.substr(hex ? 2 : 1), nullptr,
                                                                   hex ? 16 : 10)));
    } else {
      out += text.substr(i, semicolon - i + 1);
    }
    i = semicolon;
  }
  return out;
}

bool isTagName(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':'))
      return false;
  }
  return true;
}

SourceText readSource(const std::string& xhtml) {
  static const std::set<std::string> known = {
      "p",  "body", "h1", "h2", "h3", "h4",    "h5", "h6",   "ul",    "ol", "li",
      "div", "span", "table", "tr", "th", "td", "head", "style", "a",  "img"};
  static const std::regex hasSource("(^|\\s)src\\s*=");
  SourceText source;
  bool inBody = false;
  bool trimLeading = true;
  std::string run;   // text since the last known tag
  std::string flow;  // text of the current line of flow, `br` as \x01
  std::string lastWord;  // of the blocks before
  auto endFlow = [&] {
    std::vector<std::string> tokens;
    std::vector<bool> brokenBefore;
    std::string token;
    bool broken = false;
    for (char c : flow + " ") {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\x01') {
        if (!token.empty()) tokens.push_back(token);
        token.clear();
        broken = broken || c == '\x01';
        continue;
      }
      if (token.empty()) {
        brokenBefore.push_back(broken);  // what separates this word from the one before
        broken = false;
      }
      token += c;
    }
    for (size_t k = 0; k < tokens.size(); ++k) {
      source.words.insert(tokens[k]);
      if (k > 0 && !brokenBefore[k]) source.spacedWords.emplace_back(tokens[k - 1], tokens[k]);
    }
    if (!tokens.empty()) {
      if (!lastWord.empty()) source.joinedAtBlocks.insert(lastWord + tokens.front());
      lastWord = tokens.back();
    }
    flow.clear();
  };
  auto flush = [&](bool trimTrailing) {
    const std::vector<char32_t> text = codePoints(decodeEntities(run));
    flow += decodeEntities(run);
    run.clear();
    auto drop = [](char32_t c, bool spaces) {
      return c == '\t' || c == '\n' || c == '\r' || c == '\x01' ||
             (spaces && (c == ' ' || c == 0x3000));
    };
    size_t first = 0;
    size_t end = text.size();
    while (first < end && drop(text[first], trimLeading)) ++first;
    while (end > first && drop(text[end - 1], trimTrailing)) --end;
    for (size_t k = first; k < end; ++k) {
      if (text[k] == '\n' || text[k] == '\r' || text[k] == '\x01') continue;
      source.elements += text[k] >= 0x10000 ? 2 : 1;
    }
  };
  for (size_t i = 0; i < xhtml.size();) {
    if (xhtml[i] != '<') {
      const size_t next = std::min(xhtml.find('<', i), xhtml.size());
      if (inBody) run += xhtml.substr(i, next - i);
      i = next;
      continue;
    }
    if (xhtml.compare(i, 4, "<!--") == 0) {
      i = std::min(xhtml.find("-->", i), xhtml.size()) + 3;
      continue;
    }
    const size_t close = xhtml.find('>', i);
    if (close == std::string::npos) break;
    std::string inner = xhtml.substr(i + 1, close - i - 1);
    if (!inner.empty() && (inner[0] == '?' || inner[0] == '!')) {
      i = close + 1;
      continue;
    }
    const bool isEnd = !inner.empty() && inner[0] == '/';
    const bool selfClosing = !inner.empty() && inner.back() == '/';
    const size_t nameStart = isEnd ? 1 : 0;
    const size_t nameEnd = std::min(inner.find_first_of(" \t\r\n/", nameStart), inner.size());
    const std::string name = inner.substr(nameStart, nameEnd - nameStart);
    if (!isTagName(name)) {
      // "<name@host>" or "a < b": the '<' is text.
      if (inBody) run += '<';
      ++i;
      continue;
    }
    i = close + 1;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto handle = [&](bool start) {
      if (name == "body") inBody = start;
      if (start && inBody && lower == "br") run += '\x01';
      if (known.count(lower) != 0) {
        flush(lower != "span");
        if (start && lower == "img" && inBody && std::regex_search(inner, hasSource)) {
          ++source.elements;
        }
        if (lower != "span" && lower != "a" && lower != "img") endFlow();
      }
      trimLeading = lower != "span";
    };
    handle(!isEnd);
    if (selfClosing) handle(false);
  }
  flush(true);
  endFlow();
  return source;
}

std::string fileText(const std::string& path) {
  std::string text;
  qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
  if (stream.isNull() || !stream->open()) return text;
  char buffer[4096];
  for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  stream->close();
  return text;
}

// A content file counts by the rules, read for drawing and for indexes alone.
void expectCountedByTheRules(const std::string& css, const std::string& file, const SourceText& source) {
  BookReader full(css);
  ASSERT_EQ(full.readFile(file, false, true), -1) << file;
  EXPECT_FALSE(full.xmlReader()->stoppedAtFault()) << file << ": " << full.xmlReader()->parseError();
  EXPECT_EQ(full.elements().size(), source.elements) << file;
  BookReader indexes(css);
  ASSERT_EQ(indexes.readFile(file, true, false), -1) << file;
  EXPECT_EQ(indexes.elements().size(), source.elements) << file;
}

// Two Debian books, read as the reading screens read them: their element
// counts are those of the rules, and their pages show every word space the
// source has (no "onetwo") and no runs of blanks.
TEST_F(LayoutBooksTest, DebianBooksCountByTheRulesAndShowTheirWordSpaces) {
  struct Book {
    const char* path;
    size_t files;  // at least
  };
  const Book books[] = {{"/usr/share/doc/live-manual/epub/live-manual.en.epub", 40},
                        {"/usr/share/doc/ubuntu-packaging-guide-epub/ubuntu-packaging-guide.epub", 20}};
  apply(kGeometries[0]);
  size_t booksRead = 0;
  for (const Book& b : books) {
    if (!std::filesystem::exists(b.path)) continue;
    ++booksRead;
    const std::string bookPath = b.path;
    CEpubBook book;
    ASSERT_EQ(book.open(bookPath.c_str()), 1);
    CEpubInterface* epub = CEpubInterface::instance();
    epub->releaseBook();
    epub->resetLayout();
    CEBookParams opened(bookPath.c_str(), EBookTypeEpub);
    epub->openBook(&opened);
    size_t compared = 0;
    size_t pairs = 0;
    for (const std::string& file : book.spine()) {
      const std::string xhtml = fileText(file);
      ASSERT_FALSE(xhtml.empty()) << file;
      const SourceText source = readSource(xhtml);
      expectCountedByTheRules(book.cssPath(), file, source);
      ++compared;

      std::set<std::string> shownWords;
      CEBookParams params(file.c_str(), EBookTypeEpub);
      const int32_t pages = epub->pageCount(&params, 0);
      if (source.elements == 0) continue;
      ASSERT_GT(pages, 0) << file;
      for (int32_t p = 0; p < pages; ++p) {
        params.pageIndex = p;
        int32_t first = -1;
        int32_t last = -1;
        ASSERT_EQ(epub->pageElementRange(&params, &first, &last), 1) << file << " page " << p;
        DynamicArray<unsigned short> units;
        ASSERT_EQ(epub->textForIndexes(&params, first, last, &units), 1);
        const std::string text = utf16ToUtf8(units.data, units.length);
        EXPECT_EQ(text.find("  "), std::string::npos) << file << " page " << p << ": " << text;
        EXPECT_EQ(text.find('\t'), std::string::npos) << file << " page " << p;
        std::string word;
        for (char c : text + " ") {
          if (c == ' ' || c == '\n') {
            if (!word.empty()) shownWords.insert(word);
            word.clear();
          } else {
            word += c;
          }
        }
      }
      int joined = 0;
      for (const auto& [left, right] : source.spacedWords) {
        ++pairs;
        const std::string both = left + right;
        if (shownWords.count(both) != 0 && source.words.count(both) == 0 &&
            source.joinedAtBlocks.count(both) == 0 && ++joined <= 3) {
          ADD_FAILURE() << file << " shows \"" << both << "\" for \"" << left << " " << right << "\"";
        }
      }
    }
    EXPECT_GE(compared, b.files) << bookPath;
    EXPECT_GT(pairs, 5000u) << bookPath;  // the scan found the text
    epub->releaseBook();
  }
  if (booksRead == 0) GTEST_SKIP() << "live-manual-epub and ubuntu-packaging-guide-epub are not installed";
}

// The Debian handbook ships as XHTML pages: each counts by the rules.
TEST_F(LayoutBooksTest, DebianHandbookCountsByTheRules) {
  const std::filesystem::path folder = "/usr/share/doc/debian-handbook/html/en-US";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "debian-handbook is not installed";
  size_t compared = 0;
  size_t elements = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    const std::string file = entry.path().string();
    const SourceText source = readSource(fileText(file));
    expectCountedByTheRules("", file, source);
    elements += source.elements;
    ++compared;
  }
  EXPECT_GT(compared, 100u);
  EXPECT_GT(elements, 1000000u);  // the scan found the text
}

TEST_F(LayoutBooksTest, GeneratedChineseTextKeepsEveryInvariant) {
  // Sentences of ideographs with the marks that line breaking treats
  // specially: stops, commas, quotes and brackets in every position.
  const char* pieces[] = {"子曰", "：", "“", "学而时习之", "，", "不亦说乎", "？", "”",
                          "（", "注", "）", "有朋自远方来", "、", "不亦乐乎", "！", "《论语》",
                          "。", "人不知而不愠", "；", "不亦君子乎", "……", "——", "ABC def", "。"};
  std::string text;
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += pieces[(seed >> 16) % (sizeof(pieces) / sizeof(pieces[0]))];
  }
  DynamicArray<unsigned short> units;
  appendUtf8AsUtf16(text, units);
  for (const Geometry& g : kGeometries) {
    apply(g);
    CStringReader reader("");
    ASSERT_EQ(reader.readText(units), -1);
    expectSoundPages(reader, "generated text at " + std::to_string(g.width));
  }
}

// Two layouts of the same file draw the same pixels.
TEST_F(LayoutBooksTest, DrawingIsDeterministic) {
  apply(kGeometries[0]);
  const std::string book = std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub";
  CEpubBook epub;
  ASSERT_EQ(epub.open(book.c_str()), 1);
  const std::string file = book + ":EPUB/text/ch001.xhtml";
  std::vector<uint32_t> images[2];
  for (auto& pixels : images) {
    auto* reader = new BookReader(epub.cssPath());
    qv_shared_ptr<Reader> shared(reader);
    ASSERT_EQ(reader->readFile(file, false, false), -1);
    pixels.assign(600 * 800, 0xFFFFFFFFu);
    __QV_SURFACE surface;
    surface.width = 600;
    surface.height = 800;
    surface.format = kQVSurfaceOpaque32;
    surface.resolution = 132;
    surface.pixels = pixels.data();
    RenderContext context;
    context.surface = &surface;
    context.clipBox = {0.0, 0.0, 600.0, 800.0};
    CEBookParams params(file.c_str(), EBookTypeEpub);
    ASSERT_EQ(Application::instance()->bookRender()->drawPage(shared, &context, &params, 0), 0);
  }
  size_t inked = 0;
  for (uint32_t p : images[0]) inked += (p & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
  EXPECT_GT(inked, 1000u);  // the page holds text
  EXPECT_TRUE(images[0] == images[1]);
}

}  // namespace
