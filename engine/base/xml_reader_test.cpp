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

namespace {

// Records every event as text: "<tag k=v>", "</tag>", and runs of character
// data joined into one "[text]" item, with the byte offset of each start tag.
class TraceReader : public XMLReader {
 public:
  using XMLReader::XMLReader;

  std::vector<std::string> events;
  std::vector<int> startOffsets;
  std::string stopAt;  // a start tag after which the reader stops
  std::map<std::string, std::string> entities;

  std::string trace() const {
    std::string out;
    for (const std::string& e : events) out += e;
    return out;
  }
  std::string text() const {
    std::string out;
    for (const std::string& e : events) {
      if (!e.empty() && e[0] == '[') out += e.substr(1, e.size() - 2);
    }
    return out;
  }

 protected:
  void onStartTag(const char* tag, const char** attributes) override {
    std::string e = std::string("<") + tag;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      e += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
    }
    events.push_back(e + ">");
    startOffsets.push_back(eventOffset());
    if (tag == stopAt) stopped = 1;
  }
  void onEndTag(const char* tag) override { events.push_back(std::string("</") + tag + ">"); }
  void onCharacterData(const char* text, int length) override {
    const std::string piece(text, static_cast<size_t>(length));
    if (!events.empty() && events.back()[0] == '[') {
      events.back().insert(events.back().size() - 1, piece);
    } else {
      events.push_back("[" + piece + "]");
    }
  }
  void fillEntityMap(std::map<std::string, std::string>& entityMap) const override {
    entityMap = entities;
  }
};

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
