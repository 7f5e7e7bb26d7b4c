#include "engine/formats/xhtml_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/document/base_label.h"
#include "engine/document/content_paths.h"
#include "engine/document/element_list.h"
#include "engine/document/elements.h"
#include "engine/document/reader_layout.h"
#include "engine/formats/book_reader.h"
#include "engine/formats/css_parse.h"

namespace {

const char* kNoAttributes[] = {nullptr};

// A declared picture dimension: leading digits as atoi reads them, but never
// negative and never absurdly large.
int declaredSize(const char* text) {
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value <= 0) return 0;
  if (value > XHTMLReader::kMaxDeclaredPictureSize) return XHTMLReader::kMaxDeclaredPictureSize;
  return static_cast<int>(value);
}

// Where a `br` stood in the buffered run. XML allows no U+0001 in a
// document, not even as a character reference, so the mark cannot clash
// with text; it is taken out before the run becomes elements.
constexpr char kLineBreakMark = '\x01';

// What lay in the source between an element and the one before it.
enum GapBits : uint8_t {
  kGapLineBreak = 1,  // a line break (LF or CR) that made no element
  kGapBlank = 2,      // a space or tab dropped at a run's end
  kGapBlock = 4,      // a block started or ended: the element begins a line
  kGapBreakTag = 8,   // a `br`: the element begins a line
};

constexpr unsigned short kMarkUnit = static_cast<unsigned short>(kLineBreakMark);

bool isLineBreakUnit(unsigned short unit) { return unit == 0x0A || unit == 0x0D; }

// Elements that HTML would count as collapsible white space. A NUL comes
// from the decoding of a run that starts with a byte order mark; it is an
// element like any unit, and shows nothing.
bool isBlankElement(const BaseElement* e) {
  if (e == nullptr || e->kind() != ElementKindText) return false;
  const unsigned short c = static_cast<const TextElement*>(e)->character();
  return c == 0x20 || c == 0x09 || c == 0;
}

// Chinese text sets no space between words, so a line break there is none.
bool isSpaceless(const BaseElement* e) {
  return e != nullptr && e->kind() == ElementKindText &&
         isSpacelessTextUnit(static_cast<const TextElement*>(e)->character());
}

// Block tags end the line of text; spans, links and pictures sit inside it.
bool isInlineTag(const std::string& name) {
  return isSpanTag(name.c_str()) || name == "a" || name == "img";
}

bool hasNonAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return true;
  }
  return false;
}

// The whole of `utf8` in GBK, or nothing when some character has no GBK form.
std::string toGbk(const std::string& utf8) {
  std::string out(utf8.size() * 2 + 1, '\0');
  size_t length = out.size();
  CodeConverter converter("UTF-8", "GBK");
  if (!converter.isValid() ||
      converter.convert(utf8.data(), utf8.size(), out.data(), &length) == -1) {
    return std::string();
  }
  out.resize(length);
  return out;
}

}  // namespace

XHTMLTagAction::~XHTMLTagAction() = default;

void XHTMLTagParagraphWithControlAction::atStart(XHTMLReader& reader, const char** attributes) {
  reader.bookReader()->openLabel(XMLReader::findAttribute(attributes, "class"),
                                 XMLReader::findAttribute(attributes, "id"),
                                 XMLReader::findAttribute(attributes, "style"), labelKind);
}

void XHTMLTagParagraphWithControlAction::atEnd(XHTMLReader& reader) {
  reader.bookReader()->closeLabel(labelKind);
}

void XHTMLTagHeadAction::atStart(XHTMLReader& reader, const char**) { reader.setStyleState(1); }

void XHTMLTagHeadAction::atEnd(XHTMLReader& reader) { reader.setStyleState(0); }

void XHTMLTagStyleAction::atStart(XHTMLReader& reader, const char**) {
  if (reader.styleState() == 1) {
    reader.setStyleState(2);
  }
}

void XHTMLTagStyleAction::atEnd(XHTMLReader& reader) {
  if (reader.styleState() != 2) {
    return;
  }
  // Only the text not parsed yet: earlier style elements already registered
  // their rules, and the first rule for a key keeps precedence either way.
  const std::string text = reader.takeStyleText();
  CssParse* parse = reader.bookReader()->cssParse();
  if (parse != nullptr && !text.empty()) {
    parse->parseStyleText(text, reader.filePath());
  }
  reader.setStyleState(1);
}

void XHTMLTagHyperlinkAction::atStart(XHTMLReader& reader, const char** attributes) {
  const char* id = XMLReader::findAttribute(attributes, "id");
  BookReader* book = reader.bookReader();
  book->openLabel(XMLReader::findAttribute(attributes, "class"), id,
                  XMLReader::findAttribute(attributes, "style"), LabelKindA);
  book->setLink(id, XMLReader::findAttribute(attributes, "href"));
}

void XHTMLTagHyperlinkAction::atEnd(XHTMLReader& reader) {
  reader.bookReader()->closeLabel(LabelKindA);
}

void XHTMLTagImageAction::atStart(XHTMLReader& reader, const char** attributes) {
  const char* src = XMLReader::findAttribute(attributes, "src");
  if (src == nullptr) {
    opened_.push_back(false);
    return;
  }
  if (!reader.makeRoomForElement()) {
    opened_.push_back(false);
    return;
  }
  if (reader.bookReader()->skipsNextElement()) {
    // Before the part of the file read: only its place is counted.
    reader.bookReader()->addPicturePlace();
    opened_.push_back(false);
    return;
  }
  // A picture with an empty source, or one leading outside the book, still
  // takes its element (every reader of the book counts it), but it has no
  // path: nothing is measured, loaded or drawn for it.
  const std::string path = reader.picturePath(src);
  if (path.empty() && *src != '\0') {
    QV_LOG_WARN("xhtml", "picture \"%s\" in %s leads outside the book; left empty", src,
                reader.filePath().c_str());
  }
  const char* width = XMLReader::findAttribute(attributes, "width");
  const char* height = XMLReader::findAttribute(attributes, "height");
  int32_t w = 0;
  int32_t h = 0;
  if (width != nullptr && height != nullptr) {
    w = declaredSize(width);
    h = declaredSize(height);
  } else if (!path.empty()) {
    readerMeasure()->imageSize(path, &w, &h);
  }
  const bool added = reader.bookReader()->addImage(
      w, h, path.c_str(), XMLReader::findAttribute(attributes, "alt"),
      XMLReader::findAttribute(attributes, "class"), XMLReader::findAttribute(attributes, "id"),
      XMLReader::findAttribute(attributes, "style"));
  opened_.push_back(added);
}

void XHTMLTagImageAction::atEnd(XHTMLReader& reader) {
  if (opened_.empty()) {
    return;
  }
  const bool opened = opened_.back();
  opened_.pop_back();
  if (opened) {
    reader.bookReader()->closeLabel(LabelKindImage);
  }
}

void XHTMLTagTextAction::atStart(XHTMLReader& reader, const char**) {
  reader.bookReader()->addTextLabel(reader.pendingStart(), reader.pendingEnd());
}

void XHTMLTagTextAction::atEnd(XHTMLReader&) {}

XHTMLReader::XHTMLReader(BookReader* bookReader, bool elementsOnly)
    : bookReader_(bookReader), elementsOnly_(elementsOnly) {}

XHTMLReader::~XHTMLReader() = default;

void XHTMLReader::fillTagTable() {
  if (!actions_.empty()) {
    return;
  }
  auto paragraph = [this](const char* tag, int kind) {
    actions_[tag] = std::make_unique<XHTMLTagParagraphWithControlAction>(kind);
  };
  paragraph("p", LabelKindP);
  paragraph("body", LabelKindBody);
  paragraph("h1", LabelKindH1);
  paragraph("h2", LabelKindH2);
  paragraph("h3", LabelKindH3);
  paragraph("h4", LabelKindH4);
  paragraph("h5", LabelKindH5);
  paragraph("h6", LabelKindH6);
  paragraph("ul", LabelKindUL);
  paragraph("ol", LabelKindOL);
  paragraph("li", LabelKindLI);
  paragraph("div", LabelKindDiv);
  paragraph("span", LabelKindSpan);
  paragraph("table", LabelKindTable);
  paragraph("tr", LabelKindTr);
  paragraph("th", LabelKindTh);
  paragraph("td", LabelKindTd);
  actions_["head"] = std::make_unique<XHTMLTagHeadAction>();
  actions_["style"] = std::make_unique<XHTMLTagStyleAction>();
  actions_["a"] = std::make_unique<XHTMLTagHyperlinkAction>();
  actions_["img"] = std::make_unique<XHTMLTagImageAction>();
  actions_["label_text"] = std::make_unique<XHTMLTagTextAction>();
}

void XHTMLReader::clearTagTable() { actions_.clear(); }

XHTMLTagAction* XHTMLReader::findAction(const std::string& tag) const {
  const auto found = actions_.find(tag);
  return found == actions_.end() ? nullptr : found->second.get();
}

std::string XHTMLReader::takeStyleText() {
  std::string text;
  text.swap(styleText_);
  return text;
}

int XHTMLReader::readContentFile(const std::string& path) {
  filePath_ = path;
  textBuffer_.clear();
  styleText_.clear();
  inBody_ = false;
  pendingStart_ = 0;
  pendingEnd_ = 0;
  styleState_ = 0;
  trimLeadingSpaces_ = true;
  trimTrailingSpaces_ = false;
  gapsFirst_ = 0;
  gaps_.assign(bookReader_->elements().size(), kGapBlock);
  pendingGap_ = kGapBlock;
  fillTagTable();
  leadingStoodForWhole_ = true;
  const int status =
      leadingBytes_ > 0 ? readXmlLeading(path, leadingBytes_, &leadingStoodForWhole_) : readXml(path);
  if ((faultsReadPast() > 0 || stoppedAtFault()) && leadingStoodForWhole_) {
    QV_LOG_INFO("xhtml", "%s is malformed (%s): read on past %d fault(s)%s", path.c_str(),
                parseError().c_str(), faultsReadPast(),
                stoppedAtFault() ? ", stopped at the last" : "");
  }
  if (status == -1) {
    // A file cut off inside its body still holds a run nobody ended. At the
    // end of the document nothing follows it, so its trailing spaces go.
    trimTrailingSpaces_ = true;
    if (elementsOnly_) {
      flushText();
    } else {
      closeRun();
    }
  }
  clearTagTable();
  textBuffer_.clear();
  if (!elementsOnly_) applySpacing();
  // A byte per element, wanted only while reading: the reader is kept as
  // long as its content is drawn (a megabyte for the biggest files).
  std::vector<uint8_t>().swap(gaps_);
  return status;
}

std::string XHTMLReader::picturePath(const char* src) const {
  if (src == nullptr || *src == '\0') {
    return std::string();
  }
  std::string reference(src);
  const size_t hash = reference.find('#');
  if (hash != std::string::npos) {
    reference.resize(hash);
  }
  const std::string decoded = percentDecode(reference);
  const std::string utf8Path = resolveContentPath(filePath_, decoded);
  if (utf8Path.empty() || !hasNonAscii(decoded) || ZLFile(utf8Path).exists()) {
    return utf8Path;
  }
  const std::string gbk = toGbk(decoded);
  if (!gbk.empty()) {
    const std::string gbkPath = resolveContentPath(filePath_, gbk);
    if (!gbkPath.empty() && ZLFile(gbkPath).exists()) {
      return gbkPath;
    }
  }
  return utf8Path;
}

void XHTMLReader::onStartTag(const char* tag, const char** attributes) {
  handleTag(tag, attributes == nullptr ? kNoAttributes : attributes, true);
}

void XHTMLReader::onEndTag(const char* tag) { handleTag(tag, kNoAttributes, false); }

void XHTMLReader::onCharacterData(const char* text, int length) {
  if (length <= 0) {
    return;
  }
  if (styleState_ == 2) {
    styleText_.append(text, static_cast<size_t>(length));
  } else if (inBody_) {
    textBuffer_.append(text, static_cast<size_t>(length));
  }
}

void XHTMLReader::handleTag(const char* tag, const char** attributes, bool isStart) {
  std::string name(tag == nullptr ? "" : tag);
  toLowerInPlace(name);
  const bool span = isSpanTag(name.c_str());
  if (tag != nullptr && std::strcmp(tag, "body") == 0) {
    if (isStart) {
      inBody_ = true;
      // The run starts at the end of what is there: a second body must not
      // sweep the elements of the first into a new text label.
      const int size = static_cast<int>(bookReader_->elements().size());
      pendingStart_ = size;
      pendingEnd_ = size;
    } else {
      inBody_ = false;
    }
  }
  if (isStart && inBody_ && name == "br") {
    // The run goes on through a br, as through any tag we do not act on;
    // only the place of the break is kept.
    textBuffer_ += kLineBreakMark;
  }
  // Every tag, known or not, decides how the blanks next to it are trimmed:
  // when a known tag cuts the run, its leading spaces stay only if the last
  // tag met before that one was a span. Element indexes are stored and
  // shared, so this follows the counting rules exactly, however odd it looks
  // for "<span>a</span> <em>b</em>" (the blank goes, and shows as a soft space).
  trimTrailingSpaces_ = !span;
  XHTMLTagAction* action = findAction(name);
  if (action == nullptr) {
    // Transparent: the run goes on through it.
    trimLeadingSpaces_ = !span;
    return;
  }
  if (elementsOnly_) {
    flushText();
    // A picture keeps its place in the element list, so indexes agree with a
    // full read; one without "src" gets none there and none here.
    if (isStart && name == "img" && inBody_ && findAttribute(attributes, "src") != nullptr) {
      bookReader_->addPicturePlace();
    }
  } else {
    closeRun();
    // A part read alone ends with the element that did not fit; the tag
    // after it belongs to the next part, as in the read counting them all.
    if (bookReader_->partFull()) return;
    if (!isInlineTag(name)) pendingGap_ |= kGapBlock;
    if (isStart) {
      action->atStart(*this, attributes);
    } else {
      action->atEnd(*this);
    }
  }
  noteNewElements();
  // Also when reading for indexes alone: both reads must make the same
  // elements, or an index taken from one would point elsewhere in the other.
  trimLeadingSpaces_ = !span;
}

void XHTMLReader::closeRun() {
  flushText();
  const ElementList& elements = bookReader_->elements();
  const int size = static_cast<int>(elements.size());
  if (size > 0) {
    pendingEnd_ = size - 1;
  }
  if (pendingStart_ <= pendingEnd_ && size > 0) {
    if (XHTMLTagAction* text = findAction("label_text")) {
      text->atStart(*this, kNoAttributes);
      text->atEnd(*this);
    }
  }
  pendingStart_ = size;
  pendingEnd_ = size;
}

void XHTMLReader::trimText(const DynamicArray<unsigned short>& text, int32_t* first,
                           int32_t* end) const {
  auto dropped = [](unsigned short unit, bool spaces) {
    return unit == kMarkUnit || isTabOrLineBreak(unit) || (spaces && isSpaceChar(unit));
  };
  int32_t from = 0;
  int32_t to = text.length;
  while (from < to && dropped(text.data[from], trimLeadingSpaces_)) ++from;
  while (to > from && dropped(text.data[to - 1], trimTrailingSpaces_)) --to;
  *first = from;
  *end = to;
}

void XHTMLReader::noteNewElements() {
  const ElementList& elements = bookReader_->elements();
  const size_t size = elements.size();
  if (gaps_.empty() && gapsFirst_ < std::min(size, elements.firstHeld())) {
    // Before the part held: nothing lays those elements out.
    gapsFirst_ = std::min(size, elements.firstHeld());
    pendingGap_ = 0;
  }
  while (gapsFirst_ + gaps_.size() < size) {
    gaps_.push_back(pendingGap_);
    pendingGap_ = 0;
  }
}

void XHTMLReader::flushText() {
  if (textBuffer_.empty()) {
    return;
  }
  DynamicArray<unsigned short> units;
  appendUtf8AsUtf16(textBuffer_, units);
  textBuffer_.clear();
  BaseLabel* label = elementsOnly_ ? nullptr : bookReader_->innermostLabel();
  if (!elementsOnly_ && label == nullptr) {
    return;
  }
  int32_t first = 0;
  int32_t end = 0;
  trimText(units, &first, &end);
  for (int32_t k = 0; k < units.length; ++k) {
    const unsigned short unit = units.data[k];
    if (unit == kMarkUnit) {
      pendingGap_ |= kGapBreakTag;
      bookReader_->markLineBreakBeforeNext();
      continue;
    }
    if (isLineBreakUnit(unit)) {
      pendingGap_ |= kGapLineBreak;
      continue;
    }
    if (k < first || k >= end) {
      pendingGap_ |= kGapBlank;
      continue;
    }
    if (bookReader_->endsCountedPart()) {
      if (!endPartAndGoOn()) return;
      label = bookReader_->innermostLabel();  // the next part's copy
    }
    if (bookReader_->addCharacter(unit, label) == nullptr) {
      // The part read is full: nothing more of the file is wanted.
      if (bookReader_->partFull()) stopped = 1;
      return;
    }
    noteNewElements();
  }
}

bool XHTMLReader::endPartAndGoOn() {
  const auto size = static_cast<int>(bookReader_->elements().size());
  if (pendingStart_ <= size - 1) {
    // The run so far ends the part, as a read of that part alone ends it;
    // the rest of it starts the next.
    bookReader_->addTextLabel(pendingStart_, size - 1);
  }
  applySpacing();
  if (!bookReader_->countPartAndGoOn()) {
    stopped = 1;
    return false;
  }
  gaps_.clear();
  gapsFirst_ = static_cast<size_t>(size);
  return true;
}

void XHTMLReader::applySpacing() {
  const ElementList& elements = bookReader_->elements();
  const auto n = static_cast<int32_t>(std::min(elements.size(), gapsFirst_ + gaps_.size()));
  auto blank = [&](int32_t k) { return isBlankElement(elements[static_cast<size_t>(k)]); };
  auto startsLine = [&](int32_t k) {
    return (gapAt(static_cast<size_t>(k)) & (kGapBlock | kGapBreakTag)) != 0;
  };
  std::vector<int32_t> lineBreaks;
  bool lineStart = true;    // nothing has shown yet on the current line
  bool breakPending = false;  // a `br` waits for the first element that shows
  // Elements before the part read are not held (they read as blanks).
  auto k = static_cast<int32_t>(elements.firstHeld());
  while (k < n) {
    const uint8_t gap = gapAt(static_cast<size_t>(k));
    if ((gap & kGapBlock) != 0) {
      // A block begins a line anyway; a `br` before it adds nothing.
      lineStart = true;
      breakPending = false;
    } else if ((gap & kGapBreakTag) != 0) {
      lineStart = true;
      breakPending = true;
    }
    BaseElement* e = elements[static_cast<size_t>(k)];
    if (!blank(k)) {
      if (e != nullptr && !lineStart && (gap & (kGapBlank | kGapLineBreak)) != 0) {
        // Nothing of the source's white space became an element: the
        // element before carries the word space. A line break alone is none
        // between Chinese characters.
        BaseElement* before = elements[static_cast<size_t>(k - 1)];
        // Only a character carries one: a picture's box is what it draws.
        if (before != nullptr && before->kind() == ElementKindText &&
            ((gap & kGapBlank) != 0 || !(isSpaceless(before) && isSpaceless(e)))) {
          before->setSpacing(BaseElement::kSpacingSoftSpace);
        }
      }
      if (breakPending) lineBreaks.push_back(k);
      breakPending = false;
      lineStart = false;
      ++k;
      continue;
    }
    // A stretch of blanks, k..j-1, inside one line of the source's flow.
    int32_t j = k + 1;
    while (j < n && blank(j) && !startsLine(j)) ++j;
    bool hidden = lineStart || j == n || startsLine(j);
    if (!hidden) {
      bool lineBreak = false;
      for (int32_t m = k; m <= j; ++m) {
        lineBreak = lineBreak || (gapAt(static_cast<size_t>(m)) & kGapLineBreak) != 0;
      }
      hidden = lineBreak && isSpaceless(elements[static_cast<size_t>(k - 1)]) &&
               isSpaceless(elements[static_cast<size_t>(j)]);
    }
    bool shown = hidden;  // whether the stretch's one shown blank is placed
    for (int32_t m = k; m < j; ++m) {
      BaseElement* b = elements[static_cast<size_t>(m)];
      const bool nul = static_cast<const TextElement*>(b)->character() == 0;
      const bool show = !shown && !nul;
      b->setSpacing(show ? BaseElement::kSpacingNormal : BaseElement::kSpacingHidden);
      shown = shown || show;
    }
    k = j;
  }
  bookReader_->setLineBreaks(std::move(lineBreaks));
}
