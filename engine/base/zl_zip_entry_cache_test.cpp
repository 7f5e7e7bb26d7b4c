// Several threads opening entries of several archives at once: the directory
// cache is shared, streams are not. Meant for the ThreadSanitizer build too.
#include "engine/base/zl_zip_entry_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_test_writer.h"

namespace {

// The text depends on both indices, so a read that lands in the wrong archive or entry fails the
// comparison. The length varies with the entry as well: entry 0 has 200 lines and entry 3 has 200
// + 37 * 3 = 311.
std::string entryText(int archive, int entry) {
  std::string text;
  for (int i = 0; i < 200 + 37 * entry; ++i) {
    text += "archive " + std::to_string(archive) + " entry " + std::to_string(entry) + " line " +
            std::to_string(i) + "\n";
  }
  return text;
}

TEST(ZipEntryCacheThreads, ManyThreadsReadManyArchivesAtOnce) {
  char pattern[] = "/tmp/qv_zipmt_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  constexpr int kArchives = 7;  // more than the cache holds, so slots churn
  constexpr int kEntries = 4;
  std::vector<std::string> archives;
  for (int a = 0; a < kArchives; ++a) {
    std::vector<zltest::ZipEntry> entries;
    // Entries 0 and 2 are deflated (method 8) and entries 1 and 3 are stored (method 0), so both
    // ways of reading run side by side.
    for (int e = 0; e < kEntries; ++e) {
      entries.push_back({.name = "OEBPS/e" + std::to_string(e) + ".xhtml",
                         .data = entryText(a, e),
                         .method = e % 2 == 0 ? 8 : 0});
    }
    archives.push_back(dir + "/book" + std::to_string(a) + ".epub");
    ASSERT_TRUE(zltest::writeFile(archives.back(), zltest::buildZip(entries)));
  }

  // The workers only count; the expectations are checked on the main thread after the joins. The
  // counters are atomic because all eight threads add to them.
  std::atomic<int> mismatches{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // A fixed seed for each thread repeats the same picks on every run; only the interleaving of
      // the threads varies.
      uint32_t seed = 12345u + static_cast<uint32_t>(t);
      for (int i = 0; i < 60; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so the picks are taken
        // from higher bits, and from different ones for archive and entry.
        const int a = static_cast<int>((seed >> 8) % kArchives);
        const int e = static_cast<int>((seed >> 20) % kEntries);
        const std::string path = archives[a] + ":OEBPS/e" + std::to_string(e) + ".xhtml";
        // One thread empties the cache at i = 0, 10, ... 50, while the others may be in the middle
        // of using a directory they got from it.
        if (t == 0 && i % 10 == 0) {
          ZLZipEntryCache::clearCache();
        }
        const ZLFile file(path);
        qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
        // The order matters: the null test has to come before open(), and open() before readAll().
        // Chunks of 1000 bytes spread an entry over several reads, which gives the threads more
        // chances to interleave.
        if (!file.exists() || stream.isNull() || !stream->open() ||
            zltest::readAll(*stream, 1000) != entryText(a, e)) {
          ++mismatches;
        }
        ++reads;
      }
    });
  }
  // The lambdas capture locals by reference, so the threads have to finish before the test
  // returns. Destroying a thread that is still joinable would also end the process.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(reads.load(), 8 * 60);
  EXPECT_EQ(mismatches.load(), 0);
  ZLZipEntryCache::clearCache();
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A book downloaded again under the same name is read anew: its directory is
// looked up by the archive's path and size.
TEST(ZLZipEntryCacheTest, AnArchiveReplacedUnderItsNameIsReadAgain) {
  char pattern[] = "/tmp/qv_zipcache_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string book = dir + "/book.epub";
  ZLZipEntryCache::clearCache();
  // A new ZLFile and stream are made for each call, so nothing but the cache can carry over from
  // one read to the next. "(none)" tells a failed open from an empty entry.
  const auto read = [&](const std::string& entry) {
    qv_shared_ptr<ZLInputStream> stream = ZLFile(book + ":" + entry).openInputStream();
    return !stream.isNull() && stream->open() ? zltest::readAll(*stream) : std::string("(none)");
  };
  ASSERT_TRUE(zltest::writeFile(book, zltest::buildZip({{.name = "a.txt", .data = "first"}})));
  EXPECT_EQ(read("a.txt"), "first");
  // Path and size are unchanged here, so this read may use the directory kept from the one before.
  EXPECT_EQ(read("a.txt"), "first");
  // The second entry makes the archive larger, which changes the size that the lookup compares.
  // The cache is deliberately not cleared in between.
  ASSERT_TRUE(zltest::writeFile(
      book, zltest::buildZip({{.name = "b.txt", .data = "new"}, {.name = "a.txt", .data = "second"}})));
  EXPECT_EQ(read("a.txt"), "second");
  EXPECT_EQ(read("b.txt"), "new");
  ZLZipEntryCache::clearCache();
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A book of thousands of files: its central directory is read in blocks,
// and records that straddle two blocks, ZIP64 ones among them, come whole.
TEST(ZLZipEntryCacheTest, ADirectoryOfManyBlocksIsReadWhole) {
  char pattern[] = "/tmp/qv_zipbig_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string book = dir + "/book.epub";
  constexpr int kEntries = 5000;  // about 850 KB of directory
  std::vector<zltest::ZipEntry> entries;
  for (int i = 0; i < kEntries; ++i) {
    // Name lengths run from 100 to 116 letters plus the number, so block boundaries fall at
    // varying places inside the records. ZIP64 entries come at i = 3, 10, 17 and so on; as 7 and
    // 17 share no factor, they meet all the padding lengths.
    entries.push_back({.name = "OEBPS/text/" + std::string(size_t(100 + i % 17), 'n') + "/c" +
                               std::to_string(i) + ".xhtml",
                       .data = "chapter " + std::to_string(i),
                       .method = 0,
                       .zip64 = i % 7 == 3});
  }
  ASSERT_TRUE(zltest::writeFile(book, zltest::buildZip(entries)));
  ZLZipEntryCache::clearCache();
  qv_shared_ptr<ZLInputStream> archive = ZLFile(book).openInputStream();
  ASSERT_FALSE(archive.isNull());
  // The directory is built directly here instead of through cacheFor(), so its validity and its
  // number of names can be checked on the object itself.
  const ZLZipEntryCache cache(book, *archive);
  ASSERT_TRUE(cache.isValid());
  std::vector<std::string> names;
  cache.appendNames(names);
  EXPECT_EQ(names.size(), size_t(kEntries));
  // The picks take in the first and the last entry. 2999 is the ZIP64 one among them, since 2999 =
  // 7 * 428 + 3.
  for (const int i : {0, 1, 1234, 2999, kEntries - 1}) {
    const std::string path = book + ":" + entries[size_t(i)].name;
    qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
    ASSERT_TRUE(!stream.isNull() && stream->open()) << path;
    EXPECT_EQ(zltest::readAll(*stream), "chapter " + std::to_string(i));
  }
  ZLZipEntryCache::clearCache();
  std::filesystem::remove_all(dir);
}

}  // namespace
