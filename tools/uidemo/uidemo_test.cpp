// The gallery headless: a picture of every page against its golden, and
// pages used through scripts as a person would in the window.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gfx/text_layout.h"
#include "platform/shell/host.h"
#include "platform/shell/script.h"
#include "platform/shell/shell.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/text_field.h"
#include "tools/uidemo/gallery.h"
#include "tools/uidemo/gallery_test_fixture.h"

namespace uidemo {
namespace {

using ::testing::HasSubstr;

// Drives the gallery through the shell's headless run, with string streams in place of the
// console. The gallery stays in the fixture after a run, so a test can look into its views.
class GalleryTest : public GalleryFixture {
 protected:
  // Runs uidemo headless as its command line would; the exit status.
  int run(std::vector<std::string> args, const std::string& script = "") {
    // The shell takes a script as a file, so the text is first written to one.
    if (!script.empty()) {
      args.push_back("--script");
      args.push_back(writeHomeFile("script.txt", script));
    }
    std::string error;
    auto options = pf::shell::parseOptions(args, &error);
    EXPECT_TRUE(options) << error;
    // EXPECT_TRUE does not end the function, so this keeps the empty options from being used. The
    // -1 differs from the 0 and 1 that the tests expect.
    if (!options) return -1;
    return pf::shell::runHeadless(*options, [this](const std::vector<std::string>& rest) -> pf::Ref<pf::ApplicationDelegate> {
      // Kept in the fixture as well as returned. For a refused page it is null, and error_ holds
      // the reason.
      gallery_ = Gallery::gallery(rest, &error_);
      return gallery_;
    }, in_, out_, err_);
  }

  std::string error_;
  std::istringstream in_;
  // Both collect over all runs of one test, since TearDown and SetUp do not clear them.
  std::ostringstream out_, err_;
};

TEST_F(GalleryTest, EveryPageMatchesItsPicture) {
  const std::string folder = pf::testing::snapshotFolder();
  std::filesystem::create_directories(folder);
  for (const auto& page : pageNames()) {
    const std::string out = folder + "/" + page + ".png";
    // A failed run ends the test, as there is no picture to compare. A mismatch with the golden
    // below just counts as a failure, and the remaining pages are still compared.
    ASSERT_EQ(run({"--page", page, "--snapshot", out}), 0) << page << ": " << err_.str();
    auto image = pf::gfx::Image::imageWithContentsOfFile(out, 2);
    ASSERT_TRUE(image) << out;
    // The window's 320 by 568 points at two pixels each.
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 1136);
    EXPECT_TRUE(pf::testing::matchesGolden(image, QV_TESTDATA "/" + page + ".png")) << page;
    // gtest calls this pair once per test, so the loop does it itself to give each page a fresh
    // application, without the last one's windows, prompts or animations. It ends with SetUp,
    // which gtest's own TearDown then matches.
    TearDown();
    SetUp();
  }
}

TEST_F(GalleryTest, PagesShowWhatTheyAreAbout) {
  struct Case {
    std::string page;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"list", {"TabBar ", "text=\"Controls\"", "text=\"Animation\"", "text=\"Gallery\""}},
      {"controls", {"text=\"Tap me\"", "Switch ", "Slider ", "SegmentedControl ", "BadgeView "}},
      {"tables", {"TableView ", "text=\"Book 1\"", "text=\"Shelf\""}},
      {"grid", {"CollectionView ", "GridCell ", "text=\"12\""}},
      {"text", {"TextField ", "TextView "}},
      {"hud", {"ProgressHUD ", "text=\"Loading books…\""}},
      {"popover", {"text=\"Sort by author\""}},
      {"animation", {"text=\"A turn every 3 s"}},
      {"alert", {"AlertView ", "text=\"Delete the book?\""}},
      {"sheet", {"ActionSheet ", "text=\"Share the passage\"", "text=\"Send to a friend\""}},
  };
  // A page added to the gallery without a case here fails at this line.
  ASSERT_EQ(cases.size(), pageNames().size());
  for (const auto& c : cases) {
    // Without this the tree of an earlier page could satisfy the search for a later one.
    out_.str("");
    ASSERT_EQ(run({"--page", c.page, "--snapshot", scratch() + "/page.png", "--wait", "0.5"}, "tree\n"), 0) << c.page << ": " << err_.str();
    // The popover lives in a window of its own: look at every window.
    std::string all = out_.str();
    for (const auto& w : pf::ui::windows()) all += pf::testing::dumpTree(*w);
    for (const auto& s : c.shown) EXPECT_THAT(all, HasSubstr(s)) << c.page;
    TearDown();
    SetUp();
  }
}

// The script starts from the selection of "Hello" that the page makes on appearing, which the wait
// of 0.5 leaves time for. The text goes through "Hello!, shelf" and "Hell, shelf" before the
// question mark.
TEST_F(GalleryTest, TheTextPageEditsWithTheKeyboardAndTheEditMenu) {
  ASSERT_EQ(run({"--page", "text", "--snapshot", scratch() + "/t.png", "--wait", "0.5"},
                "key Ctrl+C\nkey Right\ntype !\nkey Backspace\nkey Backspace\ntype ?\n"),
            0)
      << err_.str();
  EXPECT_TRUE(pf::ui::Keyboard::sharedKeyboard()->isVisible());
  auto field = std::dynamic_pointer_cast<pf::ui::TextField>(
      pf::testing::findView(gallery_->window(), [](const pf::ui::View& v) { return v.className() == "TextField"; }));
  ASSERT_TRUE(field);
  // Copied "Hello", stepped past it, typed, deleted back over the "o".
  EXPECT_EQ(field->text(), "Hell?, shelf");
  EXPECT_EQ(pf::Pasteboard::generalPasteboard()->string(), "Hello");
}

// The button runs from y 84 to 128 and from x 20 to 300, so the taps at 160, 106 hit its middle.
TEST_F(GalleryTest, TheButtonCountsTaps) {
  // The button is 20 points under the navigation bar (64 points down).
  ASSERT_EQ(run({"--page", "controls", "--snapshot", scratch() + "/c.png", "--wait", "0"},
                "tap 160 106\ntap 160 106\n"),
            0)
      << err_.str();
  ASSERT_TRUE(gallery_->tapButton());
  EXPECT_EQ(gallery_->tapButton()->currentTitle(), "Tapped 2");
}

TEST_F(GalleryTest, TheListPushesAPageAndTheBackButtonReturns) {
  // The first row (Controls) sits under the navigation bar; the back
  // button at the bar's left end.
  ASSERT_EQ(run({"--snapshot", scratch() + "/l.png", "--wait", "0"}, "tap 160 86\nwait 1\n"), 0)
      << err_.str();
  EXPECT_EQ(gallery_->page(), "controls");
  TearDown();
  SetUp();
  ASSERT_EQ(run({"--page", "grid", "--snapshot", scratch() + "/l.png", "--wait", "0"}, "tap 30 42\nwait 1\n"), 0)
      << err_.str();
  // The back button does not go through showPage, so this answer has to come from the navigation
  // stack and not from the last name asked for.
  EXPECT_EQ(gallery_->page(), "list");
}

TEST_F(GalleryTest, ThePromptsTabShowsAnAlertThatAnswers) {
  // The second tab is the right half of the tab bar; its first button
  // brings the alert up.
  ASSERT_EQ(run({"--snapshot", scratch() + "/p.png", "--wait", "0"}, "tap 240 543\nwait 0.5\ntap 160 106\nwait 1\n"),
            0)
      << err_.str();
  // The selected tab alone would give this name, so the queue is checked next for an alert that is
  // really up.
  EXPECT_EQ(gallery_->page(), "alert");
  const auto prompts = pf::ui::ModalPrompt::queue();
  ASSERT_EQ(prompts.size(), 1u);
  auto alert = std::dynamic_pointer_cast<pf::ui::AlertView>(prompts.front());
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->numberOfButtons(), 2);
  // Its "Delete" button, tapped where the screen shows it.
  const auto button = alert->buttons()[1];
  // With no view given, the rectangle comes out in the window's coordinates. The alert may have a
  // window of its own, so that window's origin is added to get the point to tap.
  const pf::Rect r = button->convertRect_toView(button->bounds(), nullptr);
  const pf::Rect w = button->window()->frame();
  std::ostringstream tap;
  tap << "tap " << w.minX() + r.minX() + r.width() / 2 << " " << w.minY() + r.minY() + r.height() / 2 << "\nwait 1\n";
  std::string error;
  auto steps = pf::shell::parseScript(tap.str(), &error);
  ASSERT_TRUE(steps) << error;
  // Carries on with the application that run left behind; another call of run would launch a new
  // gallery without this alert.
  pf::shell::Host host(pf::Size{320, 568}, pf::Size{320, 568}, in_, out_);
  ASSERT_TRUE(pf::shell::runScript(*steps, host, scratch(), out_, &error)) << error;
  EXPECT_TRUE(pf::testing::dumpTree(*gallery_->window()).find("text=\"Alert: deleted\"") != std::string::npos)
      << pf::testing::dumpTree(*gallery_->window());
}

TEST_F(GalleryTest, TheTableScrollsUnderADragAndTheWheel) {
  ASSERT_EQ(run({"--page", "tables", "--snapshot", scratch() + "/t.png", "--wait", "0"},
                "pan 160 450 160 150 0.3\n"),
            0)
      << err_.str();
  ASSERT_TRUE(gallery_->table());
  const double dragged = gallery_->table()->contentOffset().y;
  // The finger travels 300 points, from 450 to 150. The bound is lower, so the test does not
  // depend on the exact distance scrolled.
  EXPECT_GT(dragged, 250);
  TearDown();
  SetUp();
  ASSERT_EQ(run({"--page", "tables", "--snapshot", scratch() + "/t.png", "--wait", "0"}, "wheel 160 300 -3\n"), 0);
  // Three wheel steps of 40 points each.
  EXPECT_EQ(gallery_->table()->contentOffset().y, 120);
}

TEST_F(GalleryTest, AnUnknownPageIsRefused) {
  // This is the status of the headless run itself; uidemo's main turns a refused page into 2.
  EXPECT_EQ(run({"--page", "nothing", "--snapshot", scratch() + "/x.png"}), 1);
  EXPECT_THAT(error_, HasSubstr("--page nothing: no such page"));
  EXPECT_FALSE(std::filesystem::exists(scratch() + "/x.png"));
}

}  // namespace
}  // namespace uidemo
