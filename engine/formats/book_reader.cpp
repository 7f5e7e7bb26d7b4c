#include "engine/formats/book_reader.h"

#include "base/log/log.h"
#include "engine/base/zl_file.h"
#include "engine/document/a_label.h"
#include "engine/document/css_style.h"
#include "engine/document/element_labels.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"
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

int32_t BookReader::readFile(const std::string& path, bool elementsOnly, bool countOnly) {
  const std::string cleaned = ZLFile(path).path;
  delete xmlReader_;
  xmlReader_ = createXmlReader(elementsOnly);
  suppressedDepth_ = 0;
  const int32_t status = xmlReader_->readContentFile(cleaned);
  if (status != -1) {
    return status;
  }
  if (!elementsOnly) {
    closeOpenLabels();
  }
  layout(countOnly);
  return status;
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

void BookReader::closeOpenLabels() {
  suppressedDepth_ = 0;
  if (labelStack_.empty()) {
    return;
  }
  if (labelStack_.size() > 1 || labelStack_.front()->style() == nullptr) {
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
