// gzip streams and the raw-inflate decompressor under them.
#include "engine/base/zl_gzip_input_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/log/log.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_unix_file_input_stream.h"
#include "engine/base/zl_z_decompressor.h"
#include "engine/base/zl_zip_test_writer.h"

using zltest::buildGzip;
using zltest::GzipOptions;

namespace {

// Writes gzip or raw deflate bytes to a scratch folder and reads them back, to check header
// parsing, damaged bodies, seeking and where a member ends. Most tests go through the stream that
// ZLFile hands out; one drives ZLZDecompressor directly over a plain file stream. SetUp makes a
// new folder and a mixed text for each test, and TearDown removes the folder. A stream that does
// not open comes back from readGzip as a marker string, so a refused header is told apart from
// empty content.
class GzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_gz_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    text_ = zltest::noise(5000);
    // Adds 3000 * 18 = 54000 repetitive bytes after the noise, so offset 40000 in the seek test
    // lies inside the text.
    for (int i = 0; i < 3000; ++i) {
      text_ += "words words words ";
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // All calls share one path, so a later write replaces what an earlier returned path names;
  // finish reading before writing again.
  std::string write(const std::string& bytes) {
    const std::string path = dir_ + "/f.txt.gz";
    EXPECT_TRUE(zltest::writeFile(path, bytes));
    return path;
  }
  static std::string readGzip(const std::string& path, int chunk = 4096) {
    qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
    if (stream.isNull() || !stream->open()) {
      return "<closed>";
    }
    return zltest::readAll(*stream, chunk);
  }

  std::string dir_;
  std::string text_;
};

TEST_F(GzipTest, SkipsEveryOptionalHeaderPart) {
  struct Case {
    const char* what;
    GzipOptions options;
  };
  const Case cases[] = {
      {"bare", {}},
      {"name", {.name = "book.txt"}},
      {"all parts",
       {.name = "book.txt", .comment = "a comment", .extra = "XY\2\0ab", .headerCrc = true}},
  };
  for (const Case& c : cases) {
    const std::string path = write(buildGzip(text_, c.options));
    EXPECT_EQ(readGzip(path), text_) << c.what;
    // Chunks of one byte force the stream to keep its state across thousands of reads.
    EXPECT_EQ(readGzip(path, 1), text_) << c.what;
  }
  // Empty content must still open: the result is an empty string, not the marker for a failed
  // open.
  EXPECT_EQ(readGzip(write(buildGzip(""))), "");
}

TEST_F(GzipTest, RefusesBrokenHeaders) {
  const std::string good = buildGzip(text_);
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The explicit lengths keep the zero bytes that a plain C string would stop at. The last case
  // declares an extra field of 0xFFFF = 65535 bytes with only two behind it.
  const Case cases[] = {
      {"name without its zero", buildGzip(text_, {.name = "never ends", .unterminatedName = true}),
       "file name runs past the end"},
      {"reserved flag", buildGzip(text_, {.extraFlags = 0x20}), "reserved flags"},
      {"not gzip", "plain text, long enough to hold a header", "not a gzip stream"},
      {"other method", std::string("\x1F\x8B\x07", 3) + good.substr(3), "not a gzip stream"},
      {"header only", good.substr(0, 10), "truncated after its header"},
      {"extra field too long", std::string("\x1F\x8B\x08\x04\0\0\0\0\0\3\xFF\xFF", 12) + "ab",
       "extra field runs past the end"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a reason logged by an earlier one cannot satisfy the check.
    QVLogCapture log;
    EXPECT_EQ(readGzip(write(c.bytes)), "<closed>") << c.what;
    EXPECT_TRUE(log.contains(c.reason)) << c.what;
  }
}

TEST_F(GzipTest, DamagedBodiesEndEarlyInBoundedTime) {
  const std::string good = buildGzip(text_);
  std::string flipped = good;
  // Starting at 40 and stopping 8 bytes short leaves the header and the gzip trailer (checksum and
  // length) whole, so only deflate data is damaged. XOR with a nonzero value changes each byte it
  // touches.
  for (size_t i = 40; i + 8 < flipped.size(); i += 50) {
    flipped[i] = static_cast<char>(flipped[i] ^ 0x33);
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  // In the garbage body the first deflate block has type bits 11, which the format reserves, so
  // inflating fails at once.
  const Case cases[] = {
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"flipped bytes", flipped},
      {"garbage body", good.substr(0, 10) + std::string(100000, '\xFF')},
  };
  for (const Case& c : cases) {
    QVLogCapture log;
    const std::string got = readGzip(write(c.bytes));
    EXPECT_NE(got, text_) << c.what;
    EXPECT_LT(got.size(), text_.size()) << c.what;
    EXPECT_FALSE(log.lines().empty()) << c.what;
  }
}

TEST_F(GzipTest, SeeksByDecompressingAgain) {
  qv_shared_ptr<ZLInputStream> stream = ZLFile(write(buildGzip(text_))).openInputStream();
  ASSERT_TRUE(stream->open());
  EXPECT_EQ(stream->size(), 0);  // not known for gzip
  char buffer[32];
  stream->seek(40000, true);
  ASSERT_EQ(stream->read(buffer, 32), 32);
  EXPECT_EQ(std::string(buffer, 32), text_.substr(40000, 32));
  // The stream stands at 40000 + 32 = 40032 here. Deflate data cannot be run backwards, so
  // reaching 10 means starting over and skipping forward.
  stream->seek(10, true);
  EXPECT_EQ(stream->offset(), 10);
  ASSERT_EQ(stream->read(buffer, 32), 32);
  EXPECT_EQ(std::string(buffer, 32), text_.substr(10, 32));
}

TEST_F(GzipTest, ASecondMemberIsReportedNotMerged) {
  QVLogCapture log;
  // The gzip format allows members to follow one another; here the content ends with the first,
  // and the log tells that more was there.
  EXPECT_EQ(readGzip(write(buildGzip("first") + buildGzip("second"))), "first");
  EXPECT_TRUE(log.contains("after the first gzip member"));
}

TEST_F(GzipTest, DecompressorStopsAtTheStreamEndAndGivesBackUnusedInput) {
  const std::string deflated = zltest::deflateRaw(text_);
  const std::string path = dir_ + "/raw.bin";
  ASSERT_TRUE(zltest::writeFile(path, deflated + "TRAILER!"));
  ZLUnixFileInputStream base(path);
  ASSERT_TRUE(base.open());
  ZLZDecompressor decompressor(-1);  // open-ended: runs to the end of the deflate data only
  // The 100 spare bytes make the call ask for more than the data holds, so it has to stop at the
  // deflate end mark and not at a full buffer.
  std::string out(text_.size() + 100, '\0');
  const int got = decompressor.decompress(base, out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(got, static_cast<int>(text_.size()));
  out.resize(static_cast<size_t>(got));
  EXPECT_EQ(out, text_);
  EXPECT_EQ(decompressor.state(), ZLZDecompressor::State::StreamEnd);
  // Input read past the deflate data must be given back, or the trailer read below would start too
  // late.
  EXPECT_EQ(base.offset(), static_cast<int>(deflated.size()));
  char trailer[8];
  ASSERT_EQ(base.read(trailer, 8), 8);
  EXPECT_EQ(std::string(trailer, 8), "TRAILER!");
  EXPECT_EQ(decompressor.decompress(base, out.data(), 10), 0);
}

TEST_F(GzipTest, SkippingAHugeOutputKeepsMemoryFixed) {
  // 64 MiB of zeros from a file of some 64 KiB: skipped through the fixed
  // 32 KiB window, never gathered.
  const std::string bomb = buildGzip(std::string(64 << 20, '\0'));
  ASSERT_LT(bomb.size(), 100000u);
  qv_shared_ptr<ZLInputStream> stream = ZLFile(write(bomb)).openInputStream();
  ASSERT_TRUE(stream->open());
  // A null buffer skips. The request is the largest int, while the result is what was really
  // there, 67108864 bytes.
  EXPECT_EQ(stream->read(nullptr, 0x7FFFFFFF), 64 << 20);
  EXPECT_EQ(stream->read(nullptr, 1), 0);
}

}  // namespace
