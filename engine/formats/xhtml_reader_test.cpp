// What the XHTML reader makes of text, tags and pictures: runs, trimming,
// transparent tags, head and style elements, picture paths and sizes, and
// the element list made without labels.
#include "engine/formats/xhtml_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "engine/base/qv_shared_ptr.h"
#include "engine/base/text_utils.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"
#include "engine/document/label_dumper.h"
#include "engine/document/reader_layout.h"
#include "engine/formats/book_reader.h"
#include "engine/interface/application.h"
#include "engine/interface/interface_impl.h"

namespace {

// Answers a fixed size for every picture and counts the questions.
class CountingMeasure : public FixedReaderMeasure {
 public:
  int imageSize(const std::string& path, int32_t* width, int32_t* height) override {
    ++calls;
    lastPath = path;
    *width = 33;
    *height = 44;
    return 1;
  }
  int calls = 0;
  std::string lastPath;
};

class XhtmlReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::instance();
    char pattern[] = "/tmp/qv-xhtml-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // An unpacked book: references may climb to its top folder.
    write("META-INF/container.xml", "<container/>");
    previousMeasure_ = setReaderMeasure(&measure_);
  }
  void TearDown() override {
    setReaderMeasure(previousMeasure_);
    std::filesystem::remove_all(dir_);
  }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string page(const std::string& body, const std::string& head = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Title</title>" + head +
           "</head><body>" + body + "</body></html>";
  }

  std::unique_ptr<BookReader> read(const std::string& document, bool elementsOnly = false,
                                   const std::string& name = "OEBPS/Text/c1.xhtml") {
    auto reader = std::make_unique<BookReader>("");
    status_ = reader->readFile(write(name, document), elementsOnly, false);
    return reader;
  }

  static std::string text(BookReader& reader) {
    return elementText(reader.elements(), 0, static_cast<int32_t>(reader.elements().size()) - 1);
  }

  std::string dir_;
  int32_t status_ = 0;
  CountingMeasure measure_;
  IReaderMeasure* previousMeasure_ = nullptr;
};

// Hands the interface one reader, to ask it for the text a page shows.
class OneReaderSource : public IReaderSource {
 public:
  explicit OneReaderSource(qv_shared_ptr<Reader> reader) : reader_(std::move(reader)) {}
  qv_shared_ptr<Reader> reader(const CEBookParams&) override { return reader_; }
  bool hasReader(const CEBookParams&) override { return true; }
  int32_t cachedAnchorPage(const CEBookParams&, const std::string&) override { return -1; }

 private:
  qv_shared_ptr<Reader> reader_;
};

// Element indexes are stored and exchanged with other devices, so the count
// is fixed: one element per UTF-16 unit of a trimmed run but LF and CR. What
// the page shows of the white space is decided apart from it.
TEST_F(XhtmlReaderTest, ElementsCountEveryUnitWhileThePageShowsOneSpace) {
  struct Case {
    std::string document;  // a whole document, or a body for page()
    size_t count;
    const char* elements;  // the elements' characters, pictures as [img]
    const char* shown;     // the text the page reports
  };
  const std::string cjk = "\xE4\xB8\xAD";    // 中
  const std::string cjk2 = "\xE6\x96\x87";   // 文
  const std::string ideographicSpace = "\xE3\x80\x80";
  const Case cases[] = {
      // A source line break joins its lines; the page shows a word space,
      // except between Chinese characters.
      {"<p>one\ntwo</p>", 6, "onetwo", "one two"},
      {"<p>one\r\ntwo</p>", 6, "onetwo", "one two"},
      {"<p>" + cjk + "\n    " + cjk2 + "</p>", 6, "\xE4\xB8\xAD    \xE6\x96\x87",
       "\xE4\xB8\xAD\xE6\x96\x87"},
      {"<p>" + cjk + "\nA</p>", 2, "\xE4\xB8\xAD" "A", "\xE4\xB8\xAD A"},
      // Every blank inside a run is an element; the page shows one.
      {"<p>a  b</p>", 4, "a  b", "a b"},
      {"<p>one\r\n  two\t three</p>", 15, "one  two\t three", "one two three"},
      {"<p>a\tb</p>", 3, "a\tb", "a b"},
      // Trimming: blanks at a run's ends go unless the tag there is a span.
      {"<p> Hello </p>", 5, "Hello", "Hello"},
      {"<p>\t\n x y \t\n</p>", 3, "x y", "x y"},
      {"<p>" + ideographicSpace + cjk + ideographicSpace + "</p>", 1, "\xE4\xB8\xAD",
       "\xE4\xB8\xAD"},
      {"<p>Hello<span> world</span></p>", 11, "Hello world", "Hello world"},
      {"<p><span>a </span> b</p>", 4, "a  b", "a b"},
      {"<p><span> a </span></p>", 3, " a ", "a"},
      {"<div> <p> x </p> </div>", 1, "x", "x"},
      {"<p>   </p><p>x</p>", 1, "x", "x"},
      // Links and pictures trim like blocks; the blank they took shows.
      {"<p>with a <a href=\"#n\">link</a> and</p>", 13, "with alinkand", "with a link and"},
      {"<p>" + cjk + " <a href=\"#n\">" + cjk2 + "</a></p>", 2, "\xE4\xB8\xAD\xE6\x96\x87",
       "\xE4\xB8\xAD \xE6\x96\x87"},
      {"<p>a <img src=\"p.png\" width=\"1\" height=\"1\"/> b</p>", 3, "a[img]b", "a b"},
      {"<p>x</p><p><a name=\"x\"/>\n  <a name=\"y\"/>Title <img src=\"p.png\" width=\"1\" "
       "height=\"1\"/></p>",
       7, "xTitle[img]", "xTitle "},
      // Unknown tags never end a run, but like every tag they decide whether
      // the run's leading blanks stay: only when the last tag before the
      // known one that cuts the run is a span. What they drop shows as a
      // soft space all the same.
      {"<p>a<em> b<b>\n c</b> </em>d</p>", 7, "a b c d", "a b c d"},
      {"<p><span>a</span> <em><i>b</i></em></p>", 2, "ab", "a b"},
      {"<p><em><span>debian/</span></em> Directory</p>", 16, "debian/Directory",
       "debian/ Directory"},
      {"<p><span id=\"a\"></span> b <code>c</code></p>", 3, "b c", "b c"},
      {"<p><span>a</span> b <code>c</code><span>d</span></p>", 5, "ab cd", "a b cd"},
      {"<p><span>a</span> b</p>", 3, "a b", "a b"},
      {"<p>x</p><p><span>a</span> <br/>b</p>", 3, "xab", "xa\nb"},
      // Every picture with a "src" has its element, even one that shows
      // nothing (no source, or one outside the book).
      {"<p>x<img src=\"\"/>y <img src=\"../../../../../../etc/passwd\"/> z</p>", 5,
       "x[img]y[img]z", "xy z"},
      {"<p>a &amp; b&nbsp;</p>", 6, "a & b\xC2\xA0", "a & b\xC2\xA0"},
      // A br is no element; blanks after it show nothing.
      {"<p>a<br/>\n  b</p>", 4, "a  b", "a\nb"},
      // Only body text counts: not the head's, not what follows the body.
      {"<html><head><title>Head text</title></head><body><p>in</p></body>after<p>late</p></html>",
       2, "in", "in"},
  };
  for (const Case& c : cases) {
    const std::string document =
        c.document.rfind("<html", 0) == 0 ? c.document : page(c.document);
    auto* reader = new BookReader("");
    qv_shared_ptr<Reader> shared(reader);
    ASSERT_EQ(reader->readFile(write("OEBPS/Text/c1.xhtml", document), false, false), -1);
    EXPECT_EQ(reader->elements().size(), c.count) << c.document;
    EXPECT_EQ(text(*reader), c.elements) << c.document;
    // A read for indexes alone counts the same.
    EXPECT_EQ(read(document, true)->elements().size(), c.count) << c.document;

    OneReaderSource source(shared);
    CInterfaceImpl impl(CEBookParams("c1.xhtml", EBookTypeEpub), &source);
    DynamicArray<unsigned short> shown;
    ASSERT_EQ(impl.textForIndexes(0, static_cast<int32_t>(c.count) - 1, &shown), 1);
    EXPECT_EQ(utf16ToUtf8(shown.data, shown.length), c.shown) << c.document;
  }
}

TEST_F(XhtmlReaderTest, TransparentElementsStayInsideOneRun) {
  auto reader = read(page("<p>a<em>b</em>c</p>"));
  ASSERT_EQ(reader->elements().size(), 3u);
  const BaseLabel* body = reader->rootLabel();
  ASSERT_EQ(body->childCount(), 1);
  const BaseLabel* p = body->children()[0];
  EXPECT_EQ(p->kind(), LabelKindP);
  ASSERT_EQ(p->childCount(), 1);
  const BaseLabel* run = p->children()[0];
  EXPECT_EQ(run->kind(), LabelKindText);
  EXPECT_EQ(run->startIndex(), 0);
  EXPECT_EQ(run->endIndex(), 2);
  for (BaseElement* element : reader->elements()) {
    EXPECT_EQ(element->label(), p);
  }
}

TEST_F(XhtmlReaderTest, OnlyBodyTextMakesElements) {
  auto titled = read(page("<p>x</p>") + "");
  EXPECT_EQ(text(*titled), "x");  // the title in head made nothing

  auto after = read(
      "<html><head/><body><p>in</p></body>after<p>late</p></html>");
  EXPECT_EQ(text(*after), "in");

  // The body action runs for BODY, but only "body" as written opens the body.
  auto upper = read("<html><head/><BODY><p>hidden</p></BODY></html>");
  EXPECT_EQ(upper->elements().size(), 0u);
  ASSERT_NE(upper->rootLabel(), nullptr);
  EXPECT_EQ(upper->rootLabel()->kind(), LabelKindBody);
}

TEST_F(XhtmlReaderTest, StyleElementsInHeadExtendTheSheet) {
  auto reader = read(page("<p class=\"x\">a</p><style>p{margin-left:9px}</style>",
                          "<style>p.x { margin-left: 10px }</style>"));
  const BaseLabel* p = reader->rootLabel()->children()[0];
  ASSERT_NE(p->style(), nullptr);
  EXPECT_DOUBLE_EQ(p->style()->marginPixels(CSS_SIDE_LEFT, 0), 10.0);
  // A style element in the body is text.
  EXPECT_EQ(text(*reader), "ap{margin-left:9px}");
}

TEST_F(XhtmlReaderTest, PicturesWithDeclaredSizeAreNotMeasured) {
  auto reader = read(page("<p><img src=\"a.jpg\" width=\"10\" height=\"20\" alt=\"dot\"/></p>"));
  EXPECT_EQ(measure_.calls, 0);
  ASSERT_EQ(reader->elements().size(), 1u);
  auto* image = static_cast<ImageElement*>(reader->elements()[0]);
  ASSERT_EQ(image->kind(), ElementKindImage);
  EXPECT_EQ(image->naturalWidth(), 10);
  EXPECT_EQ(image->naturalHeight(), 20);
  EXPECT_EQ(image->src(), dir_ + "/OEBPS/Text/a.jpg");

  // The image label covers the element, and its end gave it a text label.
  const BaseLabel* p = reader->rootLabel()->children()[0];
  ASSERT_EQ(p->childCount(), 1);
  const BaseLabel* label = p->children()[0];
  ASSERT_EQ(label->kind(), LabelKindImage);
  EXPECT_EQ(image->label(), label);
  EXPECT_EQ(static_cast<const ImageLabel*>(label)->altText(), "dot");
  EXPECT_EQ(label->startIndex(), 0);
  EXPECT_EQ(label->endIndex(), 0);
  ASSERT_EQ(label->childCount(), 1);
  EXPECT_EQ(label->children()[0]->kind(), LabelKindText);
  EXPECT_NE(label->style(), nullptr);
}

TEST_F(XhtmlReaderTest, PictureSizes) {
  struct Case {
    const char* attributes;
    int32_t width;
    int32_t height;
    int calls;
  };
  const Case cases[] = {
      {"width=\"10\"", 33, 44, 1},
      {"", 33, 44, 1},
      {"width=\"12px\" height=\"7\"", 12, 7, 0},
      {"width=\"-5\" height=\"x\"", 0, 0, 0},
      {"width=\"99999999999\" height=\"3\"", XHTMLReader::kMaxDeclaredPictureSize, 3, 0},
  };
  for (const Case& c : cases) {
    measure_.calls = 0;
    auto reader = read(page(std::string("<p><img src=\"../Images/b.png\" ") + c.attributes + "/></p>"));
    ASSERT_EQ(reader->elements().size(), 1u) << c.attributes;
    auto* image = static_cast<ImageElement*>(reader->elements()[0]);
    EXPECT_EQ(image->naturalWidth(), c.width) << c.attributes;
    EXPECT_EQ(image->naturalHeight(), c.height) << c.attributes;
    EXPECT_EQ(measure_.calls, c.calls) << c.attributes;
    EXPECT_EQ(image->src(), dir_ + "/OEBPS/Images/b.png");
  }
  EXPECT_EQ(measure_.lastPath, dir_ + "/OEBPS/Images/b.png");
}

// A picture counts wherever its source leads, since every reader of the book
// counts it; but nothing outside the book is measured, loaded or drawn.
TEST_F(XhtmlReaderTest, PicturesWithoutUsableSourceKeepTheirPlaceAndLoadNothing) {
  QVLogCapture capture;
  // Inside a zipped book the archive is the root; loose files keep to their
  // folder. Neither may be left.
  // A loose file (no book around it) keeps to its own folder.
  auto loose = std::make_unique<BookReader>("");
  const std::string outside = "/tmp/" + std::string(std::filesystem::path(dir_).filename()) +
                              "-loose/Text/c.xhtml";
  std::filesystem::create_directories(std::filesystem::path(outside).parent_path());
  std::ofstream(outside) << page("<p>x<img src=\"../b.png\"/><img src=\"c.png\"/>y</p>");
  loose->readFile(outside, false, false);
  std::filesystem::remove_all(std::filesystem::path(outside).parent_path().parent_path());
  ASSERT_EQ(loose->elements().size(), 4u);
  EXPECT_EQ(static_cast<ImageElement*>(loose->elements()[1])->src(), "");
  EXPECT_EQ(static_cast<ImageElement*>(loose->elements()[2])->src(),
            std::filesystem::path(outside).parent_path().string() + "/c.png");

  struct Case {
    const char* body;
    const char* elements;
    int32_t width;  // of the picture, when there is one
    int32_t height;
  };
  const Case cases[] = {
      {"<p>x<img alt=\"no source\"/>y</p>", "xy", 0, 0},
      {"<p>x<img src=\"\"/>y</p>", "x[img]y", 0, 0},
      {"<p>x<img src=\"../../../../../../etc/passwd\"/>y</p>", "x[img]y", 0, 0},
      {"<p>x<img src=\"/etc/hostname\" width=\"5\" height=\"6\"/>y</p>", "x[img]y", 5, 6},
      {"<p>x<img src=\"data:image/png;base64,AAAA\"/>y</p>", "x[img]y", 0, 0},
  };
  for (const Case& c : cases) {
    measure_.calls = 0;
    auto reader = read(page(c.body));
    EXPECT_EQ(text(*reader), c.elements) << c.body;
    EXPECT_EQ(measure_.calls, 0) << c.body;
    const BaseLabel* p = reader->rootLabel()->children()[0];
    EXPECT_EQ(p->kind(), LabelKindP);
    EXPECT_EQ(p->endIndex(), static_cast<int32_t>(reader->elements().size()) - 1) << c.body;
    if (reader->elements().size() != 3) continue;
    auto* image = static_cast<ImageElement*>(reader->elements()[1]);
    ASSERT_EQ(image->kind(), ElementKindImage) << c.body;
    EXPECT_EQ(image->src(), "") << c.body;
    EXPECT_EQ(image->naturalWidth(), c.width) << c.body;
    EXPECT_EQ(image->naturalHeight(), c.height) << c.body;
    // Its label was opened and closed like any picture's: y is the p's again.
    ASSERT_EQ(image->label()->kind(), LabelKindImage) << c.body;
    EXPECT_EQ(image->label()->endIndex(), 1) << c.body;
    EXPECT_EQ(reader->elements()[2]->label(), p) << c.body;
  }
  EXPECT_TRUE(capture.contains("outside the book"));
}

TEST_F(XhtmlReaderTest, PictureNamesAreTriedAsUtf8ThenGbk) {
  // "图" in UTF-8 is E5 9B BE, in GBK CD BC.
  write("OEBPS/Images/\xE5\x9B\xBE" "1.png", "x");
  write("OEBPS/Images/\xCD\xBC" "2.png", "x");
  write("OEBPS/Images/\xE5\x9B\xBE" "3.png", "x");
  write("OEBPS/Images/\xCD\xBC" "3.png", "x");
  struct Case {
    const char* src;
    std::string expected;
  };
  const std::string images = dir_ + "/OEBPS/Images/";
  const Case cases[] = {
      {"../Images/\xE5\x9B\xBE" "1.png", images + "\xE5\x9B\xBE" "1.png"},
      {"../Images/\xE5\x9B\xBE" "2.png", images + "\xCD\xBC" "2.png"},
      {"../Images/\xE5\x9B\xBE" "3.png", images + "\xE5\x9B\xBE" "3.png"},  // UTF-8 wins
      {"../Images/%E5%9B%BE1.png", images + "\xE5\x9B\xBE" "1.png"},
      {"../Images/\xE5\x9B\xBE" "4.png", images + "\xE5\x9B\xBE" "4.png"},  // neither: as written
  };
  for (const Case& c : cases) {
    auto reader = read(page(std::string("<p><img src=\"") + c.src + "\"/></p>"));
    ASSERT_EQ(reader->elements().size(), 1u) << c.src;
    EXPECT_EQ(static_cast<ImageElement*>(reader->elements()[0])->src(), c.expected) << c.src;
  }
}

TEST_F(XhtmlReaderTest, ElementsOnlyReadMakesTheSameElementsWithoutLabels) {
  const std::string document =
      page("<p>ab</p><img src=\"x.png\" width=\"1\" height=\"1\"/><p><span>c </span>"
           "<img alt=\"none\"/>d<img src=\"../../../../../x\"/></p>");
  auto plain = read(document, true);
  auto full = read(document, false);
  EXPECT_TRUE(plain->labelStack().empty());
  EXPECT_TRUE(plain->links().empty());
  ASSERT_EQ(plain->elements().size(), full->elements().size());
  std::string kinds;
  for (size_t i = 0; i < plain->elements().size(); ++i) {
    const BaseElement* element = plain->elements()[i];
    if (element == nullptr) {
      kinds += '_';
      EXPECT_EQ(full->elements()[i]->kind(), ElementKindImage);
      continue;
    }
    kinds += static_cast<char>(static_cast<const TextElement*>(element)->character());
    EXPECT_EQ(element->label(), nullptr);
  }
  EXPECT_EQ(kinds, "ab_c d_");
  EXPECT_EQ(plain->pageCount(), 0);
}

// A stray control character, a bare '<', an element left open or a broken
// entity no longer costs the rest of the file: the text after it is kept,
// and everything before it keeps its index and label (indexes are stored).
TEST_F(XhtmlReaderTest, MalformedFilesKeepTheTextAfterTheFault) {
  struct Case {
    const char* name;
    std::string before;  // the body up to the fault
    std::string rest;    // the fault and what follows it
    const char* elements;
  };
  const Case cases[] = {
      {"control character", "<p><b>Author</b>: Live Systems Project",
       "\x01 Team</p><p>Metadata</p>", "Author: Live Systems Project TeamMetadata"},
      {"bare <", "<p><b>Author</b>: Live Systems Project ",
       "<debian-live@lists.debian.org></p><p class=\"norm\">License</p>",
       "Author: Live Systems Project <debian-live@lists.debian.org>License"},
      {"unclosed tag", "<div><p>one<br>two", "</p><p>three</div><p>four</p>", "onetwothreefour"},
      {"bad entity", "<p>Q", "&A &amp; AT&T &foo bar &#xZZ;</p><p>next</p>",
       "Q&A & AT&T &foo bar &#xZZ;next"},
      {"HTML attributes", "<p>x</p>", "<p class=note nowrap>y</p><p>z</p>", "xyz"},
  };
  for (const Case& c : cases) {
    const std::string whole = page(c.before + c.rest);
    auto mended = read(whole);
    EXPECT_EQ(status_, -1) << c.name;
    EXPECT_EQ(text(*mended), c.elements) << c.name;
    EXPECT_GT(mended->xmlReader()->faultsReadPast(), 0) << c.name;
    EXPECT_FALSE(mended->xmlReader()->stoppedAtFault()) << c.name;
    // The body closed where the source closes it, so every label is styled.
    ASSERT_EQ(mended->labelStack().size(), 1u) << c.name;
    EXPECT_GT(mended->pageCount(), 0) << c.name;

    // What a read that stopped at the fault made, the mended read made too.
    auto cut = read(whole.substr(0, whole.find(c.rest)), false, "OEBPS/Text/cut.xhtml");
    ASSERT_LE(cut->elements().size(), mended->elements().size()) << c.name;
    for (size_t k = 0; k < cut->elements().size(); ++k) {
      const auto* before = static_cast<const TextElement*>(cut->elements()[k]);
      const auto* after = static_cast<const TextElement*>(mended->elements()[k]);
      EXPECT_EQ(after->character(), before->character()) << c.name << " element " << k;
      EXPECT_EQ(after->label()->kind(), before->label()->kind()) << c.name << " element " << k;
      EXPECT_EQ(after->label()->startIndex(), before->label()->startIndex())
          << c.name << " element " << k;
    }
    // Reading for indexes alone mends alike.
    EXPECT_EQ(read(whole, true)->elements().size(), mended->elements().size()) << c.name;
  }
}

TEST_F(XhtmlReaderTest, TagTableIsFilledPerDocument) {
  BookReader book("");
  XHTMLReader reader(&book, false);
  EXPECT_EQ(reader.findAction("p"), nullptr);
  reader.fillTagTable();
  const char* known[] = {"p",  "body", "h1", "h2", "h3",    "h4",    "h5", "h6",  "ul",        "ol",
                         "li", "div",  "span", "table", "tr", "th", "td", "head", "style", "a", "img",
                         "label_text"};
  for (const char* tag : known) {
    EXPECT_NE(reader.findAction(tag), nullptr) << tag;
  }
  EXPECT_EQ(reader.findAction("em"), nullptr);
  EXPECT_EQ(reader.findAction("P"), nullptr);
  reader.clearTagTable();
  EXPECT_EQ(reader.findAction("p"), nullptr);
  // After a read the table is gone again.
  reader.readContentFile(write("t.xhtml", page("<p>x</p>")));
  EXPECT_EQ(reader.findAction("p"), nullptr);
}

}  // namespace
