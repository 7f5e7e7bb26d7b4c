/*
 * Builds small archives with minizip's writer in a temporary folder, unpacks them with
 * Zip::unzipFileAtPath and checks the files on disk as well as the result and error code. The
 * cases follow the stages of unpacking: entries refused before anything is written, damage found
 * midway that must be undone, and files or links already in the folder. makeZip() sets names and
 * Unix modes directly, which lets a test produce entries that must be refused.
 */
#include "platform/system/zip.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/system/file_manager.h"

namespace pf {
namespace {

// A name ending in a slash, such as "fonts/", unpacks as a folder, and its bytes are then not
// read.
struct Member {
  std::string name;
  std::string bytes;
  bool link = false;  // stored with a Unix link mode, `bytes` being the target
};

// Writes a small archive with minizip's writer, so each test shows the
// entries it is about.
bool makeZip(const std::string& path, const std::vector<Member>& members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const Member& m : members) {
    zip_fileinfo info{};
    // The mode goes into the upper 16 bits of external_fa, where isLink() looks for it.
    const unsigned mode = m.link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
    info.external_fa = static_cast<uLong>(mode) << 16;
    // The version (3 << 8) | 20 has 3, Unix, in its high byte. isLink() trusts the mode only with
    // that host, so without it the link case would pass as an ordinary file. After a first failure
    // the && skips the remaining minizip calls.
    ok = ok && zipOpenNewFileInZip4_64(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                       DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                       (3u << 8) | 20u, 0, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, m.bytes.data(), static_cast<unsigned>(m.bytes.size())) ==
                   ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose() stands before ok so that the archive is closed even when an entry failed.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so this must be a writable array, and root_ takes its
    // value only afterwards.
    char pattern[] = "/tmp/pf-zip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Only named, not made, so a test can tell whether unpacking created it.
    out_ = root_ + "/out";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string read(const std::string& path) {
    const auto data = Data::contentsOfFile(path);
    return data ? std::string(data->view()) : "<missing>";
  }
  std::string root_;
  std::string out_;
};

TEST_F(ZipTest, UnpacksFilesAndFoldersAndHonoursOverwrite) {
  const std::string zip = root_ + "/good.zip";
  // "fonts/cjk" has no entry of its own and must be made on the way to the font. Its 70000 bytes
  // exceed the unpacker's 65536-byte buffer, so it takes more than one read, and the "./" in the
  // third name must vanish.
  ASSERT_TRUE(makeZip(zip, {{"fonts/", ""},
                            {"fonts/cjk/song.ttf", std::string(70000, 's')},
                            {"cmaps/./UniGB", "cmap"},
                            {"readme", "new"}}));
  ASSERT_TRUE(FileManager::createDirectory(out_, true));
  ASSERT_TRUE(Data::fromString("old").writeToFile(out_ + "/readme"));

  Error error;
  ASSERT_TRUE(Zip::unzipFileAtPath(zip, out_, false, &error)) << error.message;
  EXPECT_EQ(read(out_ + "/fonts/cjk/song.ttf"), std::string(70000, 's'));
  EXPECT_EQ(read(out_ + "/cmaps/UniGB"), "cmap");
  EXPECT_EQ(read(out_ + "/readme"), "old");  // kept without overwrite
  // "old" and "new" are both three bytes long, so size alone cannot show that readme needs
  // replacing.
  ASSERT_TRUE(Zip::unzipFileAtPath(zip, out_, true, &error)) << error.message;
  EXPECT_EQ(read(out_ + "/readme"), "new");
  EXPECT_EQ(FileManager::subpathsAtPath(out_),
            (std::vector<std::string>{"cmaps", "cmaps/UniGB", "fonts", "fonts/cjk",
                                      "fonts/cjk/song.ttf", "readme"}));

  // Unpacked again over itself: files already holding their bytes stay the
  // same files; one changed in place (same size) or in its mode is written.
  struct stat before, after;
  ASSERT_EQ(::stat((out_ + "/fonts/cjk/song.ttf").c_str(), &before), 0);
  // Again the same length as the entry, four bytes; the CRC has to reveal the change.
  ASSERT_TRUE(Data::fromString("cmaq").writeToFile(out_ + "/cmaps/UniGB"));
  // The bytes still match here, and only the mode differs from the 0644 that unpacking gives.
  ASSERT_EQ(::chmod((out_ + "/readme").c_str(), 0600), 0);
  struct stat readmeBefore;
  ASSERT_EQ(::stat((out_ + "/readme").c_str(), &readmeBefore), 0);
  ASSERT_TRUE(Zip::unzipFileAtPath(zip, out_, true, &error)) << error.message;
  ASSERT_EQ(::stat((out_ + "/fonts/cjk/song.ttf").c_str(), &after), 0);
  // The inode tells a kept file from a rewritten one: writing renames a new temporary file over
  // the target, which brings another inode even when the bytes are equal.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read(out_ + "/cmaps/UniGB"), "cmap");
  struct stat readmeAfter;
  ASSERT_EQ(::stat((out_ + "/readme").c_str(), &readmeAfter), 0);
  EXPECT_NE(readmeAfter.st_ino, readmeBefore.st_ino);
  EXPECT_EQ(readmeAfter.st_mode & 07777, 0644u);
}

TEST_F(ZipTest, RefusesUnsafeArchivesBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::vector<Member> members;
    int code;
  };
  // Where "ok.txt" comes first, checking entries one at a time while unpacking would already have
  // written it before the bad one was met.
  const Case cases[] = {
      {"parent folder", {{"ok.txt", "1"}, {"../escaped.txt", "x"}}, Zip::kZipUnsafeEntry},
      {"parent deeper", {{"a/../../escaped.txt", "x"}}, Zip::kZipUnsafeEntry},
      {"backslash parent", {{"a\\..\\..\\escaped.txt", "x"}}, Zip::kZipUnsafeEntry},
      {"absolute", {{"ok.txt", "1"}, {"/tmp/escaped.txt", "x"}}, Zip::kZipUnsafeEntry},
      {"link", {{"ok.txt", "1"}, {"link", "/etc/passwd", true}}, Zip::kZipUnsafeEntry},
      {"oversized", {{"big.bin", std::string(5000, 'b')}}, Zip::kZipUnsafeEntry},
  };
  ZipLimits limits;
  // Below the 5000 bytes of "big.bin" but far above the other members. The cases share one error
  // code, so a tighter limit could hide a name or link check that no longer works.
  limits.maxEntrySize = 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string zip = root_ + "/bad.zip";
    std::filesystem::remove(zip);
    ASSERT_TRUE(makeZip(zip, c.members));
    Error error;
    EXPECT_FALSE(Zip::unzipFileAtPath(zip, out_, true, &error, limits));
    EXPECT_EQ(error.code, c.code);
    // The output folder is made only after all entries have passed, so its absence shows that the
    // refusal came first.
    EXPECT_FALSE(FileManager::fileExists(out_));
    EXPECT_FALSE(FileManager::fileExists(root_ + "/escaped.txt"));
  }
}

TEST_F(ZipTest, ATruncatedOrDamagedArchiveLeavesNothingBehind) {
  const std::string zip = root_ + "/good.zip";
  // Bytes that do not compress, so the middle of the archive is this entry's data.
  std::string noise;
  uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    // A fixed seed gives the same bytes on every run. The top byte is used because the low bits of
    // such a generator repeat after short periods and would compress.
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  ASSERT_TRUE(makeZip(zip, {{"a.txt", "first"}, {"b.bin", noise}}));
  const Data whole = *Data::contentsOfFile(zip);

  Error error;
  const std::string truncated = root_ + "/truncated.zip";
  // A ZIP's directory lies at its end, so half the file has none and opening fails before any
  // entry is read.
  ASSERT_TRUE(whole.subdata(0, whole.length() / 2).writeToFile(truncated));
  EXPECT_FALSE(Zip::unzipFileAtPath(truncated, out_, true, &error));
  EXPECT_EQ(error.code, Zip::kZipCannotOpen);

  // The directory intact, the second entry's bytes changed: found while
  // unpacking, and the first entry, already written, is taken back.
  std::vector<uint8_t> bytes(whole.bytes(), whole.bytes() + whole.length());
  // XOR with a nonzero value is sure to change the byte. Whether inflating stumbles on it or only
  // the checksum at closing does, the code is kZipDamaged.
  bytes[bytes.size() / 2] ^= 0x5a;
  const std::string damaged = root_ + "/damaged.zip";
  ASSERT_TRUE(Data(bytes).writeToFile(damaged));
  // Made beforehand, so undo() has no claim on it: the folder must remain, but without a.txt or a
  // temporary file.
  ASSERT_TRUE(FileManager::createDirectory(out_, true));
  EXPECT_FALSE(Zip::unzipFileAtPath(damaged, out_, true, &error));
  EXPECT_EQ(error.code, Zip::kZipDamaged);
  EXPECT_TRUE(FileManager::contentsOfDirectory(out_)->empty());

  EXPECT_FALSE(Zip::unzipFileAtPath(root_ + "/none.zip", out_, true, &error));
  EXPECT_EQ(error.code, Zip::kZipCannotOpen);
}

TEST_F(ZipTest, NeverWritesThroughALinkInTheFolder) {
  const std::string outside = root_ + "/outside";
  ASSERT_TRUE(FileManager::createDirectory(outside, true));
  ASSERT_TRUE(FileManager::createDirectory(out_, true));
  // The link leads to a real folder, so a check that followed it would be satisfied and song.ttf
  // would land in outside. makeFolders() uses lstat(), sees the link itself and stops.
  ASSERT_EQ(symlink(outside.c_str(), (out_ + "/fonts").c_str()), 0);
  const std::string zip = root_ + "/good.zip";
  ASSERT_TRUE(makeZip(zip, {{"fonts/song.ttf", "s"}}));
  Error error;
  EXPECT_FALSE(Zip::unzipFileAtPath(zip, out_, true, &error));
  EXPECT_EQ(error.code, Zip::kZipUnsafeEntry);
  EXPECT_TRUE(FileManager::contentsOfDirectory(outside)->empty());
}

}  // namespace
}  // namespace pf
