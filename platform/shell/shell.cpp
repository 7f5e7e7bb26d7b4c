#include "platform/shell/shell.h"

#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/core/data.h"
#include "platform/net/network_start.h"
#include "platform/runtime/main_loop.h"
#include "platform/shell/host.h"
#include "platform/shell/script.h"
#include "platform/shell/sdl_library.h"
#include "platform/shell/sdl_window.h"
#include "platform/system/screen.h"
#include "platform/ui/view.h"

namespace pf::shell {

namespace {

// The screen, the classes and the delegate; null when the factory made none.
Ref<ApplicationDelegate> makeApplicationDelegate(const Options& options, const DelegateFactory& makeDelegate) {
  Screen::setMainScreen(options.points, options.scale);
  ui::registerUiClasses();
  return makeDelegate ? makeDelegate(options.rest) : nullptr;
}

void launchWith(const Ref<ApplicationDelegate>& delegate) {
  auto app = Application::sharedApplication();
  app->setDelegate(delegate);
  app->launch();
}

}  // namespace

Ref<ApplicationDelegate> launch(const Options& options, const DelegateFactory& makeDelegate) {
  auto delegate = makeApplicationDelegate(options, makeDelegate);
  if (delegate) launchWith(delegate);
  return delegate;
}

int runHeadless(const Options& options, const DelegateFactory& makeDelegate, std::istream& in,
                std::ostream& out, std::ostream& err, const LaunchPreparation& prepare) {
  std::vector<Step> steps;
  if (!options.scriptPath.empty()) {
    const auto text = Data::contentsOfFile(options.scriptPath, 1 << 20);
    if (!text) {
      err << "--script " << options.scriptPath << ": cannot read it\n";
      return 1;
    }
    std::string error;
    auto parsed = parseScript(std::string(text->view()), &error);
    if (!parsed) {
      err << options.scriptPath << ": " << error << "\n";
      return 1;
    }
    steps = std::move(*parsed);
  }
  auto& loop = MainLoop::main();
  if (!loop.usesVirtualClock()) loop.useVirtualClock();
  auto delegate = makeApplicationDelegate(options, makeDelegate);
  if (!delegate) return 1;
  if (prepare) prepare();
  launchWith(delegate);
  loop.settle();
  if (options.wait > 0) loop.advance(options.wait);
  loop.settle();
  Host host(options.points, options.points, in, out);
  std::string folder = std::filesystem::path(options.snapshotPath).parent_path().string();
  if (folder.empty()) folder = ".";
  host.setSnapshotFolder(folder);
  // Headless, the clipboard is the process's own.
  auto clipboard = std::make_shared<std::optional<std::string>>();
  host.setClipboard(Clipboard{[clipboard] { return *clipboard; },
                              [clipboard](const std::string& text) { *clipboard = text; }});
  std::string error;
  if (!runScript(steps, host, folder, out, &error)) {
    err << options.scriptPath << ": " << error << "\n";
    return 1;
  }
  if (!host.writeSnapshot(options.snapshotPath)) {
    err << "--snapshot " << options.snapshotPath << ": cannot write the picture\n";
    return 1;
  }
  return 0;
}

int runWindow(const Options& options, const DelegateFactory& makeDelegate, const std::string& title,
              std::ostream& err, const LaunchPreparation& prepare) {
  auto& loop = MainLoop::main();
  if (loop.usesVirtualClock()) loop.useRealClock();
  // SDL and the display libraries it needs are mapped and bound on another
  // thread while the delegate is made; loading them calls nothing of SDL's.
  std::thread([] { sdlLibrary(); }).detach();
  // The first frame needs no reply: libcurl is opened once it is shown, and
  // the launch's requests wait for it in the network's queue.
  net::holdNetwork();
  auto delegate = makeApplicationDelegate(options, makeDelegate);
  if (!delegate) return 1;
  // SDL's video and its window calls belong to the main thread, and starting
  // them (the display libraries, the display's connection, the window) takes
  // as long as the launch's own work: that work which needs no screen runs
  // meanwhile on another thread, and the application launches once both are
  // done, so the launch finds them ready and its order stays as it was.
  std::thread preparing;
  if (prepare) preparing = std::thread(prepare);
  std::string error;
  auto window = SdlWindow::open(options, title, std::cin, std::cout, &error);
  if (preparing.joinable()) preparing.join();
  if (!window) {
    err << error << "\n";
    return 1;
  }
  window->setAfterFirstFrame([] { net::releaseNetwork(); });
  launchWith(delegate);
  window->run();
  Application::sharedApplication()->terminate();
  return 0;
}

int run(int argc, char** argv, const DelegateFactory& makeDelegate, const LaunchPreparation& prepare) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  const auto options = parseOptions(args, &error);
  if (!options) {
    std::cerr << error << "\n";
    return 1;
  }
  if (options->headless()) return runHeadless(*options, makeDelegate, std::cin, std::cout, std::cerr, prepare);
  const std::string title = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "shell";
  return runWindow(*options, makeDelegate, title, std::cerr, prepare);
}

}  // namespace pf::shell
