/*
 * Supplies the fixtures and checks that screen tests run on. Set-up clears the UI state shared
 * across the process and shows a fresh window; tear-down clears it again. The finders walk view
 * trees, and the tap helpers send real touches through the window of what they find, so hit
 * testing and recognizers take part. Golden checks compare with a stored file or, when the
 * environment asks for it, rewrite that file. Most helpers that cannot do their work record a test
 * failure and return, so the test carries on.
 */
#include "platform/testing/ui_test.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/data.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/view_dump.h"

namespace pf::testing {

namespace {

// Unset, empty and "0" all mean compare. Any other value, even "false", rewrites the goldens.
bool goldenUpdateRequested() {
  const char* env = std::getenv("QV_UPDATE_GOLDEN");
  return env != nullptr && *env != '\0' && std::string(env) != "0";
}

// Keeps the extension last, so "a/b.png" becomes "a/b.actual.png" beside the golden.
std::string actualPathFor(const std::string& path) {
  const auto dot = path.rfind('.');
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".actual" +
         (dot == std::string::npos ? "" : path.substr(dot));
}

}  // namespace

std::string dumpTree(const ui::View& view) { return ui::dumpViewTree(view); }

Ref<ui::View> findView(const Ref<ui::View>& root,
                       const std::function<bool(const ui::View&)>& match) {
  // Depth first, with a view tested before its subviews: an outer match hides the ones inside it,
  // and among siblings the earlier subtree wins.
  if (!root) return nullptr;
  if (match(*root)) return root;
  for (const auto& sub : root->subviews()) {
    if (auto found = findView(sub, match)) return found;
  }
  return nullptr;
}

std::string snapshotFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string suite = info != nullptr ? info->test_suite_name() : "none";
  std::string test = info != nullptr ? info->name() : "none";
  for (auto* s : {&suite, &test}) {
    for (char& c : *s) {
      // Parameterized and typed tests have a slash in their names. Left in, "Sizes/0" would add a
      // folder level; it becomes "Sizes_0".
      if (c == '/') c = '_';
    }
  }
  return std::string(QV_BINARY_DIR) + "/snapshots/" + suite + "/" + test;
}

::testing::AssertionResult matchesGolden(const Ref<gfx::Image>& image, const std::string& path,
                                         ImageTolerance tolerance) {
  if (!image) return ::testing::AssertionFailure() << "no picture to compare with " << path;
  // Comes before the golden is loaded, so an update run can also create one that does not exist
  // yet.
  if (goldenUpdateRequested()) {
    if (!image->writePNGToFile(path)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  const auto expected = gfx::Image::imageWithContentsOfFile(path, image->scale());
  if (!expected) return ::testing::AssertionFailure() << "no golden picture at " << path;
  const std::string actual = actualPathFor(path);
  // The pixel loop below uses the new picture's size to index both images, so the sizes must agree
  // first.
  if (expected->pixelWidth() != image->pixelWidth() ||
      expected->pixelHeight() != image->pixelHeight()) {
    image->writePNGToFile(actual);
    return ::testing::AssertionFailure()
           << "the picture is " << image->pixelWidth() << "x" << image->pixelHeight()
           << " pixels, the golden " << expected->pixelWidth() << "x" << expected->pixelHeight()
           << "; the picture is in " << actual;
  }
  size_t differing = 0;
  for (int y = 0; y < image->pixelHeight(); ++y) {
    for (int x = 0; x < image->pixelWidth(); ++x) {
      const uint32_t a = image->pixelAt(x, y), b = expected->pixelAt(x, y);
      // Compares the four 8-bit channels one by one and counts a pixel once, however many of them
      // are off. The int casts keep the difference signed: 0x10 against 0x14 is 4 apart, which
      // passes a channel tolerance of 4 and fails one of 3.
      for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance.channel) {
          ++differing;
          break;
        }
      }
    }
  }
  const size_t total = size_t(image->pixelWidth()) * size_t(image->pixelHeight());
  // The limit itself still passes: in a 10x10 picture with fraction 0.25, 25 differing pixels are
  // accepted and 26 are not.
  if (double(differing) > tolerance.fraction * double(total)) {
    image->writePNGToFile(actual);
    return ::testing::AssertionFailure() << differing << " of " << total
                                         << " pixels differ from " << path
                                         << "; the picture is in " << actual;
  }
  // Drops the picture an earlier failing run may have left, so an .actual file on disk belongs to
  // a failure. Having nothing to remove is no error.
  std::filesystem::remove(actual);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult matchesTextGolden(const std::string& text, const std::string& path) {
  if (goldenUpdateRequested()) {
    if (!Data::fromString(text).writeToFile(path)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  const auto expected = Data::contentsOfFile(path, 1 << 20);
  if (!expected) return ::testing::AssertionFailure() << "no golden text at " << path;
  // An exact comparison: a missing final newline is a difference too.
  if (expected->view() != text) {
    return ::testing::AssertionFailure() << "differs from " << path << "\n--- expected\n"
                                         << expected->view() << "--- actual\n"
                                         << text;
  }
  return ::testing::AssertionSuccess();
}

void UiTest::SetUp() {
  PlatformTest::SetUp();
  gfx::Image::clearNamedImageCache();
  // Needed for each test, since the class registry is rolled back between tests.
  ui::registerUiClasses();
  ui::resetWindows();
  ui::resetUpdatePass();
  ui::resetAnimations();
  ui::setApplicationResponder(nullptr);
  ui::NibRegistry::reset();
  ui::ModalPrompt::reset();
  // Made after the resets, which would otherwise act on this window as well as on leftovers.
  window_ = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
  window_->setBackgroundColor(gfx::Color::whiteColor());
  window_->makeKeyAndVisible();
}

void UiTest::TearDown() {
  // The fixture lets go of its window before the window list is reset, and the base class tears
  // down last, the reverse of SetUp.
  window_ = nullptr;
  ui::ModalPrompt::reset();
  ui::resetWindows();
  ui::resetUpdatePass();
  ui::resetAnimations();
  ui::setApplicationResponder(nullptr);
  PlatformTest::TearDown();
}

Ref<ui::View> UiTest::findView(const std::function<bool(const ui::View&)>& match) const {
  for (const auto& w : ui::windows()) {
    if (auto found = testing::findView(w, match)) return found;
  }
  // Covers a test window that is not in the window list.
  return testing::findView(window_, match);
}

Ref<ui::Label> UiTest::findLabel(const String& text) const {
  return cast<ui::Label>(findView([&](const ui::View& v) {
    const auto* label = dynamic_cast<const ui::Label*>(&v);
    return label != nullptr && label->text() == text;
  }));
}

std::string UiTest::saveSnapshot(ui::View& view, const std::string& name) {
  const auto image = ui::snapshot(view);
  const std::string folder = snapshotFolder();
  std::error_code error;
  // The error_code form does not throw, so a folder that cannot be made ends in the recorded
  // failure and an empty path below.
  std::filesystem::create_directories(folder, error);
  const std::string path = folder + "/" + name + ".png";
  if (!image || error || !image->writePNGToFile(path)) {
    ADD_FAILURE() << "cannot write the snapshot " << path;
    return {};
  }
  return path;
}

void UiPangoTest::SetUp() {
  UiTest::SetUp();
  // This switch belongs to the process, not the fixture. It is set after the base set-up, and
  // TearDown turns it back so later tests get fixed metrics again.
  gfx::TextLayout::setUsesFixedMetrics(false);
}

void UiPangoTest::TearDown() {
  gfx::TextLayout::setUsesFixedMetrics(true);
  UiTest::TearDown();
}

// -- Keyboard and edit menu

Ref<ui::Button> UiTest::findButton(const String& title) const {
  // Walks the windows from last to first, so when two of them hold the same title the later
  // window's button is returned.
  auto windows = ui::windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto found = testing::findView(*it, [&](const ui::View& v) {
      const auto* button = dynamic_cast<const ui::Button*>(&v);
      if (button == nullptr || button->currentTitle() != title) return false;
      // A hidden ancestor hides the button too. Rejecting it inside the match lets the search go
      // on to a visible button with the same title.
      for (const ui::View* p = button; p != nullptr; p = p->superview()) {
        if (p->isHidden()) return false;
      }
      return true;
    });
    if (found) return std::dynamic_pointer_cast<ui::Button>(found);
  }
  return nullptr;
}

Ref<ui::ProgressHUD> UiTest::hud() const {
  auto windows = ui::windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto found = testing::findView(*it, [](const ui::View& v) {
      const auto* shown = dynamic_cast<const ui::ProgressHUD*>(&v);
      // Checks only the HUD's own state; unlike findButton, it does not look at hidden ancestors.
      return shown != nullptr && shown->isVisible() && !shown->isHidden();
    });
    if (found) return std::dynamic_pointer_cast<ui::ProgressHUD>(found);
  }
  return nullptr;
}

void UiTest::typeText(const String& text) {
  auto board = keyboard();
  if (!board->currentInput()) {
    ADD_FAILURE() << "typeText: no input is being edited";
    return;
  }
  board->typeText(text);
}

void UiTest::pressReturn() {
  if (!keyboard()->currentInput()) {
    ADD_FAILURE() << "pressReturn: no input is being edited";
    return;
  }
  keyboard()->pressReturn();
}

void UiTest::composeText(const String& text) {
  if (!keyboard()->currentInput()) {
    ADD_FAILURE() << "composeText: no input is being edited";
    return;
  }
  // The text stays marked, as in an input method's unfinished composition, until
  // commitComposition() unmarks it.
  keyboard()->setMarkedText(text);
}

void UiTest::commitComposition() {
  if (!keyboard()->currentInput()) {
    ADD_FAILURE() << "commitComposition: no input is being edited";
    return;
  }
  keyboard()->unmarkText();
}

std::vector<String> UiTest::menuItems() const {
  std::vector<String> titles;
  auto menu = ui::MenuController::sharedMenuController();
  // A closed menu gives an empty list, not a failure, so a test can assert that no menu is up.
  if (!menu->isMenuVisible()) return titles;
  for (const auto& item : menu->visibleItems()) titles.push_back(item->title());
  return titles;
}

bool UiTest::tapMenuItem(const String& title) {
  auto menu = ui::MenuController::sharedMenuController();
  const auto& view = menu->menuView();
  if (menu->isMenuVisible() && view) {
    for (const auto& sub : view->subviews()) {
      auto button = std::dynamic_pointer_cast<ui::Button>(sub);
      auto window = view->window();
      if (!button || !window || button->currentTitle() != title) continue;
      const Rect b = button->bounds();
      testing::tap(*window, button->convertPoint_toView(
                                Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}, nullptr));
      // Returns right after the tap, which may close the menu and change the subview list this
      // loop is walking. True means the touches were sent, not that an action ran.
      return true;
    }
  }
  ADD_FAILURE() << "tapMenuItem: the edit menu shows no item \"" << title.utf8() << "\"";
  return false;
}

// -- Controllers and alerts

namespace {

// A real tap in the middle of `view`, in its window.
bool tapMiddleOf(ui::View& view) {
  auto window = view.window();
  if (!window) return false;
  const Rect b = view.bounds();
  // Starts from the bounds' origin, which need not be zero, and converts to window coordinates:
  // bounds of 80x40 at the origin give (40, 20) before conversion.
  testing::tap(*window, view.convertPoint_toView(
                            Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}, nullptr));
  return true;
}

Ref<ui::ModalPrompt> shownPrompt() {
  for (const auto& p : ui::ModalPrompt::queue()) {
    if (p->isVisible()) return p;
  }
  return nullptr;
}

}  // namespace

std::vector<AlertInfo> UiTest::alerts() const {
  std::vector<AlertInfo> out;
  for (const auto& p : ui::ModalPrompt::queue()) {
    // Lists waiting prompts as well as the one on screen; the last field tells them apart.
    out.push_back(AlertInfo{p->promptTitle(), p->promptMessage(), p->buttonTitles(), p->isVisible()});
  }
  return out;
}

bool UiTest::tapAlertButton(const String& title) {
  auto prompt = shownPrompt();
  if (prompt) {
    for (const auto& button : prompt->buttons()) {
      if (button->currentTitle() == title) return tapMiddleOf(*button);
    }
  }
  ADD_FAILURE() << "tapAlertButton: no alert on screen shows a button \"" << title.utf8() << "\"";
  return false;
}

bool UiTest::tapAlertButton(int64_t index) {
  auto prompt = shownPrompt();
  // The range check must precede the cast, which would turn -1 into a huge index.
  if (prompt && index >= 0 && index < prompt->numberOfButtons()) {
    return tapMiddleOf(*prompt->buttons()[static_cast<size_t>(index)]);
  }
  ADD_FAILURE() << "tapAlertButton: no alert on screen has a button " << index;
  return false;
}

bool UiTest::tapBarButton(BarSide side, size_t index) {
  auto top = topController();
  ui::NavigationController* nav = top ? top->navigationController() : nullptr;
  // The top controller may itself be the navigation controller rather than sit inside one.
  if (nav == nullptr) nav = dynamic_cast<ui::NavigationController*>(top.get());
  if (nav != nullptr && !nav->isNavigationBarHidden()) {
    const auto views = side == BarSide::Left ? nav->navigationBar()->leftViews()
                                             : nav->navigationBar()->rightViews();
    if (index < views.size() && tapMiddleOf(*views[index])) return true;
  }
  ADD_FAILURE() << "tapBarButton: the top controller's bar shows no "
                << (side == BarSide::Left ? "left" : "right") << " button " << index;
  return false;
}

bool UiTest::turnPresented(const Ref<ui::ViewController>& controller,
                           InterfaceOrientation orientation, double duration) {
  if (!controller || !controller->autorotateToInterfaceOrientation(orientation, duration)) {
    return false;
  }
  // Runs the clock through the whole turn, so the caller sees the state after it. A refused turn
  // returns earlier and leaves the clock alone.
  advance(duration);
  return true;
}

}  // namespace pf::testing
