/*
 * Reads a whole UTF-8 XML document in one forward pass and calls the owner's tag and text handlers
 * as it goes. One cursor, pos_, is shared by the reading methods: read looks at the next bytes,
 * picks the method for that piece, and the method checks its syntax and moves the cursor past it
 * before handing anything on. A false from a piece ends the whole read, so methods may leave the
 * cursor halfway when they fail. Names of open elements sit on a stack of zero-terminated strings,
 * against which end tags are matched, while attributes and rewritten text are assembled in
 * reusable buffers.
 */
#include "engine/base/xml_fast_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/text_utils.h"
#include "engine/base/xml_reader.h"

namespace {

// What each byte is, looked up rather than worked out in the loops that
// scan names, white space, text and attribute values.
struct ByteTables {
  std::array<bool, 256> space{};
  std::array<bool, 256> nameStart{};  // ASCII only: other names are left to expat
  std::array<bool, 256> name{};
  // Bytes that stand for themselves in text and in attribute values: the
  // scanning loops stop only at the others.
  std::array<bool, 256> text{};
  // Tab and line feed are left out here but not from the text table, because a literal one in an
  // attribute value has to be turned into a space.
  std::array<bool, 256> attribute{};
  constexpr ByteTables() {
    for (int c = 0x20; c < 0x80; ++c) {
      text[c] = c != '<' && c != '&' && c != ']';
      attribute[c] = c != '<' && c != '&' && c != '"' && c != '\'';
      nameStart[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
      name[c] = nameStart[c] || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    // '\r' stays false, since a carriage return in text must stop the loop and be rewritten as a
    // line feed.
    text['\t'] = true;
    text['\n'] = true;
    for (const int c : {' ', '\t', '\n', '\r'}) space[c] = true;
  }
};
constexpr ByteTables kBytes;

// The parameter is unsigned so that a byte from 0x80 up indexes the upper half of the table
// instead of becoming a negative index.
bool isSpace(unsigned char c) { return kBytes.space[c]; }
bool isNameStart(unsigned char c) { return kBytes.nameStart[c]; }

// The characters XML allows, as character references may name them.
bool isXmlChar(uint32_t c) {
  // The gaps are the point: &#0; and other control characters, the surrogates 0xD800 to 0xDFFF,
  // and 0xFFFE and 0xFFFF all give false.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isPubidChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr finds the terminating zero too: NUL is no such character.
  return c == ' ' || c == '\r' || c == '\n' ||
         (c != 0 && std::strchr("-'()+,./:=?;!*#@$_%", c) != nullptr);
}

// Only `a` is folded, so `b` must be passed in lower case: "UTF-8" matches "utf-8", but nothing
// would match a `b` of "UTF-8".
bool equalsIgnoringAsciiCase(std::string_view a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

// The length of the valid UTF-8 character at `at` (a byte of 0x80 or more),
// or 0 for a sequence expat refuses: overlong forms, surrogates, U+FFFE and
// U+FFFF, anything past U+10FFFF or cut short.
static inline size_t utf8CharAt(const unsigned char* data, size_t size, size_t at) {
  const unsigned c = data[at];
  // The bound is tested before the byte is read, so a sequence cut off by the end of the data
  // counts as invalid rather than being read past.
  const auto follows = [&](size_t k) { return at + k < size && (data[at + k] & 0xC0) == 0x80; };
  if (c >= 0xE1 && c <= 0xEC) {  // most of the basic plane (CJK among it)
    return follows(1) && follows(2) ? 3 : 0;
  }
  // 0x80 to 0xBF are continuation bytes with no lead, and 0xC0 and 0xC1 could only start overlong
  // forms of ASCII.
  if (c < 0xC2) return 0;
  if (c < 0xE0) return follows(1) ? 2 : 0;
  if (c < 0xF0) {
    if (!follows(1) || !follows(2)) return 0;
    // These three leads need a narrower second byte. E0 A0 80 is U+0800, the first character that
    // needs three bytes; ED A0 80 would be the surrogate U+D800; EF BF BE would be U+FFFE.
    if (c == 0xE0 && data[at + 1] < 0xA0) return 0;
    if (c == 0xED && data[at + 1] >= 0xA0) return 0;
    if (c == 0xEF && data[at + 1] == 0xBF && data[at + 2] >= 0xBE) return 0;
    return 3;
  }
  if (c < 0xF5) {
    if (!follows(1) || !follows(2) || !follows(3)) return 0;
    // F0 90 80 80 is U+10000, so a smaller second byte is overlong; F4 90 80 80 would be U+110000,
    // just past the last code point.
    if (c == 0xF0 && data[at + 1] < 0x90) return 0;
    if (c == 0xF4 && data[at + 1] >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Doubling keeps repeated appends cheap, and size_ + count covers one large append: with capacity
// 256, size 250 and count 300 the new capacity is 550. The old block is freed here, so a pointer
// taken from data() before an append may dangle after it.
void XMLFastParser::Bytes::grow(size_t count) {
  const size_t capacity = std::max<size_t>({256, capacity_ * 2, size_ + count});
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

bool XMLFastParser::read(std::string_view document) {
  // The document is borrowed, not copied: names and unchanged text are views into it, so it must
  // stay alive and unaltered until read returns.
  data_ = reinterpret_cast<const unsigned char*>(document.data());
  size_ = document.size();
  pos_ = 0;
  openNames_.clear();
  openStarts_.clear();
  // The work sits in a lambda so that each of its early returns still passes through the reset of
  // eventOffset_ below.
  const bool done = [&] {
    if (size_ >= 3 && data_[0] == 0xEF && data_[1] == 0xBB && data_[2] == 0xBF) pos_ = 3;
    // The white space test keeps a longer target such as "<?xml-stylesheet" from being taken for
    // the declaration. That one falls through to the root check, where '?' is no name start, and
    // the read gives up.
    if (document.compare(pos_, 5, "<?xml") == 0 && pos_ + 5 < size_ && isSpace(data_[pos_ + 5]) &&
        !readDeclaration()) {
      return false;
    }
    bool doctype = false;
    // Goes round again after a document type so that comments and white space behind it are
    // skipped too; the flag makes a second one fail.
    for (;;) {
      if (!skipMisc() || pos_ >= size_) return false;
      if (document.compare(pos_, 9, "<!DOCTYPE") != 0) break;
      if (doctype || !readDoctype()) return false;
      doctype = true;
    }
    if (data_[pos_] != '<' || pos_ + 1 >= size_ || !isNameStart(data_[pos_ + 1])) return false;
    if (!readStartTag()) return false;
    if (deliveredStop()) return true;
    // The stack is empty once the root's end tag is read, or from the outset if the root was
    // written as an empty element like <a/>, and then only trailing comments and white space may
    // follow.
    while (!openStarts_.empty()) {
      if (pos_ >= size_) return false;
      if (data_[pos_] != '<') {
        if (!readText()) return false;
      } else if (pos_ + 1 >= size_) {
        return false;
      } else if (data_[pos_ + 1] == '/') {
        if (!readEndTag()) return false;
      } else if (data_[pos_ + 1] == '!') {
        // "<![CDATA[" also arrives here, fails the comparison and ends the read.
        if (document.compare(pos_, 4, "<!--") != 0 || !readComment()) return false;
      } else if (isNameStart(data_[pos_ + 1])) {
        if (!readStartTag()) return false;
      } else {
        return false;
      }
      if (deliveredStop()) return true;
    }
    return skipMisc() && pos_ == size_;
  }();
  eventOffset_ = -1;
  return done;
}

bool XMLFastParser::deliveredStop() const { return owner_.stopped != 0; }

// Called between every two pieces of a tag, as readName below is: both are
// inlined.
[[gnu::always_inline]] inline bool XMLFastParser::skipSpace() {
  const size_t from = pos_;
  while (pos_ < size_ && isSpace(data_[pos_])) ++pos_;
  return pos_ > from;
}

// Something other than a comment is left unread and still gives true, for the caller to judge;
// false means a comment that could not be read.
bool XMLFastParser::skipMisc() {
  for (;;) {
    skipSpace();
    if (pos_ + 4 > size_ || std::memcmp(data_ + pos_, "<!--", 4) != 0) return true;
    if (!readComment()) return false;
  }
}

[[gnu::always_inline]] inline std::string_view XMLFastParser::readName() {
  const size_t from = pos_;
  if (pos_ >= size_ || !isNameStart(data_[pos_])) return {};
  ++pos_;
  while (pos_ < size_ && kBytes.name[data_[pos_]]) ++pos_;
  // Names may hold letters beyond ASCII, which are left to expat.
  if (pos_ < size_ && data_[pos_] >= 0x80) return {};
  // The view points into the document, not into a buffer of the parser, so it stays good while
  // scratch_ and openNames_ grow.
  return {reinterpret_cast<const char*>(data_) + from, pos_ - from};
}

bool XMLFastParser::readDeclaration() {
  pos_ += 5;  // "<?xml"
  // One pseudo-attribute: `name` = quoted value.
  const auto pseudo = [&](const char* name, std::string_view* value) {
    const size_t n = std::strlen(name);
    if (pos_ + n > size_ || std::memcmp(data_ + pos_, name, n) != 0) return false;
    pos_ += n;
    skipSpace();
    if (pos_ >= size_ || data_[pos_] != '=') return false;
    ++pos_;
    skipSpace();
    if (pos_ >= size_ || (data_[pos_] != '"' && data_[pos_] != '\'')) return false;
    const unsigned char quote = data_[pos_++];
    const size_t from = pos_;
    while (pos_ < size_ && data_[pos_] != quote) {
      if (data_[pos_] < 0x20 || data_[pos_] >= 0x80) return false;
      ++pos_;
    }
    if (pos_ >= size_) return false;
    *value = std::string_view(reinterpret_cast<const char*>(data_) + from, pos_ - from);
    ++pos_;
    return true;
  };
  std::string_view value;
  if (!skipSpace() || !pseudo("version", &value) || value != "1.0") return false;
  // Whether white space was there is kept, because each further pseudo-attribute must be set apart
  // by some. In version="1.0"encoding="utf-8" there is none, so the encoding is not tried and the
  // test for "?>" fails.
  bool space = skipSpace();
  if (space && pos_ < size_ && data_[pos_] == 'e') {
    if (!pseudo("encoding", &value) || !equalsIgnoringAsciiCase(value, "utf-8")) return false;
    space = skipSpace();
  }
  if (space && pos_ < size_ && data_[pos_] == 's') {
    if (!pseudo("standalone", &value) || (value != "yes" && value != "no")) return false;
    skipSpace();
  }
  if (pos_ + 2 > size_ || data_[pos_] != '?' || data_[pos_ + 1] != '>') return false;
  pos_ += 2;
  return true;
}

bool XMLFastParser::readDoctype() {
  pos_ += 9;  // "<!DOCTYPE"
  if (!skipSpace() || readName().empty()) return false;
  // A quoted literal: a public identifier's characters, or anything.
  const auto literal = [&](bool publicId) {
    if (pos_ >= size_ || (data_[pos_] != '"' && data_[pos_] != '\'')) return false;
    const unsigned char quote = data_[pos_++];
    while (pos_ < size_ && data_[pos_] != quote) {
      const unsigned char c = data_[pos_];
      // Bytes from 0x80 up are no public identifier characters, so the UTF-8 step below is reached
      // for system literals alone.
      if (publicId ? !isPubidChar(c) : (c < 0x20 && !isSpace(c))) return false;
      if (c >= 0x80) {
        const size_t n = utf8CharAt(data_, size_, pos_);
        if (n == 0) return false;
        pos_ += n;
      } else {
        ++pos_;
      }
    }
    if (pos_ >= size_) return false;
    ++pos_;
    return true;
  };
  // In <!DOCTYPE html> no space follows the name, so this is passed over and the closing '>' is
  // checked directly. Identifiers are checked and stepped over, and no handler hears of them.
  if (skipSpace() && pos_ < size_ && data_[pos_] != '>') {
    const std::string_view rest(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    if (rest.compare(0, 6, "SYSTEM") == 0) {
      pos_ += 6;
      if (!skipSpace() || !literal(false)) return false;
    } else if (rest.compare(0, 6, "PUBLIC") == 0) {
      pos_ += 6;
      if (!skipSpace() || !literal(true) || !skipSpace() || !literal(false)) return false;
    } else {
      return false;
    }
    skipSpace();
  }
  // An internal subset ('[') may declare entities and attribute defaults.
  if (pos_ >= size_ || data_[pos_] != '>') return false;
  ++pos_;
  return true;
}

bool XMLFastParser::readComment() {
  size_t p = pos_ + 4;  // "<!--"
  while (p < size_) {
    const unsigned char c = data_[p];
    if (c == '-' && p + 1 < size_ && data_[p + 1] == '-') {
      // Two hyphens must be the start of "-->", so a comment ending in "--->" is refused: its
      // first two hyphens are followed by a third.
      if (p + 2 >= size_ || data_[p + 2] != '>') return false;
      pos_ = p + 3;
      return true;
    }
    if (c >= 0x80) {
      const size_t n = utf8CharAt(data_, size_, p);
      if (n == 0) return false;
      p += n;
      continue;
    }
    if (c < 0x20 && !isSpace(c)) return false;
    ++p;
  }
  return false;
}

// Moves pos_ past the ';' on success and leaves it at the '&' on failure. The output buffer is a
// parameter because attribute values and text are collected in different ones.
bool XMLFastParser::readReference(Bytes& out, uint32_t* codePoint) {
  size_t p = pos_ + 1;  // past '&'
  if (p < size_ && data_[p] == '#') {
    ++p;
    const bool hex = p < size_ && data_[p] == 'x';
    if (hex) ++p;
    const size_t digits = p;
    uint32_t value = 0;
    for (; p < size_; ++p) {
      const unsigned char d = data_[p];
      uint32_t digit = 0;
      if (d >= '0' && d <= '9') {
        digit = d - '0';
      } else if (hex && d >= 'a' && d <= 'f') {
        digit = d - 'a' + 10;
      } else if (hex && d >= 'A' && d <= 'F') {
        digit = d - 'A' + 10;
      } else {
        break;
      }
      value = value * (hex ? 16 : 10) + digit;
      // Checked after each digit, which also keeps the sum from overflowing: the largest value
      // carried on is 0x10FFFF, and sixteen times that plus 15 still fits 32 bits. For "&#x41;"
      // the value goes 4, then 4 * 16 + 1 = 65, giving 'A'.
      if (value > 0x10FFFF) return false;
    }
    if (p == digits || p >= size_ || data_[p] != ';' || !isXmlChar(value)) return false;
    char bytes[4];
    const size_t count = encodeUtf8(bytes, value);
    out.append(bytes, count);
    *codePoint = value;
    pos_ = p + 1;
    return true;
  }
  // The semicolon is part of each name, so "&lt" without one, or a longer name such as "&ltx;",
  // does not match.
  static constexpr struct {
    const char* name;
    char character;
  } kPredefined[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
  for (const auto& entity : kPredefined) {
    const size_t n = std::strlen(entity.name);
    if (p + n <= size_ && std::memcmp(data_ + p, entity.name, n) == 0) {
      out.push(entity.character);
      *codePoint = static_cast<unsigned char>(entity.character);
      pos_ = p + n;
      return true;
    }
  }
  return false;
}

bool XMLFastParser::readAttributeValue() {
  if (pos_ >= size_ || (data_[pos_] != '"' && data_[pos_] != '\'')) return false;
  const unsigned char quote = data_[pos_++];
  const char* text = reinterpret_cast<const char*>(data_);
  size_t copied = pos_;  // bytes before this are in scratch_ already
  for (;;) {
#if defined(__SSE2__)
    // Values are mostly paths and names of plain ASCII: sixteen bytes at a
    // time while none of them needs a look of its own (a byte under 0x20 or
    // from 0x80 up, which as signed bytes all compare under 0x20, or one of
    // '<', '&' and the quotes).
    while (size_ - pos_ >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos_));
      __m128i special = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
      special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
      special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
      special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
      special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\'')));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      if (mask != 0) {
        // Bit k of the mask stands for byte k of the block, so the lowest set bit is the first
        // byte to look at: a mask of 0x20 moves pos_ on by 5.
        pos_ += static_cast<size_t>(__builtin_ctz(mask));
        break;
      }
      pos_ += 16;
    }
#endif
    if (pos_ >= size_) return false;
    const unsigned char c = data_[pos_];
    if (kBytes.attribute[c]) {
      ++pos_;
      continue;
    }
    if (c == quote) {
      scratch_.append(text + copied, pos_ - copied);
      ++pos_;
      return true;
    }
    // A quote of the other kind is ordinary content, as in "it's".
    if (c == '"' || c == '\'') {
      ++pos_;
      continue;
    }
    if (c >= 0x80) {
      const size_t n = utf8CharAt(data_, size_, pos_);
      if (n == 0) return false;
      pos_ += n;
      continue;
    }
    // Copies the plain run before the byte that needs changing. In "a&amp;b" this appends "a", the
    // reference appends '&', and the "b" follows when the closing quote is met.
    scratch_.append(text + copied, pos_ - copied);
    if (c == '\t' || c == '\n') {
      // White space in a value becomes spaces; a line end written as
      // "\r\n" is one line end, so one space.
      scratch_.push(' ');
      ++pos_;
    } else if (c == '\r') {
      scratch_.push(' ');
      ++pos_;
      if (pos_ < size_ && data_[pos_] == '\n') ++pos_;
    } else if (c == '&') {
      uint32_t codePoint = 0;
      // A character given by reference is kept as it is: "&#10;" puts a line feed into the value,
      // where a literal line feed becomes a space.
      if (!readReference(scratch_, &codePoint)) return false;
    } else {
      return false;  // '<' or a control character
    }
    copied = pos_;
  }
}

bool XMLFastParser::readStartTag() {
  const size_t tagStart = pos_;
  ++pos_;  // '<'
  const std::string_view name = readName();
  if (name.empty()) return false;
  scratch_.clear();
  scratch_.append(name);
  scratch_.push('\0');
  pieceStarts_.clear();
  bool empty = false;
  for (;;) {
    // Space is needed only before an attribute, so the result is held until the next byte is
    // known: <a b="1"/> passes and <a b="1"c="2"> does not.
    const bool space = skipSpace();
    if (pos_ >= size_) return false;
    const unsigned char c = data_[pos_];
    if (c == '>') {
      ++pos_;
      break;
    }
    if (c == '/') {
      if (pos_ + 1 >= size_ || data_[pos_ + 1] != '>') return false;
      pos_ += 2;
      empty = true;
      break;
    }
    if (!space) return false;  // attributes are set apart by white space
    const std::string_view attribute = readName();
    if (attribute.empty()) return false;
    // Each earlier name ends a byte before its value starts: no need to
    // measure it again.
    for (size_t k = 0; k < pieceStarts_.size(); k += 2) {
      const size_t name = pieceStarts_[k];
      if (attribute == std::string_view(scratch_.data() + name, pieceStarts_[k + 1] - name - 1)) {
        return false;
      }
    }
    // Offsets are stored, not pointers, because later appends may move scratch_. For <a b="c"> the
    // buffer holds "a", "b" and "c", each with its zero, and the offsets are 2 and 4, so the
    // name's length is 4 - 2 - 1 = 1.
    pieceStarts_.push_back(scratch_.size());
    scratch_.append(attribute);
    scratch_.push('\0');
    skipSpace();
    if (pos_ >= size_ || data_[pos_] != '=') return false;
    ++pos_;
    skipSpace();
    pieceStarts_.push_back(scratch_.size());
    if (!readAttributeValue()) return false;
    scratch_.push('\0');
  }
  // scratch_ is complete by now, so pointers into it hold for the handler calls. The list runs
  // name, value, name, value and ends with a null pointer.
  attributes_.clear();
  for (const size_t start : pieceStarts_) attributes_.push_back(scratch_.data() + start);
  attributes_.push_back(nullptr);

  // pos_ is already past the tag, so the offset reported is that of its '<'. For an empty element
  // the start and end events share it.
  eventOffset_ = static_cast<int>(tagStart);
  if (empty) {
    // Closed at once: its name need not wait among the open ones.
    owner_.onStartTag(scratch_.data(), attributes_.data());
    if (owner_.stopped == 0) owner_.onEndTag(scratch_.data());
    return true;
  }
  // The start must be noted before the name is appended. With "ab" and then "c" open, the names
  // take five bytes with their zeros and the starts are 0 and 3.
  openStarts_.push_back(openNames_.size());
  openNames_.append(name);
  openNames_.push('\0');
  owner_.onStartTag(openNames_.data() + openStarts_.back(), attributes_.data());
  return true;
}

bool XMLFastParser::readEndTag() {
  const size_t tagStart = pos_;
  pos_ += 2;  // "</"
  const std::string_view name = readName();
  if (name.empty()) return false;
  skipSpace();
  if (pos_ >= size_ || data_[pos_] != '>') return false;
  ++pos_;
  // read calls this only while an element is open, so back() has an entry. The innermost name runs
  // from there to the final zero byte.
  const size_t open = openStarts_.back();
  const char* tag = openNames_.data() + open;
  if (name != std::string_view(tag, openNames_.size() - open - 1)) return false;
  eventOffset_ = static_cast<int>(tagStart);
  // Called before the name is taken off the stack, as the pointer handed over leads into
  // openNames_.
  owner_.onEndTag(tag);
  openNames_.shrink(open);
  openStarts_.pop_back();
  return true;
}

bool XMLFastParser::readText() {
  const size_t start = pos_;
  const char* text = reinterpret_cast<const char*>(data_);
  bool rewritten = false;  // a line end or a reference changed the run: it is in text_
  size_t copied = start;   // bytes before this are in text_ already
  while (pos_ < size_) {
    const unsigned char c = data_[pos_];
    if (kBytes.text[c]) {
      ++pos_;
      continue;
    }
    if (c == '<') break;
    if (c >= 0x80) {
      const size_t n = utf8CharAt(data_, size_, pos_);
      if (n == 0) return false;
      // These three bytes are U+FEFF written directly; the same character given as a reference is
      // caught further down.
      if (n == 3 && c == 0xEF && data_[pos_ + 1] == 0xBB && data_[pos_ + 2] == 0xBF) return false;
      pos_ += n;
      continue;
    }
    if (c == ']') {
      // Tested at each ']' in turn, so "]]]>" is caught at its second bracket. A lone ']' is plain
      // text.
      if (pos_ + 2 < size_ && data_[pos_ + 1] == ']' && data_[pos_ + 2] == '>') return false;
      ++pos_;
      continue;
    }
    if (c != '\r' && c != '&') return false;  // a control character
    // Cleared at the first change only, to drop what an earlier run left. Until then nothing is
    // copied.
    if (!rewritten) text_.clear();
    rewritten = true;
    text_.append(text + copied, pos_ - copied);
    if (c == '\r') {
      // Both "\r\n" and a lone '\r' become one line feed: "a\r\nb" is delivered as "a\nb".
      text_.push('\n');
      ++pos_;
      if (pos_ < size_ && data_[pos_] == '\n') ++pos_;
    } else {
      uint32_t codePoint = 0;
      if (!readReference(text_, &codePoint) || codePoint == 0xFEFF) return false;
    }
    copied = pos_;
  }
  if (pos_ >= size_) return false;  // the document ends inside an element
  eventOffset_ = static_cast<int>(start);
  if (rewritten) {
    text_.append(text + copied, pos_ - copied);
    owner_.onCharacterData(text_.data(), static_cast<int>(text_.size()));
  } else {
    // An unchanged run is handed over straight from the document. It has no terminating zero, so
    // the handler must go by the length.
    owner_.onCharacterData(text + start, static_cast<int>(pos_ - start));
  }
  return true;
}
