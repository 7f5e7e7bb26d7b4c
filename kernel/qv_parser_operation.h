// QVParserOperation: one pagination task of a kernel, on the one task queue
// that all kernels share (at most five tasks at a time).
//
// Two kinds of task share the queue: the whole-book count of a kernel and the
// request to count one chapter (the chapter the reader is about to see). A
// chapter request must not wait behind the whole-book count, so the two meet
// at a gate:
//
//   - a chapter request enters the gate (ChapterRequest) before it waits for
//     its kernel's mutex and leaves it once its chapter is counted and the
//     mutex released;
//   - the whole-book count, before each chapter and without holding any
//     kernel mutex, waits while any chapter request is inside the gate
//     (waitWhileChapterRequestsPending), and stops waiting at once when it
//     is cancelled.
//
// The gate counts requests, so two concurrent requests both go first, and it
// keeps its own short-held lock, so a request never waits for a whole-book
// count to let go of anything and no wake-up is lost between the count's test
// and its wait.
//
// Whole-book counts take turns through sharedCondition(): each holds its lock
// for the whole walk, so counts of different kernels do not interleave.
//
// Lock order: sharedCondition() before a kernel's mutex; the gate's lock is a
// leaf, taken alone. Nothing takes them the other way round.
#pragma once

#include <functional>

#include "kernel/qv_kernel_task.h"
#include "platform/runtime/condition_lock.h"
#include "platform/runtime/operation_queue.h"

class QVParserOperation : public QVKernelTask {
 public:
  using TaskBlock = std::function<void(QVParserOperation& task)>;

  static constexpr int kMaxConcurrentTasks = 5;

  // A new task running `task`; with startNow it is put on the task queue at once.
  static pf::Ref<QVParserOperation> operationWithTask_startNow(TaskBlock task, bool startNow);
  static void addOperation(const pf::Ref<QVParserOperation>& task);
  // Any thread. Marks every task on the queue, waiting or running, as
  // cancelled: a waiting one never runs its block, a running one sees the mark
  // at its next test. One queue serves every kernel, so this stops them all.
  static void cancelAllTasks();
  // The one task queue, made on first use.
  static pf::Ref<pf::OperationQueue> taskQueue();
  // The whole-book counts' turn (see above).
  static pf::ConditionLock& sharedCondition();

  // True while some chapter request is inside the gate; reads without a lock.
  static bool isWaitting();
  static int pendingChapterRequests();

  // Holds a chapter request inside the gate for its lifetime.
  class ChapterRequest {
   public:
    ChapterRequest();
    ~ChapterRequest();
    ChapterRequest(const ChapterRequest&) = delete;
    ChapterRequest& operator=(const ChapterRequest&) = delete;
  };

  // Blocks while a chapter request is inside the gate; false (at once) when
  // `task` is or becomes cancelled. Call it holding no kernel mutex.
  static bool waitWhileChapterRequestsPending(const pf::Operation& task);

  std::string className() const override { return "QVParserOperation"; }
  void setTaskBlock(TaskBlock task) { taskBlock_ = std::move(task); }
  const TaskBlock& taskBlock() const { return taskBlock_; }

  // On a task thread; not entered for a task cancelled before it started.
  void main() override;
  // Any thread; also wakes a whole-book count waiting at the gate.
  void cancel() override;

 private:
  TaskBlock taskBlock_;  // set before the task is queued, read by main()
};
