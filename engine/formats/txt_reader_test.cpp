// Encoding detection and line cutting of TXT files.
#include "engine/formats/txt_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formats/txt_test_fixtures.h"

namespace {

using txt_test::encodeAs;
using txt_test::ScratchDir;

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Traditional text, so that it has a Big5 form as well.
const char kChineseText[] =
    "第一章 出門\n　　他走了很遠的路，到了山上。天色已經晚了，風從東邊吹來。\n"
    "　　「我們明天再走吧。」她說。他點點頭，沒有說話。\n";

TEST(TxtEncodingTest, DetectsByMarkSignatureAndContent) {
  ScratchDir dir;
  const std::string big5 = encodeAs(repeat(kChineseText, 20), "BIG5");
  const std::string gbk = encodeAs(repeat(kChineseText, 20), "GBK");
  ASSERT_FALSE(big5.empty());
  ASSERT_FALSE(gbk.empty());
  // Two-byte UTF-8 sequences only (é), the sample limit falling inside one.
  std::string latin = std::string(10239, 'a') + "\xC3\xA9" + repeat("caf\xC3\xA9 ", 10);
  struct Case {
    const char* name;
    std::string bytes;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"utf8-bom", "\xEF\xBB\xBF" "abc", TxtEncodingUtf8Bom},
      {"utf16le", "\xFF\xFE" "a\0", TxtEncodingUtf16LE},
      {"utf16be", "\xFE\xFF\0a", TxtEncodingUtf16BE},
      {"empty", "", TxtEncodingUtf8},
      {"ascii", "plain text\r\nsecond line\n", TxtEncodingUtf8},
      {"utf8-chinese", kChineseText, TxtEncodingUtf8},
      {"gbk", gbk, TxtEncodingGBK},
      {"big5", big5, TxtEncodingBig5},
      // 锘 in GBK is EF BB: without the third byte of a mark it is no mark.
      {"gbk-like-mark", encodeAs("锘中文的文本，不是标记。", "GBK"), TxtEncodingGBK},
      {"utf8-cut-by-sample", latin, TxtEncodingUtf8},
      {"utf8-bad-two-byte", "ab\xC3(", TxtEncodingGBK},
      // Not text: refused instead of being read as GBK.
      {"zip", std::string("PK\x03\x04") + "\x14\0\0\0" + repeat("x", 40), TxtEncodingUnreadable},
      {"png", "\x89PNG\r\n\x1A\n" + repeat("\0\x01", 20), TxtEncodingUnreadable},
      {"pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", TxtEncodingUnreadable},
      {"gif", "GIF89a" + repeat("\x01", 10), TxtEncodingUnreadable},
      {"jpeg", "\xFF\xD8\xFF\xE0" + repeat("\x01", 10), TxtEncodingUnreadable},
      {"rar", "Rar!\x1A\x07\0", TxtEncodingUnreadable},
      {"bmp", std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0", 14), TxtEncodingUnreadable},
      // "BM" alone is just text.
      {"bm-text", "BMW cars are fast.\n", TxtEncodingUtf8},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(std::string(c.name) + ".txt", c.bytes);
    EXPECT_EQ(detectTextEncoding(path.c_str()), c.expected) << c.name;
  }
  EXPECT_EQ(detectTextEncoding((dir.path() + "/missing.txt").c_str()), TxtEncodingUnreadable);
  EXPECT_EQ(detectTextEncoding(nullptr), TxtEncodingUnreadable);
  EXPECT_EQ(detectTextEncoding(dir.path().c_str()), TxtEncodingUnreadable);  // a folder
}

TEST(TxtEncodingTest, FileSizeAndNames) {
  ScratchDir dir;
  EXPECT_EQ(fileSize(dir.write("a.txt", "12345")), 5);
  EXPECT_EQ(fileSize(dir.path() + "/missing.txt"), -1);
  EXPECT_STREQ(txtEncodingName(TxtEncodingGBK), "GBK");
  EXPECT_STREQ(txtEncodingName(TxtEncodingUtf16BE), "UTF-16BE");
  EXPECT_STREQ(txtEncodingName(99), "unreadable");
}

// Records what the core hands over: one entry per piece, "|" after each
// ended line.
class RecordingReader : public TxtReader {
 public:
  explicit RecordingReader(int32_t encoding) : TxtReader("") { encoding_ = encoding; }
  void beginText() override { log += "<"; }
  void endText() override { log += ">"; }
  int appendLineBytes(const char* bytes, int32_t count, int32_t endOffset) override {
    pieces.emplace_back(std::string(bytes, static_cast<size_t>(count)), endOffset);
    log += "[" + std::to_string(count) + "@" + std::to_string(endOffset) + "]";
    return failAfter-- == 0 ? 0 : 1;
  }
  int endLine() override {
    log += "|";
    return 1;
  }
  std::string log;
  std::vector<std::pair<std::string, int32_t>> pieces;
  int failAfter = -1;
};

TEST(TxtCoreTest, CutsByteLines) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* log;
  };
  const std::vector<Case> cases = {
      // The empty line between is skipped; the last line has no end.
      {"lf", "ab\n\ncd", "<[3@3]|[2@6]|>"},
      {"crlf", "ab\r\ncd\r\n", "<[4@4]|[4@8]|>"},
      {"lone-cr", "ab\rcd", "<[3@3]|[2@5]|>"},
      {"cr-lf-alone", "a\n\r\nb", "<[2@2]|[2@4]|[1@5]|>"},
      {"leading-lf", "\n\nx", "<[1@3]|>"},
      {"empty", "", "<>"},
      // CR LF across the 2,048-byte boundary is one line end.
      {"split-crlf", std::string(2047, 'x') + "\r\nz", "<[2048@2048]|[1@2050]|>"},
      // A line over the boundary arrives in two pieces and is ended once.
      {"long-line", std::string(3000, 'y') + "\nq", "<[2048@2048][953@3001]|[1@3002]|>"},
      // An LF first in a buffer ends the line begun before it.
      {"lf-at-boundary", std::string(2048, 'w') + "\nv", "<[2048@2048][1@2049]|[1@2050]|>"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(std::string(c.name) + ".txt", c.bytes);
    RecordingReader reader(TxtEncodingUtf8);
    EXPECT_EQ(reader.readFile(path, false, false), -1) << c.name;
    EXPECT_EQ(reader.log, c.log) << c.name;
  }
}

TEST(TxtCoreTest, RangesAndFailures) {
  ScratchDir dir;
  const std::string path = dir.write("r.txt", "one\ntwo\nthree\n");
  {
    RecordingReader reader(TxtEncodingGBK);
    EXPECT_EQ(reader.readRange(path, 4, 7, true), -1);
    EXPECT_EQ(reader.log, "<[4@8]|>");
    EXPECT_EQ(reader.pieces[0].first, "two\n");
  }
  {
    RecordingReader reader(TxtEncodingGBK);  // inverted and beyond the file
    EXPECT_EQ(reader.readRange(path, 9, 3, false), -1);
    EXPECT_EQ(reader.log, "<>");
    RecordingReader beyond(TxtEncodingGBK);
    EXPECT_EQ(beyond.readRange(path, 500, 900, false), -1);
    EXPECT_EQ(beyond.log, "<>");
  }
  {
    RecordingReader reader(TxtEncodingGBK);
    reader.failAfter = 1;  // the second piece is refused: no endText
    EXPECT_EQ(reader.readFile(path, false, false), -2);
    EXPECT_EQ(reader.log, "<[4@4]|[4@8]");
  }
  RecordingReader unreadable(TxtEncodingUnreadable);
  EXPECT_EQ(unreadable.readFile(path, false, false), -5);
  EXPECT_EQ(unreadable.log, "");
  RecordingReader missing(TxtEncodingUtf8);
  EXPECT_EQ(missing.readRange(dir.path() + "/none.txt", 0, 10, false), -4);
  EXPECT_EQ(missing.log, "");
}

TEST(TxtCoreTest, Utf16CutsWholeUnitsOnly) {
  ScratchDir dir;
  // 上 is U+4E0A: its bytes hold 0A, which is no line end in UTF-16.
  const std::string le = std::string("\xFF\xFE") + encodeAs("上\n\nab\r\n下", "UTF-16LE");
  const std::string be = std::string("\xFE\xFF") + encodeAs("上\n\nab\r\n下", "UTF-16BE");
  for (const auto& [encoding, bytes] : {std::pair<int32_t, std::string>{TxtEncodingUtf16LE, le},
                                        std::pair<int32_t, std::string>{TxtEncodingUtf16BE, be}}) {
    const std::string path = dir.write("u16.txt", bytes);
    RecordingReader reader(encoding);
    EXPECT_EQ(reader.readFile(path, false, false), -1);
    // Mark and 上 and LF; the empty line skipped; a b CR LF; 下.
    EXPECT_EQ(reader.log, "<[6@6]|[8@16]|[2@18]|>") << encoding;

    // A range starting at an odd offset moves to the next unit; an odd byte
    // at its end is left out.
    RecordingReader odd(encoding);
    EXPECT_EQ(odd.readRange(path, 7, 14, true), -1);
    EXPECT_EQ(odd.log, "<[6@14]|>") << encoding;
  }
  // CR LF units split by the buffer boundary are one line end.
  std::string split = "\xFF\xFE" + std::string(2044, 'x');  // 1,023 units with the mark
  split += encodeAs("\r\nz", "UTF-16LE");
  const std::string path = dir.write("split.txt", split);
  RecordingReader reader(TxtEncodingUtf16LE);
  EXPECT_EQ(reader.readFile(path, false, false), -1);
  EXPECT_EQ(reader.log, "<[2048@2048]|[2@2052]|>");
}

TEST(TxtReaderTest, WholeFileIsNotLaidOutButARangeIs) {
  ScratchDir dir;
  const std::string path = dir.write("w.txt", "line\n");
  RecordingReader whole(TxtEncodingUtf8);
  EXPECT_EQ(whole.readFile(path, false, false), -1);
  EXPECT_TRUE(whole.wholeFile());
  EXPECT_TRUE(whole.needsLayout());
  EXPECT_FALSE(whole.core().isNull());

  RecordingReader range(TxtEncodingUtf8);
  EXPECT_EQ(range.readRange(path, 0, 4, true), -1);
  EXPECT_TRUE(range.countOnly());
  EXPECT_FALSE(range.needsLayout());
  EXPECT_EQ(range.sourcePath(), path);
}

}  // namespace
