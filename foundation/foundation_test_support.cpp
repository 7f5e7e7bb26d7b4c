#include "foundation/foundation_test_support.h"

#include <string>

#include "foundation/qv_version_manager.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image.h"

namespace foundation_test {
namespace {
const std::string kFontAliases = "fonts/aliases.json";
}  // namespace

void FoundationTest::SetUp() {
  PlatformTest::SetUp();
  if (HasFatalFailure())
    return;
  // The test's own bundle still carries the shipped font aliases, so the
  // application font resolves as it does in the shipped bundle.
  const auto aliases = pf::Data::contentsOfFile(QV_SOURCE_DIR "/resources/" + kFontAliases);
  ASSERT_TRUE(aliases.has_value()) << kFontAliases;
  bundleFile(kFontAliases, *aliases);
  writeVersionConfig(testVersionConfig());
}

void FoundationTest::TearDown() {
  // Named pictures are kept by name for the process, and each test has a
  // bundle of its own.
  pf::gfx::Image::clearNamedImageCache();
  PlatformTest::TearDown();
}

pf::Dictionary FoundationTest::testVersionConfig() {
  const std::string online = kOnlinePrefix;
  return pf::Dictionary{
      {IS_ONLINE_FLAG, "0"},
      {HTTP_TEST_URL, serverURL(kServicePath)},
      {HTTP_TEST_HTML5, serverURL(kHTML5Path)},
      {HTTP_TEST_H5LOGIN, serverURL(kH5LoginPath)},
      {HTTP_ONLINE_URL, serverURL(online + kServicePath)},
      {HTTP_ONLINE_HTML5, serverURL(online + kHTML5Path)},
      {HTTP_ONLINE_H5LOGIN, serverURL(online + kH5LoginPath)},
      {CHANNLE_ID, "1000"},
      {CLIENT_VERSION_NO, "4.0.0"},
      {SERVER_VERSION_NO, "4.0"},
      {ACTIVITY_ID, "0"},
      {UPDATE_FLAG, "1"},
      {"LastZoomingScale", "1.0"},
  };
}

void FoundationTest::writeVersionConfig(const pf::Dictionary& config) {
  bundlePlist(kVersionConfigFileName, pf::Value(config));
}

pf::Data solidPNG(int width, int height, uint32_t argb) {
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(
      pf::Size{static_cast<double>(width), static_cast<double>(height)}, false, 1);
  context->setFillColor(pf::gfx::Color::colorWithHex(argb & 0xFFFFFF, (argb >> 24) / 255.0));
  context->fillRect(pf::Rect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
  return *context->image()->pngData();
}

}  // namespace foundation_test
