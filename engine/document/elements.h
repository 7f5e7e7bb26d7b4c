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

class BaseElement {
 public:
  virtual ~BaseElement() = default;
  BaseElement(const BaseElement&) = delete;
  BaseElement& operator=(const BaseElement&) = delete;

  virtual int32_t kind() const { return ElementKindBase; }

  double left() const { return left_; }
  double top() const { return top_; }
  double right() const { return right_; }
  // A character's bottom is its top (both its baseline), so that a book's
  // hundreds of thousands of characters do not each carry a second copy:
  // setting a character's bottom does nothing, code that moves an element
  // moves its top and bottom alike. A picture keeps a bottom of its own.
  inline double bottom() const;
  inline void setBottom(double v);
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
  // `ownBottom`: the derived element stores a bottom of its own (pictures).
  explicit BaseElement(bool ownBottom) : ownBottom_(ownBottom) {}

 private:
  double left_ = 0.0;
  double top_ = 0.0;
  BaseLabel* label_ = nullptr;
  double right_ = 0.0;
  uint8_t spacing_ = kSpacingNormal;
  const bool ownBottom_;
};

class TextElement : public BaseElement {
 public:
  explicit TextElement(unsigned short character) : BaseElement(false), character_(character) {}

  // A book has one of these per character: they live in slabs rather than
  // one malloc each (see element_slab.h). Deleting through a BaseElement
  // pointer comes here too, the destructor being virtual.
  static void* operator new(size_t size) {
    if (size != ElementSlab::kSlotBytes) return ::operator new(size);
    void* slot = ElementSlab::allocate();
    if (slot == nullptr) throw std::bad_alloc();
    return slot;
  }
  static void operator delete(void* pointer, size_t size) {
    if (size != ElementSlab::kSlotBytes) {
      // Unsized: not every compiler enables sized deallocation by default.
      ::operator delete(pointer);
      return;
    }
    ElementSlab::release(pointer);
  }
  int32_t kind() const override { return ElementKindText; }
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
  int32_t kind() const override { return ElementKindImage; }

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

double BaseElement::bottom() const {
  return ownBottom_ ? static_cast<const ImageElement*>(this)->bottom_ : top_;
}

void BaseElement::setBottom(double v) {
  if (ownBottom_) static_cast<ImageElement*>(this)->bottom_ = v;
}
