// ZIP archives: the directory reader, the entry cache and entry streams, on
// archives built in code, including damaged and hostile ones.
#include "engine/base/zl_zip_input_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "engine/base/zl_zip_test_writer.h"

using zltest::buildZip;
using zltest::ZipEntry;
using zltest::ZipOptions;

namespace {

// Gives each test its own directory for archives and an empty cache. The cache is process-wide and
// outlives a test, so it is cleared on both sides.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qv_zip_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ZLZipEntryCache::clearCache();
  }
  void TearDown() override {
    ZLZipEntryCache::clearCache();
    std::filesystem::remove_all(dir_);
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return the path.
    EXPECT_TRUE(zltest::writeFile(path, bytes));
    return path;
  }

  // The entry's content, or "<closed>" when it does not open.
  static std::string readEntry(const std::string& path, int chunk = 4096) {
    // The path has the form archive:entry, and more colons reach into nested archives. A stream
    // may be missing altogether, so it is tested for null before open().
    qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
    if (stream.isNull() || !stream->open()) {
      return "<closed>";
    }
    return zltest::readAll(*stream, chunk);
  }

  static std::vector<std::string> list(const std::string& archive) {
    std::vector<std::string> names;
    qv_shared_ptr<ZLDir> dir = ZLFile(archive).openDirectory();
    // An archive without a directory object gives an empty list, so callers can't tell it from an
    // archive with no entries.
    if (!dir.isNull()) {
      dir->listFiles(names, false);
    }
    return names;
  }

  std::string dir_;
};

TEST_F(ZipTest, ReadsStoredAndDeflatedEntriesInAnyChunkSize) {
  // The noise hardly compresses while the run of one letter shrinks to almost nothing, so the
  // deflated entry has stretches of both kinds.
  const std::string big = zltest::noise(100000) + std::string(50000, 'a');
  const std::string path =
      write("book.epub", buildZip({
                             {.name = "mimetype", .data = "application/epub+zip", .method = 0},
                             {.name = "OEBPS/ch1.xhtml", .data = big},
                             {.name = "OEBPS/raw.bin", .data = big, .method = 0},
                         }));
  // The names are expected in byte order, not in the order written: mimetype went in first but
  // comes last, as capitals sort before small letters.
  EXPECT_EQ(list(path), (std::vector<std::string>{"OEBPS/ch1.xhtml", "OEBPS/raw.bin", "mimetype"}));
  EXPECT_EQ(readEntry(path + ":mimetype"), "application/epub+zip");
  // The sizes run from one byte at a time to 1 MiB, which is more than the whole 150000-byte entry
  // and so meets its end in the first read.
  for (int chunk : {1, 7, 2048, 32768, 1 << 20}) {
    EXPECT_EQ(readEntry(path + ":OEBPS/ch1.xhtml", chunk), big) << chunk;
  }
  EXPECT_EQ(readEntry(path + ":OEBPS/raw.bin"), big);

  ZLFile entry(path + ":OEBPS/ch1.xhtml");
  EXPECT_TRUE(entry.exists());
  EXPECT_FALSE(entry.isDirectory());
  EXPECT_EQ(entry.size(), static_cast<int64_t>(big.size()));
  ZLFile missing(path + ":OEBPS/none.xhtml");
  EXPECT_FALSE(missing.exists());
  EXPECT_EQ(missing.size(), ZLFile(path).size());  // a missing entry reports the archive's size
  EXPECT_FALSE(ZLFile(dir_ + "/none.epub:OEBPS/ch1.xhtml").exists());
}

TEST_F(ZipTest, SeeksForwardAndBackInsideADeflatedEntry) {
  const std::string data = zltest::noise(40000);
  const std::string path = write("a.zip", buildZip({{.name = "e", .data = data}}));
  qv_shared_ptr<ZLInputStream> stream = ZLFile(path + ":e").openInputStream();
  ASSERT_TRUE(stream->open());
  EXPECT_EQ(stream->size(), 40000);
  char buffer[64];
  // Going forward reads and drops the bytes in between; the read that follows leaves the stream at
  // 10064.
  stream->seek(10000, true);
  EXPECT_EQ(stream->offset(), 10000);
  ASSERT_EQ(stream->read(buffer, 64), 64);
  EXPECT_EQ(std::string(buffer, 64), data.substr(10000, 64));
  stream->seek(100, true);  // backwards: decompressed again from the start
  EXPECT_EQ(stream->offset(), 100);
  ASSERT_EQ(stream->read(buffer, 64), 64);
  EXPECT_EQ(std::string(buffer, 64), data.substr(100, 64));
  // The last read ended at 164, so going back 64 lands on 100 again and the same bytes are
  // expected.
  stream->seek(-64, false);
  ASSERT_EQ(stream->read(buffer, 8), 8);
  EXPECT_EQ(std::string(buffer, 8), data.substr(100, 8));
  stream->seek(1 << 30, true);  // past the end: clamped
  EXPECT_EQ(stream->offset(), 40000);
  EXPECT_EQ(stream->read(buffer, 64), 0);
  // At the end no bytes are wanted, so the null buffer is not written to.
  EXPECT_EQ(stream->read(nullptr, 10), 0);
}

// The offsets in an archive count from its own first byte. With data put in front, the reader has
// to work out how far everything was shifted and add that to each offset.
TEST_F(ZipTest, FindsTheDirectoryOfArchivesWithDataInFront) {
  const std::string archive = buildZip({
      {.name = "a.txt", .data = "alpha"},
      {.name = "b.txt", .data = "bravo", .method = 0},
  });
  // 5000 bytes of noise go in front, so an entry recorded at offset 0 really starts at 5000.
  const std::string path = write("sfx.zip", zltest::noise(5000) + archive);
  EXPECT_EQ(list(path), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(readEntry(path + ":a.txt"), "alpha");
  EXPECT_EQ(readEntry(path + ":b.txt"), "bravo");

  // Bytes between the directory and its end record are not data in front.
  std::string gap = buildZip({{.name = "d.txt", .data = "delta"}});
  // The last match is the real end record. The length is passed explicitly, so the string holds
  // exactly the four signature bytes.
  const size_t end = gap.rfind(std::string("PK\5\6", 4));
  // The 23 inserted bytes push the end record away from the directory. A reader that takes the
  // distance between them for data in front would look for the directory and all entries 23 bytes
  // too late.
  gap.insert(end, "PK\5\5 a signature record");
  const std::string gapped = write("gap.zip", gap);
  EXPECT_EQ(readEntry(gapped + ":d.txt"), "delta");

  // ZIP64 end records hold offsets of their own, and these are shifted by the 777 bytes as well.
  const std::string zip64 =
      write("sfx64.zip",
            std::string(777, 'x') + buildZip({{.name = "c.txt", .data = "charlie", .zip64 = true}},
                                             {.zip64EndRecords = true}));
  EXPECT_EQ(readEntry(zip64 + ":c.txt"), "charlie");
}

// The end record is searched for from the back of the file, and an archive comment comes after it.
// A comment that holds something like an end record is therefore met first and has to be rejected
// on its content.
TEST_F(ZipTest, EndRecordsThatDoNotDescribeTheArchiveArePassedOver) {
  const std::vector<ZipEntry> entries = {{.name = "real.txt", .data = "real"}};
  struct Case {
    const char* what;
    std::string comment;
  };
  std::string crowded;
  // A comment's length is a 16-bit field, so it can hold at most 65535 bytes. At 22 bytes a
  // record, 2978 of them fit, which is 65516 bytes, and the search has to pass over them all.
  while (crowded.size() + 22 <= 0xFFFF) {
    crowded += zltest::endRecord(1, 46, 3, 0);
  }
  const Case cases[] = {
      // Looks like an empty archive, but does not reach the end of the file.
      {"empty record mid-comment", zltest::endRecord(0, 0, 0, 0) + "trailing words"},
      // Reaches the end of the file, but its directory is not there.
      {"record pointing at garbage", zltest::endRecord(1, 46, 3, 0)},
      {"record larger than the file", zltest::endRecord(1, 0x7FFFFFF0, 0, 0)},
      {"plain comment", "made by hand"},
      {"a longest comment made of records", crowded},
  };
  for (const Case& c : cases) {
    // All the cases write to the same path, so the cache is emptied to have each archive's
    // directory read from the file.
    ZLZipEntryCache::clearCache();
    const std::string path = write("c.zip", buildZip(entries, {.comment = c.comment}));
    EXPECT_EQ(list(path), std::vector<std::string>{"real.txt"}) << c.what;
    EXPECT_EQ(readEntry(path + ":real.txt"), "real") << c.what;
  }

  // The same inside a deflated entry, where every backward seek would
  // decompress again: checked from the tail in memory, it stays quick.
  const std::string outer =
      write("outer.zip", buildZip({
                             {.name = "inner.zip", .data = buildZip(entries, {.comment = crowded})},
                         }));
  // The second colon makes the reader treat inner.zip, itself an entry, as an archive.
  EXPECT_EQ(readEntry(outer + ":inner.zip:real.txt"), "real");
}

TEST_F(ZipTest, ReadsZip64RecordsAndRefusesWhatDoesNotFit) {
  const std::string data = zltest::noise(3000) + std::string(3000, 'z');
  const std::string path =
      write("z64.zip",
            buildZip(
                {
                    {.name = "big.bin", .data = data, .zip64 = true},
                    {.name = "stored.bin", .data = "stored", .method = 0, .zip64 = true},
                    {.name = "noextra.bin", .data = "x", .zip64 = true, .zip64ExtraMissing = true},
                    {.name = "huge.bin",
                     .data = "y",
                     .method = 0,
                     .declaredUncompressed = 3LL << 30,
                     .zip64 = true},
                },
                {.zip64EndRecords = true}));
  // The capture has to exist before the first read, because the directory is read then and the
  // warning about noextra.bin is logged at that moment.
  QVLogCapture log;
  EXPECT_EQ(readEntry(path + ":big.bin"), data);
  EXPECT_EQ(readEntry(path + ":stored.bin"), "stored");
  // An entry marked as ZIP64 but without its extra field has no usable sizes, so it is left out of
  // the directory and does not exist at all.
  EXPECT_FALSE(ZLFile(path + ":noextra.bin").exists());
  EXPECT_TRUE(log.contains("lacks its ZIP64 sizes"));
  // huge.bin declares 3 << 30 = 3221225472 bytes. The directory can describe that, so the entry
  // exists, but stream positions are ints and open() refuses it.
  EXPECT_TRUE(ZLFile(path + ":huge.bin").exists());
  EXPECT_EQ(readEntry(path + ":huge.bin"), "<closed>");
  EXPECT_TRUE(log.contains("2 GiB or more"));
}

// Two of the entries are hard to get right: the raw deflated one has no compressed bytes at all,
// not even the end marker a deflate stream normally carries, and the one after it has text that a
// careless read of an empty entry would return.
TEST_F(ZipTest, EmptyEntriesReadAsEmpty) {
  const std::string path = write(
      "zero.zip", buildZip({
                      {.name = "empty-stored", .data = "", .method = 0},
                      {.name = "empty-deflated", .data = "", .method = 8, .useRawPayload = true},
                      {.name = "next", .data = "the bytes after the empty entries", .method = 0},
                      {.name = "folder/", .data = "", .method = 0},
                  }));
  EXPECT_EQ(readEntry(path + ":empty-stored"), "");
  EXPECT_EQ(readEntry(path + ":empty-deflated"), "");
  EXPECT_EQ(readEntry(path + ":next"), "the bytes after the empty entries");
  // Cleaned paths lose the trailing '/'; the folder entry is still found.
  EXPECT_TRUE(ZLFile(path + ":folder/").exists());
  // A folder entry opens like any other entry of size 0, so the result is an empty string and not
  // "<closed>".
  EXPECT_EQ(readEntry(path + ":folder/"), "");
}

// The directory gives 10 compressed and 5 uncompressed bytes for a stored entry. read() takes the
// smaller of the two limits, so delivery stops after "12345" even though five more stored bytes
// are there.
TEST_F(ZipTest, StoredEntryWithMismatchedSizesReadsItsUncompressedSize) {
  const std::string path = write("m.zip", buildZip({
                                              {.name = "s",
                                               .data = "12345",
                                               .method = 0,
                                               .declaredCompressed = 10,
                                               .useRawPayload = true,
                                               .rawPayload = "1234567890"},
                                          }));
  EXPECT_EQ(readEntry(path + ":s"), "12345");
}

TEST_F(ZipTest, LaterDuplicateReplacesTheEarlierOne) {
  QVLogCapture log;
  const std::string path = write("dup.zip", buildZip({
                                                {.name = "a.txt", .data = "first"},
                                                {.name = "a.txt", .data = "second"},
                                            }));
  // The name is listed once although the archive has two records for it.
  EXPECT_EQ(list(path), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(readEntry(path + ":a.txt"), "second");
  EXPECT_TRUE(log.contains("duplicate entry 'a.txt'"));
}

// The long name has 6 + 3000 + 6 = 3012 characters. The short entry behind it shows that the
// reader steps over exactly that many and finds the next record.
TEST_F(ZipTest, KeepsLongNamesWhole) {
  const std::string longName = "OEBPS/" + std::string(3000, 'n') + ".xhtml";
  const std::string path = write("long.zip", buildZip({
                                                 {.name = longName, .data = "long"},
                                                 {.name = "after", .data = "after"},
                                             }));
  EXPECT_EQ(list(path),
            (std::vector<std::string>{"OEBPS/" + std::string(3000, 'n') + ".xhtml", "after"}));
  EXPECT_EQ(readEntry(path + ":" + longName), "long");
  EXPECT_EQ(readEntry(path + ":after"), "after");
}

// The first seven names are dropped for different reasons: a ".." that climbs out, an absolute
// path, backslashes used as separators, an embedded NUL, or a path that resolves to the archive's
// own root. Only a whole ".." component counts, so "..hidden" and "..." are kept as ordinary
// names.
TEST_F(ZipTest, NamesThatLeaveTheArchiveAreLeftOut) {
  QVLogCapture log;
  const std::string path = write("evil.zip", buildZip({
                                                 {.name = "../evil.txt", .data = "x"},
                                                 {.name = "/etc/evil.txt", .data = "x"},
                                                 {.name = "a/../../evil.txt", .data = "x"},
                                                 {.name = "a\\..\\..\\evil.txt", .data = "x"},
                                                 {.name = std::string("nul\0.txt", 8), .data = "x"},
                                                 {.name = "a/..", .data = "x"},
                                                 {.name = "a/..\\b/c.txt", .data = "x"},
                                                 {.name = "ok/..hidden", .data = "fine"},
                                                 {.name = ".../dots", .data = "fine"},
                                             }));
  EXPECT_EQ(list(path), (std::vector<std::string>{".../dots", "ok/..hidden"}));
  EXPECT_EQ(readEntry(path + ":ok/..hidden"), "fine");
  // Asking for a dropped name outright has to fail too, so being left out of the listing is not
  // the only barrier.
  EXPECT_EQ(readEntry(path + ":../evil.txt"), "<closed>");
  EXPECT_FALSE(ZLFile(path + ":../evil.txt").exists());
  EXPECT_TRUE(log.contains("unsafe entry name '../evil.txt'"));
  // The parent of the test directory is where "../evil.txt" would land if it were taken as a file
  // path.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_).parent_path() / "evil.txt"));
}

TEST_F(ZipTest, RefusesEntriesItCannotReadWithAReason) {
  // A mebibyte of zeros deflates to roughly a kilobyte, which allows a declared size of a little
  // over a million bytes. The entry "liar" declares 0x7FFFFFF0, which is 16 bytes short of 2 GiB:
  // it passes the size check and is stopped by the ratio check.
  const std::string deflated = zltest::deflateRaw(std::string(1 << 20, '\0'));
  const std::string path =
      write("bad.zip",
            buildZip({
                {.name = "bzip2", .data = "data", .method = 12},
                {.name = "encrypted", .data = "data", .method = 0, .flags = 1},
                {.name = "liar",
                 .data = "",
                 .declaredUncompressed = 0x7FFFFFF0,
                 .useRawPayload = true,
                 .rawPayload = deflated},
                {.name = "badlocal", .data = "data", .badLocalSignature = true},
                {.name = "pastend", .data = "data", .method = 0, .declaredUncompressed = 1 << 20},
            }));
  struct Case {
    const char* entry;
    const char* reason;
  };
  const Case cases[] = {
      {"bzip2", "unsupported compression method"},
      {"encrypted", "encrypted"},
      {"liar", "more than its compressed data can hold"},
      {"badlocal", "bad local header signature"},
      {"pastend", "runs past the end of the archive"},
      {"absent", "no entry 'absent'"},
  };
  for (const Case& c : cases) {
    // Each case captures its own log, so a reason can't be satisfied by a message from an earlier
    // entry.
    QVLogCapture log;
    EXPECT_EQ(readEntry(path + ":" + c.entry), "<closed>") << c.entry;
    EXPECT_TRUE(log.contains(c.reason)) << c.entry;
  }
}

// Declaring too little passes all the checks in open(), since 1000 bytes are well within the ratio
// limit. Only read() can hold the entry to its size.
TEST_F(ZipTest, NeverDeliversMoreThanTheDeclaredSize) {
  // A tiny archive whose entry inflates to 16 MiB but declares 1000 bytes.
  const std::string bomb = zltest::deflateRaw(std::string(16 << 20, 'A'));
  // Makes sure the payload really is small; at about 1032 to 1, 16 MiB needs at least some 16 KB
  // of deflated data.
  ASSERT_LT(bomb.size(), 100000u);
  const std::string path = write("bomb.zip", buildZip({
                                                 {.name = "bomb",
                                                  .data = "",
                                                  .declaredUncompressed = 1000,
                                                  .useRawPayload = true,
                                                  .rawPayload = bomb},
                                             }));
  QVLogCapture log;
  // The read that reaches byte 1000 asks for more than that, comes up short and probes for one
  // further byte; finding it brings the warning expected next.
  EXPECT_EQ(readEntry(path + ":bomb"), std::string(1000, 'A'));
  EXPECT_TRUE(log.contains("holds more than its declared 1000 bytes"));
}

TEST_F(ZipTest, CorruptDeflateDataEndsTheEntryEarly) {
  std::string text;
  // The loop has no fixed count: it stops once the text is long enough, and resize() then trims it
  // to the declared 50000 bytes.
  for (int i = 0; text.size() < 50000; ++i) {
    text += "line " + std::to_string(i) + " of a chapter\n";
  }
  text.resize(50000);
  std::string damaged = zltest::deflateRaw(text);
  // Every 97th byte from 100 on is changed. XOR with a value other than zero changes any byte, so
  // no step leaves the data as it was, and the start stays intact so that decompression gets
  // going.
  for (size_t i = 100; i < damaged.size(); i += 97) {
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  }
  const std::string path = write(
      "corrupt.zip", buildZip({
                         {.name = "c",
                          .data = "",
                          .declaredUncompressed = 50000,
                          .useRawPayload = true,
                          .rawPayload = damaged},
                         {.name = "cut",
                          .data = "",
                          .declaredUncompressed = 50000,
                          .useRawPayload = true,
                          .rawPayload = zltest::deflateRaw(zltest::noise(50000)).substr(0, 3000)},
                         {.name = "garbage",
                          .data = "",
                          .declaredUncompressed = 5000,
                          .useRawPayload = true,
                          .rawPayload = std::string(4000, '\xFF')},
                     }));
  // The three entries fail at different points: "c" somewhere inside, "cut" when its 3000 bytes
  // run out, and "garbage" at once, because its first bits name a block type that deflate does not
  // have.
  for (const char* entry : {"c", "cut", "garbage"}) {
    QVLogCapture log;
    qv_shared_ptr<ZLInputStream> stream = ZLFile(path + ":" + entry).openInputStream();
    // Opening succeeds, since the headers are sound and the damage only shows while decompressing.
    ASSERT_TRUE(stream->open()) << entry;
    const std::string got = zltest::readAll(*stream);
    // size() keeps giving the declared size, so a caller learns of the loss only by comparing it
    // with the bytes received.
    EXPECT_LT(got.size(), static_cast<size_t>(stream->size())) << entry;
    EXPECT_TRUE(log.contains("ends after")) << entry;
  }
}

TEST_F(ZipTest, DamagedArchivesGiveEmptyDirectories) {
  const std::string good =
      buildZip({{.name = "a.txt", .data = zltest::noise(2000)}, {.name = "b.txt", .data = "b"}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string badDirectory = good;
  // Damages the signature of the first central record only. The expected result is an empty
  // listing, so b.txt is given up too although its own record is intact.
  badDirectory[good.find(std::string("PK\1\2", 4))] = 'Q';
  // An end record without a comment is 22 bytes long. Cutting 22 removes exactly that record,
  // while cutting 30 also takes the last 8 bytes of the directory.
  const Case cases[] = {
      {"empty file", ""},
      {"shorter than an end record", "PK\5\6"},
      {"no end record", good.substr(0, good.size() - 22)},
      {"tail cut off", good.substr(0, good.size() - 30)},
      {"first half only", good.substr(0, good.size() / 2)},
      {"damaged directory signature", badDirectory},
      {"text file", std::string(5000, 't')},
  };
  for (const Case& c : cases) {
    // The cases share one path, so a directory kept from the previous case must not answer for the
    // next.
    ZLZipEntryCache::clearCache();
    const std::string path = write("broken.zip", c.bytes);
    EXPECT_TRUE(list(path).empty()) << c.what;
    EXPECT_FALSE(ZLFile(path + ":a.txt").exists()) << c.what;
    EXPECT_EQ(readEntry(path + ":a.txt"), "<closed>") << c.what;
  }
}

TEST_F(ZipTest, CacheKeepsFiveArchivesAndNoticesAReplacedOne) {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    // Appended, not "n" + std::to_string(i): GCC's optimiser sees an
    // overlapping copy in the literal's insertion that cannot happen.
    std::string name = "n";
    name += std::to_string(i) + ".zip";
    paths.push_back(write(name, buildZip({{.name = "e", .data = std::to_string(i)}})));
  }
  // Returns the cached object itself, so the test can compare addresses: the same address means a
  // hit, another one means the directory was read again.
  auto directoryOf = [](const std::string& path) {
    qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
    return ZLZipEntryCache::cacheFor(path, *stream);
  };
  // Held until the end of the test. While it is, its memory can't be reused, so a rebuilt
  // directory is sure to have another address.
  qv_shared_ptr<ZLZipEntryCache> first = directoryOf(paths[0]);
  EXPECT_EQ(directoryOf(paths[0]).get(), first.get());
  // Archives 1 to 4 join archive 0, which makes five and fills the cache without pushing anything
  // out.
  for (int i = 1; i < 5; ++i) {
    directoryOf(paths[i]);
  }
  EXPECT_EQ(directoryOf(paths[0]).get(), first.get());  // a hit does not move it
  directoryOf(paths[5]);                                // the sixth pushes out the first
  // If a hit had renewed archive 0, the sixth archive would have pushed out archive 1 and this
  // lookup would still return the first object.
  qv_shared_ptr<ZLZipEntryCache> rebuilt = directoryOf(paths[0]);
  EXPECT_NE(rebuilt.get(), first.get());
  EXPECT_TRUE(first->contains("e"));  // still alive for its holder

  // The same path with other content (a book downloaded again) is read anew.
  write("n0.zip", buildZip({{.name = "other", .data = "new content"}}));
  // The directory rebuilt above is still cached for this path. The longer name and content change
  // the file's size, so it no longer matches and is read again without a clearCache().
  EXPECT_EQ(readEntry(paths[0] + ":other"), "new content");
  EXPECT_FALSE(ZLFile(paths[0] + ":e").exists());
}

TEST_F(ZipTest, ReadsArchivesInsideArchivesUpToALimit) {
  std::string inner = buildZip({{.name = "leaf.txt", .data = "leaf"}});
  const std::string path = write("outer.zip", buildZip({{.name = "in/inner.zip", .data = inner}}));
  EXPECT_EQ(readEntry(path + ":in/inner.zip:leaf.txt"), "leaf");
  EXPECT_TRUE(ZLFile(path + ":in/inner.zip:leaf.txt").exists());

  // levels[0] holds leaf.txt; levels[k] holds levels[k - 1] as "n.zip".
  std::vector<std::string> levels = {buildZip({{.name = "leaf.txt", .data = "deep"}})};
  // If the limit were 2, levels[2] would be written to disk, holding levels[1], which holds
  // levels[0]; the name deep.zip:n.zip:n.zip would then read levels[0].
  for (int i = 0; i < kZLMaxArchiveNesting; ++i) {
    levels.push_back(buildZip({{.name = "n.zip", .data = levels.back(), .method = 0}}));
  }
  std::string name = write("deep.zip", levels.back());
  for (int i = 0; i < kZLMaxArchiveNesting; ++i) {
    name += ":n.zip";
  }
  EXPECT_EQ(readEntry(name), levels[0]);  // as deep as allowed
  QVLogCapture log;
  // One more step would open the innermost n.zip as an archive, which goes past the limit, so
  // leaf.txt can't be reached although it is there.
  EXPECT_EQ(readEntry(name + ":leaf.txt"), "<closed>");
  EXPECT_TRUE(log.contains("nested more than"));
}

}  // namespace
