#include "engine/document/element_slab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// More chunks than two slabs hold: distinct, never overlapping, each fully
// writable (under AddressSanitizer a chunk handed out is open to its end
// and no further).
TEST(ElementSlabTest, ChunksAreDistinctAndWholeAcrossSlabs) {
  const size_t count = ElementSlab::kSlabBytes / ElementSlab::kChunkBytes * 2 + 3;
  std::vector<void*> chunks;
  for (size_t i = 0; i < count; ++i) {
    void* chunk = ElementSlab::allocateChunk();
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(chunk) % alignof(std::max_align_t), 0u);
    std::memset(chunk, static_cast<int>(i & 0xFF), ElementSlab::kChunkBytes);
    chunks.push_back(chunk);
  }
  std::vector<uintptr_t> sorted;
  for (void* chunk : chunks) sorted.push_back(reinterpret_cast<uintptr_t>(chunk));
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i)
    ASSERT_GE(sorted[i] - sorted[i - 1], ElementSlab::kChunkBytes) << "chunks overlap";
  for (size_t i = 0; i < count; ++i) {
    const auto* bytes = static_cast<const unsigned char*>(chunks[i]);
    ASSERT_EQ(bytes[0], i & 0xFF);
    ASSERT_EQ(bytes[ElementSlab::kChunkBytes - 1], i & 0xFF);
  }
  for (void* chunk : chunks) ElementSlab::releaseChunk(chunk);
  ElementSlab::releaseChunk(nullptr);  // ignored
}

// Chunks taken on one thread and given back on another serve a third
// without a new slab: a count's reader may end on another thread than the
// one that read it.
TEST(ElementSlabTest, ChunksGivenBackOnAnotherThreadAreTakenAgain) {
  const size_t count = ElementSlab::kSlabBytes / ElementSlab::kChunkBytes + 5;
  std::vector<void*> chunks;
  std::thread taker([&] {
    for (size_t i = 0; i < count; ++i) chunks.push_back(ElementSlab::allocateChunk());
  });
  taker.join();
  ASSERT_EQ(std::count(chunks.begin(), chunks.end(), nullptr), 0);

  const size_t pooled = ElementSlab::pooledChunkCount();
  std::thread giver([&] {
    for (void* chunk : chunks) ElementSlab::releaseChunk(chunk);
  });
  giver.join();
  EXPECT_EQ(ElementSlab::pooledChunkCount(), pooled + count);

  const size_t slabs = ElementSlab::slabCount();
  std::thread user([&] {
    std::vector<void*> again;
    for (size_t i = 0; i < count; ++i) again.push_back(ElementSlab::allocateChunk());
    for (void* chunk : again) ElementSlab::releaseChunk(chunk);
  });
  user.join();
  EXPECT_EQ(ElementSlab::slabCount(), slabs) << "the chunks given back were not reused";
}

}  // namespace
