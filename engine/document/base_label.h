// BaseLabel: the engine's node for one element of a content file.
//
// The book reader makes one label per XHTML element it knows and one text
// label per run of character data, while it appends the characters and
// pictures to the reader's flat element list. A label holds no text: it
// covers a contiguous range of element indexes and carries the element's
// class, id and style attributes, its computed style, its place in the tree
// and the byte offsets of its tags in the source file. Layout walks the tree
// to place elements; hit testing walks from an element's label upwards.
//
// Ownership: labels belong to the reader that built them, which deletes the
// whole tree (children first). A label never deletes its children or its
// style (the reader's style map owns styles). After reading, the tree only
// changes through the class-path cache, filled on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CssStyle;

// The kind of a label; kinds below LabelKindA are block kinds.
enum LabelKind : int32_t {
  LabelKindBody = 0,
  LabelKindH1 = 1,
  LabelKindH2 = 2,
  LabelKindH3 = 3,
  LabelKindH4 = 4,
  LabelKindH5 = 5,
  LabelKindH6 = 6,
  LabelKindUL = 7,
  LabelKindOL = 8,
  LabelKindLI = 9,
  LabelKindP = 10,
  LabelKindDiv = 11,
  LabelKindA = 12,
  LabelKindSpan = 13,
  LabelKindImage = 14,
  LabelKindTable = 15,
  LabelKindTh = 16,
  LabelKindTr = 17,
  LabelKindTd = 18,
  LabelKindText = 19,
};

// How the block layout treats a label.
enum LabelLayoutKind : int32_t {
  LabelLayoutInline = 0,
  LabelLayoutBlock = 1,
  LabelLayoutHeading = 2,
  LabelLayoutBodyPicture = 3,
  LabelLayoutDropCap = 4,
  LabelLayoutSinglePara = 5,
  LabelLayoutGallery = 6,
  LabelLayoutList = 7,
};

class BaseLabel {
 public:
  virtual ~BaseLabel();
  BaseLabel(const BaseLabel&) = delete;
  BaseLabel& operator=(const BaseLabel&) = delete;

  int32_t kind() const { return kind_; }
  int32_t startIndex() const { return startIndex_; }
  // A reader that holds a part of its content starts the labels that reach
  // into the part with its first element.
  void setStartIndex(int32_t index) { startIndex_ = index; }
  // -1 while the element is open.
  int32_t endIndex() const { return endIndex_; }
  void setEndIndex(int32_t index) { endIndex_ = index; }

  const std::string& className() const { return strings_ ? strings_->className : emptyString(); }
  const std::string& styleAttribute() const {
    return strings_ ? strings_->styleAttribute : emptyString();
  }
  const std::string& elementId() const { return strings_ ? strings_->elementId : emptyString(); }

  BaseLabel* parent() const { return parent_; }
  void setParent(BaseLabel* parent) { parent_ = parent; }
  CssStyle* style() const { return style_; }
  void setStyle(CssStyle* style) { style_ = style; }

  const std::vector<BaseLabel*>& children() const { return children_; }
  int32_t childCount() const { return static_cast<int32_t>(children_.size()); }
  // Appends without touching the child: the caller sets its parent and index.
  void addChild(BaseLabel* child) { children_.push_back(child); }
  // -1 for the root.
  int32_t childIndex() const { return childIndex_; }
  void setChildIndex(int32_t index) { childIndex_ = index; }

  // Byte offsets of the start and end tags in the source file; -1 unknown.
  int32_t startOffset() const { return startOffset_; }
  void setStartOffset(int32_t offset) { startOffset_ = offset; }
  int32_t endOffset() const { return endOffset_; }
  void setEndOffset(int32_t offset) { endOffset_ = offset; }

  // The class names of the root down to this label, concatenated with
  // nothing between them; cached once non-empty. Class tests that must see
  // an ancestor's class search this string, tests of the label alone search
  // className().
  const std::string& classPath() const;

  LabelLayoutKind layoutKind() const;
  // A block kind, or a span whose style floats.
  bool isBlockBox() const;
  // The style declares a background colour or picture, or a border style.
  // Asked only of labels with a style.
  bool hasDecoration() const;
  // No style, or zero padding and border width on `side` (0 left, 1 top,
  // 2 right, 3 bottom); percentages are taken of `reference`.
  bool hasNoEdge(int side, double reference = 0.0) const;
  // Adds this label's edge on `side` to a running total in which adjacent
  // margins collapse: without padding and border the margin merges with the
  // running one (the total grows by the difference); otherwise margin, border
  // and padding all count and the running margin restarts at this margin.
  // A label without a style has a zero edge.
  void collapseEdge(int side, double& total, double& margin, double reference = 0.0) const;

 protected:
  // Null attribute strings are taken as empty.
  BaseLabel(int32_t kind, int32_t startIndex, const char* className, const char* elementId,
            const char* styleAttribute);

  // The attribute strings and the class-path cache, made only for a label
  // that has one: most labels (every text label) have none, and a chapter
  // may hold millions of labels.
  struct Strings {
    std::string className;
    std::string styleAttribute;
    std::string elementId;
    std::string classPath;
  };
  static const std::string& emptyString();

  // Ordered so that no padding is left between the members.
  int32_t kind_;
  int32_t startIndex_ = 0;
  int32_t endIndex_ = -1;
  int32_t childIndex_ = -1;
  mutable std::unique_ptr<Strings> strings_;
  std::vector<BaseLabel*> children_;
  BaseLabel* parent_ = nullptr;
  CssStyle* style_ = nullptr;
  int32_t startOffset_ = -1;
  int32_t endOffset_ = -1;
};

// True when `tag` is exactly "span"; null is not.
bool isSpanTag(const char* tag);

// The element name a label kind stands for ("body", "h1", ..., "img"); empty
// for the table kinds and text, which take no tag rules.
const char* labelTagName(int32_t kind);
// A readable name of every kind ("td", "text"), for dumps; "?" outside 0-19.
const char* labelKindName(int32_t kind);
// The selector key string of one label: its tag name, then for each class c
// " .c tag.c" ("p .a p.a .b p.b" for <p class="a b">).
std::string labelKeyString(const BaseLabel& label);
