// ElementSlab: memory for the small objects a book is made of by the
// hundred thousand (one TextElement per UTF-16 unit of text).
//
// Taken from the system one by one, each would cost a malloc and a free, and
// the megabytes a book's elements fill would fault in 4 KB page by 4 KB page
// as a book is read: on a virtual machine the page faults cost more than
// reading and laying the text out. Memory comes instead from 2 MB slabs
// mapped as huge pages, one slab a single fault, cut either into chunks or
// into slots:
//   - chunks of kChunkBytes hold an element list's cells (element_list.h):
//     a reader's characters stand in them one after another, with no pointer
//     to each; a list takes a chunk per thousand elements from a shared pool;
//   - slots of kSlotBytes hold an element made alone with `new`, handed out
//     through a per-thread cache so that the shared pool's lock is taken
//     once per batch of slots.
//
// Freed chunks and slots are kept for reuse, never returned to the system:
// the memory a book needed at its largest stays with the process, as
// malloc's free lists would keep it too. Under AddressSanitizer free memory
// is poisoned, so a use after free is still reported.
//
// Threads: any thread may allocate, and any thread may release what another
// thread allocated. Each pool has one mutex; each thread's cache of slots is
// its own.
#pragma once

#include <cstddef>

class ElementSlab {
 public:
  // Every slot is this many bytes, aligned to kSlotAlignment.
  static constexpr size_t kSlotBytes = 32;
  static constexpr size_t kSlotAlignment = 8;
  // Slots in one slab: 2 MB of them.
  static constexpr size_t kSlabBytes = size_t{2} << 20;

  // A slot, or null when no memory can be mapped.
  static void* allocate();
  // Gives a slot from allocate() back; null is ignored.
  static void release(void* slot);

  // A chunk: 32 KB, so that a small chapter's list does not hold a whole
  // slab, while a book's largest content file takes a few hundred.
  static constexpr size_t kChunkBytes = size_t{32} << 10;
  // A chunk, or null when no memory can be mapped.
  static void* allocateChunk();
  // Gives a chunk from allocateChunk() back; null is ignored.
  static void releaseChunk(void* chunk);

  // For tests: free slots held by the shared pool (not those in threads'
  // caches), free chunks, and slabs mapped so far (for slots and chunks).
  static size_t pooledSlotCount();
  static size_t pooledChunkCount();
  static size_t slabCount();
};
