// What the gallery's tests start from: the platform fixture's world with
// no windows, a fresh unlaunched application and real text, so the gallery
// launches as it does in its own process.
#pragma once

#include "platform/gfx/text_layout.h"
#include "platform/system/application.h"
#include "platform/testing/platform_test.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "tools/uidemo/gallery.h"

namespace uidemo {

class GalleryFixture : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    resetViews();
    pf::Application::resetSharedApplication();
    pf::gfx::TextLayout::setUsesFixedMetrics(false);
  }
  void TearDown() override {
    gallery_ = nullptr;
    pf::gfx::TextLayout::setUsesFixedMetrics(true);
    resetViews();
    PlatformTest::TearDown();
  }
  static void resetViews() {
    pf::ui::resetWindows();
    pf::ui::resetUpdatePass();
    pf::ui::resetAnimations();
    pf::ui::ModalPrompt::reset();
  }

  pf::Ref<Gallery> gallery_;
};

}  // namespace uidemo
