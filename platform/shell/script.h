// Scripts for headless runs: one step a line, run on the virtual clock.
//
//   tap X Y                       a finger down and up 0.05 s later (points)
//   pan X1 Y1 X2 Y2 SECONDS       down, moved every 1/60 s, up at the end
//   type TEXT                     the rest of the line, typed into the input
//   key NAME                      F1, F2, F3, F4, F11, F12, Return, Backspace,
//                                 Left, Right, Ctrl+C, Ctrl+V
//   wheel X Y NOTCHES             the wheel over a point (positive: up)
//   wait SECONDS                  the clock moves on
//   snapshot NAME.png             the screen, beside the run's output
//   tree                          the key window's views to the output
// Blank lines and lines starting with # are skipped. Touches and keys go
// through the same Host as a window's input does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/shell/host.h"

namespace pf::shell {

struct Step {
  enum class Kind { Tap, Pan, Type, Key, Wheel, Wait, Snapshot, Tree };
  Kind kind = Kind::Wait;
  int line = 0;
  std::vector<double> numbers;
  std::string text;  // type: the text; snapshot: the file name
  Key key = Key::F1;
};

// nullopt with `error` ("line N: ...") for a step that does not read.
std::optional<std::vector<Step>> parseScript(const std::string& text, std::string* error);

// Runs `steps` on the virtual clock, settling after each. Snapshots go to
// `folder`. False with `error` ("line N: ...") at the first step that could
// not act (a tap with no window, text with no input, a key with nothing to
// act on, a snapshot not written).
bool runScript(const std::vector<Step>& steps, Host& host, const std::string& folder,
               std::ostream& out, std::string* error);

}  // namespace pf::shell
