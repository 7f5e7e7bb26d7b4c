/*
 * Turns a tree of values into a checksummed binary archive and back. To write, ArchiveWriter
 * appends a tag and a payload for each value, depth first, while objects first put their fields
 * into a list through KeyedArchiver; the header is filled in last, once length and checksum are
 * known. To read, parseArchive checks the header and ArchiveReader parses the payload, making each
 * object through the factory registered for its class name, or leaving it as an ArchivedObject for
 * the text dump. Classes must therefore be registered before their archives are read. The factory
 * registry is shared and guarded by its mutex.
 */
#include "platform/core/keyed_archiver.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/core/logger.h"

namespace pf {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'K', 'A'};
// Magic, 16-bit version, 32-bit payload length and 32-bit CRC, at offsets 0, 4, 6 and 10: 14 bytes
// in all, numbers in little-endian order. The payload starts right after.
constexpr size_t kHeaderSize = 4 + 2 + 4 + 4;

// These numbers are stored in archives. Changing one makes existing data read as something else; a
// new kind needs a new number, which a reader that does not know it refuses.
enum Tag : uint8_t {
  kNil = 0,
  kFalse = 1,
  kTrue = 2,
  kInteger = 3,
  kDouble = 4,
  kString = 5,
  kData = 6,
  kDate = 7,
  kArray = 8,
  kDictionary = 9,
  kObject = 10,
};

// An object as read from an archive, before its class has made it.
class ArchivedObject : public Object {
 public:
  std::string name;
  KeyedFields fields;
  std::string className() const override { return "ArchivedObject"; }
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, KeyedUnarchiver::Factory> factories;
};

Registry& registry() {
  static Registry* instance = new Registry;  // never destroyed: used until exit
  return *instance;
}

// Returns the factory by value, so the lock is released before it is called. A factory that
// registered a class while the lock was held would block on the non-recursive mutex.
KeyedUnarchiver::Factory findFactory(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto found = r.factories.find(name);
  return found == r.factories.end() ? nullptr : found->second;
}

uint32_t crcOf(const uint8_t* bytes, size_t length) {
  // crc32_z takes a size_t length, where zlib's plain crc32 takes an unsigned int.
  return static_cast<uint32_t>(crc32_z(0, bytes, length));
}

}  // namespace

// ---- writing ----

class ArchiveWriter {
 public:
  // Appends one value and, for containers, everything inside it at depth + 1. On false, `failure`
  // holds the reason and `bytes` is left with a partial archive that must be thrown away. The root
  // is depth 0, so a value at depth kMaxArchiveDepth is still written.
  bool write(const Value& value, int depth) {
    if (depth > kMaxArchiveDepth) return failWith("the value nests too deeply");
    switch (value.kind()) {
      case Value::Kind::Nil: return put8(kNil);
      case Value::Kind::Bool: return put8(value.boolValue() ? kTrue : kFalse);
      // The cast keeps the bit pattern, so -1 is stored as eight 0xFF bytes and the reader's cast
      // back gives -1 again.
      case Value::Kind::Integer: return put8(kInteger) && put64(static_cast<uint64_t>(value.integerValue()));
      case Value::Kind::Double: return put8(kDouble) && putDouble(value.doubleValue());
      case Value::Kind::String: return put8(kString) && putText(value.string()->utf8());
      case Value::Kind::Data: {
        const Data& data = *value.data();
        return put8(kData) && putLength(data.length()) && putBytes(data.bytes(), data.length());
      }
      case Value::Kind::Date: return put8(kDate) && putDouble(value.date()->timeIntervalSince1970());
      case Value::Kind::Array: {
        // Walked in place: values() and entries() copy, which for a list of a
        // hundred thousand entries costs more than writing them.
        const Array& array = *value.array();
        if (!enter(array.identity())) return false;
        // Once enter() has succeeded, a failure is carried in `ok` rather than returned at once,
        // so that leave() still takes this container off the list.
        bool ok = put8(kArray) && putLength(array.count());
        bool first = true;
        for (const Value& item : array) {
          const size_t start = bytes.size();
          ok = ok && write(item, depth + 1);
          if (first && ok) {
            // Long lists hold alike items (a chapter list, a table of
            // pages): room for the rest at the first one's size, rather
            // than a copy of everything written at each doubling.
            first = false;
            // Never less than double, though: a list inside a list must not
            // copy the whole archive each time.
            const size_t each = bytes.size() - start;
            // With 1000 items and a first one of 40 bytes, rest is 999 * 40 = 39960. If 60 bytes
            // are written and the capacity is 64, the buffer is reserved to max(60 + 39960 + 4995,
            // 128) = 45015; the extra eighth allows for later items being somewhat larger. The
            // count is at least 1 inside the loop, so the subtraction cannot wrap.
            const size_t rest = (array.count() - 1) * each;
            // The 1 GiB bound keeps one very large first item from causing a huge reservation for
            // small ones after it; such lists just grow as they are written.
            if (rest > bytes.capacity() - bytes.size() && rest < (size_t{1} << 30))
              bytes.reserve(std::max(bytes.size() + rest + rest / 8, 2 * bytes.capacity()));
          }
        }
        leave(array.identity());
        return ok;
      }
      case Value::Kind::Dictionary: {
        const Dictionary& dictionary = *value.dictionary();
        if (!enter(dictionary.identity())) return false;
        bool ok = put8(kDictionary) && putLength(dictionary.count());
        for (const auto& [key, item] : dictionary) {
          ok = ok && putValidText(key) && write(item, depth + 1);
        }
        leave(dictionary.identity());
        return ok;
      }
      case Value::Kind::Object: {
        const Ref<Object> object = value.object();
        // Only objects that implement Coding can be written; another kind of object anywhere in
        // the tree fails the whole archive.
        const auto* coding = dynamic_cast<const Coding*>(object.get());
        if (coding == nullptr) return failWith(object->className() + " cannot be archived");
        if (!enter(object.get())) return false;
        KeyedArchiver coder;
        // One list of fields per depth, used again by every object there.
        if (fieldLists_.size() <= static_cast<size_t>(depth)) fieldLists_.resize(depth + 1);
        // Objects nested in this one are written at a greater depth and use other lists, so this
        // list stays intact while the loop below walks it. Clearing it drops the fields of the
        // previous object at this depth.
        KeyedFields& fields = fieldLists_[static_cast<size_t>(depth)];
        fields.clear();
        coder.fields_ = &fields;
        // Only collects the fields; no byte is written until it returns. That is how the field
        // count can go ahead of the fields.
        coding->encodeWithCoder(coder);
        // The class name stored here is the one the reader looks up among the registered
        // factories.
        bool ok = put8(kObject) && putValidText(object->className()) && putLength(fields.size());
        for (const auto& [key, item] : fields) {
          ok = ok && putValidText(key) && write(item, depth + 1);
        }
        leave(object.get());
        return ok;
      }
    }
    return false;
  }

  std::vector<uint8_t> bytes;
  std::string failure;

 private:
  bool failWith(std::string why) {
    if (failure.empty()) failure = std::move(why);
    return false;
  }
  // The containers being written, outermost first: a value contains itself
  // only when one of them comes round again. No deeper than
  // kMaxArchiveDepth, so looked through in order.
  bool enter(const void* identity) {
    // A container met twice side by side is no cycle, as leave() has removed it by then. It is
    // written out in full each time and reads back as two separate containers.
    if (std::find(inProgress_.begin(), inProgress_.end(), identity) != inProgress_.end())
      return failWith("the value contains itself");
    inProgress_.push_back(identity);
    return true;
  }
  // Calls nest strictly, so the container being left is the last one entered and the argument need
  // not be looked at.
  void leave(const void*) { inProgress_.pop_back(); }

  bool put8(uint8_t b) {
    bytes.push_back(b);
    return true;
  }
  bool put32(uint32_t v) {
    // Lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
  }
  bool put64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
  }
  bool putDouble(double d) {
    uint64_t bits;
    // Copies the bits instead of formatting a number, so infinities, NaN and negative zero survive
    // as well.
    std::memcpy(&bits, &d, sizeof bits);
    return put64(bits);
  }
  bool putLength(size_t n) {
    // Lengths and counts take four bytes in the archive; without this check the cast would cut a
    // larger one and the reader would lose its place.
    if (n > UINT32_MAX) return failWith("a part of the value is too large");
    return put32(static_cast<uint32_t>(n));
  }
  bool putBytes(const uint8_t* p, size_t n) {
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
  bool putText(std::string_view s) {
    return putLength(s.size()) && putBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  // Names (keys, class names) with invalid UTF-8 are written repaired.
  bool putValidText(std::string_view s) {
    // The reader refuses a text that is not valid UTF-8, so one bad name left as it is would make
    // the whole archive unreadable.
    return isValidUtf8(s) ? putText(s) : putText(sanitizeUtf8(s));
  }

  std::vector<const void*> inProgress_;
  std::deque<KeyedFields> fieldLists_;  // a deque: growing keeps the outer lists in place
};

void KeyedArchiver::encodeObject(const Value& value, std::string_view key) {
  // An archiver that no writer has given a field list ignores what is encoded into it.
  if (fields_ == nullptr) return;
  // Encoding a key again replaces its value and keeps its place, so keys stay unique within an
  // object. The other encode methods come through here and follow the same rule.
  for (auto& [name, field] : *fields_) {
    if (name == key) {
      field = value;
      return;
    }
  }
  fields_->emplace_back(std::string(key), value);
}
void KeyedArchiver::encodeBool(bool value, std::string_view key) { encodeObject(Value(value), key); }
void KeyedArchiver::encodeInt32(int32_t value, std::string_view key) {
  encodeObject(Value(value), key);
}
void KeyedArchiver::encodeInt64(int64_t value, std::string_view key) {
  encodeObject(Value(value), key);
}
void KeyedArchiver::encodeDouble(double value, std::string_view key) {
  encodeObject(Value(value), key);
}

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& root) {
  ArchiveWriter writer;
  // Leaves room for the header so that the payload is written straight into its final position.
  writer.bytes.resize(kHeaderSize);
  if (!writer.write(root, 0)) {
    logWarning("pf.archive", "cannot archive: %s", writer.failure);
    return std::nullopt;
  }
  const size_t payload = writer.bytes.size() - kHeaderSize;
  // Each part may pass its own length check while their sum does not fit the 32-bit length field.
  if (payload > UINT32_MAX) {
    logWarning("pf.archive", "cannot archive: the archive would be too large");
    return std::nullopt;
  }
  // Taken only after writing has finished: growing the vector moves its buffer and would leave an
  // earlier pointer dangling.
  uint8_t* header = writer.bytes.data();
  std::memcpy(header, kMagic, 4);
  header[4] = static_cast<uint8_t>(kKeyedArchiveVersion & 0xFF);
  header[5] = static_cast<uint8_t>(kKeyedArchiveVersion >> 8);
  const uint32_t length = static_cast<uint32_t>(payload);
  // Covers the payload only; the header's own fields are not part of the checksum.
  const uint32_t crc = crcOf(header + kHeaderSize, payload);
  for (int i = 0; i < 4; ++i) {
    header[6 + i] = static_cast<uint8_t>(length >> (8 * i));
    header[10 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  return Data(std::move(writer.bytes));
}

bool KeyedArchiver::archiveRootObject(const Value& root, const std::string& path,
                                      Data::Durability durability) {
  const auto data = archivedDataWithRootObject(root);
  // When archiving fails nothing is written, so a file already at the path is left alone.
  return data && data->writeToFile(path, true, durability);
}

// ---- reading ----

class ArchiveReader {
 public:
  // The reader keeps pointers into the caller's bytes, which must outlive it.
  ArchiveReader(const uint8_t* bytes, size_t length) : p_(bytes), end_(bytes + length) {}

  // Phase one: the bytes into values, objects left as ArchivedObject.
  bool parse(int depth, Value* out) {
    // Depth bounds the recursion and so the call stack, while the node count bounds the total
    // number of values, however they are nested. After a false from any level the partly filled
    // result must be dropped.
    if (depth > kMaxArchiveDepth || ++nodes_ > kMaxArchiveNodes) return false;
    uint8_t tag;
    if (!get8(&tag)) return false;
    switch (tag) {
      case kNil: *out = Value(); return true;
      case kFalse: *out = Value(false); return true;
      case kTrue: *out = Value(true); return true;
      case kInteger: {
        uint64_t v;
        if (!get64(&v)) return false;
        *out = Value(static_cast<int64_t>(v));
        return true;
      }
      case kDouble:
      // Both are stored as eight bytes of double; only the tag tells them apart.
      case kDate: {
        uint64_t bits;
        if (!get64(&bits)) return false;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        *out = tag == kDouble ? Value(d) : Value(Date(d));
        return true;
      }
      case kString: {
        std::string s;
        if (!getText(&s)) return false;
        *out = Value(std::move(s));
        return true;
      }
      case kData: {
        uint32_t n;
        // The length comes from the archive, so it is compared with what is left before the bytes
        // are touched.
        if (!get32(&n) || remaining() < n) return false;
        Data data(p_, n);
        p_ += n;
        *out = Value(std::move(data));
        return true;
      }
      case kArray: {
        uint32_t n;
        // Every element takes at least one byte, so a count beyond the bytes left is a lie.
        if (!get32(&n) || n > remaining()) return false;
        Array array;
        for (uint32_t i = 0; i < n; ++i) {
          Value item;
          if (!parse(depth + 1, &item)) return false;
          array.add(std::move(item));
        }
        *out = Value(array);
        return true;
      }
      case kDictionary:
      case kObject: {
        auto object = std::make_shared<ArchivedObject>();
        // An object is a dictionary with a class name in front: after the name both have the same
        // layout and share the code below.
        if (tag == kObject && (!getText(&object->name) || object->name.empty())) return false;
        uint32_t n;
        // The smallest entry takes 5 bytes: four for the length of an empty key and one for a tag.
        // With 100 bytes left a count above 20 is refused, which also keeps the reserve below in
        // proportion to the input.
        if (!get32(&n) || n > remaining() / 5) return false;
        // A plain list, as a dictionary keeps them (a key met again keeps its
        // place and takes the later value): objects have a handful of fields,
        // and a chapter list holds a hundred thousand objects, each of which
        // would otherwise cost a hash table.
        KeyedFields& fields = object->fields;
        fields.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
          std::string key;
          if (!getText(&key)) return false;
          Value item;
          if (!parse(depth + 1, &item)) return false;
          const auto same = std::find_if(fields.begin(), fields.end(),
                                         [&](const auto& field) { return field.first == key; });
          if (same != fields.end()) {
            same->second = std::move(item);
          } else {
            fields.emplace_back(std::move(key), std::move(item));
          }
        }
        if (tag == kDictionary) {
          Dictionary dictionary;
          for (auto& [key, item] : fields) dictionary.set(key, std::move(item));
          *out = Value(dictionary);
        } else if (eager_) {
          // Made at once, so the archived fields of only one object at a time
          // are held beside the finished objects.
          *out = make(*object);
          // Nested objects are parsed, and so made, before the one that holds them. The first that
          // cannot be made ends the whole parse here.
          return !failed;
        } else {
          *out = Value(Ref<Object>(object));
        }
        return true;
      }
      default:
        return false;
    }
  }

  bool atEnd() const { return p_ == end_; }

  // Phase two: archived objects made into instances of their classes.
  Value materialize(const Value& value) {
    // Once one object has failed the result as a whole is given up, so further calls stop early.
    if (failed) return Value();
    if (auto array = value.array()) {
      // Containers are rebuilt rather than handed out, so a decoded array or dictionary is not the
      // one held in the archived fields. Instances made while parsing are not ArchivedObjects and
      // pass through unchanged by the last return.
      Array out;
      for (const Value& item : *array) out.add(materialize(item));
      return Value(out);
    }
    if (auto dictionary = value.dictionary()) {
      Dictionary out;
      for (const auto& [key, item] : *dictionary) out.set(key, materialize(item));
      return Value(out);
    }
    if (auto archived = value.object<ArchivedObject>()) return make(*archived);
    return value;
  }

  // Archived objects become instances of their classes while parsing.
  void makeObjectsWhileParsing() { eager_ = true; }

  // Set when an object cannot be made. This can happen inside a factory's decodeObject call, which
  // returns a plain Value and has no other way to tell the parse.
  bool failed = false;

 private:
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  bool get8(uint8_t* v) {
    if (remaining() < 1) return false;
    *v = *p_++;
    return true;
  }
  bool get32(uint32_t* v) {
    if (remaining() < 4) return false;
    *v = 0;
    // Each byte is widened before the shift; promoted to a signed int, a byte of 0x80 or more
    // shifted by 24 would not fit.
    for (int i = 0; i < 4; ++i) *v |= uint32_t{p_[i]} << (8 * i);
    p_ += 4;
    return true;
  }
  bool get64(uint64_t* v) {
    if (remaining() < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= uint64_t{p_[i]} << (8 * i);
    p_ += 8;
    return true;
  }
  bool getText(std::string* s) {
    uint32_t n;
    // Compares lengths instead of forming p_ + n, which could point far past the buffer.
    if (!get32(&n) || remaining() < n) return false;
    s->assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    // The cursor has already moved past a text that is refused here, so callers give up rather
    // than try again.
    return isValidUtf8(*s);
  }

  Value make(const ArchivedObject& archived) {
    const auto factory = findFactory(archived.name);
    if (!factory) {
      logWarning("pf.archive", "the archive holds an object of unknown class %s", archived.name);
      failed = true;
      return Value();
    }
    KeyedUnarchiver coder;
    // The coder only borrows the fields and this reader. Both are good for the duration of the
    // factory call, so an instance must decode what it needs there and not keep the coder.
    coder.fields_ = &archived.fields;
    coder.reader_ = this;
    Ref<Object> object = factory(coder);
    // The factory may have returned an object although something it decoded failed; such a
    // half-filled object is not passed on.
    return failed ? Value() : Value(object);
  }

  const uint8_t* p_;
  const uint8_t* end_;
  size_t nodes_ = 0;
  bool eager_ = false;
};

namespace {

// The payload of a whole, undamaged archive, objects still unmade unless
// `makeObjects`; false for anything else (an object that cannot be made
// included).
bool parseArchive(const Data& data, Value* out, bool makeObjects = false);

// Works byte by byte, which is fine for UTF-8 since the bytes of a multi-byte character never
// equal an ASCII one. Characters other than the four escaped here are copied as they are.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string dump(const Value& value, int indent) {
  // The caller has already placed the first line, so only the members and the closing bracket are
  // padded: at indent 0 by 4 spaces and none, at indent 1 by 8 and 4.
  const std::string pad(static_cast<size_t>(indent + 1) * 4, ' ');
  const std::string closePad(static_cast<size_t>(indent) * 4, ' ');
  const auto fieldsOf = [&](const auto& fields) {
    std::string out;
    for (const auto& [key, item] : fields) {
      out += "\n" + pad + quoted(key) + " = " + dump(item, indent + 1) + ";";
    }
    return out;
  };
  if (const auto* s = value.string()) return quoted(s->utf8());
  if (const auto* array = value.array()) {
    std::string out = "(";
    size_t i = 0;
    for (const Value& item : *array) {
      out += "\n" + pad + dump(item, indent + 1) + (++i < array->count() ? "," : "");
    }
    return out + "\n" + closePad + ")";
  }
  if (const auto* dictionary = value.dictionary()) {
    return "{" + fieldsOf(*dictionary) + "\n" + closePad + "}";
  }
  // Matches the objects that parseArchive left unmade and prints the stored class name with the
  // raw fields.
  if (auto object = value.object<ArchivedObject>()) {
    return object->name + " {" + fieldsOf(object->fields) + "\n" + closePad + "}";
  }
  if (value.kind() == Value::Kind::Date) return "date " + value.description();
  if (value.kind() == Value::Kind::Bool) return value.boolValue() ? "YES" : "NO";
  return value.description();
}

}  // namespace

std::optional<std::string> KeyedUnarchiver::describeArchive(const Data& data) {
  Value root;
  // Objects are not made here, so an archive can be described even when its classes are not
  // registered.
  if (!parseArchive(data, &root)) return std::nullopt;
  return dump(root, 0) + "\n";
}

Value KeyedUnarchiver::unarchiveObjectWithData(const Data& data) {
  Value root;
  // Nil stands for a refused archive but is also what an archived nil gives, so the result does
  // not tell the two apart.
  return parseArchive(data, &root, true) ? root : Value();
}

namespace {

bool parseArchive(const Data& data, Value* out, bool makeObjects) {
  const uint8_t* bytes = data.bytes();
  // The length is tested first, as the comparison and the header reads below need all 14 bytes to
  // be there.
  if (data.length() < kHeaderSize || std::memcmp(bytes, kMagic, 4) != 0) return false;
  const uint16_t version = static_cast<uint16_t>(bytes[4] | (bytes[5] << 8));
  // Looked at before length and checksum, so an archive of another version is reported in the log
  // and not just refused as damaged.
  if (version != kKeyedArchiveVersion) {
    logWarning("pf.archive", "unsupported archive version %u", version);
    return false;
  }
  uint32_t length = 0;
  uint32_t crc = 0;
  for (int i = 0; i < 4; ++i) {
    length |= uint32_t{bytes[6 + i]} << (8 * i);
    crc |= uint32_t{bytes[10 + i]} << (8 * i);
  }
  // The subtraction cannot wrap after the size test above. The length is compared before the
  // checksum, which would otherwise read as many bytes as the header claims.
  if (length != data.length() - kHeaderSize ||
      crcOf(bytes + kHeaderSize, length) != crc) {
    return false;
  }
  ArchiveReader reader(bytes + kHeaderSize, length);
  if (makeObjects) reader.makeObjectsWhileParsing();
  // Bytes left over after the root value also make the archive invalid, even when the checksum
  // matches.
  return reader.parse(0, out) && reader.atEnd() && !reader.failed;
}

}  // namespace

Value KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path) {
  const auto data = Data::contentsOfFile(path);
  return data ? unarchiveObjectWithData(*data) : Value();
}

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Registering a name again replaces its factory, which then serves later lookups.
  r.factories[className] = std::move(factory);
}

// Null means the key is missing, which differs from a key stored with nil. The pointer leads into
// the archived fields and is good only as long as they are.
const Value* KeyedUnarchiver::field(std::string_view key) const {
  if (fields_ == nullptr) return nullptr;
  for (const auto& [name, value] : *fields_) {
    if (name == key) return &value;
  }
  return nullptr;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const {
  // True for a key that was stored with nil, where decodeObject gives nil just as it does for a
  // missing key.
  return field(key) != nullptr;
}

Value KeyedUnarchiver::decodeObject(std::string_view key) {
  const Value* value = field(key);
  if (value == nullptr || reader_ == nullptr) return Value();
  return reader_->materialize(*value);
}

Value KeyedUnarchiver::number(std::string_view key) const {
  const Value* value = field(key);
  // A field of another kind, such as text, counts as missing here, so "12" is not turned into 12.
  return value != nullptr && value->isNumber() ? *value : Value();
}

bool KeyedUnarchiver::decodeBool(std::string_view key) const { return number(key).boolValue(); }

int32_t KeyedUnarchiver::decodeInt32(std::string_view key) const {
  const Value v = number(key);
  // A double has no low 32 bits to take, so it goes through intValue(). An integer of 4294967297
  // (2^32 + 1) comes out as 1 below.
  if (v.kind() == Value::Kind::Double) return v.intValue();
  return static_cast<int32_t>(v.integerValue());  // the low 32 bits, as written
}

int64_t KeyedUnarchiver::decodeInt64(std::string_view key) const { return number(key).integerValue(); }
double KeyedUnarchiver::decodeDouble(std::string_view key) const { return number(key).doubleValue(); }

}  // namespace pf
