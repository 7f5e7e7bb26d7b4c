/*
 * Checks keyed archiving from both ends: objects are archived and read back, and bytes built by
 * hand are fed straight to the decoder. Entry carries most of the round trips, while small local
 * classes write fields that Entry would not, under its name or their own. Decoding looks classes
 * up by name, so the fixture registers Entry and Picky before the tests run. withHeader, u32 and
 * text assemble payloads byte by byte under a matching length and checksum, which leaves the
 * payload to decide the result. The file tests add a temporary directory to the same fixture.
 */
#include "platform/core/keyed_archiver.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/log/log.h"

namespace pf {
namespace {

// A record shaped like the reader's table-of-contents entries.
class Entry : public Object, public Coding {
 public:
  std::string className() const override { return "TestEntry"; }
  // Starts exists at true, the opposite of what a missing field decodes to, so a test can tell a
  // decoded value from an untouched one.
  bool init() override {
    exists = true;
    return true;
  }
  // The order of these calls is the order of the fields in the archive, and the expected text in
  // DescribesAnArchiveWithoutItsClasses depends on it.
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeObject(title, "text");
    // The bits pass through a signed type: 0xFFFFFFF0 is written as -16, and the cast back in
    // initWithCoder restores 4294967280.
    coder.encodeInt32(static_cast<int32_t>(level), "level");
    coder.encodeBool(exists, "isExist");
    coder.encodeDouble(ratio, "ratio");
    coder.encodeObject(children, "children");
  }
  bool initWithCoder(KeyedUnarchiver& coder) {
    // init runs before the fields are read, so a missing isExist overwrites its true with false.
    init();
    title = coder.decodeObject("text");
    level = static_cast<uint32_t>(coder.decodeInt32("level"));
    exists = coder.decodeBool("isExist");
    ratio = coder.decodeDouble("ratio");
    children = coder.decodeObject("children");
    return true;
  }

  // Held as a Value rather than a string, so a number stored under "text" stays a number.
  Value title;
  uint32_t level = 0;
  bool exists = false;
  double ratio = 0;
  Value children;
};

// Refuses to decode, like an initializer that finds its fields unusable.
class Picky : public Object, public Coding {
 public:
  std::string className() const override { return "TestPicky"; }
  void encodeWithCoder(KeyedArchiver&) const override {}
  bool initWithCoder(KeyedUnarchiver&) { return false; }
};

// An Object without pf::Coding, so the archiver has no encodeWithCoder to call on it.
class NotCoding : public Object {};

class KeyedArchiverTest : public ::testing::Test {
 protected:
  // ArchiveFileTest inherits this, so it runs again for that suite; the second registration only
  // replaces the factories.
  static void SetUpTestSuite() {
    registerCodingClass<Entry>();
    registerCodingClass<Picky>();
  }
};

// make runs init, so exists is true here, which the description test expects as YES. The ratio
// 0.25 is exact in binary and can be compared with ==.
Ref<Entry> entry(const char* title, uint32_t level) {
  auto e = make<Entry>();
  e->title = title;
  e->level = level;
  e->ratio = 0.25;
  return e;
}

TEST_F(KeyedArchiverTest, RoundTripsObjectsInsideContainers) {
  auto parent = entry("\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0", 0xFFFFFFF0u);  // above INT32_MAX
  // Differs from what init sets, so a false after decoding must have come from the archive.
  parent->exists = false;
  // The nil checks that an empty element keeps its place: the decoded array must still count 2.
  parent->children = Array{entry("child", 1), Value()};
  const Value root = Dictionary{{"list", Array{parent, 7, 2.5, "s", Data::fromString("\x00\x01"),
                                               Date(12.5), true}}};
  const auto data = KeyedArchiver::archivedDataWithRootObject(root);
  ASSERT_TRUE(data.has_value());

  const Value back = KeyedUnarchiver::unarchiveObjectWithData(*data);
  const Array list = *back.dictionary()->get("list").array();
  ASSERT_EQ(list.count(), 7u);
  auto decoded = list.at(0).object<Entry>();
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->title.description(), "\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0");
  EXPECT_EQ(decoded->level, 0xFFFFFFF0u);
  EXPECT_FALSE(decoded->exists);
  EXPECT_EQ(decoded->ratio, 0.25);
  const Array children = *decoded->children.array();
  ASSERT_EQ(children.count(), 2u);
  EXPECT_EQ(children.at(0).object<Entry>()->title.description(), "child");
  EXPECT_TRUE(children.at(1).isNil());
  // Everything but the object compares equal after the trip.
  for (size_t i = 1; i < 7; ++i) {
    EXPECT_EQ(list.at(i), root.dictionary()->get("list").array()->at(i)) << i;
    // The kind is compared as well as the value, so a number that came back as another kind fails
    // even if the two compare equal.
    EXPECT_EQ(list.at(i).kind(), root.dictionary()->get("list").array()->at(i).kind()) << i;
  }
}

TEST_F(KeyedArchiverTest, MissingOrMistypedFieldsDecodeToDefaults) {
  // An archive written by an older record: only "text", as a number.
  class Old : public Object, public Coding {
   public:
    // Borrows Entry's registered name, so the archive written here is decoded by Entry's factory.
    // Old itself needs no registration, since only decoding looks names up.
    std::string className() const override { return "TestEntry"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
      coder.encodeInt32(5, "text");
      coder.encodeObject("not a number", "level");
    }
  };
  const auto data = KeyedArchiver::archivedDataWithRootObject(Value(std::make_shared<Old>()));
  ASSERT_TRUE(data.has_value());
  auto decoded = KeyedUnarchiver::unarchiveObjectWithData(*data).object<Entry>();
  ASSERT_NE(decoded, nullptr);
  struct Case {
    const char* name;
    bool ok;
  };
  // Entry reads five fields but the archive holds two, both of an unexpected kind, so the cases
  // cover mistyped and missing fields together.
  const Case cases[] = {
      {"number read as object keeps the number", decoded->title.intValue() == 5},
      {"string read as integer is 0", decoded->level == 0},
      {"missing bool is NO, not the init default", decoded->exists == false},
      {"missing double is 0", decoded->ratio == 0},
      {"missing object is nil", decoded->children.isNil()},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.ok) << c.name;
}

TEST_F(KeyedArchiverTest, RefusingInitializerGivesNilForThatObjectOnly) {
  const auto data = KeyedArchiver::archivedDataWithRootObject(
      Array{std::make_shared<Picky>(), entry("kept", 0)});
  ASSERT_TRUE(data.has_value());
  const Array list = *KeyedUnarchiver::unarchiveObjectWithData(*data).array();
  // The refused object leaves nil in its slot and the count stays 2. An unregistered class is
  // treated differently: it makes the whole archive decode to nil.
  ASSERT_EQ(list.count(), 2u);
  EXPECT_TRUE(list.at(0).isNil());
  EXPECT_NE(list.at(1).object<Entry>(), nullptr);
}

TEST_F(KeyedArchiverTest, ValuesThatCannotBeArchived) {
  QVLogCapture capture;
  Array loop;
  // Copies of an Array share their elements, so this array now contains itself.
  loop.add(loop);
  auto self = entry("self", 0);
  // The same kind of cycle, but running through an object's encoded field instead of directly
  // through containers.
  self->children = Array{self};
  const Value cases[] = {
      Value(std::make_shared<NotCoding>()),
      Value(loop),
      Value(self),
  };
  for (const Value& value : cases) {
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(value).has_value());
  }
  EXPECT_TRUE(capture.contains("cannot archive"));
  // Both cycles are broken by hand, because reference-counted values that hold themselves would
  // never be freed.
  loop.removeAll();
  self->children = Value();
  // The same object twice, not inside itself, is fine.
  auto shared = entry("twice", 0);
  EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(Array{shared, shared}).has_value());
}

TEST_F(KeyedArchiverTest, CorruptOrTruncatedArchivesDecodeToNil) {
  QVLogCapture quiet;
  auto root = entry("title", 3);
  root->children = Array{entry("a", 1), Dictionary{{"k", Data::fromString("bytes")}}};
  const Data good = *KeyedArchiver::archivedDataWithRootObject(Value(root));
  // The intact archive must decode first, or the nil results below would prove nothing.
  ASSERT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(good).isNil());

  // Every truncation.
  for (size_t n = 0; n < good.length(); ++n) {
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(good.subdata(0, n)).isNil()) << n;
  }
  // Every single-byte change (the checksum or the structure catches each).
  for (size_t i = 0; i < good.length(); ++i) {
    std::string bytes(good.view());
    // XOR with a nonzero constant changes the byte whatever it was: 'Q' (0x51) becomes 0x0B. In
    // the payload, CRC-32 detects any change confined to one byte.
    bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(Data::fromString(bytes)).isNil()) << i;
  }
  // Trailing bytes.
  EXPECT_TRUE(
      KeyedUnarchiver::unarchiveObjectWithData(Data::fromString(std::string(good.view()) + "x"))
          .isNil());
}

// An archive around a hand-made payload, with a header whose length and
// checksum are right, so only the payload's own checks can refuse it.
Data withHeader(const std::string& payload, uint16_t version = kKeyedArchiveVersion) {
  // The header is 14 bytes: 4 of magic, 2 of version, 4 of length and 4 of checksum. The checksum
  // covers the payload alone, so changing the version does not disturb it.
  std::string bytes = "QVKA";
  bytes += static_cast<char>(version & 0xFF);
  bytes += static_cast<char>(version >> 8);
  const uint32_t length = static_cast<uint32_t>(payload.size());
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
  // Lowest byte first, as the format requires: a length of 7 becomes 07 00 00 00.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(length >> (8 * i));
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(crc >> (8 * i));
  return Data::fromString(bytes + payload);
}

// Little-endian like the header fields, so 1000 (0x3E8) gives E8 03 00 00. Appending single chars
// keeps the zero bytes, which a C string would cut off.
std::string u32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// The length counts bytes, not characters: "ok" becomes 02 00 00 00 6F 6B. No tag is added, since
// keys and class names have none; a string value needs \x05 in front.
std::string text(const std::string& s) { return u32(static_cast<uint32_t>(s.size())) + s; }

TEST_F(KeyedArchiverTest, HostilePayloadsDecodeToNil) {
  QVLogCapture quiet;
  // The loop runs from 0 to kMaxArchiveDepth + 1 inclusive, so 258 arrays of one element are
  // nested around a nil, past the limit of 256.
  std::string deep;
  // Appended piece by piece: GCC 12 misreads "literal" + std::string&& as
  // an overlapping copy (-Wrestrict) once inlined.
  for (int i = 0; i <= kMaxArchiveDepth + 1; ++i) deep.append(1, '\x08').append(u32(1));
  deep += std::string(1, '\0');
  // The same shape at ten levels must decode, which shows that depth is what gets the other one
  // refused.
  std::string shallow;
  for (int i = 0; i < 10; ++i) shallow.append(1, '\x08').append(u32(1));
  shallow += std::string(1, '\0');
  struct Case {
    const char* name;
    Data data;
    bool decodes;
  };
  // The two decoding cases prove that the helpers build readable archives. Their roots are not
  // nil, which matters because a nil root and a refused archive look the same to the caller.
  const Case cases[] = {
      {"hand-made payload decodes", withHeader(std::string("\x05") + text("ok")), true},
      {"shallow nesting decodes", withHeader(shallow), true},
      {"unknown version", withHeader(std::string("\x05") + text("ok"), 2), false},
      {"wrong magic", Data::fromString("QVKB" + std::string(withHeader("\x00").view().substr(4))),
       false},
      {"unknown tag", withHeader("\x63"), false},
      {"array count beyond the data", withHeader("\x08" + u32(0xFFFFFFFFu) + "\x00"), false},
      {"dictionary count beyond the data", withHeader("\x09" + u32(0x10000000u)), false},
      {"string length beyond the data", withHeader("\x05" + u32(1000) + "abc"), false},
      {"invalid UTF-8 string", withHeader("\x05" + text("\xC0\xAF")), false},
      {"invalid UTF-8 key", withHeader("\x09" + u32(1) + text("\xFF") + "\x00"), false},
      {"nesting too deep", withHeader(deep), false},
      {"unregistered class", withHeader("\x0A" + text("NoSuchClass") + u32(0)), false},
      {"empty class name", withHeader("\x0A" + text("") + u32(0)), false},
      {"unregistered class deep inside", withHeader("\x08" + u32(2) + "\x02\x0A" +
                                                    text("NoSuchClass") + u32(0)),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!KeyedUnarchiver::unarchiveObjectWithData(c.data).isNil(), c.decodes) << c.name;
  }
  // The log must name the class, so a missing registration can be told from damaged bytes.
  EXPECT_TRUE(quiet.contains("unknown class NoSuchClass"));
}

TEST_F(KeyedArchiverTest, DescribesAnArchiveWithoutItsClasses) {
  // The quotes in the title check that the dump escapes them.
  auto root = entry("Ch \"1\"", 2);
  root->children = Array{Dictionary{{"k", Data::fromString("\x01")}}, Date(0)};
  const Data data = *KeyedArchiver::archivedDataWithRootObject(Array{root, Value()});
  const std::string expected =
      "(\n"
      "    TestEntry {\n"
      "        \"text\" = \"Ch \\\"1\\\"\";\n"
      "        \"level\" = 2;\n"
      "        \"isExist\" = YES;\n"
      "        \"ratio\" = 0.25;\n"
      "        \"children\" = (\n"
      "            {\n"
      "                \"k\" = <01>;\n"
      "            },\n"
      "            date 1970-01-01 00:00:00 +0000\n"
      "        );\n"
      "    },\n"
      "    (null)\n"
      ")\n";
  EXPECT_EQ(KeyedUnarchiver::describeArchive(data), expected);
  // Losing the last byte gives no text at all, not a partial dump.
  EXPECT_FALSE(KeyedUnarchiver::describeArchive(data.subdata(0, data.length() - 1)).has_value());
  // Unknown classes are fine for a description.
  class Stranger : public Object, public Coding {
   public:
    std::string className() const override { return "NeverRegistered"; }
    void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeInt64(-1, "n"); }
  };
  EXPECT_EQ(KeyedUnarchiver::describeArchive(
                *KeyedArchiver::archivedDataWithRootObject(Value(std::make_shared<Stranger>()))),
            "NeverRegistered {\n    \"n\" = -1;\n}\n");
}

// A field written twice keeps its first place and its last value; a key that
// is not UTF-8 is written repaired, so the archive still reads.
TEST_F(KeyedArchiverTest, FieldsKeepTheirFirstPlaceAndLastValue) {
  class Rewriter : public Object, public Coding {
   public:
    std::string className() const override { return "Rewriter"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
      coder.encodeInt32(1, "a");
      coder.encodeInt32(2, "b");
      coder.encodeInt32(3, "a");
      // 0xFF cannot occur in UTF-8; the dump below shows it replaced by U+FFFD, the bytes EF BF
      // BD.
      coder.encodeInt32(4, "bad\xFF");
    }
  };
  EXPECT_EQ(KeyedUnarchiver::describeArchive(
                *KeyedArchiver::archivedDataWithRootObject(Value(std::make_shared<Rewriter>()))),
            "Rewriter {\n    \"a\" = 3;\n    \"b\" = 2;\n    \"bad\xEF\xBF\xBD\" = 4;\n}\n");
  // An archive made elsewhere may hold a field twice: it reads, and
  // describes, as the later value in the first place.
  const std::string integer = std::string("\x03") + std::string("\x07\0\0\0\0\0\0\0", 8);
  // Three stored fields with two distinct keys. The first "level" has eight 0x01 bytes, which cut
  // to 32 bits would read as 16843009, so a result of 7 shows that the later field won.
  const std::string twice = "\x0A" + text("TestEntry") + u32(3) + text("level") + "\x03" +
                            std::string(8, '\x01') + text("isExist") + "\x02" + text("level") +
                            integer;
  const Value decoded = KeyedUnarchiver::unarchiveObjectWithData(withHeader(twice));
  ASSERT_NE(decoded.object<Entry>(), nullptr);
  EXPECT_EQ(decoded.object<Entry>()->level, 7u);
  EXPECT_TRUE(decoded.object<Entry>()->exists);
  EXPECT_EQ(KeyedUnarchiver::describeArchive(withHeader(twice)),
            "TestEntry {\n    \"level\" = 7;\n    \"isExist\" = YES;\n}\n");
}

class ArchiveFileTest : public KeyedArchiverTest {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and is copied to
    // dir_ only after the call.
    char pattern[] = "/tmp/pf-archive-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ArchiveFileTest, WritesFilesAtomicallyAndReadsThemBack) {
  const std::string path = dir_ + "/list";
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(Array{entry("one", 1)}, path));
  // The second write replaces the first list: the file then holds two entries, not three.
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(Array{entry("two", 2), entry("three", 3)}, path));
  const Value back = KeyedUnarchiver::unarchiveObjectWithFile(path);
  ASSERT_EQ(back.array()->count(), 2u);
  EXPECT_EQ(back.array()->at(1).object<Entry>()->level, 3u);
  // A failed archive leaves the file alone.
  QVLogCapture quiet;
  EXPECT_FALSE(KeyedArchiver::archiveRootObject(Value(std::make_shared<NotCoding>()), path));
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path).array()->count(), 2u);
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(dir_ + "/missing").isNil());
  // One directory entry means that neither the two writes nor the failed one left a temporary file
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace pf
