// BookReader: the reader of one XHTML content file of an EPUB book.
//
// It runs an XHTMLReader over the file and, called back by the tag actions,
// builds the label tree (one label per known element, one text label per
// run), the element list (one element per UTF-16 unit and per picture), the
// link list (every `a` element, which also serves as the list of named
// anchors) and a computed style per element label. Styles come from the
// reader's style sheet extended by the file's own `style` elements, looked
// up by the selector key strings of a label and its ancestors; labels with
// the same tags, classes and ancestry share one style, while a `style`
// attribute or a drop capital gets a style of its own. After a read it lays
// the content out.
//
// A file of more than kPartElements elements is read in parts: each read of
// the file holds the elements of one part (those before it are counted and
// not held, see BaseReader::setPart), the labels that reach into it (cut to
// it) and its pages. A part ends its last page, and the next begins on a
// new one. The pages are counted in one pass over the file: when a part is
// full it is laid out, its pages kept as page ranges and its content
// dropped, and the read goes on into the next part with the labels still
// open (copies of them, starting with it), so that counting costs the
// file's length however many parts it has. The reader then holds no part
// until showPage() reads and lays out the part of a page asked for (a read
// that skips the parts before it). Both reads end and begin a part at the
// same element with the same labels, so they make the same pages. Element
// indexes are those of the whole file, whatever part is held, and a file
// within one part reads exactly as it always did.
//
// A file larger than the XML reader takes (XMLReader::kMaxDocumentBytes)
// reads as one paragraph that tells the reader so.
//
// Robustness: the tree is at most kMaxLabelDepth labels deep (deeper known
// elements are transparent, their text joins the innermost label), so no
// walk over it can exhaust the stack; a file that ends before its labels
// are closed (cut off, or broken XML) has them closed and styled at the end.
#pragma once

#include <string>
#include <vector>

#include "engine/formats/reader.h"

class XHTMLReader;

class BookReader : public BaseReader {
 public:
  static constexpr size_t kMaxLabelDepth = 200;

  explicit BookReader(const std::string& cssPath);
  ~BookReader() override;

  // Reads the file and lays it out; returns the XML reader's status (-1 on
  // success, -4 when the file cannot be opened), without layout on failure.
  int32_t readFile(const std::string& path, bool elementsOnly, bool countOnly) override;
  virtual XHTMLReader* createXmlReader(bool elementsOnly);
  // What readLeading made of the file.
  enum class LeadingRead {
    kNone,     // nothing usable: the file is to be read whole (readFile)
    kWhole,    // the file held no more: read and laid out as readFile does
    kLeading,  // pages 0..lastPage, the whole file's own, and no more
    kCancelled,  // a cancel stopped the layout: the reader needs one
  };
  // Reads no more than the file's first `elements` elements (fewer than a
  // part) and lays out pages 0..lastPage for drawing: the first pages of a
  // long file, without reading and counting the rest. A reader left
  // kLeading draws those pages and is good for nothing else.
  LeadingRead readLeading(const std::string& path, size_t elements, int32_t lastPage);
  // A file read in parts lays every part out again, holding the last.
  void restyle() override;
  bool showPage(int32_t page) override;
  bool drawsAfterCount() const override { return parted_; }
  const std::vector<Anchor>* partAnchors() const override { return parted_ ? &anchors_ : nullptr; }
  // How many parts the file was read in (1 for a file within one part).
  size_t partCount() const { return parted_ ? partFirstPages_.size() : 1; }

  // --- called by the tag actions ---
  void openLabel(const char* className, const char* elementId, const char* styleAttribute,
                 int kind);
  void closeLabel(int kind);
  void addTextLabel(int first, int last);
  // False when nothing was added (no label open).
  bool addImage(int width, int height, const char* path, const char* altText,
                const char* className, const char* elementId, const char* styleAttribute);
  void setLink(const char* elementId, const char* href);
  // Appends a character under `label`; null when the list (or the part
  // read) is full.
  TextElement* addCharacter(unsigned short unit, BaseLabel* label) {
    startingPart();
    return appendCharacter(unit, label);
  }
  // Keeps a picture's place in a read for indexes alone; false when the
  // list is full.
  bool addPicturePlace() { return appendPicture(nullptr); }
  // In the read that counts every part, when the part is full: counts its
  // pages and goes on with the next part. The XML reader has ended the
  // part's text (its last run's label, the spacing) first. False when the
  // count failed or was cancelled: the read is to stop.
  bool countPartAndGoOn();
  // Whether the next element would end the part of the read that counts
  // every part.
  bool endsCountedPart() const { return countingParts_ && partEndReached(); }
  using BaseReader::partFull;
  using BaseReader::skipsNextElement;
  // The innermost open label, or null.
  BaseLabel* innermostLabel() const { return labelStack_.empty() ? nullptr : labelStack_.back(); }

  // --- styles ---
  // Key strings of a label and its ancestors, the label's first.
  static std::vector<std::string> keyStrings(const BaseLabel& label);
  static std::string keyString(const BaseLabel& label);
  static std::string joinKeyStrings(const std::vector<std::string>& keys);
  CssStyle* cachedStyle(const std::vector<std::string>& keys);
  CssStyle* computeStyle(const std::vector<std::string>& keys);
  CssStyle* inlineStyle(const std::string& text, const std::vector<std::string>& keys);

  XHTMLReader* xmlReader() const { return xmlReader_; }

 protected:
  // The elements a part holds (kPartElements; smaller in tests).
  virtual size_t partElements() const { return kPartElements; }

 private:
  // Closes every label left open, innermost first, the root last (it stays
  // on the stack); `warn`: a broken or cut-off file left them open, which
  // the log is told.
  void closeOpenLabels(bool warn);
  // Reads the whole file, counting the pages of every part as it fills
  // (when it has more than one). The XML reader's status.
  int32_t readCountingParts();
  // Lays out the part held for counting and keeps its pages as page ranges
  // after those of the parts before, and its named places.
  bool countHeldPart();
  // A new label like `open`, an open one, for the next part: starting at
  // `start`, without children or style.
  static BaseLabel* reopenedCopy(const BaseLabel& open, int32_t start);
  int32_t eventOffset() const;
  // Reads part `part` of the file (dropping what the reader held); the
  // XML reader's status, but for a file too large to read at all, which
  // reads as a notice that says so (-1).
  int32_t readPart(size_t part);
  // The same for the elements first..first+count-1.
  // `leadingBytes`: see XHTMLReader::setLeadingBytes (0, the whole file).
  int32_t readElements(size_t first, size_t count, size_t leadingBytes = 0);
  // Forgets the file read before, its parts and pages, for a read of `path`.
  void startRead(const std::string& path, bool elementsOnly);
  // Makes the content one paragraph of `text` (UTF-8).
  void showNotice(const std::string& text);
  // The labels open when the part's first element comes start with it.
  void startingPart() {
    if (elements_.size() == partFirst() && partFirst() > 0) cutOpenLabelsToPart();
  }
  void cutOpenLabelsToPart();
  // Replaces pages first..end-1 by pages of their element ranges alone.
  void stubPages(size_t first, size_t end);

  std::string path_;
  bool elementsOnly_ = false;
  bool parted_ = false;
  size_t heldPart_ = 0;
  std::vector<size_t> partFirstPages_;  // the first page of each part
  std::vector<Anchor> anchors_;         // of the whole file, when parted
  // While counting every part: the pages and the ids of those counted.
  bool countingParts_ = false;
  bool countFailed_ = false;
  std::vector<BasePage*> countedPages_;
  std::vector<Anchor> countedIds_;

  XHTMLReader* xmlReader_ = nullptr;
  // Bytes of the file a leading read unpacks at first, for each element it
  // asks: room for markup-heavy text (a short paragraph and its tags a
  // character), and still a small part of a long file.
  static constexpr size_t kLeadingBytesPerElement = 16;
  // Known elements opened beyond kMaxLabelDepth, whose ends close nothing.
  size_t suppressedDepth_ = 0;
  // Whether the last openLabel made a label (setLink then names it).
  bool lastOpenMadeLabel_ = false;
};
