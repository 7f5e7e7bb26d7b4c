// qvbook css SHEET KEYS...: the declared values a style sheet gives an element.
// KEYS are key strings from the element up to the root, e.g.
//   qvbook css book.epub:OEBPS/style.css "p .note p.note" "div" "body"
// Prints one "property: value" line per declared value, in key order, after a
// line with the number of rules the sheet registered.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/formats/css_parse.h"
#include "tools/qvbook/command.h"

namespace {

int runCss(const qvbook::Args& args) {
  if (args.size() < 2) {
    return qvbook::usageError("css");
  }
  const std::string& sheet = args[0];
  const std::vector<std::string> keys(args.begin() + 1, args.end());
  CssParse parse;
  parse.load(sheet);
  if (!parse.hasText()) {
    std::fprintf(stderr, "qvbook css: cannot read %s\n", sheet.c_str());
    return 1;
  }
  const CssBlock* answer = parse.styleFor(sheet, keys);
  std::printf("%zu rules\n", parse.ruleCount());
  for (const auto& [key, value] : *answer) {
    std::printf("%s: %s\n", cssPropertyName(key), cssValueText(key, *value).c_str());
  }
  return 0;
}

}  // namespace

QVBOOK_COMMAND("css", "SHEET SELECTOR-KEYS...",
               "declared CSS values for an element's key strings (element first)", runCss);
