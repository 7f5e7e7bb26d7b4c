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
#include <set>
#include <string_view>

#include "base/log/log.h"
#include "engine/base/engine_records.h"
#include "engine/base/text_utils.h"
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

void replaceBadCharacterReferences(std::string& document) {
  const size_t n = document.size();
  if (n >= 2 && (document[0] == '\0' || document[1] == '\0' ||
                 (static_cast<unsigned char>(document[0]) == 0xFE &&
                  static_cast<unsigned char>(document[1]) == 0xFF) ||
                 (static_cast<unsigned char>(document[0]) == 0xFF &&
                  static_cast<unsigned char>(document[1]) == 0xFE))) {
    return;
  }
  size_t i = 0;
  while (i < n) {
    const char c = document[i];
    if (c == '<') {
      if (document.compare(i, 4, "<!--") == 0) {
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

  XMLReader* owner;
  XML_Parser handle;
  bool used = false;
  std::set<qv_shared_ptr<ZLInputStream>> dtdStreams;
  int depth = 0;

 private:
  void readExternalDtd(const std::string& path);
  void declareEntities(const std::map<std::string, std::string>& entityMap);

  static void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL endElement(void* data, const XML_Char* name);
  static void XMLCALL characterData(void* data, const XML_Char* text, int length);
  static void XMLCALL skippedEntity(void* data, const XML_Char* name, int isParameterEntity);
  static void XMLCALL defaultData(void* data, const XML_Char* text, int length);

  void deliverEntity(const char* name, int length);
  void stopIfAsked();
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
  // A default handler turns off expansion of entities declared in the
  // document: their references come to us as text instead.
  XML_SetDefaultHandler(handle, defaultData);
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
  ++self->depth;
  if (self->owner->stopped == 0) {
    self->owner->onStartTag(name, attributes);
    self->stopIfAsked();
  }
}

void XMLCALL XMLReaderParser::endElement(void* data, const XML_Char* name) {
  auto* self = static_cast<XMLReaderParser*>(data);
  --self->depth;
  if (self->owner->stopped == 0) {
    self->owner->onEndTag(name);
    self->stopIfAsked();
  }
}

void XMLCALL XMLReaderParser::characterData(void* data, const XML_Char* text, int length) {
  auto* self = static_cast<XMLReaderParser*>(data);
  if (self->owner->stopped == 0) {
    self->owner->onCharacterData(text, length);
    self->stopIfAsked();
  }
}

void XMLCALL XMLReaderParser::skippedEntity(void* data, const XML_Char* name,
                                            int isParameterEntity) {
  if (isParameterEntity != 0 || name == nullptr) {
    return;
  }
  static_cast<XMLReaderParser*>(data)->deliverEntity(name, static_cast<int>(std::strlen(name)));
}

void XMLCALL XMLReaderParser::defaultData(void* data, const XML_Char* text, int length) {
  auto* self = static_cast<XMLReaderParser*>(data);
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

int XMLReader::readXml(qv_shared_ptr<ZLInputStream> stream) {
  parseError_.clear();
  if (stream.isNull() || !stream->open()) {
    return LayoutReFileReadError;
  }

  // Sized from what the stream actually delivers: a gzip stream reports no
  // size and an archive's directory may lie about it.
  std::string document;
  const int sizeHint = stream->size();
  if (sizeHint > 0) {
    document.reserve(static_cast<size_t>(std::min(sizeHint, maxDocumentBytes_)));
  }
  // Each chunk is read aside and only what came is appended: growing the
  // document by a whole chunk first would clear 64 KB (and fault in fresh
  // memory) for bytes that are overwritten or cut off again.
  const std::unique_ptr<char[]> chunk(new char[kReadChunkBytes]);
  for (;;) {
    const int count = stream->read(chunk.get(), kReadChunkBytes);
    if (count <= 0) {
      break;
    }
    document.append(chunk.get(), static_cast<size_t>(count));
    if (document.size() > static_cast<size_t>(maxDocumentBytes_)) {
      stream->close();
      QV_LOG_WARN("xml", "document larger than %d bytes refused", maxDocumentBytes_);
      parseError_ = "document too large";
      return LayoutReFileReadError;
    }
  }

  // Documents that declare ISO-8859-1 are decoded as Windows-1252 (see
  // unknownEncoding); only the exact lower-case, double-quoted spelling early in
  // the document switches, as the books we meet write it.
  const std::string prefix = document.substr(0, 256);
  const bool latin1 = prefix.find('>', 1) != std::string::npos &&
                      prefix.find("\"iso-8859-1\"", 1) != std::string::npos;
  const char* encoding = latin1 ? "windows-1252"
                                : (encoding_.empty() ? nullptr : encoding_.c_str());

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

  stream->close();
  prefixMaps.clear();
  return fed == LayoutReDecodeError ? LayoutReDecodeError : LayoutReSuccess;
}

int XMLReader::feed(const char* data, int length) {
  XML_Parser handle = parser->handle;
  if (handle == nullptr) {
    return LayoutReParseError;
  }
  // The whole document is here, so expat may flush what it holds at the end;
  // an unclosed document then still delivers its last text before the error.
  if (XML_Parse(handle, data, length, XML_TRUE) != XML_STATUS_ERROR) {
    return LayoutReSuccess;
  }
  const XML_Error code = XML_GetErrorCode(handle);
  if (code == XML_ERROR_ABORTED && stopped != 0) {
    return LayoutReSuccess;  // a handler had all it needed
  }
  parseError_ = "line " + std::to_string(XML_GetCurrentLineNumber(handle)) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(handle)) + ": " +
                XML_ErrorString(code);
  return LayoutReParseError;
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
  if (parser == nullptr || parser->handle == nullptr) {
    return -1;
  }
  const XML_Index index = XML_GetCurrentByteIndex(parser->handle);
  if (index < 0 || index > 0x7FFFFFFF) {
    return -1;
  }
  return static_cast<int>(index);
}
