#include "engine/formats/txt_reader.h"

#include <iconv.h>
#include <strings.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/base/log.h"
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
    if (passesUtf8Test(sample.data(), n, sampleCut)) {
      code = TxtEncodingUtf8;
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

int32_t TxtReader::parseRange(const ZLFile& file, int32_t firstByte, int32_t lastByte) {
  core_ = nullptr;
  switch (encoding_) {
    case TxtEncodingGBK:
    case TxtEncodingBig5:
      core_ = new TxtReaderCoreAnsi(this);
      break;
    case TxtEncodingUtf16LE:
      core_ = new TxtReaderCoreUtf16LE(this);
      break;
    case TxtEncodingUtf16BE:
      core_ = new TxtReaderCoreUtf16BE(this);
      break;
    case TxtEncodingUtf8Bom:
    case TxtEncodingUtf8:
      core_ = new TxtReaderCoreUtf8(this);
      break;
    default:
      return -5;
  }
  qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
  if (stream.isNull() || !stream->open()) {
    return -4;
  }
  const int32_t result = core_->readRange(*stream, firstByte, lastByte);
  stream->close();
  if (!wholeFile_) {
    layout(countOnly_);
  }
  return result;
}
