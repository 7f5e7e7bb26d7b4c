// pf::DispatchQueue: blocks run in order on the main thread or in the
// background.
//
// - main(): the main thread, through MainLoop (blocks run when the loop runs).
// - global(): the shared concurrent queue; its blocks run in parallel on
//   worker threads, in no promised order.
// - createSerial(label): blocks run one at a time in the order they were
//   added, on some worker thread.
//
// async() returns at once. sync() returns when the block has run; a sync onto
// the queue the caller is already running on runs the block inline instead of
// waiting for itself, and a sync onto global() always runs inline. A sync onto
// main() from another thread waits until the main loop runs it; should the
// main loop drop it (a test switching clocks), the sync returns without the
// block having run and logs why. after() schedules on the main loop's clock,
// so the virtual clock drives delayed background work in tests too.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/object.h"
#include "platform/runtime/main_loop.h"

namespace pf {

namespace detail {
struct QueueCore;
}

class DispatchQueue : public Object {
 public:
  enum class Kind { Main, Concurrent, Serial };

  static Ref<DispatchQueue> main();
  static Ref<DispatchQueue> global();
  static Ref<DispatchQueue> createSerial(const std::string& label);

  std::string className() const override { return "DispatchQueue"; }
  Kind kind() const;
  const std::string& label() const;
  // True when the calling thread is running a block of this queue (for main():
  // when it is the main thread).
  bool isCurrent() const;

  void async(std::function<void()> block);
  void sync(const std::function<void()>& block);
  // Runs `block` on this queue after `seconds`; cancel with MainLoop::cancel.
  MainLoop::TaskId after(double seconds, std::function<void()> block);

  // Use the factories; public for std::make_shared.
  explicit DispatchQueue(std::shared_ptr<detail::QueueCore> core);

 private:
  std::shared_ptr<detail::QueueCore> core_;
};

}  // namespace pf
