// quorvina: the application on the desktop (see quorvina_app.h).
#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

#include <SDL2/SDL.h>

#include "quorvina/quorvina_app.h"
#include "platform/core/logger.h"
#include "platform/shell/sdl_window.h"
#include "platform/shell/shell.h"

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kQuorvinaUsage;
      return 0;
    }
  }
  std::string error;
  auto shell = pf::shell::parseOptions(args, &error);
  if (!shell) {
    std::cerr << error << "\n";
    return 2;
  }
  auto options = parseQuorvinaOptions(shell->rest, &error);
  if (!options) {
    std::cerr << error << "\n";
    return 2;
  }
  // The window closes with the book it was opened to read.
  options->readerClosed = [] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    pf::shell::SdlWindow::pushEvent(quit);
  };
  // A folder: the tour of the screens; a PNG: the shell's single picture.
  if (shell->headless() && !endsWith(shell->snapshotPath, ".png")) {
    return runSnapshotTour(shell->snapshotPath, *shell, *options, std::cout, std::cerr);
  }
  try {
    return pf::shell::run(
        argc, argv,
        [&](const std::vector<std::string>&) -> pf::Ref<pf::ApplicationDelegate> {
          return makeQuorvinaDelegate(*options, std::cerr);
        },
        [] { QVAppDelegate::prepareLaunch(); });
  } catch (const std::exception& e) {
    // What escapes the main loop ends the program here, after saying what it was.
    pf::logError("quorvina", "exception reason: %@", std::string(e.what()));
    pf::logError("quorvina", "exception debugDescription: %@", std::string(typeid(e).name()));
    return 0;
  }
}
