/*
 * Turns a script's text into checked steps, then plays them through a Host while moving the main
 * loop's clock by hand. Parsing matches each line's first word against a table of step shapes and
 * gives no steps at all if one line is wrong. Running relies on that check: it indexes a step's
 * numbers without looking at their count. Both report the script line at fault, which each step
 * carries with it.
 */
#include "platform/shell/script.h"

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "platform/runtime/main_loop.h"
#include "platform/ui/window.h"

namespace pf::shell {

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr double kTapHold = 0.05;
// A single step may not stall a run for hours of virtual time.
constexpr double kMaxSeconds = 3600;

// Leaves `out` alone unless the entire word is one finite number; inf, nan and an overflowing
// 1e999 are refused.
bool readNumber(const std::string& word, double* out) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (word.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

struct Shape {
  const char* name;
  Step::Kind kind;
  // Checked only for the kinds that reach the default case in parseScript; the rows with 0 check
  // their own arguments there.
  size_t numbers;
  const char* usage;
};

const Shape kShapes[] = {
    {"tap", Step::Kind::Tap, 2, "tap X Y"},
    {"pan", Step::Kind::Pan, 5, "pan X1 Y1 X2 Y2 SECONDS"},
    {"wheel", Step::Kind::Wheel, 3, "wheel X Y NOTCHES"},
    {"wait", Step::Kind::Wait, 1, "wait SECONDS"},
    {"type", Step::Kind::Type, 0, "type TEXT"},
    {"key", Step::Kind::Key, 0, "key NAME"},
    {"snapshot", Step::Kind::Snapshot, 0, "snapshot NAME.png"},
    {"tree", Step::Kind::Tree, 0, "tree"},
};

void settle() { MainLoop::main().settle(); }

// A step of "wait 0" is valid and leaves the clock where it is.
void advance(double seconds) {
  if (seconds > 0) MainLoop::main().advance(seconds);
}

}  // namespace

std::optional<std::vector<Step>> parseScript(const std::string& text, std::string* error) {
  std::vector<Step> steps;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + message;
    return std::nullopt;
  };
  while (std::getline(lines, line)) {
    // Blank and comment lines count too, so the number in a message is the one an editor shows.
    ++number;
    // getline keeps the carriage return of a CRLF file, which would otherwise end up in typed
    // text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t wordEnd = line.find_first_of(" \t", start);
    // Without a blank after the word, wordEnd is npos and the length is still large enough to take
    // the line to its end.
    const std::string word = line.substr(start, wordEnd - start);
    // Drops just the one separator, since type keeps its text as written: two spaces before "hi"
    // type " hi".
    std::string rest = wordEnd == std::string::npos ? "" : line.substr(wordEnd + 1);
    const Shape* shape = nullptr;
    for (const auto& s : kShapes) {
      if (word == s.name) shape = &s;
    }
    if (shape == nullptr) return fail("unknown step \"" + word + "\"");
    Step step;
    step.kind = shape->kind;
    step.line = number;
    std::istringstream words(rest);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    switch (step.kind) {
      case Step::Kind::Type:
        if (rest.empty()) return fail("expected " + std::string(shape->usage));
        step.text = rest;
        break;
      case Step::Kind::Key: {
        const auto key = args.size() == 1 ? keyNamed(args[0]) : std::nullopt;
        if (!key) return fail("expected key F1, F2, F3, F4, F11, F12, Return, Backspace, Left, Right, Ctrl+C or Ctrl+V");
        step.key = *key;
        break;
      }
      case Step::Kind::Snapshot:
        // The name is later joined to the output folder, hence no slash. The length test must
        // precede substr, whose start would wrap for a name under four characters; five also
        // refuses a bare ".png".
        if (args.size() != 1 || args[0].find('/') != std::string::npos ||
            args[0].size() < 5 || args[0].substr(args[0].size() - 4) != ".png") {
          return fail("expected snapshot NAME.png (a file name, no folder)");
        }
        step.text = args[0];
        break;
      case Step::Kind::Tree:
        if (!args.empty()) return fail("expected tree");
        break;
      default:
        if (args.size() != shape->numbers) return fail("expected " + std::string(shape->usage));
        for (const auto& a : args) {
          double v = 0;
          if (!readNumber(a, &v)) return fail("\"" + a + "\" is not a number; expected " + shape->usage);
          step.numbers.push_back(v);
        }
        // A wait may be zero but a pan may not. The indexes are in range because the count was
        // checked above.
        if ((step.kind == Step::Kind::Wait && (step.numbers[0] < 0 || step.numbers[0] > kMaxSeconds)) ||
            (step.kind == Step::Kind::Pan && (step.numbers[4] <= 0 || step.numbers[4] > kMaxSeconds))) {
          return fail("seconds out of range in " + std::string(shape->usage));
        }
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Stops at the first step that fails; what the steps before it did stays done.
bool runScript(const std::vector<Step>& steps, Host& host, const std::string& folder,
               std::ostream& out, std::string* error) {
  auto& loop = MainLoop::main();
  for (const auto& step : steps) {
    auto fail = [&](const std::string& message) {
      if (error != nullptr) *error = "line " + std::to_string(step.line) + ": " + message;
      return false;
    };
    settle();
    const auto& n = step.numbers;
    switch (step.kind) {
      case Step::Kind::Tap: {
        // mouseDown returns nothing, so a missing window has to be caught here for the step to
        // fail.
        if (ui::windows().empty()) return fail("no window to tap");
        // The mapper works in the host window's coordinates; headless,
        // those are the screen's points.
        host.mouseDown(Point{n[0], n[1]}, false, loop.now());
        advance(kTapHold);
        host.mouseUp(Point{n[0], n[1]}, loop.now());
        break;
      }
      case Step::Kind::Pan: {
        if (ui::windows().empty()) return fail("no window to pan");
        // 0.5 s gives 30 moves. A pan of 0.001 s rounds to 0 and is raised to 1, which keeps the
        // divisions below valid.
        const int frames = std::max(1, static_cast<int>(std::lround(n[4] / kFrame)));
        host.mouseDown(Point{n[0], n[1]}, false, loop.now());
        for (int i = 1; i <= frames; ++i) {
          // Divides the requested time evenly instead of stepping by kFrame: 0.11 s becomes 7
          // moves of about 0.0157 s, not 7/60 s.
          advance(n[4] / frames);
          // Reaches 1 on the last move, so the finger is already at X2 Y2 when it lifts there.
          const double f = static_cast<double>(i) / frames;
          host.mouseMove(Point{n[0] + (n[2] - n[0]) * f, n[1] + (n[3] - n[1]) * f}, false, loop.now());
        }
        host.mouseUp(Point{n[2], n[3]}, loop.now());
        break;
      }
      case Step::Kind::Wheel:
        if (!host.wheel(Point{n[0], n[1]}, 0, n[2])) return fail("nothing scrolls there");
        break;
      case Step::Kind::Wait:
        advance(n[0]);
        break;
      case Step::Kind::Type:
        if (!host.insertText(step.text)) return fail("no input takes text");
        break;
      case Step::Kind::Key:
        if (!host.pressKey(step.key)) return fail("the key had nothing to act on");
        break;
      case Step::Kind::Snapshot:
        if (!host.writeSnapshot(folder + "/" + step.text)) return fail("could not write " + step.text);
        break;
      case Step::Kind::Tree: {
        const std::string tree = host.tree();
        if (tree.empty()) return fail("no key window");
        out << tree;
        break;
      }
    }
    settle();
  }
  return true;
}

}  // namespace pf::shell
