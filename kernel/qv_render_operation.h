// QVRenderOperation: a request to draw one page image, on the one render
// queue of the program, which draws one request at a time.
//
// Adding a request lowers every request already on the queue to low priority,
// cancels those beyond the newest four and any with the same identifier, and
// then adds the new one at normal priority: the page the reader turned to
// last is drawn next, and a fast run of page turns does not pile up work.
// Additions run one after another on a serial queue of their own, with the
// render queue paused around each, so the list an addition looks at cannot
// change under it.
//
// A request manages its own state. A request cancelled while it waits never
// runs its block; one cancelled while it runs is reported finished at once,
// so the next request may start while the cancelled block draws on to its
// end (the kernel mutex keeps two drawings of one kernel apart). Reporting
// finished twice is harmless.
//
// Identifiers the reading screens use: "load:<book>,<page>,<outline>" for a
// page to show, "zoom:<book>,<page>" for a page redrawn at a new zoom scale.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "kernel/qv_kernel.h"
#include "kernel/qv_kernel_task.h"
#include "platform/core/error.h"
#include "platform/runtime/operation_queue.h"

class QVRenderOperation : public QVKernelTask {
 public:
  using OperationBlock = std::function<void(const pf::Ref<QVRenderOperation>& operation)>;

  // How many of the requests already waiting survive an addition.
  static constexpr size_t kKeptRequests = 4;

  // The render queue, made on first use; one request at a time.
  static pf::Ref<pf::OperationQueue> workingQueue();
  static pf::Ref<QVRenderOperation> renderWithIdentifier(const std::string& identifier);
  static pf::Ref<QVRenderOperation> renderWithIdentifier_usingBlock(const std::string& identifier,
                                                                    OperationBlock block);
  // Adds `operation` to `queue` as described above; always true, the error
  // is never filled.
  static bool addRender_toQueue_error(const pf::Ref<QVRenderOperation>& operation,
                                      const pf::Ref<pf::OperationQueue>& queue, pf::Error* error);
  // Schedules the addition to the render queue on the additions' serial queue
  // and returns at once (true: the outcome is not known yet).
  static bool addRender_error(const pf::Ref<QVRenderOperation>& operation, pf::Error* error);
  static bool addRenderWithIdentifier_usingBlock_error(const std::string& identifier,
                                                       OperationBlock block, pf::Error* error);
  // Cancels the first request on the render queue with that identifier.
  static void cancelOperationWithIdentifier(const std::string& identifier);
  // Pauses and resumes nest: a queue paused twice runs again after the second
  // resume, so an addition's pause cannot end a screen's pause early.
  static void pauseQueue();
  static void resumeQueue();
  static void pauseQueue(const pf::Ref<pf::OperationQueue>& queue);
  static void resumeQueue(const pf::Ref<pf::OperationQueue>& queue);
  // Waits until every addition scheduled so far has been made (for shutdown
  // and tests).
  static void waitForPendingAdditions();

  ~QVRenderOperation() override;
  std::string className() const override { return "QVRenderOperation"; }

  // On the queue's thread: runs the block unless cancelled, then finishes.
  void start() override;
  // Any thread.
  void cancel() override;
  bool isAsynchronous() const override { return true; }
  bool isConcurrent() const { return true; }
  // True when the request was cancelled while it ran.
  bool isCanceled() const;

  OperationBlock operationBlock() const;
  void setOperationBlock(OperationBlock block);
  std::string identifier() const;
  void setIdentifier(std::string identifier);
  // The kernel the block draws with, kept alive while the request waits.
  pf::Ref<QVKernel> kernel() const;
  void setKernel(pf::Ref<QVKernel> kernel);

 private:
  // Reports finished once; later calls do nothing.
  void finishOnce();

  mutable std::mutex mutex_;  // leaf; guards the fields below
  OperationBlock operationBlock_;
  std::string identifier_;
  pf::Ref<QVKernel> kernel_;
  bool running_ = false;  // start() began
  bool finishReported_ = false;
  bool canceledWhileRunning_ = false;
};
