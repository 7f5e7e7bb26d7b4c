// TXT chapters: paragraphs and titles of one chapter, and the chapter list
// of a whole file with its parts.
#include "engine/formats/txt_book_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/base_label.h"
#include "engine/document/elements.h"
#include "engine/formats/txt_test_fixtures.h"

namespace {

using txt_test::encodeAs;
using txt_test::encodeFor;
using txt_test::ScratchDir;
using txt_test::toU16;
using txt_test::unitBytes;
using txt_test::utf16Of;

DynamicArray<unsigned short> units(const std::u16string& text) {
  DynamicArray<unsigned short> out;
  out.addData(reinterpret_cast<const unsigned short*>(text.data()), static_cast<int>(text.size()));
  return out;
}

std::u16string elementText(BaseReader& reader, int32_t first, int32_t last) {
  std::u16string out;
  for (int32_t i = first; i <= last; ++i) {
    out += static_cast<char16_t>(static_cast<TextElement*>(reader.elements()[static_cast<size_t>(i)])->character());
  }
  return out;
}

TEST(TxtBlanksTest, CountsTheBlankSets) {
  struct Case {
    std::u16string text;
    int leading;
    int trailing;
  };
  const std::vector<Case> cases = {
      {u"  ab  ", 2, 2},
      {u"\t\u3000\uFEFF\uFFEF\u2000x", 5, 0},
      {u"x\r\n", 0, 2},
      {u"\r\nx", 0, 0},  // CR and LF are trailing blanks only
      {u"2010", 0, 0},
      {u"007 ", 0, 1},
      {u"", 0, 0},
      {u"   ", 3, 3},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const unsigned short*>(c.text.data());
    const int n = static_cast<int>(c.text.size());
    EXPECT_EQ(countLeadingBlanks(data, n), c.leading);
    EXPECT_EQ(countTrailingBlanks(data, n), c.trailing);
  }
}

TEST(TxtTitleTest, RecognisesChapterTitles) {
  struct Case {
    std::u16string text;
    int expected;
  };
  const std::vector<Case> cases = {
      {u"第一章 出门", 1},
      {u"第 12 回", 1},
      {u"第二部分", 1},
      {u"前 言", 1},
      {u"前言", 1},
      {u"第章", 1},
      {u"　　第三十五节 归来", 1},
      {u"第一百零八集", 1},
      {u"第两千卷", 1},
      {u"\uFEFF第一章", 1},  // the mark of a UTF-16 first line
      {u"\t第一章", 0},
      {u"第一天", 0},
      {u"前面的路", 0},
      {u"第一", 0},  // runs out before deciding
      {u"", 0},
      {u"他说第一章很好", 0},
      {u"第一章" + std::u16string(27, u'好'), 1},  // 30 units
      {u"第一章" + std::u16string(28, u'好'), 0},  // 31 units
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TxtBookReader::isChapterTitle(units(c.text), 0), c.expected)
        << std::string(c.text.begin(), c.text.end()).size();
  }
  // Blanks around a title do not count towards its 30 units.
  EXPECT_EQ(TxtBookReader::isChapterTitle(units(u"第一章" + std::u16string(28, u'好') + u"  "), 2), 0);
  EXPECT_EQ(TxtBookReader::isChapterTitle(units(u"第一章" + std::u16string(27, u'好') + u"  "), 2), 1);
}

// The same chapter in every encoding builds the same model.
TEST(TxtBookReaderTest, BuildsTitleAndParagraphsInEveryEncoding) {
  ScratchDir dir;
  const std::string text = "第一章 出門\r\n\r\n  他走了。\n";
  for (int32_t encoding : txt_test::allEncodings()) {
    const std::string bytes = encodeFor(encoding, text);
    ASSERT_FALSE(bytes.empty()) << encoding;
    const std::string path = dir.write("ch.txt", bytes);
    TxtBookReader reader("", encoding);
    ASSERT_EQ(reader.readRange(path, 0, static_cast<int32_t>(bytes.size()) - 1, false), -1);
    BaseLabel* root = reader.rootLabel();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind(), LabelKindBody);
    EXPECT_EQ(root->className(), ".bodyContent");
    ASSERT_EQ(root->childCount(), 2) << encoding;
    const BaseLabel* heading = root->children()[0];
    const BaseLabel* paragraph = root->children()[1];
    // A first line after a UTF-8 mark keeps its CR, LF and a 0 unit as
    // hidden elements.
    const int32_t extra = encoding == TxtEncodingUtf8Bom ? 3 : 0;
    const std::u16string hidden(static_cast<size_t>(extra), TxtBookReader::kHiddenUnit);
    EXPECT_EQ(heading->kind(), LabelKindH2);
    EXPECT_EQ(heading->className(), ".sectionHeading");
    EXPECT_EQ(heading->endIndex() - heading->startIndex() + 1, 6 + extra);
    EXPECT_EQ(paragraph->kind(), LabelKindP);
    EXPECT_EQ(paragraph->className(), ".bodyContent");
    EXPECT_EQ(paragraph->startIndex(), 6 + extra);
    EXPECT_EQ(paragraph->endIndex(), 9 + extra);
    EXPECT_EQ(paragraph->childIndex(), 1);
    EXPECT_EQ(paragraph->parent(), root);
    ASSERT_EQ(paragraph->childCount(), 1);
    EXPECT_EQ(paragraph->children()[0]->kind(), LabelKindText);
    EXPECT_EQ(paragraph->children()[0]->startIndex(), 6 + extra);
    EXPECT_EQ(paragraph->children()[0]->endIndex(), 9 + extra);
    EXPECT_EQ(root->endIndex(), 9 + extra);
    EXPECT_EQ(elementText(reader, 0, 9 + extra), u"第一章 出門" + hidden + u"他走了。") << encoding;
    EXPECT_EQ(reader.elements()[static_cast<size_t>(7 + extra)]->label(), paragraph);
    // Every style belongs to the reader; the styles of a title and a body
    // paragraph are told apart.
    EXPECT_NE(heading->style(), nullptr);
    EXPECT_NE(paragraph->style(), nullptr);
    EXPECT_NE(heading->style(), paragraph->style());
    EXPECT_NE(root->style(), paragraph->style());
    EXPECT_EQ(reader.styleMap().size(), 3u);
    EXPECT_FALSE(reader.needsLayout());
    EXPECT_GE(reader.pageCount(), 1);
  }
}

TEST(TxtBookReaderTest, KeepsDigitsAndInvisibleUnitsKeepTheirPlaces) {
  ScratchDir dir;
  struct Case {
    const char* name;
    int32_t encoding;
    std::string bytes;
    std::u16string elements;
  };
  const char16_t hidden = TxtBookReader::kHiddenUnit;
  const std::vector<Case> cases = {
      {"digits", TxtEncodingUtf8, "007 year 2010\n", u"007 year 2010"},
      // The UTF-8 decoder drops a leading mark but counts it: the line gains
      // a 0 unit, so its CR and LF are not trimmed. They stay elements (so
      // indexes do not move) but are never drawn.
      {"mark-first-line", TxtEncodingUtf8Bom, "\xEF\xBB\xBF" "abc\r\nd\n",
       std::u16string(u"abc") + hidden + hidden + hidden + u"d"},
      // A NUL ends the UTF-8 decoding; the units left are 0.
      {"utf8-nul", TxtEncodingUtf8, std::string("ab\0cd\n", 6),
       std::u16string(u"ab") + hidden + hidden + hidden + hidden},
      {"gbk-nul", TxtEncodingGBK, std::string("a\0b\r\n", 5), std::u16string(u"a") + hidden + u"b"},
      {"utf16-nul", TxtEncodingUtf16LE, std::string("\xFF\xFEx\0\0\0y\0", 8),
       std::u16string(u"x") + hidden + u"y"},
      // An invalid GBK sequence keeps what was decoded before it.
      {"gbk-invalid", TxtEncodingGBK, encodeAs("中文", "GBK") + "\x81\x20zz\n", u"中文"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(std::string(c.name) + ".txt", c.bytes);
    TxtBookReader reader("", c.encoding);
    ASSERT_EQ(reader.readRange(path, 0, static_cast<int32_t>(c.bytes.size()) - 1, false), -1);
    const auto count = static_cast<int32_t>(reader.elements().size());
    EXPECT_EQ(elementText(reader, 0, count - 1), c.elements) << c.name;
  }
}

// --- chapter lists -------------------------------------------------------

struct Listed {
  int32_t start;
  int32_t end;
  std::u16string title;
};

std::vector<Listed> listChapters(const std::string& path, int32_t encoding, int32_t* status = nullptr) {
  TxtBookReaderForChapterList finder(encoding);
  const int32_t result = finder.readFile(path, false, false);
  if (status != nullptr) *status = result;
  std::vector<Listed> out;
  for (const qv_shared_ptr<CChapter>& chapter : finder.chapters()) {
    out.push_back({chapter->startByte(), chapter->endByte(), toU16(chapter->title())});
    EXPECT_EQ(chapter->path(), path);
  }
  return out;
}

// Chapters cover the file (from `from`: a blank prefix belongs to no
// chapter) without gaps or overlaps.
void expectCovers(const std::vector<Listed>& chapters, int64_t size, int64_t from = 0) {
  int64_t next = from;
  for (const Listed& c : chapters) {
    EXPECT_EQ(c.start, next);
    EXPECT_LE(c.start, c.end);
    next = static_cast<int64_t>(c.end) + 1;
  }
  EXPECT_EQ(next, size);
}

TEST(TxtChapterListTest, FindsChaptersInEveryEncodingAndLineEnding) {
  ScratchDir dir;
  const std::vector<std::string> lineEnds = {"\n", "\r\n", "\r"};
  for (int32_t encoding : txt_test::allEncodings()) {
    for (const std::string& eol : lineEnds) {
      // 上 (U+4E0A) and 不 (U+4E0D) hold a line end's byte in UTF-16: they
      // end no line.
      const std::vector<std::string> lines = {"前言", "說在前面的話。", "第一章 出門", "他走了。",
                                              "第二章 上不回家", "他回來了。"};
      std::string file = encoding == TxtEncodingUtf16LE   ? "\xFF\xFE"
                         : encoding == TxtEncodingUtf16BE ? "\xFE\xFF"
                         : encoding == TxtEncodingUtf8Bom ? "\xEF\xBB\xBF"
                                                          : "";
      std::vector<int32_t> starts;
      for (const std::string& line : lines) {
        starts.push_back(static_cast<int32_t>(file.size()));
        file += unitBytes(encoding, line) + unitBytes(encoding, eol);
      }
      const std::string path = dir.write("book.txt", file);
      int32_t status = 0;
      const std::vector<Listed> chapters = listChapters(path, encoding, &status);
      EXPECT_EQ(status, -1);
      ASSERT_EQ(chapters.size(), 3u) << encoding << " eol " << eol.size();
      // 前言 starts the file (after its mark, which is blank: no untitled
      // chapter is made for it).
      EXPECT_EQ(chapters[0].title, u"前言");
      EXPECT_EQ(chapters[0].start, 0);
      EXPECT_EQ(chapters[1].title, u"第一章 出門");
      EXPECT_EQ(chapters[1].start, starts[2]);
      EXPECT_EQ(chapters[2].title, u"第二章 上不回家");
      EXPECT_EQ(chapters[2].start, starts[4]);
      expectCovers(chapters, static_cast<int64_t>(file.size()));
    }
  }
}

TEST(TxtChapterListTest, PrefixRunsAndDuplicates) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::u16string> titles;
  };
  const std::string blankPrefix = "\n  \n\xE3\x80\x80\r\n" + std::string(5000, ' ') + "\n";
  const std::vector<Case> cases = {
      // A blank prefix (longer than one read piece) makes no chapter.
      {"blank-prefix", blankPrefix + "第一章\n正文\n", {u"第一章"}},
      // Text before the first title becomes an untitled chapter.
      {"text-prefix", std::string(5000, ' ') + "x\n第一章\n正文\n", {u"", u"第一章"}},
      // A UTF-8 mark and blank lines before the title are blank.
      {"mark-prefix", "\xEF\xBB\xBF\r\n\r\n第一章\r\n正文\r\n", {u"第一章"}},
      // Of titles in a row only the first starts a chapter; a third starts one again.
      {"two-in-a-row", "第一卷\n第一章\n正文\n", {u"第一卷"}},
      {"three-in-a-row", "第一卷\n第一章\n第二章\n正文\n", {u"第一卷", u"第二章"}},
      // Blank lines between titles do not break the run.
      {"run-with-blank", "第一卷\n\n第一章\n正文\n", {u"第一卷"}},
      {"duplicates", "第一章\n正文\n第一章\n又是正文\n", {u"第一章", u"第一章"}},
      // Titles indented with ideographic spaces or behind a mark.
      {"indented-titles", "正文\n　　第一章\n正文\n\xEF\xBB\xBF前言\n　　正文\n", {u"", u"第一章", u"前言"}},
      // Prose that starts like a title is prose, and ends a run of titles.
      {"prose-starting-like-titles",
       "第一卷\n第三者說了一句話。\n第一章\n前面的路\n前　言\n正文\n第 12 回\n正文\n",
       {u"第一卷", u"第一章", u"前　言", u"第 12 回"}},
      {"no-titles", "just text\nmore text\n", {u""}},
  };
  for (const Case& c : cases) {
    const int32_t encoding = std::string(c.name) == "mark-prefix" ? TxtEncodingUtf8Bom : TxtEncodingUtf8;
    const std::string path = dir.write(std::string(c.name) + ".txt", c.text);
    const std::vector<Listed> chapters = listChapters(path, encoding);
    ASSERT_EQ(chapters.size(), c.titles.size()) << c.name;
    for (size_t i = 0; i < chapters.size(); ++i) {
      EXPECT_EQ(chapters[i].title, c.titles[i]) << c.name << " " << i;
    }
    const size_t title = c.text.find("第");
    const bool blankPrefix = std::string(c.name).find("prefix") != std::string::npos && c.titles[0] != u"";
    expectCovers(chapters, static_cast<int64_t>(c.text.size()),
                 blankPrefix ? static_cast<int64_t>(title) : 0);
  }
  // An empty file has nothing to show.
  EXPECT_TRUE(listChapters(dir.write("empty.txt", ""), TxtEncodingUtf8).empty());
}

TEST(TxtChapterListTest, CutsLargeChaptersAtLineEnds) {
  ScratchDir dir;
  // 250,000 bytes of 99-byte lines: three parts, the first two ending at
  // the last line end of their windows.
  std::string file;
  while (file.size() + 99 <= 250000) file += std::string(98, 'a') + "\n";
  file += std::string(250000 - file.size(), 'b');
  const std::vector<Listed> parts = listChapters(dir.write("plain.txt", file), TxtEncodingUtf8);
  ASSERT_EQ(parts.size(), 3u);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    EXPECT_EQ(file[static_cast<size_t>(parts[i].end)], '\n') << i;
    EXPECT_GE(parts[i].end - parts[i].start, 100352);
    EXPECT_LE(parts[i].end - parts[i].start, 102401);
  }
  expectCovers(parts, 250000);

  // The threshold: a chapter whose end minus start is 102,400 is cut, one
  // of 102,399 is not.
  for (const int32_t span : {102399, 102400}) {
    std::string text = "第一章\n";
    const size_t body = static_cast<size_t>(span) + 1 - text.size();
    for (size_t i = 0; i < body; ++i) text += (i % 50 == 49) ? '\n' : 'x';
    const std::vector<Listed> chapters = listChapters(dir.write("t.txt", text), TxtEncodingUtf8);
    EXPECT_EQ(chapters.size(), span == 102400 ? 2u : 1u) << span;
    for (const Listed& c : chapters) EXPECT_EQ(c.title, u"第一章");
    expectCovers(chapters, static_cast<int64_t>(text.size()));
  }
}

// Decoding every part on its own gives back the whole text: no cut splits a
// character, no byte is read twice or skipped.
TEST(TxtChapterListTest, PartsNeverSplitACharacter) {
  ScratchDir dir;
  // Long runs without a line end or punctuation force the cut back to a
  // character boundary. 上 (U+4E0A) holds a 0A byte in UTF-16; 𠀋 is a
  // surrogate pair.
  std::string run;
  for (int i = 0; i < 90000; ++i) run += (i % 7 == 3) ? "上" : (i % 11 == 5) ? "𠀋" : "中文";
  struct Case {
    int32_t encoding;
    std::string utf8;
  };
  std::string gbkRun;
  for (int i = 0; i < 120000; ++i) gbkRun += (i % 5 == 0) ? "上" : "中";
  const std::vector<Case> cases = {
      {TxtEncodingUtf8, run},
      {TxtEncodingUtf16LE, run},
      {TxtEncodingUtf16BE, run},
      {TxtEncodingGBK, gbkRun},
      {TxtEncodingGBK, gbkRun + "1" + gbkRun},  // one byte below 0x40 to anchor on
      {TxtEncodingBig5, gbkRun},
  };
  for (const Case& c : cases) {
    const std::string bytes = encodeFor(c.encoding, c.utf8);
    ASSERT_FALSE(bytes.empty()) << c.encoding;
    const std::string path = dir.write("run.txt", bytes);
    const std::vector<Listed> parts = listChapters(path, c.encoding);
    ASSERT_GE(parts.size(), 2u) << c.encoding;
    expectCovers(parts, static_cast<int64_t>(bytes.size()));
    std::u16string joined;
    for (const Listed& part : parts) {
      if (c.encoding == TxtEncodingUtf16LE || c.encoding == TxtEncodingUtf16BE) {
        EXPECT_EQ(part.start % 2, 0) << "part at " << part.start;
      }
      TxtBookReader reader("", c.encoding);
      ASSERT_EQ(reader.readRange(path, part.start, part.end, true), -1);
      const auto count = static_cast<int32_t>(reader.elements().size());
      joined += elementText(reader, 0, count - 1);
    }
    // The engine's UTF-8 decoder stands one unit in for a four-byte
    // sequence; iconv gives the real surrogate pairs of the other encodings.
    std::u16string expected = utf16Of(c.utf8);
    if (c.encoding != TxtEncodingUtf8) {
      const std::string le = encodeAs(c.utf8, "UTF-16LE");
      expected.assign(reinterpret_cast<const char16_t*>(le.data()), le.size() / 2);
    }
    EXPECT_TRUE(joined == expected) << "encoding " << c.encoding << ": " << joined.size()
                                    << " units, expected " << expected.size();
  }
}

TEST(TxtChapterListTest, LastPartNeverInvertsOrLeavesTheRange) {
  ScratchDir dir;
  // No line end and no punctuation: the cut falls after the window, which
  // here is exactly the end of the file.
  for (const size_t size : {102401u, 102402u, 204802u, 204803u}) {
    const std::string text(size, 'x');
    const std::vector<Listed> parts = listChapters(dir.write("x.txt", text), TxtEncodingUtf8);
    ASSERT_FALSE(parts.empty());
    expectCovers(parts, static_cast<int64_t>(size));
  }
  // Commas: the cut is right after the last comma of the window, and the
  // next part starts after it (the comma is not shown twice).
  std::string commas;
  while (commas.size() < 150000) commas += "abcdefghi,";
  const std::vector<Listed> parts = listChapters(dir.write("c.txt", commas), TxtEncodingUtf8);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(commas[static_cast<size_t>(parts[0].end)], ',');
  expectCovers(parts, static_cast<int64_t>(commas.size()));
}

TEST(TxtChapterListTest, LongLinesAreNeverTitles) {
  ScratchDir dir;
  // A title followed by more than the kept length of blanks.
  std::string text = "第一章" + std::string(70000, ' ') + "\n正文\n第二章\n正文\n";
  const std::vector<Listed> chapters = listChapters(dir.write("long.txt", text), TxtEncodingUtf8);
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0].title, u"");
  EXPECT_EQ(chapters[1].title, u"第二章");
  expectCovers(chapters, static_cast<int64_t>(text.size()));
}

// Lines reach the finder in pieces of the 2 KB reads. A title whose
// indentation ends near a piece's end, its first character cut there or
// just after, is still a title; an ordinary line cut the same way is not.
TEST(TxtChapterListTest, TitlesIndentedToAPieceEnd) {
  ScratchDir dir;
  for (const int32_t encoding : {TxtEncodingUtf8, TxtEncodingGBK, TxtEncodingUtf16LE}) {
    for (size_t pad = 1016; pad <= 2050; pad += (pad < 1026 || pad >= 2040) ? 1 : 1014) {
      const std::string text = "正文\n" + std::string(pad, ' ') + "第一章\n正文\n" +
                               std::string(pad, ' ') + "第二天\n";
      const std::string path = dir.write("indented.txt", encodeFor(encoding, text));
      const std::vector<Listed> chapters = listChapters(path, encoding);
      ASSERT_EQ(chapters.size(), 2u) << encoding << " " << pad;
      EXPECT_EQ(chapters[0].title, u"") << encoding << " " << pad;
      EXPECT_EQ(chapters[1].title, u"第一章") << encoding << " " << pad;
    }
  }
}

TEST(TxtChapterListTest, PartNumbers) {
  ScratchDir dir;
  std::string text = "前言\n短\n第一章\n";
  for (int i = 0; i < 5000; ++i) text += "這是很長的一章裡面的一行字。\n";
  TxtBookReaderForChapterList finder(TxtEncodingUtf8);
  ASSERT_EQ(finder.readFile(dir.write("p.txt", text), false, false), -1);
  const auto& chapters = finder.chapters();
  const auto& infos = finder.partInfos();
  ASSERT_EQ(chapters.size(), infos.size());
  ASSERT_GE(chapters.size(), 3u);
  EXPECT_EQ(infos[0].parts, 1);
  EXPECT_EQ(infos[1].part, 1);
  EXPECT_EQ(infos[1].parts, static_cast<int32_t>(chapters.size()) - 1);
  EXPECT_EQ(infos.back().part, infos.back().parts);
  for (size_t i = 1; i < chapters.size(); ++i) EXPECT_EQ(toU16(chapters[i]->title()), u"第一章");
}

// Read from the start of the file alone, the first entry of the list is the
// one the whole read gives (a layout made from it ahead of the list is the
// one the list's first entry asks for), and a big book is not read to its
// end for it, nor cut into parts past it.
TEST(TxtChapterListTest, FirstEntryIsKnownFromTheStartAlone) {
  ScratchDir dir;
  // Lines of prose up to about `bytes` bytes (of UTF-8).
  auto prose = [](size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "他走了。他走了。他走了。\n";
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    bool early;  // known before the end of the file
  };
  const std::vector<Case> cases = {
      {"titled-start", "第一章\n" + prose(30000) + "第二章\n" + prose(30000) + "第三章\n" + prose(200000), true},
      {"text-before-first-title", "序\n" + prose(2000) + "第一章\n" + prose(300000), true},
      {"blank-before-first-title", "\n　　\n第一章\n" + prose(2000) + "第二章\n" + prose(300000), true},
      {"titles-in-a-row", "第一卷\n第一章\n" + prose(2000) + "第二章\n" + prose(300000), true},
      {"long-first-chapter", "第一章\n" + prose(300000) + "第二章\n" + prose(1000), true},
      {"long-text-before-first-title", prose(120000) + "第一章\n" + prose(1000), true},
      {"title-just-past-the-window", prose(105000) + "第一章\n" + prose(200000), true},
      {"no-titles", prose(300000), true},
      {"small-without-titles", prose(5000), false},
      {"small-with-one-title", "第一章\n" + prose(3000), false},
  };
  for (const int32_t encoding : {TxtEncodingUtf8, TxtEncodingGBK, TxtEncodingUtf16LE}) {
    for (const Case& c : cases) {
      const std::string path = dir.write(std::string(c.name) + ".txt", encodeFor(encoding, c.text));
      const std::vector<Listed> whole = listChapters(path, encoding);
      ASSERT_FALSE(whole.empty()) << c.name;
      TxtBookReaderForChapterList finder(encoding);
      finder.stopOnceFirstEntryKnown();
      const int32_t status = finder.readFile(path, false, false);
      EXPECT_EQ(finder.stoppedEarly(), c.early) << c.name << " " << encoding;
      EXPECT_EQ(status, c.early ? -2 : -1) << c.name << " " << encoding;
      // The first entry alone: the rest of a big file is not cut into parts.
      ASSERT_EQ(finder.chapters().size(), 1u) << c.name << " " << encoding;
      const CChapter& first = *finder.chapters().front();
      EXPECT_EQ(first.startByte(), whole[0].start) << c.name << " " << encoding;
      EXPECT_EQ(first.endByte(), whole[0].end) << c.name << " " << encoding;
      EXPECT_EQ(toU16(first.title()), whole[0].title) << c.name << " " << encoding;
    }
  }
}

// A book read in pieces on several threads lists exactly the chapters read
// in one go gives: wherever the pieces start (in a run of titles, after a
// title, inside a CR LF, in a long chapter cut into parts), in every
// encoding and line ending.
TEST(TxtChapterListTest, PiecesFindWhatOneReadFinds) {
  ScratchDir dir;
  auto listInPieces = [](const std::string& path, int32_t encoding, int pieces) {
    TxtBookReaderForChapterList finder(encoding);
    EXPECT_EQ(finder.readFileInPieces(path, pieces, 1), -1);
    std::vector<Listed> out;
    for (const qv_shared_ptr<CChapter>& chapter : finder.chapters()) {
      out.push_back({chapter->startByte(), chapter->endByte(), toU16(chapter->title())});
      EXPECT_EQ(chapter->path(), path);
    }
    return out;
  };
  // Runs of one to four titles in a row (the second of a run starts no
  // chapter, the third does), blank lines inside runs, untitled text first.
  std::string runs = "說在前面的話。\n";
  for (int run = 1; run <= 4; ++run) {
    for (int t = 0; t < run; ++t) runs += "第" + std::to_string(run * 10 + t) + "章\n" + (t == 1 ? "\n" : "");
    runs += "他走了。\n他又回來了。\n";
  }
  runs += "第九十九章\n第一百章\n";  // a run at the very end
  std::string longChapter = "第一章\n";
  while (longChapter.size() < 170000) longChapter += "他走了，他又回來了。他走了。\n";
  longChapter += "第二章\n第三章\n" + longChapter;
  const std::vector<std::pair<const char*, std::string>> texts = {{"runs", runs}, {"long-chapter", longChapter}};
  for (const auto& [name, text] : texts) {
    for (int32_t encoding : txt_test::allEncodings()) {
      for (const std::string eol : {"\n", "\r\n", "\r"}) {
        std::string written = text;
        for (size_t at = 0; (at = written.find('\n', at)) != std::string::npos; at += eol.size()) {
          written.replace(at, 1, eol);
        }
        const std::string path = dir.write("book.txt", encodeFor(encoding, written));
        const std::vector<Listed> whole = listChapters(path, encoding);
        ASSERT_GT(whole.size(), 3u) << name;
        // Runs are read in up to 9 pieces so that pieces start on every
        // kind of line; the long chapter in a few.
        std::vector<int> counts = {2, 3};
        if (std::string(name) == "runs") {
          for (int more = 4; more <= 9; ++more) counts.push_back(more);
        }
        for (int pieces : counts) {
          const std::vector<Listed> found = listInPieces(path, encoding, pieces);
          ASSERT_EQ(found.size(), whole.size()) << name << " " << encoding << " eol " << eol.size() << " " << pieces;
          for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(found[i].start, whole[i].start) << name << " " << encoding << " " << pieces << " " << i;
            EXPECT_EQ(found[i].end, whole[i].end) << name << " " << encoding << " " << pieces << " " << i;
            EXPECT_EQ(found[i].title, whole[i].title) << name << " " << encoding << " " << pieces << " " << i;
          }
        }
      }
    }
  }
}

// More titles than a list holds: the list read in pieces is cut where the
// one read cuts it, whether the pieces are full of titles or titles come in
// runs that straddle them.
TEST(TxtChapterListTest, PiecesCutAnOverlongListWhereOneReadDoes) {
  ScratchDir dir;
  std::string allTitles, runsOfThree;
  for (int i = 0; i < 210000; ++i) {
    allTitles += "第" + std::to_string(i) + "章\n";
    runsOfThree += "第" + std::to_string(i) + "章\n";
    if (i % 3 == 2) runsOfThree += "正文\n";
  }
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"all-titles", allTitles},
                                   std::pair<const char*, const std::string&>{"runs-of-three", runsOfThree}}) {
    const std::string path = dir.write(std::string(name) + ".txt", text);
    const std::vector<Listed> whole = listChapters(path, TxtEncodingUtf8);
    // The list's cap, and the parts the last chapter is cut into.
    ASSERT_GE(whole.size(), 100000u) << name;
    ASSERT_LT(whole.size(), 100100u) << name;
    for (int pieces : {3, 7}) {
      TxtBookReaderForChapterList finder(TxtEncodingUtf8);
      ASSERT_EQ(finder.readFileInPieces(path, pieces, 1), -1);
      const auto& found = finder.chapters();
      ASSERT_EQ(found.size(), whole.size()) << name << " " << pieces;
      size_t same = 0;
      while (same < whole.size() && found[same]->startByte() == whole[same].start &&
             found[same]->endByte() == whole[same].end && toU16(found[same]->title()) == whole[same].title) {
        ++same;
      }
      EXPECT_EQ(same, whole.size()) << name << " " << pieces << ": the first difference";
    }
  }
}

}  // namespace

// What a book shows goes through detection, the chapter list and the
// chapter read alike: the detected kind and the first chapter's text for
// every way a file may be written, marks left out included.
TEST(TxtDetectionTest, FirstChapterTextInEveryEncoding) {
  ScratchDir dir;
  // Traditional characters, so that the text has a Big5 form as well.
  const std::string chinese =
      "第一章 出門\n他走了很遠的路，到了山上。天色已經晚了，風從東邊吹來。\n"
      "第二章 回家\n「我們明天再走吧。」她說。他點點頭，沒有說話。\n";
  const std::string latin =
      "Chapter one\nThe road ran on and on, far over the hills and away.\n"
      "Chapter two\nThey came home late, and nobody asked where they had been.\n";
  // No ASCII at all, not even a line end: nothing but wide characters.
  const std::string wide = "第一章　出門。他走了很遠的路，到了山上。天色已經晚了，風從東邊吹來。";
  struct Case {
    const char* name;
    std::string bytes;
    int32_t encoding;
    std::u16string firstChapter;  // its text elements, hidden units left out
  };
  const std::u16string chineseFirst =
      u"第一章 出門他走了很遠的路，到了山上。天色已經晚了，風從東邊吹來。";
  const std::u16string latinAll =
      u"Chapter oneThe road ran on and on, far over the hills and away."
      u"Chapter twoThey came home late, and nobody asked where they had been.";
  const std::vector<Case> cases = {
      {"utf16le-chinese", encodeAs(chinese, "UTF-16LE"), TxtEncodingUtf16LE, chineseFirst},
      {"utf16be-chinese", encodeAs(chinese, "UTF-16BE"), TxtEncodingUtf16BE, chineseFirst},
      {"utf16le-latin", encodeAs(latin, "UTF-16LE"), TxtEncodingUtf16LE, latinAll},
      {"utf16be-latin", encodeAs(latin, "UTF-16BE"), TxtEncodingUtf16BE, latinAll},
      {"utf16le-wide", encodeAs(wide, "UTF-16LE"), TxtEncodingUtf16LE, utf16Of(wide)},
      {"utf16be-wide", encodeAs(wide, "UTF-16BE"), TxtEncodingUtf16BE, utf16Of(wide)},
      {"utf16le-mark", encodeFor(TxtEncodingUtf16LE, chinese), TxtEncodingUtf16LE, chineseFirst},
      {"utf16be-mark", encodeFor(TxtEncodingUtf16BE, chinese), TxtEncodingUtf16BE, chineseFirst},
      {"gbk", encodeAs(chinese, "GBK"), TxtEncodingGBK, chineseFirst},
      {"big5", encodeAs(chinese + chinese + chinese, "BIG5"), TxtEncodingBig5, chineseFirst},
      {"utf8", chinese, TxtEncodingUtf8, chineseFirst},
      {"utf8-latin", latin, TxtEncodingUtf8, latinAll},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    const std::string path = dir.write(std::string(c.name) + ".txt", c.bytes);
    const int32_t encoding = detectTextEncoding(path.c_str());
    EXPECT_EQ(encoding, c.encoding) << c.name;
    TxtBookReaderForChapterList finder(encoding);
    ASSERT_EQ(finder.readFile(path, false, false), -1) << c.name;
    ASSERT_FALSE(finder.chapters().empty()) << c.name;
    const CChapter& first = *finder.chapters()[0];
    TxtBookReader reader("", encoding);
    ASSERT_EQ(reader.readRange(path, first.startByte(), first.endByte(), false), -1) << c.name;
    std::u16string shown;
    for (const BaseElement* element : reader.elements()) {
      const auto unit = static_cast<char16_t>(static_cast<const TextElement*>(element)->character());
      if (unit != TxtBookReader::kHiddenUnit && unit != u'\uFEFF') shown += unit;
    }
    EXPECT_EQ(shown, c.firstChapter) << c.name;
  }
}

// Files that hold zero bytes but are no UTF-16 text are not taken for it.
TEST(TxtDetectionTest, ZeroBytesAloneDoNotMakeUtf16) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      // Zeros on both sides alike: binary, not text in one byte order.
      {"zeros-everywhere", std::string(64, '\0') + "abcdefgh"},
      // Zeros on one side, but the other side makes a lone surrogate.
      {"lone-surrogate", std::string("a\0\0\xDC", 4) + encodeAs(std::string(40, 'x'), "UTF-16LE")},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(std::string(c.name) + ".txt", c.bytes);
    const int32_t encoding = detectTextEncoding(path.c_str());
    EXPECT_NE(encoding, TxtEncodingUtf16LE) << c.name;
    EXPECT_NE(encoding, TxtEncodingUtf16BE) << c.name;
  }
}
