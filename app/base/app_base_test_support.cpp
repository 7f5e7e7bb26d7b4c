/*
 * Puts process-wide platform state into a disposable test world and takes it down again. SetUp
 * makes a unique folder under /tmp, then points the sandbox, bundle, screen, device and time zone
 * at fixed test values; TearDown resets the shared state before it deletes that folder. The file
 * helpers write below the paths SetUp recorded, so they depend on it having run. solidPNG uses
 * none of that state and draws image bytes a test can pass to those helpers.
 */
#include "app/base/app_base_test_support.h"

#include <stdlib.h>

#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/date_formatter.h"
#include "platform/system/device.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "platform/system/user_defaults.h"

namespace app_base_test {

void AppBaseTest::SetUp() {
  pf::MainLoop::main().useVirtualClock();
  // mkdtemp overwrites the Xs in place, so the pattern must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/qv-app-base-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  root_ = made;
  home_ = root_ + "/home";
  bundle_ = root_ + "/bundle";
  // createFolders() takes no path and works from the current home, so the home is set first.
  pf::Sandbox::setHome(home_);
  ASSERT_TRUE(pf::Sandbox::createFolders());
  ASSERT_TRUE(pf::FileManager::createDirectory(bundle_, true));
  pf::Bundle::setMainBundlePath(bundle_);
  pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
  pf::Device::resetCurrentDevice();
  pf::Device::setSystemVersion("7.1");
  pf::Device::setUserInterfaceIdiom(pf::UserInterfaceIdiom::Phone);
  pf::TimeZone::setDefault(*pf::TimeZone::timeZoneWithName("Asia/Shanghai"));
  pf::gfx::TextLayout::setUsesFixedMetrics(true);
  pf::UserDefaults::resetStandardUserDefaults();
  pf::Application::resetSharedApplication();
}

void AppBaseTest::TearDown() {
  pf::UserDefaults::resetStandardUserDefaults();
  pf::Application::resetSharedApplication();
  pf::gfx::Image::clearNamedImageCache();
  pf::Bundle::setMainBundlePath("");
  pf::Sandbox::resetHome();
  pf::Device::resetCurrentDevice();
  pf::TimeZone::resetDefault();
  pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
  // Removed last, once the bundle path and the home no longer point into it.
  pf::FileManager::removeItem(root_);
}

std::string AppBaseTest::bundleFile(const std::string& relative, const pf::Data& data) {
  const std::string path = pf::path::appendingComponent(bundle_, relative);
  // The result is not checked here: a folder that could not be made shows up as the failed write
  // below, which prints the path.
  pf::FileManager::createDirectory(pf::path::deletingLastComponent(path), true);
  EXPECT_TRUE(data.writeToFile(path)) << path;
  return path;
}

std::string AppBaseTest::bundlePlist(const std::string& relative, const pf::Value& value) {
  return bundleFile(relative, pf::plist::write(value));
}

std::string AppBaseTest::homeFile(const std::string& relative, const pf::Data& data) {
  const std::string path = pf::path::appendingComponent(home_, relative);
  pf::FileManager::createDirectory(pf::path::deletingLastComponent(path), true);
  EXPECT_TRUE(data.writeToFile(path)) << path;
  return path;
}

pf::Data solidPNG(int width, int height, uint32_t argb) {
  // Scale 1 makes one point one pixel, and a context that is not opaque keeps the alpha of the
  // colour.
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(
      pf::Size{static_cast<double>(width), static_cast<double>(height)}, false, 1);
  // For 0x80FF0000 the low 24 bits give red 0xFF0000 and the top byte gives alpha 128 / 255, about
  // 0.5.
  context->setFillColor(pf::gfx::Color::colorWithHex(argb & 0xFFFFFF, (argb >> 24) / 255.0));
  context->fillRect(pf::Rect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
  return *context->image()->pngData();
}

}  // namespace app_base_test
