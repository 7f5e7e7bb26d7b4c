/* The programs' allocator settings (jemalloc_settings.c):
 *   - on a thread whose first allocator call is a large free beside freed
 *     neighbours, the free merges them through the arena's hooks, and a hook
 *     that sets up the thread's state there hung the thread for ever;
 *   - the heap's first fresh memory is advised as huge pages, what it grows
 *     by later is not.
 * Exits 0 when both hold, 2 when the settings are not the ones in force, 3
 * when the thread is still inside the free after five seconds, 4 when the
 * advice is not where it belongs. */
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <jemalloc/jemalloc.h>

enum { kBlocks = 64, kBlockSize = 256 << 10 };

static void* blocks[kBlocks];

static void* freeEveryOther(void* unused) {
  (void)unused;
  for (int i = 1; i < kBlocks; i += 2) free(blocks[i]);
  return NULL;
}

static void hung(int signal) {
  (void)signal;
  static const char message[] = "a thread freeing first is stuck in the allocator\n";
  (void)!write(2, message, sizeof message - 1);
  _exit(3);
}

/* Whether the mapping holding `address` is advised as huge pages (its
 * VmFlags in /proc/self/smaps show "hg"); -1 when it cannot be told. */
static int advisedHuge(const void* address) {
  FILE* smaps = fopen("/proc/self/smaps", "r");
  if (smaps == NULL) return -1;
  const uintptr_t at = (uintptr_t)address;
  char line[512];
  int inside = 0, answer = -1;
  while (fgets(line, sizeof line, smaps) != NULL) {
    unsigned long from, to;
    if (sscanf(line, "%lx-%lx ", &from, &to) == 2 && strchr(line, '-') < strchr(line, ' ')) {
      inside = at >= from && at < to;
    } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
      answer = strstr(line, " hg") != NULL;
      break;
    }
  }
  fclose(smaps);
  return answer;
}

/* Writes every page of a block, in a way the compiler cannot drop. */
static void touch(void* block, size_t size) {
  volatile char* bytes = block;
  for (size_t i = 0; i < size; i += 4096) bytes[i] = 1;
}

/* 0 when the heap's first 4 MB block is advised as huge pages and a block
 * past 32 MB of growth is not, or when the kernel has no huge pages to
 * advise; 4 otherwise. */
static int checkAdvice(void) {
  if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0) return 0;
  enum { kGrowth = 12, kGrowthSize = 4 << 20 };
  static void* grown[kGrowth];
  for (int i = 0; i < kGrowth; ++i) {
    grown[i] = malloc(kGrowthSize);
    if (grown[i] == NULL) return 1;
    touch(grown[i], kGrowthSize);
  }
  const int first = advisedHuge(grown[0]), last = advisedHuge(grown[kGrowth - 1]);
  for (int i = 0; i < kGrowth; ++i) free(grown[i]);
  if (first != 1 || last != 0) {
    fprintf(stderr, "huge-page advice: first block %d, last block %d (1 advised, 0 not)\n", first, last);
    return 4;
  }
  return 0;
}

int main(void) {
  unsigned arenas = 0;
  size_t length = sizeof(arenas);
  if (mallctl("opt.narenas", &arenas, &length, NULL, 0) != 0 || arenas != 1) {
    fprintf(stderr, "the settings of jemalloc_settings.c are not in force\n");
    return 2;
  }
  /* First, while the heap is still young. */
  const int advice = checkAdvice();
  if (advice != 0) return advice;
  signal(SIGALRM, hung);
  alarm(5);
  for (int i = 0; i < kBlocks; ++i) blocks[i] = malloc(kBlockSize);
  for (int i = 0; i < kBlocks; i += 2) free(blocks[i]);
  pthread_t thread;
  if (pthread_create(&thread, NULL, freeEveryOther, NULL) != 0) return 1;
  pthread_join(thread, NULL);
  return 0;
}
