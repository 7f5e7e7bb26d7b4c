/*
 * Tests reading and writing of property lists by round trips, by two fixture files that hold the
 * same value, and by binary lists assembled by hand. BinaryBuilder makes the cyclic, deep or
 * shared graphs that the binary scan has to judge: objects are added first, each add returns the
 * index others refer to, and build() lays out the bytes. The refusal tests check the error code as
 * well as the nil result, so an input rejected for the wrong reason fails. The last test works on
 * real files in a temporary folder.
 */
#include "platform/core/plist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pf::plist {
namespace {

// The value both fixtures in testdata/ hold.
Value fixtureValue() {
  // "big" is 2^53 + 1, which a double cannot hold, so an integer that passed through floating
  // point would come back changed.
  return Dictionary{
      {"name", "\xE4\xB9\xA6\xE7\xAD\xBE & notes"},
      {"count", -42},
      {"big", int64_t{9007199254740993}},
      {"ratio", 0.25},
      {"on", true},
      {"off", false},
      {"when", Date(1704164645)},  // 2024-01-02T03:04:05Z
      {"bytes", Data(std::vector<uint8_t>{0, 1, 2, 0xFF})},
      {"list", Array{"a", Dictionary(), Array()}},
  };
}

// A binary property list put together object by object, so a test can make
// the references, cycles and sharing a writer would never produce.
// References are two bytes wide, offsets four.
class BinaryBuilder {
 public:
  // The index returned is the object's number in the file, used in references and as the top
  // passed to build().
  size_t add(std::vector<uint8_t> object) {
    objects_.push_back(std::move(object));
    return objects_.size() - 1;
  }
  size_t ascii(const std::string& text) {
    // The length sits in the low four bits, where 15 announces a longer form, so the text must
    // stay below 15 characters.
    std::vector<uint8_t> o{static_cast<uint8_t>(0x50 | text.size())};
    o.insert(o.end(), text.begin(), text.end());
    return add(o);
  }
  // UTF-16 text as the format keeps it: big-endian units.
  size_t utf16(const std::u16string& text) {
    // The low bits count units, not bytes, and the same bound of 15 applies.
    std::vector<uint8_t> o{static_cast<uint8_t>(0x60 | text.size())};
    for (char16_t unit : text) {
      o.push_back(static_cast<uint8_t>(unit >> 8));
      o.push_back(static_cast<uint8_t>(unit & 0xFF));
    }
    return add(o);
  }
  size_t integer(uint8_t value) { return add({0x10, value}); }
  size_t array(const std::vector<size_t>& refs) { return add(container(0xA0, refs)); }
  size_t dictionary(const std::vector<size_t>& keys, const std::vector<size_t>& values) {
    std::vector<size_t> refs = keys;
    refs.insert(refs.end(), values.begin(), values.end());
    std::vector<uint8_t> o = container(0xD0, refs);
    // container() wrote the number of all references, but a dictionary's marker counts pairs: 2
    // keys and 2 values turn 0xD4 into 0xD2. This works up to 7 pairs, because from 15 references
    // on container() uses the longer form.
    o[0] = static_cast<uint8_t>(0xD0 | keys.size());
    return add(o);
  }

  Data build(size_t top) const {
    std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint32_t> offsets;
    for (const auto& object : objects_) {
      // Offsets count from the start of the file, so the first object, right after the header, is
      // at 8.
      offsets.push_back(static_cast<uint32_t>(out.size()));
      out.insert(out.end(), object.begin(), object.end());
    }
    const uint64_t table = out.size();
    for (uint32_t offset : offsets) putBigEndian(&out, offset, 4);
    // The trailer is 32 bytes: 6 of padding, 2 for the widths and 3 numbers of 8. The widths must
    // match what container() and the offset table write.
    out.insert(out.end(), 6, 0);
    out.push_back(4);  // offset width
    out.push_back(2);  // reference width
    putBigEndian(&out, objects_.size(), 8);
    putBigEndian(&out, top, 8);
    putBigEndian(&out, table, 8);
    return Data(std::move(out));
  }

 private:
  static void putBigEndian(std::vector<uint8_t>* out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  static std::vector<uint8_t> container(uint8_t type, const std::vector<size_t>& refs) {
    std::vector<uint8_t> o;
    if (refs.size() < 15) {
      o.push_back(static_cast<uint8_t>(type | refs.size()));
    } else {
      // 15 in the low bits announces an integer object with the count; 0x11 marks one of two
      // bytes.
      o = {static_cast<uint8_t>(type | 0x0F), 0x11};
      putBigEndian(&o, refs.size(), 2);
    }
    for (size_t ref : refs) putBigEndian(&o, ref, 2);
    return o;
  }

  std::vector<std::vector<uint8_t>> objects_;
};

// Exactly `depth` arrays, one inside the other with the innermost empty. The <plist> wrapper adds
// no level.
std::string nestedXml(int depth) {
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>";
}

TEST(PlistTest, WrittenXmlReadsBackEveryKind) {
  // Besides each kind, the entries hold edge cases: markup characters, both ends of the integer
  // range, a date before 2001, empty text, empty data and an empty key.
  const Value value = Dictionary{
      {"zeta first", "insertion order is kept"},
      {"text", "\xE4\xB8\xAD <&> \"quoted\"\n\ttab"},
      {"empty text", ""},
      {"int", -7},
      {"int64 max", std::numeric_limits<int64_t>::max()},
      {"int64 min", std::numeric_limits<int64_t>::min()},
      {"real", 0.1},
      {"huge real", 1e300},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"true", true},
      {"false", false},
      {"date", Date(1700000000)},
      {"before 2001", Date(946684800)},
      {"data", Data(std::vector<uint8_t>{0, 0x80, 0xFF, 0})},
      {"no data", Data()},
      {"list", Array{1, "two", Array{Dictionary{{"deep", 3.5}}}}},
      {"", Dictionary()},
  };
  Error error;
  const Data xml = write(value, &error);
  ASSERT_FALSE(xml.isEmpty()) << error.message;
  const Value back = read(xml, &error);
  ASSERT_FALSE(back.isNil()) << error.message;
  EXPECT_TRUE(back.isEqual(value)) << back.description();
  // The key lists are compared as well, to check that the order survives.
  EXPECT_EQ(back.dictionary()->keys(), value.dictionary()->keys());
  // Kinds survive, not only values (isEqual compares numbers across kinds).
  EXPECT_EQ(back.dictionary()->get("int").kind(), Value::Kind::Integer);
  EXPECT_EQ(back.dictionary()->get("real").kind(), Value::Kind::Double);
  EXPECT_EQ(back.dictionary()->get("true").kind(), Value::Kind::Bool);
  EXPECT_EQ(back.dictionary()->get("date").kind(), Value::Kind::Date);

  // The top of a list need not be a dictionary; a bare text, number or array must round-trip too.
  for (const Value& scalar : {Value("top-level text"), Value(12), Value(Array())}) {
    EXPECT_TRUE(read(write(scalar)).isEqual(scalar)) << scalar.description();
  }
}

TEST(PlistTest, ReadsXmlAndBinaryFixtures) {
  // Both files go through different scans and parsers but must give the same value and key order.
  for (const char* name : {"kinds.xml", "kinds.bplist"}) {
    Error error;
    const Value value = readFile(std::string(QV_TESTDATA) + "/" + name, &error);
    ASSERT_FALSE(value.isNil()) << name << ": " << error.message;
    EXPECT_TRUE(value.isEqual(fixtureValue())) << name << "\n" << value.description();
    EXPECT_EQ(value.dictionary()->keys(), fixtureValue().dictionary()->keys()) << name;
  }
}

TEST(PlistTest, ReadsHandBuiltBinaryWithSharedObjects) {
  BinaryBuilder b;
  // One string object is referenced three times, twice from the list and once from the dictionary.
  // The scan measures it once but counts each use: the list unfolds into 4 values and the whole
  // into 8.
  const size_t shared = b.ascii("same");
  const size_t list = b.array({shared, shared, b.integer(7)});
  const size_t top = b.dictionary({b.ascii("k"), b.ascii("l")}, {shared, list});
  const Value value = read(b.build(top));
  EXPECT_TRUE(value.isEqual(Dictionary{{"k", "same"}, {"l", Array{"same", "same", 7}}}))
      << value.description();
}

TEST(PlistTest, RefusesDamagedHugeAndDeepInput) {
  // Object 0 is an array whose only element is itself.
  BinaryBuilder cycle;
  cycle.array({0});

  // The list has a single object, so index 5 points outside the table.
  BinaryBuilder badReference;
  badReference.array({5});

  BinaryBuilder deepBinary;
  // The loop runs to kMaxPlistDepth inclusive, which makes 513 arrays, each holding the one before
  // it; the last is the top.
  for (int i = 0; i <= kMaxPlistDepth; ++i) {
    deepBinary.array(i == 0 ? std::vector<size_t>{} : std::vector<size_t>{size_t(i - 1)});
  }

  // Each level holds the one below twice: 40 levels unfold into 2^40 values.
  BinaryBuilder doubling;
  // Only 41 small objects, so neither the byte limit nor the object count stops this one; the
  // unfolded count has to.
  doubling.integer(1);
  for (size_t i = 1; i <= 40; ++i) doubling.array({i - 1, i - 1});

  // Deep through a shared object: the chain fits under the top, and is
  // measured there first, but not again one level lower.
  BinaryBuilder deepViaShared;
  for (int i = 0; i < kMaxPlistDepth - 1; ++i) {
    deepViaShared.array(i == 0 ? std::vector<size_t>{} : std::vector<size_t>{size_t(i - 1)});
  }
  // The chain has 511 arrays, so its top is index 510.
  const size_t chainTop = kMaxPlistDepth - 2;
  const size_t wrapper = deepViaShared.array({chainTop});
  // The order of the two references matters. The chain is met first directly under the top, where
  // 1 + 511 = 512 levels fit. Through the wrapper it sits at 2 + 511 = 513, which the scan sees
  // only by adding the stored height.
  const size_t sharedTop = deepViaShared.array({chainTop, wrapper});

  const auto binaryFixture = Data::contentsOfFile(std::string(QV_TESTDATA) + "/kinds.bplist");
  ASSERT_TRUE(binaryFixture.has_value());

  struct Case {
    const char* name;
    Data input;
    int code;
  };
  // The codes tell the stages apart: size, depth and unfolding have their own, while damage found
  // by the scan, the parser or the conversion is kPlistMalformed.
  const Case cases[] = {
      {"empty", Data(), kPlistMalformed},
      {"not a plist", Data::fromString("hello"), kPlistMalformed},
      {"truncated xml", Data::fromString("<plist><array><string>x</array></plist>"),
       kPlistMalformed},
      {"binary garbage", Data::fromString("bplist00garbage"), kPlistMalformed},
      {"truncated binary", binaryFixture->subdata(0, binaryFixture->length() - 5), kPlistMalformed},
      {"binary reference out of range", badReference.build(0), kPlistMalformed},
      {"string not UTF-8", Data::fromString("<plist><string>\xFF\xFE</string></plist>"),
       kPlistMalformed},
      {"binary cycle", cycle.build(0), kPlistTooDeep},
      {"deep xml", Data::fromString(nestedXml(kMaxPlistDepth + 1)), kPlistTooDeep},
      {"deep binary", deepBinary.build(kMaxPlistDepth), kPlistTooDeep},
      {"deep through a shared object", deepViaShared.build(sharedTop), kPlistTooDeep},
      {"binary unfolding into too many values", doubling.build(40), kPlistTooLarge},
      {"too many bytes", Data(std::vector<uint8_t>(kMaxPlistBytes + 1, ' ')), kPlistTooLarge},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_TRUE(read(c.input, &error).isNil()) << c.name;
    EXPECT_EQ(error.code, c.code) << c.name << ": " << error.message;
    EXPECT_EQ(error.domain, "pf.plist") << c.name;
  }

  // The deepest accepted nesting reads in both forms.
  EXPECT_FALSE(read(Data::fromString(nestedXml(kMaxPlistDepth))).isNil());
  // One array fewer than deepBinary: 512 of them, with index 511 as the top.
  BinaryBuilder deepest;
  for (int i = 0; i < kMaxPlistDepth; ++i) {
    deepest.array(i == 0 ? std::vector<size_t>{} : std::vector<size_t>{size_t(i - 1)});
  }
  EXPECT_FALSE(read(deepest.build(kMaxPlistDepth - 1)).isNil());
}

// The library cuts an ASCII key at a NUL (two keys then read as one) and
// stops the whole process on a UTF-16 key holding one; the writer refuses
// both, so the reader does too, before the library sees them.
TEST(PlistTest, BinaryStringsAndKeysHoldingNulAreRefused) {
  struct Case {
    const char* name;
    // Functions, not finished indexes, because each case adds its strings to a builder of its own.
    std::function<size_t(BinaryBuilder&)> key;
    std::function<size_t(BinaryBuilder&)> value;
    bool readable;
  };
  const auto ascii = [](std::string text) {
    return [text](BinaryBuilder& b) { return b.ascii(text); };
  };
  const auto utf16 = [](std::u16string text) {
    return [text](BinaryBuilder& b) { return b.utf16(text); };
  };
  // Texts with a NUL are given with their length, since a plain literal would end at the first
  // NUL.
  const Case cases[] = {
      {"ASCII key with NUL", ascii(std::string("a\0b", 3)), ascii("v"), false},
      {"UTF-16 key with NUL", utf16(std::u16string(u"\u4e2d\0", 2)), ascii("v"), false},
      {"UTF-16 key of a NUL alone", utf16(std::u16string(1, u'\0')), ascii("v"), false},
      {"ASCII value with NUL", ascii("k"), ascii(std::string("x\0y", 3)), false},
      {"UTF-16 value with NUL", ascii("k"), utf16(std::u16string(u"x\0", 2)), false},
      // U+4E00 is stored as the bytes 4E 00: a zero byte, but no NUL.
      {"UTF-16 key with a zero byte", utf16(u"\u4e00"), ascii("v"), true},
      {"plain keys", ascii("k"), utf16(u"\u4e2d\u6587"), true},
  };
  for (const Case& c : cases) {
    BinaryBuilder b;
    const size_t keyRef = c.key(b);
    const size_t valueRef = c.value(b);
    // The second key equals what is left of "a\0b" when it is cut at the NUL, so a cut key would
    // collide with it.
    const size_t other = b.ascii("a");
    const size_t top = b.dictionary({keyRef, other}, {valueRef, b.integer(1)});
    Error error;
    const Value value = read(b.build(top), &error);
    EXPECT_EQ(!value.isNil(), c.readable) << c.name << ": " << value.description();
    if (!c.readable) {
      EXPECT_EQ(error.code, kPlistMalformed) << c.name;
    } else {
      ASSERT_NE(value.dictionary(), nullptr) << c.name;
      // Two entries show that neither key was lost or merged.
      EXPECT_EQ(value.dictionary()->count(), 2u) << c.name;
    }
  }
}

TEST(PlistTest, WritingRefusesValuesWithoutPlistForm) {
  Array tooDeep;
  // The loop relies on an Array and its copies sharing one list: each round adds an empty array to
  // the innermost one and moves on to it, while tooDeep stays the outermost. 512 rounds give 513
  // levels, one over the limit.
  Array inner = tooDeep;
  for (int i = 0; i < kMaxPlistDepth; ++i) {
    Array next;
    inner.add(next);
    inner = next;
  }
  // The nil inside the array checks that a failure deep in a value refuses all of it. The dates
  // miss the range on either side: 4e9 is 3021692800 seconds after 2001, above the 32-bit maximum
  // of 2147483647.
  const Value cases[] = {
      Value(),
      Value(make<Object>()),
      Value(Dictionary{{"a", Array{1, Value()}}}),
      Value(Date(-3e9)),
      Value(Date(4e9)),
      Value(std::string("nul\0inside", 10)),
      Value(tooDeep),
  };
  for (const Value& value : cases) {
    Error error;
    EXPECT_TRUE(write(value, &error).isEmpty()) << value.description().substr(0, 80);
    EXPECT_EQ(error.code, kPlistUnsupportedValue);
  }
}

TEST(PlistTest, FilesAreReplacedWholeOrNotAtAll) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qv_plist_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "settings.plist").string();

  Error error;
  ASSERT_TRUE(writeToFile(Dictionary{{"v", 1}}, path, &error)) << error.message;
  // The second write goes over an existing file, and reading must then give the new value.
  ASSERT_TRUE(writeToFile(Dictionary{{"v", 2}}, path, &error)) << error.message;
  EXPECT_EQ(readFile(path).dictionary()->get("v").intValue(), 2);

  // A value that cannot be written leaves the old file as it was.
  EXPECT_FALSE(writeToFile(Dictionary{{"v", Value()}}, path, &error));
  EXPECT_EQ(error.code, kPlistUnsupportedValue);
  EXPECT_EQ(readFile(path).dictionary()->get("v").intValue(), 2);
  // Only the one file is left behind: no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);

  // The parent folder does not exist, so the value converts but the file cannot be made; the code
  // must tell this from a value that cannot be written.
  EXPECT_FALSE(writeToFile(Dictionary(), (folder / "missing" / "x.plist").string(), &error));
  EXPECT_EQ(error.code, kPlistFileError);
  EXPECT_TRUE(readFile((folder / "absent.plist").string(), &error).isNil());
  EXPECT_EQ(error.code, kPlistFileError);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pf::plist
