#include "engine/document/element_list.h"

#include <algorithm>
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
  } else if (size_ == firstHeld_ && blankChunk_ != nullptr && chunks_.back() == blankChunk_) {
    // The part starts inside a chunk: that chunk becomes one of its own,
    // blank up to the first element held.
    void* chunk = pooled_ ? ElementSlab::allocateChunk() : ::operator new((mask_ + 1) * kCellBytes);
    if (chunk == nullptr) throw std::bad_alloc();
    std::memset(chunk, 0, (mask_ + 1) * kCellBytes);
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

bool ElementList::appendSkipped() {
  if (size_ != firstHeld_) return false;
  if ((size_ & mask_) == 0) {
    if (blankChunk_ == nullptr) {
      blankChunk_ = static_cast<std::byte*>(::operator new((mask_ + 1) * kCellBytes));
      std::memset(blankChunk_, 0, (mask_ + 1) * kCellBytes);
    }
    chunks_.push_back(blankChunk_);
  }
  ++size_;
  ++firstHeld_;
  return true;
}

bool ElementList::appendSkipped(size_t count) {
  if (size_ != firstHeld_) return false;
  while (count > 0) {
    if (!appendSkipped()) return false;
    // The rest of this chunk's cells at once: they share the blank chunk.
    const size_t step = std::min(count - 1, mask_ - ((size_ - 1) & mask_));
    size_ += step;
    firstHeld_ += step;
    count -= step + 1;
  }
  return true;
}

void ElementList::clear() {
  for (ImageElement* picture : pictures_) delete picture;
  pictures_.clear();
  for (std::byte* chunk : chunks_) {
    if (chunk == blankChunk_) continue;
    if (pooled_) {
      ElementSlab::releaseChunk(chunk);
    } else {
      ::operator delete(chunk);
    }
  }
  chunks_.clear();
  ::operator delete(blankChunk_);
  blankChunk_ = nullptr;
  size_ = 0;
  firstHeld_ = 0;
}

size_t ElementList::memoryBytes() const {
  const size_t heldChunks = chunks_.size() - (firstHeld_ >> shift_);
  const size_t blankBytes = blankChunk_ == nullptr ? 0 : (mask_ + 1) * kCellBytes;
  return (heldChunks * (mask_ + 1)) * kCellBytes + blankBytes +
         chunks_.capacity() * sizeof(std::byte*) +
         pictures_.capacity() * sizeof(ImageElement*) + pictures_.size() * sizeof(ImageElement);
}
