// Output files appear whole or not at all.
#include "engine/base/zl_unix_file_output_stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/base/zl_zip_test_writer.h"

namespace {

// Checks that a target file changes only when close() succeeds, and that failures leave neither a
// changed target nor a stray temporary file. Each test gets its own folder, so counting the
// entries there shows whether a temporary file stayed behind. Failures are provoked with a target
// that cannot be renamed over, a file-size limit and a missing folder.
class OutputStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_out_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    target_ = dir_ + "/target.txt";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string contents(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  int fileCount() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      (void)entry;
      ++count;
    }
    return count;
  }

  std::string dir_;
  std::string target_;
};

TEST_F(OutputStreamTest, ReplacesTheTargetOnlyOnClose) {
  ASSERT_TRUE(zltest::writeFile(target_, "old"));
  ZLUnixFileOutputStream out(target_);
  ASSERT_TRUE(out.open());
  // rfind with position 0 matches only at the start, so this is a prefix test: the temporary file
  // lies beside the target, where a rename stays within one folder.
  EXPECT_EQ(out.tempPath().rfind(target_ + ".", 0), 0u);
  EXPECT_EQ(std::filesystem::status(out.tempPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(out.write("new ", 4), 4);
  out.write(std::string("content"));
  EXPECT_EQ(contents(target_), "old");
  out.close();
  EXPECT_FALSE(out.hasErrors());
  EXPECT_EQ(contents(target_), "new content");
  EXPECT_EQ(fileCount(), 1);  // no temporary file left behind
}

TEST_F(OutputStreamTest, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  // A non-empty folder cannot be replaced by a file.
  std::filesystem::create_directory(target_);
  ASSERT_TRUE(zltest::writeFile(target_ + "/keep", "k"));
  {
    ZLUnixFileOutputStream out(target_);
    ASSERT_TRUE(out.open());
    out.write(std::string("data"));
  }  // the destructor closes
  EXPECT_TRUE(std::filesystem::is_directory(target_));
  // Only direct entries count: the target folder is the one, the file inside it is not seen, and a
  // leftover temporary file would make two.
  EXPECT_EQ(fileCount(), 1);
}

TEST_F(OutputStreamTest, AFailedFlushLeavesTheTargetAndNoTemporaryFile) {
  ASSERT_TRUE(zltest::writeFile(target_, "good"));
  // The data sits in the stream's buffer until close; a file-size limit makes
  // the flush fail the way a full disk would.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
  // error instead.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ZLUnixFileOutputStream out(target_);
  ASSERT_TRUE(out.open());
  rlimit limited = saved;
  // Only the soft limit drops, so the saved value can be set again without privileges. The 1000
  // bytes written below exceed it.
  limited.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  out.write(std::string(1000, 'x'));
  out.close();
  // The limit holds for the whole process, so it is lifted before the checks run.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_TRUE(out.hasErrors());
  EXPECT_EQ(contents(target_), "good");
  EXPECT_EQ(fileCount(), 1);
}

TEST_F(OutputStreamTest, CannotOpenInAMissingFolderAndWritesNothing) {
  ZLUnixFileOutputStream out(dir_ + "/missing/target.txt");
  EXPECT_FALSE(out.open());
  EXPECT_EQ(out.write("x", 1), 0);
  // The failed open() leaves the error flag false; the write without a file sets it.
  EXPECT_TRUE(out.hasErrors());
  out.close();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing"));
}

}  // namespace
