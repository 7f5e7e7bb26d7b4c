// XHTMLReader: the XML reader specialised for a book's XHTML content files.
//
// It gathers the character data between tags, and at every tag it knows
// (21 element names and the "label_text" pseudo tag) it cuts the gathered
// run into one element per UTF-16 unit and hands the tag to its action,
// which tells the book reader to open or close a label, record a link or a
// picture, or collect a `style` element. Every other element is transparent:
// its text flows on in the surrounding run and it makes no label, so
// em, b, br or font neither end a run nor break a line.
//
// White space: each unit of a run is an element except LF and CR. Tabs,
// LF and CR at both ends of a run are dropped, and so are spaces (U+0020,
// U+3000), except at the end when the known tag that cuts the run is a
// `span`, and at the start when the last tag met before the cut, known or
// transparent, is one (an `em` in the run's middle thus drops the blank
// after a `</span>` that began it). Element indexes are
// stored (reading positions, bookmarks, notes) and exchanged with other
// devices, so this counting never changes; how the blanks show is decided
// after the read and kept in each element's spacing (see elements.h): the
// second and further blanks of a stretch take no room, a line break of the
// source between words, or a blank dropped at a tag, leaves the width of one
// space after the element before it, and between Chinese characters a line
// break leaves nothing.

// One reader reads one file at a time on one thread; the book reader keeps
// the reader of its last read to ask it for byte offsets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/base/xml_reader.h"
#include "engine/formats/book_reader.h"

class BookReader;
class XHTMLReader;

class XHTMLTagAction {
 public:
  virtual ~XHTMLTagAction();
  virtual void atStart(XHTMLReader& reader, const char** attributes) = 0;
  virtual void atEnd(XHTMLReader& reader) = 0;
};

// Opens and closes a label of one kind (p, body, h1-h6, ul, ol, li, div,
// span, table, tr, th, td).
class XHTMLTagParagraphWithControlAction : public XHTMLTagAction {
 public:
  explicit XHTMLTagParagraphWithControlAction(int labelKind) : labelKind(labelKind) {}
  void atStart(XHTMLReader& reader, const char** attributes) override;
  void atEnd(XHTMLReader& reader) override;

  int labelKind;
};

// Follows `head`, inside which `style` elements are collected.
class XHTMLTagHeadAction : public XHTMLTagAction {
 public:
  void atStart(XHTMLReader& reader, const char** attributes) override;
  void atEnd(XHTMLReader& reader) override;
};

// Collects the text of a `style` element in `head` into the style sheet.
class XHTMLTagStyleAction : public XHTMLTagAction {
 public:
  void atStart(XHTMLReader& reader, const char** attributes) override;
  void atEnd(XHTMLReader& reader) override;
};

// An `a` element: a label of kind 12 with its name and link.
class XHTMLTagHyperlinkAction : public XHTMLTagAction {
 public:
  void atStart(XHTMLReader& reader, const char** attributes) override;
  void atEnd(XHTMLReader& reader) override;
};

// An `img` element: a picture element with its label.
class XHTMLTagImageAction : public XHTMLTagAction {
 public:
  void atStart(XHTMLReader& reader, const char** attributes) override;
  void atEnd(XHTMLReader& reader) override;

 private:
  // Whether each open img start made a label its end must close.
  std::vector<bool> opened_;
};

// The "label_text" pseudo tag: the pending run becomes a text label.
class XHTMLTagTextAction : public XHTMLTagAction {
 public:
  void atStart(XHTMLReader& reader, const char** attributes) override;
  void atEnd(XHTMLReader& reader) override;
};

class XHTMLReader : public XMLReader {
 public:
  // A picture that declares a size larger than this is taken at this size.
  static constexpr int kMaxDeclaredPictureSize = 100000;

  XHTMLReader(BookReader* bookReader, bool elementsOnly);
  ~XHTMLReader() override;

  // Reads one content file (a ZLFile path): -1 when the document was read
  // (also when it is malformed: the XML reader reads on past the faults it
  // can mend, and what came before one it cannot stands), -4 when the file
  // cannot be opened. A text run still open when the document ends (a file
  // cut off inside its body) is flushed like one ended by a tag.
  int readContentFile(const std::string& path);
  // Makes readContentFile unpack no more than the file's first `bytes` at
  // first, for a read that stops early (see XMLReader::readXmlLeading); 0,
  // the default, reads the whole file.
  void setLeadingBytes(size_t bytes) { leadingBytes_ = bytes; }
  // False after a read of the first bytes alone that does not stand for a
  // whole one: what it gave must be read again from the whole file.
  bool leadingStoodForWhole() const { return leadingStoodForWhole_; }

  void fillTagTable();
  void clearTagTable();
  XHTMLTagAction* findAction(const std::string& tag) const;

  // The path of `src` (an img attribute) for the file being read: resolved
  // against the file's folder and kept inside its book; the name is tried as
  // UTF-8 first and, when no such file exists, in GBK (older books name
  // their pictures in the local code page). Empty when it would leave the
  // book or is empty.
  std::string picturePath(const char* src) const;

  BookReader* bookReader() const { return bookReader_; }
  const std::string& filePath() const { return filePath_; }
  bool inBody() const { return inBody_; }
  int pendingStart() const { return pendingStart_; }
  int pendingEnd() const { return pendingEnd_; }
  bool elementsOnly() const { return elementsOnly_; }
  int styleState() const { return styleState_; }
  void setStyleState(int state) { styleState_ = state; }
  // Text of the `style` elements of this document not yet parsed; taking it
  // empties it.
  std::string takeStyleText();
  // Before an element is added: in the read that counts every part, a full
  // part gets the end of its text (the last run's label, the spacing) and
  // is counted, and the read goes on with the next. False when the read
  // stops instead (the count failed or was cancelled).
  bool makeRoomForElement() {
    return !bookReader_->endsCountedPart() || endPartAndGoOn();
  }

 protected:
  void onStartTag(const char* tag, const char** attributes) override;
  void onEndTag(const char* tag) override;
  void onCharacterData(const char* text, int length) override;
  // A stray control character or '<' must not cost the rest of a chapter.
  bool readsPastErrors() const override { return true; }

 private:
  void handleTag(const char* tag, const char** attributes, bool isStart);
  // Steps shared by every known tag: flush, then give the run a text label.
  void closeRun();
  // The kept part [*first, *end) of a run: leading and trailing line breaks
  // and tabs go, and spaces too as the tags around decided. `br` marks make
  // no element and never stop the trimming.
  void trimText(const DynamicArray<unsigned short>& text, int32_t* first, int32_t* end) const;
  // Cuts the buffered run into elements (labelled by the innermost open
  // label unless elements-only), noting the white space around each one.
  // Empties the buffer.
  void flushText();
  // Notes the white space gathered so far as coming before every element
  // added since the last note.
  void noteNewElements();
  // Decides how the white space of the whole document shows (the elements'
  // spacing and the lines that `br` starts).
  void applySpacing();
  bool endPartAndGoOn();
  uint8_t gapAt(size_t index) const { return gaps_[index - gapsFirst_]; }

  std::map<std::string, std::unique_ptr<XHTMLTagAction>> actions_;
  BookReader* bookReader_;
  std::string textBuffer_;
  std::string filePath_;
  size_t leadingBytes_ = 0;
  bool leadingStoodForWhole_ = true;
  bool inBody_ = false;
  int pendingStart_ = 0;
  int pendingEnd_ = 0;
  bool elementsOnly_;
  int styleState_ = 0;
  std::string styleText_;
  bool trimLeadingSpaces_ = true;
  bool trimTrailingSpaces_ = false;
  // Per element: what lay between it and the element before (kGap* bits in
  // the source file), and what has gathered since the last element.
  // Only those from the part held on are kept: gaps_[0] is the element
  // gapsFirst_'s.
  std::vector<uint8_t> gaps_;
  size_t gapsFirst_ = 0;
  uint8_t pendingGap_ = 0;
};
