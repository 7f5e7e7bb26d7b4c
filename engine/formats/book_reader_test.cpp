// The book reader: the label tree, selector keys and shared styles, links,
// offsets, broken and hostile files, and the trees of real books.
#include "engine/formats/book_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_input_stream.h"
#include "engine/document/a_label.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/document/label_dumper.h"
#include "engine/document/page_style.h"
#include "engine/document/reader_layout.h"
#include "engine/formats/epub_book.h"
#include "engine/formats/xhtml_reader.h"
#include "engine/interface/application.h"

namespace {

class BookReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::instance();
    char pattern[] = "/tmp/qv-book-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    write("META-INF/container.xml", "<container/>");
    sheet_ = write("style.css",
                   "p.note { margin-left: 5px }\n"
                   ".x { margin-left: 7px }\n"
                   "td { margin-left: 3px }\n"
                   "p { margin-top: 2px }\n"
                   "body { font-size: 2em }\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string page(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title></head><body>" +
           body + "</body></html>";
  }

  std::unique_ptr<BookReader> read(const std::string& document) {
    auto reader = std::make_unique<BookReader>(sheet_);
    path_ = write("OEBPS/Text/c1.xhtml", document);
    status_ = reader->readFile(path_, false, false);
    return reader;
  }

  static const BaseLabel* child(const BaseLabel* label, int index) {
    return label->children()[static_cast<size_t>(index)];
  }

  std::string dir_;
  std::string sheet_;
  std::string path_;
  int32_t status_ = 0;
};

TEST_F(BookReaderTest, ParagraphWithClass) {
  auto reader = read(page("<p class=\"note\">Hi</p>"));
  EXPECT_EQ(status_, -1);
  const BaseLabel* body = reader->rootLabel();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->kind(), LabelKindBody);
  EXPECT_EQ(body->parent(), nullptr);
  EXPECT_EQ(body->childIndex(), -1);
  ASSERT_EQ(body->childCount(), 1);
  const BaseLabel* p = child(body, 0);
  EXPECT_EQ(p->kind(), LabelKindP);
  EXPECT_EQ(p->parent(), body);
  EXPECT_EQ(p->childIndex(), 0);
  EXPECT_EQ(p->startIndex(), 0);
  EXPECT_EQ(p->endIndex(), 1);
  ASSERT_EQ(p->childCount(), 1);
  EXPECT_EQ(child(p, 0)->kind(), LabelKindText);

  EXPECT_EQ(BookReader::keyStrings(*p), (std::vector<std::string>{"p .note p.note", "body"}));
  const auto& styles = reader->styleMap();
  ASSERT_EQ(styles.count("bodyp .note p.note"), 1u);
  EXPECT_EQ(styles.at("bodyp .note p.note"), p->style());
  EXPECT_EQ(styles.at("body"), body->style());
  EXPECT_EQ(reader->rootStyle(), body->style());
  // p.note wins over p; font sizes are taken of the page's base size.
  EXPECT_DOUBLE_EQ(p->style()->marginPixels(CSS_SIDE_LEFT, 0), 5.0);
  EXPECT_DOUBLE_EQ(p->style()->marginPixels(CSS_SIDE_TOP, 0), 2.0);
  const int base = static_cast<int>(Application::instance()->pageStyle()->fontSize());
  EXPECT_DOUBLE_EQ(body->style()->fontSizePixels(), 2.0 * base);
  EXPECT_GT(reader->pageCount(), 0);
  EXPECT_FALSE(reader->needsLayout());
}

TEST_F(BookReaderTest, StylesAreSharedByKeyPathOnly) {
  auto reader = read(page(
      "<p class=\"same\">a</p><p class=\"same\">b</p><p class=\"same\" style=\"margin-left: 4px\">c</p>"
      "<div><p class=\"same\">d</p></div>"
      "<p><span class=\"big qv-dropCaps\">D</span>rop</p><p><span class=\"big qv-dropCaps\">E</span></p>"));
  const BaseLabel* body = reader->rootLabel();
  ASSERT_EQ(body->childCount(), 6);
  const BaseLabel* a = child(body, 0);
  const BaseLabel* b = child(body, 1);
  const BaseLabel* c = child(body, 2);
  const BaseLabel* d = child(child(body, 3), 0);
  EXPECT_EQ(a->style(), b->style());
  EXPECT_NE(c->style(), a->style());
  EXPECT_NE(d->style(), a->style());  // another ancestry
  EXPECT_DOUBLE_EQ(c->style()->marginPixels(CSS_SIDE_LEFT, 0), 4.0);
  EXPECT_DOUBLE_EQ(c->style()->marginPixels(CSS_SIDE_TOP, 0), 2.0);  // the sheet still applies

  const BaseLabel* cap1 = child(child(body, 4), 0);
  const BaseLabel* cap2 = child(child(body, 5), 0);
  ASSERT_EQ(cap1->kind(), LabelKindSpan);
  EXPECT_NE(cap1->style(), cap2->style());  // drop capitals never share
  int ownKeys = 0;
  for (const auto& [key, style] : reader->styleMap()) {
    if (style == cap1->style() || style == cap2->style()) {
      EXPECT_EQ(key.rfind("big qv-dropCaps", 0), 0u) << key;
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key.back()))) << key;
      ++ownKeys;
    }
  }
  EXPECT_EQ(ownKeys, 2);
}

TEST_F(BookReaderTest, TablePartsTakeClassRulesOnly) {
  auto reader = read(page("<table><tr><td class=\"x\">1</td><td>2</td></tr></table>"));
  const BaseLabel* table = child(reader->rootLabel(), 0);
  ASSERT_EQ(table->kind(), LabelKindTable);
  const BaseLabel* row = child(table, 0);
  ASSERT_EQ(row->kind(), LabelKindTr);
  ASSERT_EQ(row->childCount(), 2);
  EXPECT_EQ(BookReader::keyString(*child(row, 0)), " .x .x");
  EXPECT_DOUBLE_EQ(child(row, 0)->style()->marginPixels(CSS_SIDE_LEFT, 0), 7.0);
  EXPECT_DOUBLE_EQ(child(row, 1)->style()->marginPixels(CSS_SIDE_LEFT, 0), 0.0);
}

TEST_F(BookReaderTest, LinksAndAnchors) {
  auto reader = read(page(
      "<p><a id=\"note1\" href=\"#note1\">1</a> <a href=\"c2.xhtml#s\">next</a>"
      "<a name=\"old\">x</a><a href=\"http://e.com\">web</a></p>"));
  ASSERT_EQ(reader->links().size(), 4u);
  const ALabel* note = reader->links()[0];
  EXPECT_EQ(note->name(), "note1");
  EXPECT_EQ(note->elementId(), "note1");
  EXPECT_EQ(note->linkKind(), LinkKindFragment);
  EXPECT_EQ(note->target(), "");
  EXPECT_EQ(note->fragment(), "note1");
  // Relative to the file that holds the link.
  EXPECT_EQ(reader->links()[1]->linkKind(), LinkKindFileFragment);
  EXPECT_EQ(reader->links()[1]->target(), dir_ + "/OEBPS/Text/c2.xhtml");
  EXPECT_EQ(reader->links()[2]->linkKind(), LinkKindNone);
  EXPECT_EQ(reader->links()[3]->linkKind(), LinkKindHttp);
  EXPECT_EQ(reader->links()[0]->startIndex(), 0);
  EXPECT_EQ(reader->links()[0]->endIndex(), 0);
}

TEST_F(BookReaderTest, StyleUrlsStayInsideTheBook) {
  auto reader = read(page(
      "<p style=\"background-image: url(../Images/bg%201.png)\">a</p>"
      "<p style=\"background-image: url(../../../../../../etc/x.png)\">b</p>"
      "<p style=\"list-style-image: url('/etc/passwd')\">c</p>"));
  const BaseLabel* body = reader->rootLabel();
  ASSERT_EQ(body->childCount(), 3);
  EXPECT_EQ(child(body, 0)->style()->backgroundImage(), dir_ + "/OEBPS/Images/bg 1.png");
  EXPECT_EQ(child(body, 1)->style()->backgroundImage(), "");
  EXPECT_EQ(child(body, 2)->style()->listStyleImage(), "");
}

TEST_F(BookReaderTest, EveryElementHasExactlyOneTextLabel) {
  // A second body (concatenated chapters) starts a run of its own.
  auto reader = read(
      "<html><body><p>ab</p>c</body><body><div>d<p>e</p></div></body></html>");
  std::vector<int> covered(reader->elements().size(), 0);
  std::vector<const BaseLabel*> stack = {reader->rootLabel()};
  while (!stack.empty()) {
    const BaseLabel* label = stack.back();
    stack.pop_back();
    if (label->kind() == LabelKindText) {
      for (int32_t i = label->startIndex(); i <= label->endIndex(); ++i) covered[static_cast<size_t>(i)]++;
    }
    for (const BaseLabel* c : label->children()) stack.push_back(c);
  }
  EXPECT_EQ(elementText(reader->elements(), 0, 9), "abcde");
  EXPECT_EQ(covered, std::vector<int>(5, 1));
}

TEST_F(BookReaderTest, TagOffsetsPointIntoTheSource) {
  const std::string document = page("<div>\n<p class=\"k\">text</p>\n</div>");
  auto reader = read(document);
  const BaseLabel* div = child(reader->rootLabel(), 0);
  const BaseLabel* p = child(div, 0);
  EXPECT_EQ(reader->rootLabel()->startOffset(), -1);  // the root keeps its defaults
  ASSERT_GE(p->startOffset(), 0);
  EXPECT_EQ(document.compare(static_cast<size_t>(p->startOffset()), 2, "<p"), 0);
  ASSERT_GE(p->endOffset(), 0);
  EXPECT_EQ(document.compare(static_cast<size_t>(p->endOffset()), 4, "</p>"), 0);
  EXPECT_EQ(document.compare(static_cast<size_t>(div->endOffset()), 6, "</div>"), 0);
}

TEST_F(BookReaderTest, MissingFileFailsWithoutPages) {
  BookReader reader(sheet_);
  EXPECT_EQ(reader.readFile(dir_ + "/nothing.xhtml", false, false), -4);
  EXPECT_EQ(reader.pageCount(), 0);
  EXPECT_EQ(reader.rootLabel(), nullptr);
  EXPECT_TRUE(reader.needsLayout());
}

// A file larger than the XML reader takes is not read, and not left as a
// chapter that fails either: its page tells the reader why it shows
// nothing. A read for indexes alone still fails, having none to give.
TEST_F(BookReaderTest, AFileTooLargeToReadShowsANoticeInItsPlace) {
  class SmallLimit : public BookReader {
   public:
    using BookReader::BookReader;
    XHTMLReader* createXmlReader(bool elementsOnly) override {
      XHTMLReader* xml = BookReader::createXmlReader(elementsOnly);
      xml->setMaxDocumentBytes(4 << 20);
      return xml;
    }
  };
  std::string body;
  while (body.size() < (size_t{5} << 20)) body += "<p>Words of a chapter too large to read.</p>";
  const std::string path = write("OEBPS/Text/big.xhtml", page(body));
  QVLogCapture capture;
  SmallLimit reader(sheet_);
  ASSERT_EQ(reader.readFile(path, false, false), -1);
  EXPECT_EQ(reader.pageCount(), 1);
  EXPECT_EQ(elementText(reader.elements(), 0, 99), "本章文件超过 4 MB，内容过大，无法显示。");
  ASSERT_NE(reader.rootLabel(), nullptr);
  EXPECT_NE(reader.rootLabel()->style(), nullptr);
  EXPECT_TRUE(capture.contains("a notice is shown"));

  SmallLimit indexes(sheet_);
  EXPECT_EQ(indexes.readFile(path, true, false), -4);
}

// A long file's first pages come from its opening alone when that holds
// the elements asked for, and from the whole file otherwise; either way they
// are the whole file's own pages, line for line.
TEST_F(BookReaderTest, TheFirstPagesOfALongFileAreTheWholeFilesWhateverItsOpeningHolds) {
  constexpr size_t kElements = 8192;  // 128 KB of the file read first
  auto prose = [](int from, int count, const std::string& words) {
    std::string body;
    for (int k = from; k < from + count; ++k) body += "<p class=\"note\">" + std::to_string(k) + " " + words + "</p>";
    return body;
  };
  const std::string latin = "Words of a chapter long enough to run over several lines of the page.";
  const std::string cjk = "\u6211\u7231\u5317\u4eac\u5929\u5b89\u95e8\uff0c\u592a\u9633\u5347"
                          "\u3002\u8bfb\u4e66\u4e4b\u4e50\u4e50\u65e0\u7a77 &amp; \u8fd8\u6709";
  std::string styleHead = "<style>";
  while (styleHead.size() < 300000) styleHead += "/* a sheet of the book's own, long before its text */\n";
  styleHead += "</style>";
  struct Case {
    const char* name;
    std::string document;
    bool fromOpening;  // whether the opening alone does
  };
  const Case cases[] = {
      {"prose", page(prose(0, 5000, latin)), true},
      {"Chinese, cut anywhere in a character", page(prose(0, 5000, cjk)), true},
      {"an opening of style alone",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>" +
           styleHead + "</head><body>" + prose(0, 3000, latin) + "</body></html>",
       false},
      {"markup heavier than the opening's room",
       page([] {
         std::string body;
         for (int k = 0; k < 9000; ++k)
           body += "<p class=\"note\"><span class=\"x\" id=\"s" + std::to_string(k) +
                   "\"><em><b>a</b></em></span></p>";
         return body;
       }()),
       false},
      {"a fault in the opening", page("<p>broken <b>bold</p>" + prose(0, 3000, latin)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("OEBPS/Text/long.xhtml", c.document);
    BookReader whole(sheet_);
    ASSERT_EQ(whole.readFile(path, false, false), -1);
    BookReader leading(sheet_);
    ASSERT_EQ(leading.readLeading(path, kElements, 2), BookReader::LeadingRead::kLeading);
    const size_t read = leading.xmlReader()->lastDocumentBytes();
    if (c.fromOpening) {
      EXPECT_LT(read, c.document.size() / 2);
    } else {
      EXPECT_EQ(read, c.document.size());
    }
    ASSERT_EQ(leading.pages().size(), 3u);
    for (size_t p = 0; p < 3; ++p) {
      const auto& mine = leading.pages()[p]->lines();
      const auto& theirs = whole.pages()[p]->lines();
      ASSERT_EQ(mine.size(), theirs.size()) << "page " << p;
      for (size_t n = 0; n < mine.size(); ++n) {
        EXPECT_EQ(mine[n]->startIndex(), theirs[n]->startIndex()) << "page " << p << " line " << n;
        EXPECT_EQ(mine[n]->endIndex(), theirs[n]->endIndex()) << "page " << p << " line " << n;
      }
    }
  }
}

TEST_F(BookReaderTest, CutOffFileIsClosedAndStyled) {
  QVLogCapture capture;
  const std::string whole = page("<div><p>Hello <span class=\"x\">wor</span>ld</p></div>");
  for (const char* cut : {"Hello <span", "wor</span>ld", "wor</span>ld</p>"}) {
    const std::string prefix =
        whole.substr(0, whole.find(cut) + std::string(cut).size());
    auto reader = read(prefix);
    EXPECT_EQ(status_, -1) << cut;
    ASSERT_EQ(reader->labelStack().size(), 1u) << cut;
    const BaseLabel* body = reader->rootLabel();
    EXPECT_NE(body->style(), nullptr) << cut;
    EXPECT_EQ(reader->rootStyle(), body->style());
    const BaseLabel* div = child(body, 0);
    ASSERT_NE(div->style(), nullptr);
    EXPECT_EQ(div->endIndex(), static_cast<int32_t>(reader->elements().size()) - 1);
    EXPECT_GT(reader->pageCount(), 0) << cut;
    EXPECT_EQ(elementText(reader->elements(), 0, 99), std::string(cut) == "Hello <span" ? "Hello" :
              "Hello world") << cut;
  }
  EXPECT_TRUE(capture.contains("still open"));
}

TEST_F(BookReaderTest, DeepNestingIsFlattened) {
  const int depth = 10000;
  std::string body;
  body.reserve(static_cast<size_t>(depth) * 40);
  for (int i = 0; i < depth; ++i) body += (i % 2) ? "<div>" : "<span><a href=\"#x\">";
  body += "deep<img src=\"p.png\" width=\"2\" height=\"2\"/>";
  for (int i = depth - 1; i >= 0; --i) body += (i % 2) ? "</div>" : "</a></span>";
  body += "<p>after</p>";
  QVLogCapture capture;
  auto reader = read(page(body));
  EXPECT_EQ(status_, -1);
  EXPECT_TRUE(capture.contains("flattened"));
  EXPECT_EQ(elementText(reader->elements(), 0, 99), "deep[img]after");
  // The tree stops at the cap and the walk over it is iterative.
  size_t maxDepth = 0;
  std::vector<std::pair<const BaseLabel*, size_t>> stack = {{reader->rootLabel(), 1}};
  while (!stack.empty()) {
    const auto [label, level] = stack.back();
    stack.pop_back();
    maxDepth = std::max(maxDepth, level);
    for (const BaseLabel* c : label->children()) stack.emplace_back(c, level + 1);
  }
  EXPECT_LE(maxDepth, BookReader::kMaxLabelDepth + 1);
  EXPECT_GE(maxDepth, BookReader::kMaxLabelDepth - 1);
  const BaseLabel* last = child(reader->rootLabel(), reader->rootLabel()->childCount() - 1);
  EXPECT_EQ(last->kind(), LabelKindP);
  EXPECT_EQ(elementText(reader->elements(), last->startIndex(), last->endIndex()), "after");
  for (const ALabel* link : reader->links()) EXPECT_EQ(link->kind(), LabelKindA);
  std::string dump;
  dumpLabelTree(reader->rootLabel(), reader->elements(), LabelDumpOptions(), dump);
  EXPECT_NE(dump.find("\"deep\""), std::string::npos);
}

// A reader whose parts hold `part` elements, so that a small file has many,
// counting the XML readers it makes (one per pass over the file).
class SmallPartReader : public BookReader {
 public:
  SmallPartReader(const std::string& sheet, size_t part) : BookReader(sheet), part_(part) {}
  XHTMLReader* createXmlReader(bool elementsOnly) override {
    ++passes;
    return BookReader::createXmlReader(elementsOnly);
  }
  int passes = 0;

 protected:
  size_t partElements() const override { return part_; }

 private:
  size_t part_;
};

// What an element is to layout: its unit (or a picture), spacing, whether it
// starts a line, and the key strings of its labels up to the root.
std::string elementRecord(const BookReader& reader, size_t index, bool spacing = true) {
  const BaseElement* e = const_cast<BookReader&>(reader).elements()[index];
  if (e == nullptr) return "(none)";
  std::string out;
  if (e->kind() == ElementKindText) {
    out = "u" + std::to_string(static_cast<const TextElement*>(e)->character());
  } else {
    out = "img";
  }
  if (spacing) out += " s" + std::to_string(e->spacing());
  if (reader.startsNewLine(static_cast<int32_t>(index))) out += " br";
  for (const BaseLabel* label = e->label(); label != nullptr; label = label->parent()) {
    out += " <" + labelKeyString(*label) + "#" + label->elementId() + ">";
  }
  return out;
}

// The first and last element of each page (-1 for a page without lines).
std::vector<std::pair<int32_t, int32_t>> pageRanges(BookReader& reader) {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (const BasePage* page : reader.pages()) {
    if (page->lines().empty()) {
      ranges.emplace_back(-1, -1);
    } else {
      ranges.emplace_back(page->lines().front()->startIndex(), page->lines().back()->endIndex());
    }
  }
  return ranges;
}

// A file of many parts is counted in one pass over it, and every part, read
// again alone to be drawn, holds what the whole file's read holds at the same
// indexes (characters, spacing, line starts, labels) and lays out into the
// pages counted. The parts end anywhere: inside runs, links, spans, nested
// lists, next to pictures, line breaks and empty elements.
TEST_F(BookReaderTest, PartsCountedInOnePassMatchTheWholeFileAndTheirDrawing) {
  write("OEBPS/Images/p.png", "");
  std::string body = "<div class=\"x\" id=\"all\">";
  for (int k = 0; k < 60; ++k) {
    const std::string n = std::to_string(k);
    body += "<h2 id=\"h" + n + "\">Part " + n + "</h2>";
    body += "<p class=\"note\">Some <span class=\"x\">spanned " + n + "</span> <em>words</em>" +
            " and <a id=\"a" + n + "\" href=\"c2.xhtml#t" + n + "\">a link that runs on " +
            "for a while</a>,<br/>then   more\n  text.</p>";
    body += "<ul><li>one<ul><li>two <img src=\"../Images/p.png\" width=\"3\" height=\"4\"/>" +
            std::string("deep</li></ul></li><li id=\"li") + n + "\">\u4e2d\u6587\n\u6587\u5b57</li></ul>";
    body += "<p></p><p> <span>lead</span> trail </p>";
  }
  body += "</div><p id=\"end\">The end.</p>";
  path_ = write("OEBPS/Text/c1.xhtml", page(body));

  BookReader whole(sheet_);
  ASSERT_EQ(whole.readFile(path_, false, false), -1);
  ASSERT_EQ(whole.partCount(), 1u);
  const size_t total = whole.elements().size();
  ASSERT_GT(total, 3000u);
  std::vector<Reader::Anchor> wholeAnchors;
  whole.collectAnchors(wholeAnchors);

  for (size_t part : {97u, 250u, 1024u}) {
    SCOPED_TRACE(part);
    QVLogCapture capture;
    SmallPartReader reader(sheet_, part);
    ASSERT_EQ(reader.readFile(path_, false, true), -1);
    EXPECT_EQ(reader.partCount(), (total + part - 1) / part);
    EXPECT_EQ(reader.passes, 1);
    const std::vector<std::pair<int32_t, int32_t>> counted = pageRanges(reader);
    ASSERT_FALSE(counted.empty());
    EXPECT_EQ(counted.front().first, 0);
    EXPECT_EQ(counted.back().second, static_cast<int32_t>(total) - 1);

    // Each anchor of the whole file is found first where it begins there.
    ASSERT_NE(reader.partAnchors(), nullptr);
    for (const Reader::Anchor& anchor : wholeAnchors) {
      const auto found = std::find_if(
          reader.partAnchors()->begin(), reader.partAnchors()->end(),
          [&](const Reader::Anchor& a) { return a.name == anchor.name; });
      ASSERT_NE(found, reader.partAnchors()->end()) << anchor.name;
      EXPECT_EQ(found->first, anchor.first) << anchor.name;
    }

    size_t checked = 0;
    for (size_t page = 0; page < counted.size(); ++page) {
      ASSERT_TRUE(reader.showPage(static_cast<int32_t>(page))) << page;
      const std::vector<std::pair<int32_t, int32_t>> drawn = pageRanges(reader);
      ASSERT_EQ(drawn[page], counted[page]) << "page " << page;
      const ElementList& held = reader.elements();
      if (held.firstHeld() < checked) continue;  // this part was compared
      // Blanks that begin or end a part begin its first page or end its
      // last: they take no room there, whatever is around them in the file,
      // and the last element shown takes no word space after it.
      size_t leading = held.firstHeld();
      size_t trailing = held.size();
      auto blank = [&](size_t k) {
        const BaseElement* e = held[k];
        return e != nullptr && e->kind() == ElementKindText &&
               static_cast<const TextElement*>(e)->character() == 0x20;
      };
      while (trailing > held.firstHeld() && blank(trailing - 1)) --trailing;
      if (trailing > held.firstHeld()) --trailing;
      while (leading < trailing && blank(leading)) ++leading;
      for (size_t k = held.firstHeld(); k < held.size(); ++k) {
        const bool spacing = k >= leading && k < trailing;
        ASSERT_EQ(elementRecord(reader, k, spacing), elementRecord(whole, k, spacing))
            << "element " << k;
      }
      checked = held.size();
    }
    EXPECT_EQ(checked, total);
    EXPECT_FALSE(capture.contains("counted")) << "a part drew other pages than it counted";
  }
}

// The text of one entry of a ZIP book, read through the engine's own stream.
std::string entryText(const std::string& path) {
  qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
  std::string out;
  if (stream.isNull() || !stream->open()) return out;
  char buffer[4096];
  for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  stream->close();
  return out;
}

// Counts what the XHTML source declares in its body, with a scan of its own:
// known element start tags by name, and pictures with a "src" (any: one that
// leads nowhere still has its picture label).
std::map<std::string, int> declaredElements(const std::string& xhtml) {
  std::map<std::string, int> counts;
  const size_t bodyStart = xhtml.find("<body");
  if (bodyStart == std::string::npos) return counts;
  static const std::regex tag(
      "<(body|h[1-6]|ul|ol|li|p|div|a|span|table|tr|th|td)([\\s>/])|<img[^>]*\\ssrc=");
  const std::string body = xhtml.substr(bodyStart);
  for (auto it = std::sregex_iterator(body.begin(), body.end(), tag); it != std::sregex_iterator();
       ++it) {
    counts[(*it)[1].matched ? (*it)[1].str() : std::string("img")]++;
  }
  return counts;
}

std::map<std::string, int> labelCounts(const BaseLabel* root) {
  std::map<std::string, int> counts;
  std::vector<const BaseLabel*> stack = {root};
  while (!stack.empty()) {
    const BaseLabel* label = stack.back();
    stack.pop_back();
    if (label->kind() != LabelKindText) counts[labelKindName(label->kind())]++;
    for (const BaseLabel* c : label->children()) stack.push_back(c);
  }
  return counts;
}

// Every spine file of a book gives one label per element the XHTML holds,
// every a element a link, and every label a style.
void expectTreesMatchSources(const std::string& bookPath, size_t minimumFiles,
                             int* brokenFiles) {
  CEpubBook book;
  ASSERT_EQ(book.open(bookPath.c_str()), 1) << bookPath;
  ASSERT_GE(book.spine().size(), minimumFiles);
  for (const std::string& file : book.spine()) {
    BookReader reader(book.cssPath());
    ASSERT_EQ(reader.readFile(file, false, true), -1) << file;
    const std::map<std::string, int> expected = declaredElements(entryText(file));
    ASSERT_NE(reader.rootLabel(), nullptr) << file;
    if (!reader.xmlReader()->stoppedAtFault()) {
      EXPECT_EQ(labelCounts(reader.rootLabel()), expected) << file;
      const auto found = expected.find("a");
      EXPECT_EQ(reader.links().size(),
                found == expected.end() ? 0u : static_cast<size_t>(found->second))
          << file;
    } else {
      // XML broken past mending: what came before the fault stands, closed
      // and styled below.
      ++*brokenFiles;
      for (const auto& [name, count] : labelCounts(reader.rootLabel())) {
        EXPECT_LE(count, expected.count(name) ? expected.at(name) : 0) << file << " " << name;
      }
    }
    std::vector<const BaseLabel*> stack = {reader.rootLabel()};
    while (!stack.empty()) {
      const BaseLabel* label = stack.back();
      stack.pop_back();
      if (label->kind() != LabelKindText) {
        EXPECT_NE(label->style(), nullptr) << file;
      }
      EXPECT_LE(label->startIndex(), label->endIndex() + 1) << file;
      for (const BaseLabel* c : label->children()) stack.push_back(c);
    }
    EXPECT_FALSE(reader.elements().empty()) << file;
  }
}

TEST(BookReaderBooksTest, PandocChaptersMatchTheirSource) {
  Application::instance();
  int broken = 0;
  expectTreesMatchSources(std::string(QV_TESTDATA) + "/pandoc-labels.epub", 3, &broken);
  expectTreesMatchSources(std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub", 5, &broken);
  EXPECT_EQ(broken, 0);
}

TEST(BookReaderBooksTest, DebianManualChaptersMatchTheirSource) {
  const std::string manual = "/usr/share/doc/live-manual/epub/live-manual.en.epub";
  if (!std::filesystem::exists(manual)) {
    GTEST_SKIP() << "live-manual-epub is not installed";
  }
  Application::instance();
  int broken = 0;
  expectTreesMatchSources(manual, 40, &broken);
  // Its metadata page holds an e-mail address in angle brackets: read past.
  EXPECT_EQ(broken, 0);
}

// The whole dump of a pandoc chapter, against the expected text beside it.
// QV_REBASELINE=1 rewrites the expectation; review the diff before keeping it.
TEST(BookReaderBooksTest, PandocChapterDump) {
  Application* application = Application::instance();
  // The dump was made with the fixed metrics, which size no picture.
  struct FixedMeasureGuard {
    FixedReaderMeasure fixed;
    IReaderMeasure* previous = setReaderMeasure(&fixed);
    ~FixedMeasureGuard() { setReaderMeasure(previous); }
  } measureGuard;
  const std::string bookPath = std::string(QV_TESTDATA) + "/pandoc-labels.epub";
  CEpubBook book;
  ASSERT_EQ(book.open(bookPath.c_str()), 1);
  PageStyle& style = *application->pageStyle();
  ASSERT_EQ(style.pageWidth(), 480);  // the dump is made at the default geometry
  ASSERT_EQ(style.charsPerLine(), 15);
  BookReader reader(book.cssPath());
  ASSERT_EQ(reader.readFile(bookPath + ":EPUB/text/ch001.xhtml", false, false), -1);
  LabelDumpOptions options;
  options.reference = style.contentWidth();
  std::string dump;
  dumpLabelTree(reader.rootLabel(), reader.elements(), options, dump);
  dumpElementSummary(reader.elements(), dump);
  dumpLinks(reader.links(), dump);
  for (size_t at; (at = dump.find(bookPath + ":")) != std::string::npos;) {
    dump.erase(at, bookPath.size() + 1);
  }
  const std::string expectedPath = std::string(QV_TESTDATA) + "/pandoc-labels.ch001.dump";
  const char* rebaseline = std::getenv("QV_REBASELINE");
  if (rebaseline != nullptr && std::string(rebaseline) == "1") {
    std::ofstream(expectedPath, std::ios::binary) << dump;
  }
  std::ifstream in(expectedPath, std::ios::binary);
  ASSERT_TRUE(in.good()) << expectedPath;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(dump, expected.str());
}

}  // namespace
