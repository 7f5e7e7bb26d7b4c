// Elements: what a reader's content is made of. One TextElement per UTF-16
// unit, one ImageElement per picture. Layout fills in the coordinates (page
// pixels): a character's left is its pen position and right its left plus its
// advance, while top and bottom are both its baseline, one stored value; a
// picture's box is its drawn rectangle. Elements are owned by their reader's element list; pages,
// lines and selections refer to them by index or plain pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "engine/base/dynamic_array.h"
#include "engine/document/element_slab.h"

class BaseLabel;

enum ElementKind : int32_t {
  ElementKindBase = 0,
  ElementKindText = 1,
  ElementKindImage = 3,
};

// Elements carry no table of virtual functions: a book holds one per UTF-16
// unit, and a pointer in each would be a sixth of its size. The kind is a
// byte, and deleting through a BaseElement pointer (as the element lists
// and list markers do) goes to the destroying delete below, which ends the
// element as its kind.
class BaseElement {
 public:
  ~BaseElement() = default;
  BaseElement(const BaseElement&) = delete;
  BaseElement& operator=(const BaseElement&) = delete;
  static void operator delete(BaseElement* element, std::destroying_delete_t);

  int32_t kind() const { return kind_; }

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
  BaseLabel* label() const { return label_; }
  void setLabel(BaseLabel* label) { label_ = label; }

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
  uint8_t spacing() const { return spacing_; }
  void setSpacing(uint8_t spacing) { spacing_ = spacing; }
  bool isHiddenSpace() const { return spacing_ == kSpacingHidden; }
  bool hasSoftSpace() const { return spacing_ == kSpacingSoftSpace; }

 protected:
  explicit BaseElement(ElementKind kind) : kind_(static_cast<uint8_t>(kind)) {}

 private:
  double left_ = 0.0;
  double top_ = 0.0;
  BaseLabel* label_ = nullptr;
  double right_ = 0.0;
  uint8_t spacing_ = kSpacingNormal;
  const uint8_t kind_;
};

class TextElement : public BaseElement {
 public:
  explicit TextElement(unsigned short character)
      : BaseElement(ElementKindText), character_(character) {}

  // A book has one of these per character: they live in slabs rather than
  // one malloc each (see element_slab.h).
  static void* operator new(size_t) {
    void* slot = ElementSlab::allocate();
    if (slot == nullptr) throw std::bad_alloc();
    return slot;
  }
  static void operator delete(void* pointer) { ElementSlab::release(pointer); }
  unsigned short character() const { return character_; }

 private:
  unsigned short character_;
};

static_assert(sizeof(TextElement) == ElementSlab::kSlotBytes &&
                  alignof(TextElement) <= ElementSlab::kSlotAlignment,
              "a TextElement fills one slab slot exactly");

class ImageElement : public BaseElement {
 public:
  // A null path or alternative text is taken as empty; the text is UTF-8.
  ImageElement(int32_t naturalWidth, int32_t naturalHeight, const char* src, const char* altText);
  // From the heap, like any object (the base's destroying delete would
  // otherwise be found for a delete through an ImageElement pointer).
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
  return kind_ == ElementKindImage ? static_cast<const ImageElement*>(this)->bottom_ : top_;
}

inline void BaseElement::setBottom(double v) {
  if (kind_ == ElementKindImage) static_cast<ImageElement*>(this)->bottom_ = v;
}
