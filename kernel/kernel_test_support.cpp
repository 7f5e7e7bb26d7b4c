#include "kernel/kernel_test_support.h"

#include <chrono>

#include "kernel/kernel_classes.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "platform/runtime/main_loop.h"

namespace kernel_test {

void Signal::set() {
  {
    // Notified under the lock: a waiter that wakes may destroy the signal as
    // soon as it can take the lock again.
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  pf::MainLoop::main().wake();
}

bool Signal::isSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool Signal::wait() const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(kBound), [this] { return set_; });
}

bool Signal::waitOnMain() const {
  return pf::MainLoop::main().runUntil([this] { return isSet(); }, kBound);
}

void KernelTest::SetUp() {
  PlatformTest::SetUp();
  QVKernel::setDefaultPageStyle(nullptr);
}

void KernelTest::TearDown() {
  // Parsing tasks of this test must not run into the next one's world.
  QVParserOperation::cancelAllTasks();
  EXPECT_TRUE(settle(kBound));
  QVKernel::setDefaultPageStyle(nullptr);
  PlatformTest::TearDown();
}

int inkedPixels(const pf::gfx::Image& image) {
  int n = 0;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      const uint32_t p = image.pixelAt(x, y);
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 160)
        ++n;
    }
  }
  return n;
}

}  // namespace kernel_test
