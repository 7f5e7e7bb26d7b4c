// Hostile TXT books through encoding detection, the chapter finder and the
// chapter reader: ten megabytes without a line end, UTF-16 with a byte left
// over, bytes that break right at the readers' buffer edges, and files named
// .txt that are pictures, archives or PDFs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/document/elements.h"
#include "engine/formats/chapter.h"
#include "engine/formats/txt_book_reader.h"
#include "engine/formats/txt_reader.h"
#include "engine/formats/txt_test_fixtures.h"
#include "tools/fuzz/hostile_support.h"

namespace {

using hostile::Deadline;
using hostile::hostileFile;

struct Listed {
  int32_t start;
  int32_t end;
  std::u16string title;
};

std::vector<Listed> listChapters(const std::string& path, int32_t encoding) {
  TxtBookReaderForChapterList finder(encoding);
  EXPECT_EQ(finder.readFile(path, false, false), -1);
  std::vector<Listed> out;
  for (const qv_shared_ptr<CChapter>& chapter : finder.chapters()) {
    const DynamicArray<unsigned short>& title = chapter->title();
    out.push_back({chapter->startByte(), chapter->endByte(),
                   std::u16string(title.data, title.data + title.length)});
  }
  return out;
}

// The chapters follow each other from `from` to the end of a file of `size`
// bytes, without gap or overlap.
void expectCovers(const std::vector<Listed>& chapters, int64_t size, int64_t from = 0) {
  int64_t next = from;
  for (const Listed& c : chapters) {
    EXPECT_EQ(c.start, next);
    EXPECT_LE(c.start, c.end);
    next = int64_t(c.end) + 1;
  }
  EXPECT_EQ(next, size);
}

// The units the reader made of bytes first..last (laid out for counting).
std::u16string decode(const std::string& path, int32_t encoding, int32_t first, int32_t last) {
  TxtBookReader reader("", encoding);
  EXPECT_EQ(reader.readRange(path, first, last, true), -1);
  std::u16string out;
  for (BaseElement* element : reader.elements()) {
    out += static_cast<char16_t>(static_cast<TextElement*>(element)->character());
  }
  return out;
}

using txt_test::encodeAs;

class HostileTxtTest : public ::testing::Test {
 protected:
  hostile::TempDir temp_;
};

TEST_F(HostileTxtTest, TenMegabytesWithoutALineEnd) {
  Deadline deadline(120);
  // One character, 中, over and over: the only places to cut are between
  // its three bytes' groups.
  const size_t count = (10u << 20) / 3;
  std::string text;
  text.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) text += "\xE4\xB8\xAD";
  const std::string path = temp_.write("line.txt", text);
  text.clear();
  text.shrink_to_fit();

  ASSERT_EQ(detectTextEncoding(path.c_str()), TxtEncodingUtf8);
  const std::vector<Listed> parts = listChapters(path, TxtEncodingUtf8);
  const int64_t size = int64_t(count) * 3;
  expectCovers(parts, size);
  ASSERT_GE(parts.size(), size_t(size / (2 * TxtBookReaderForChapterList::kPartSize)));
  for (const Listed& part : parts) {
    EXPECT_LE(part.end - part.start + 1, 2 * TxtBookReaderForChapterList::kPartSize);
    EXPECT_EQ(part.start % 3, 0) << "a part cuts a character at " << part.start;
  }
  // Parts at the start, in the middle and at the end decode whole.
  for (const Listed& part : {parts.front(), parts[parts.size() / 2], parts.back()}) {
    const std::u16string units = decode(path, TxtEncodingUtf8, part.start, part.end);
    EXPECT_EQ(units, std::u16string(size_t(part.end - part.start + 1) / 3, u'中'));
  }
  // Read whole, the one line is cut at the line limit and the elements at
  // the reader's limit: neither memory nor time grows with the file.
  TxtBookReader whole("", TxtEncodingUtf8);
  EXPECT_EQ(whole.readFile(path, false, true), -1);
  EXPECT_GT(whole.elements().size(), 0u);
  EXPECT_LE(whole.elements().size(), BaseReader::kMaxElements);
}

TEST_F(HostileTxtTest, OddLengthUtf16LeavesTheLastByteOut) {
  const std::string committed = hostileFile("odd-utf16.txt");
  ASSERT_EQ(detectTextEncoding(committed.c_str()), TxtEncodingUtf16LE);
  const std::string be = temp_.write(
      "odd-be.txt", "\xFE\xFF" + encodeAs("第一章 单\r\n一行字\r\n", "UTF-16BE") + "\x4E");
  struct Case {
    std::string path;
    int32_t encoding;
  };
  for (const Case& c : {Case{committed, TxtEncodingUtf16LE}, Case{be, TxtEncodingUtf16BE}}) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(detectTextEncoding(c.path.c_str()), c.encoding);
    const auto size = int64_t(std::filesystem::file_size(c.path));
    ASSERT_EQ(size % 2, 1);
    const std::vector<Listed> chapters = listChapters(c.path, c.encoding);
    ASSERT_EQ(chapters.size(), 1u);
    expectCovers(chapters, size);
    EXPECT_EQ(chapters[0].title, u"第一章 单");
    // The odd byte is no unit; the mark in front is a blank.
    EXPECT_EQ(decode(c.path, c.encoding, 0, int32_t(size) - 1), u"第一章 单一行字");
    // A range that starts inside a unit moves to the next one.
    EXPECT_EQ(decode(c.path, c.encoding, 3, int32_t(size) - 1), u"一章 单一行字");
  }
}

// A character split by a 2,048-byte buffer edge (a GBK pair, a UTF-8
// sequence, a UTF-16 surrogate pair), invalid sequences across the next edge
// and half a character at the very end. Only the broken characters may be
// lost, and the title after them is still found.
TEST_F(HostileTxtTest, InvalidBytesAtBufferEdges) {
  const size_t edge = TxtReaderCore::kBufferSize;
  struct Case {
    const char* charset;
    int32_t encoding;
    std::string mark;
    std::string split;   // a whole character, laid across the edge
    std::string broken;  // invalid sequences, laid across the next edge
    std::string tail;    // half a character, at the end of the file
  };
  const std::vector<Case> cases = {
      {"GBK", TxtEncodingGBK, "", "\xD6\xD0", "\x81\x0A\xFF\x80", "\xD6"},
      {"UTF-8", TxtEncodingUtf8, "", "\xE4\xB8\xAD", "\xE4\xB8" "a\xFF\xC3", "\xE4\xB8"},
      {"UTF-16LE", TxtEncodingUtf16LE, "\xFF\xFE", encodeAs("𠀋", "UTF-16LE"),
       std::string("\x40\xD8", 2) + encodeAs("a", "UTF-16LE"), std::string("\x40\xD8\x41", 3)},
      {"UTF-16BE", TxtEncodingUtf16BE, "\xFE\xFF", encodeAs("𠀋", "UTF-16BE"),
       std::string("\xDC\x0B\xD8\x40", 4), std::string("\xDC\x0B\x41", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    const std::string filler = encodeAs("a", c.charset);
    std::string bytes = c.mark;
    while (bytes.size() + c.split.size() / 2 < edge) bytes += filler;
    bytes += c.split;
    while (bytes.size() + c.broken.size() / 2 < 2 * edge) bytes += filler;
    bytes += c.broken + encodeAs("\n第二章 后\nEND", c.charset) + c.tail;
    const std::string path = temp_.write("edges.txt", bytes);

    const std::vector<Listed> chapters = listChapters(path, c.encoding);
    expectCovers(chapters, int64_t(bytes.size()));
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[1].title, u"第二章 后");

    const std::u16string units = decode(path, c.encoding, 0, int32_t(bytes.size()) - 1);
    EXPECT_LE(units.size(), bytes.size());
    const std::u16string whole = c.split.size() == 4 ? u"𠀋" : u"中";
    ASSERT_NE(units.find(whole), std::u16string::npos) << "the character across the edge is lost";
    EXPECT_EQ(units.find_first_not_of(u'a'), units.find(whole));
    EXPECT_NE(units.find(u"第二章 后END"), std::u16string::npos);
  }
}

// The UTF-8 test looks at the first 10,240 bytes: a character cut by the end
// of that sample is not a fault of the text.
TEST_F(HostileTxtTest, CharacterAcrossTheDetectionSampleIsStillUtf8) {
  for (size_t at : {10237u, 10238u, 10239u, 10240u}) {
    SCOPED_TRACE(at);
    const std::string path =
        temp_.write("sample.txt", std::string(at, 'a') + "中文" + std::string(100, 'b'));
    EXPECT_EQ(detectTextEncoding(path.c_str()), TxtEncodingUtf8);
  }
}

TEST_F(HostileTxtTest, PicturesArchivesAndPdfsNamedTxtAreNotText) {
  for (const char* name : {"png-header.txt", "zip-header.txt", "pdf-header.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = hostileFile(name);
    EXPECT_EQ(detectTextEncoding(path.c_str()), TxtEncodingUnreadable);
    TxtBookReaderForChapterList finder(TxtEncodingUnreadable);
    EXPECT_EQ(finder.readFile(path, false, false), -5);
    EXPECT_TRUE(finder.chapters().empty());
    TxtBookReader reader("", TxtEncodingUnreadable);
    EXPECT_EQ(reader.readRange(path, 0, 100, true), -5);
    EXPECT_TRUE(reader.elements().empty());
    EXPECT_EQ(reader.pageCount(), 0);
  }
}

}  // namespace
