// ElementList: a reader's elements, one after another, each in place.
//
// A content file of a book is one element per UTF-16 unit, hundreds of
// thousands of them. The list keeps each character in a 32-byte cell of its
// own memory instead of a pointer to one allocated elsewhere, so a character
// costs its 32 bytes and nothing more. Cells come in chunks that never move:
// an element's address stays the same while the list grows, and code may
// keep element pointers during a read. A reader's list takes 32 KB chunks
// from the element slabs' pool and gives them back when it is cleared or
// destroyed, so the next reader (the drawing read after a count) takes the
// same memory again; a small list (a list item's marker) takes a few cells
// at a time from the heap instead.
//
// A picture is larger and rare: it lives on the heap, owned by the list, and
// its cell points to it. So does a cell that holds no element (a picture's
// place in a read for indexes alone), with a null pointer. list[i] answers
// the element itself either way.
//
// A list may also stand for a part of a longer content (a reader that holds
// a window of a file too long to hold whole): the elements before the part
// are counted, so that every element keeps the index it has in the whole
// content, and are not held. Their cells all share one blank chunk of the
// list's own (characters 0 with no label, which nothing lays out or draws);
// firstHeld() is the index of the first element held.
//
// Threads: a list is used by one thread at a time, as its reader is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "engine/document/element_slab.h"
#include "engine/document/elements.h"

class ElementList {
 public:
  static constexpr size_t kCellBytes = sizeof(TextElement);
  // Cells in a chunk of a reader's list.
  static constexpr size_t kChunkCells = ElementSlab::kChunkBytes / kCellBytes;

  // A reader's list: chunks from the element slabs.
  ElementList() : ElementList(kChunkCells) {}
  // A list whose chunks hold `cellsPerChunk` cells, taken down to a power of
  // two (at least one); chunks of another size than kChunkCells come from
  // the heap.
  explicit ElementList(size_t cellsPerChunk);
  ~ElementList() { clear(); }
  ElementList(const ElementList&) = delete;
  ElementList& operator=(const ElementList&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The element at `index` (below size()), or null for an empty cell. Layout
  // reads this in its inner loops: a shift, a mask and one test of the
  // cell's word, which the caller reads next anyway.
  BaseElement* operator[](size_t index) const {
    std::byte* const cell = chunks_[index >> shift_] + (index & mask_) * kCellBytes;
    uint64_t word;
    std::memcpy(&word, cell + kWordOffset, sizeof word);
    if ((word & BaseElement::kImageBit) != 0) [[unlikely]] {
      BaseElement* picture;
      std::memcpy(&picture, cell, sizeof picture);
      return picture;
    }
    return std::launder(reinterpret_cast<TextElement*>(cell));
  }
  BaseElement* front() const { return (*this)[0]; }
  BaseElement* back() const { return (*this)[size_ - 1]; }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = BaseElement*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = BaseElement*;

    Iterator() = default;
    Iterator(const ElementList* list, size_t index) : list_(list), index_(index) {}
    BaseElement* operator*() const { return (*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const ElementList* list_ = nullptr;
    size_t index_ = 0;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size_); }

  // Appends a character made in its cell and answers it. Throws
  // std::bad_alloc when no memory is left, as `new` would.
  TextElement* appendCharacter(unsigned short unit);
  // Appends a picture, which the list owns from then on, or an empty cell
  // for null.
  void appendPicture(ImageElement* picture);
  // Counts an element that is not held, a blank character in its place;
  // false (and nothing counted) once an element is held.
  bool appendSkipped();
  // Counts `count` elements that are not held at once, as as many
  // appendSkipped() would; false (and nothing counted) once one is held.
  bool appendSkipped(size_t count);
  // The index of the first element held (0 but for a part of a content).
  size_t firstHeld() const { return firstHeld_; }
  // Ends every element and gives the chunks back.
  void clear();

  // Bytes of memory the list holds: its chunks, its tables and its pictures
  // (their fixed part).
  size_t memoryBytes() const;

 private:
  static constexpr size_t kWordOffset = offsetof(BaseElement, word_);

  std::byte* nextCell();

  std::vector<std::byte*> chunks_;
  std::vector<ImageElement*> pictures_;  // owned, to end them without a walk of every cell
  std::byte* blankChunk_ = nullptr;  // the skipped cells' chunk (owned), or null
  size_t size_ = 0;
  size_t firstHeld_ = 0;
  size_t mask_;       // cells per chunk, less one
  uint32_t shift_;    // log2 of cells per chunk
  bool pooled_;       // chunks come from the element slabs
};
