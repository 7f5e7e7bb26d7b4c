// Keyed archiving: objects write their fields under names and read them back
// by name, so a field added later reads as 0/NO/nil from an older archive.
//
// Archive format (our own, little-endian throughout):
//   "QVKA"  magic
//   u16     format version (kKeyedArchiveVersion)
//   u32     payload length
//   u32     CRC-32 of the payload
//   payload one value: a tag byte, then the tag's body
//     0 nil   1 false   2 true   3 integer (i64)   4 double (f64 bits)
//     5 string (u32 length, UTF-8)   6 data (u32 length, bytes)   7 date (f64)
//     8 array (u32 count, values)    9 dictionary (u32 count, (key, value) pairs)
//     10 object (class name, u32 count, (key, value) pairs in encoding order)
//   where a key or class name is a u32 length and UTF-8 bytes.
// Objects are written as trees: an object reached twice is written twice, and
// an object that contains itself cannot be archived (the archive fails).
//
// Decoding treats the bytes as untrusted: a wrong magic, an unknown version, a
// bad checksum, truncation, trailing bytes, counts beyond the data, invalid
// UTF-8, nesting deeper than kMaxArchiveDepth, an unregistered class name or
// more than kMaxArchiveNodes values all make the whole archive decode to nil.
//
// A class that archives derives from pf::Coding, names itself with
// className(), writes its fields in encodeWithCoder, provides
// `bool initWithCoder(pf::KeyedUnarchiver&)`, and is registered once (by its
// module's registerXxxClasses()) with pf::registerCodingClass<T>().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf {

constexpr uint16_t kKeyedArchiveVersion = 1;
constexpr int kMaxArchiveDepth = 256;
constexpr size_t kMaxArchiveNodes = size_t{8} << 20;

class KeyedArchiver;
class KeyedUnarchiver;
// An archived object's fields in the order written.
using KeyedFields = std::vector<std::pair<std::string, Value>>;
class ArchiveWriter;
class ArchiveReader;

class Coding {
 public:
  virtual ~Coding() = default;
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

class KeyedArchiver {
 public:
  // The archive of `root` (any Value; objects inside must be pf::Coding);
  // nullopt when something in it cannot be archived.
  static std::optional<Data> archivedDataWithRootObject(const Value& root);
  // Archives `root` and writes the file atomically (see Data::writeToFile
  // for the durability); false when either fails (the file is then left as
  // it was).
  static bool archiveRootObject(const Value& root, const std::string& path,
                                Data::Durability durability = Data::Durability::kSynced);

  // Field writers, for encodeWithCoder. Writing a key twice keeps the last value.
  void encodeObject(const Value& value, std::string_view key);
  void encodeBool(bool value, std::string_view key);
  void encodeInt32(int32_t value, std::string_view key);
  void encodeInt64(int64_t value, std::string_view key);
  void encodeDouble(double value, std::string_view key);
  void encodeFloat(float value, std::string_view key) { encodeDouble(value, key); }

 private:
  KeyedArchiver() = default;
  friend class ArchiveWriter;
  // The fields in the order first written. A plain list: objects have a
  // handful of fields, and a chapter list archives a million objects.
  KeyedFields* fields_ = nullptr;
};

class KeyedUnarchiver {
 public:
  using Factory = std::function<Ref<Object>(KeyedUnarchiver&)>;

  // The root value, or nil for a missing, corrupt or truncated archive.
  static Value unarchiveObjectWithData(const Data& data);
  static Value unarchiveObjectWithFile(const std::string& path);

  // A text dump of an archive as stored, one field a line with nesting
  // indented by four spaces, objects as "ClassName {...}" and strings quoted;
  // no class needs to be registered. nullopt for a damaged archive. The same
  // archive always gives the same text, so dumps of cache files can be diffed.
  static std::optional<std::string> describeArchive(const Data& data);

  // Makes `className` decodable. Registering a name again replaces its factory.
  static void registerClass(const std::string& className, Factory factory);

  // Field readers, for initWithCoder. A missing key gives nil/0/NO; so does a
  // field of another kind (a string read as an integer gives 0); numbers of
  // any kind convert to the number asked for.
  bool containsValueForKey(std::string_view key) const;
  Value decodeObject(std::string_view key);
  bool decodeBool(std::string_view key) const;
  // The stored integer cut to 32 bits, as it was written by encodeInt32.
  int32_t decodeInt32(std::string_view key) const;
  int64_t decodeInt64(std::string_view key) const;
  double decodeDouble(std::string_view key) const;
  float decodeFloat(std::string_view key) const { return static_cast<float>(decodeDouble(key)); }

 private:
  KeyedUnarchiver() = default;
  friend class ArchiveReader;
  Value number(std::string_view key) const;
  const Value* field(std::string_view key) const;

  const KeyedFields* fields_ = nullptr;
  ArchiveReader* reader_ = nullptr;
};

// Registers T under its className() with a factory that runs T::initWithCoder.
template <class T>
void registerCodingClass() {
  const std::string name = std::make_shared<T>()->className();
  KeyedUnarchiver::registerClass(name, [](KeyedUnarchiver& coder) -> Ref<Object> {
    return make<T>(&T::initWithCoder, coder);
  });
}

}  // namespace pf
