#include "engine/document/element_list.h"

#include <bit>
#include <type_traits>

// Characters are ended by giving their chunk back: nothing in one needs
// more, and a clear need not walk hundreds of thousands of cells.
static_assert(std::is_trivially_destructible_v<TextElement>, "a character's end does nothing");
static_assert(ElementSlab::kChunkBytes % ElementList::kCellBytes == 0, "a chunk holds whole cells");

ElementList::ElementList(size_t cellsPerChunk)
    : mask_(std::bit_floor(cellsPerChunk == 0 ? size_t{1} : cellsPerChunk) - 1),
      shift_(static_cast<uint32_t>(std::countr_zero(mask_ + 1))),
      pooled_(mask_ + 1 == kChunkCells) {}

std::byte* ElementList::nextCell() {
  if (size_ == chunks_.size() << shift_) {
    // The table has room before the chunk is taken, so that a failure
    // leaves no chunk unrecorded.
    chunks_.push_back(nullptr);
    void* chunk = pooled_ ? ElementSlab::allocateChunk() : ::operator new((mask_ + 1) * kCellBytes);
    if (chunk == nullptr) {
      chunks_.pop_back();
      throw std::bad_alloc();
    }
    chunks_.back() = static_cast<std::byte*>(chunk);
  }
  return chunks_[size_ >> shift_] + (size_ & mask_) * kCellBytes;
}

TextElement* ElementList::appendCharacter(unsigned short unit) {
  auto* element = ::new (nextCell()) TextElement(unit);
  ++size_;
  return element;
}

void ElementList::appendPicture(ImageElement* picture) {
  if (picture != nullptr) pictures_.reserve(pictures_.size() + 1);
  std::byte* cell = nextCell();
  // The word says "picture" where a character keeps its kind: the cell's
  // first bytes then hold the picture's address.
  std::memset(cell, 0, kCellBytes);
  const uint64_t word = BaseElement::kImageBit;
  std::memcpy(cell + kWordOffset, &word, sizeof word);
  std::memcpy(cell, &picture, sizeof picture);
  if (picture != nullptr) pictures_.push_back(picture);
  ++size_;
}

void ElementList::clear() {
  for (ImageElement* picture : pictures_) delete picture;
  pictures_.clear();
  for (std::byte* chunk : chunks_) {
    if (pooled_) {
      ElementSlab::releaseChunk(chunk);
    } else {
      ::operator delete(chunk);
    }
  }
  chunks_.clear();
  size_ = 0;
}

size_t ElementList::memoryBytes() const {
  return chunks_.size() * (mask_ + 1) * kCellBytes + chunks_.capacity() * sizeof(std::byte*) +
         pictures_.capacity() * sizeof(ImageElement*) + pictures_.size() * sizeof(ImageElement);
}
