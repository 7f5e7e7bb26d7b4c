// QVKernelTask: the one cancel-and-progress token of the kernels' background
// work, shared by the pagination tasks (QVParserOperation) and the render
// requests (QVRenderOperation).
//
// The task object itself is the token: the work it runs is handed the task
// and tests isCancelled() between steps, reports how far it got with
// setProgress(), and whoever wants it stopped calls cancel(). There is no
// other flag: priorities and pauses act on the task's queue, and the
// pagination gate (QVParserOperation) is woken by cancel() itself, so a
// waiting whole-book count never outlives its cancellation.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/runtime/operation_queue.h"

class QVKernelTask : public pf::Operation {
 public:
  std::string className() const override { return "QVKernelTask"; }

  // Any thread. Units done out of a total (chapters for a count, 0 or 1 for a
  // render).
  void setProgress(uint32_t completed, uint32_t total);
  uint32_t completedUnitCount() const { return completed_.load(std::memory_order_acquire); }
  uint32_t totalUnitCount() const { return total_.load(std::memory_order_acquire); }

 private:
  std::atomic<uint32_t> completed_{0};
  std::atomic<uint32_t> total_{0};
};
