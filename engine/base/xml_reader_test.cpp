#include "engine/base/xml_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/engine_records.h"
#include "engine/base/heap_bytes_test_support.h"
#include "engine/base/xml_trace_reader_test_support.h"


namespace {

using xml_testing::TraceReader;

class XmlReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_xml_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string writeGzip(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
    return path;
  }

  std::string dir_;
};

long long allocatedBytes() { return static_cast<long long>(heap_testing::liveHeapBytes()); }

// A reader outlives its read (a content file's reader is kept for drawing its
// pages): what it holds afterwards must not grow with the document, as the
// parser's own copy of a 2 MB chapter did.
TEST_F(XmlReaderTest, AReaderKeptAfterItsReadHoldsNoCopyOfTheDocument) {
  std::string document = "<html><body>";
  while (document.size() < (size_t{1} << 20)) document += "<p>a paragraph of some length</p>";
  document += "</body></html>";
  const std::string path = write("big.xhtml", document);

  class Quiet : public XMLReader {} reader;
  const long long before = allocatedBytes();
  ASSERT_EQ(reader.readXml(path), LayoutReSuccess);
  const long long held = allocatedBytes() - before;
  EXPECT_LT(held, static_cast<long long>(document.size() / 8)) << held << " bytes held after the read";
  // The reader reads again as well after letting the parser go.
  ASSERT_EQ(reader.readXml(path), LayoutReSuccess);
  EXPECT_TRUE(reader.parseError().empty()) << reader.parseError();
}

// A document in memory reaches expat piece by piece: while it is read, the
// parser's buffer holds a piece, not a second copy of the whole document.
TEST_F(XmlReaderTest, WhileReadingTheParserHoldsNoSecondCopyOfTheDocument) {
  std::string document = "<html><body>";
  while (document.size() < (size_t{1} << 20)) document += "<p>a paragraph of some length</p>";
  document += "</body></html>";
  const std::string path = write("big.xhtml", document);

  class Watching : public XMLReader {
   public:
    long long atEnd = -1;

   protected:
    void onEndTag(const char* tag) override {
      if (std::strcmp(tag, "body") == 0) atEnd = allocatedBytes();
    }
  } reader;
  const long long before = allocatedBytes();
  ASSERT_EQ(reader.readXml(path), LayoutReSuccess);
  ASSERT_GE(reader.atEnd, 0);
  // The reader's own copy of the document is the one expected.
  const long long held = reader.atEnd - before - static_cast<long long>(document.size());
  EXPECT_LT(held, static_cast<long long>(document.size() / 4)) << held << " bytes beyond the document";
}

TEST_F(XmlReaderTest, ResolvesHtmlEntitiesInContentOnly) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"&nbsp;", "\xC2\xA0"},
      {"&mdash;", "\xE2\x80\x94"},
      {"&AElig;", "\xC3\x86"},
      {"&rarr;", "\xE2\x86\x92"},
      {"&sup2;", "\xC2\xB2"},
      {"&sup;", "\xE2\x8A\x83"},
      {"&hArr;", "\xE2\x87\x94"},
      {"&dArr;", "\xE2\x87\x93"},
      {"&darr;", "\xE2\x86\x93"},
      {"&Nbsp;", "&Nbsp;"},      // names are case-sensitive
      {"&foo;", "&foo;"},        // unknown names stay as written
      {"&amp;&lt;", "&<"},       // XML's own
      {"&#x4E2D;&#20013;", "\xE4\xB8\xAD\xE4\xB8\xAD"},
      {"a&nbsp;b&copy;c", "a\xC2\xA0" "b\xC2\xA9" "c"},
  };
  for (const Case& c : cases) {
    TraceReader reader;
    const std::string path = write("e.xml", std::string("<r>") + c.source + "</r>");
    EXPECT_EQ(reader.readXml(path), LayoutReSuccess) << c.source;
    EXPECT_EQ(reader.text(), c.expected) << c.source;
    EXPECT_EQ(reader.parseError(), "") << c.source;
  }
}

// Every row of the committed table must be found by its own name, which
// catches a table that is not in the order the lookup relies on.
TEST(HtmlEntityTable, EveryRowResolvesToItsCodePoint) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/engine/base/html_entities.inc");
  ASSERT_TRUE(in.good());
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    char name[32];
    unsigned codePoint = 0;
    if (std::sscanf(line.c_str(), "{\"%31[A-Za-z0-9]\", 0x%X},", name, &codePoint) != 2) continue;
    ++rows;
    EXPECT_EQ(htmlEntityCodePoint(name, static_cast<int>(std::strlen(name))), codePoint) << name;
  }
  EXPECT_EQ(rows, 252);
  EXPECT_EQ(htmlEntityCodePoint("nbs", 3), 0u);
  EXPECT_EQ(htmlEntityCodePoint("nbspx", 5), 0u);
  EXPECT_EQ(htmlEntityCodePoint("", 0), 0u);
}

TEST_F(XmlReaderTest, UnknownEntityInAttributeIsDroppedAndParsingGoesOn) {
  TraceReader reader;
  reader.readXml(write("a.xml", "<r><a title=\"x&nbsp;y\">t</a><b/></r>"));
  EXPECT_EQ(reader.trace(), "<r><a title=xy>[t]</a><b></b></r>");
}

// A character reference expat refuses would end the document there: each
// becomes U+FFFD and the rest of the file is read, at the same byte offsets.
TEST_F(XmlReaderTest, BadCharacterReferencesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* reference;
    std::string expected;
  };
  const Case cases[] = {
      {"&#0;", fffd},
      {"&#x0;", fffd},
      {"&#xD800;", fffd},
      {"&#56320;", fffd},  // a low surrogate
      {"&#99999999999;", fffd},
      {"&#x110000;", fffd},
      {"&#xFFFE;", fffd},
      {"&#1;", fffd},
      {"&#X41;", fffd},  // XML knows only the lower-case x
      {"&#x1F600;", "\xF0\x9F\x98\x80"},  // good ones stay as they are
      {"&#9;", "\t"},
      {"&#65;", "A"},
  };
  for (const Case& c : cases) {
    const std::string head = std::string("<r><p>a") + c.reference + "b</p>";
    const std::string document = head + "<q>rest</q></r>";
    TraceReader reader;
    EXPECT_EQ(reader.readXml(write("r.xml", document)), LayoutReSuccess) << c.reference;
    EXPECT_EQ(reader.parseError(), "") << c.reference;
    EXPECT_EQ(reader.text(), "a" + c.expected + "brest") << c.reference;
    ASSERT_EQ(reader.startOffsets.size(), 3u) << c.reference;
    EXPECT_EQ(reader.startOffsets[2], static_cast<int>(head.size())) << c.reference;
  }
  // Comments and CDATA keep their text as written; an attribute loses only
  // the bad reference.
  TraceReader reader;
  reader.readXml(write("m.xml",
                       "<r><!-- &#0; --><![CDATA[x&#0;y]]><a t=\"1&#0;2\">z&#0;</a>end</r>"));
  EXPECT_EQ(reader.trace(), "<r>[x&#0;y]<a t=12>[z" + fffd + "]</a>[end]</r>");
  // Every bad reference of a document is found, those after comments,
  // processing instructions, CDATA and good references too.
  TraceReader several;
  EXPECT_EQ(several.readXml(write("s.xml", "<r>&#1;<!-- &#0; -->a&amp;&#2;<?p &#0;?>"
                                           "<![CDATA[&#0;]]>b&#3;&#4;&lt;&#5;</r>")),
            LayoutReSuccess);
  EXPECT_EQ(several.parseError(), "");
  EXPECT_EQ(several.text(), fffd + "a&" + fffd + "&#0;b" + fffd + fffd + "<" + fffd);
}

TEST_F(XmlReaderTest, DeclaredEntitiesAreNeverExpandedInContent) {
  TraceReader reader;
  reader.readXml(write("d.xml",
                       "<!DOCTYPE r [<!ENTITY e \"EXPANDED\"><!ENTITY nbsp \"&#160;\">]>"
                       "<r>&e;|&nbsp;</r>"));
  EXPECT_EQ(reader.text(), "&e;|\xC2\xA0");
}

TEST_F(XmlReaderTest, EntityExpansionBombEndsQuickly) {
  std::string dtd = "<!DOCTYPE r [<!ENTITY l0 \"lollollollollollollollollollol\">";
  for (int i = 1; i <= 12; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  dtd += "]>";
  TraceReader inContent;
  EXPECT_EQ(inContent.readXml(write("b1.xml", dtd + "<r>&l12;</r>")), LayoutReSuccess);
  EXPECT_EQ(inContent.text(), "&l12;");
  TraceReader inAttribute;
  EXPECT_EQ(inAttribute.readXml(write("b2.xml", dtd + "<r a=\"&l12;\">x</r>")), LayoutReSuccess);
  EXPECT_NE(inAttribute.parseError(), "");
  EXPECT_EQ(inAttribute.trace().find("lollol"), std::string::npos);
}

TEST_F(XmlReaderTest, Iso88591DeclarationDecodesAsWindows1252) {
  struct Case {
    const char* declaration;
    const char* expected;  // for the bytes 0x93 'x' 0xE9
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", "\xE2\x80\x9Cx\xC3\xA9"},
      // Only the double-quoted lower-case spelling switches; expat then
      // decodes ISO-8859-1 itself, 0x93 being a C1 control there.
      {"<?xml version='1.0' encoding='iso-8859-1'?>", "\xC2\x93x\xC3\xA9"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\xE2\x80\x9Cx\xC3\xA9"},
  };
  for (const Case& c : cases) {
    TraceReader reader;
    reader.readXml(write("l.xml", std::string(c.declaration) + "<r>\x93x\xE9</r>"));
    EXPECT_EQ(reader.text(), c.expected) << c.declaration;
    EXPECT_EQ(reader.parseError(), "") << c.declaration;
  }
}

TEST_F(XmlReaderTest, ChineseCodePagesDecode) {
  struct Case {
    const char* declared;
    std::string bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"gb2312", "\xD6\xD0\xCE\xC4<b a=\"\xD6\xD0\"/>", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"GBK", "a\x81\x40z", "a\xE4\xB8\x82z"},
      {"GB18030", "\xD6\xD0", "\xE4\xB8\xAD"},
      {"big5", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"gbk", "\xFF", "\xEF\xBF\xBD"},  // no such byte in GBK: replaced, not fatal
  };
  for (const Case& c : cases) {
    TraceReader reader;
    reader.readXml(write("c.xml", std::string("<?xml version=\"1.0\" encoding=\"") + c.declared +
                                      "\"?><r>" + c.bytes + "</r>"));
    EXPECT_EQ(reader.text(), c.expected) << c.declared;
    EXPECT_EQ(reader.parseError(), "") << c.declared;
  }
}

TEST_F(XmlReaderTest, MalformedAndUnclosedDocumentsKeepWhatWasRead) {
  TraceReader unclosed;
  EXPECT_EQ(unclosed.readXml(write("u.xml", "<r><p>one</p><p>two")), LayoutReSuccess);
  EXPECT_EQ(unclosed.trace(), "<r><p>[one]</p><p>[two]");

  TraceReader broken;
  EXPECT_EQ(broken.readXml(write("m.xml", "<r><p>one</p><p a=>x</p></r>")), LayoutReSuccess);
  EXPECT_EQ(broken.trace(), "<r><p>[one]</p>");
  EXPECT_NE(broken.parseError().find("line 1"), std::string::npos) << broken.parseError();
}

// A reader that asks for it reads on past the faults books hold. What came
// before a fault is exactly what a reader that stops there got; after it the
// document reads as if the fault had been written properly.
TEST_F(XmlReaderTest, ReadsPastFaultsWhenAsked) {
  struct Case {
    const char* name;
    std::string source;
    const char* trace;
    int faults;
  };
  const Case cases[] = {
      {"control in text", "<r><p>foo\x01" "bar\x1B</p><p>after</p></r>",
       "<r><p>[foobar]</p><p>[after]</p></r>", 2},
      {"control in markup", "<r><p class=\"a\x01" "b\x02\">x</p><!-- \x0C --><q/></r>",
       "<r><p class=a b >[x]</p><q></q></r>", 3},
      {"control in CDATA", "<r><![CDATA[x\x01y<]]>z</r>", "<r>[xy<z]</r>", 1},
      {"bare <", "<r>a < b, x<3 and <name@host.org> stay</r>",
       "<r>[a < b, x<3 and <name@host.org> stay]</r>", 3},
      {"bad entities", "<r>Q&A, AT&T &foo bar &#xZZ; & <i>x</i></r>",
       "<r>[Q&A, AT&T &foo bar &#xZZ; & ]<i>[x]</i></r>", 5},
      {"]]> in text", "<r>a ]]> b</r>", "<r>[a ]]> b]</r>", 1},
      {"bytes that are no UTF-8", "<r>a\xFF" "b\xE4\xB8" "c</r>",
       "<r>[a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c]</r>", 2},
      // End tags close what was left open; one that closes nothing goes.
      {"unclosed tags", "<r><p>one<br>two</p><p>three<p>four</r>",
       "<r><p>[one]<br>[two]</br></p><p>[three]<p>[four]</p></p></r>", 2},
      {"stray end tag", "<r><p>a</q>b</P></r>", "<r><p>[ab]</p></r>", 2},
      {"malformed end tag", "<r><p>a</p class=\"x\">b</r>", "<r><p>[a]</p>[b]</r>", 1},
      // Start tags as HTML writes them.
      {"HTML attributes",
       "<r><td nowrap class=x a=\"1\" a=\"2\" 9z=\"n\" href=\"?a=1&b=2&amp;c\">y</td></r>",
       "<r><td nowrap=nowrap class=x a=1 href=?a=1&b=2&c>[y]</td></r>", 1},
      {"tag left open", "<r><p class=\"a\"<b>x</b></p></r>", "<r><p class=a><b>[x]</b></p></r>", 1},
      {"quote left open", "<r><p class=\"a>x</p>y</r>", "<r><p class=a>[x]</p>[y]</r>", 1},
      {"broken comment", "<r>a<!-- x -- y -->b<?pi x?>c</r>", "<r>[abc]</r>", 1},
  };
  for (const Case& c : cases) {
    TraceReader mending;
    mending.mend = true;
    const std::string path = write("f.xml", c.source);
    EXPECT_EQ(mending.readXml(path), LayoutReSuccess) << c.name;
    EXPECT_EQ(mending.trace(), c.trace) << c.name;
    EXPECT_EQ(mending.faultsReadPast(), c.faults) << c.name;
    EXPECT_FALSE(mending.stoppedAtFault()) << c.name;
    EXPECT_FALSE(mending.parseError().empty()) << c.name;

    // A reader that stops at the first fault saw the same beginning.
    TraceReader stopping;
    stopping.readXml(path);
    EXPECT_TRUE(stopping.stoppedAtFault()) << c.name;
    const std::vector<std::string>& seen = stopping.events;
    ASSERT_LE(seen.size(), mending.events.size()) << c.name;
    for (size_t k = 0; k < seen.size(); ++k) {
      if (k + 1 == seen.size() && seen[k][0] == '[') {
        // The last run of text goes on after the fault.
        EXPECT_EQ(mending.events[k].rfind(seen[k].substr(0, seen[k].size() - 1), 0), 0u) << c.name;
      } else {
        EXPECT_EQ(mending.events[k], seen[k]) << c.name << " event " << k;
      }
    }
  }
}

TEST_F(XmlReaderTest, OffsetsAfterAFaultAreThoseOfTheSource) {
  const std::string doc =
      "<?xml version=\"1.0\"?>\n<r>a\x01<a/>b < c<b k=\"v\"/><p>x<br>y</p>&T<c/><d k=v/></r>";
  TraceReader reader;
  reader.mend = true;
  reader.readXml(write("o.xml", doc));
  const std::vector<std::string> expected = {"<r>", "<a/>", "<b ", "<p>", "<br>", "<c/>", "<d "};
  ASSERT_EQ(reader.startOffsets.size(), expected.size()) << reader.trace();
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(reader.startOffsets[k], static_cast<int>(doc.find(expected[k]))) << expected[k];
  }
}

// Wherever the pieces a document is parsed in happen to end (inside a tag,
// a fault, a mend), the events, their offsets and the faults read past are
// those of the document parsed whole.
TEST_F(XmlReaderTest, PieceBoundariesChangeNothingThatIsRead) {
  const std::string body = "<r>a\x01<a/>b < c<b k=\"v\"/><p>x<br>y</p>&T<c/><d k=v/>\xE4\xB8\xAD</r>";
  TraceReader whole;
  whole.mend = true;
  whole.readXml(write("w.xml", body));
  ASSERT_FALSE(whole.startOffsets.empty());
  constexpr size_t kPiece = 64 * 1024;
  for (size_t pad = kPiece - body.size(); pad <= kPiece + 1; ++pad) {
    TraceReader reader;
    reader.mend = true;
    const std::string doc = std::string(pad, '\n') + body;
    EXPECT_EQ(reader.readXml(write("p.xml", doc)), LayoutReSuccess) << pad;
    EXPECT_EQ(reader.trace(), whole.trace()) << pad;
    EXPECT_EQ(reader.faultsReadPast(), whole.faultsReadPast()) << pad;
    ASSERT_EQ(reader.startOffsets.size(), whole.startOffsets.size()) << pad;
    for (size_t k = 0; k < whole.startOffsets.size(); ++k) {
      EXPECT_EQ(reader.startOffsets[k], whole.startOffsets[k] + static_cast<int>(pad)) << pad << " tag " << k;
    }
  }
}

// A token far longer than the pieces expat is fed in (a start tag whose
// attribute runs for megabytes, a comment as long) reaches the handlers
// whole, and so does what follows it; the pieces grow with the token, so
// its cost is linear in its length (tools/bench/xml_bench measures it).
TEST_F(XmlReaderTest, TokensLongerThanManyPiecesAreReadWhole) {
  const size_t length = size_t{4} << 20;
  const std::string value(length, 'v');
  struct Case {
    const char* name;
    std::string document;
    std::string trace;
  };
  const Case cases[] = {
      {"attribute", "<r><a k=\"" + value + "\"/><b>after</b></r>",
       "<r><a k=" + value + "></a><b>[after]</b></r>"},
      {"comment", "<r><!--" + value + "--><b>after</b></r>", "<r><b>[after]</b></r>"},
      {"text", "<r>" + value + "<b>after</b></r>", "<r>[" + value + "]<b>[after]</b></r>"},
  };
  for (const Case& c : cases) {
    for (const bool mend : {false, true}) {
      TraceReader reader;
      reader.mend = mend;
      EXPECT_EQ(reader.readXml(write("long.xml", c.document)), LayoutReSuccess) << c.name;
      EXPECT_TRUE(reader.parseError().empty()) << c.name << ": " << reader.parseError();
      EXPECT_TRUE(reader.trace() == c.trace) << c.name << (mend ? " (mending)" : "");
    }
  }
}

TEST_F(XmlReaderTest, FaultsThatCannotBeReadPastEndTheRead) {
  struct Case {
    const char* name;
    std::string source;
    const char* trace;
  };
  const Case cases[] = {
      // Nothing follows an unfinished construct, nor the root element.
      {"cut off in a tag", "<r><p>one</p><p>two <b", "<r><p>[one]</p><p>[two ]"},
      {"after the root", "<r>x</r>y<z/>", "<r>[x]</r>"},
      {"before the root", "<!DOCTYPE r [ <!ELEMENT\x01 r> ]><r>x</r>", ""},
      // A document of nothing but faults ends once enough were read past.
      {"too many faults", "<r>" + std::string(20000, '\x01') + "x</r>", "<r>"},
  };
  for (const Case& c : cases) {
    TraceReader reader;
    reader.mend = true;
    EXPECT_EQ(reader.readXml(write("f.xml", c.source)), LayoutReSuccess) << c.name;
    EXPECT_EQ(reader.trace(), c.trace) << c.name;
    EXPECT_TRUE(reader.stoppedAtFault()) << c.name;
  }
}

TEST_F(XmlReaderTest, StopFlagSilencesTheRestOfOneReadOnly) {
  TraceReader reader;
  reader.stopAt = "b";
  const std::string path = write("s.xml", "<r><a>x</a><b>y</b><c/></r>");
  EXPECT_EQ(reader.readXml(path), LayoutReSuccess);
  EXPECT_EQ(reader.trace(), "<r><a>[x]</a><b>");
  EXPECT_TRUE(reader.isStopped());
  EXPECT_EQ(reader.parseError(), "");

  reader.events.clear();
  reader.stopAt.clear();
  reader.readXml(path);
  EXPECT_EQ(reader.trace(), "<r><a>[x]</a><b>[y]</b><c></c></r>");
  EXPECT_FALSE(reader.isStopped());
}

// A reader that stops early may read the first bytes of a file alone: the
// read stands when it stopped within them (or the file ended there), and
// then it saw what a whole read shows up to its stop; a read cut short of
// the stop says so.
TEST_F(XmlReaderTest, APrefixReadStandsOnlyWhereItStoppedOrTheFileEnded) {
  const std::string filler = "<p>" + std::string(300, 'x') + "</p>";
  struct Case {
    const char* name;
    std::string document;
    size_t prefix;
    bool stands;
  };
  const std::vector<Case> cases = {
      {"stops early", "<r><a>x</a><b>y</b>" + filler + "</r>", 64, true},
      {"whole file within the prefix", "<r><a>x</a><c/></r>", 4096, true},
      {"stop beyond the prefix", "<r>" + filler + "<b>y</b></r>", 64, false},
      {"stop tag cut by the prefix", "<r><a>x</a><b>y</b>" + filler + "</r>", 13, false},
      {"no stop at all", "<r>" + filler + filler + "</r>", 128, false},
      {"a fault before the stop", "<r><a>x</q><b>y</b>" + filler + "</r>", 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("p.xml", c.document);
    TraceReader whole;
    whole.stopAt = "b";
    whole.readXml(path);
    TraceReader prefix;
    prefix.stopAt = "b";
    // Past the bytes a whole read may take: only the prefix is read.
    prefix.setMaxDocumentBytes(static_cast<int>(c.prefix));
    EXPECT_EQ(prefix.readXmlPrefix(path, c.prefix), c.stands);
    if (c.stands) {
      EXPECT_EQ(prefix.trace(), whole.trace());
    }
  }
}

TEST_F(XmlReaderTest, StreamFailuresAndSizes) {
  TraceReader reader;
  EXPECT_EQ(reader.readXml(dir_ + "/missing.xml"), LayoutReFileReadError);
  EXPECT_EQ(reader.readXml(qv_shared_ptr<ZLInputStream>()), LayoutReFileReadError);

  // A gzip stream does not know its size: the document is read all the same.
  TraceReader gz;
  EXPECT_EQ(gz.readXml(writeGzip("z.xml.gz", "<r>packed</r>")), LayoutReSuccess);
  EXPECT_EQ(gz.trace(), "<r>[packed]</r>");

  TraceReader capped;
  capped.setMaxDocumentBytes(1000);
  EXPECT_EQ(capped.readXml(writeGzip("big.xml.gz", "<r>" + std::string(5000, ' ') + "</r>")),
            LayoutReFileReadError);
  EXPECT_TRUE(capped.events.empty());
  capped.setMaxDocumentBytes(10000);
  EXPECT_EQ(capped.readXml(dir_ + "/big.xml.gz"), LayoutReSuccess);

  TraceReader empty;
  EXPECT_EQ(empty.readXml(write("empty.xml", "")), LayoutReSuccess);
  EXPECT_TRUE(empty.events.empty());
}

TEST_F(XmlReaderTest, EventOffsetsAreByteIndexesOfStartTags) {
  const std::string doc = "<?xml version=\"1.0\"?>\n<r>\xE4\xB8\xAD<a/>xx<b k=\"v\"/></r>";
  TraceReader reader;
  EXPECT_EQ(reader.eventOffset(), -1);
  reader.readXml(write("o.xml", doc));
  ASSERT_EQ(reader.startOffsets.size(), 3u);
  EXPECT_EQ(reader.startOffsets[0], static_cast<int>(doc.find("<r>")));
  EXPECT_EQ(reader.startOffsets[1], static_cast<int>(doc.find("<a/>")));
  EXPECT_EQ(reader.startOffsets[2], static_cast<int>(doc.find("<b ")));
}

TEST_F(XmlReaderTest, DeepNestingIsReadWithoutRecursion) {
  const int depth = 200000;
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<d>";
  for (int i = 0; i < depth; ++i) doc += "</d>";
  TraceReader reader;
  EXPECT_EQ(reader.readXml(write("deep.xml", doc)), LayoutReSuccess);
  EXPECT_EQ(reader.events.size(), 2u * depth);
}

TEST_F(XmlReaderTest, EntityMapReachesAttributesButNotContent) {
  TraceReader reader;
  reader.entities = {{"brand", "Quorvina"}};
  reader.readXml(write("m.xml", "<r t=\"&brand;\">&brand;</r>"));
  EXPECT_EQ(reader.trace(), "<r t=Quorvina>[&brand;]</r>");
}

TEST(XmlReaderAttributes, FindAttributeIsExactAndStopsAtAPairWithoutValue) {
  const char* attributes[] = {"href", "a.html", "id", "x", nullptr};
  EXPECT_STREQ(XMLReader::findAttribute(attributes, "href"), "a.html");
  EXPECT_STREQ(XMLReader::findAttribute(attributes, "id"), "x");
  EXPECT_EQ(XMLReader::findAttribute(attributes, "HREF"), nullptr);
  EXPECT_EQ(XMLReader::findAttribute(attributes, "missing"), nullptr);
  const char* truncated[] = {"a", "1", "b", nullptr, nullptr};
  EXPECT_EQ(XMLReader::findAttribute(truncated, "b"), nullptr);
  EXPECT_EQ(XMLReader::findAttribute(nullptr, "a"), nullptr);
}

}  // namespace
