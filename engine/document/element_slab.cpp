#include "engine/document/element_slab.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <mutex>

// GCC says it compiles for AddressSanitizer with __SANITIZE_ADDRESS__, clang
// before version 16 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QV_SLAB_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_SLAB_POISONS 1
#endif
#endif

#if defined(QV_SLAB_POISONS)
#include <sanitizer/asan_interface.h>
#define QV_SLAB_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QV_SLAB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QV_SLAB_POISON(p, n) ((void)(p), (void)(n))
#define QV_SLAB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kSlab = ElementSlab::kSlabBytes;

// The link of a free chunk. The chunk itself stays poisoned: only the link
// is opened, for as long as it is read or written.
void* nextOf(void* chunk) {
  QV_SLAB_UNPOISON(chunk, sizeof(void*));
  void* next;
  std::memcpy(&next, chunk, sizeof next);
  QV_SLAB_POISON(chunk, sizeof(void*));
  return next;
}

void setNext(void* chunk, void* next) {
  QV_SLAB_UNPOISON(chunk, sizeof(void*));
  std::memcpy(chunk, &next, sizeof next);
  QV_SLAB_POISON(chunk, sizeof(void*));
}

// 2 MB of memory aligned to 2 MB and, when `huge`, offered as one huge
// page; null when nothing can be mapped. Without huge pages it still works,
// page by page.
char* mapSlab(bool huge) {
  void* raw = mmap(nullptr, kSlab * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kSlab - 1) / kSlab * kSlab;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + kSlab * 2;
  if (end > aligned + kSlab) munmap(reinterpret_cast<void*>(aligned + kSlab), end - (aligned + kSlab));
  if (huge) madvise(reinterpret_cast<void*>(aligned), kSlab, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(aligned);
}

// The chunks element lists share: those handed back, linked through their
// first word, then the untouched rest of the newest slab. A list takes a
// chunk per thousand elements, so one lock per chunk costs nothing
// measurable and no thread keeps a cache of its own. `mutex_` guards all of it.
class ChunkPool {
 public:
  static ChunkPool& shared() {
    // Never destroyed: lists held by static objects or thread-locals may
    // give their chunks back after static destruction began.
    static ChunkPool* const pool = new ChunkPool();
    return *pool;
  }

  void* take() {
    std::lock_guard<std::mutex> lock(mutex_);
    void* chunk = free_;
    if (chunk != nullptr) {
      free_ = nextOf(chunk);
      --pooled_;
    } else {
      if (next_ == end_) {
        // The first slab faults in page by page: the first chapter a book
        // opens at is often a title page or a short preface, whose list takes
        // a chunk or two, and a fresh huge page is zeroed whole before the
        // first page can be counted (about a millisecond on a virtual
        // machine, and 2 MB held). Slabs after it are huge pages.
        char* slab = mapSlab(slabs_ > 0);
        if (slab == nullptr) return nullptr;
        ++slabs_;
        QV_SLAB_POISON(slab, kSlab);
        next_ = slab;
        end_ = slab + kSlab;
      }
      chunk = next_;
      next_ += ElementSlab::kChunkBytes;
    }
    QV_SLAB_UNPOISON(chunk, ElementSlab::kChunkBytes);
    return chunk;
  }

  void give(void* chunk) {
    QV_SLAB_POISON(chunk, ElementSlab::kChunkBytes);
    std::lock_guard<std::mutex> lock(mutex_);
    setNext(chunk, free_);
    free_ = chunk;
    ++pooled_;
  }

  size_t pooledCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pooled_;
  }
  size_t slabCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return slabs_;
  }

 private:
  std::mutex mutex_;
  void* free_ = nullptr;
  size_t pooled_ = 0;  // chunks linked from free_
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t slabs_ = 0;
};

static_assert(kSlab % ElementSlab::kChunkBytes == 0, "a slab is cut into whole chunks");

}  // namespace

void* ElementSlab::allocateChunk() { return ChunkPool::shared().take(); }

void ElementSlab::releaseChunk(void* chunk) {
  if (chunk != nullptr) ChunkPool::shared().give(chunk);
}

size_t ElementSlab::pooledChunkCount() { return ChunkPool::shared().pooledCount(); }

size_t ElementSlab::slabCount() { return ChunkPool::shared().slabCount(); }
