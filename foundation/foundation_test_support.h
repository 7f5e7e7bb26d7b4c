// The world every test of this folder starts from: the platform test world
// (fresh sandbox home, virtual clock, 320 x 568 screen at scale 2, a phone on
// system version 7.1, Asia/Shanghai time, fixed text metrics, singletons
// reset) with a main bundle of the test's own holding the shipped font
// aliases and a "VersionConfig.plist" that chooses the test set and names
// the local test server for every address.
// A test that wants another configuration writes its own over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/core/data.h"
#include "platform/core/value.h"
#include "platform/testing/platform_test.h"

namespace foundation_test {

class FoundationTest : public pf::testing::PlatformTest {
 public:
  // Paths below the server that the configuration names: the test set's
  // service, web pages and web login, and the production set's under
  // kOnlinePrefix, so a test can tell which set a request came from.
  static constexpr const char* kServicePath = "/reader/service";
  static constexpr const char* kHTML5Path = "/reader/h5";
  static constexpr const char* kH5LoginPath = "/reader/h5/login.html";
  static constexpr const char* kOnlinePrefix = "/online";

 protected:
  void SetUp() override;
  void TearDown() override;

  // The configuration the fixture writes: the shipped keys, with every
  // address on the test server.
  pf::Dictionary testVersionConfig();
  // Writes `config` as the bundle's "VersionConfig.plist".
  void writeVersionConfig(const pf::Dictionary& config);
};

// A PNG of `width` x `height` pixels of one colour (0xAARRGGBB).
pf::Data solidPNG(int width, int height, uint32_t argb);

}  // namespace foundation_test
