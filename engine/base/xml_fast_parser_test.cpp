/*
 * Checks that a shortcut XML parser and expat give a reader the same events and start-tag offsets,
 * and that the shortcut is taken just when it should be. Tables of small documents are written to
 * a temporary directory, read through readOnce under different settings, and the resulting
 * Readings compared. readXml falls back to expat by itself when the shortcut gives up, so equal
 * traces alone do not show which parser ran; that is why the tests also assert the flag from
 * lastReadWasFast. One table holds documents that must stay on the shortcut, the other those that
 * must fall back, and a last test covers readers that bring declarations of their own.
 */
#include "engine/base/xml_fast_parser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/base/engine_records.h"
#include "engine/base/xml_reader.h"
#include "engine/base/xml_trace_reader_test_support.h"

// The fast parser is met through the readers that take it: each case reads
// one document twice, once fast and once through expat alone, and compares
// every event.
namespace {

using xml_testing::TraceReader;

// Gives each test a directory of its own, made before the test body and deleted with all its files
// afterwards, so file names need to be unique only within one test.
class XmlFastParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so this must be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/qv_xml_fast_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Binary mode keeps "\r\n" and NUL bytes exactly as the case spells them. The stream is a
  // temporary that closes at the end of its statement, so the bytes are on disk before the path is
  // returned. Writing to a name again replaces the earlier file, which the case loops rely on.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dir_;
};


// What one read of a document gave: its events, the offsets of its start
// tags, and whether the fast parser read it.
struct Reading {
  std::string trace;
  std::vector<int> offsets;
  // False also when the fast parser began the document and gave up, since readXml sets its flag
  // only after a complete fast read.
  bool fast = false;
};

// Uses a new reader for every read, so no events or offsets carry over from one to the next.
Reading readOnce(const std::string& path, bool fast, bool mend, const std::string& stopAt = "") {
  TraceReader reader;
  reader.fast = fast;
  reader.mend = mend;
  reader.stopAt = stopAt;
  // Holds for malformed documents too: readXml turns a parse error into success and reports
  // failure for a file it cannot open, an oversized document, a missing parser or a decode error.
  EXPECT_EQ(reader.readXml(path), LayoutReSuccess) << path;
  return Reading{reader.trace(), reader.startOffsets, reader.lastReadWasFast()};
}

// Every NCX shape the books we know write, and the corners of the subset
// the fast parser takes: each must be read fast and give expat's events.
TEST_F(XmlFastParserTest, FastParserGivesExpatsEvents) {
  // Comes to more than 300 KB, so on the expat side it is fed in several 64 KB pieces and tokens
  // can be split between them, while the fast parser gets the whole document at once.
  std::string large = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ncx><navMap>\r\n";
  for (int i = 0; i < 3000; ++i) {
    large += "<navPoint id=\"n" + std::to_string(i) + "\">\r\n  <navLabel><text>第" +
             std::to_string(i) + "章 &amp; 😀</text></navLabel>\r\n  <content src=\"t/c" +
             std::to_string(i) + ".xhtml#s%20" + std::to_string(i) + "\"/>\r\n</navPoint>\r\n";
  }
  large += "</navMap></ncx>\r\n";
  // Values scanned sixteen bytes at a time: every length up to three blocks,
  // with each byte that needs a look of its own at every place in them.
  std::string values = "<values>";
  // References, white space that XML turns into spaces ("\r\n" into a single one), characters of
  // two, three and four bytes, and the quote that does not end a double-quoted value.
  const char* const kSpecial[] = {"&amp;", "&#x4E2D;", "\t", "\r\n", "中", "😀", "'", "\xC2\x85"};
  for (size_t length = 0; length <= 48; ++length) {
    for (size_t k = 0; k < std::size(kSpecial); ++k) {
      // The remainder lies in 0..length, so both substr calls below stay in range. With length 10,
      // k = 0 gives 70 % 11 = 4 and the special lands after "p/xx"; k = 1 gives 75 % 11 = 9.
      const size_t at = (length * 7 + k * 5) % (length + 1);
      const std::string plain = "p/" + std::string(length, 'x');
      // The second value has exactly `length` plain bytes in single quotes, so its closing quote
      // is met at each distance from 0 to 48 with nothing special before it.
      values += "<v a=\"" + plain.substr(0, at) + kSpecial[k] + plain.substr(at) + "\" b='" +
                std::string(length, 'y') + "'/>";
    }
  }
  values += "</values>";
  const struct {
    const char* name;
    std::string document;
  } cases[] = {
      {"ncx with its document type",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
       "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n"
       "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
       "  <head><meta name=\"dtb:uid\" content=\"urn:uuid:1\" /></head>\n"
       "  <docTitle><text>书名</text></docTitle>\n"
       "  <navMap><navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>One</text></navLabel>"
       "<content src=\"a.xhtml#x\"/></navPoint></navMap>\n</ncx>\n"},
      {"byte order mark, single quotes, standalone, spaces in the declaration",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes' ?>"
       "<a b='x\"y' c = \"1'\" ><b/></a >"},
      {"prefixes and names of every character", "<ncx:ncx xmlns:ncx=\"u\"><ncx:navPoint a:b=\"1\"/>"
       "<_x-y.z9 x.y-z_1:2=\"1\" _=\"2\" :c=\"3\"/><:a></:a></ncx:ncx>"},
      {"references in text", "<a>&lt;&gt;&amp;&quot;&apos; &#65;&#x42;&#x00043;&#0000068; "
       "&#x4E2D;&#128512;&#xA0;&#x85;&#9;&#13;&#10;x</a>"},
      {"references in attributes",
       "<a v=\"&lt;&amp;&#9;&#10;&#13;&#x20;x&#xd;\" w='&apos;&quot;'/>"},
      {"line ends in text", "<a>one\r\ntwo\rthree\n\r\nfour\r</a>\r\n"},
      {"white space in attribute values", "<a v=\"a\tb\nc\r\nd\re  f\" w='\r\n' x='\r\r\n\n'/>"},
      {"text beyond ASCII", "<a>中文 ĉ 😀 \xC2\x85 \x7F \xEF\xBF\xBD \xF4\x8F\xBF\xBF ] ]] ]>] > ]]</a>"},
      {"comments everywhere", "<!-- head -->\n<a><!-- in - side --><b>x<!--y-->z</b><!---->"
       "<!-- 中文 --></a>\n<!-- tail -->\n"},
      {"document type by system id", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>"},
      {"document type without id", "<!DOCTYPE a ><a/>"},
      {"public id in single quotes",
       "<?xml version=\"1.0\"?>\n<!-- c --><!DOCTYPE a PUBLIC 'p' 's' >\n<a/>"},
      {"white space around the root", "\n\n<a>\n  <b> </b>\n</a>\n\n"},
      {"an empty root with attributes", "<?xml version=\"1.0\"?><r k=\"v\" l=\"\"/>"},
      {"a large table of contents", large},
      {"attribute values of every length", values},
  };
  for (const auto& c : cases) {
    const std::string path = write("fast.xml", c.document);
    const Reading expat = readOnce(path, false, false);
    const Reading fast = readOnce(path, true, false);
    // Without this check a fast parser that refused everything would still pass, because both
    // traces would then come from expat.
    EXPECT_TRUE(fast.fast) << c.name;
    EXPECT_EQ(fast.trace, expat.trace) << c.name;
    EXPECT_EQ(fast.offsets, expat.offsets) << c.name;
    // A reader that stops part-way stops at the same place either way.
    if (expat.offsets.size() > 1) {
      // Reads the document in full to learn its start tags, so that a stopping point can be picked
      // from them.
      TraceReader probe;
      probe.readXml(path);
      std::vector<std::string> starts;
      for (const std::string& e : probe.events) {
        if (e.size() > 1 && e[0] == '<' && e[1] != '/') {
          // Cuts the name out of an event: in "<a b=default>" the first space is at 2, so one
          // character is taken, "a". A tag without attributes is cut at its '>'.
          starts.push_back(e.substr(1, e.find_first_of(" >") - 1));
        }
      }
      // With at least two start tags the index is 1 or more (2 / 2 = 1), so the tag is picked from
      // an entry after the root's.
      const std::string tag = starts[starts.size() / 2];
      EXPECT_EQ(readOnce(path, true, false, tag).trace, readOnce(path, false, false, tag).trace)
          << c.name << " stopped at " << tag;
    }
  }
}

// Documents outside the subset, well-formed or not: the fast parser gives
// up, whatever it delivered before is forgotten, and expat's read stands,
// with or without reading past faults.
TEST_F(XmlFastParserTest, FastParserLeavesWhatItDoesNotKnowToExpat) {
  // Many cases put a complete element before the fault, as in "<a><b/>x\x01y</a>", so that events
  // can already have been delivered when the fast parser gives up; if they were kept, the trace
  // would show them twice. Documents holding a NUL are built with an explicit length, since a
  // plain literal would end at it: "<a>\0</a>" is 3 + 1 + 4 = 8 bytes.
  const struct {
    const char* name;
    std::string document;
  } cases[] = {
      {"CDATA section", "<a>x<![CDATA[x<y]]></a>"},
      {"processing instruction", "<a><b/><?pi x?></a>"},
      {"processing instruction before the root", "<?xml-stylesheet href='a'?><a/>"},
      {"processing instruction after the root", "<a/><?pi?>"},
      {"declaration after a comment", "<!-- c --><?xml version='1.0'?><a/>"},
      {"internal subset", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
      {"attribute default from the internal subset", "<!DOCTYPE a [<!ATTLIST a b CDATA 'd'>]><a/>"},
      {"two document types", "<!DOCTYPE a><!DOCTYPE a><a/>"},
      {"document type after the root", "<a/><!DOCTYPE a>"},
      {"public id with a character it may not hold", "<!DOCTYPE a PUBLIC \"p{\" \"s\"><a/>"},
      {"public id with a NUL", std::string("<!DOCTYPE a PUBLIC \"p\0\" \"s\"><a/>", 32)},
      {"system id with a NUL", std::string("<!DOCTYPE a SYSTEM \"s\0\"><a/>", 28)},
      {"HTML entity", "<a><b>x</b>x&nbsp;y</a>"},
      {"HTML entity in an attribute", "<a><b v='&nbsp;'/></a>"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"},
      {"iso-8859-1 as books write it",
       "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xE9</a>"},
      {"unknown encoding", "<?xml version='1.0' encoding='UTF8'?><a/>"},
      {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
      {"version 1.1", "<?xml version=\"1.1\"?><a/>"},
      {"declaration without version", "<?xml encoding=\"UTF-8\"?><a/>"},
      {"name beyond ASCII", "<中>x</中>"},
      {"attribute name beyond ASCII", "<a><b é='1'/></a>"},
      {"byte order mark inside text", "<a><b>x</b>x\xEF\xBB\xBFy</a>"},
      {"byte order mark by reference", "<a><b>x</b>x&#xFEFF;y</a>"},
      {"mismatched end tag", "<a><b>1</b><b>2</b><c></a></c>"},
      {"duplicate attribute", "<a><b/><b x='1' x='2'/></a>"},
      {"attributes not set apart", "<a><b x='1'y='2'/></a>"},
      {"'<' in an attribute value", "<a><b x='<'/></a>"},
      {"control character in text", "<a><b/>x\x01y</a>"},
      {"control character in an attribute", "<a v='\x01'/>"},
      {"control character in a comment", "<a><!-- \x02 --></a>"},
      {"cut-off UTF-8", "<a><b/>\xC3</a>"},
      {"overlong UTF-8", "<a><b/>\xC0\xAF</a>"},
      {"overlong three-byte UTF-8", "<a><b/>\xE0\x80\xAF</a>"},
      {"encoded surrogate", "<a><b/>\xED\xA0\x80</a>"},
      {"U+FFFE", "<a><b/>\xEF\xBF\xBE</a>"},
      {"past U+10FFFF", "<a><b/>\xF4\x90\x80\x80</a>"},
      {"\"]]>\" in text", "<a><b/>x]]>y</a>"},
      {"\"--\" in a comment", "<a><b/><!-- a -- b --></a>"},
      {"comment ending in '-'", "<a><b/><!-- a ---></a>"},
      {"unclosed root", "<a><b>x</b>"},
      {"text after the root", "<a/>tail"},
      {"two roots", "<a/><b/>"},
      {"text before the root", "text<a/>"},
      {"no root", "<!-- only -->"},
      {"empty document", ""},
      {"reference to NUL", "<a><b/>&#0;</a>"},
      {"reference to a surrogate", "<a><b/>&#xD800;</a>"},
      {"reference past U+10FFFF", "<a><b/>&#1114112;</a>"},
      {"reference to a control character", "<a><b/>x&#12;</a>"},
      {"reference with upper-case X", "<a><b/>&#X41;</a>"},
      {"reference without digits", "<a><b/>&#;</a>"},
      {"reference without ';'", "<a><b/>&amp</a>"},
      {"attribute without value", "<a><b x/></a>"},
      {"unquoted attribute value", "<a><b x=1/></a>"},
      {"end tag cut off", "<a><b></b</a>"},
      {"end tag without start", "</a>"},
      {"space after '<'", "<a>< b/></a>"},
      {"space inside \"/>\"", "<a><b/ ></a>"},
      {"NUL byte", std::string("<a>\0</a>", 8)},
  };
  for (const auto& c : cases) {
    const std::string path = write("slow.xml", c.document);
    // The file is written once for both settings: readXml rewrites bad character references in its
    // own copy in memory, so each read starts from the same bytes.
    for (const bool mend : {false, true}) {
      const Reading expat = readOnce(path, false, mend);
      const Reading fast = readOnce(path, true, mend);
      // The refusal may come before the fast parser is tried at all: a double-quoted lower-case
      // "iso-8859-1" makes readXml choose windows-1252, and it offers the fast parser only
      // documents for which no encoding was chosen.
      EXPECT_FALSE(fast.fast) << c.name;
      EXPECT_EQ(fast.trace, expat.trace) << c.name << (mend ? " (reading past faults)" : "");
      EXPECT_EQ(fast.offsets, expat.offsets) << c.name;
    }
  }
}

// Declarations read before the document can give attributes defaults the
// fast parser knows nothing of: such a reader stays with expat.
TEST_F(XmlFastParserTest, ReaderWithDeclarationsOfItsOwnStaysWithExpat) {
  const std::string dtd = write("a.dtd", "<!ATTLIST a b CDATA \"default\">");
  const std::string path = write("a.xml", "<a/>");
  TraceReader withDtd;
  withDtd.fast = true;
  withDtd.dtds = {dtd};
  ASSERT_EQ(withDtd.readXml(path), LayoutReSuccess);
  EXPECT_FALSE(withDtd.lastReadWasFast());
  // The document is just "<a/>", so the attribute can only come from the DTD file: the
  // declarations were really read and applied, beyond merely turning the fast parser off.
  EXPECT_EQ(withDtd.trace(), "<a b=default></a>");

  TraceReader withEntities;
  withEntities.fast = true;
  // The document never refers to this entity. fastReadApplies looks only at whether the entity map
  // is empty, not at whether the document uses it, so a single entry is enough to keep the reader
  // with expat.
  withEntities.entities = {{"e", "x"}};
  ASSERT_EQ(withEntities.readXml(path), LayoutReSuccess);
  EXPECT_FALSE(withEntities.lastReadWasFast());
  EXPECT_EQ(withEntities.trace(), "<a></a>");
}

}  // namespace
