/*
 * Publishes progress through two atomics, without a lock.
 */
#include "kernel/qv_kernel_task.h"

void QVKernelTask::setProgress(uint32_t completed, uint32_t total) {
  // Goes first: whoever loads the new completed_ then sees this total_ or a later one.
  total_.store(total, std::memory_order_release);
  completed_.store(completed, std::memory_order_release);
}
