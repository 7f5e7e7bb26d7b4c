// qvbook utf8 TEXT: the UTF-16 units the engine's decoder makes of TEXT, with
// the character classes line breaking uses.
#include <cstdio>
#include <string>

#include "engine/base/dynamic_array.h"
#include "engine/base/text_utils.h"
#include "tools/qvbook/command.h"

namespace {

// Shows how the engine decodes a text and classifies each resulting unit. runUtf8 converts its
// single argument to UTF-16 and prints one line per unit, asking classesOf for the names; the
// tests there are independent, so one unit can carry several.
std::string classesOf(unsigned short c) {
  std::string out;
  // Puts a comma only between names, so a single match has none.
  auto add = [&out](bool yes, const char* name) {
    if (!yes) return;
    if (!out.empty()) out += ",";
    out += name;
  };
  add(isCJKIdeograph(c), "ideograph");
  add(isCJKPunctuation(c), "cjk-punct");
  add(isCJKStopPunctuation(c), "stop");
  add(isLineStartForbidden(c), "no-line-start");
  add(isLineEndForbidden(c), "no-line-end");
  add(isAsciiLetter(c), "letter");
  add(isAsciiDigit(c), "digit");
  add(isSpaceChar(c), "space");
  add(isTabOrLineBreak(c), "break");
  add(c == kReplacementUnit, "replacement");
  return out.empty() ? "-" : out;
}

int runUtf8(const qvbook::Args& args) {
  if (args.size() != 1) {
    return qvbook::usageError("utf8");
  }
  DynamicArray<unsigned short> text;
  appendUtf8AsUtf16(args[0], text);
  std::printf("%d units\n", text.length);
  for (int i = 0; i < text.length; ++i) {
    const unsigned short unit = text.data[i];
    // A unit has 16 bits, so four hex digits always suffice; the letter A at index 0 shows as
    // U+0041.
    std::printf("%4d  U+%04X  %s\n", i, unit, classesOf(unit).c_str());
  }
  return 0;
}

}  // namespace

QVBOOK_COMMAND("utf8", "TEXT", "UTF-16 units and character classes of TEXT", runUtf8);
