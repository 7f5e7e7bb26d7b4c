#include "engine/document/element_slab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/document/elements.h"

namespace {

// Slots from one thread: distinct, aligned, never overlapping, each fully
// writable; given back, they serve the next allocations without a new slab.
TEST(ElementSlabTest, SlotsAreDistinctAlignedAndReused) {
  constexpr size_t kCount = 5000;  // several batches of the thread cache
  std::vector<void*> slots;
  for (size_t i = 0; i < kCount; ++i) {
    void* slot = ElementSlab::allocate();
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(slot) % ElementSlab::kSlotAlignment, 0u);
    std::memset(slot, static_cast<int>(i & 0xFF), ElementSlab::kSlotBytes);
    slots.push_back(slot);
  }
  std::vector<uintptr_t> sorted;
  for (void* slot : slots) sorted.push_back(reinterpret_cast<uintptr_t>(slot));
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i)
    ASSERT_GE(sorted[i] - sorted[i - 1], ElementSlab::kSlotBytes) << "slots overlap";
  // Nothing written to one slot reached another.
  for (size_t i = 0; i < kCount; ++i) {
    const auto* bytes = static_cast<const unsigned char*>(slots[i]);
    ASSERT_EQ(bytes[0], i & 0xFF);
    ASSERT_EQ(bytes[ElementSlab::kSlotBytes - 1], i & 0xFF);
  }

  for (void* slot : slots) ElementSlab::release(slot);
  const size_t slabs = ElementSlab::slabCount();
  for (size_t i = 0; i < kCount; ++i) slots[i] = ElementSlab::allocate();
  EXPECT_EQ(ElementSlab::slabCount(), slabs) << "freed slots were not reused";
  for (void* slot : slots) ElementSlab::release(slot);
  ElementSlab::release(nullptr);  // ignored
}

// Elements made on one thread and deleted on another go back to the shared
// pool when that thread ends, and another thread gets them again.
TEST(ElementSlabTest, SlotsFreedOnAnotherThreadReturnToThePool) {
  constexpr size_t kCount = 3000;
  std::vector<BaseElement*> elements;
  std::thread maker([&] {
    for (size_t i = 0; i < kCount; ++i) elements.push_back(new TextElement(static_cast<unsigned short>(i)));
  });
  maker.join();
  for (size_t i = 0; i < kCount; ++i)
    ASSERT_EQ(static_cast<TextElement*>(elements[i])->character(), static_cast<unsigned short>(i));

  const size_t pooledBefore = ElementSlab::pooledSlotCount();
  std::thread deleter([&] {
    for (BaseElement* element : elements) delete element;  // through the base class
  });
  deleter.join();
  // All of them: those the deleter handed back in batches and those its
  // cache held when it ended.
  EXPECT_GE(ElementSlab::pooledSlotCount(), pooledBefore + kCount);

  const size_t slabs = ElementSlab::slabCount();
  std::thread user([&] {
    std::vector<TextElement*> again;
    for (size_t i = 0; i < kCount; ++i) again.push_back(new TextElement(7));
    for (TextElement* element : again) delete element;
  });
  user.join();
  EXPECT_EQ(ElementSlab::slabCount(), slabs);
}

// Deleting through the base class frees into the slab: the very next
// element on this thread takes the same slot.
TEST(ElementSlabTest, TextElementsLiveInTheSlab) {
  BaseElement* first = new TextElement(u'a');
  EXPECT_EQ(first->kind(), ElementKindText);
  void* const where = first;
  delete first;
  auto* second = new TextElement(u'b');
  EXPECT_EQ(static_cast<void*>(second), where);
  EXPECT_EQ(second->character(), u'b');
  delete second;
}

}  // namespace
