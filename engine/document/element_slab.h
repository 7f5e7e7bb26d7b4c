// ElementSlab: the memory element lists keep their characters in (see
// element_list.h), one 32-byte cell per UTF-16 unit of a content file.
//
// Taken from the system piece by piece, the megabytes a book's elements fill
// would fault in 4 KB page by 4 KB page as a book is read: on a virtual
// machine the page faults cost more than reading and laying the text out.
// Memory comes instead from 2 MB slabs mapped as huge pages, one slab a
// single fault, cut into chunks of kChunkBytes: a list takes a chunk per
// thousand elements from a shared pool. The process's first slab alone
// faults in page by page, so that a short first chapter touches only the
// chunks it takes.
//
// Freed chunks are kept for reuse, never returned to the system: the memory
// a book needed at its largest stays with the process (the drawing reader
// of a content file takes the chunks its count's reader gave back). Under
// AddressSanitizer a free chunk is poisoned, so a use after free is still
// reported.
//
// Threads: any thread may take a chunk, and any thread may give back one
// another thread took. The pool has one mutex.
#pragma once

#include <cstddef>

class ElementSlab {
 public:
  static constexpr size_t kSlabBytes = size_t{2} << 20;
  // A chunk: 32 KB, so that a small chapter's list does not hold a whole
  // slab, while a book's largest content file takes a few hundred.
  static constexpr size_t kChunkBytes = size_t{32} << 10;

  // A chunk, or null when no memory can be mapped.
  static void* allocateChunk();
  // Gives a chunk from allocateChunk() back; null is ignored.
  static void releaseChunk(void* chunk);

  // For tests: free chunks in the pool, and slabs mapped so far.
  static size_t pooledChunkCount();
  static size_t slabCount();
};
