#include "engine/base/xml_reader.h"

// Debian's expat is built with DTD support; its header only declares the
// entity-amplification guard when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>
#include <iconv.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "base/log/log.h"
#include "engine/base/engine_records.h"
#include "engine/base/text_utils.h"
#include "engine/base/xml_fast_parser.h"
#include "engine/base/zl_file.h"

namespace {

struct HtmlEntity {
  const char* name;
  unsigned int codePoint;
};

// Sorted byte-wise by name (see tools/gen_html_entities.py).
constexpr HtmlEntity kHtmlEntities[] = {
#include "engine/base/html_entities.inc"
};

// External DTD files are small; anything larger is not a DTD we want.
constexpr int kMaxDtdBytes = 1024 * 1024;
constexpr int kDtdPieceBytes = 2048;
constexpr int kReadChunkBytes = 64 * 1024;
// A document already in memory goes to expat in pieces of this size: expat
// copies what it is given into a buffer of its own before parsing, and the
// whole of a 2 MB chapter given at once would be copied whole.
constexpr size_t kParsePieceBytes = 64 * 1024;
// Expat's guard against entity expansion in attribute values ("billion
// laughs") starts checking after this many bytes of output.
constexpr unsigned long long kAmplificationThreshold = 1024 * 1024;

// Windows-1252 for bytes 0x80..0x9F; the five holes keep their C1 code points
// as Windows itself does, so no byte makes the document undecodable.
constexpr int kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Two-byte Chinese code pages: every byte from 0x81 to 0xFE starts a
// two-byte character, which iconv decodes. GB18030's four-byte forms do not
// fit expat's fixed length per lead byte; documents declaring it are read as
// GBK, which covers what books use.
const char* doubleByteCharset(const char* name) {
  static const char* const kGbk[] = {"gbk", "gb2312", "gb18030", "cp936", "x-gbk", "euc-cn"};
  for (const char* alias : kGbk) {
    if (strcasecmp(name, alias) == 0) return "GBK";
  }
  if (strcasecmp(name, "big5") == 0 || strcasecmp(name, "big5-hkscs") == 0) return "BIG5";
  return nullptr;
}

int XMLCALL convertDoubleByte(void* data, const char* bytes) {
  iconv_t converter = static_cast<iconv_t>(data);
  char in[2] = {bytes[0], bytes[1]};
  unsigned char out[4] = {};
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(out);
  size_t inLeft = 2;
  size_t outLeft = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) ||
      sizeof out - outLeft != 2) {
    return 0xFFFD;  // an unmapped pair shows as a replacement, not a failed document
  }
  const int codePoint = (out[0] << 8) | out[1];
  // expat refuses surrogates and the non-characters it checks; neither
  // comes out of these code pages, but a bad table must not stop a book.
  return (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0xFFFE ||
                 codePoint == 0xFFFF
             ? 0xFFFD
             : codePoint;
}

void XMLCALL releaseDoubleByte(void* data) { iconv_close(static_cast<iconv_t>(data)); }

// Expat knows ISO-8859-1 but not Windows-1252, which is what documents
// declaring ISO-8859-1 usually hold (curly quotes, dashes, the euro sign).
// Chinese books also declare GBK and its relatives, which expat lacks too.
int XMLCALL unknownEncoding(void* /*data*/, const XML_Char* name, XML_Encoding* info) {
  if (name == nullptr) {
    return XML_STATUS_ERROR;
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  if (strcasecmp(name, "windows-1252") == 0 || strcasecmp(name, "cp1252") == 0) {
    for (int i = 0; i < 256; ++i) {
      info->map[i] = (i >= 0x80 && i < 0xA0) ? kCp1252High[i - 0x80] : i;
    }
    return XML_STATUS_OK;
  }
  const char* charset = doubleByteCharset(name);
  if (charset == nullptr) {
    return XML_STATUS_ERROR;
  }
  iconv_t converter = iconv_open("UCS-2BE", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return XML_STATUS_ERROR;
  }
  for (int i = 0; i < 256; ++i) {
    info->map[i] = i < 0x80 ? i : (i >= 0x81 && i <= 0xFE ? -2 : 0xFFFD);
  }
  info->data = converter;
  info->convert = convertDoubleByte;
  info->release = releaseDoubleByte;
  return XML_STATUS_OK;
}

// Bad character references (&#0;, a surrogate, a value past U+10FFFF, a
// control character XML leaves out) are fatal to expat, which would drop the
// rest of the file. Each is rewritten in place, at the same length so that
// byte offsets of everything after it hold: as the reference &#00065533;
// when it is long enough, otherwise as a reference to an entity named only
// with underscores, which the reader takes as U+FFFD. Comments, CDATA
// sections and processing instructions are left as they are. Only for
// documents whose markup is ASCII (not UTF-16).
constexpr unsigned kReplacementCharacter = 0xFFFD;
constexpr size_t kReplacementReferenceLength = 8;  // "&#65533;"

bool isBadCharacterReference(unsigned long value, bool tooLong) {
  if (tooLong || value == 0 || value > 0x10FFFF) return true;
  if (value >= 0xD800 && value <= 0xDFFF) return true;
  if (value == 0xFFFE || value == 0xFFFF) return true;
  return value < 0x20 && value != 0x09 && value != 0x0A && value != 0x0D;
}

size_t skipPast(const std::string& text, size_t from, const char* end) {
  const size_t at = text.find(end, from);
  return at == std::string::npos ? text.size() : at + std::strlen(end);
}

// Whether the document's markup is written in ASCII bytes (UTF-8, the
// Latin and Chinese code pages), not UTF-16: only then can markup be
// rewritten byte by byte.
bool hasAsciiMarkup(std::string_view document) {
  const size_t n = document.size();
  return !(n >= 2 && (document[0] == '\0' || document[1] == '\0' ||
                      (static_cast<unsigned char>(document[0]) == 0xFE &&
                       static_cast<unsigned char>(document[1]) == 0xFF) ||
                      (static_cast<unsigned char>(document[0]) == 0xFF &&
                       static_cast<unsigned char>(document[1]) == 0xFE)));
}

// The index of the first `c` at or after `from`, or the document's size.
size_t nextByte(const std::string& document, char c, size_t from) {
  if (from >= document.size()) return document.size();
  const void* at = std::memchr(document.data() + from, c, document.size() - from);
  return at == nullptr ? document.size() : static_cast<size_t>(static_cast<const char*>(at) - document.data());
}

void replaceBadCharacterReferences(std::string& document) {
  const size_t n = document.size();
  if (!hasAsciiMarkup(document)) {
    return;
  }
  // Only '<' (what it opens may hide references) and '&' matter: the bytes
  // between are skipped a vector at a time rather than one by one, a
  // table of contents of a thousand entries being mostly such bytes.
  size_t nextOpen = nextByte(document, '<', 0);
  size_t nextReference = nextByte(document, '&', 0);
  size_t i = 0;
  while (i < n) {
    if (nextOpen < i) nextOpen = nextByte(document, '<', i);
    if (nextReference < i) nextReference = nextByte(document, '&', i);
    i = std::min(nextOpen, nextReference);
    if (i >= n) break;
    const char c = document[i];
    if (c == '<') {
      // Tags, by far the most, open with a name: only "<!" and "<?" can
      // start what is skipped whole.
      const char next = i + 1 < n ? document[i + 1] : '\0';
      if (next != '!' && next != '?') {
        ++i;
      } else if (document.compare(i, 4, "<!--") == 0) {
        i = skipPast(document, i + 4, "-->");
      } else if (document.compare(i, 9, "<![CDATA[") == 0) {
        i = skipPast(document, i + 9, "]]>");
      } else if (document.compare(i, 2, "<?") == 0) {
        i = skipPast(document, i + 2, "?>");
      } else {
        ++i;
      }
      continue;
    }
    if (c != '&' || i + 1 >= n || document[i + 1] != '#') {
      ++i;
      continue;
    }
    size_t j = i + 2;
    const bool upperHex = j < n && document[j] == 'X';  // XML allows only "x"
    const bool hex = j < n && (document[j] == 'x' || upperHex);
    if (hex) ++j;
    const size_t digitsStart = j;
    unsigned long value = 0;
    bool tooLong = false;
    while (j < n && (hex ? std::isxdigit(static_cast<unsigned char>(document[j])) != 0
                         : std::isdigit(static_cast<unsigned char>(document[j])) != 0)) {
      const char d = document[j];
      const unsigned digit = d <= '9' ? static_cast<unsigned>(d - '0')
                                      : static_cast<unsigned>((d | 0x20) - 'a' + 10);
      value = value * (hex ? 16 : 10) + digit;
      if (value > 0x10FFFF) {
        tooLong = true;
        value = 0x110000;  // stays above the range without overflowing
      }
      ++j;
    }
    // Only a complete reference: "&#" followed by anything else is a syntax
    // error of another kind.
    if (j == digitsStart || j >= n || document[j] != ';') {
      i = j;
      continue;
    }
    const size_t length = j + 1 - i;
    if (upperHex || isBadCharacterReference(value, tooLong)) {
      std::string replacement;
      if (length >= kReplacementReferenceLength) {
        replacement = "&#" + std::string(length - kReplacementReferenceLength, '0') +
                      std::to_string(kReplacementCharacter) + ";";
      } else {
        replacement = "&" + std::string(length - 2, '_') + ";";
      }
      document.replace(i, length, replacement);
    }
    i = j + 1;
  }
}

bool isReplacementEntityName(const char* name, int length) {
  if (length <= 0) return false;
  for (int k = 0; k < length; ++k) {
    if (name[k] != '_') return false;
  }
  return true;
}

// Reading past faults. Expat stops for good at the first fault, so a read
// goes on with a fresh parse: the document's prolog and the start tags of
// the elements still open rebuild the context (their events are not
// delivered again), then a patch stands in for the faulty source, then the
// source goes on from where the patch leaves it.
//
// A document that is more fault than text ends at its next fault once one of
// these is spent, as it would have without mending.
constexpr int kMaxFaultsReadPast = 10000;
constexpr int64_t kMaxContextBytes = 16 * 1024 * 1024;  // fed again in all, per document

// Bytes expat holds unparsed after a piece: the token the piece ended
// inside, from its first byte. 0 when it cannot tell.
size_t heldBackBytes(XML_Parser handle) {
  int offset = 0;
  int size = 0;
  if (XML_GetInputContext(handle, &offset, &size) == nullptr || offset < 0 || size < offset) {
    return 0;
  }
  return static_cast<size_t>(size - offset);
}

// Parses `length` bytes of `data` as the next part of the document, piece by
// piece; `isFinal` marks the end of the document. Stops at the first piece
// expat refuses (a fault, or a handler that stopped the parse) and answers
// as XML_Parse does.
//
// Expat keeps a token that a piece ends inside (a start tag, a comment) and
// scans it again from its first byte with every piece that follows, until
// the token ends: a token of megabytes fed in fixed pieces costs its length
// times the number of pieces. So the next piece is twice as long as what
// expat holds back, and each scan of the token at least triples what it has
// seen: any token costs time linear in its length (about one and a half
// scans of it), and expat's buffer never holds more than the document.
XML_Status parseInPieces(XML_Parser handle, const char* data, size_t length, bool isFinal) {
  size_t done = 0;
  size_t pieceBytes = kParsePieceBytes;
  do {
    const size_t piece = std::min(length - done, pieceBytes);
    const bool last = done + piece == length;
    const XML_Status status = XML_Parse(handle, data + done, static_cast<int>(piece),
                                        last && isFinal ? XML_TRUE : XML_FALSE);
    if (status != XML_STATUS_OK) return status;
    done += piece;
    pieceBytes = std::max(kParsePieceBytes, 2 * heldBackBytes(handle));
  } while (done < length);
  return XML_STATUS_OK;
}

struct Mend {
  std::string patch;    // read in place of the source from the fault's token...
  size_t resumeAt = 0;  // ...up to here, where the source goes on
  size_t patchAt = 0;   // the token's offset
};

bool isXmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The C0 controls XML allows nowhere, not even in a comment.
bool isForbiddenControl(unsigned char c) { return c < 0x20 && !isXmlSpace(c); }
bool isNameStartByte(unsigned char c) {
  return std::isalpha(c) != 0 || c == '_' || c == ':' || c >= 0x80;
}
bool isNameByte(unsigned char c) {
  return isNameStartByte(c) || std::isdigit(c) != 0 || c == '-' || c == '.';
}
bool isXmlName(std::string_view name) {
  if (name.empty() || !isNameStartByte(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return isNameByte(static_cast<unsigned char>(c)); });
}
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Markup copied into a patch: controls become spaces (what they most likely
// stood for between attributes; inside a value or a comment nothing reads
// them).
std::string markupCopy(std::string_view document, size_t from, size_t to) {
  std::string copy(document.substr(from, to - from));
  for (char& c : copy) {
    if (isForbiddenControl(static_cast<unsigned char>(c))) c = ' ';
  }
  return copy;
}

// Past a byte that is no UTF-8 and the continuation bytes behind it: the
// whole broken sequence shows as one replacement character.
size_t pastBadSequence(std::string_view document, size_t at) {
  size_t end = at + 1;
  while (end < document.size() && end < at + 4 &&
         (static_cast<unsigned char>(document[end]) & 0xC0) == 0x80) {
    ++end;
  }
  return end;
}

// Whether a reference ("&name;", "&#123;", "&#x7B;") starts at `at`.
bool startsReference(std::string_view text, size_t at) {
  size_t j = at + 1;
  if (j < text.size() && text[j] == '#') {
    ++j;
    const bool hex = j < text.size() && text[j] == 'x';
    if (hex) ++j;
    const size_t digits = j;
    while (j < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[j])) != 0
                                   : std::isdigit(static_cast<unsigned char>(text[j])) != 0)) {
      ++j;
    }
    return j > digits && j < text.size() && text[j] == ';';
  }
  const size_t name = j;
  while (j < text.size() && isNameByte(static_cast<unsigned char>(text[j]))) ++j;
  return j > name && isNameStartByte(static_cast<unsigned char>(text[name])) && j < text.size() &&
         text[j] == ';';
}

std::string attributeValue(std::string_view value) {
  std::string out;
  for (size_t k = 0; k < value.size(); ++k) {
    const auto c = static_cast<unsigned char>(value[k]);
    if (c == '"') {
      out += "&quot;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '&' && !startsReference(value, k)) {
      out += "&amp;";
    } else {
      out += isForbiddenControl(c) ? ' ' : static_cast<char>(c);
    }
  }
  return out;
}

Mend literalCharacter(size_t token, const char* reference) { return Mend{reference, token + 1}; }

// A start tag written as HTML allows ("<td nowrap>", "<p class=x>", a
// repeated attribute, a quote left open, no '>' before the next tag),
// written again as XML: unquoted values quoted, a bare name given itself as
// value, repeats and names XML cannot take dropped.
Mend mendStartTag(std::string_view document, size_t token, size_t nameEnd) {
  const size_t n = document.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(document[k]); };
  std::string tag = "<" + std::string(document.substr(token + 1, nameEnd - token - 1));
  std::vector<std::string_view> names;
  bool empty = false;
  size_t j = nameEnd;
  for (;;) {
    while (j < n && isXmlSpace(at(j))) ++j;
    if (j >= n || at(j) == '<') break;  // never closed: it ends where the next tag begins
    if (at(j) == '>') {
      ++j;
      break;
    }
    if (at(j) == '/') {
      ++j;
      if (j < n && at(j) == '>') {
        empty = true;
        ++j;
        break;
      }
      continue;
    }
    const size_t nameStart = j;
    while (j < n && !isXmlSpace(at(j)) && at(j) != '=' && at(j) != '>' && at(j) != '<' &&
           at(j) != '/') {
      ++j;
    }
    if (j == nameStart) {  // a stray '='
      ++j;
      continue;
    }
    const std::string_view name = document.substr(nameStart, j - nameStart);
    std::string_view value = name;
    size_t after = j;
    while (after < n && isXmlSpace(at(after))) ++after;
    if (after < n && at(after) == '=') {
      j = after + 1;
      while (j < n && isXmlSpace(at(j))) ++j;
      if (j < n && (at(j) == '"' || at(j) == '\'')) {
        const size_t close = document.find(static_cast<char>(at(j)), j + 1);
        const size_t nextTag = document.find('<', j + 1);
        if (close == std::string_view::npos || (nextTag != std::string_view::npos && nextTag < close)) {
          // The quote is never closed before the next tag: the value ends
          // with the tag.
          const size_t end = std::min(document.find('>', j + 1), std::min(nextTag, n));
          value = document.substr(j + 1, end - j - 1);
          j = end;
        } else {
          value = document.substr(j + 1, close - j - 1);
          j = close + 1;
        }
      } else {
        const size_t start = j;
        while (j < n && !isXmlSpace(at(j)) && at(j) != '>' && at(j) != '<') ++j;
        value = document.substr(start, j - start);
      }
    }
    if (isXmlName(name) && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
      tag += " " + std::string(name) + "=\"" + attributeValue(value) + "\"";
    }
  }
  tag += empty ? "/>" : ">";
  return Mend{std::move(tag), j};
}

// An end tag that closes elements left open ("<p>a<br>b</p>") closes them
// all with it; one that closes nothing open is dropped. A malformed one
// ("</p class>") is read by its name.
std::optional<Mend> mendEndTag(std::string_view document, size_t token,
                               const std::vector<std::string>& open) {
  const size_t n = document.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(document[k]); };
  size_t j = token + 2;
  while (j < n && isXmlSpace(at(j))) ++j;
  const size_t nameStart = j;
  while (j < n && isNameByte(at(j))) ++j;
  const std::string_view name = document.substr(nameStart, j - nameStart);
  if (!isXmlName(name)) {
    return literalCharacter(token, "&lt;");
  }
  while (j < n && at(j) != '>' && at(j) != '<') ++j;
  const size_t resumeAt = j < n && at(j) == '>' ? j + 1 : j;
  size_t found = open.size();
  for (size_t k = open.size(); k-- > 0 && found == open.size();) {
    if (open[k] == name) found = k;
  }
  for (size_t k = open.size(); k-- > 0 && found == open.size();) {
    if (open[k].size() == name.size() &&
        strncasecmp(open[k].data(), name.data(), name.size()) == 0) {
      found = k;
    }
  }
  std::string patch;
  for (size_t k = open.size(); k-- > found;) {
    if (!isAscii(open[k])) return std::nullopt;  // names arrive as UTF-8, whatever the document is in
    patch += "</" + open[k] + ">";
  }
  return Mend{std::move(patch), resumeAt};
}

// How to read on past the fault at byte `fault`, in the token that starts
// at byte `token` (both in the source). Nothing when the fault is not one
// we mend, or lies at the very end (an unfinished construct: nothing follows
// it to save).
std::optional<Mend> mendFault(std::string_view document, size_t token, size_t fault,
                              XML_Error code, bool inCdata, const std::vector<std::string>& open) {
  const size_t n = document.size();
  if (token >= n || fault >= n || fault < token || code == XML_ERROR_UNCLOSED_TOKEN ||
      code == XML_ERROR_PARTIAL_CHAR || code == XML_ERROR_NO_ELEMENTS ||
      code == XML_ERROR_UNCLOSED_CDATA_SECTION) {
    return std::nullopt;
  }
  auto at = [&](size_t k) { return static_cast<unsigned char>(document[k]); };
  if (inCdata) {
    // Inside a CDATA section: the bad character goes, the section goes on.
    if (token != fault) return std::nullopt;
    if (isForbiddenControl(at(fault))) return Mend{"<![CDATA[", fault + 1};
    if (at(fault) >= 0x80) return Mend{"&#65533;<![CDATA[", pastBadSequence(document, fault)};
    return std::nullopt;
  }
  if (isForbiddenControl(at(fault))) {
    // In text a stray control stands for nothing; in markup for a space.
    if (token == fault) return Mend{"", fault + 1};
    return Mend{markupCopy(document, token, fault) + " ", fault + 1};
  }
  if (at(fault) >= 0x80 && code == XML_ERROR_INVALID_TOKEN) {
    return Mend{markupCopy(document, token, fault) + "&#65533;", pastBadSequence(document, fault)};
  }
  if (at(fault) == '>' && fault >= token + 2 && document.compare(fault - 2, 2, "]]") == 0) {
    return Mend{markupCopy(document, token, fault) + "&gt;", fault + 1};  // "]]>" in text
  }
  if (at(token) == '&') {
    return literalCharacter(token, "&amp;");  // "AT&T", "&foo bar", "& "
  }
  if (at(token) != '<' || token + 1 >= n) {
    return std::nullopt;
  }
  const unsigned char next = at(token + 1);
  if (next == '/') {
    return mendEndTag(document, token, open);
  }
  if (next == '!') {
    // A broken comment ("--" inside) or a declaration out of place: skipped.
    const bool comment = document.compare(token, 4, "<!--") == 0;
    const size_t end = document.find(comment ? "-->" : ">", token + (comment ? 4 : 2));
    if (end == std::string_view::npos) return std::nullopt;
    return Mend{"", end + (comment ? 3 : 1)};
  }
  if (next == '?') {
    const size_t end = document.find("?>", token + 2);
    if (end == std::string_view::npos) return std::nullopt;
    return Mend{"", end + 2};
  }
  if (isNameStartByte(next)) {
    size_t nameEnd = token + 1;
    while (nameEnd < n && isNameByte(at(nameEnd))) ++nameEnd;
    if (nameEnd < n && (isXmlSpace(at(nameEnd)) || at(nameEnd) == '>' || at(nameEnd) == '/')) {
      return mendStartTag(document, token, nameEnd);
    }
  }
  // "a < b", "x<3", "<name@host>": the '<' was meant as text.
  return literalCharacter(token, "&lt;");
}

}  // namespace

unsigned int htmlEntityCodePoint(const char* name, int length) {
  if (name == nullptr || length <= 0) {
    return 0;
  }
  const std::string_view key(name, static_cast<size_t>(length));
  const auto* end = std::end(kHtmlEntities);
  const auto* found = std::lower_bound(
      std::begin(kHtmlEntities), end, key,
      [](const HtmlEntity& entity, std::string_view k) { return k.compare(entity.name) > 0; });
  if (found == end || key.compare(found->name) != 0) {
    return 0;
  }
  return found->codePoint;
}

// Owns the expat handle of one XMLReader and turns expat's callbacks into the
// reader's handlers.
class XMLReaderParser {
 public:
  XMLReaderParser(XMLReader* owner, const char* encoding)
      : owner(owner), handle(XML_ParserCreate(encoding)) {}
  ~XMLReaderParser() {
    if (handle != nullptr) {
      XML_ParserFree(handle);
    }
  }
  XMLReaderParser(const XMLReaderParser&) = delete;
  XMLReaderParser& operator=(const XMLReaderParser&) = delete;

  // Prepares the handle for a new document; false when expat has no parser for us.
  bool reset(const char* encoding);
  // Frees the handle once a document has been read: expat keeps its buffer
  // and the tables of the names it met, which would stay with a reader kept
  // for drawing. reset() makes a new one.
  void release() {
    if (handle != nullptr) {
      XML_ParserFree(handle);
      handle = nullptr;
    }
    used = false;
  }

  // Starts the bookkeeping of one document's read; `mending` keeps what
  // reading past a fault needs.
  void beginDocument(bool mending);
  // The source offset of a byte index of the current parse.
  int64_t sourceOffset(int64_t index) const;
  // How to read on past the fault the parse stopped at, if it is one we mend.
  std::optional<Mend> planMend(std::string_view document, XML_Error code) const;
  // Parses again from the mend on. False when that cannot be done (the
  // context is spent or no parser), true once the document was fed: expat's
  // state tells whether it reached the end.
  bool resume(std::string_view document, const Mend& mend, bool* finished);

  XMLReader* owner;
  XML_Parser handle;
  bool used = false;
  std::set<qv_shared_ptr<ZLInputStream>> dtdStreams;
  int depth = 0;

 private:
  void readExternalDtd(const std::string& path);
  void declareEntities(const std::map<std::string, std::string>& entityMap);
  // Notes how far the source has been read: the end of the event at hand.
  void noteEvent();

  static void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL endElement(void* data, const XML_Char* name);
  static void XMLCALL characterData(void* data, const XML_Char* text, int length);
  static void XMLCALL skippedEntity(void* data, const XML_Char* name, int isParameterEntity);
  static void XMLCALL defaultData(void* data, const XML_Char* text, int length);
  static void XMLCALL startCdata(void* data);
  static void XMLCALL endCdata(void* data);

  void deliverEntity(const char* name, int length);
  void stopIfAsked();

  std::string encodingName_;
  bool hasEncoding_ = false;

  // One document's read. The bytes of the current parse are: `contextBytes_`
  // rebuilding the context (none in the first parse), `patchBytes_` standing
  // for the source at `patchAt_`, then the source from `resumeAt_` on.
  bool mending_ = false;
  int64_t contextBytes_ = 0;
  int64_t patchBytes_ = 0;
  size_t patchAt_ = 0;
  size_t resumeAt_ = 0;
  int64_t contextFed_ = 0;
  int silentStarts_ = 0;            // start tags of the context still to come
  std::vector<std::string> open_;   // names of the open elements (when mending)
  int64_t rootStart_ = -1;          // source offset of the root's start tag
  int64_t consumed_ = 0;            // end of the last event, as a byte index of the parse
  bool inCdata_ = false;
};

bool XMLReaderParser::reset(const char* encoding) {
  if (handle == nullptr) {
    handle = XML_ParserCreate(encoding);
  } else if (used && XML_ParserReset(handle, encoding) != XML_TRUE) {
    XML_ParserFree(handle);
    handle = XML_ParserCreate(encoding);
  }
  if (handle == nullptr) {
    return false;
  }
  used = true;
  depth = 0;
  hasEncoding_ = encoding != nullptr;
  encodingName_ = encoding != nullptr ? encoding : "";

  // With a foreign DTD assumed, references to entities nobody declared are
  // passed to us instead of being fatal; that is how HTML names get through.
  XML_UseForeignDTD(handle, XML_TRUE);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
  XML_SetBillionLaughsAttackProtectionActivationThreshold(handle, kAmplificationThreshold);
#endif

  const std::vector<std::string>& dtdFiles = owner->externalDtdFiles();
  std::map<std::string, std::string> entityMap;
  owner->fillEntityMap(entityMap);
  if (!dtdFiles.empty() || !entityMap.empty()) {
    // Declarations made through a sub-parser before the first parse are
    // hashed with the salt the sub-parser copied; expat would otherwise pick
    // a new one when the document starts and never find them again.
    unsigned long salt = 0;
    if (getentropy(&salt, sizeof salt) != 0) {
      salt = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)) ^ 0x5bd1e995UL;
    }
    XML_SetHashSalt(handle, salt);
  }
  for (const std::string& path : dtdFiles) {
    readExternalDtd(path);
  }
  if (!entityMap.empty()) {
    declareEntities(entityMap);
  }

  XML_SetUserData(handle, this);
  if (encoding != nullptr) {
    XML_SetEncoding(handle, encoding);
  }
  XML_SetUnknownEncodingHandler(handle, unknownEncoding, nullptr);
  XML_SetElementHandler(handle, startElement, endElement);
  XML_SetCharacterDataHandler(handle, characterData);
  XML_SetSkippedEntityHandler(handle, skippedEntity);
  XML_SetCdataSectionHandler(handle, startCdata, endCdata);
  // A default handler turns off expansion of entities declared in the
  // document: their references come to us as text instead.
  XML_SetDefaultHandler(handle, defaultData);
  return true;
}

void XMLReaderParser::beginDocument(bool mending) {
  mending_ = mending;
  contextBytes_ = 0;
  patchBytes_ = 0;
  patchAt_ = 0;
  resumeAt_ = 0;
  contextFed_ = 0;
  silentStarts_ = 0;
  open_.clear();
  rootStart_ = -1;
  consumed_ = 0;
  inCdata_ = false;
}

int64_t XMLReaderParser::sourceOffset(int64_t index) const {
  if (index < 0) return -1;
  const int64_t rest = index - contextBytes_ - patchBytes_;
  // Events of the patch stand where the faulty source did.
  return rest >= 0 ? static_cast<int64_t>(resumeAt_) + rest : static_cast<int64_t>(patchAt_);
}

void XMLReaderParser::noteEvent() {
  if (!mending_) return;
  const int64_t index = XML_GetCurrentByteIndex(handle);
  if (index >= 0) consumed_ = std::max(consumed_, index + XML_GetCurrentByteCount(handle));
}

std::optional<Mend> XMLReaderParser::planMend(std::string_view document, XML_Error code) const {
  // Before the root element there is nothing to show; after it, nothing
  // that belongs to the document.
  if (!mending_ || open_.empty() || rootStart_ < 0) {
    return std::nullopt;
  }
  // The token that failed starts where the last event ended. One that began
  // in the context, or inside the patch after some of it was delivered,
  // would be read twice: such faults are not mended.
  size_t token = 0;
  if (consumed_ >= contextBytes_ + patchBytes_) {
    token = static_cast<size_t>(sourceOffset(consumed_));
  } else if (consumed_ == contextBytes_) {
    token = patchAt_;
  } else {
    return std::nullopt;
  }
  const int64_t index = XML_GetCurrentByteIndex(handle);
  if (index < contextBytes_ + patchBytes_) {
    return std::nullopt;  // the patch itself did not read
  }
  const size_t fault = static_cast<size_t>(sourceOffset(index));
  std::optional<Mend> mend = mendFault(document, token, fault, code, inCdata_, open_);
  if (mend && (mend->resumeAt <= resumeAt_ || mend->resumeAt > document.size())) {
    return std::nullopt;  // every mend moves on, so reading past faults ends
  }
  if (mend) mend->patchAt = token;
  return mend;
}

bool XMLReaderParser::resume(std::string_view document, const Mend& mend, bool* finished) {
  std::string head(document.substr(0, static_cast<size_t>(rootStart_)));
  for (const std::string& name : open_) {
    if (!isAscii(name)) return false;  // names arrive as UTF-8, whatever the document is in
    head += "<" + name + ">";
  }
  const int64_t context = static_cast<int64_t>(head.size());
  contextFed_ += context + static_cast<int64_t>(mend.patch.size());
  if (contextFed_ > kMaxContextBytes) {
    return false;
  }
  const int silent = static_cast<int>(open_.size());
  const std::string encoding = encodingName_;
  if (!reset(hasEncoding_ ? encoding.c_str() : nullptr)) {
    return false;
  }
  contextBytes_ = context;
  patchBytes_ = static_cast<int64_t>(mend.patch.size());
  patchAt_ = mend.patchAt;
  resumeAt_ = mend.resumeAt;
  silentStarts_ = silent;
  open_.clear();
  consumed_ = 0;
  inCdata_ = false;
  head += mend.patch;
  *finished = XML_Parse(handle, head.data(), static_cast<int>(head.size()), XML_FALSE) !=
                  XML_STATUS_ERROR &&
              parseInPieces(handle, document.data() + resumeAt_, document.size() - resumeAt_,
                            true) != XML_STATUS_ERROR;
  return true;
}

void XMLReaderParser::readExternalDtd(const std::string& path) {
  qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
  if (stream.isNull()) {
    return;
  }
  dtdStreams.insert(stream);
  XML_Parser dtdParser = XML_ExternalEntityParserCreate(handle, nullptr, nullptr);
  if (dtdParser == nullptr) {
    return;
  }
  if (stream->open()) {
    char piece[kDtdPieceBytes];
    int total = 0;
    while (total < kMaxDtdBytes) {
      const int count = stream->read(piece, kDtdPieceBytes);
      if (count <= 0) {
        break;
      }
      total += count;
      const bool last = count < kDtdPieceBytes;
      if (XML_Parse(dtdParser, piece, count, last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR ||
          last) {
        break;
      }
    }
    stream->close();
  }
  XML_ParserFree(dtdParser);
}

void XMLReaderParser::declareEntities(const std::map<std::string, std::string>& entityMap) {
  XML_Parser dtdParser = XML_ExternalEntityParserCreate(handle, nullptr, nullptr);
  if (dtdParser == nullptr) {
    return;
  }
  for (const auto& [name, value] : entityMap) {
    const std::string declaration = "<!ENTITY " + name + " \"" + value + "\">";
    if (XML_Parse(dtdParser, declaration.data(), static_cast<int>(declaration.size()), XML_FALSE) ==
        XML_STATUS_ERROR) {
      break;
    }
  }
  XML_ParserFree(dtdParser);
}

void XMLReaderParser::stopIfAsked() {
  if (owner->stopped != 0) {
    // Nothing more will be delivered; let expat skip the rest as well.
    XML_StopParser(handle, XML_FALSE);
  }
}

void XMLCALL XMLReaderParser::startElement(void* data, const XML_Char* name,
                                           const XML_Char** attributes) {
  auto* self = static_cast<XMLReaderParser*>(data);
  self->noteEvent();
  ++self->depth;
  if (self->silentStarts_ > 0) {
    // The context of a resumed read: delivered once already.
    --self->silentStarts_;
    self->open_.emplace_back(name);
    return;
  }
  if (self->rootStart_ < 0) {
    self->rootStart_ = self->sourceOffset(XML_GetCurrentByteIndex(self->handle));
  }
  if (self->mending_) {
    self->open_.emplace_back(name);
  }
  if (self->owner->stopped == 0) {
    self->owner->onStartTag(name, attributes);
    self->stopIfAsked();
  }
}

void XMLCALL XMLReaderParser::endElement(void* data, const XML_Char* name) {
  auto* self = static_cast<XMLReaderParser*>(data);
  self->noteEvent();
  --self->depth;
  if (!self->open_.empty()) {
    self->open_.pop_back();
  }
  if (self->owner->stopped == 0) {
    self->owner->onEndTag(name);
    self->stopIfAsked();
  }
}

void XMLCALL XMLReaderParser::characterData(void* data, const XML_Char* text, int length) {
  auto* self = static_cast<XMLReaderParser*>(data);
  self->noteEvent();
  if (self->owner->stopped == 0) {
    self->owner->onCharacterData(text, length);
    self->stopIfAsked();
  }
}

void XMLCALL XMLReaderParser::skippedEntity(void* data, const XML_Char* name,
                                            int isParameterEntity) {
  auto* self = static_cast<XMLReaderParser*>(data);
  self->noteEvent();
  if (isParameterEntity != 0 || name == nullptr) {
    return;
  }
  self->deliverEntity(name, static_cast<int>(std::strlen(name)));
}

void XMLCALL XMLReaderParser::startCdata(void* data) {
  auto* self = static_cast<XMLReaderParser*>(data);
  self->noteEvent();
  self->inCdata_ = true;
}

void XMLCALL XMLReaderParser::endCdata(void* data) {
  auto* self = static_cast<XMLReaderParser*>(data);
  self->noteEvent();
  self->inCdata_ = false;
}

void XMLCALL XMLReaderParser::defaultData(void* data, const XML_Char* text, int length) {
  auto* self = static_cast<XMLReaderParser*>(data);
  self->noteEvent();
  // Inside elements the only thing that reaches the default handler as
  // "&name;" is a reference to an entity declared in the document, which we
  // never expand. Everything else here (comments, processing instructions,
  // the document type) is of no interest to any reader.
  if (self->depth > 0 && length >= 3 && text[0] == '&' && text[1] != '#' &&
      text[length - 1] == ';') {
    self->deliverEntity(text + 1, length - 2);
  }
}

void XMLReaderParser::deliverEntity(const char* name, int length) {
  if (owner->stopped != 0) {
    return;
  }
  const unsigned int codePoint = isReplacementEntityName(name, length)
                                     ? kReplacementCharacter
                                     : htmlEntityCodePoint(name, length);
  if (codePoint != 0) {
    std::string utf8;
    appendCodePointAsUtf8(utf8, codePoint);
    owner->onCharacterData(utf8.data(), static_cast<int>(utf8.size()));
  } else {
    std::string raw;
    raw.reserve(static_cast<size_t>(length) + 2);
    raw += '&';
    raw.append(name, static_cast<size_t>(length));
    raw += ';';
    owner->onCharacterData(raw.data(), static_cast<int>(raw.size()));
  }
  stopIfAsked();
}

XMLReader::XMLReader(const char* encoding)
    : parser(nullptr), encoding_(encoding != nullptr ? encoding : "") {
  parser = new XMLReaderParser(this, encoding);
}

XMLReader::~XMLReader() { delete parser; }

const std::vector<std::string>& XMLReader::externalDtdFiles() const {
  static const std::vector<std::string> kNone;
  return kNone;
}

int XMLReader::readXml(const std::string& path) { return readXml(ZLFile(path).openInputStream()); }

bool XMLReader::readXmlPrefix(const std::string& path, size_t bytes) {
  bool whole = false;
  readXml(ZLFile(path).openInputStream(), bytes, &whole);
  return whole || stopped != 0;
}

int XMLReader::readXmlLeading(const std::string& path, size_t bytes, bool* standsForWhole) {
  *standsForWhole = true;
  // The size the file system or the archive's directory gives, without
  // opening the stream (a missing file fails in readXml as it always did).
  const ZLFile file(path);
  const int64_t declared = file.size();
  qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
  if (bytes == 0 || declared > maxDocumentBytes_ || (declared > 0 && static_cast<uint64_t>(declared) <= bytes)) {
    return readXml(std::move(stream));
  }
  bool whole = false;
  const int status = readXml(std::move(stream), bytes, &whole);
  // Expat may hold back or flush the last text before the cut: a stop in the
  // last few kilobytes might have come from a run the whole file goes on with.
  constexpr int64_t kMargin = 16 * 1024;
  // A file that cannot be opened gives nothing a second read would mend.
  *standsForWhole = status == LayoutReFileReadError || whole ||
                    (stopped != 0 && stopOffset_ >= 0 && stopOffset_ + kMargin <= static_cast<int64_t>(bytes));
  return status;
}

int XMLReader::readXml(qv_shared_ptr<ZLInputStream> stream) {
  return readXml(std::move(stream), SIZE_MAX, nullptr);
}

int XMLReader::readXml(qv_shared_ptr<ZLInputStream> stream, size_t prefixBytes, bool* whole) {
  if (whole != nullptr) {
    *whole = false;
  }
  parseError_.clear();
  faultsReadPast_ = 0;
  stoppedAtFault_ = false;
  refusedAsTooLarge_ = false;
  stopOffset_ = -1;
  lastDocumentBytes_ = 0;
  if (stream.isNull() || !stream->open()) {
    return LayoutReFileReadError;
  }

  // Sized from what the stream actually delivers: a gzip stream reports no
  // size and an archive's directory may lie about it.
  std::string document;
  const int sizeHint = stream->size();
  if (sizeHint > 0) {
    document.reserve(
        std::min(static_cast<size_t>(std::min(sizeHint, maxDocumentBytes_)), prefixBytes));
  }
  // Each chunk is read aside and only what came is appended: growing the
  // document by a whole chunk first would clear 64 KB (and fault in fresh
  // memory) for bytes that are overwritten or cut off again.
  const std::unique_ptr<char[]> chunk(new char[kReadChunkBytes]);
  bool reachedEnd = false;
  while (document.size() < prefixBytes) {
    const size_t wanted =
        std::min(static_cast<size_t>(kReadChunkBytes), prefixBytes - document.size());
    const int count = stream->read(chunk.get(), static_cast<int>(wanted));
    if (count <= 0) {
      reachedEnd = true;
      break;
    }
    document.append(chunk.get(), static_cast<size_t>(count));
    if (document.size() > static_cast<size_t>(maxDocumentBytes_)) {
      stream->close();
      QV_LOG_WARN("xml", "document larger than %d bytes refused", maxDocumentBytes_);
      parseError_ = "document too large";
      refusedAsTooLarge_ = true;
      return LayoutReFileReadError;
    }
  }
  if (whole != nullptr) {
    *whole = reachedEnd;
  }
  lastDocumentBytes_ = document.size();

  // Documents that declare ISO-8859-1 are decoded as Windows-1252 (see
  // unknownEncoding); only the exact lower-case, double-quoted spelling early in
  // the document switches, as the books we meet write it.
  const std::string prefix = document.substr(0, 256);
  const bool latin1 = prefix.find('>', 1) != std::string::npos &&
                      prefix.find("\"iso-8859-1\"", 1) != std::string::npos;
  const char* encoding = latin1 ? "windows-1252"
                                : (encoding_.empty() ? nullptr : encoding_.c_str());

  readFast_ = false;
  if (encoding == nullptr && readsFast() && fastReadApplies()) {
    stopped = 0;
    XMLFastParser fast(*this);
    fastParser_ = &fast;
    const bool read = fast.read(document);
    fastParser_ = nullptr;
    if (read) {
      readFast_ = true;
      stream->close();
      return LayoutReSuccess;
    }
    onFastReadAbandoned();
  }

  if (!parser->reset(encoding)) {
    stream->close();
    parseError_ = "no parser";
    return LayoutReFileReadError;
  }
  stopped = 0;
  prefixMaps.push_back(qv_shared_ptr<std::map<std::string, std::string>>(
      new std::map<std::string, std::string>()));

  replaceBadCharacterReferences(document);
  const int fed = feed(document.data(), static_cast<int>(document.size()));
  if (stopped != 0 && faultsReadPast_ == 0 && parser->handle != nullptr) {
    stopOffset_ = XML_GetCurrentByteIndex(parser->handle);
  }
  parser->release();

  stream->close();
  prefixMaps.clear();
  return fed == LayoutReDecodeError ? LayoutReDecodeError : LayoutReSuccess;
}

bool XMLReader::fastReadApplies() const {
  if (!externalDtdFiles().empty()) return false;
  std::map<std::string, std::string> entityMap;
  fillEntityMap(entityMap);
  return entityMap.empty();
}

int XMLReader::feed(const char* data, int length) {
  XML_Parser handle = parser->handle;
  if (handle == nullptr) {
    return LayoutReParseError;
  }
  const std::string_view document(data, length > 0 ? static_cast<size_t>(length) : 0);
  const bool mending = readsPastErrors() && hasAsciiMarkup(document);
  parser->beginDocument(mending);
  // The whole document is here, so expat may flush what it holds at the end;
  // an unclosed document then still delivers its last text before the error.
  if (parseInPieces(handle, data, document.size(), true) != XML_STATUS_ERROR) {
    return LayoutReSuccess;
  }
  for (;;) {
    handle = parser->handle;
    const XML_Error code = XML_GetErrorCode(handle);
    if (code == XML_ERROR_ABORTED && stopped != 0) {
      return LayoutReSuccess;  // a handler had all it needed
    }
    if (parseError_.empty()) {
      parseError_ = "line " + std::to_string(XML_GetCurrentLineNumber(handle)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(handle)) + ": " +
                    XML_ErrorString(code);
    }
    std::optional<Mend> mend;
    if (mending && faultsReadPast_ < kMaxFaultsReadPast) {
      mend = parser->planMend(document, code);
    }
    bool finished = false;
    if (!mend || !parser->resume(document, *mend, &finished)) {
      stoppedAtFault_ = true;
      return LayoutReParseError;
    }
    ++faultsReadPast_;
    if (finished) {
      return LayoutReSuccess;
    }
  }
}

const char* XMLReader::findAttribute(const char** attributes, const char* name) {
  if (attributes == nullptr || name == nullptr) {
    return nullptr;
  }
  for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    if (std::strcmp(attributes[i], name) == 0) {
      return attributes[i + 1];
    }
  }
  return nullptr;
}

int XMLReader::eventOffset() const {
  if (fastParser_ != nullptr) {
    return fastParser_->eventOffset();
  }
  if (parser == nullptr || parser->handle == nullptr) {
    return -1;
  }
  const int64_t offset = parser->sourceOffset(XML_GetCurrentByteIndex(parser->handle));
  if (offset < 0 || offset > 0x7FFFFFFF) {
    return -1;
  }
  return static_cast<int>(offset);
}
