// Plain-file streams: reading, rewinding, clamped skips and seeks, refusals,
// and decorators sharing one open file.
#include "engine/base/zl_unix_file_input_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/log/log.h"
#include "engine/base/zl_input_stream_decorator.h"
#include "engine/base/zl_zip_test_writer.h"

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_stream_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/data.bin";
    ASSERT_TRUE(zltest::writeFile(path_, "0123456789"));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string path_;
};

TEST_F(FileStreamTest, ReadsAndRewindsOnASecondOpen) {
  ZLUnixFileInputStream stream(path_);
  EXPECT_EQ(stream.size(), 0);
  EXPECT_EQ(stream.read(nullptr, 3), 0);
  ASSERT_TRUE(stream.open());
  EXPECT_EQ(stream.size(), 10);
  char buffer[16];
  ASSERT_EQ(stream.read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(stream.offset(), 4);
  ASSERT_TRUE(stream.open());
  EXPECT_EQ(stream.offset(), 0);
  ASSERT_EQ(stream.read(buffer, 16), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(stream.read(buffer, 16), 0);
  EXPECT_EQ(stream.read(buffer, -1), 0);

  ASSERT_TRUE(stream.open());  // a skip right after reopening counts from the start
  EXPECT_EQ(stream.read(nullptr, 6), 6);
  EXPECT_EQ(stream.offset(), 6);
  stream.close();
  EXPECT_EQ(stream.read(buffer, 4), 0);
}

TEST_F(FileStreamTest, SkipsAndSeeksStopAtTheEnds) {
  ZLUnixFileInputStream stream(path_);
  ASSERT_TRUE(stream.open());
  EXPECT_EQ(stream.read(nullptr, 4), 4);
  EXPECT_EQ(stream.read(nullptr, 1000), 6);  // only what is left
  EXPECT_EQ(stream.offset(), 10);
  EXPECT_EQ(stream.read(nullptr, 5), 0);
  stream.seek(1 << 30, true);
  EXPECT_EQ(stream.offset(), 10);
  stream.seek(-3, false);
  EXPECT_EQ(stream.offset(), 7);
  stream.seek(-100, false);
  EXPECT_EQ(stream.offset(), 0);
  stream.seek(2, true);
  char buffer[2];
  ASSERT_EQ(stream.read(buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "23");
}

TEST_F(FileStreamTest, ReadsRangeAfterRangeAndWhatWasAddedAfterTheEnd) {
  ZLUnixFileInputStream stream(path_);
  ASSERT_TRUE(stream.open());
  char buffer[16];
  const auto readAt = [&](int at, int n) {
    stream.seek(at, true);
    const int got = stream.read(buffer, n);
    return std::string(buffer, static_cast<size_t>(std::max(got, 0)));
  };
  EXPECT_EQ(readAt(0, 3), "012");
  EXPECT_EQ(readAt(3, 3), "345");  // where the last read stopped
  EXPECT_EQ(stream.offset(), 6);
  EXPECT_EQ(readAt(4, 2), "45");   // back
  EXPECT_EQ(readAt(8, 16), "89");  // to the end
  EXPECT_EQ(stream.offset(), 10);
  // The file grows; a range from where the last read hit the end reads
  // the new bytes.
  ASSERT_TRUE(zltest::writeFile(path_, "0123456789ab"));
  EXPECT_EQ(readAt(10, 16), "ab");
  EXPECT_EQ(stream.offset(), 12);
}

// A file read in small pieces reads ahead once it has read in order for a
// while; whatever the reads, seeks and skips, each piece holds the file's
// bytes at the stream's offset.
TEST_F(FileStreamTest, PiecesReadInOrderOrNotHoldTheFilesBytes) {
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  ASSERT_TRUE(zltest::writeFile(path_, bytes));
  ZLUnixFileInputStream stream(path_);
  ASSERT_TRUE(stream.open());
  std::string buffer(120000, '\0');
  // Reads n bytes and checks them against the file where the stream stood.
  const auto readChecked = [&](int n) {
    const int at = stream.offset();
    const int got = stream.read(buffer.data(), n);
    const int expected = std::max(0, std::min(n, static_cast<int>(bytes.size()) - at));
    EXPECT_EQ(got, expected) << "reading " << n << " at " << at;
    EXPECT_EQ(buffer.compare(0, static_cast<size_t>(std::max(got, 0)), bytes, static_cast<size_t>(at),
                             static_cast<size_t>(std::max(got, 0))),
              0)
        << "reading " << n << " at " << at;
    EXPECT_EQ(stream.offset(), at + std::max(got, 0));
  };
  for (int k = 0; k < 75; ++k) readChecked(2048);  // well past the point it reads ahead
  stream.seek(stream.offset(), true);              // range after range: where it stands
  readChecked(2048);
  stream.seek(-1000, false);  // back into what was read ahead
  readChecked(500);
  readChecked(3000);
  stream.seek(stream.offset() + 10, true);  // forward, still inside it
  readChecked(2048);
  EXPECT_EQ(stream.read(nullptr, 70000), 70000);  // a skip past it
  readChecked(2048);
  readChecked(100000);  // a large read after small ones
  for (int k = 0; k < 40; ++k) readChecked(3000);  // pieces across each refill, to the end
  EXPECT_EQ(stream.offset(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(stream.open());  // rewound
  readChecked(10);
  stream.seek(static_cast<int>(bytes.size()) - 5000, true);
  for (int k = 0; k < 3; ++k) readChecked(2048);
}

TEST_F(FileStreamTest, RefusesWhatCannotBeReadToAnEnd) {
  EXPECT_FALSE(ZLUnixFileInputStream(dir_ + "/missing").open());
  {
    QVLogCapture log;
    EXPECT_FALSE(ZLUnixFileInputStream(dir_).open());
    EXPECT_TRUE(log.contains("not a regular file"));
  }
  // A sparse file of exactly 2 GiB: one byte more than an int can address.
  const std::string huge = dir_ + "/huge.bin";
  ASSERT_TRUE(zltest::writeFile(huge, ""));
  if (truncate(huge.c_str(), 1LL << 31) != 0) {
    GTEST_SKIP() << "no sparse files here";
  }
  QVLogCapture log;
  ZLUnixFileInputStream stream(huge);
  EXPECT_FALSE(stream.open());
  EXPECT_EQ(stream.size(), 0);
  EXPECT_TRUE(log.contains("too large"));
}

TEST_F(FileStreamTest, DecoratorsKeepTheirOwnPositions) {
  qv_shared_ptr<ZLInputStream> base = new ZLUnixFileInputStream(path_);
  ZLInputStreamDecorator first(base);
  ZLInputStreamDecorator second(base);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(second.open());
  EXPECT_EQ(first.size(), 10);
  char buffer[3];
  ASSERT_EQ(first.read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  second.seek(5, true);
  ASSERT_EQ(second.read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "567");
  ASSERT_EQ(first.read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "345");
  first.seek(-2, false);
  EXPECT_EQ(first.offset(), 4);
  ASSERT_EQ(first.read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], '4');
}

}  // namespace
