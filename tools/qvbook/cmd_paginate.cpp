// qvbook paginate BOOK[:ENTRY] [style options] [--count] [--json]: the pages
// of each content file as element ranges, the named anchors with the page
// each falls on, and how long the layout took; the summary gives the pages of
// the reading order proper (without files marked linear="no") and of all. --count lays out for
// counting only (no rectangles, no justification), as the kernels count a
// book; the pages must come out the same. The JSON holds no timing, so two
// runs print the same; with --json the timing goes to stderr.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>

#include "tools/qvbook/book_pages.h"

namespace {

int32_t pageOfElement(const std::vector<std::pair<int32_t, int32_t>>& ranges, int32_t element) {
  for (size_t p = 0; p < ranges.size(); ++p) {
    if (element >= ranges[p].first && element <= ranges[p].second) return static_cast<int32_t>(p);
  }
  return -1;
}

int runPaginate(const qvbook::Args& args) {
  qvbook::PageOptions options;
  std::string bookArg;
  bool json = false;
  bool countOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const int taken = qvbook::takePageOption(args, i, options);
    if (taken < 0) return qvbook::usageError("paginate");
    if (taken > 0) continue;
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--count") {
      countOnly = true;
    } else if (bookArg.empty() && args[i].rfind("--", 0) != 0) {
      bookArg = args[i];
    } else {
      return qvbook::usageError("paginate");
    }
  }
  if (bookArg.empty() || !qvbook::leavesTextArea(options)) return qvbook::usageError("paginate");
  if (!qvbook::setUpEngine(options, "paginate")) return 1;
  qvbook::BookSource source;
  if (!qvbook::openBookSource(bookArg, source, "paginate")) return 1;

  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  std::string text;
  double totalMs = 0.0;
  int32_t totalPages = 0;
  int32_t linearPages = 0;
  size_t linearFiles = 0;
  int status = 0;
  for (const qvbook::ContentFile& file : source.files) {
    const auto started = std::chrono::steady_clock::now();
    qv_shared_ptr<Reader> reader = qvbook::layOutFile(source, file, countOnly);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    totalMs += ms;
    if (reader.get() == nullptr) {
      std::fprintf(stderr, "qvbook paginate: %s: cannot read\n", file.name.c_str());
      status = 1;
      continue;
    }
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const BasePage* page : reader->pages()) {
      int32_t first = -1, last = -1;
      qvbook::pageRange(page, &first, &last);
      ranges.emplace_back(first, last);
    }
    totalPages += static_cast<int32_t>(ranges.size());
    if (file.linear) {
      linearPages += static_cast<int32_t>(ranges.size());
      ++linearFiles;
    }
    nlohmann::ordered_json pages = nlohmann::ordered_json::array();
    for (const auto& range : ranges) pages.push_back({range.first, range.second});
    nlohmann::ordered_json anchors = nlohmann::ordered_json::array();
    std::string anchorText;
    for (const ALabel* link : reader->links()) {
      if (link == nullptr || link->name().empty()) continue;
      const int32_t page = pageOfElement(ranges, link->startIndex());
      anchors.push_back({{"name", link->name()}, {"element", link->startIndex()}, {"page", page}});
      anchorText += "  anchor " + link->name() + " -> page " + std::to_string(page) + "\n";
    }
    files.push_back({{"file", file.name},
                     {"linear", file.linear},
                     {"elements", static_cast<int64_t>(reader->elements().size())},
                     {"pages", pages},
                     {"anchors", anchors}});
    char line[512];
    std::snprintf(line, sizeof line, "%s: %zu elements, %zu pages, %.1f ms\n", file.name.c_str(),
                  reader->elements().size(), ranges.size(), ms);
    text += line;
    for (size_t p = 0; p < ranges.size(); ++p) {
      text += "  page " + std::to_string(p) + ": " + std::to_string(ranges[p].first) + ".." +
              std::to_string(ranges[p].second) + "\n";
    }
    text += anchorText;
  }
  // The reading order proper leaves out the files marked linear="no", as
  // the kernels' page numbers do.
  char summary[256];
  std::snprintf(summary, sizeof summary,
                "reading order: %zu files, %d pages\ntotal: %zu files, %d pages, %.1f ms\n",
                linearFiles, linearPages, source.files.size(), totalPages, totalMs);
  if (json) {
    nlohmann::ordered_json out;
    out["size"] = {options.width, options.height};
    out["margins"] = {options.margins[0], options.margins[1], options.margins[2], options.margins[3]};
    out["chars"] = options.chars;
    out["countOnly"] = countOnly;
    out["files"] = files;
    const std::string dumped = out.dump(1) + "\n";
    std::fwrite(dumped.data(), 1, dumped.size(), stdout);
    std::fputs(summary, stderr);
  } else {
    text += summary;
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return status;
}

}  // namespace

QVBOOK_COMMAND("paginate",
               "BOOK[:ENTRY] [--size WxH] [--margins L,T,R,B] [--chars N] [--font FILE[#INDEX]] "
               "[--count] [--json]",
               "pages of each content file as element ranges, anchors and timing", runPaginate);
