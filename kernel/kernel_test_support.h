// Shared pieces of the kernel module's tests: the platform's test world with
// the kernel's class settings back at their defaults, and a one-shot signal
// for forcing interleavings between the test and the background threads
// without sleeping.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/gfx/image.h"
#include "platform/testing/platform_test.h"

namespace kernel_test {

// Every bounded wait in these tests: long enough never to fire on a sound
// build, even a sanitized one sharing a loaded machine (counting the big
// books took over 20 s there), short enough that a hang fails instead of
// blocking the run.
constexpr double kBound = 120.0;

class Signal {
 public:
  void set();
  bool isSet() const;
  // From a background thread: blocks until set (false after kBound seconds).
  bool wait() const;
  // From the main thread: runs the main loop until set, so background work
  // that reports to the main thread keeps going meanwhile.
  bool waitOnMain() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

class KernelTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file of `contents` below the test's home.
  std::string writeFile(const std::string& relative, const std::string& contents) {
    return writeHomeFile(relative, contents);
  }
};

// Pixels of the image clearly darker than white.
int inkedPixels(const pf::gfx::Image& image);

}  // namespace kernel_test
