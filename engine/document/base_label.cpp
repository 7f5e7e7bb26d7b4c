/*
 * Derives what layout and style matching need to know about a label from its kind, its own
 * classes, its style and its chain of parents. The constructor stores the attribute strings, and
 * the queries compute their answers from them on each call, except the class path, which is
 * cached. The free functions at the end turn kinds into names and build selector keys from them.
 */
#include "engine/document/base_label.h"

#include <cstring>

#include "engine/base/text_utils.h"
#include "engine/document/css_style.h"

namespace {

bool isEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// A plain substring search: the fragment may stand anywhere in the class string, not just as a
// whole class name.
bool contains(const std::string& text, const char* fragment) {
  return text.find(fragment) != std::string::npos;
}

}  // namespace

BaseLabel::BaseLabel(int32_t kind, int32_t startIndex, const char* className,
                     const char* elementId, const char* styleAttribute)
    : kind_(kind), startIndex_(startIndex) {
  if (!isEmpty(className) || !isEmpty(elementId) || !isEmpty(styleAttribute)) {
    strings_ = std::make_unique<Strings>();
    if (className != nullptr) strings_->className = className;
    if (elementId != nullptr) strings_->elementId = elementId;
    if (styleAttribute != nullptr) strings_->styleAttribute = styleAttribute;
  }
}

BaseLabel::~BaseLabel() = default;

const std::string& BaseLabel::emptyString() {
  static const std::string empty;
  return empty;
}

// For a body of class "x", a div without one and a p of class "y", the walk collects "y", "", "x"
// and the reversed append gives "xy". Once cached, the path no longer follows a change of parent.
const std::string& BaseLabel::classPath() const {
  if (strings_ && !strings_->classPath.empty()) {
    return strings_->classPath;
  }
  // Collected upwards, appended root first. The walk is a loop, not a
  // recursion: the tree may be deep.
  std::vector<const std::string*> names;
  size_t total = 0;
  for (const BaseLabel* label = this; label != nullptr; label = label->parent_) {
    names.push_back(&label->className());
    total += names.back()->size();
  }
  if (total == 0) {
    return emptyString();  // nothing to cache: no label on the way has a class
  }
  if (!strings_) {
    // The pointers collected above stay valid: this label's own entry points at the shared empty
    // string, not into the new block.
    strings_ = std::make_unique<Strings>();
  }
  std::string& path = strings_->classPath;
  path.reserve(total);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += **it;
  }
  return path;
}

// The first match wins, so the order of the tests is the precedence: a list stays a list whatever
// its class, and a div with both picture and gallery classes is a body picture.
LabelLayoutKind BaseLabel::layoutKind() const {
  if (kind_ == LabelKindUL || kind_ == LabelKindOL) {
    return LabelLayoutList;
  }
  if (kind_ == LabelKindSpan && contains(className(), "qv-dropCaps")) {
    return LabelLayoutDropCap;
  }
  // Also catches the table kinds and text, which are numbered above LabelKindA.
  if (kind_ >= LabelKindA) {
    return LabelLayoutInline;
  }
  if (kind_ >= LabelKindH1 && kind_ <= LabelKindH3) {
    return LabelLayoutHeading;
  }
  if (kind_ == LabelKindDiv && contains(className(), "qv-bodyPic")) {
    return LabelLayoutBodyPicture;
  }
  if (kind_ == LabelKindDiv && contains(className(), "qv-gallery")) {
    return LabelLayoutGallery;
  }
  if (contains(className(), "qv-singlePara")) {
    return LabelLayoutSinglePara;
  }
  return LabelLayoutBlock;
}

bool BaseLabel::isBlockBox() const {
  if (kind_ < LabelKindA) {
    return true;
  }
  return kind_ == LabelKindSpan && style_ != nullptr && style_->floatMode() != 0;
}

bool BaseLabel::hasDecoration() const {
  if (style_ == nullptr) {
    return false;
  }
  return style_->declaredBackgroundColor() != -1 || !style_->backgroundImage().empty() ||
         style_->hasBorderStyle();
}

bool BaseLabel::hasNoEdge(int side, double reference) const {
  if (style_ == nullptr) {
    return true;
  }
  return style_->paddingPixels(side, reference) == 0.0 &&
         style_->borderWidthPixels(side, reference) == 0.0;
}

void BaseLabel::collapseEdge(int side, double& total, double& margin, double reference) const {
  const double m = style_ == nullptr ? 0.0 : style_->marginPixels(side, reference);
  if (hasNoEdge(side, reference)) {
    // With a running margin of 12, a margin of 20 raises the total by 8, while a margin of 8 adds
    // nothing.
    const double old = margin;
    margin = old > m ? old : m;
    total += margin - old;
  } else {
    margin = m;
    total += style_->edgePixels(side, reference);
  }
}

bool isSpanTag(const char* tag) { return tag != nullptr && std::strcmp(tag, "span") == 0; }

const char* labelTagName(int32_t kind) {
  // Indexed by kind, so the order must match LabelKind up to LabelKindImage.
  static const char* const kNames[] = {"body", "h1", "h2", "h3", "h4", "h5", "h6", "ul",
                                       "ol",   "li", "p",  "div", "a", "span", "img"};
  if (kind < 0 || kind > LabelKindImage) {
    return "";
  }
  return kNames[kind];
}

const char* labelKindName(int32_t kind) {
  static const char* const kNames[] = {"table", "th", "tr", "td", "text"};
  if (kind >= 0 && kind <= LabelKindImage) {
    return labelTagName(kind);
  }
  if (kind >= LabelKindTable && kind <= LabelKindText) {
    return kNames[kind - LabelKindTable];
  }
  return "?";
}

std::string labelKeyString(const BaseLabel& label) {
  // Empty for table kinds and text, so a td of class "x" gets the key " .x .x".
  const std::string tag = labelTagName(label.kind());
  std::string key = tag;
  if (label.className().empty()) {
    return key;
  }
  std::vector<std::string> classes;
  splitString(label.className(), " ", classes);
  for (const std::string& name : classes) {
    key += " .";
    key += name;
    key += ' ';
    key += tag;
    key += '.';
    key += name;
  }
  return key;
}
