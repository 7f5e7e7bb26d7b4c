/* The programs' allocator settings (jemalloc_settings.c) on a thread whose
 * first allocator call is a large free beside freed neighbours: the free
 * merges them through the arena's hooks, and a hook that sets up the
 * thread's state there hung the thread for ever. Exits 0 when the thread
 * ends, 3 when it is still inside the free after five seconds, 2 when the
 * settings are not the ones in force. */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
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

int main(void) {
  unsigned arenas = 0;
  size_t length = sizeof(arenas);
  if (mallctl("opt.narenas", &arenas, &length, NULL, 0) != 0 || arenas != 1) {
    fprintf(stderr, "the settings of jemalloc_settings.c are not in force\n");
    return 2;
  }
  signal(SIGALRM, hung);
  alarm(5);
  for (int i = 0; i < kBlocks; ++i) blocks[i] = malloc(kBlockSize);
  for (int i = 0; i < kBlocks; i += 2) free(blocks[i]);
  pthread_t thread;
  if (pthread_create(&thread, NULL, freeEveryOther, NULL) != 0) return 1;
  pthread_join(thread, NULL);
  return 0;
}
