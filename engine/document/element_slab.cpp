#include "engine/document/element_slab.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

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
#define QV_SLOT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QV_SLOT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QV_SLOT_POISON(p, n) ((void)(p), (void)(n))
#define QV_SLOT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kSlot = ElementSlab::kSlotBytes;
constexpr size_t kSlab = ElementSlab::kSlabBytes;
static_assert(kSlot % ElementSlab::kSlotAlignment == 0, "slots must stay aligned one after another");

// Free slots travel in chains linked through their first word: a thread's
// cache keeps up to two chains of kBatch slots and trades whole chains with
// the shared pool, so neither side keeps a list of its own that grows with
// the book, and a batch moves in one step.
constexpr size_t kBatch = 256;

struct Chain {
  void* head = nullptr;
  size_t count = 0;
};

// The link of a free slot. The slot itself stays poisoned: only the link is
// opened, for as long as it is read or written.
void* nextOf(void* slot) {
  QV_SLOT_UNPOISON(slot, sizeof(void*));
  void* next;
  std::memcpy(&next, slot, sizeof next);
  QV_SLOT_POISON(slot, sizeof(void*));
  return next;
}

void setNext(void* slot, void* next) {
  QV_SLOT_UNPOISON(slot, sizeof(void*));
  std::memcpy(slot, &next, sizeof next);
  QV_SLOT_POISON(slot, sizeof(void*));
}

// 2 MB of memory aligned to 2 MB and offered as one huge page; null when
// nothing can be mapped. Without huge pages it still works, page by
// page.
char* mapSlab() {
  void* raw = mmap(nullptr, kSlab * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kSlab - 1) / kSlab * kSlab;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + kSlab * 2;
  if (end > aligned + kSlab) munmap(reinterpret_cast<void*>(aligned + kSlab), end - (aligned + kSlab));
  madvise(reinterpret_cast<void*>(aligned), kSlab, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(aligned);
}

// The slots every thread shares: chains handed back, then the untouched rest
// of the newest slab. `mutex_` guards all of it.
class SlotPool {
 public:
  static SlotPool& shared() {
    // Never destroyed: threads' caches hand their slots back as the
    // threads end, which may be after static destruction began.
    static SlotPool* const pool = new SlotPool();
    return *pool;
  }

  // A chain of up to kBatch slots; empty only when no slab can be mapped.
  Chain take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!chains_.empty()) {
      const Chain chain = chains_.back();
      chains_.pop_back();
      pooled_ -= chain.count;
      return chain;
    }
    Chain chain;
    while (chain.count < kBatch) {
      if (static_cast<size_t>(end_ - next_) < kSlot) {
        // Every slab, the first too, is offered as one huge page: clearing
        // 2 MB at once costs less than the hundreds of page faults a chapter
        // of a few thousand elements takes page by page (each a trap, and
        // far dearer under a hypervisor), and the first page of a book waits
        // for them.
        char* slab = mapSlab();
        if (slab == nullptr) break;
        ++slabs_;
        // Nothing in a new slab is handed out yet.
        QV_SLOT_POISON(slab, kSlab);
        next_ = slab;
        end_ = slab + kSlab / kSlot * kSlot;
      }
      setNext(next_, chain.head);
      chain.head = next_;
      ++chain.count;
      next_ += kSlot;
    }
    return chain;
  }

  void give(const Chain& chain) {
    if (chain.count == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    chains_.push_back(chain);
    pooled_ += chain.count;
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
  std::vector<Chain> chains_;
  size_t pooled_ = 0;  // slots in chains_
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t slabs_ = 0;
};

// The chunks element lists share: those handed back, linked through their
// first word, then the untouched rest of the newest chunk slab. A list takes
// a chunk per thousand elements, so one lock per chunk costs nothing
// measurable and no thread keeps a cache of its own. `mutex_` guards all of it.
class ChunkPool {
 public:
  static ChunkPool& shared() {
    static ChunkPool* const pool = new ChunkPool();  // never destroyed, as SlotPool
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
        char* slab = mapSlab();
        if (slab == nullptr) return nullptr;
        ++slabs_;
        QV_SLOT_POISON(slab, kSlab);
        next_ = slab;
        end_ = slab + kSlab;
      }
      chunk = next_;
      next_ += ElementSlab::kChunkBytes;
    }
    QV_SLOT_UNPOISON(chunk, ElementSlab::kChunkBytes);
    return chunk;
  }

  void give(void* chunk) {
    QV_SLOT_POISON(chunk, ElementSlab::kChunkBytes);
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

// One thread's free slots: allocations come from `current`; `spare` is a
// full chain kept so that a thread that frees and allocates in turn near a
// batch's edge does not trade with the pool at every step.
struct ThreadCache {
  Chain current;
  Chain spare;
  ~ThreadCache();
};

// Set once the thread's cache is destroyed (thread exit): slots wanted or
// freed later, from other thread-local objects' destructors, go straight to
// and from the pool. Trivially destructible, so it is readable to the end.
thread_local bool cacheGone = false;
thread_local ThreadCache cache;

ThreadCache::~ThreadCache() {
  SlotPool::shared().give(current);
  SlotPool::shared().give(spare);
  current = spare = Chain();
  cacheGone = true;
}

void* popSlot(Chain& chain) {
  void* slot = chain.head;
  chain.head = nextOf(slot);
  --chain.count;
  return slot;
}

}  // namespace

void* ElementSlab::allocate() {
  void* slot = nullptr;
  if (cacheGone) {
    Chain chain = SlotPool::shared().take();
    if (chain.count == 0) return nullptr;
    slot = popSlot(chain);
    SlotPool::shared().give(chain);
  } else {
    ThreadCache& mine = cache;
    if (mine.current.count == 0) {
      if (mine.spare.count > 0) {
        mine.current = mine.spare;
        mine.spare = Chain();
      } else {
        mine.current = SlotPool::shared().take();
        if (mine.current.count == 0) return nullptr;
      }
    }
    slot = popSlot(mine.current);
  }
  QV_SLOT_UNPOISON(slot, kSlot);
  return slot;
}

void ElementSlab::release(void* slot) {
  if (slot == nullptr) return;
  QV_SLOT_POISON(slot, kSlot);
  if (cacheGone) {
    setNext(slot, nullptr);
    SlotPool::shared().give(Chain{slot, 1});
    return;
  }
  ThreadCache& mine = cache;
  if (mine.current.count >= kBatch) {
    SlotPool::shared().give(mine.spare);
    mine.spare = mine.current;
    mine.current = Chain();
  }
  setNext(slot, mine.current.head);
  mine.current.head = slot;
  ++mine.current.count;
}

size_t ElementSlab::pooledSlotCount() { return SlotPool::shared().pooledCount(); }

void* ElementSlab::allocateChunk() { return ChunkPool::shared().take(); }

void ElementSlab::releaseChunk(void* chunk) {
  if (chunk != nullptr) ChunkPool::shared().give(chunk);
}

size_t ElementSlab::pooledChunkCount() { return ChunkPool::shared().pooledCount(); }

size_t ElementSlab::slabCount() {
  return SlotPool::shared().slabCount() + ChunkPool::shared().slabCount();
}
