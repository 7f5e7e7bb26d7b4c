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
 *   narenas:1            one arena for every thread. The programs run a few
 *                        threads (the screen, drawing, counting, storing),
 *                        each with its own cache of small blocks; more
 *                        arenas only kept more freed memory apart, 60 MB
 *                        more at the peak of a million-chapter count. */
const char* malloc_conf = "thp:always,metadata_thp:always,narenas:1";
