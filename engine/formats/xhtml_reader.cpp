#include "engine/formats/xhtml_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/formats/book_reader.h"
#include "engine/formats/css_parse.h"
#include "engine/layout/base_label.h"
#include "engine/layout/content_paths.h"
#include "engine/layout/elements.h"
#include "engine/layout/reader_layout.h"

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

bool isCollapsibleSpace(unsigned short unit) {
  return unit == 0x20 || unit == 0x09 || unit == 0x0A || unit == 0x0D || unit == 0;
}

// White space of the source as a reader sees it: each stretch of spaces,
// tabs and line breaks inside a run is one space, except that a stretch
// holding a line break between two Chinese characters vanishes, and a
// stretch right after a space (`before`, the last element made) adds
// nothing. NUL units are dropped.
//
// `breaks` holds one flag per unit and one for the run's end: a line break
// before that unit. They follow the units through the collapse: a break in
// or before a stretch of white space goes to the unit after the stretch, so
// a new line never starts with the space.
std::vector<unsigned short> collapseWhiteSpace(const DynamicArray<unsigned short>& units,
                                               unsigned short before,
                                               std::vector<uint8_t>* breaks) {
  std::vector<unsigned short> out;
  out.reserve(static_cast<size_t>(std::max(units.length, 0)));
  std::vector<uint8_t> breaksOut;
  bool pending = false;
  auto note = [&](int32_t k) {
    if (breaks != nullptr && (*breaks)[static_cast<size_t>(k)] != 0) pending = true;
  };
  auto emit = [&](unsigned short unit, bool takesBreak) {
    out.push_back(unit);
    if (breaks == nullptr) return;
    breaksOut.push_back(takesBreak && pending ? 1 : 0);
    if (takesBreak) pending = false;
  };
  int32_t i = 0;
  while (i < units.length) {
    const unsigned short unit = units.data[i];
    if (!isCollapsibleSpace(unit)) {
      note(i);
      emit(unit, true);
      ++i;
      continue;
    }
    bool lineBreak = false;
    bool blank = false;
    int32_t j = i;
    for (; j < units.length && isCollapsibleSpace(units.data[j]); ++j) {
      lineBreak = lineBreak || units.data[j] == 0x0A || units.data[j] == 0x0D;
      blank = blank || units.data[j] != 0;
      note(j);
    }
    const unsigned short last = out.empty() ? before : out.back();
    const unsigned short next = j < units.length ? units.data[j] : 0;
    const bool joined = lineBreak && isSpacelessTextUnit(last) && isSpacelessTextUnit(next);
    if (blank && !joined && last != 0x20) emit(0x20, false);
    i = j;
  }
  if (breaks != nullptr) {
    note(units.length);
    breaksOut.push_back(pending ? 1 : 0);
    breaks->swap(breaksOut);
  }
  return out;
}

// Takes the line-break marks out of `units`: one flag per remaining unit,
// and one for the end, telling whether a break came before it.
std::vector<uint8_t> takeLineBreakMarks(DynamicArray<unsigned short>& units) {
  std::vector<uint8_t> breaks;
  breaks.reserve(static_cast<size_t>(std::max(units.length, 0)) + 1);
  bool any = false;
  for (int32_t k = 0; k < units.length; ++k) {
    any = any || units.data[k] == static_cast<unsigned short>(kLineBreakMark);
  }
  if (!any) {
    breaks.assign(static_cast<size_t>(std::max(units.length, 0)) + 1, 0);
    return breaks;
  }
  DynamicArray<unsigned short> kept;
  bool pending = false;
  for (int32_t k = 0; k < units.length; ++k) {
    if (units.data[k] == static_cast<unsigned short>(kLineBreakMark)) {
      pending = true;
      continue;
    }
    kept.addData(units.data + k, 1);
    breaks.push_back(pending ? 1 : 0);
    pending = false;
  }
  breaks.push_back(pending ? 1 : 0);
  units = kept;
  return breaks;
}

// Spaces at a run's end are kept next to inline elements, where they
// separate words ("with a <a>link</a> and"), and dropped next to blocks,
// where they are only the source's indentation.
bool keepsSpacesAround(const std::string& name) {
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
  if (src == nullptr || *src == '\0') {
    opened_.push_back(false);
    return;
  }
  const std::string path = reader.picturePath(src);
  if (path.empty()) {
    QV_LOG_WARN("xhtml", "picture \"%s\" in %s leads outside the book; ignored", src,
                reader.filePath().c_str());
    opened_.push_back(false);
    return;
  }
  const char* width = XMLReader::findAttribute(attributes, "width");
  const char* height = XMLReader::findAttribute(attributes, "height");
  int32_t w = 0;
  int32_t h = 0;
  if (width != nullptr && height != nullptr) {
    w = declaredSize(width);
    h = declaredSize(height);
  } else {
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
  lineStart_ = -1;
  fillTagTable();
  const int status = readXml(path);
  if (status == -1) {
    // A file cut off inside its body still holds a run nobody ended. At the
    // end of the document nothing follows it, so its trailing spaces go.
    trimTrailingSpaces_ = true;
    if (elementsOnly_) {
      flushElementsOnly();
      textBuffer_.clear();
    } else {
      closeRun();
    }
  }
  clearTagTable();
  textBuffer_.clear();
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
  const bool inlineTag = keepsSpacesAround(name);
  trimTrailingSpaces_ = !inlineTag;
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
  XHTMLTagAction* action = findAction(name);
  if (action == nullptr) {
    // Transparent: the run goes on through it, and so does the trimming
    // decided by the known tag that started the run.
    return;
  }
  if (elementsOnly_) {
    flushElementsOnly();
    // A picture keeps its place in the element list, so indexes agree with a
    // full read; pictures a full read would not add get none either.
    if (isStart && name == "img" && inBody_) {
      const char* src = findAttribute(attributes, "src");
      if (src != nullptr && *src != '\0' && !picturePath(src).empty()) {
        bookReader_->addElement(nullptr);
      }
    }
    textBuffer_.clear();
    // Trimmed as in a full read, so that both reads make the same elements.
    trimLeadingSpaces_ = !inlineTag;
    if (!inlineTag) lineStart_ = static_cast<int>(bookReader_->elements().size());
    return;
  }
  closeRun();
  if (isStart) {
    action->atStart(*this, attributes);
  } else {
    action->atEnd(*this);
  }
  trimLeadingSpaces_ = !inlineTag;
  if (!inlineTag) lineStart_ = static_cast<int>(bookReader_->elements().size());
}

void XHTMLReader::closeRun() {
  flushText();
  textBuffer_.clear();
  const std::vector<BaseElement*>& elements = bookReader_->elements();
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

int32_t XHTMLReader::trimText(DynamicArray<unsigned short>& text) const {
  int32_t first = 0;
  int32_t end = text.length;
  auto dropped = [](unsigned short unit, bool spaces) {
    return isTabOrLineBreak(unit) || (spaces && isSpaceChar(unit));
  };
  while (first < end && dropped(text.data[first], trimLeadingSpaces_)) ++first;
  while (end > first && dropped(text.data[end - 1], trimTrailingSpaces_)) --end;
  if (first == 0 && end == text.length) {
    return 0;
  }
  DynamicArray<unsigned short> kept;
  kept.addData(text.data + first, end - first);
  text = kept;
  return first;
}

std::vector<unsigned short> XHTMLReader::takeRunUnits(std::vector<uint8_t>* breaks) {
  DynamicArray<unsigned short> units;
  appendUtf8AsUtf16(textBuffer_, units);
  textBuffer_.clear();
  std::vector<uint8_t> marks = takeLineBreakMarks(units);
  const int32_t length = units.length;
  const int32_t first = trimText(units);
  // Breaks on trimmed white space go to the first kept unit, or to the end.
  std::vector<uint8_t> kept(static_cast<size_t>(units.length) + 1, 0);
  for (int32_t k = 0; k <= length; ++k) {
    if (marks[static_cast<size_t>(k)] == 0) continue;
    const int32_t at = std::clamp(k - first, 0, units.length);
    kept[static_cast<size_t>(at)] = 1;
  }
  const std::vector<BaseElement*>& elements = bookReader_->elements();
  const BaseElement* previous = elements.empty() ? nullptr : elements.back();
  unsigned short before = previous != nullptr && previous->kind() == ElementKindText
                              ? static_cast<const TextElement*>(previous)->character()
                              : 0;
  // White space that would start a block's first line shows nothing (the
  // run may follow empty inline elements such as anchors).
  if (lineStart_ == static_cast<int>(elements.size())) before = 0x20;
  std::vector<unsigned short> out = collapseWhiteSpace(units, before, &kept);
  if (breaks != nullptr) breaks->swap(kept);
  return out;
}

void XHTMLReader::flushText() {
  if (textBuffer_.empty()) {
    return;
  }
  std::vector<uint8_t> breaks;
  const std::vector<unsigned short> units = takeRunUnits(&breaks);
  BaseLabel* label = bookReader_->innermostLabel();
  if (label == nullptr) {
    return;
  }
  for (size_t k = 0; k < units.size(); ++k) {
    if (breaks[k] != 0) bookReader_->markLineBreakBeforeNext();
    auto* element = new TextElement(units[k]);
    element->setLabel(label);
    if (!bookReader_->addElement(element)) {
      return;
    }
  }
  // A break at the run's end belongs to whatever comes next (a picture, or
  // the text after an inline tag).
  if (breaks.back() != 0) bookReader_->markLineBreakBeforeNext();
}

void XHTMLReader::flushElementsOnly() {
  if (textBuffer_.empty()) {
    return;
  }
  for (unsigned short unit : takeRunUnits(nullptr)) {
    if (!bookReader_->addElement(new TextElement(unit))) {
      break;
    }
  }
}
