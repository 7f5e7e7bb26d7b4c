/* The settings jemalloc reads at its start in the programs that link it (see
 * qv_use_jemalloc in Quorvina.cmake); the environment's MALLOC_CONF still
 * overrides them.
 *
 *   thp:default          jemalloc gives no advice on huge pages: the hook
 *                        below advises the first of the heap (see there);
 *   metadata_thp:disabled  nor for its own tables, which it lays out over
 *                        wide ranges touched here and there (a 4 MB table
 *                        of the heap's pages among them): as huge pages
 *                        every 2 MB window touched is resident whole,
 *                        about 4 MB more after a big content file's drawing;
 *   dss:disabled         memory is only ever mapped, never taken from the
 *                        data segment (see the merge below);
 *   narenas:1            one arena for every thread. The programs run a few
 *                        threads (the screen, drawing, counting, storing),
 *                        each with its own cache of small blocks; more
 *                        arenas only kept more freed memory apart, 60 MB
 *                        more at the peak of a million-chapter count.
 *
 * Huge pages pay where a process touches fresh memory in its first
 * moments: a book's first page is drawn within a dozen milliseconds of the
 * start, and a first touch of an advised 2 MB window faults once instead of
 * 512 times (on a virtual machine a fault costs microseconds; with no advice
 * at all the first page took a tenth longer). Past that, a partly used 2 MB
 * window is resident whole: advised throughout, the heap a big content
 * file's drawing grows to kept about 8 MB of such rounding. The arena's hook
 * for fresh memory therefore advises what the heap grows by until
 * kHugeHeapBytes have been advised (a first page's heap grows by about
 * 6 MB), and leaves the rest to 4 KB pages.
 *
 * Freed pages age for jemalloc's ten seconds before they go back. Handed
 * back at once (dirty_decay_ms:0), the 4 KB pages a page turn of the
 * reading screen freed and took again faulted in anew every time, and a
 * turn took 5 to 8 ms longer.
 *
 * Only whole 2 MB windows of a mapping can become huge pages, and jemalloc
 * maps what the heap grows by at any page boundary: a block of a few
 * hundred kilobytes cut from the rest of a 2.5 MB mapping faulted once per
 * 4 KB (a font face's 600 KB table: 151 faults, 2.3 ms on a virtual
 * machine). The hook therefore asks for mappings of 2 MB or more at 2 MB
 * boundaries.
 *
 * A table of hooks other than jemalloc's built-in one makes it call each
 * hook through its public entry, and the built-in merge's entry looks up the
 * calling thread's state, setting it up in full when it is not: on a thread
 * whose first allocator call is a large free, that setup allocates inside
 * the free's merge of freed neighbours, under the lock of the cache of
 * freed extents it then waits for, and the thread hangs for ever. The merge
 * is therefore ours as well: with dss:disabled every extent is mapped
 * memory, which can always be merged (what the built-in merge answers for
 * it); everything else is jemalloc's own. */
#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <sys/mman.h>

#include <jemalloc/jemalloc.h>

const char* malloc_conf = "thp:default,metadata_thp:disabled,narenas:1,dss:disabled";

#define QV_HUGE_PAGE ((size_t)2 << 20)

/* How much of the heap's fresh memory is advised as huge pages. */
static const size_t kHugeHeapBytes = (size_t)16 << 20;
static atomic_size_t qvHeapMapped;

static extent_hooks_t* qvDefaultHooks;
static extent_hooks_t qvAlignedHooks;

static void* qvAllocAligned(extent_hooks_t* hooks, void* addr, size_t size, size_t alignment,
                            bool* zero, bool* commit, unsigned arena) {
  (void)hooks;
  // A request for a given address keeps it.
  if (addr == NULL && size >= QV_HUGE_PAGE && alignment < QV_HUGE_PAGE) alignment = QV_HUGE_PAGE;
  void* memory = qvDefaultHooks->alloc(qvDefaultHooks, addr, size, alignment, zero, commit, arena);
  if (memory != NULL && atomic_fetch_add(&qvHeapMapped, size) + size <= kHugeHeapBytes) {
    (void)madvise(memory, size, MADV_HUGEPAGE);
  }
  return memory;
}

/* Two neighbouring mapped extents become one: nothing to do but say yes. */
static bool qvMerge(extent_hooks_t* hooks, void* addrA, size_t sizeA, void* addrB, size_t sizeB, bool committed,
                    unsigned arena) {
  (void)hooks, (void)addrA, (void)sizeA, (void)addrB, (void)sizeB, (void)committed, (void)arena;
  return false;
}

/* Before main: the programs' threads all allocate from arena 0 (narenas:1). */
__attribute__((constructor)) static void qvAlignFreshMemory(void) {
  size_t length = sizeof(qvDefaultHooks);
  if (mallctl("arena.0.extent_hooks", &qvDefaultHooks, &length, NULL, 0) != 0 ||
      qvDefaultHooks == NULL || qvDefaultHooks->alloc == NULL) {
    return;
  }
  qvAlignedHooks = *qvDefaultHooks;
  qvAlignedHooks.alloc = qvAllocAligned;
  if (qvAlignedHooks.merge != NULL) qvAlignedHooks.merge = qvMerge;
  extent_hooks_t* hooks = &qvAlignedHooks;
  mallctl("arena.0.extent_hooks", NULL, NULL, &hooks, sizeof(hooks));
}
