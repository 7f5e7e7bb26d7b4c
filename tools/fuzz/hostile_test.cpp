// Broken and hostile inputs through the engine's file, archive and XML entry
// points: truncated archives, names that leave the archive, deflate bombs,
// bytes that break at buffer edges and very deep documents. Small inputs are
// files of testdata/hostile/ (written by make_corpus.py); large ones are made
// here in a temporary folder. Every case must end in a clean failure or a
// sensible result, quickly and without reading more than it declares.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/xml_reader.h"
#include "engine/base/zl_dir.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "engine/base/zl_zip_test_writer.h"
#include "tools/fuzz/hostile_support.h"

namespace {

using hostile::Deadline;
using hostile::hostileFile;

// Reads the whole stream, but never more than `limit` bytes.
std::string readUpTo(ZLInputStream& stream, size_t limit) {
  std::string out;
  std::vector<char> buffer(65536);
  while (out.size() < limit) {
    const int got = stream.read(buffer.data(), static_cast<int>(buffer.size()));
    if (got <= 0) break;
    out.append(buffer.data(), static_cast<size_t>(got));
  }
  return out;
}

std::vector<std::string> entryNames(const std::string& archive) {
  std::vector<std::string> names;
  const qv_shared_ptr<ZLDir> dir = ZLFile(archive).openDirectory(false);
  if (!dir.isNull()) dir->listFiles(names, false);
  return names;
}

class HostileArchiveTest : public ::testing::Test {
 protected:
  void TearDown() override { ZLZipEntryCache::clearCache(); }
  hostile::TempDir temp_;
};

// Whatever the archive, a listed entry is a name that stays inside it and
// reads no more than the size it declares.
TEST_F(HostileArchiveTest, EveryListedEntryIsSafeAndReadsWithinItsSize) {
  for (const char* name : {"truncated-entries.epub", "truncated-directory.epub", "traversal.zip",
                           "bomb.zip", "edges.zip", "escape-manifest.epub", "missing-spine.epub"}) {
    SCOPED_TRACE(name);
    Deadline deadline(30);
    const std::string archive = hostileFile(name);
    for (const std::string& entry : entryNames(archive)) {
      SCOPED_TRACE(entry);
      EXPECT_FALSE(entry.empty());
      EXPECT_NE(entry[0], '/');
      EXPECT_EQ(("/" + entry + "/").find("/../"), std::string::npos);
      EXPECT_EQ(entry.find('\0'), std::string::npos);
      qv_shared_ptr<ZLInputStream> stream = ZLFile(archive + ":" + entry).openInputStream();
      ASSERT_FALSE(stream.isNull());
      if (!stream->open()) continue;
      const size_t declared = static_cast<size_t>(stream->size());
      EXPECT_LE(readUpTo(*stream, declared + 1).size(), declared);
    }
  }
}

TEST_F(HostileArchiveTest, TruncatedArchivesListNothing) {
  for (const char* name : {"truncated-entries.epub", "truncated-directory.epub"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(entryNames(hostileFile(name)).empty());
    qv_shared_ptr<ZLInputStream> stream =
        ZLFile(hostileFile(name) + ":META-INF/container.xml").openInputStream();
    EXPECT_FALSE(!stream.isNull() && stream->open());
  }
}

TEST_F(HostileArchiveTest, NamesThatLeaveTheArchiveCannotBeReached) {
  const std::string archive = hostileFile("traversal.zip");
  EXPECT_EQ(entryNames(archive), std::vector<std::string>{"ok.txt"});
  for (const std::string& entry : {std::string("../evil.txt"), std::string("/abs.txt"),
                                  std::string("a/../../up.txt"), std::string("..\\win.txt"),
                                  std::string("nul\0.txt", 8)}) {
    SCOPED_TRACE(entry);
    const ZLFile file(archive + ":" + entry);
    EXPECT_FALSE(file.exists());
    qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
    EXPECT_FALSE(!stream.isNull() && stream->open());
  }
  qv_shared_ptr<ZLInputStream> ok = ZLFile(archive + ":ok.txt").openInputStream();
  ASSERT_TRUE(ok->open());
  EXPECT_EQ(readUpTo(*ok, 100), "ok");
}

// bomb.zip: 16 MiB of zeros declared honestly, the same data declared as 100
// bytes, and 64 bytes of it claiming almost 2 GiB.
TEST_F(HostileArchiveTest, DeflateBombsStopAtTheirDeclaredSize) {
  Deadline deadline(30);
  const std::string archive = hostileFile("bomb.zip");

  qv_shared_ptr<ZLInputStream> honest = ZLFile(archive + ":honest.bin").openInputStream();
  ASSERT_TRUE(honest->open());
  const std::string all = readUpTo(*honest, 32u << 20);
  EXPECT_EQ(all.size(), 16u << 20);
  EXPECT_EQ(all.find_first_not_of('\0'), std::string::npos);

  qv_shared_ptr<ZLInputStream> liar = ZLFile(archive + ":liar.bin").openInputStream();
  ASSERT_TRUE(liar->open());
  EXPECT_EQ(readUpTo(*liar, 32u << 20).size(), 100u);

  // Deflate cannot make 2 GiB out of 64 bytes: refused before any byte.
  qv_shared_ptr<ZLInputStream> huge = ZLFile(archive + ":huge.bin").openInputStream();
  EXPECT_FALSE(huge->open());
}

TEST_F(HostileArchiveTest, GzipBombAndTruncatedGzipEndCleanly) {
  Deadline deadline(30);
  qv_shared_ptr<ZLInputStream> bomb = ZLFile(hostileFile("bomb.gz")).openInputStream();
  ASSERT_TRUE(bomb->open());
  EXPECT_EQ(readUpTo(*bomb, 32u << 20).size(), 16u << 20);

  // Deflate data that stops 2 KiB in gives a prefix of the original, never
  // bytes of its own.
  qv_shared_ptr<ZLInputStream> cut = ZLFile(hostileFile("truncated.gz")).openInputStream();
  ASSERT_TRUE(cut->open());
  const std::string prefix = readUpTo(*cut, 1u << 20);
  EXPECT_LE(prefix.size(), 8192u);
  EXPECT_EQ(prefix, zltest::noise(8192).substr(0, prefix.size()));
}

// Invalid bytes across the 2 KiB input pieces and a character split across
// the 32 KiB inflate output pieces arrive unchanged, in any read size.
TEST_F(HostileArchiveTest, BytesAtBufferEdgesArriveUnchanged) {
  std::string text(40000, 'a');
  text.replace(2047, 2, "\xff\xfe");
  text.replace(32767, 3, "\xe4\xb8\xad");
  const std::string archive = hostileFile("edges.zip");
  for (int chunk : {1, 2047, 2048, 32768, 65536}) {
    SCOPED_TRACE(chunk);
    qv_shared_ptr<ZLInputStream> stored = ZLFile(archive + ":stored.txt").openInputStream();
    ASSERT_TRUE(stored->open());
    EXPECT_EQ(zltest::readAll(*stored, chunk), text.substr(0, 4096));
    qv_shared_ptr<ZLInputStream> deflated = ZLFile(archive + ":deflated.txt").openInputStream();
    ASSERT_TRUE(deflated->open());
    EXPECT_EQ(zltest::readAll(*deflated, chunk), text);
  }
}

TEST_F(HostileArchiveTest, ArchivesNestedTooDeepAreNotOpened) {
  // Ten archives, each the only (stored) entry of the next.
  std::string bytes = zltest::buildZip({{"leaf.txt", "leaf", 0}});
  std::string path = "leaf.txt";
  for (int level = 0; level < 10; ++level) {
    bytes = zltest::buildZip({{"n.zip", bytes, 0}});
    path = "n.zip:" + path;
  }
  const std::string file = temp_.write("outer.zip", bytes);
  EXPECT_FALSE(ZLFile(file + ":" + path).exists());
  qv_shared_ptr<ZLInputStream> deep = ZLFile(file + ":" + path).openInputStream();
  EXPECT_FALSE(!deep.isNull() && deep->open());
  // Within the limit the same chain reads.
  qv_shared_ptr<ZLInputStream> shallow = ZLFile(file + ":n.zip:n.zip").openInputStream();
  ASSERT_FALSE(shallow.isNull());
  EXPECT_TRUE(shallow->open());
}

// Collects what an XML document delivers.
class Collector : public XMLReader {
 public:
  int starts = 0;
  int maxDepth = 0;
  std::string text;

 protected:
  void onStartTag(const char*, const char**) override {
    ++starts;
    maxDepth = std::max(maxDepth, ++depth_);
  }
  void onEndTag(const char*) override { --depth_; }
  void onCharacterData(const char* data, int length) override { text.append(data, length); }

 private:
  int depth_ = 0;
};

TEST(HostileXmlTest, TenThousandDeepDocumentIsReadWhole) {
  Deadline deadline(30);
  std::string doc;
  for (int i = 0; i < 10000; ++i) doc += "<d>";
  doc += "bottom";
  for (int i = 0; i < 10000; ++i) doc += "</d>";
  hostile::TempDir temp;
  Collector reader;
  EXPECT_EQ(reader.readXml(temp.write("deep.xml", doc)), -1);
  EXPECT_EQ(reader.starts, 10000);
  EXPECT_EQ(reader.maxDepth, 10000);
  EXPECT_EQ(reader.text, "bottom");
  EXPECT_TRUE(reader.parseError().empty());
}

TEST(HostileXmlTest, BrokenBytesStopTheDocumentAfterWhatCameBefore) {
  // A character across the 256-byte prefix the reader looks at, then bytes
  // that are not UTF-8: the text up to them is delivered, then the error.
  Collector edge;
  EXPECT_EQ(edge.readXml(hostileFile("utf8-edge.xml")), -1);
  EXPECT_NE(edge.text.find("xxx\xe4\xb8\xad"), std::string::npos);
  EXPECT_FALSE(edge.parseError().empty());

  // A GBK document cut after the lead byte of its second character.
  Collector cut;
  EXPECT_EQ(cut.readXml(hostileFile("gbk-cut.xml")), -1);
  EXPECT_EQ(cut.text.substr(0, 3), "\xe4\xb8\xad");  // 中
}

// A bomb handed to the XML reader: the document limit stops the read long
// before the whole expansion is in memory.
TEST(HostileXmlTest, BombedDocumentsAreRefusedAtTheSizeLimit) {
  hostile::TempDir temp;
  const std::string zeros = hostile::deflatedZeros(XMLReader::kMaxDocumentBytes + (8 << 20));
  const std::string zip = temp.write(
      "bomb.epub", zltest::buildZip({{.name = "a.xhtml",
                                      .data = "",
                                      .method = 8,
                                      .declaredUncompressed = XMLReader::kMaxDocumentBytes + (8 << 20),
                                      .useRawPayload = true,
                                      .rawPayload = zeros}}));
  // Only the reading is bounded, not the making of the bombs.
  Deadline deadline(60);
  Collector fromZip;
  EXPECT_EQ(fromZip.readXml(zip + ":a.xhtml"), -4);
  EXPECT_EQ(fromZip.starts, 0);

  // A gzip member declares no size at all.
  std::string gz("\x1f\x8b\x08\0\0\0\0\0\0\3", 10);
  gz += zeros;
  gz += std::string(8, '\0');
  Collector fromGzip;
  EXPECT_EQ(fromGzip.readXml(temp.write("bomb.xml.gz", gz)), -4);
}

}  // namespace
