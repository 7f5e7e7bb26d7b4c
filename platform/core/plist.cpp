/*
 * Turns property-list bytes into Values and Values into XML, with libplist doing the parsing and
 * printing. Reading goes through a size limit, then a scan of the raw bytes (tags for XML, the
 * object graph for binary), and only then the library, whose tree is converted recursively.
 * Writing builds a libplist tree from the Value and prints it. Node owns a tree, so early returns
 * release it. Failures travel as a code or a problem text up to the public functions, which put
 * them into the caller's Error.
 */
#include "platform/core/plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace pf::plist {
namespace {

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
constexpr double kPlistEpoch = 978307200.0;

// Callers may pass no Error; the failure then shows only in the nil Value, empty Data or false
// they return.
void fail(Error* error, int code, std::string message) {
  if (error != nullptr) *error = Error{"pf.plist", code, std::move(message)};
}

// plist_free releases a node with all its children, so a Node must own only a root, or a node not
// yet attached to a parent.
struct NodeDeleter {
  void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// ---------------------------------------------------------------------------
// Checks made before the bytes reach the parser. libplist builds its trees
// recursively and unfolds shared objects of a binary list into copies, so a
// deep or self-multiplying input would exhaust the stack or the memory inside
// the library, where we cannot stop it. Both checks are linear in the input.

struct Scan {
  // 0 means the input passed; otherwise this is the ErrorCode that read() hands on with the
  // message.
  int code = 0;
  std::string message;
};

// `at` must not exceed text.size(), or substr throws. A text shorter than the prefix just compares
// unequal, so short input needs no check by the caller.
bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// Counts container nesting and values of an XML property list by its tags.
// Text cannot hold a raw '<', so every '<' outside comments, CDATA sections,
// declarations and processing instructions opens a tag.
Scan scanXml(std::string_view text) {
  // Containers open at this point; the <plist> wrapper is not counted.
  int depth = 0;
  size_t values = 0;
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    std::string_view skipTo;
    if (startsWith(text, at, "<!--")) {
      skipTo = "-->";
    } else if (startsWith(text, at, "<![CDATA[")) {
      skipTo = "]]>";
    } else if (startsWith(text, at, "<?")) {
      skipTo = "?>";
    } else if (startsWith(text, at, "<!")) {
      skipTo = ">";
    }
    // Skipped whole, so that tags quoted inside a comment or CDATA section change neither count.
    if (!skipTo.empty()) {
      const size_t end = text.find(skipTo, at);
      if (end == std::string_view::npos) break;  // the parser reports the damage
      at = end + skipTo.size();
      continue;
    }
    const size_t close = text.find('>', at);
    if (close == std::string_view::npos) break;
    std::string_view tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    // The slash tells the forms apart: "/array" closes, "array/" is an empty element that opens
    // nothing, and "array" opens.
    const bool closing = !tag.empty() && tag.front() == '/';
    if (closing) tag.remove_prefix(1);
    const bool empty = !tag.empty() && tag.back() == '/';
    // The name ends at white space or a slash, so attributes are ignored: `plist version="1.0"`
    // gives "plist". Without a delimiter, find_first_of gives npos and the whole tag is the name.
    const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    const bool container = name == "array" || name == "dict";
    if (closing) {
      if (container) --depth;
      continue;
    }
    // A key belongs to the value after it and <plist> is only the wrapper, so neither counts. The
    // count goes up before the comparison, so exactly kMaxPlistObjects values still pass.
    if (name != "key" && name != "plist" && ++values > kMaxPlistObjects) {
      return {kPlistTooLarge, "more than " + std::to_string(kMaxPlistObjects) + " values"};
    }
    // An empty element such as <array/> has no closing tag to lower the depth again, so it must
    // not raise it.
    if (container && !empty && ++depth > kMaxPlistDepth) {
      return {kPlistTooDeep, "nested deeper than " + std::to_string(kMaxPlistDepth)};
    }
  }
  return {};
}

// Width may be at most 8, or the first bytes are shifted out. The bytes 01 02 give (1 << 8) | 2 =
// 258. The caller must have checked that they lie inside the input.
uint64_t readBigEndian(const uint8_t* bytes, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Walks the object graph of a binary property list from its top object and
// measures each object once: its nesting height and the number of values it
// unfolds into. Malformed offsets and references, cycles, too much nesting
// and too many unfolded values are refused.
class BinaryScanner {
 public:
  explicit BinaryScanner(std::string_view bytes) : bytes_(bytes) {}

  Scan run() {
    constexpr size_t kHeader = 8;
    constexpr size_t kTrailer = 32;
    if (bytes_.size() < kHeader + kTrailer || !startsWith(bytes_, 0, "bplist00")) {
      return malformed("not a binary property list of version 00");
    }
    // The last 32 bytes describe the rest: the two widths at 6 and 7, then eight-byte numbers for
    // the object count, the top object and the start of the offset table.
    const uint8_t* trailer = data() + bytes_.size() - kTrailer;
    offsetWidth_ = trailer[6];
    refWidth_ = trailer[7];
    const uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const uint64_t top = readBigEndian(trailer + 16, 8);
    tableOffset_ = readBigEndian(trailer + 24, 8);
    const uint64_t tableEnd = bytes_.size() - kTrailer;
    // The order matters: the widths come first because the division needs a non-zero offsetWidth_,
    // and the bounds on tableOffset_ keep the subtraction from wrapping. Dividing the room, not
    // multiplying the count, avoids overflow: 40 bytes at width 4 hold 10 entries, so a count of
    // 11 is refused.
    if (offsetWidth_ < 1 || offsetWidth_ > 8 || refWidth_ < 1 || refWidth_ > 8 ||
        objectCount == 0 || top >= objectCount || tableOffset_ < kHeader ||
        tableOffset_ > tableEnd || (tableEnd - tableOffset_) / offsetWidth_ < objectCount) {
      return malformed("damaged trailer");
    }
    // Must come before the three vectors below are sized by this number from the file.
    if (objectCount > kMaxPlistObjects) {
      return {kPlistTooLarge, "more than " + std::to_string(kMaxPlistObjects) + " objects"};
    }
    state_.assign(objectCount, kUnseen);
    height_.assign(objectCount, 0);
    unfolded_.assign(objectCount, 0);
    return walk(top);
  }

 private:
  // kOpen marks an object whose children are still being visited. Meeting it again means a cycle,
  // while meeting a kDone object is ordinary sharing.
  enum State : uint8_t { kUnseen, kOpen, kDone };
  // One container on the path from the top object to the current one. The explicit stack replaces
  // recursion, so nesting in the input does not use up the call stack.
  struct Frame {
    uint64_t object;
    uint64_t refs;       // offset of the first child reference
    uint64_t refCount;   // child references to visit
    uint64_t next = 0;   // index of the next one
    // Greatest height among the children finished so far; the container's own level is added when
    // the frame is popped.
    int height = 0;
    // Starts at 1 for the container itself.
    uint64_t unfolded = 1;
  };

  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  static Scan malformed(std::string message) { return {kPlistMalformed, std::move(message)}; }

  // Where the object's children's references start and how many there are;
  // a scalar has none. False when the object's header is damaged, and for a
  // string (dictionary keys are strings too) that holds a NUL character:
  // the library cuts such a key short, so two keys become one, or stops the
  // process on a UTF-16 one; and our writer could not write it back.
  bool children(uint64_t object, uint64_t* refs, uint64_t* count, bool* container) const {
    // The table entry lies inside the input because run() checks the top index and walk() each
    // child index against the object count.
    const uint64_t offset = readBigEndian(data() + tableOffset_ + object * offsetWidth_, offsetWidth_);
    if (offset < 8 || offset >= tableOffset_) return false;
    const uint8_t marker = data()[offset];
    const uint8_t type = marker >> 4;
    // Arrays, sets and dictionaries hold references; everything else is a leaf.
    *container = type == 0xA || type == 0xB || type == 0xC || type == 0xD;
    const bool string = type == 0x5 || type == 0x6;
    // For other leaves only the offset is checked. The reference outputs stay as open() set them,
    // at zero.
    if (!*container && !string) return true;
    uint64_t length = marker & 0x0F;
    uint64_t at = offset + 1;
    // A low nibble of 15 says that the real length follows as an integer object. Its marker holds
    // the width as a power of two: 0x11 means 1 << 1 = 2 bytes, so 0x11 0x01 0x00 is a length of
    // 256.
    if (length == 0x0F) {
      if (at >= tableOffset_) return false;
      const uint8_t intMarker = data()[at];
      const size_t width = size_t{1} << (intMarker & 0x0F);
      if ((intMarker >> 4) != 0x1 || width > 8 || tableOffset_ - at - 1 < width) return false;
      length = readBigEndian(data() + at + 1, width);
      at += 1 + width;
    }
    if (string) {
      // ASCII strings count bytes, UTF-16 ones (big-endian) units of two.
      const uint64_t unit = type == 0x6 ? 2 : 1;
      if (length > (tableOffset_ - at) / unit) return false;
      for (uint64_t i = 0; i < length; ++i) {
        const uint8_t* character = data() + at + i * unit;
        if (character[0] == 0 && (unit == 1 || character[1] == 0)) return false;
      }
      return true;
    }
    // A dictionary stores all its key references and then as many value references, so 3 pairs
    // take 6 references.
    const uint64_t perEntry = type == 0xD ? 2 : 1;
    // Division again keeps a huge length from overflowing. Passing this test also bounds length *
    // perEntry and each reference that walk() reads.
    if (length > (tableOffset_ - at) / (refWidth_ * perEntry)) return false;
    *refs = at;
    *count = length * perEntry;
    return true;
  }

  // Starts the visit of an unseen object. A leaf is finished at once and pushes nothing; a
  // container is pushed and finished later by walk(). The caller tells the two apart by the stack
  // size.
  Scan open(uint64_t object, std::vector<Frame>* stack) {
    uint64_t refs = 0;
    uint64_t count = 0;
    bool container = false;
    if (!children(object, &refs, &count, &container)) {
      return malformed("a damaged object, or a string or key holding a NUL character");
    }
    if (!container) {
      state_[object] = kDone;
      unfolded_[object] = 1;
      return {};
    }
    // The stack holds the containers around this one, so 512 of them already there would make it
    // the 513th.
    if (static_cast<int>(stack->size()) >= kMaxPlistDepth) {
      return {kPlistTooDeep, "nested deeper than " + std::to_string(kMaxPlistDepth)};
    }
    state_[object] = kOpen;
    stack->push_back(Frame{object, refs, count});
    return {};
  }

  Scan walk(uint64_t top) {
    std::vector<Frame> stack;
    if (Scan s = open(top, &stack); s.code != 0) return s;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      // All children are measured, so the results become final and later references to this object
      // reuse them. Leaves keep height 0, which makes an empty array 1 high.
      if (frame.next == frame.refCount) {
        state_[frame.object] = kDone;
        height_[frame.object] = frame.height + 1;
        unfolded_[frame.object] = frame.unfolded;
        stack.pop_back();
        continue;
      }
      const uint64_t child =
          readBigEndian(data() + frame.refs + frame.next * refWidth_, refWidth_);
      // Must precede the lookups in state_, which the child indexes directly.
      if (child >= state_.size()) return malformed("reference out of range");
      if (state_[child] == kOpen) return {kPlistTooDeep, "an object contains itself"};
      if (state_[child] == kUnseen) {
        // Visit the child first; this frame resumes at the same reference.
        const size_t index = stack.size() - 1;
        if (Scan s = open(child, &stack); s.code != 0) return s;
        // A container was pushed, so its own children come first. `next` has not moved, and when
        // this frame is on top again the child is kDone and gets added below. A leaf falls through
        // at once.
        if (stack.size() - 1 != index) continue;
      }
      // A shared child was measured where it was first met and may now sit lower, so its height is
      // added to the current depth: a child 511 high passes under 1 open container (512) but not
      // under 2 (513).
      if (stack.size() + height_[child] > static_cast<size_t>(kMaxPlistDepth)) {
        return {kPlistTooDeep, "nested deeper than " + std::to_string(kMaxPlistDepth)};
      }
      Frame& resumed = stack.back();
      resumed.height = std::max(resumed.height, height_[child]);
      resumed.unfolded += unfolded_[child];
      // Checked after each addition, so no finished object exceeds the limit and the sum cannot
      // overflow. With arrays that hold the level below twice, the counts run 1, 3, 7 and so on,
      // and the walk stops early instead of unfolding them.
      if (resumed.unfolded > kMaxPlistObjects) {
        return {kPlistTooLarge,
                "unfolds into more than " + std::to_string(kMaxPlistObjects) + " values"};
      }
      ++resumed.next;
    }
    return {};
  }

  std::string_view bytes_;
  size_t offsetWidth_ = 0;
  size_t refWidth_ = 0;
  // Also the end of the object area: no object may start or reach past it.
  uint64_t tableOffset_ = 0;
  // Indexed by object number, as are the two vectors below, whose entries count only once the
  // state is kDone.
  std::vector<State> state_;
  std::vector<int> height_;
  std::vector<uint64_t> unfolded_;
};

// ---------------------------------------------------------------------------
// libplist nodes to Values.

bool toValue(plist_t node, int depth, Value* out, std::string* problem) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      *out = Value(b != 0);
      return true;
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      // The library keeps signed and unsigned integers in one 64-bit field.
      *out = Value(static_cast<int64_t>(u));
      return true;
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      *out = Value(d);
      return true;
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      // The pointer belongs to the node, so it is not freed here and is good only while the tree
      // lives.
      const char* text = plist_get_string_ptr(node, &length);
      const std::string_view view(text != nullptr ? text : "", text != nullptr ? length : 0);
      // The length comes from the library, so a NUL inside the text is found instead of ending it.
      if (!isValidUtf8(view) || view.find('\0') != std::string_view::npos) {
        *problem = "a string is not UTF-8 or holds a NUL character";
        return false;
      }
      *out = Value(view);
      return true;
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t micro = 0;
      plist_get_date_val(node, &seconds, &micro);
      *out = Value(Date(kPlistEpoch + seconds + micro / 1e6));
      return true;
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      *out = Value(bytes != nullptr ? Data(bytes, length) : Data());
      return true;
    }
    case PLIST_ARRAY: {
      // `depth` counts the containers around this one. The top has 0, so 512 levels pass, the same
      // limit the scans apply.
      if (depth >= kMaxPlistDepth) {
        *problem = "too deep";
        return false;
      }
      Array array;
      const uint32_t count = plist_array_get_size(node);
      for (uint32_t i = 0; i < count; ++i) {
        Value item;
        if (!toValue(plist_array_get_item(node, i), depth + 1, &item, problem)) return false;
        array.add(std::move(item));
      }
      *out = Value(array);
      return true;
    }
    case PLIST_DICT: {
      if (depth >= kMaxPlistDepth) {
        *problem = "too deep";
        return false;
      }
      Dictionary dictionary;
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      // The iterator is released with free, also on the early returns inside the loop.
      const std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
      for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &rawKey, &item);
        // Each step hands out a newly allocated key, which is owned here so that every way out of
        // the loop body frees it.
        const std::unique_ptr<char, decltype(&std::free)> key(rawKey, &std::free);
        // A null item marks the end, so this test must come before the one for a missing key.
        if (item == nullptr) break;
        if (key == nullptr || !isValidUtf8(key.get())) {
          *problem = "a dictionary key is missing or not UTF-8";
          return false;
        }
        Value value;
        if (!toValue(item, depth + 1, &value, problem)) return false;
        dictionary.set(key.get(), std::move(value));
      }
      *out = Value(dictionary);
      return true;
    }
    default:
      *problem = "an element of an unsupported kind";
      return false;
  }
}

// ---------------------------------------------------------------------------
// Values to libplist nodes.

Node toNode(const Value& value, int depth, std::string* problem) {
  switch (value.kind()) {
    case Value::Kind::Bool: return Node(plist_new_bool(value.boolValue() ? 1 : 0));
    case Value::Kind::Integer:
      // The cast keeps the 64 bits and toValue() casts them back, so -42 travels as 2^64 - 42 and
      // reads as -42 again.
      return Node(plist_new_uint(static_cast<uint64_t>(value.integerValue())));
    case Value::Kind::Double: return Node(plist_new_real(value.doubleValue()));
    case Value::Kind::String: {
      const std::string& text = value.string()->utf8();
      // The library takes C strings; an embedded NUL would silently cut the text.
      if (text.find('\0') != std::string::npos) {
        *problem = "a string holds a NUL character";
        return nullptr;
      }
      return Node(plist_new_string(text.c_str()));
    }
    case Value::Kind::Data: {
      const Data& data = *value.data();
      return Node(plist_new_data(reinterpret_cast<const char*>(data.bytes()), data.length()));
    }
    case Value::Kind::Date: {
      const double since = value.date()->timeIntervalSince1970() - kPlistEpoch;
      // Rounding down keeps the fraction positive for dates before 2001: -0.25 becomes second -1
      // plus 750000 microseconds.
      const double seconds = std::floor(since);
      // Written as a negated range so that NaN, which fails each comparison, is refused too. The
      // test must precede the cast to int32_t, which is undefined for values out of range.
      if (!(seconds >= std::numeric_limits<int32_t>::min() &&
            seconds <= std::numeric_limits<int32_t>::max())) {
        *problem = "a date out of range";
        return nullptr;
      }
      const auto micro = static_cast<int32_t>(std::lround((since - seconds) * 1e6));
      // A fraction such as 0.9999998 rounds to 1000000 microseconds, a full second, so it is held
      // at 999999.
      return Node(plist_new_date(static_cast<int32_t>(seconds), std::min(micro, 999999)));
    }
    case Value::Kind::Array: {
      if (depth >= kMaxPlistDepth) {
        *problem = "nested too deeply";
        return nullptr;
      }
      Node array(plist_new_array());
      for (const Value& item : value.array()->values()) {
        Node child = toNode(item, depth + 1, problem);
        // Returning here frees the partly built array with the children it already has.
        if (!child) return nullptr;
        // The array takes over the child. Without release() it would be freed twice.
        plist_array_append_item(array.get(), child.release());
      }
      return array;
    }
    case Value::Kind::Dictionary: {
      if (depth >= kMaxPlistDepth) {
        *problem = "nested too deeply";
        return nullptr;
      }
      Node dictionary(plist_new_dict());
      for (const auto& [key, item] : value.dictionary()->entries()) {
        // Keys go to the library as C strings, which would end at the NUL.
        if (key.find('\0') != std::string::npos) {
          *problem = "a key holds a NUL character";
          return nullptr;
        }
        Node child = toNode(item, depth + 1, problem);
        if (!child) return nullptr;
        plist_dict_set_item(dictionary.get(), key.c_str(), child.release());
      }
      return dictionary;
    }
    case Value::Kind::Nil: *problem = "nil has no property-list form"; return nullptr;
    case Value::Kind::Object: *problem = "an object has no property-list form"; return nullptr;
  }
  return nullptr;
}

}  // namespace

Value read(const Data& data, Error* error) {
  // Comes first, so the scans have a bounded input and the length below fits into 32 bits.
  if (data.length() > kMaxPlistBytes) {
    fail(error, kPlistTooLarge, "property list larger than " + std::to_string(kMaxPlistBytes));
    return Value();
  }
  const std::string_view bytes = data.view();
  // Only the first six characters choose the form, so a "bplist" of another version goes to the
  // binary scan and is refused there, not tried as XML.
  const bool binary = startsWith(bytes, 0, "bplist");
  const Scan scan = binary ? BinaryScanner(bytes).run() : scanXml(bytes);
  if (scan.code != 0) {
    fail(error, scan.code, scan.message);
    return Value();
  }
  plist_t raw = nullptr;
  // Empty input passes the XML scan. It skips the parser, leaves `raw` null and ends as malformed.
  if (!bytes.empty()) {
    const auto length = static_cast<uint32_t>(bytes.size());
    if (binary) {
      plist_from_bin(bytes.data(), length, &raw);
    } else {
      plist_from_xml(bytes.data(), length, &raw);
    }
  }
  const Node root(raw);
  if (!root) {
    fail(error, kPlistMalformed, "not a readable property list");
    return Value();
  }
  Value value;
  std::string problem;
  // The value may be partly filled on failure, so a fresh nil is returned instead.
  if (!toValue(root.get(), 0, &value, &problem)) {
    fail(error, kPlistMalformed, problem);
    return Value();
  }
  return value;
}

Value readFile(const std::string& path, Error* error) {
  const std::optional<Data> data = Data::contentsOfFile(path, kMaxPlistBytes);
  if (!data) {
    fail(error, kPlistFileError, "cannot read " + path + " (missing, unreadable or too large)");
    return Value();
  }
  return read(*data, error);
}

Data write(const Value& value, Error* error) {
  std::string problem;
  const Node root = toNode(value, 0, &problem);
  if (!root) {
    fail(error, kPlistUnsupportedValue, problem);
    return Data();
  }
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  if (xml == nullptr) {
    fail(error, kPlistUnsupportedValue, "the property list could not be written");
    return Data();
  }
  Data out(xml, length);
  // The buffer was allocated by the library and goes back through its own function, after `out`
  // has been made from it.
  plist_to_xml_free(xml);
  return out;
}

bool writeToFile(const Value& value, const std::string& path, Error* error) {
  const Data xml = write(value, error);
  // write() has already filled the error, and returning before the file is touched leaves an
  // existing one as it was.
  if (xml.isEmpty()) return false;
  if (!xml.writeToFile(path, /*atomically=*/true, Data::Durability::kSynced)) {
    fail(error, kPlistFileError, "cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace pf::plist
