// What qvbook hit and word share: the command line
//
//   BOOK[:ENTRY] --page N X Y [X2 Y2] [--size WxH] [--margins L,T,R,B]
//                [--chars N] [--font FILE[#INDEX]]
//
// (the line read by point_args.h, page options as paginate takes them,
// book_pages.h), finding page N (of ENTRY, or counted across the whole book
// in reading order), laying it out through the engine interface and printing
// what the engine answers. Points are page pixels.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/base/engine_records.h"
#include "engine/base/qv_geometry.h"
#include "engine/base/text_utils.h"
#include "engine/interface/engine_interface.h"
#include "tools/qvbook/book_pages.h"
#include "tools/qvbook/point_args.h"

namespace qvbook {

struct PointCommand : PointArgs {
  PageOptions options;
  BookSource source;
  std::string file;  // the content file's name in the book
  CEBookParams params{"", EBookTypeEpub};
};

// Parses the line, sets the engine up and lays the page's file out (fully,
// so taps find it laid out). 0 when ready; otherwise the exit code (2 bad
// usage, 1 failure, with the problem printed).
inline int preparePointCommand(const Args& args, const char* name, size_t fewest, size_t most,
                               PointCommand* command) {
  const auto takeOption = [command](const Args& line, size_t& i) {
    return takePageOption(line, i, command->options);
  };
  if (!parsePointArgs(args, takeOption, command) || command->numbers.size() < fewest ||
      command->numbers.size() > most || command->numbers.size() % 2 != 0 ||
      !leavesTextArea(command->options)) {
    return usageError(name);
  }
  if (!setUpEngine(command->options, name)) return 1;
  if (!openBookSource(command->bookArg, command->source, name)) return 1;

  CEpubInterface* engine = CEpubInterface::instance();
  CEBookParams book(command->source.bookPath.c_str(), EBookTypeEpub);
  engine->openBook(&book);
  // The sheet paginate and render lay the book out with.
  Application::instance()->pageStyle()->setCssPath(command->source.css.c_str());
  engine->resetLayout();

  long remaining = command->page;
  for (const ContentFile& file : command->source.files) {
    CEBookParams params(file.path.c_str(), EBookTypeEpub);
    const int32_t count = engine->pageCount(&params, 0);
    if (count < 0) {
      std::fprintf(stderr, "qvbook %s: %s: cannot read\n", name, file.name.c_str());
      return 1;
    }
    if (remaining >= count) {
      remaining -= count;
      continue;
    }
    params.pageIndex = static_cast<int32_t>(remaining);
    command->params = params;
    command->file = file.name;
    return 0;
  }
  std::fprintf(stderr, "qvbook %s: %s has no page %ld\n", name, command->bookArg.c_str(),
               command->page);
  return 1;
}

inline std::string utf8Of(const DynamicArray<unsigned short>& text) {
  return utf16ToUtf8(text.data, text.length);
}

// The text of elements first..last (in either order) as UTF-8.
inline std::string textOf(const CEBookParams& params, int32_t first, int32_t last) {
  if (last < first) std::swap(first, last);
  DynamicArray<unsigned short> text;
  CEpubInterface::instance()->textForIndexes(&params, first, last, &text);
  return utf8Of(text);
}

inline void printPageLine(const PointCommand& command) {
  std::printf("%s page %d\n", command.file.c_str(), command.params.pageIndex);
}

inline void printBoxes(const std::vector<__QV_BOX>& boxes) {
  std::printf("rects %zu\n", boxes.size());
  for (const __QV_BOX& box : boxes) {
    std::printf("  %.1f,%.1f,%.1f,%.1f\n", box.left, box.top, box.right, box.bottom);
  }
}

}  // namespace qvbook
