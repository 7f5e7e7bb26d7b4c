/* The settings jemalloc reads at its start in the programs that link it (see
 * qv_use_jemalloc in Quorvina.cmake); the environment's MALLOC_CONF still
 * overrides them.
 *
 *   thp:always           the heap's extents are advised as huge pages: a
 *                        first touch of fresh memory faults once per 2 MB,
 *                        not once per 4 KB (on a virtual machine a fault
 *                        costs tens of microseconds, and a big book's count
 *                        touches hundreds of megabytes over its run);
 *   metadata_thp:always  the allocator's own tables likewise;
 *   dss:disabled         memory is only ever mapped, never taken from the
 *                        data segment (see the merge below);
 *   narenas:1            one arena for every thread. The programs run a few
 *                        threads (the screen, drawing, counting, storing),
 *                        each with its own cache of small blocks; more
 *                        arenas only kept more freed memory apart, 60 MB
 *                        more at the peak of a million-chapter count.
 *
 * The advice alone left most of the heap faulting 4 KB at a time: jemalloc
 * maps what the heap grows by at any page boundary, and only whole 2 MB
 * windows of a mapping can become huge pages, so a block of a few hundred
 * kilobytes cut from the rest of a 2.5 MB mapping faulted once per 4 KB (a
 * font face's 600 KB table: 151 faults, 2.3 ms on a virtual machine).
 * The arena's hook for fresh memory therefore asks for mappings of 2 MB or
 * more at 2 MB boundaries.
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
#include <stdbool.h>
#include <stddef.h>

#include <jemalloc/jemalloc.h>

const char* malloc_conf = "thp:always,metadata_thp:always,narenas:1,dss:disabled";

#define QV_HUGE_PAGE ((size_t)2 << 20)

static extent_hooks_t* qvDefaultHooks;
static extent_hooks_t qvAlignedHooks;

static void* qvAllocAligned(extent_hooks_t* hooks, void* addr, size_t size, size_t alignment,
                            bool* zero, bool* commit, unsigned arena) {
  (void)hooks;
  // A request for a given address keeps it.
  if (addr == NULL && size >= QV_HUGE_PAGE && alignment < QV_HUGE_PAGE) alignment = QV_HUGE_PAGE;
  return qvDefaultHooks->alloc(qvDefaultHooks, addr, size, alignment, zero, commit, arena);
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
