#include "engine/formats/txt_reader.h"

#include <iconv.h>
#include <strings.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/log/log.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_input_stream.h"

namespace {

constexpr int kUtf8SampleSize = 10240;
constexpr int kSignatureSize = 16;

bool startsWith(const unsigned char* bytes, int count, const char* signature, int length) {
  return count >= length && std::memcmp(bytes, signature, static_cast<size_t>(length)) == 0;
}

// Pictures, PDF and archives: a shelf import that picked one of these up as a
// ".txt" must not be shown as pages of GBK garbage.
const char* binarySignature(const unsigned char* head, int n) {
  if (startsWith(head, n, "GIF8", 4)) return "GIF";
  if (startsWith(head, n, "\x89PNG\r\n\x1A\n", 8)) return "PNG";
  if (startsWith(head, n, "\xFF\xD8\xFF", 3)) return "JPEG";
  if (startsWith(head, n, "%PDF-", 5)) return "PDF";
  if (startsWith(head, n, "PK\x03\x04", 4)) return "ZIP";
  if (startsWith(head, n, "Rar!", 4)) return "RAR";
  if (startsWith(head, n, "\x1F\x8B\x08", 3)) return "gzip";
  if (startsWith(head, n, "7z\xBC\xAF\x27\x1C", 6)) return "7z";
  // "BM" alone starts plenty of English text; a bitmap header also has four
  // reserved zero bytes at offset 6, which text never has.
  if (n >= 10 && head[0] == 'B' && head[1] == 'M' && head[6] == 0 && head[7] == 0 &&
      head[8] == 0 && head[9] == 0) {
    return "BMP";
  }
  return nullptr;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The UTF-8 test over the first bytes of a file. A sequence cut off by the end
// of the sample (while the file goes on) is not held against the text.
bool passesUtf8Test(const unsigned char* bytes, int n, bool sampleCut) {
  if (n < 0) return false;
  int i = 0;
  while (i < n) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      if (i + 1 >= n) return sampleCut;
      if (!isContinuation(bytes[i + 1])) return false;
      i += 2;
    } else if ((c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0) {
      const int need = (c & 0xF0) == 0xE0 ? 2 : 3;
      for (int k = 1; k <= need; ++k) {
        if (i + k >= n) return sampleCut;
        if (!isContinuation(bytes[i + k])) return false;
      }
      return true;  // the first three- or four-byte sequence decides
    } else {
      return false;
    }
  }
  return true;
}

// Whether `charset` decodes the bytes without an invalid sequence; a sequence
// cut by the end of the bytes is accepted.
bool decodesCleanly(const char* charset, const unsigned char* bytes, int n) {
  iconv_t cd = iconv_open("UTF-16LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inLeft = static_cast<size_t>(n);
  std::vector<char> out(static_cast<size_t>(n) * 2 + 16);
  bool clean = true;
  while (inLeft > 0) {
    char* cursor = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &cursor, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    clean = errno == EINVAL;  // incomplete at the end of the sample
    break;
  }
  iconv_close(cd);
  return clean;
}

// Big5 and GBK share their byte ranges, so most Big5 text is also "valid"
// GBK: the statistical detector decides, and the bytes must then decode as
// Big5 without an error.
bool looksLikeBig5(const unsigned char* bytes, int n) {
  if (n <= 0) return false;
  uchardet_t detector = uchardet_new();
  if (detector == nullptr) return false;
  bool big5 = false;
  if (uchardet_handle_data(detector, reinterpret_cast<const char*>(bytes),
                           static_cast<size_t>(n)) == 0) {
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    big5 = charset != nullptr && strcasecmp(charset, "BIG5") == 0;
  }
  uchardet_delete(detector);
  return big5 && decodesCleanly("BIG5", bytes, n);
}

// Whether a UTF-16 unit is one text is made of: ASCII text, Latin, Greek and
// Cyrillic letters, Chinese characters and punctuation. A unit whose low byte
// is zero is left out whatever it is (U+4E00 and U+3000 are the only common
// ones): that is what text read in the wrong byte order looks like, ASCII
// "a" read as U+6100.
bool isTextUnit(unsigned unit) {
  if (unit > 0xFF && (unit & 0xFF) == 0) return false;
  return unit == 0x09 || unit == 0x0A || unit == 0x0D || (unit >= 0x20 && unit <= 0x7E) ||
         (unit >= 0xA0 && unit <= 0x24F) || (unit >= 0x370 && unit <= 0x4FF) ||
         (unit >= 0x2010 && unit <= 0x206F) || (unit >= 0x3000 && unit <= 0x303F) ||
         (unit >= 0x3400 && unit <= 0x4DBF) || (unit >= 0x4E00 && unit <= 0x9FFF) ||
         (unit >= 0xFF00 && unit <= 0xFFEF);
}

// The text units of the sample read in one byte order, or -1 when that
// reading is not well-formed UTF-16 (a lone surrogate, a NUL unit; a pair cut
// by the end of the sample is allowed).
int textUnitsIn(const unsigned char* bytes, int units, bool littleEndian) {
  const auto unitAt = [bytes, littleEndian](int i) -> unsigned {
    const unsigned char* p = bytes + 2 * i;
    return littleEndian ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]);
  };
  int count = 0;
  for (int i = 0; i < units; ++i) {
    const unsigned unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == units) break;
      const unsigned low = unitAt(++i);
      if (low < 0xDC00 || low > 0xDFFF) return -1;
      count += 2;  // a character outside the basic plane
    } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit == 0) {
      return -1;
    } else if (isTextUnit(unit)) {
      ++count;
    }
  }
  return count;
}

// UTF-16 written without a byte-order mark: the byte order in which nearly
// every unit of the sample is a text unit, the other order falling far
// behind. `percent` is the share asked for. Answers TxtEncodingUtf16LE,
// TxtEncodingUtf16BE, or 0 for neither.
int32_t utf16WithoutMark(const unsigned char* bytes, int n, int percent) {
  constexpr int kFewestUnits = 16;
  const int units = n / 2;
  if (units < kFewestUnits) return 0;
  const int little = textUnitsIn(bytes, units, true);
  const int big = textUnitsIn(bytes, units, false);
  const bool isLittle = little > big;
  const int best = isLittle ? little : big;
  if (best * 100 < units * percent) return 0;
  return isLittle ? TxtEncodingUtf16LE : TxtEncodingUtf16BE;
}

bool hasZeroByte(const unsigned char* bytes, int n) {
  return n > 0 && std::memchr(bytes, 0, static_cast<size_t>(n)) != nullptr;
}

}  // namespace

const char* txtEncodingName(int32_t code) {
  switch (code) {
    case TxtEncodingGBK:
      return "GBK";
    case TxtEncodingBig5:
      return "Big5";
    case TxtEncodingUtf16LE:
      return "UTF-16LE";
    case TxtEncodingUtf16BE:
      return "UTF-16BE";
    case TxtEncodingUtf8Bom:
      return "UTF-8 BOM";
    case TxtEncodingUtf8:
      return "UTF-8";
    default:
      return "unreadable";
  }
}

int32_t detectTextEncoding(const char* path) {
  const ZLFile file(path == nullptr ? std::string() : std::string(path));
  qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
  if (stream.isNull() || !stream->open()) {
    return TxtEncodingUnreadable;
  }
  unsigned char head[kSignatureSize] = {};
  stream->seek(0, true);
  const int headCount = std::max(0, stream->read(reinterpret_cast<char*>(head), kSignatureSize));
  if (const char* kind = binarySignature(head, headCount)) {
    QV_LOG_WARN("txt", "%s is a %s file, not text", file.path.c_str(), kind);
    stream->close();
    return TxtEncodingUnreadable;
  }

  int32_t code;
  if (startsWith(head, headCount, "\xEF\xBB\xBF", 3)) {
    code = TxtEncodingUtf8Bom;
  } else if (startsWith(head, headCount, "\xFF\xFE", 2)) {
    code = TxtEncodingUtf16LE;
  } else if (startsWith(head, headCount, "\xFE\xFF", 2)) {
    code = TxtEncodingUtf16BE;
  } else {
    std::vector<unsigned char> sample(kUtf8SampleSize);
    stream->seek(0, true);
    const int n = stream->read(reinterpret_cast<char*>(sample.data()), kUtf8SampleSize);
    const bool sampleCut = n == kUtf8SampleSize && stream->size() > kUtf8SampleSize;
    // Text in the byte encodings never holds a zero byte, while UTF-16 has
    // one in every ASCII unit (line ends, spaces, Latin letters): such a
    // sample is looked at as UTF-16 first, as Latin UTF-16 would pass the
    // UTF-8 test. Without a zero byte (Chinese with full-width punctuation
    // only) UTF-16 must read all but cleanly, after the UTF-8 test.
    const bool zeros = hasZeroByte(sample.data(), std::max(n, 0));
    if (const int32_t wide = zeros ? utf16WithoutMark(sample.data(), n, 75) : 0) {
      code = wide;
    } else if (passesUtf8Test(sample.data(), n, sampleCut)) {
      code = TxtEncodingUtf8;
    } else if (const int32_t wideOnly = zeros ? 0 : utf16WithoutMark(sample.data(), n, 95)) {
      code = wideOnly;
    } else {
      code = looksLikeBig5(sample.data(), n) ? TxtEncodingBig5 : TxtEncodingGBK;
    }
  }
  stream->close();
  return code;
}

int32_t fileSize(const std::string& path) {
  qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
  if (stream.isNull() || !stream->open()) {
    return -1;
  }
  const int32_t size = stream->size();
  stream->close();
  return size;
}

// ---------------------------------------------------------------------------
// Cores

TxtReaderCore::~TxtReaderCore() = default;

namespace {

// The first '\n' or '\r' in buffer[from, end), or `end`.
int nextLineEndByte(const char* buffer, int from, int end) {
  const char* start = buffer + from;
  const size_t length = static_cast<size_t>(end - from);
  const void* newline = std::memchr(start, '\n', length);
  const size_t before = newline == nullptr ? length : static_cast<size_t>(
                                                           static_cast<const char*>(newline) - start);
  const void* ret = std::memchr(start, '\r', before);
  if (ret != nullptr) return from + static_cast<int>(static_cast<const char*>(ret) - start);
  return from + static_cast<int>(before);
}

// Cuts bytes first..last of the stream into lines of `UnitBytes`-byte units
// (1 for the byte encodings, 2 for UTF-16) and hands them to the reader.
// `ascii` gives a unit's value when it is below 0x100: line ends are found
// by it. Lengths and offsets stay in bytes.
template <int UnitBytes, typename AsciiOf>
int32_t readUnitLines(TxtReader* reader, ZLInputStream& stream, int32_t first, int32_t last,
                      AsciiOf ascii) {
  constexpr int kWholeUnits = ~(UnitBytes - 1);
  // Units sit at multiples of their size (a byte order mark is the unit at 0).
  int64_t start = std::max(first, 0);
  start = (start + UnitBytes - 1) & kWholeUnits;
  stream.seek(static_cast<int>(std::min<int64_t>(start, kZLMaxStreamSize)), true);
  reader->beginText();
  char buffer[TxtReaderCore::kBufferSize];
  bool pending = false;
  for (;;) {
    const int64_t pos = stream.offset();
    if (static_cast<int64_t>(last) - pos < 0) break;
    // Whole units only: a range ending inside a unit leaves it out.
    const int want = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(last) - pos + 1,
                                                        TxtReaderCore::kBufferSize)) &
                     kWholeUnits;
    if (want == 0) break;
    std::memset(buffer, 0, sizeof(buffer));
    const int n = std::max(0, stream.read(buffer, want));
    const int usable = n & kWholeUnits;
    int s = 0;
    for (int i = 0; i + UnitBytes <= usable; i += UnitBytes) {
      if constexpr (UnitBytes == 1) {
        // Straight to the next '\n' or '\r' (no byte of the byte encodings'
        // characters is either): a byte-by-byte look was most of a TXT
        // book's chapter detection, the whole file read on its first open.
        i = nextLineEndByte(buffer, i, usable);
        if (i == usable) break;
      } else {
        // The same for units: a line end's low byte is '\n' or '\r', which
        // other units hold too (one Chinese character in a hundred or so),
        // so the unit around each such byte is looked at.
        for (;;) {
          const int byte = nextLineEndByte(buffer, i, usable);
          if (byte == usable) {
            i = usable;
            break;
          }
          i = byte & kWholeUnits;
          const char unit = ascii(buffer + i);
          if (unit == '\n' || unit == '\r') break;
          i += UnitBytes;
        }
        if (i + UnitBytes > usable) break;
      }
      const char c = ascii(buffer + i);
      int endUnit;  // the last unit of the line end
      if (c == '\n') {
        endUnit = i;
      } else if (c == '\r') {
        const bool crlf = i + 2 * UnitBytes <= usable && ascii(buffer + i + UnitBytes) == '\n';
        endUnit = crlf ? i + UnitBytes : i;
      } else {
        continue;
      }
      if (endUnit > s || pending) {
        if (reader->appendLineBytes(buffer + s, endUnit + UnitBytes - s,
                                    static_cast<int32_t>(pos + endUnit + UnitBytes)) != 1 ||
            reader->endLine() != 1) {
          return -2;
        }
        pending = false;
      }
      s = endUnit + UnitBytes;
      i = endUnit;
    }
    if (s < usable) {
      const int32_t end = static_cast<int32_t>(pos + usable);
      if (reader->appendLineBytes(buffer + s, usable - s, end) != 1) {
        return -2;
      }
      pending = true;
    }
    if (n != TxtReaderCore::kBufferSize) break;
  }
  if (pending && reader->endLine() != 1) {
    return -2;
  }
  reader->endText();
  return -1;
}

}  // namespace

int32_t TxtReaderCore::readRange(ZLInputStream& stream, int32_t first, int32_t last) {
  return readUnitLines<1>(reader_, stream, first, last, [](const char* unit) { return unit[0]; });
}

int32_t TxtReaderCoreUtf16::readRange(ZLInputStream& stream, int32_t first, int32_t last) {
  return readUnitLines<2>(reader_, stream, first, last,
                          [this](const char* unit) { return asciiOfUnit(unit); });
}

// ---------------------------------------------------------------------------
// TxtReader

TxtReader::TxtReader(const std::string& cssPath) : BaseReader(cssPath) {}

TxtReader::~TxtReader() {
  core_ = nullptr;
}

int32_t TxtReader::readFile(const std::string& path, bool elementsOnly, bool countOnly) {
  (void)elementsOnly;
  const int32_t size = fileSize(path);
  wholeFile_ = true;
  return readRange(path, 0, size - 1, countOnly);
}

int32_t TxtReader::readRange(const std::string& path, int32_t firstByte, int32_t lastByte,
                             bool countOnly) {
  sourcePath_ = path;
  countOnly_ = countOnly;
  return parseRange(ZLFile(path), firstByte, lastByte);
}

int32_t TxtReader::readRange(ZLInputStream& stream, const std::string& path, int32_t firstByte,
                             int32_t lastByte, bool countOnly) {
  sourcePath_ = path;
  countOnly_ = countOnly;
  return parseRange(stream, firstByte, lastByte);
}

bool TxtReader::makeCore() {
  core_ = nullptr;
  switch (encoding_) {
    case TxtEncodingGBK:
    case TxtEncodingBig5:
      core_ = new TxtReaderCoreAnsi(this);
      return true;
    case TxtEncodingUtf16LE:
      core_ = new TxtReaderCoreUtf16LE(this);
      return true;
    case TxtEncodingUtf16BE:
      core_ = new TxtReaderCoreUtf16BE(this);
      return true;
    case TxtEncodingUtf8Bom:
    case TxtEncodingUtf8:
      core_ = new TxtReaderCoreUtf8(this);
      return true;
    default:
      return false;
  }
}

int32_t TxtReader::parseRange(const ZLFile& file, int32_t firstByte, int32_t lastByte) {
  if (!makeCore()) {
    return -5;
  }
  qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
  if (stream.isNull() || !stream->open()) {
    return -4;
  }
  const int32_t result = readWithCore(*stream, firstByte, lastByte);
  stream->close();
  return result;
}

int32_t TxtReader::parseRange(ZLInputStream& stream, int32_t firstByte, int32_t lastByte) {
  return makeCore() ? readWithCore(stream, firstByte, lastByte) : -5;
}

int32_t TxtReader::readWithCore(ZLInputStream& stream, int32_t firstByte, int32_t lastByte) {
  const int32_t result = core_->readRange(stream, firstByte, lastByte);
  if (!wholeFile_) {
    layout(countOnly_);
  }
  return result;
}
