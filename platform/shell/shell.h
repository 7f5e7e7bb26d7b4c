// pf::shell::run: the desktop host that stands in for the phone.
//
// It sets the screen (320 x 568 points at scale 2 unless --size and --scale
// say otherwise), makes the application object and its delegate, launches
// it and then either
// - shows the screen in a desktop window (sdl_window.h) and runs the main
//   loop on the real clock until the window is closed, the application
//   then terminating; or, with --snapshot,
// - runs headless: no window and no display, the main loop on the virtual
//   clock; after the launch it settles, waits --wait seconds (1 by
//   default), runs the --script steps (script.h) and writes the screen as
//   PNG, with the same renderer, so the same pixels, as the window.
// Its exit status is 0, or 1 with a line on standard error when the
// options, the script, the window or the picture fail.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/shell/options.h"
#include "platform/system/application.h"

namespace pf::shell {

// Makes the application's delegate from the arguments the shell left over;
// null (after saying why) stops the run before anything is shown.
using DelegateFactory = std::function<Ref<ApplicationDelegate>(const std::vector<std::string>& args)>;

// The part of the application's launch that needs neither the screen nor
// the main thread (a database brought up to date, fonts and caches read),
// run after the delegate is made and before the application launches. A
// window runs it on another thread while SDL starts its video on the main
// one, so it must not touch the main loop's screens; headless it runs on the
// main thread. The launch may not take it for granted: a test launches
// without it.
using LaunchPreparation = std::function<void()>;

int run(int argc, char** argv, const DelegateFactory& makeDelegate, const LaunchPreparation& prepare = {});

// The pieces run() is made of, for tests and tools.
// The screen, the classes and the application with its delegate, launched;
// the delegate is returned (the application holds it weakly), null when
// the factory made none (nothing is launched then).
Ref<ApplicationDelegate> launch(const Options& options, const DelegateFactory& makeDelegate);
int runHeadless(const Options& options, const DelegateFactory& makeDelegate, std::istream& in,
                std::ostream& out, std::ostream& err, const LaunchPreparation& prepare = {});
int runWindow(const Options& options, const DelegateFactory& makeDelegate, const std::string& title,
              std::ostream& err, const LaunchPreparation& prepare = {});

}  // namespace pf::shell
