// qvbook text TEXT [--css SHEET]: the label tree and element list the engine
// makes of a text held in memory, with the default page style.
#include <cstdio>
#include <string>

#include "engine/base/dynamic_array.h"
#include "engine/base/text_utils.h"
#include "engine/document/label_dumper.h"
#include "engine/document/page_style.h"
#include "engine/formats/string_reader.h"
#include "engine/interface/application.h"
#include "tools/qvbook/command.h"

namespace {

// Lays out a text given on the command line and dumps the result. The argument is converted to
// UTF-16 units, a CStringReader built with the optional sheet reads them, and its page count,
// label tree and elements are gathered in one string. The reader must have read the text before
// the dump functions ask it for anything.
int runText(const qvbook::Args& args) {
  std::string text;
  std::string css;
  // Tracked apart from the string itself, so an empty TEXT argument still counts as given.
  bool haveText = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--css" && i + 1 < args.size()) {
      css = args[++i];
    } else if (!haveText) {
      text = args[i];
      haveText = true;
    } else {
      return qvbook::usageError("text");
    }
  }
  if (!haveText) {
    return qvbook::usageError("text");
  }
  Application* application = Application::instance();
  DynamicArray<unsigned short> units;
  appendUtf8AsUtf16(text, units);
  CStringReader reader(css);
  reader.readText(units);
  LabelDumpOptions options;
  options.reference = application->pageStyle()->contentWidth();
  std::string out = "pages: " + std::to_string(reader.pageCount()) + "\n";
  dumpLabelTree(reader.rootLabel(), reader.elements(), options, out);
  dumpElementSummary(reader.elements(), out);
  // Written by length, so a NUL character in the dump would not cut the output short.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

QVBOOK_COMMAND("text", "TEXT [--css SHEET]", "label tree and elements of a text in memory",
               runText);
