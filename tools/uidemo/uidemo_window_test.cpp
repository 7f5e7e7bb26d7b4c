// The gallery in a real window on an X display (ctest runs this binary
// under xvfb-run). Input goes in as SDL events through the window's test
// hook, so it travels the path a person's mouse does; the window's pixels
// are then read back and compared with the off-screen snapshot of the same
// state. The clock is the virtual one, moved between turns of the window,
// so a loaded machine changes nothing but how long the test takes.
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gfx/text_layout.h"
#include "platform/shell/sdl_window.h"
#include "platform/shell/shell.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/render.h"
#include "tools/uidemo/gallery.h"
#include "tools/uidemo/gallery_test_fixture.h"

namespace uidemo {
namespace {

using pf::shell::SdlWindow;

class GalleryWindowTest : public GalleryFixture {
 protected:
  void SetUp() override {
    GalleryFixture::SetUp();
    unsetenv("SDL_VIDEODRIVER");
    // Software drawing: the pixels read back are the ones drawn, with no
    // graphics driver loaded and unloaded underneath.
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }
  void TearDown() override {
    window_.reset();
    GalleryFixture::TearDown();
  }

  void open(const std::string& page) {
    pf::shell::Options options;
    options.rest = {"--page", page};
    std::string error;
    gallery_ = Gallery::gallery(options.rest, &error);
    ASSERT_TRUE(gallery_) << error;
    auto delegate = pf::shell::launch(options, [&](const std::vector<std::string>&) { return gallery_; });
    ASSERT_TRUE(delegate);
    window_ = SdlWindow::open(options, "uidemo test", in_, out_, &error);
    ASSERT_TRUE(window_) << error;
    ASSERT_EQ(window_->windowWidth(), 640);
    turns(10);
  }

  // Turns of the window with the clock a frame on each.
  void turns(int n) {
    for (int i = 0; i < n; ++i) {
      advance(1.0 / 60);
      window_->runOnce(0.001);
    }
  }

  // Mouse events in window coordinates (pixels here: scale 2).
  void mouse(Uint32 type, double x, double y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = static_cast<int>(x * 2);
      e.motion.y = static_cast<int>(y * 2);
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = static_cast<int>(x * 2);
      e.button.y = static_cast<int>(y * 2);
    }
    const uint64_t handled = window_->handledEvents();
    SdlWindow::pushEvent(e);
    // Turns until the window has taken it (the display may queue its own
    // events first); bounded, never timed.
    for (int i = 0; i < 200 && window_->handledEvents() == handled; ++i) turns(1);
    ASSERT_GT(window_->handledEvents(), handled) << "the window never took event " << type;
  }

  // The window's pixels against the snapshot of the same moment.
  void expectWindowMatchesSnapshot(const std::string& name) {
    turns(30);
    auto shown = window_->readPixels();
    ASSERT_TRUE(shown);
    auto offscreen = pf::ui::snapshot(*pf::ui::windows().front());
    ASSERT_TRUE(offscreen);
    const std::string folder = pf::testing::snapshotFolder();
    std::filesystem::create_directories(folder);
    shown->writePNGToFile(folder + "/" + name + "-window.png");
    window_->compositor().image()->writePNGToFile(folder + "/" + name + "-compositor.png");
    offscreen->writePNGToFile(folder + "/" + name + "-snapshot.png");
    EXPECT_TRUE(pf::testing::matchesGolden(shown, folder + "/" + name + "-snapshot.png")) << name;
  }

  std::unique_ptr<SdlWindow> window_;
  std::istringstream in_;
  std::ostringstream out_;
};

TEST_F(GalleryWindowTest, AClickChangesTheButtonsLabel) {
  open("controls");
  expectWindowMatchesSnapshot("controls-before");
  mouse(SDL_MOUSEBUTTONDOWN, 160, 106);
  advance(0.05);
  mouse(SDL_MOUSEBUTTONUP, 160, 106);
  ASSERT_TRUE(gallery_->tapButton());
  EXPECT_EQ(gallery_->tapButton()->currentTitle(), "Tapped 1");
  expectWindowMatchesSnapshot("controls-tapped");
}

TEST_F(GalleryWindowTest, ADragScrollsTheTable) {
  open("tables");
  const uint64_t framesBefore = window_->frameCount();
  mouse(SDL_MOUSEBUTTONDOWN, 160, 480);
  for (int i = 1; i <= 20; ++i) mouse(SDL_MOUSEMOTION, 160, 480 - i * 15);
  mouse(SDL_MOUSEBUTTONUP, 160, 180);
  ASSERT_TRUE(gallery_->table());
  EXPECT_GT(gallery_->table()->contentOffset().y, 250);
  EXPECT_GT(window_->frameCount(), framesBefore);
  // Let it come to rest, then the window shows what a snapshot shows.
  turns(2);
  EXPECT_TRUE(gallery_->table()->isDecelerating());
  for (int i = 0; i < 100 && gallery_->table()->isDecelerating(); ++i) turns(60);
  EXPECT_FALSE(gallery_->table()->isDecelerating());
  expectWindowMatchesSnapshot("tables-scrolled");
}

}  // namespace
}  // namespace uidemo
