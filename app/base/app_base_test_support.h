// The world every test of this folder starts from: a fresh sandbox home, a
// main bundle of the test's own, the fixed test screen (320 x 568 points at
// scale 2), a phone running system version 7.1, Asia/Shanghai time and
// fixed text metrics.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/core/data.h"
#include "platform/core/value.h"

namespace app_base_test {

class AppBaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& home() const { return home_; }
  const std::string& bundle() const { return bundle_; }
  // Writes a file into the test's main bundle (folders made as needed) and
  // answers its path.
  std::string bundleFile(const std::string& relative, const pf::Data& data);
  // A property list into the test's main bundle.
  std::string bundlePlist(const std::string& relative, const pf::Value& value);
  // A file below the home.
  std::string homeFile(const std::string& relative, const pf::Data& data);

 private:
  std::string root_;
  std::string home_;
  std::string bundle_;
};

// A PNG of `width` x `height` pixels of one colour (0xAARRGGBB).
pf::Data solidPNG(int width, int height, uint32_t argb);

}  // namespace app_base_test
