// TXT reading, upper layer: the chapter reader and the chapter finder.
//
// TxtBookReader reads one chapter (a byte range) of a TXT book into the
// document model: a BodyLabel root with class ".bodyContent", one paragraph
// per non-blank line (an H2Label ".sectionHeading" for a line that looks like
// a chapter title, a PLabel ".bodyContent" otherwise) holding one text
// label, and one text element per UTF-16 unit between the line's leading and
// trailing blanks.
//
// Element indexes are what stored bookmarks point at, so the number of
// elements a line makes never depends on what its units are. The decoders
// can leave units that must not be drawn inside a paragraph (a NUL, or the CR
// and LF of a first line that starts with a UTF-8 byte order mark, which the
// UTF-8 decoder follows with a 0 unit); such a unit becomes a zero-width space
// (kHiddenUnit) in place: the paragraph keeps its length and nothing shows.
//
// TxtBookReaderForChapterList reads a whole file once and finds its chapters:
// a title line (第 + numerals + 章/节/部/集/卷/回, or 前言) starts a chapter
// unless the line before it was a title too; the chapters are then closed up
// to cover the file, with an untitled first chapter for text before the first
// title, and every chapter of kPartSize bytes or more (or a file without
// titles) is cut into parts of about kPartSize bytes at a line end, else at
// punctuation, else at a character boundary. Parts never overlap, never split
// a character (GBK, Big5, UTF-8 or a UTF-16 unit or surrogate pair) and
// never reach past their chapter. It holds one line at a time, so its memory
// does not grow with the file. A big file can be read in pieces on several
// threads at once (readFileInPieces), with the same chapters found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/formats/txt_reader.h"

class CodeConverter;
class CssStyle;

// Blank units, for trimming lines (U+0009, U+0020, U+2000, U+3000, U+FEFF,
// U+FFEF; trailing ones also U+000A and U+000D).
int countLeadingBlanks(const unsigned short* units, int count);
int countTrailingBlanks(const unsigned short* units, int count);

class TxtBookReader : public TxtReader {
 public:
  // A title has at most this many units besides its surrounding blanks.
  static constexpr int32_t kMaxTitleUnits = 30;
  // Stands in for a NUL, CR or LF unit that would otherwise be an element.
  static constexpr unsigned short kHiddenUnit = 0x200B;
  // Bytes of one line kept for decoding; a longer line is cut there (its
  // elements would pass the reader's element limit anyway).
  static constexpr int32_t kMaxLineBytes = 8 * 1024 * 1024;

  TxtBookReader(const std::string& cssPath, int32_t encoding);
  ~TxtBookReader() override;

  void beginText() override;
  void endText() override;
  int appendLineBytes(const char* bytes, int32_t count, int32_t endOffset) override;
  int endLine() override;

  // Builds the paragraph of the current line from its blank counts.
  virtual void addParagraph(int32_t leading, int32_t trailing);

  // 1 when the text starts like a chapter title, else 0. `ignoredCount` is
  // the number of blank units around it, which do not count towards the
  // 30-unit limit.
  static int isChapterTitle(const DynamicArray<unsigned short>& text, int32_t ignoredCount);

  // Appends the UTF-16 units of raw line bytes in this reader's encoding.
  void decodeBytes(const char* bytes, int32_t count, DynamicArray<unsigned short>& out);

  const DynamicArray<unsigned short>& lineText() const { return *lineText_; }
  int32_t lineEndOffset() const { return lineEndOffset_; }
  int32_t lineByteCount() const { return lineByteCount_; }

 protected:
  // Forgets the current line (buffers keep a small capacity).
  void resetLine();
  // Bytes kept per line by this reader.
  virtual int32_t lineByteLimit() const { return kMaxLineBytes; }

  DynamicArray<char>* lineBytes_ = nullptr;
  DynamicArray<unsigned short>* lineText_ = nullptr;
  int32_t lineEndOffset_ = 0;
  int32_t lineByteCount_ = 0;
  // The line was longer than lineByteLimit(); only its start is kept.
  bool lineCut_ = false;
  CssStyle* headingStyle_ = nullptr;   // owned by styleMap_
  CssStyle* bodyStyle_ = nullptr;      // owned by styleMap_
  CssStyle* rootLabelStyle_ = nullptr; // owned by styleMap_

 private:
  CodeConverter* converter_ = nullptr;  // GBK or Big5 to UTF-16LE; made on first use
  std::string utf8Scratch_;                // decodeBytes' buffers, kept between lines
  std::vector<unsigned short> unitScratch_;
};

class TxtBookReaderForChapterList : public TxtBookReader {
 public:
  // Parts are cut from chapters of this many bytes or more.
  static constexpr int32_t kPartSize = 102400;
  // Lines longer than this are never titles; only their start is kept.
  static constexpr int32_t kMaxListLineBytes = 64 * 1024;

  explicit TxtBookReaderForChapterList(int32_t encoding);
  ~TxtBookReaderForChapterList() override;

  void beginText() override {}
  void endText() override {}
  int appendLineBytes(const char* bytes, int32_t count, int32_t endOffset) override;
  int endLine() override;
  void addParagraph(int32_t leading, int32_t trailing) override;

  // The finished chapter list, closed up and cut into parts (computed on the
  // first call after a read).
  std::vector<qv_shared_ptr<CChapter>>& chapters() override;

  // For each entry of chapters(): its part number (1-based) and the number
  // of parts its chapter was cut into (1 for an uncut chapter).
  struct PartInfo {
    int32_t part = 1;
    int32_t parts = 1;
  };
  const std::vector<PartInfo>& partInfos() { chapters(); return partInfos_; }

  // Cuts first..last of the file into parts of about kPartSize bytes and
  // appends them, each with `title`. Nothing is added when the file cannot
  // be opened or is empty, or the range is empty.
  void splitRange(int32_t first, int32_t last, const DynamicArray<unsigned short>& title,
                  std::vector<qv_shared_ptr<CChapter>>& out);
  // Whether the first `count` bytes of the file hold only blanks (line ends,
  // spaces, ideographic spaces, byte order marks). Read in pieces, so any
  // count costs fixed memory; a file that cannot be opened counts as blank.
  bool prefixIsBlank(int32_t count);

  bool lastLineWasTitle() const { return lastLineWasTitle_; }

  // Reads the whole file as readFile(path, false, false) does and finds the
  // same chapters, in up to `pieces` byte ranges cut at line ends, each read
  // on a thread of its own (the first on the caller's) while the caller
  // waits. A file of less than two ranges of `minPieceBytes` is read in one.
  // Whether a title line starts a chapter hangs on the line before it, so a
  // range read from a state that turns out wrong (it starts right after a
  // title) has its lines up to its first ordinary line read again.
  int32_t readFileInPieces(const std::string& path, int pieces, int32_t minPieceBytes);
  // How a book's chapter list is read: in at most kReadPieces ranges of at
  // least kMinPieceBytes. A range costs a few milliseconds to read at that
  // size, against a thread's start measured in microseconds.
  static constexpr int kReadPieces = 4;
  static constexpr int32_t kMinPieceBytes = 4 << 20;

  // Set before the read: the read stops at the first line end after which
  // the first entry of chapters() can no longer change (a second title, the
  // text before a first title, or a part's cutting window read past), so
  // that the start of a big book is known without reading all of it. Only
  // chapters().front() is meaningful after such a read (it is the one entry
  // chapters() makes then).
  void stopOnceFirstEntryKnown() { firstEntryOnly_ = true; }
  // The read was stopped that way (its status is then -2).
  bool stoppedEarly() const { return stoppedEarly_; }

 protected:
  int32_t lineByteLimit() const override { return kMaxListLineBytes; }

 private:
  bool firstEntryKnown();
  // This reader reads one range of a file read in pieces: titles go to
  // titles_ (no chapter records, so a range full of titles costs little),
  // the state starts as `afterTitle`, and the read stops after the line that
  // makes `budget` titles (stopAt_ is then where the rest starts).
  int32_t readPiece(const std::string& path, int32_t first, int32_t last, bool afterTitle,
                    size_t budget);
  // The current line starts no chapter whatever the line before it was: the
  // state is settled from here on.
  void settleState();

  struct FoundTitle {
    int32_t start;
    uint32_t unitsAt;  // in titleUnits_
    int32_t length;
  };
  bool piece_ = false;
  size_t titleBudget_ = 0;
  bool pieceStopped_ = false;
  int64_t stopAt_ = -1;
  std::vector<FoundTitle> titles_;
  std::vector<unsigned short> titleUnits_;
  // The start of the first line read that settles the state, or -1.
  int64_t settledAt_ = -1;

  bool lastLineWasTitle_ = false;
  bool firstEntryOnly_ = false;
  // The current line was told ordinary by its first piece; its bytes are
  // not kept.
  bool ordinaryLine_ = false;
  bool stoppedEarly_ = false;
  int8_t textBeforeFirstTitle_ = -1;  // unknown; else 0 or 1
  bool finished_ = false;
  bool chapterCapWarned_ = false;
  std::vector<PartInfo> partInfos_;
};
