#include "engine/formats/txt_book_reader.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_input_stream.h"
#include "engine/document/css_style.h"
#include "engine/document/element_labels.h"
#include "engine/document/elements.h"

namespace {

constexpr unsigned short kDi = 0x7B2C;   // 第
constexpr unsigned short kQian = 0x524D; // 前
constexpr unsigned short kYan = 0x8A00;  // 言

// More chapters than this are not real: a file of nothing but title lines
// would otherwise cost one chapter record per line.
constexpr size_t kMaxChapters = 100000;

bool isLeadingBlank(unsigned short c) {
  return c == 0x0009 || c == 0x0020 || c == 0x2000 || c == 0x3000 || c == 0xFEFF || c == 0xFFEF;
}

bool isTrailingBlank(unsigned short c) { return isLeadingBlank(c) || c == 0x000A || c == 0x000D; }

bool isNumeralUnit(unsigned short c) {
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case 0x0020: case 0x3000:
    case 0x4E00: case 0x4E8C: case 0x4E09: case 0x56DB: case 0x4E94: case 0x516D: case 0x4E03:
    case 0x516B: case 0x4E5D: case 0x5341: case 0x767E: case 0x5343: case 0x4E07: case 0x96F6:
    case 0x4E24:
      return true;
    default:
      return false;
  }
}

bool isChapterKind(unsigned short c) {
  // 章 节 部 集 卷 回
  return c == 0x7AE0 || c == 0x8282 || c == 0x90E8 || c == 0x96C6 || c == 0x5377 || c == 0x56DE;
}

// Units that a line may start with before the title pattern: spaces, the
// ideographic space, and a byte order mark (UTF-16 files keep theirs on the
// first line; it is invisible and must not hide a title).
bool isTitleLeadIn(unsigned short c) { return c == 0x0020 || c == 0x3000 || c == 0xFEFF; }

// Appends with geometric growth: DynamicArray grows by exactly the appended
// count, which would copy a long line once per 2 KB piece.
template <typename T>
void appendGrowing(DynamicArray<T>& array, const T* units, int32_t count) {
  if (count <= 0) return;
  if (array.capacity - array.length < count) {
    const int64_t wanted = std::max<int64_t>(static_cast<int64_t>(array.capacity) * 2,
                                             static_cast<int64_t>(array.length) + count);
    const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX));
    if (capacity - array.length < count) return;
    T* grown = new T[static_cast<size_t>(capacity)]();
    std::memcpy(grown, array.data, sizeof(T) * static_cast<size_t>(array.length));
    delete[] array.data;
    array.data = grown;
    array.capacity = capacity;
  }
  std::memcpy(array.data + array.length, units, sizeof(T) * static_cast<size_t>(count));
  array.length += count;
}

// Empties an array, keeping its buffer when it is small; zero past length.
template <typename T>
void clearArray(DynamicArray<T>& array) {
  if (array.capacity > 64 * 1024) {
    array.reset();
    return;
  }
  std::memset(array.data, 0, sizeof(T) * static_cast<size_t>(array.length));
  array.length = 0;
}

// What iconv makes of every one- and two-byte sequence of GBK or Big5, so the
// chapter finder can look at the first characters of a line without a
// conversion call. Built once per charset from iconv itself.
class DoubleByteTable {
 public:
  static constexpr uint32_t kInvalid = 0x10000;
  static constexpr uint32_t kLead = 0x10001;

  explicit DoubleByteTable(const char* charset) : pair_(new uint32_t[65536]) {
    std::fill(single_.begin(), single_.end(), kInvalid);
    std::fill(pair_.get(), pair_.get() + 65536, kInvalid);
    iconv_t cd = iconv_open("UTF-16LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 0; b < 256; ++b) {
      const char in[1] = {static_cast<char>(b)};
      uint32_t unit;
      const int used = convert(cd, in, 1, &unit);
      if (used == 1) {
        single_[static_cast<size_t>(b)] = unit;
      } else if (used == 0) {
        single_[static_cast<size_t>(b)] = kLead;
        for (int t = 0; t < 256; ++t) {
          const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
          if (convert(cd, two, 2, &unit) == 2) pair_[static_cast<size_t>(b << 8 | t)] = unit;
        }
      }
    }
    iconv_close(cd);
  }

  // The unit at bytes[0..n): sets *used to the bytes taken; false when the
  // conversion would stop there (invalid or cut off).
  bool next(const unsigned char* bytes, int n, unsigned short* unit, int* used) const {
    if (n <= 0) return false;
    const uint32_t one = single_[bytes[0]];
    if (one < kInvalid) {
      *unit = static_cast<unsigned short>(one);
      *used = 1;
      return true;
    }
    if (one != kLead || n < 2) return false;
    const uint32_t two = pair_[static_cast<size_t>(bytes[0] << 8 | bytes[1])];
    if (two >= kInvalid) return false;
    *unit = static_cast<unsigned short>(two);
    *used = 2;
    return true;
  }

 private:
  // Bytes of one character consumed (1 or 2), 0 for an incomplete sequence,
  // -1 for an invalid one.
  static int convert(iconv_t cd, const char* bytes, size_t n, uint32_t* unit) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    unsigned char out[4] = {};
    char* cursor = reinterpret_cast<char*>(out);
    size_t outLeft = 2;  // exactly one unit
    const size_t result = iconv(cd, &in, &inLeft, &cursor, &outLeft);
    const size_t taken = n - inLeft;
    if (outLeft == 0 && taken > 0) {
      *unit = static_cast<uint32_t>(out[0] | (out[1] << 8));
      return static_cast<int>(taken);
    }
    if (result == static_cast<size_t>(-1) && errno == EINVAL) return 0;
    return -1;
  }

  std::array<uint32_t, 256> single_;
  std::unique_ptr<uint32_t[]> pair_;
};

const DoubleByteTable& gbkTable() {
  static const DoubleByteTable table("GBK");
  return table;
}

const DoubleByteTable& big5Table() {
  static const DoubleByteTable table("BIG5");
  return table;
}

const DoubleByteTable& doubleByteTable(int32_t encoding) {
  return encoding == TxtEncodingBig5 ? big5Table() : gbkTable();
}

// Walks the first units of a line's bytes the way its decoder would, without
// decoding the whole line.
class UnitWalker {
 public:
  UnitWalker(int32_t encoding, const char* bytes, int n)
      : encoding_(encoding), bytes_(reinterpret_cast<const unsigned char*>(bytes)), n_(n) {
    if ((encoding_ == TxtEncodingUtf8 || encoding_ == TxtEncodingUtf8Bom) && n_ >= 3 &&
        bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF) {
      pos_ = 3;  // the UTF-8 decoder drops a leading byte order mark
    }
  }

  // Bytes read so far.
  int position() const { return pos_; }

  // The next unit; false at the end or where the decoder would stop.
  bool next(unsigned short* unit) {
    if (pos_ >= n_) return false;
    switch (encoding_) {
      case TxtEncodingUtf16LE:
      case TxtEncodingUtf16BE:
        if (pos_ + 1 >= n_) return false;
        *unit = encoding_ == TxtEncodingUtf16LE
                    ? static_cast<unsigned short>(bytes_[pos_] | bytes_[pos_ + 1] << 8)
                    : static_cast<unsigned short>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
        pos_ += 2;
        return true;
      case TxtEncodingUtf8:
      case TxtEncodingUtf8Bom: {
        // Zero-padded copy: the decoder reads a line as zero-terminated text.
        char lead[5] = {};
        for (int k = 0; k < 4 && pos_ + k < n_; ++k) lead[k] = static_cast<char>(bytes_[pos_ + k]);
        if (lead[0] == 0) return false;
        pos_ += decodeUtf8Char(unit, lead);
        return true;
      }
      case TxtEncodingGBK:
      case TxtEncodingBig5: {
        int used = 0;
        if (!doubleByteTable(encoding_).next(bytes_ + pos_, n_ - pos_, unit, &used)) return false;
        pos_ += used;
        return true;
      }
      default:
        return false;
    }
  }

 private:
  int32_t encoding_;
  const unsigned char* bytes_;
  int n_;
  int pos_ = 0;
};

// Reads a byte range of a stream in pieces with a few bytes of look-ahead.
class PieceCursor {
 public:
  PieceCursor(ZLInputStream& stream, int64_t count) : stream_(stream), remaining_(count) {}

  // Makes at least k bytes readable at at(0..k-1); answers how many are.
  int fill(int k) {
    if (len_ - pos_ >= k) return k;
    std::memmove(buffer_, buffer_ + pos_, static_cast<size_t>(len_ - pos_));
    len_ -= pos_;
    pos_ = 0;
    while (len_ < k && remaining_ > 0) {
      const int want = static_cast<int>(std::min<int64_t>(remaining_, sizeof(buffer_) - static_cast<size_t>(len_)));
      const int n = stream_.read(buffer_ + len_, want);
      if (n <= 0) {
        remaining_ = 0;
        break;
      }
      len_ += n;
      remaining_ -= n;
    }
    return std::min(k, len_);
  }
  unsigned char at(int k) const { return static_cast<unsigned char>(buffer_[pos_ + k]); }
  void skip(int k) { pos_ += k; }

 private:
  ZLInputStream& stream_;
  int64_t remaining_;
  char buffer_[TxtReaderCore::kBufferSize];
  int pos_ = 0;
  int len_ = 0;
};

bool isUtf16(int32_t encoding) {
  return encoding == TxtEncodingUtf16LE || encoding == TxtEncodingUtf16BE;
}

}  // namespace

int countLeadingBlanks(const unsigned short* units, int count) {
  int n = 0;
  while (n < count && isLeadingBlank(units[n])) ++n;
  return n;
}

int countTrailingBlanks(const unsigned short* units, int count) {
  int n = 0;
  while (n < count && isTrailingBlank(units[count - 1 - n])) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// TxtBookReader

TxtBookReader::TxtBookReader(const std::string& cssPath, int32_t encoding)
    : TxtReader(cssPath) {
  encoding_ = encoding;
  lineBytes_ = new DynamicArray<char>();
  lineText_ = new DynamicArray<unsigned short>();
}

TxtBookReader::~TxtBookReader() {
  delete lineBytes_;
  lineBytes_ = nullptr;
  delete lineText_;
  lineText_ = nullptr;
  delete converter_;
  converter_ = nullptr;
}

void TxtBookReader::beginText() {
  headingStyle_ = createStyle(".sectionHeading");
  bodyStyle_ = createStyle(".bodyContent");
  rootLabelStyle_ = createStyle(".bodyContent");
  // The map owns the styles and restyle() resolves them all again.
  for (auto& [key, style] : {std::pair<const char*, CssStyle*>{".sectionHeading", headingStyle_},
                             std::pair<const char*, CssStyle*>{".bodyContent", bodyStyle_}}) {
    CssStyle*& slot = styleMap_[key];
    delete slot;
    slot = style;
  }
  storeOwnStyle("txt.root#", rootLabelStyle_);
  auto* root = new BodyLabel(0, ".bodyContent", "", "");
  root->setStyle(rootLabelStyle_);
  labelStack_.push_back(root);
}

void TxtBookReader::endText() {
  if (!labelStack_.empty()) {
    labelStack_.back()->setEndIndex(static_cast<int32_t>(elements_.size()) - 1);
  }
}

int TxtBookReader::appendLineBytes(const char* bytes, int32_t count, int32_t endOffset) {
  if (lineBytes_ == nullptr || count < 1) {
    return 0;
  }
  lineEndOffset_ = endOffset;
  lineByteCount_ += count;
  const int32_t room = std::max(0, lineByteLimit() - lineBytes_->length);
  if (count > room) {
    lineCut_ = true;
  }
  appendGrowing(*lineBytes_, bytes, std::min(count, room));
  return 1;
}

void TxtBookReader::decodeBytes(const char* bytes, int32_t count, DynamicArray<unsigned short>& out) {
  if (bytes == nullptr || count <= 0) return;
  switch (encoding_) {
    case TxtEncodingGBK:
    case TxtEncodingBig5: {
      if (converter_ == nullptr) {
        converter_ = new CodeConverter(encoding_ == TxtEncodingGBK ? "GBK" : "BIG5", "UTF-16LE");
      }
      std::vector<unsigned char> converted(static_cast<size_t>(count) * 2);
      size_t produced = converted.size();
      // An invalid sequence ends the conversion; what came before it stays.
      converter_->convert(bytes, static_cast<size_t>(count), reinterpret_cast<char*>(converted.data()),
                          &produced);
      const int32_t units = static_cast<int32_t>(produced / 2);
      std::vector<unsigned short> decoded(static_cast<size_t>(units));
      for (int32_t i = 0; i < units; ++i) {
        decoded[static_cast<size_t>(i)] =
            static_cast<unsigned short>(converted[2 * i] | converted[2 * i + 1] << 8);
      }
      appendGrowing(out, decoded.data(), units);
      break;
    }
    case TxtEncodingUtf16LE:
    case TxtEncodingUtf16BE: {
      const int32_t units = count / 2;
      const auto* p = reinterpret_cast<const unsigned char*>(bytes);
      std::vector<unsigned short> decoded(static_cast<size_t>(units));
      for (int32_t i = 0; i < units; ++i) {
        decoded[static_cast<size_t>(i)] =
            encoding_ == TxtEncodingUtf16LE
                ? static_cast<unsigned short>(p[2 * i] | p[2 * i + 1] << 8)
                : static_cast<unsigned short>(p[2 * i] << 8 | p[2 * i + 1]);
      }
      appendGrowing(out, decoded.data(), units);
      break;
    }
    case TxtEncodingUtf8Bom:
    case TxtEncodingUtf8: {
      // What appendUtf8AsUtf16 does, in buffers kept from line to line: a
      // book of short lines would otherwise make three allocations a line.
      utf8Scratch_.assign(bytes, static_cast<size_t>(count));
      const int n = utf8Length(utf8Scratch_);
      if (n <= 0) break;
      unitScratch_.assign(static_cast<size_t>(n) + 1, 0);
      utf8ToUtf16(unitScratch_.data(), (n + 1) * 2, utf8Scratch_.c_str());
      appendGrowing(out, unitScratch_.data(), n);
      if (unitScratch_.capacity() > 64 * 1024) {  // a long line: its buffers go
        std::vector<unsigned short>().swap(unitScratch_);
        std::string().swap(utf8Scratch_);
      }
      break;
    }
    default:
      break;
  }
}

int TxtBookReader::endLine() {
  decodeBytes(lineBytes_->data, lineBytes_->length, *lineText_);
  const int n = lineText_->length;
  const int leading = countLeadingBlanks(lineText_->data, n);
  const int trailing = countTrailingBlanks(lineText_->data + leading, n - leading);
  addParagraph(leading, trailing);
  resetLine();
  return 1;
}

void TxtBookReader::resetLine() {
  lineByteCount_ = 0;
  lineCut_ = false;
  clearArray(*lineBytes_);
  clearArray(*lineText_);
}

void TxtBookReader::addParagraph(int32_t leading, int32_t trailing) {
  const int32_t n = lineText_->length;
  if (n - leading - trailing <= 0 || labelStack_.empty()) {
    return;
  }
  const auto first = static_cast<int32_t>(elements_.size());
  const bool title = isChapterTitle(*lineText_, leading + trailing) == 1;
  BaseLabel* paragraph = title ? static_cast<BaseLabel*>(new H2Label(first, ".sectionHeading", "", ""))
                               : static_cast<BaseLabel*>(new PLabel(first, ".bodyContent", "", ""));
  for (int32_t i = leading; i < n - trailing; ++i) {
    unsigned short unit = lineText_->data[i];
    if (unit == 0 || unit == 0x000A || unit == 0x000D) {
      unit = kHiddenUnit;
    }
    if (appendCharacter(unit, paragraph) == nullptr) {
      break;
    }
  }
  const auto last = static_cast<int32_t>(elements_.size()) - 1;
  if (last < first) {
    delete paragraph;  // the element list is full
    return;
  }
  BaseLabel* root = labelStack_.back();
  paragraph->setEndIndex(last);
  root->addChild(paragraph);
  paragraph->setChildIndex(root->childCount() - 1);
  paragraph->setParent(root);
  paragraph->setStyle(title ? headingStyle_ : bodyStyle_);
  auto* text = new TextLabel(first, last);
  paragraph->addChild(text);
  text->setParent(paragraph);
  text->setChildIndex(paragraph->childCount() - 1);
}

int TxtBookReader::isChapterTitle(const DynamicArray<unsigned short>& text, int32_t ignoredCount) {
  const int32_t n = text.length;
  if (n <= 0 || n - ignoredCount > kMaxTitleUnits) {
    return 0;
  }
  enum { kStart, kPreface, kNumber } state = kStart;
  for (int32_t i = 0; i < n; ++i) {
    const unsigned short c = text.data[i];
    switch (state) {
      case kStart:
        if (isTitleLeadIn(c)) continue;
        if (c == kQian) {
          state = kPreface;
        } else if (c == kDi) {
          state = kNumber;
        } else {
          return 0;
        }
        break;
      case kPreface:
        if (c == 0x0020 || c == 0x3000) continue;
        return c == kYan ? 1 : 0;
      case kNumber:
        if (isNumeralUnit(c)) continue;
        return isChapterKind(c) ? 1 : 0;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// TxtBookReaderForChapterList

TxtBookReaderForChapterList::TxtBookReaderForChapterList(int32_t encoding)
    : TxtBookReader(std::string(), encoding) {}

TxtBookReaderForChapterList::~TxtBookReaderForChapterList() = default;

bool TxtBookReaderForChapterList::firstEntryKnown() {
  if (chapters_.size() >= 2) return true;
  // Every line before the current one has been seen. A chapter of kPartSize
  // bytes or more is cut inside a window that ends kPartSize bytes (and a
  // few of look-ahead) after its start: once the lines read reach past it,
  // the first part is fixed whatever the rest of the file holds.
  const int64_t lineStart = static_cast<int64_t>(lineEndOffset_) - lineByteCount_;
  const int64_t from = chapters_.empty() ? 0 : chapters_.front()->startByte();
  if (lineStart > from + kPartSize + 2 * TxtReaderCore::kBufferSize) return true;
  if (chapters_.size() == 1 && chapters_.front()->startByte() > 0) {
    // Text before the first title is a chapter of its own, closed by it.
    if (textBeforeFirstTitle_ < 0) {
      textBeforeFirstTitle_ = prefixIsBlank(chapters_.front()->startByte()) ? 0 : 1;
    }
    return textBeforeFirstTitle_ == 1;
  }
  return false;
}

namespace {

// Most lines are told apart by their first significant unit: one that is
// neither a blank nor the start of a title makes an ordinary line, which
// needs no decoding. `whole`: the bytes are the whole line; else only its
// first piece, where a unit read up to the piece's end (it may be cut there
// and decode as another) settles nothing.
bool settledOrdinary(int32_t encoding, const char* bytes, int n, bool whole) {
  if (encoding == TxtEncodingUtf8 || encoding == TxtEncodingUtf8Bom || encoding == TxtEncodingGBK ||
      encoding == TxtEncodingBig5) {
    // In these a byte below 0x80 is a character of its own, and most lines
    // start with one after their spaces: no decoding for them.
    int i = 0;
    while (i < n && bytes[i] == ' ') ++i;
    const auto b = static_cast<unsigned char>(i < n ? bytes[i] : 0);
    if (b != 0 && b < 0x80) return !isTrailingBlank(b);
  }
  if (encoding == TxtEncodingUtf8 || encoding == TxtEncodingUtf8Bom) {
    // Chinese prose in UTF-8 mostly starts with ideographic spaces and an
    // ideograph, all of three bytes: read here as the walker below would,
    // without a decoding call a unit. A three-byte sequence led by E4..E9
    // is an ideograph from U+4000 to U+9FFF, never blank.
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    auto threeBytes = [&](int at, unsigned char a, unsigned char b, unsigned char c) {
      return at + 2 < n && u[at] == a && u[at + 1] == b && u[at + 2] == c;
    };
    int i = 0;
    for (;;) {
      if (i < n && u[i] == ' ') {
        ++i;
      } else if (threeBytes(i, 0xE3, 0x80, 0x80) || threeBytes(i, 0xEF, 0xBB, 0xBF)) {
        i += 3;  // U+3000, U+FEFF
      } else {
        break;
      }
    }
    if (i + 2 < n && u[i] >= 0xE4 && u[i] <= 0xE9 && (u[i + 1] & 0xC0) == 0x80 && (u[i + 2] & 0xC0) == 0x80 &&
        !threeBytes(i, 0xE7, 0xAC, 0xAC) && !threeBytes(i, 0xE5, 0x89, 0x8D)) {  // 第, 前
      return whole || i + 3 + 4 <= n;
    }
  }
  UnitWalker walker(encoding, bytes, n);
  unsigned short unit = 0;
  while (walker.next(&unit)) {
    if (isTitleLeadIn(unit)) continue;
    if (!whole && walker.position() + 4 > n) return false;
    return unit != 0 && unit != kDi && unit != kQian && !isTrailingBlank(unit);
  }
  return false;
}

// Lines that start like a title (第, 前) are mostly prose all the same, and
// long: the units after the start tell most of them apart without decoding
// the line. True when the line is surely no title, and not blank.
bool settledNoTitle(int32_t encoding, const char* bytes, int n) {
  UnitWalker walker(encoding, bytes, n);
  unsigned short unit = 0;
  do {
    if (!walker.next(&unit)) return false;
  } while (isTitleLeadIn(unit));
  const unsigned short start = unit;
  if (start != kDi && start != kQian) return false;
  do {
    if (!walker.next(&unit)) return false;
  } while (start == kDi ? isNumeralUnit(unit) : unit == 0x0020 || unit == 0x3000);
  return start == kDi ? !isChapterKind(unit) : unit != kYan;
}

}  // namespace

int TxtBookReaderForChapterList::appendLineBytes(const char* bytes, int32_t count, int32_t endOffset) {
  // An ordinary line is known from its first piece almost always: its bytes
  // are then not kept (the whole file passes through here).
  if (lineByteCount_ == 0 && count >= 1 && settledOrdinary(encoding_, bytes, count, false)) {
    ordinaryLine_ = true;
  }
  if (!ordinaryLine_) {
    return TxtBookReader::appendLineBytes(bytes, count, endOffset);
  }
  if (count < 1) {
    return 0;
  }
  lineEndOffset_ = endOffset;
  lineByteCount_ += count;
  return 1;
}

int TxtBookReaderForChapterList::endLine() {
  if (firstEntryOnly_ && firstEntryKnown()) {
    stoppedEarly_ = true;
    return 0;
  }
  if (stopAt_ >= 0) {
    pieceStopped_ = true;
    return 0;
  }
  if (ordinaryLine_) {
    settleState();
    ordinaryLine_ = false;
    lineByteCount_ = 0;
    return 1;
  }
  if (lineCut_) {
    // Far longer than a title with any sensible indentation.
    settleState();
    resetLine();
    return 1;
  }
  if (settledOrdinary(encoding_, lineBytes_->data, lineBytes_->length, true) ||
      settledNoTitle(encoding_, lineBytes_->data, lineBytes_->length)) {
    settleState();
    resetLine();
    return 1;
  }
  return TxtBookReader::endLine();
}

void TxtBookReaderForChapterList::settleState() {
  lastLineWasTitle_ = false;
  if (settledAt_ < 0) {
    settledAt_ = static_cast<int64_t>(lineEndOffset_) - lineByteCount_;
  }
}

void TxtBookReaderForChapterList::addParagraph(int32_t leading, int32_t trailing) {
  const int32_t n = lineText_->length;
  const int32_t len = n - leading - trailing;
  if (len <= 0) {
    return;
  }
  if (isChapterTitle(*lineText_, leading + trailing) != 1) {
    settleState();
    return;
  }
  if (lastLineWasTitle_) {
    lastLineWasTitle_ = false;
    return;
  }
  lastLineWasTitle_ = true;
  if (!piece_ && chapters_.size() >= kMaxChapters) {
    if (!chapterCapWarned_) {
      QV_LOG_WARN("txt", "more than %zu chapter titles in %s; later ones are ordinary lines",
                  kMaxChapters, sourcePath_.c_str());
      chapterCapWarned_ = true;
    }
    return;
  }
  // A title is shown in the table of contents: line ends and the 0 units a
  // decoder may leave are not part of it.
  int32_t titleLength = len;
  while (titleLength > 0) {
    const unsigned short c = lineText_->data[leading + titleLength - 1];
    if (c != 0 && c != 0x000A && c != 0x000D && !isTrailingBlank(c)) break;
    --titleLength;
  }
  const int32_t start = lineEndOffset_ - lineByteCount_;
  if (piece_) {
    titles_.push_back({start, static_cast<uint32_t>(titleUnits_.size()), titleLength});
    titleUnits_.insert(titleUnits_.end(), lineText_->data + leading,
                       lineText_->data + leading + titleLength);
    if (titles_.size() >= titleBudget_) stopAt_ = lineEndOffset_;
    return;
  }
  auto* chapter = new CChapter();
  chapter->setTitle(lineText_->data + leading, titleLength);
  chapter->setPath(sourcePath_);
  chapter->setStartByte(start);
  chapter->setEndByte(start);
  chapters_.push_back(chapter);
}

std::vector<qv_shared_ptr<CChapter>>& TxtBookReaderForChapterList::chapters() {
  if (finished_) {
    return chapters_;
  }
  finished_ = true;
  if (encoding_ == TxtEncodingUnreadable) {
    // The read refused the file (a picture, an archive...): it has no
    // chapters, not parts of bytes that are not text.
    chapters_.clear();
    partInfos_.clear();
    return chapters_;
  }
  std::vector<qv_shared_ptr<CChapter>> found;
  found.swap(chapters_);
  const int32_t size = fileSize(sourcePath_);
  // Titles past the end of the file as it is now (it shrank since the read)
  // would make ranges outside it.
  while (!found.empty() && found.back()->startByte() > size - 1) {
    found.pop_back();
  }
  const DynamicArray<unsigned short> untitled;
  std::vector<qv_shared_ptr<CChapter>> closed;
  if (found.empty()) {
    splitRange(0, size - 1, untitled, chapters_);
    partInfos_.clear();
    for (size_t i = 0; i < chapters_.size(); ++i) {
      partInfos_.push_back({static_cast<int32_t>(i + 1), static_cast<int32_t>(chapters_.size())});
    }
    return chapters_;
  }
  found.back()->setEndByte(size - 1);
  if (found.front()->startByte() > 0 && !prefixIsBlank(found.front()->startByte())) {
    auto* prefix = new CChapter();
    prefix->setStartByte(0);
    prefix->setEndByte(found.front()->startByte() - 1);
    prefix->setPath(sourcePath_);
    closed.push_back(prefix);
  }
  for (size_t i = 0; i < found.size(); ++i) {
    if (i + 1 < found.size()) {
      found[i]->setEndByte(found[i + 1]->startByte() - 1);
    }
    closed.push_back(found[i]);
  }
  partInfos_.clear();
  for (const qv_shared_ptr<CChapter>& chapter : closed) {
    if (firstEntryOnly_ && !chapters_.empty()) break;
    if (chapter->endByte() - chapter->startByte() >= kPartSize) {
      const size_t before = chapters_.size();
      splitRange(chapter->startByte(), chapter->endByte(), chapter->title(), chapters_);
      const auto parts = static_cast<int32_t>(chapters_.size() - before);
      for (int32_t p = 1; p <= parts; ++p) partInfos_.push_back({p, parts});
    } else {
      chapters_.push_back(chapter);
      partInfos_.push_back({1, 1});
    }
  }
  return chapters_;
}

namespace {

// Where the ranges of a file read in pieces start: the first at 0, each
// other one just after the first line feed at or past its even share of the
// file (a UTF-16 line feed: the unit at an even offset), so that every range
// starts a line, as reading the whole file would. A share with no line feed
// before the next share is left out: its range joins the one before.
std::vector<int32_t> pieceStarts(const std::string& path, int32_t encoding, int32_t size,
                                 int pieces) {
  std::vector<int32_t> starts{0};
  qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
  if (stream.isNull() || !stream->open()) return starts;
  const bool wide = isUtf16(encoding);
  std::vector<char> chunk(64 * 1024);
  for (int k = 1; k < pieces; ++k) {
    int64_t from = static_cast<int64_t>(size) * k / pieces;
    if (wide) from &= ~int64_t{1};
    from = std::max<int64_t>(from, starts.back());
    const int64_t until = static_cast<int64_t>(size) * (k + 1) / pieces;
    int64_t feed = -1;  // the offset of the line feed's last byte
    stream->seek(static_cast<int>(from), true);
    for (int64_t at = from; feed < 0 && at < until;) {
      const int want = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), size - at));
      const int got = want > 0 ? stream->read(chunk.data(), want) : 0;
      if (got <= 0) break;
      if (!wide) {
        const void* found = std::memchr(chunk.data(), '\n', static_cast<size_t>(got));
        if (found != nullptr) feed = at + (static_cast<const char*>(found) - chunk.data());
      } else {
        // `at` stays even: chunks hold whole units.
        const char high = encoding == TxtEncodingUtf16LE ? 1 : 0;
        for (int i = 0; i + 1 < got && feed < 0; i += 2) {
          if (chunk[static_cast<size_t>(i + high)] == 0 && chunk[static_cast<size_t>(i + 1 - high)] == '\n') {
            feed = at + i + 1;
          }
        }
      }
      at += got & ~1;
    }
    if (feed >= 0 && feed + 1 < size && feed + 1 > starts.back()) {
      starts.push_back(static_cast<int32_t>(feed + 1));
    }
  }
  stream->close();
  return starts;
}

}  // namespace

int32_t TxtBookReaderForChapterList::readPiece(const std::string& path, int32_t first, int32_t last,
                                               bool afterTitle, size_t budget) {
  piece_ = true;
  titleBudget_ = budget;
  lastLineWasTitle_ = afterTitle;
  wholeFile_ = true;  // no layout after the read
  const int32_t status = readRange(path, first, last, false);
  return status == -2 && pieceStopped_ ? -1 : status;
}

int32_t TxtBookReaderForChapterList::readFileInPieces(const std::string& path, int pieces,
                                                      int32_t minPieceBytes) {
  const int32_t size = fileSize(path);
  if (minPieceBytes > 0 && size > 0) {
    pieces = static_cast<int>(std::min<int64_t>(pieces, size / minPieceBytes));
  }
  if (pieces < 2 || encoding_ == TxtEncodingUnreadable || firstEntryOnly_) {
    return readFile(path, false, false);
  }
  const std::vector<int32_t> starts = pieceStarts(path, encoding_, size, pieces);
  const size_t count = starts.size();
  if (count < 2) {
    return readFile(path, false, false);
  }
  auto endOf = [&](size_t k) -> int64_t { return k + 1 < count ? starts[k + 1] : size; };
  // Each range keeps its share of the titles the list can hold (two more:
  // one that a range read again from the other state may lose, one that
  // tells the list is cut); a range with more is read on from there
  // afterwards, from the state its ranges before it leave, as far as the
  // list still takes titles. A book of that many titles is read mostly in
  // one piece, and the titles kept never pass the list's size by much.
  const size_t share = (kMaxChapters + 2) / count + 1;
  std::vector<std::unique_ptr<TxtBookReaderForChapterList>> readers;
  for (size_t k = 0; k < count; ++k) {
    readers.push_back(std::make_unique<TxtBookReaderForChapterList>(encoding_));
  }
  std::vector<int32_t> statuses(count, -1);
  {
    std::vector<std::thread> threads;
    auto read = [&](size_t k) {
      statuses[k] = readers[k]->readPiece(path, starts[k], static_cast<int32_t>(endOf(k) - 1), false, share);
    };
    for (size_t k = 1; k < count; ++k) {
      try {
        threads.emplace_back(read, k);
      } catch (const std::system_error&) {
        read(k);  // no thread to be had: read here
      }
    }
    read(0);
    for (std::thread& thread : threads) thread.join();
  }
  if (std::any_of(statuses.begin(), statuses.end(), [](int32_t status) { return status != -1; })) {
    // A range that could not be read (the file changed meanwhile, say) is
    // read again with the rest, the one way.
    return readFile(path, false, false);
  }

  sourcePath_ = path;
  wholeFile_ = true;
  countOnly_ = false;
  bool afterTitle = false;
  bool cut = false;
  // Titles of `from` at least `atLeast` and below `below` become chapters.
  auto take = [&](const TxtBookReaderForChapterList& from, int64_t atLeast, int64_t below) {
    for (const FoundTitle& title : from.titles_) {
      if (title.start < atLeast || title.start >= below) continue;
      if (chapters_.size() >= kMaxChapters) {
        cut = true;
        return;
      }
      auto* chapter = new CChapter();
      chapter->setTitle(from.titleUnits_.data() + title.unitsAt, title.length);
      chapter->setPath(path);
      chapter->setStartByte(title.start);
      chapter->setEndByte(title.start);
      chapters_.push_back(chapter);
    }
  };
  // Reads first..end-1 from the state left by what came before.
  auto readOn = [&](int64_t first, int64_t end, bool after, size_t budget,
                    TxtBookReaderForChapterList& reader) {
    return reader.readPiece(path, static_cast<int32_t>(first), static_cast<int32_t>(end - 1), after, budget) ==
           -1;
  };
  for (size_t k = 0; k < count && !cut; ++k) {
    const TxtBookReaderForChapterList& piece = *readers[k];
    const int64_t end = endOf(k);
    const int64_t reached = piece.stopAt_ < 0 ? end : std::min(piece.stopAt_, end);
    const int64_t settled = piece.settledAt_ < 0 ? reached : piece.settledAt_;
    if (afterTitle && settled > starts[k]) {
      // The range was read as if the line before it were not a title: its
      // lines up to the first that settles the state are read again.
      TxtBookReaderForChapterList again(encoding_);
      if (!readOn(starts[k], settled, true, SIZE_MAX, again)) {
        chapters_.clear();
        return readFile(path, false, false);
      }
      take(again, 0, settled);
      take(piece, settled, reached);
      afterTitle = piece.settledAt_ < 0 ? again.lastLineWasTitle_ : piece.lastLineWasTitle_;
    } else {
      take(piece, 0, reached);
      afterTitle = piece.lastLineWasTitle_;
    }
    readers[k].reset();  // its titles are chapters now
    if (!cut && reached < end) {
      TxtBookReaderForChapterList rest(encoding_);
      if (!readOn(reached, end, afterTitle, kMaxChapters + 1 - chapters_.size(), rest)) {
        chapters_.clear();
        return readFile(path, false, false);
      }
      take(rest, 0, INT64_MAX);
      afterTitle = rest.lastLineWasTitle_;
    }
  }
  lastLineWasTitle_ = afterTitle;
  if (cut) {
    QV_LOG_WARN("txt", "more than %zu chapter titles in %s; later ones are ordinary lines", kMaxChapters,
                path.c_str());
    chapterCapWarned_ = true;
  }
  return -1;
}

bool TxtBookReaderForChapterList::prefixIsBlank(int32_t count) {
  if (count <= 0) return true;
  qv_shared_ptr<ZLInputStream> stream = ZLFile(sourcePath_).openInputStream();
  if (stream.isNull() || !stream->open()) return true;
  PieceCursor cursor(*stream, count);
  bool blank = true;
  for (;;) {
    const int available = cursor.fill(3);
    if (available == 0) break;
    const unsigned char b = cursor.at(0);
    int step = 0;
    if (isUtf16(encoding_)) {
      if (available < 2) break;  // half a unit at the end of the prefix
      const unsigned short unit = encoding_ == TxtEncodingUtf16LE
                                      ? static_cast<unsigned short>(b | cursor.at(1) << 8)
                                      : static_cast<unsigned short>(b << 8 | cursor.at(1));
      if (unit == 0x000A || unit == 0x000D || unit == 0x0020 || unit == 0x3000 || unit == 0xFEFF) step = 2;
    } else if (b == 0x0A || b == 0x0D || b == 0x20) {
      step = 1;
    } else if (encoding_ == TxtEncodingGBK) {
      if (available >= 2 && b == 0xA1 && cursor.at(1) == 0xA1) step = 2;  // U+3000
    } else if (encoding_ == TxtEncodingBig5) {
      if (available >= 2 && b == 0xA1 && cursor.at(1) == 0x40) step = 2;  // U+3000
    } else if (encoding_ == TxtEncodingUtf8 || encoding_ == TxtEncodingUtf8Bom) {
      if (available >= 3 && ((b == 0xE3 && cursor.at(1) == 0x80 && cursor.at(2) == 0x80) ||
                             (b == 0xEF && cursor.at(1) == 0xBB && cursor.at(2) == 0xBF))) {
        step = 3;  // U+3000, U+FEFF
      }
    }
    if (step == 0) {
      blank = false;
      break;
    }
    cursor.skip(step);
  }
  stream->close();
  return blank;
}

namespace {

// The largest character boundary at or before `target` in a GBK or Big5 file,
// walking lead and trail bytes from `from`, a known boundary.
int64_t doubleByteBoundary(ZLInputStream& stream, int64_t from, int64_t target) {
  stream.seek(static_cast<int>(from), true);
  PieceCursor cursor(stream, target + 1 - from);
  int64_t pos = from;
  while (pos < target) {
    if (cursor.fill(1) == 0) break;
    const int step = cursor.at(0) >= 0x81 && cursor.at(0) <= 0xFE ? 2 : 1;
    if (pos + step > target) break;
    if (step == 2 && cursor.fill(2) < 2) break;
    cursor.skip(step);
    pos += step;
  }
  return pos;
}

}  // namespace

void TxtBookReaderForChapterList::splitRange(int32_t first, int32_t last,
                                             const DynamicArray<unsigned short>& title,
                                             std::vector<qv_shared_ptr<CChapter>>& out) {
  qv_shared_ptr<ZLInputStream> stream = ZLFile(sourcePath_).openInputStream();
  if (stream.isNull() || !stream->open()) return;
  const int64_t size = stream->size();
  const int64_t end = std::min<int64_t>(last, size - 1);
  const int64_t begin = std::max<int32_t>(first, 0);
  if (size < 1 || begin > end) {
    stream->close();
    return;
  }
  auto addPart = [&](int64_t from, int64_t to) {
    auto* part = new CChapter();
    part->setStartByte(static_cast<int32_t>(from));
    part->setEndByte(static_cast<int32_t>(to));
    part->setTitle(title.data, title.length);
    part->setPath(sourcePath_);
    out.push_back(part);
  };

  constexpr int64_t kWindowStart = kPartSize - TxtReaderCore::kBufferSize + 1;  // 100,353
  constexpr int kLookAhead = 4;
  int64_t start = begin;  // first byte of the next part
  int64_t p = begin;      // the window is p + 100,353 .. p + 102,400
  // Every pass but the last moves p on by at least 100,000 bytes.
  while (true) {
    if (end + 1 - p <= kPartSize) {
      if (start <= end) addPart(start, end);
      break;
    }
    const int64_t windowStart = p + kWindowStart;
    unsigned char window[TxtReaderCore::kBufferSize + kLookAhead] = {};
    stream->seek(static_cast<int>(windowStart), true);
    const int want = static_cast<int>(std::min<int64_t>(TxtReaderCore::kBufferSize + kLookAhead,
                                                        end + 1 - windowStart));
    const int got = std::max(0, stream->read(reinterpret_cast<char*>(window), want));
    const int n = std::min(got, TxtReaderCore::kBufferSize);
    int64_t cut = -1;  // inclusive end of the part, as a file offset

    if (isUtf16(encoding_)) {
      auto unitAt = [&](int i) {
        return encoding_ == TxtEncodingUtf16LE ? static_cast<unsigned short>(window[i] | window[i + 1] << 8)
                                               : static_cast<unsigned short>(window[i] << 8 | window[i + 1]);
      };
      // Units start at even file offsets.
      const int firstUnit = static_cast<int>(windowStart & 1);
      int lastUnit = n - 2;
      if (((windowStart + lastUnit) & 1) != 0) --lastUnit;
      for (int i = lastUnit; i >= firstUnit && cut < 0; i -= 2) {
        const unsigned short u = unitAt(i);
        if (u == 0x000A || u == 0x000D) cut = windowStart + i + 1;
      }
      for (int i = lastUnit; i >= firstUnit && cut < 0; i -= 2) {
        const unsigned short u = unitAt(i);
        if (u == 0x3002 || u == 0x3000 || u == 0x002C || u == 0x002E || u == 0x0020) {
          cut = windowStart + i + 1;
        }
      }
      if (cut < 0) {
        cut = std::min<int64_t>(p + kPartSize + 1, end);
        if ((cut & 1) == 0) --cut;  // a unit ends at an odd offset
        // Keep a surrogate pair together.
        const int next = static_cast<int>(cut + 1 - windowStart);
        if (next >= 0 && next + 1 < got && unitAt(next) >= 0xDC00 && unitAt(next) <= 0xDFFF) cut -= 2;
      }
    } else {
      for (int i = n - 1; i >= 0 && cut < 0; --i) {
        if (i + 3 < n && ((window[i] == 0x00 && window[i + 1] == 0x0D && window[i + 2] == 0x00 &&
                           window[i + 3] == 0x0A) ||
                          (window[i] == 0x0D && window[i + 1] == 0x00 && window[i + 2] == 0x0A &&
                           window[i + 3] == 0x00))) {
          cut = windowStart + i + 3;
        } else if (i + 1 < n && window[i] == 0x0D && window[i + 1] == 0x0A) {
          cut = windowStart + i + 1;
        } else if (window[i] == 0x0A || window[i] == 0x0D) {
          cut = windowStart + i;
        }
      }
      for (int k = n - 1; k >= 1 && cut < 0; --k) {
        const unsigned char b = window[k - 1];
        const unsigned char c = window[k];
        const bool unitPunctuation =
            (b == 0x30 && c == 0x02) || (b == 0x02 && c == 0x30) || (b == 0x30 && c == 0x00) ||
            (b == 0x00 && c == 0x30) || (b == 0x2C && c == 0x00) || (b == 0x00 && c == 0x2C) ||
            (b == 0x2E && c == 0x00) || (b == 0x00 && c == 0x2E) || (b == 0x20 && c == 0x00) ||
            (b == 0x00 && c == 0x20);
        if (unitPunctuation) {
          cut = windowStart + k;
        } else if (b == 0x20 || b == 0x2C || b == 0x2E) {
          cut = windowStart + k - 1;
        }
      }
      if (cut < 0) {
        cut = std::min<int64_t>(p + kPartSize + 1, end);
        if (cut < end) {
          // The next part must start on a character, not inside one.
          if (encoding_ == TxtEncodingUtf8 || encoding_ == TxtEncodingUtf8Bom) {
            for (int back = 0; back < 3; ++back) {
              const int next = static_cast<int>(cut + 1 - windowStart);
              if (next < 0 || next >= got || (window[next] & 0xC0) != 0x80) break;
              --cut;
            }
          } else if (encoding_ == TxtEncodingGBK || encoding_ == TxtEncodingBig5) {
            // A byte below 0x40 is never part of a two-byte character, so the
            // boundary after the last one is certain; without one, walk from
            // the part's own start.
            int64_t from = start;
            for (int i = static_cast<int>(cut - windowStart); i >= 0; --i) {
              if (i < got && window[i] < 0x40) {
                from = windowStart + i + 1;
                break;
              }
            }
            cut = doubleByteBoundary(*stream, from, cut + 1) - 1;
          }
        }
      }
    }
    cut = std::min(cut, end);
    if (cut < start) cut = std::min(end, p + kPartSize);  // never a part without bytes
    addPart(start, cut);
    // A read for the first entry alone needs no part past it: cutting the
    // rest of a big file would read a window every 100 KB of it.
    if (cut >= end || firstEntryOnly_) break;
    start = cut + 1;
    p = cut;
  }
  stream->close();
}
