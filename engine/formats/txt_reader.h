// TXT reading, lower layers: encoding detection, the reader base TxtReader
// and the decoding cores that cut a byte range of a file into lines.
//
// A TXT book is read one chapter (a byte range) at a time. The core reads the
// range in 2,048-byte buffers and hands every line's raw bytes, line-end bytes
// included, to the reader's four line operations (beginText, appendLineBytes,
// endLine, endText); a line that crosses a buffer boundary arrives in pieces
// and is ended once. Lines end at LF, CR LF or a lone CR; a line end with
// nothing before it (an empty line) is not handed over. The subclasses decode
// each finished line to UTF-16 (txt_book_reader.h).
//
// UTF-16 files are read in whole two-byte units at even file offsets only: a
// range that starts at an odd offset is moved to the next unit, and an odd
// byte at its end is left out, so no unit is ever read half.
//
// Threads: a reader and its core are used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/qv_shared_ptr.h"
#include "engine/formats/reader.h"

class ZLFile;
class ZLInputStream;

// The TXT encoding codes, kept by the book cache for the book in use.
enum TxtEncoding : int32_t {
  TxtEncodingUnreadable = 0,  // cannot be opened, or not a text file: reads fail with -5
  TxtEncodingGBK = 1,         // the default for text that is not UTF-8
  TxtEncodingBig5 = 2,
  TxtEncodingUtf16LE = 3,  // starts with FF FE, or detected without a mark
  TxtEncodingUtf16BE = 4,  // starts with FE FF, or detected without a mark
  TxtEncodingUtf8Bom = 5,  // starts with EF BB BF
  TxtEncodingUtf8 = 6,
};

// "GBK", "Big5", "UTF-16LE", "UTF-16BE", "UTF-8 BOM", "UTF-8", or
// "unreadable" for 0 and any unknown code.
const char* txtEncodingName(int32_t code);

// Looks at the start of the file once and answers its TXT encoding code.
// A null path counts as empty. Reads at most a few bytes for the signature
// test and 10,240 bytes for the UTF-8 test. A file that starts with the
// signature of a picture, PDF or archive format is not text and answers 0,
// like a file that cannot be opened. UTF-16 without a byte-order mark is
// told by the zero bytes of its ASCII units (before the UTF-8 test, which
// Latin UTF-16 would pass) or, with no zero byte at all, by nearly every unit
// being a common Chinese character. Text that is none of these is GBK unless
// its bytes read as Big5 (a statistical test over the same sample decides).
int32_t detectTextEncoding(const char* path);

// Size of the file in bytes from its opened stream; -1 when it cannot be
// opened.
int32_t fileSize(const std::string& path);

class TxtReader;

// Cuts byte lines (GBK, Big5, UTF-8).
class TxtReaderCore {
 public:
  static constexpr int kBufferSize = 2048;

  // `reader` is not owned and outlives the core.
  explicit TxtReaderCore(TxtReader* reader) : reader_(reader) {}
  virtual ~TxtReaderCore();
  TxtReaderCore(const TxtReaderCore&) = delete;
  TxtReaderCore& operator=(const TxtReaderCore&) = delete;

  // Reads bytes first..last (inclusive) of the opened stream and hands the
  // lines over. -1 on success (also for an empty range or one beyond the
  // file); -2 as soon as a line operation answers anything but 1 (then
  // without endText).
  virtual int32_t readRange(ZLInputStream& stream, int32_t first, int32_t last);

  TxtReader* reader() const { return reader_; }

 protected:
  TxtReader* reader_;
};

class TxtReaderCoreAnsi : public TxtReaderCore {
 public:
  using TxtReaderCore::TxtReaderCore;
};

class TxtReaderCoreUtf8 : public TxtReaderCore {
 public:
  using TxtReaderCore::TxtReaderCore;
};

// Cuts lines of two-byte units; lengths and offsets stay in bytes.
class TxtReaderCoreUtf16 : public TxtReaderCore {
 public:
  using TxtReaderCore::TxtReaderCore;
  int32_t readRange(ZLInputStream& stream, int32_t first, int32_t last) override;
  // The unit's value when it is below 0x100, else 0.
  virtual char asciiOfUnit(const char* unit) const = 0;
};

class TxtReaderCoreUtf16LE : public TxtReaderCoreUtf16 {
 public:
  using TxtReaderCoreUtf16::TxtReaderCoreUtf16;
  char asciiOfUnit(const char* unit) const override { return unit[1] == 0 ? unit[0] : 0; }
};

class TxtReaderCoreUtf16BE : public TxtReaderCoreUtf16 {
 public:
  using TxtReaderCoreUtf16::TxtReaderCoreUtf16;
  char asciiOfUnit(const char* unit) const override { return unit[0] == 0 ? unit[1] : 0; }
};

// The reader base of TXT files. Subclasses set the encoding in their
// constructor and implement the line operations.
class TxtReader : public BaseReader {
 public:
  explicit TxtReader(const std::string& cssPath);
  ~TxtReader() override;

  // The whole file, without layout (used to find chapters).
  int32_t readFile(const std::string& path, bool elementsOnly, bool countOnly) override;
  // Bytes first..last (inclusive) of the file, then laid out with countOnly.
  int32_t readRange(const std::string& path, int32_t firstByte, int32_t lastByte,
                    bool countOnly) override;
  // The same from a stream the caller opened on `path` and keeps open
  // between chapters (it is left open): a book of many small chapters is
  // not opened again for each.
  int32_t readRange(ZLInputStream& stream, const std::string& path, int32_t firstByte,
                    int32_t lastByte, bool countOnly);
  // -5 for encoding 0 (nothing read, no layout); -4 when the stream cannot
  // be made or opened (no layout); otherwise the core's result, after the
  // layout unless the whole file is read.
  int32_t parseRange(const ZLFile& file, int32_t firstByte, int32_t lastByte);
  // The same over an open stream (left open); -4 never happens here.
  int32_t parseRange(ZLInputStream& stream, int32_t firstByte, int32_t lastByte);

  // --- line operations, called by the core only ---
  // Once before the first line of a read.
  virtual void beginText() = 0;
  // Once after the last line of a successful read.
  virtual void endText() = 0;
  // A piece of a line: its raw bytes and the file offset just after them.
  // 1 to go on; anything else stops the read with -2.
  virtual int appendLineBytes(const char* bytes, int32_t count, int32_t endOffset) = 0;
  // After the last piece of each non-empty line. 1 to go on.
  virtual int endLine() = 0;

  int32_t encoding() const { return encoding_; }
  bool countOnly() const { return countOnly_; }
  bool wholeFile() const { return wholeFile_; }
  const qv_shared_ptr<TxtReaderCore>& core() const { return core_; }

 protected:
  // A new core for encoding_; false for encoding 0.
  bool makeCore();
  // The read with the core made, then the layout unless the whole file is read.
  int32_t readWithCore(ZLInputStream& stream, int32_t firstByte, int32_t lastByte);

  qv_shared_ptr<TxtReaderCore> core_;
  int32_t encoding_ = TxtEncodingUnreadable;
  bool countOnly_ = false;
  bool wholeFile_ = false;
};
