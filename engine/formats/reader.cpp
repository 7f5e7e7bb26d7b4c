#include "engine/formats/reader.h"

#include <algorithm>

#include "base/log/log.h"
#include "engine/base/scoped_lock.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/document/a_label.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/document/reader_layout.h"
#include "engine/formats/css_parse.h"
#include "engine/formats/sheet_share.h"

namespace {

double luminance(int32_t color) {
  return 0.299 * ((color >> 16) & 0xFF) + 0.587 * ((color >> 8) & 0xFF) + 0.114 * (color & 0xFF);
}

}  // namespace

BaseReader::BaseReader(const std::string& cssPath) : cssPath_(cssPath) {
  // No room reserved ahead: a TXT book of short chapters makes a reader per
  // chapter, and 80 KB taken and given back for each kept the allocator
  // growing and shrinking its heap; the lists grow geometrically anyway.
  initMutex(&mutex_);
  IStyleSheetShare* share = styleSheetShare();
  if (share != nullptr) cssParseHolder_ = share->cssParse(cssPath_.c_str());
  if (!cssParseHolder_) {
    cssParseHolder_ = new CssParse();
    cssParseHolder_->load(ZLFile(cssPath_).path);
    // Without a book cache to hand it to, this reader is its only holder.
    if (share != nullptr) share->putCssParse(cssPath_.c_str(), cssParseHolder_);
  }
  cssParse_ = cssParseHolder_.get();
}

BaseReader::~BaseReader() {
  clearPages();
  dropContent();
  chapters_.clear();
  cssParse_ = nullptr;
  cssParseHolder_ = nullptr;
  destroyMutex(&mutex_);
}

void BaseReader::dropContent() {
  elements_.clear();
  links_.clear();
  // The root's tree holds every closed label; labels still open (a read that
  // stopped half-way) are not yet anyone's children and go one by one.
  for (BaseLabel* label : labelStack_) {
    deleteLabelTree(label);
  }
  labelStack_.clear();
  lineBreaks_.clear();
  lineBreakPending_ = false;
  for (auto& entry : styleMap_) {
    delete entry.second;
  }
  styleMap_.clear();
  rootStyle_ = nullptr;
  partFull_ = false;
}

void BaseReader::collectAnchors(std::vector<Anchor>& out) const {
  for (const ALabel* link : links_) {
    if (link != nullptr) out.push_back({link->name(), link->startIndex(), link->endIndex(), true});
  }
  // Then the ids of every other element, after the links so that a link's
  // name keeps winning a lookup: tables of contents and note references
  // point at headings, sections and list items at least as often as at
  // <a id> (every pandoc book does), and without these their targets would
  // all land on the file's first page.
  std::vector<const BaseLabel*> pending;
  if (const BaseLabel* root = rootLabel()) pending.push_back(root);
  while (!pending.empty()) {
    const BaseLabel* label = pending.back();
    pending.pop_back();
    if (label->kind() != LabelKindA && !label->elementId().empty()) {
      out.push_back({label->elementId(), label->startIndex(), label->endIndex(), false});
    }
    // Children pushed last to first so that anchors come in document order.
    const std::vector<BaseLabel*>& children = label->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (*it != nullptr) pending.push_back(*it);
    }
  }
}

int32_t BaseReader::readFile(const std::string&, bool, bool) { return -4; }

int32_t BaseReader::readRange(const std::string&, int32_t, int32_t, bool) { return -4; }

int32_t BaseReader::readText(const DynamicArray<unsigned short>&) { return -4; }

bool BaseReader::layout(bool countOnly) { return runLayout(countOnly, -1); }

bool BaseReader::layoutLeadingPages(int32_t lastPage, bool* cancelled) {
  const bool ran = runLayout(false, lastPage);
  if (cancelled != nullptr) *cancelled = !ran;
  // The reader is laid out no further than those pages: anything but
  // drawing them lays it out again.
  laidOut_ = false;
  return ran && pages_.size() > static_cast<size_t>(lastPage);
}

bool BaseReader::runLayout(bool countOnly, int32_t lastPage) {
  PageStyle* pageStyle = sharedPageStyle();
  pageStyle->fontSize();  // settles the side margin the base font size needs
  ReaderLayoutRequest request;
  request.reader = this;
  request.elements = &elements_;
  request.pages = &pages_;
  request.pageBox.right = pageStyle->pageWidth();
  request.pageBox.bottom = pageStyle->pageHeight();
  request.margins.left = pageStyle->marginSide();
  request.margins.top = pageStyle->marginTop();
  request.margins.right = pageStyle->marginSide();
  request.margins.bottom = pageStyle->marginBottom();
  request.countOnly = countOnly;
  request.lastPage = lastPage;

  IReaderLayout* layout = nullptr;
  {
    ScopedLock lock(&mutex_);
    if (cancelPending_) {
      cancelPending_ = false;
      laidOut_ = false;
      return false;
    }
    layout = createReaderLayout(request);
    currentLayout_ = layout;
  }

  bool complete = true;
  BaseLabel* root = rootLabel();
  if (root != nullptr && root->style() != nullptr) {
    updateColors(pageStyle->textColor(), pageStyle->backgroundColor(),
                 root->style()->backgroundColor());
    layout->layoutLabel(root);
    if (layout->stoppedAfterLastPage()) {
      // The pages after the last one asked are unfinished.
      while (pages_.size() > static_cast<size_t>(lastPage) + 1) {
        delete pages_.back();
        pages_.pop_back();
      }
    } else if (layout->isCancelled()) {
      clearPages();
      complete = false;
    } else {
      layout->finishPages();
    }
  }

  {
    ScopedLock lock(&mutex_);
    currentLayout_ = nullptr;
  }
  delete layout;
  laidOut_ = complete;
  return complete;
}

void BaseReader::cancel() {
  ScopedLock lock(&mutex_);
  if (currentLayout_ != nullptr) {
    currentLayout_->cancel();
  } else {
    cancelPending_ = true;
  }
}

void BaseReader::discardPendingCancel() {
  ScopedLock lock(&mutex_);
  cancelPending_ = false;
}

void BaseReader::clearPages() {
  for (BasePage* page : pages_) {
    delete page;
  }
  pages_.clear();
}

size_t BaseReader::approximateBytes() const {
  // What malloc adds to each object, and the slot in the owner's vector.
  constexpr size_t kPerObject = 16 + sizeof(void*);
  size_t bytes = sizeof(*this);
  bytes += elements_.memoryBytes();
  bytes += styleMap_.size() * (sizeof(CssStyle) + 64 + kPerObject);
  for (const BasePage* page : pages_) {
    if (page == nullptr) continue;
    bytes += sizeof(BasePage) + kPerObject;
    bytes += page->lines().size() * (sizeof(PageLine) + 2 * kPerObject);
    bytes += page->rects().size() * sizeof(RectInfo);
  }
  std::vector<const BaseLabel*> pending;
  if (const BaseLabel* root = rootLabel()) pending.push_back(root);
  while (!pending.empty()) {
    const BaseLabel* label = pending.back();
    pending.pop_back();
    bytes += sizeof(BaseLabel) + kPerObject;
    for (const BaseLabel* child : label->children()) {
      if (child != nullptr) pending.push_back(child);
    }
  }
  return bytes;
}

void BaseReader::deleteLabelTree(BaseLabel* label) {
  if (label == nullptr) {
    return;
  }
  // Every label of the subtree in pre-order; deleting from the back frees
  // children before their parents without recursion.
  std::vector<BaseLabel*> all;
  all.push_back(label);
  for (size_t i = 0; i < all.size(); ++i) {
    for (BaseLabel* child : all[i]->children()) {
      if (child != nullptr) all.push_back(child);
    }
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    delete *it;
  }
}

void BaseReader::updateColors(int32_t textColor, int32_t backgroundColor,
                              int32_t rootBackground) {
  invertsBookColors_ = false;
  pageTextColor_ = textColor;
  pageBackgroundColor_ = backgroundColor;
  if (rootBackground == -1) {
    rootBackground = 0xFFFFFF;
  }
  const bool pageLight = luminance(backgroundColor) > 128.0;
  const bool rootLight = luminance(rootBackground) > 128.0;
  invertsBookColors_ = pageLight != rootLight;
}

void BaseReader::applyColors() {
  if (labelStack_.empty()) {
    return;
  }
  PageStyle* pageStyle = sharedPageStyle();
  const BaseLabel* root = labelStack_.front();
  const int32_t rootBackground = root->style() == nullptr ? -1 : root->style()->backgroundColor();
  updateColors(pageStyle->textColor(), pageStyle->backgroundColor(), rootBackground);
}

void BaseReader::restyle() {
  clearPages();
  PageStyle* pageStyle = sharedPageStyle();
  for (auto& entry : styleMap_) {
    entry.second->applyPageStyle(*pageStyle);
  }
  layout(false);
}

CssStyle* BaseReader::createStyle(const std::string& selector) {
  auto* style = new CssStyle();
  if (cssParse_ != nullptr) {
    style->apply(cssParse_->styleForKeyString(ZLFile(cssPath_).path, selector));
  }
  style->applyPageStyle(*sharedPageStyle());
  return style;
}

std::string BaseReader::storeOwnStyle(const std::string& prefix, CssStyle* style) {
  std::string key;
  do {
    key = prefix;
    appendDecimal(key, ++styleCounter_);
  } while (styleMap_.count(key) != 0);
  styleMap_[key] = style;
  return key;
}

void BaseReader::setPart(size_t first, size_t count) {
  partFirst_ = first;
  partEnd_ = first + std::min(count, kMaxElements);
  partFull_ = false;
}

void BaseReader::beginNextPart(size_t count) {
  const size_t first = partEnd_;
  const bool lineBreakPending = lineBreakPending_;
  dropContent();
  elements_.appendSkipped(first);
  setPart(first, count);
  // A break before the first element of the part is that element's.
  lineBreakPending_ = lineBreakPending;
}

bool BaseReader::roomForElement() {
  if (elements_.size() >= partEnd_) {
    partFull_ = true;
    if (partEnd_ - partFirst_ >= kMaxElements && !elementsCapWarned_) {
      QV_LOG_WARN("reader", "more than %zu elements in one content unit; the rest is dropped",
                  kMaxElements);
      elementsCapWarned_ = true;
    }
    return false;
  }
  if (lineBreakPending_) {
    // A break before an element that is not held is that element's.
    if (!skipsNextElement()) lineBreaks_.push_back(static_cast<int32_t>(elements_.size()));
    lineBreakPending_ = false;
  }
  return true;
}

TextElement* BaseReader::appendCharacter(unsigned short unit, BaseLabel* label) {
  if (!roomForElement()) return nullptr;
  if (skipsNextElement()) {
    elements_.appendSkipped();
    return &scratch_;
  }
  TextElement* element = elements_.appendCharacter(unit);
  element->setLabel(label);
  return element;
}

bool BaseReader::appendPicture(ImageElement* picture) {
  if (!roomForElement()) {
    delete picture;
    return false;
  }
  if (skipsNextElement()) {
    elements_.appendSkipped();
    delete picture;
    return false;
  }
  elements_.appendPicture(picture);
  return true;
}

bool BaseReader::startsNewLine(int32_t index) const {
  return std::binary_search(lineBreaks_.begin(), lineBreaks_.end(), index);
}
