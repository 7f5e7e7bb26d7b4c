// Reader and BaseReader: one content unit of a book (an XHTML file, a byte
// range of a TXT file, or a text held in memory) turned into the engine's
// document model and laid out into pages.
//
// The model: a tree of labels with computed styles (its root, a BodyLabel,
// is the first entry of labelStack() after a read), a flat element list (one
// element per UTF-16 unit or picture; an element's position is the element
// index labels, pages and selections use), the hyperlink labels, the chapters
// a TXT chapter-list reader found, and the pages. BaseReader owns all of it
// and the styles (styleMap); the parsed style sheet is shared with the book
// cache (when there is one) and lives as long as either holds it.
//
// Results are LayoutReKind codes: -1 success, -2 parse error, -4 file read
// error (also what a reader answers for a kind of read it does not do), -5
// file error.
//
// Threads. A reader is read and laid out by one thread at a time; only
// cancel() may come from another thread while layout() runs. `mutex_` guards
// exactly `currentLayout_` and `cancelPending_`: a cancel either reaches the
// running layout or suppresses the next one. Everything else is unguarded
// and relies on the callers' serialisation (book cache, kernels).
#pragma once

#include <pthread.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/base/qv_shared_ptr.h"
#include "engine/document/element_list.h"
#include "engine/formats/chapter.h"

class ALabel;
class BaseLabel;
class BasePage;
class CssParse;
class CssStyle;
class IReaderLayout;

class Reader {
 public:
  virtual ~Reader() = default;
  virtual int32_t readFile(const std::string& path, bool elementsOnly, bool countOnly) = 0;
  virtual int32_t readRange(const std::string& path, int32_t firstByte, int32_t lastByte,
                            bool countOnly) = 0;
  virtual void restyle() = 0;
  virtual void applyColors() = 0;
  virtual void cancel() = 0;
  virtual int32_t readText(const DynamicArray<unsigned short>& text) = 0;
  virtual int32_t pageCount() const = 0;
  virtual std::vector<ALabel*>& links() = 0;
  virtual ElementList& elements() = 0;
  virtual std::vector<BasePage*>& pages() = 0;
  virtual std::vector<qv_shared_ptr<CChapter>>& chapters() = 0;
  virtual std::map<std::string, CssStyle*>& styleMap() = 0;
  virtual bool invertsBookColors() const = 0;
  virtual int32_t pageBackgroundColor() const = 0;
  virtual int32_t pageTextColor() const = 0;
  virtual CssStyle* rootStyle() const = 0;
  // True until a layout of this reader has run to its end: after a read
  // whose layout was cancelled or suppressed by an early cancel the reader
  // holds no pages and must be laid out again (restyle()) before use, even
  // though its read succeeded.
  virtual bool needsLayout() const = 0;
  // Forgets a cancel that arrived after the layout it was meant for had
  // ended, so that it does not suppress the next layout of a kept reader.
  virtual void discardPendingCancel() {}
  // About how many bytes of memory the reader holds (its model, styles and
  // pages); what the book cache weighs readers by. 0 when it cannot tell.
  virtual size_t approximateBytes() const { return 0; }

  // A reader of a content too long to hold whole holds one part of it at a
  // time (see BookReader): every page is counted, but only the pages of the
  // part held can be drawn or hit-tested. Makes page `page` one of those;
  // false when that fails (the content cannot be read again, a cancel).
  // Readers that hold their content whole answer true.
  virtual bool showPage(int32_t /*page*/) { return true; }
  // True when a count-only read left the reader as a read for drawing would
  // have (one that lays out for drawing only the part of a page shown), so
  // that it need not be laid out again before it draws.
  virtual bool drawsAfterCount() const { return false; }
  // The named places of the whole content, for a reader that holds a part
  // of it: links first, then the ids of other elements, each in document
  // order. Null when links() and the label tree hold them all.
  struct Anchor {
    std::string name;
    int32_t first = 0;
    int32_t last = 0;
    bool link = false;  // a link's name is found even off every page
  };
  virtual const std::vector<Anchor>* partAnchors() const { return nullptr; }
};

class BaseReader : public Reader {
 public:
  // A reader that reads its content whole (a TXT part, a text in memory)
  // holds no more elements than this: a hostile input must not exhaust
  // memory one element per character; what lies past it is dropped with a
  // warning. The kernels' TXT parts and texts are far shorter. An XHTML
  // content file is read in parts of kPartElements instead (BookReader) and
  // never cut.
  static constexpr size_t kMaxElements = 2000000;
  // The elements a part of a long XHTML content file holds: 16 MB of them.
  // A multiple of ElementList::kChunkCells, so that the skipped elements
  // before a part take no memory.
  static constexpr size_t kPartElements = size_t{1} << 19;

  // Takes the style-sheet path; finds its parsed sheet in the book cache or
  // parses the file and offers it to the cache.
  explicit BaseReader(const std::string& cssPath);
  ~BaseReader() override;
  BaseReader(const BaseReader&) = delete;
  BaseReader& operator=(const BaseReader&) = delete;

  // The reads a reader does not implement answer -4 and change nothing.
  int32_t readFile(const std::string& path, bool elementsOnly, bool countOnly) override;
  int32_t readRange(const std::string& path, int32_t firstByte, int32_t lastByte,
                    bool countOnly) override;
  int32_t readText(const DynamicArray<unsigned short>& text) override;

  // Drops the pages and lays out again with the current page style.
  void restyle() override;
  // Takes the page style's colours again; pages stay.
  void applyColors() override;
  // Stops the running layout, or the next one when none runs. Any thread.
  void cancel() override;

  int32_t pageCount() const override { return static_cast<int32_t>(pages_.size()); }
  std::vector<ALabel*>& links() override { return links_; }
  ElementList& elements() override { return elements_; }
  std::vector<BasePage*>& pages() override { return pages_; }
  std::vector<qv_shared_ptr<CChapter>>& chapters() override { return chapters_; }
  std::map<std::string, CssStyle*>& styleMap() override { return styleMap_; }
  bool invertsBookColors() const override { return invertsBookColors_; }
  int32_t pageBackgroundColor() const override { return pageBackgroundColor_; }
  int32_t pageTextColor() const override { return pageTextColor_; }
  CssStyle* rootStyle() const override { return rootStyle_; }
  bool needsLayout() const override { return !laidOut_; }
  void discardPendingCancel() override;
  // Counted from the elements, labels, styles, pages and lines held, at
  // their object sizes plus allocator overhead; text and style contents are
  // not walked. Walks the label tree: call it once per layout, not per page.
  size_t approximateBytes() const override;

  // Lays the label tree out into pages with the engine's page style. Returns
  // true when the layout ran to its end (also for a reader without a styled
  // root, which gets no pages); false when a pending cancel suppressed it or
  // a cancel stopped it, in which case it leaves no new pages.
  bool layout(bool countOnly);
  // Lays out for drawing only as far as pages 0..lastPage need: true when
  // they came out whole (the layout of the whole content makes the same
  // ones from what the reader holds). The reader needs a layout after it.
  // *cancelled: a cancel stopped it.
  bool layoutLeadingPages(int32_t lastPage, bool* cancelled);
  void clearPages();
  // Deletes `label` and its whole subtree, children before parents. Iterative.
  static void deleteLabelTree(BaseLabel* label);
  // Colours 0xRRGGBB; a root background of -1 counts as white. Sets whether
  // the book's colours are drawn inverted: exactly when one of the page and
  // root backgrounds is light (luminance above 128) and the other is not.
  void updateColors(int32_t textColor, int32_t backgroundColor, int32_t rootBackground);
  // A new style for a selector of the reader's sheet, resolved against the
  // page style. The caller stores it in styleMap(), which then owns it.
  CssStyle* createStyle(const std::string& selector);
  // Stores a style that belongs to one label alone under `prefix` followed
  // by a number no other key of the map has; the map owns it. Returns the key.
  std::string storeOwnStyle(const std::string& prefix, CssStyle* style);

  // The labels open while reading, outermost first; after a read its first
  // entry is the root.
  const std::vector<BaseLabel*>& labelStack() const { return labelStack_; }
  BaseLabel* rootLabel() const { return labelStack_.empty() ? nullptr : labelStack_.front(); }
  const std::string& cssPath() const { return cssPath_; }
  // The reader's style sheet (borrowed; alive as long as the reader).
  CssParse* cssParse() const { return cssParse_; }
  const std::string& sourcePath() const { return sourcePath_; }
  // Appends the named places of what the reader holds to `out`: the links
  // in document order, then the ids of the other labels in document order.
  void collectAnchors(std::vector<Anchor>& out) const;

  // Line breaks the content asks for (`<br/>`): they add no element, the
  // element after one starts a new line. Marked before that element is
  // appended; a mark with nothing after it goes nowhere.
  void markLineBreakBeforeNext() { lineBreakPending_ = true; }
  // Whether the element at `index` starts a line of its own.
  bool startsNewLine(int32_t index) const;
  // Replaces the elements that start a line of their own (ascending
  // indexes): a reader that hides white space moves a break onto the first
  // element that shows.
  void setLineBreaks(std::vector<int32_t> indexes) { lineBreaks_ = std::move(indexes); }

 protected:
  // Appends a character under `label` unless the list is full (then warns
  // once and answers null). Before the part read (setPart) the character is
  // only counted, and the answer is a scratch element nothing keeps.
  TextElement* appendCharacter(unsigned short unit, BaseLabel* label);
  // Appends a picture, or an empty place for null, unless the list is full
  // (then deletes it, warns once and answers false). Before the part read it
  // deletes the picture, counts its place and answers false.
  bool appendPicture(ImageElement* picture);

  // The part of the content the next read holds: elements from `first` on,
  // at most `count` of them; those before are counted and not held (see
  // ElementList::appendSkipped). The list must be empty. partFull() then
  // tells whether the content went on past the part.
  void setPart(size_t first, size_t count);
  size_t partFirst() const { return partFirst_; }
  bool partFull() const { return partFull_; }
  // Whether the next element would not fit the part read.
  bool partEndReached() const { return elements_.size() >= partEnd_; }
  // After dropContent() at the end of a part (partEndReached()): the read
  // goes on with the next part, of at most `count` elements, the elements
  // of those before it counted and not held.
  void beginNextPart(size_t count);
  // Whether the next element comes before the part read.
  bool skipsNextElement() const { return elements_.size() < partFirst_; }
  // Deletes the elements, labels, links, line breaks and styles of the last
  // read (pages stay), so that the reader can read again.
  void dropContent();
  // After a relayout that could not run: the reader needs one.
  void markNeedsLayout() { laidOut_ = false; }

  std::vector<BasePage*> pages_;
  ElementList elements_;
  std::vector<BaseLabel*> labelStack_;
  std::vector<ALabel*> links_;
  std::vector<qv_shared_ptr<CChapter>> chapters_;
  std::map<std::string, CssStyle*> styleMap_;
  CssParse* cssParse_ = nullptr;  // cssParseHolder_'s sheet
  CssStyle* rootStyle_ = nullptr;
  std::string cssPath_;
  std::string sourcePath_;
  bool invertsBookColors_ = false;
  int32_t pageTextColor_ = -1;
  int32_t pageBackgroundColor_ = -1;

 private:
  // Guards currentLayout_ and cancelPending_ only.
  pthread_mutex_t mutex_;
  IReaderLayout* currentLayout_ = nullptr;
  bool cancelPending_ = false;

  // Shared with the book cache, which may drop its hold at any time.
  qv_shared_ptr<CssParse> cssParseHolder_;
  bool laidOut_ = false;
  bool elementsCapWarned_ = false;
  size_t partFirst_ = 0;
  size_t partEnd_ = kMaxElements;
  bool partFull_ = false;
  TextElement scratch_{0};
  bool runLayout(bool countOnly, int32_t lastPage);
  // Whether one more element fits (warns once when not); places a pending
  // line break on the element about to come.
  bool roomForElement();
  std::vector<int32_t> lineBreaks_;  // element indexes, ascending
  bool lineBreakPending_ = false;
  uint32_t styleCounter_ = 0;
};
