#include "engine/formats/book_reader.h"

#include <algorithm>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/document/a_label.h"
#include "engine/document/css_style.h"
#include "engine/document/element_labels.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/css_parse.h"
#include "engine/formats/xhtml_reader.h"

BookReader::BookReader(const std::string& cssPath) : BaseReader(cssPath) {}

BookReader::~BookReader() {
  delete xmlReader_;
  xmlReader_ = nullptr;
}

XHTMLReader* BookReader::createXmlReader(bool elementsOnly) {
  return new XHTMLReader(this, elementsOnly);
}

void BookReader::startRead(const std::string& path, bool elementsOnly) {
  path_ = ZLFile(path).path;
  elementsOnly_ = elementsOnly;
  parted_ = false;
  heldPart_ = 0;
  partFirstPages_.clear();
  anchors_.clear();
  clearPages();
}

int32_t BookReader::readFile(const std::string& path, bool elementsOnly, bool countOnly) {
  startRead(path, elementsOnly);
  const int32_t status = elementsOnly ? readPart(0) : readCountingParts();
  if (status != -1 || parted_) {
    return status;
  }
  layout(countOnly);
  return status;
}

int32_t BookReader::readCountingParts() {
  countingParts_ = true;
  countFailed_ = false;
  const int32_t status = readPart(0);
  countingParts_ = false;
  if (!parted_) {
    return status;
  }
  // The last part, closed by the read's end, is counted like the others.
  const bool counted = status == -1 && !countFailed_ && countHeldPart();
  if (counted) {
    QV_LOG_INFO("book", "%s is longer than %zu elements: read in %zu parts", path_.c_str(),
                partElements(), partFirstPages_.size());
    pages_.swap(countedPages_);
    anchors_.insert(anchors_.end(), countedIds_.begin(), countedIds_.end());
  } else {
    for (BasePage* page : countedPages_) delete page;
    clearPages();
    markNeedsLayout();
  }
  countedPages_.clear();
  countedIds_.clear();
  // No part is held until a page of one is asked for (showPage).
  dropContent();
  heldPart_ = partFirstPages_.size();
  return status;
}

bool BookReader::countHeldPart() {
  clearPages();
  if (!layout(true)) {
    return false;
  }
  std::vector<Anchor> found;
  collectAnchors(found);
  for (Anchor& anchor : found) (anchor.link ? anchors_ : countedIds_).push_back(std::move(anchor));
  partFirstPages_.push_back(countedPages_.size());
  stubPages(0, pages_.size());
  countedPages_.insert(countedPages_.end(), pages_.begin(), pages_.end());
  pages_.clear();
  return true;
}

bool BookReader::countPartAndGoOn() {
  if (!parted_) {
    parted_ = true;
    partFirstPages_.clear();
    anchors_.clear();
    countedIds_.clear();
  }
  const auto next = static_cast<int32_t>(elements_.size());
  // The labels open now go on into the next part: copies of them start it,
  // as a read of that part alone would have them.
  std::vector<BaseLabel*> reopened;
  std::vector<ALabel*> openLinks;
  for (const BaseLabel* open : labelStack_) {
    BaseLabel* copy = reopenedCopy(*open, next);
    if (!reopened.empty()) copy->setParent(reopened.back());
    reopened.push_back(copy);
    if (open->kind() == LabelKindA &&
        std::find(links_.begin(), links_.end(), open) != links_.end()) {
      openLinks.push_back(static_cast<ALabel*>(copy));
    }
  }
  const size_t suppressed = suppressedDepth_;
  closeOpenLabels(false);
  suppressedDepth_ = suppressed;
  if (!countHeldPart()) {
    countFailed_ = true;
    for (BaseLabel* copy : reopened) delete copy;
    dropContent();
    return false;
  }
  beginNextPart(partElements());
  labelStack_ = std::move(reopened);
  links_ = std::move(openLinks);
  return true;
}

BaseLabel* BookReader::reopenedCopy(const BaseLabel& open, int32_t start) {
  auto text = [](const std::string& value) { return value.empty() ? nullptr : value.c_str(); };
  const char* className = text(open.className());
  const char* elementId = text(open.elementId());
  const char* styleAttribute = text(open.styleAttribute());
  BaseLabel* copy = nullptr;
  if (open.kind() == LabelKindImage) {
    const auto& image = static_cast<const ImageLabel&>(open);
    copy = new ImageLabel(start, text(image.source()), text(image.altText()), className, elementId,
                          styleAttribute);
  } else {
    copy = createElementLabel(open.kind(), start, className, elementId, styleAttribute);
    if (copy != nullptr && open.kind() == LabelKindA) {
      static_cast<ALabel*>(copy)->copyLinkOf(static_cast<const ALabel&>(open));
    }
  }
  if (copy == nullptr) {
    // Every label the reader opens is of a kind made above.
    copy = createElementLabel(LabelKindSpan, start, className, elementId, styleAttribute);
  }
  copy->setStartOffset(open.startOffset());
  return copy;
}

BookReader::LeadingRead BookReader::readLeading(const std::string& path, size_t elements,
                                                int32_t lastPage) {
  if (elements == 0 || elements >= partElements() || lastPage < 0) {
    return LeadingRead::kNone;
  }
  startRead(path, false);
  // The first part of a long file is unpacked alone first (a 5 MB file was
  // unpacked whole for its first page); when that does not do, the file is
  // read again, whole.
  int32_t status = readElements(0, elements, kLeadingBytesPerElement * elements);
  if (!xmlReader_->leadingStoodForWhole()) status = readElements(0, elements);
  if (status != -1) {
    return LeadingRead::kNone;
  }
  if (!partFull()) {
    // All of it: read as a read of the whole file would have.
    return layout(false) ? LeadingRead::kWhole : LeadingRead::kCancelled;
  }
  bool cancelled = false;
  if (!layoutLeadingPages(lastPage, &cancelled)) {
    clearPages();
    return cancelled ? LeadingRead::kCancelled : LeadingRead::kNone;
  }
  // Lines and labels near the cut are not those of the whole file: the
  // pages asked for must end well before it.
  int32_t first = 0;
  int32_t last = 0;
  const BasePage* page = pages_[static_cast<size_t>(lastPage)];
  if (page == nullptr || page->elementRange(&first, &last) == 0 ||
      static_cast<size_t>(last) >= elements / 2) {
    clearPages();
    return LeadingRead::kNone;
  }
  return LeadingRead::kLeading;
}

int32_t BookReader::readPart(size_t part) {
  return readElements(part * partElements(), partElements());
}

int32_t BookReader::readElements(size_t first, size_t count, size_t leadingBytes) {
  dropContent();
  setPart(first, count);
  delete xmlReader_;
  xmlReader_ = createXmlReader(elementsOnly_);
  xmlReader_->setLeadingBytes(leadingBytes);
  suppressedDepth_ = 0;
  const int32_t status = xmlReader_->readContentFile(path_);
  if (!xmlReader_->leadingStoodForWhole()) {
    return status;  // a cut document: what it gave is read again, whole
  }
  if (status == -4 && xmlReader_->refusedAsTooLarge() && !elementsOnly_) {
    // The one limit left: a file too large to hold in memory at all. The
    // reader is told so on the page, not left with a chapter that fails.
    QV_LOG_WARN("book", "%s is over %d bytes: a notice is shown in its place", path_.c_str(),
                xmlReader_->maxDocumentBytes());
    showNotice("本章文件超过 " + std::to_string(xmlReader_->maxDocumentBytes() >> 20) +
               " MB，内容过大，无法显示。");
    return -1;
  }
  if (status == -1 && !elementsOnly_) {
    closeOpenLabels(!partFull() && !countFailed_);
  }
  return status;
}

void BookReader::showNotice(const std::string& text) {
  dropContent();
  openLabel(nullptr, nullptr, nullptr, LabelKindBody);
  openLabel(nullptr, nullptr, nullptr, LabelKindP);
  DynamicArray<unsigned short> units;
  appendUtf8AsUtf16(text, units);
  const auto first = static_cast<int>(elements_.size());
  for (int32_t k = 0; k < units.length; ++k) addCharacter(units.data[k], innermostLabel());
  addTextLabel(first, static_cast<int>(elements_.size()) - 1);
  closeLabel(LabelKindP);
  closeLabel(LabelKindBody);
}

void BookReader::restyle() {
  if (!parted_) {
    BaseReader::restyle();
    return;
  }
  clearPages();
  partFirstPages_.clear();
  anchors_.clear();
  if (readCountingParts() != -1) {
    clearPages();
    dropContent();
    markNeedsLayout();
  } else if (!parted_) {
    layout(false);  // the file has become short enough to hold whole
  }
}

bool BookReader::showPage(int32_t page) {
  if (!parted_ || page < 0 || static_cast<size_t>(page) >= pages_.size()) {
    return true;
  }
  const size_t part = static_cast<size_t>(
      std::upper_bound(partFirstPages_.begin(), partFirstPages_.end(), static_cast<size_t>(page)) -
      partFirstPages_.begin() - 1);
  if (part == heldPart_) {
    return true;
  }
  auto partEnd = [&](size_t k) {
    return k + 1 < partFirstPages_.size() ? partFirstPages_[k + 1] : pages_.size();
  };
  if (heldPart_ < partFirstPages_.size()) {
    stubPages(partFirstPages_[heldPart_], partEnd(heldPart_));
  }
  heldPart_ = partFirstPages_.size();  // none, until the part asked is laid out
  const size_t first = partFirstPages_[part];
  const size_t end = partEnd(part);
  std::vector<BasePage*> all;
  all.swap(pages_);
  if (readPart(part) != -1 || !layout(false)) {
    clearPages();
    pages_.swap(all);
    return false;
  }
  if (pages_.size() != end - first) {
    // The same part on the same page style makes the same pages; should it
    // not, the counted pages stay and the ones laid out now are fitted in.
    QV_LOG_WARN("book", "part %zu of %s made %zu pages, counted %zu", part, path_.c_str(),
                pages_.size(), end - first);
    while (pages_.size() > end - first) {
      delete pages_.back();
      pages_.pop_back();
    }
  }
  for (size_t k = 0; k < pages_.size(); ++k) {
    delete all[first + k];
    all[first + k] = pages_[k];
  }
  pages_.clear();
  pages_.swap(all);
  heldPart_ = part;
  return true;
}

void BookReader::stubPages(size_t first, size_t end) {
  for (size_t k = first; k < end && k < pages_.size(); ++k) {
    BasePage* page = pages_[k];
    if (page == nullptr) continue;
    auto* stub = new BasePage();
    stub->setKind(page->kind());
    if (!page->lines().empty() && page->lines().front() && page->lines().back()) {
      const qv_shared_ptr<PageLine> line = stub->lineAt(0);
      line->setStartIndex(page->lines().front()->startIndex());
      line->setEndIndex(page->lines().back()->endIndex());
    }
    delete page;
    pages_[k] = stub;
  }
}

void BookReader::cutOpenLabelsToPart() {
  const auto first = static_cast<int32_t>(partFirst());
  for (BaseLabel* label : labelStack_) {
    if (label->startIndex() < first) label->setStartIndex(first);
  }
}

int32_t BookReader::eventOffset() const {
  return xmlReader_ == nullptr ? -1 : xmlReader_->eventOffset();
}

void BookReader::openLabel(const char* className, const char* elementId,
                           const char* styleAttribute, int kind) {
  lastOpenMadeLabel_ = false;
  if (labelStack_.size() >= kMaxLabelDepth) {
    // Too deep to be real content: the element becomes transparent and its
    // end, matched by this count, closes nothing.
    if (suppressedDepth_ == 0) {
      QV_LOG_WARN("book", "elements nested deeper than %zu in %s are flattened", kMaxLabelDepth,
                  xmlReader_ == nullptr ? "" : xmlReader_->filePath().c_str());
    }
    ++suppressedDepth_;
    return;
  }
  const int32_t start = static_cast<int32_t>(elements_.size());
  BaseLabel* label = createElementLabel(kind, start, className, elementId, styleAttribute);
  if (label == nullptr) {
    return;
  }
  labelStack_.push_back(label);
  lastOpenMadeLabel_ = true;
  if (labelStack_.size() >= 2) {
    label->setStartOffset(eventOffset());
    label->setParent(labelStack_[labelStack_.size() - 2]);
  }
}

void BookReader::closeLabel(int kind) {
  (void)kind;  // the end tag of a known element closes whatever is innermost
  if (suppressedDepth_ > 0) {
    --suppressedDepth_;
    return;
  }
  if (labelStack_.empty()) {
    return;
  }
  BaseLabel* label = labelStack_.back();
  label->setEndIndex(static_cast<int32_t>(elements_.size()) - 1);
  const auto partStart = static_cast<int32_t>(partFirst());
  if (labelStack_.size() > 1 && partStart > 0 && label->endIndex() < partStart) {
    // Wholly before the part held: nothing of it is laid out. What it held
    // went before it (its own labels ended before it did). An empty one
    // where the part begins is the part before's: the read counting every
    // part met it before the part was full.
    labelStack_.pop_back();
    if (!links_.empty() && links_.back() == label) links_.pop_back();
    deleteLabelTree(label);
    return;
  }
  if (labelStack_.size() > 1) {
    labelStack_.pop_back();
    BaseLabel* parent = labelStack_.back();
    parent->addChild(label);
    label->setChildIndex(parent->childCount() - 1);
    label->setEndOffset(eventOffset());
  }
  const std::vector<std::string> keys = keyStrings(*label);
  CssStyle* style = nullptr;
  if (!label->styleAttribute().empty()) {
    style = inlineStyle(".{" + label->styleAttribute() + "}", keys);
  } else {
    style = cachedStyle(keys);
    if (label->className().find("qv-dropCaps") != std::string::npos) {
      // A drop capital's size is adjusted by layout: it must not share.
      auto* own = new CssStyle(*style);
      storeOwnStyle(label->className(), own);
      style = own;
    }
  }
  label->setStyle(style);
  if (label->parent() == nullptr) {
    rootStyle_ = style;
  }
}

void BookReader::closeOpenLabels(bool warn) {
  suppressedDepth_ = 0;
  if (labelStack_.empty()) {
    return;
  }
  if (warn && (labelStack_.size() > 1 || labelStack_.front()->style() == nullptr)) {
    QV_LOG_WARN("book", "%s ends with %zu element(s) still open; closing them",
                xmlReader_ == nullptr ? "" : xmlReader_->filePath().c_str(),
                labelStack_.size() - (labelStack_.front()->style() == nullptr ? 0 : 1));
  }
  while (labelStack_.size() > 1) {
    closeLabel(labelStack_.back()->kind());
  }
  if (labelStack_.front()->style() == nullptr) {
    closeLabel(labelStack_.front()->kind());
  }
}

void BookReader::addTextLabel(int first, int last) {
  first = std::max(first, static_cast<int>(partFirst()));
  if (last < first || labelStack_.empty()) {
    return;
  }
  BaseLabel* parent = labelStack_.back();
  auto* text = new TextLabel(first, last);
  text->setParent(parent);
  parent->addChild(text);
  text->setChildIndex(parent->childCount() - 1);
}

bool BookReader::addImage(int width, int height, const char* path, const char* altText,
                          const char* className, const char* elementId,
                          const char* styleAttribute) {
  if (labelStack_.empty()) {
    return false;
  }
  if (skipsNextElement()) {
    appendPicture(nullptr);  // counts its place
    return false;
  }
  startingPart();
  auto* element = new ImageElement(width, height, path, altText);
  if (!appendPicture(element)) {
    return false;
  }
  const int32_t index = static_cast<int32_t>(elements_.size()) - 1;
  if (labelStack_.size() >= kMaxLabelDepth) {
    // Past the depth cap the picture still shows, under the innermost label;
    // its end is matched like any flattened element.
    element->setLabel(labelStack_.back());
    ++suppressedDepth_;
    return true;
  }
  auto* label =
      new ImageLabel(index, path, altText, className, elementId, styleAttribute);
  label->setStartOffset(eventOffset());
  label->setParent(labelStack_.back());
  labelStack_.push_back(label);
  element->setLabel(label);
  label->setStyle(cachedStyle(keyStrings(*label)));
  return true;
}

void BookReader::setLink(const char* elementId, const char* href) {
  if (!lastOpenMadeLabel_ || labelStack_.empty() || labelStack_.back()->kind() != LabelKindA) {
    return;
  }
  auto* link = static_cast<ALabel*>(labelStack_.back());
  link->setName(elementId);
  link->setHref(href, xmlReader_ == nullptr ? std::string() : xmlReader_->filePath());
  links_.push_back(link);
}

std::string BookReader::keyString(const BaseLabel& label) { return labelKeyString(label); }

std::vector<std::string> BookReader::keyStrings(const BaseLabel& label) {
  std::vector<std::string> keys;
  for (const BaseLabel* up = &label; up != nullptr; up = up->parent()) {
    keys.push_back(keyString(*up));
  }
  return keys;
}

std::string BookReader::joinKeyStrings(const std::vector<std::string>& keys) {
  std::string joined;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    joined += *it;
  }
  return joined;
}

CssStyle* BookReader::cachedStyle(const std::vector<std::string>& keys) {
  const std::string joined = joinKeyStrings(keys);
  const auto found = styleMap_.find(joined);
  if (found != styleMap_.end()) {
    return found->second;
  }
  CssStyle* style = computeStyle(keys);
  styleMap_[joined] = style;
  return style;
}

CssStyle* BookReader::computeStyle(const std::vector<std::string>& keys) {
  auto* style = new CssStyle();
  if (cssParse_ != nullptr) {
    style->apply(cssParse_->styleFor(ZLFile(cssPath_).path, keys));
  }
  style->applyPageStyle(*sharedPageStyle());
  return style;
}

CssStyle* BookReader::inlineStyle(const std::string& text, const std::vector<std::string>& keys) {
  auto* style = new CssStyle();
  if (cssParse_ != nullptr) {
    const std::string base = xmlReader_ == nullptr ? std::string() : xmlReader_->filePath();
    const CssBlock* inlineBlock = cssParse_->parseInline(text, base);
    const CssBlock* answer = cssParse_->styleFor(ZLFile(cssPath_).path, keys);
    style->apply(cssParse_->mergeInline(inlineBlock, answer));
  }
  style->applyPageStyle(*sharedPageStyle());
  storeOwnStyle(std::string(), style);
  return style;
}
