// Elements: what a reader's content is made of. One TextElement per UTF-16
// unit, one ImageElement per picture. Layout fills in the coordinates (page
// pixels): a character's left is its pen position and right its left plus its
// advance, while top and bottom are both its baseline, one stored value; a
// picture's box is its drawn rectangle. Elements are owned by their reader's element list
// (element_list.h), which keeps characters in place; pages, lines and
// selections refer to them by index or plain pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/dynamic_array.h"

class BaseLabel;

enum ElementKind : int32_t {
  ElementKindBase = 0,
  ElementKindText = 1,
  ElementKindImage = 3,
};

// Elements carry no table of virtual functions: a book holds one per UTF-16
// unit, and a pointer in each would add a quarter to its size. The kind is
// a bit. Nothing is deleted through a BaseElement pointer: an element list
// ends its characters with their cells and deletes its pictures as pictures.
//
// For the same reason a character is 32 bytes: its three coordinates and
// one word that holds its label's address, its UTF-16 unit, its spacing and
// its kind. A label is an object of at least pointer alignment, and a
// process's addresses fit in 48 bits (x86-64 and AArch64 alike), so the
// address keeps bits 3 to 47 of the word; the unit takes the top 16 bits,
// the kind and the spacing the low three.
class BaseElement {
 public:
  ~BaseElement() = default;
  BaseElement(const BaseElement&) = delete;
  BaseElement& operator=(const BaseElement&) = delete;
  // Never deleted as a BaseElement (see above).
  static void operator delete(void*) = delete;

  int32_t kind() const { return (word_ & kImageBit) != 0 ? ElementKindImage : ElementKindText; }

  double left() const { return left_; }
  double top() const { return top_; }
  double right() const { return right_; }
  // A character's bottom is its top (both its baseline), so that a book's
  // hundreds of thousands of characters do not each carry a second copy:
  // setting a character's bottom does nothing, code that moves an element
  // moves its top and bottom alike. A picture keeps a bottom of its own.
  double bottom() const;
  void setBottom(double v);
  void setLeft(double v) { left_ = v; }
  void setTop(double v) { top_ = v; }
  void setRight(double v) { right_ = v; }

  // The label that owns the element; not owned, null until its creator sets it.
  BaseLabel* label() const { return reinterpret_cast<BaseLabel*>(word_ & kLabelBits); }
  void setLabel(BaseLabel* label) {
    const auto address = reinterpret_cast<uintptr_t>(label);
    if ((address & ~kLabelBits) != 0) [[unlikely]]
      stopOnUnfitLabel(label);
    word_ = (word_ & ~kLabelBits) | address;
  }

  // How the source's white space shows around the element. Every unit of
  // a run stays an element (stored positions count them), so what HTML
  // would collapse is decided here instead:
  //   kSpacingHidden     the element takes no room, draws nothing, never
  //                      starts a line and is left out of the page's text
  //                      (the second and further blanks of a stretch, blanks
  //                      at a line's start or end);
  //   kSpacingSoftSpace  the element is followed by the width of one space
  //                      that has no element of its own (a source line break
  //                      between words, or a blank trimmed at a tag).
  enum Spacing : uint8_t { kSpacingNormal = 0, kSpacingHidden = 1, kSpacingSoftSpace = 2 };
  uint8_t spacing() const { return static_cast<uint8_t>(word_ & kSpacingBits); }
  void setSpacing(uint8_t spacing) { word_ = (word_ & ~kSpacingBits) | (spacing & kSpacingBits); }
  bool isHiddenSpace() const { return spacing() == kSpacingHidden; }
  bool hasSoftSpace() const { return spacing() == kSpacingSoftSpace; }

 protected:
  // Text or image: no element is of another kind.
  explicit BaseElement(ElementKind kind, unsigned short unit = 0)
      : word_((kind == ElementKindImage ? kImageBit : 0) | (uint64_t{unit} << kUnitShift)) {}

  unsigned short unit() const { return static_cast<unsigned short>(word_ >> kUnitShift); }

 private:
  // A list keeps a character in place and marks a cell that points to a
  // picture by the image bit of the word (see element_list.h).
  friend class ElementList;

  // A label address the word cannot keep stops the program rather than
  // come back later as another label.
  [[noreturn]] static void stopOnUnfitLabel(const BaseLabel* label);

  static constexpr uint64_t kSpacingBits = 0x3;
  static constexpr uint64_t kImageBit = 0x4;
  static constexpr uint64_t kLabelBits = 0x0000FFFFFFFFFFF8;
  static constexpr unsigned kUnitShift = 48;

  double left_ = 0.0;
  double top_ = 0.0;
  double right_ = 0.0;
  uint64_t word_;
};

class TextElement : public BaseElement {
 public:
  explicit TextElement(unsigned short character) : BaseElement(ElementKindText, character) {}

  // A book has one of these per character: they stand in an element list's
  // cells (or, one at a time, on the stack), never one `new` each.
  static void* operator new(size_t) = delete;
  unsigned short character() const { return unit(); }
};

static_assert(sizeof(TextElement) == 32, "a character is its coordinates and one word");

class ImageElement : public BaseElement {
 public:
  // A null path or alternative text is taken as empty; the text is UTF-8.
  ImageElement(int32_t naturalWidth, int32_t naturalHeight, const char* src, const char* altText);
  // From the heap, like any object (the base's deleted operator delete
  // would otherwise be found for a delete through an ImageElement pointer);
  // the pair is declared together so a new and its delete match.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* pointer) { ::operator delete(pointer); }

  int32_t displayWidth() const { return displayWidth_; }
  int32_t displayHeight() const { return displayHeight_; }
  void setDisplayWidth(int32_t width) { displayWidth_ = width; }
  void setDisplayHeight(int32_t height) { displayHeight_ = height; }
  int32_t naturalWidth() const { return naturalWidth_; }
  int32_t naturalHeight() const { return naturalHeight_; }
  const std::string& src() const { return src_; }
  const DynamicArray<unsigned short>& altText() const { return altText_; }

 private:
  friend class BaseElement;
  double bottom_ = 0.0;
  int32_t displayWidth_ = 0;
  int32_t displayHeight_ = 0;
  int32_t naturalWidth_;
  int32_t naturalHeight_;
  std::string src_;
  DynamicArray<unsigned short> altText_;
};

inline double BaseElement::bottom() const {
  return kind() == ElementKindImage ? static_cast<const ImageElement*>(this)->bottom_ : top_;
}

inline void BaseElement::setBottom(double v) {
  if (kind() == ElementKindImage) static_cast<ImageElement*>(this)->bottom_ = v;
}
