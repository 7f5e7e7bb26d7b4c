#include "kernel/kernel_test_support.h"

#include <stdlib.h>

#include <chrono>

#include "kernel/kernel_classes.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "platform/core/data.h"
#include "platform/core/path.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"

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
  pf::MainLoop::main().useVirtualClock();
  pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
  char pattern[] = "/tmp/qv-kernel-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  home_ = made;
  pf::Sandbox::setHome(home_);
  ASSERT_TRUE(pf::Sandbox::createFolders());
  QVKernel::setDefaultPageStyle(nullptr);
}

void KernelTest::TearDown() {
  QVParserOperation::cancelAllTasks();
  EXPECT_TRUE(pf::MainLoop::main().settle(kBound));
  QVKernel::setDefaultPageStyle(nullptr);
  pf::Sandbox::resetHome();
  pf::FileManager::removeItem(home_);
  pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
}

std::string KernelTest::writeFile(const std::string& relative, const std::string& contents) {
  const std::string path = pf::path::appendingComponent(home_, relative);
  pf::FileManager::createDirectory(pf::path::deletingLastComponent(path), true);
  EXPECT_TRUE(pf::Data::fromString(contents).writeToFile(path));
  return path;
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
