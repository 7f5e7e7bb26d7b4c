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
// new one. Every part is laid out once to count its pages, which stay as
// page ranges; the reader then holds no part until showPage() reads and
// lays out the part of a page asked for. Element indexes are those of
// the whole file, whatever part is held, and a file within one part reads
// exactly as it always did.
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

 private:
  // Closes every label a broken or cut-off file left open, innermost first,
  // the root last (it stays on the stack).
  void closeOpenLabels();
  int32_t eventOffset() const;
  // Reads part `part` of the file (dropping what the reader held); the
  // XML reader's status, but for a file too large to read at all, which
  // reads as a notice that says so (-1).
  int32_t readPart(size_t part);
  // Makes the content one paragraph of `text` (UTF-8).
  void showNotice(const std::string& text);
  // Counts the pages of every part from the one read last (part 0) on,
  // each on pages of its own, and holds none. False when a read or layout
  // failed or was cancelled (no pages are left then).
  bool layoutParts();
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

  XHTMLReader* xmlReader_ = nullptr;
  // Known elements opened beyond kMaxLabelDepth, whose ends close nothing.
  size_t suppressedDepth_ = 0;
  // Whether the last openLabel made a label (setLink then names it).
  bool lastOpenMadeLabel_ = false;
};
