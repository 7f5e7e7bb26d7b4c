/*
 * Looks up the first argument in a shared registry of commands, runs the match on the remaining
 * arguments and returns its result as the exit code. Registration fills the registry, which is
 * sorted by name before it is listed or searched here. A failed argument check leaves one message
 * in a second shared string; usageError then prints that message in place of the usage line.
 * Misuse ends with exit code 2.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/qvbook/command.h"

namespace qvbook {

namespace {
// A function-local static is built on the first call, so a registration made while static objects
// are still being initialised finds the vector ready, whatever the order of source files.
std::vector<Command>& registry() {
  static std::vector<Command> all;
  return all;
}
}  // namespace

bool registerCommand(const Command& command) {
  registry().push_back(command);
  return true;
}

// Sorts the shared vector in place on every call and returns a reference to it, so a later
// registration can invalidate what the caller holds.
const std::vector<Command>& commands() {
  auto& all = registry();
  std::sort(all.begin(), all.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  return all;
}

namespace {
std::string& refusal() {
  static std::string text;
  return text;
}

// The extension must be given in lower case with its dot, since only the path's characters are
// lowered: "A.PDF" matches ".pdf". A path that is nothing but the extension does not match.
bool hasExtension(const std::string& path, const char* extension) {
  const size_t n = std::strlen(extension);
  if (path.size() <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = path[path.size() - n + i];
    // tolower is undefined for negative values, which a non-ASCII byte can be when char is signed.
    if (std::tolower(static_cast<unsigned char>(c)) != extension[i]) return false;
  }
  return true;
}
}  // namespace

// Keeps one message at a time: a newer refusal replaces an older one that was not printed.
void refuseArgument(const std::string& option, const std::string& value, const std::string& allowed) {
  refusal() = option + " '" + value + "': " + allowed;
}

bool parseWholeNumber(const std::string& option, const std::string& text, long lowest,
                      long highest, long* out) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not reset it on success, so a stale ERANGE would reject
  // a good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The end pointer catches both no digits at all and trailing text such as "12x". On any refusal
  // *out keeps its old value.
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || value < lowest ||
      value > highest) {
    // LONG_MAX stands for no upper limit, so the message then names just the lower one.
    refuseArgument(option, text,
                   highest == LONG_MAX
                       ? "expected a whole number, " + std::to_string(lowest) + " or more"
                       : "expected a whole number from " + std::to_string(lowest) + " to " +
                             std::to_string(highest));
    return false;
  }
  *out = value;
  return true;
}

bool leavesTextArea(int width, int height, const double margins[4]) {
  constexpr int kSmallest = 16;
  // Margins 0 and 2 come off the width, 1 and 3 off the height. On a width of 600, margins of 290
  // and 294 leave 16 and pass; 290 and 295 leave 15 and are refused.
  if (width - margins[0] - margins[2] >= kSmallest && height - margins[1] - margins[3] >= kSmallest)
    return true;
  char value[128];
  std::snprintf(value, sizeof value, "%g,%g,%g,%g", margins[0], margins[1], margins[2], margins[3]);
  char allowed[160];
  std::snprintf(allowed, sizeof allowed,
                "they leave no text area on a %dx%d page (at least %d pixels a side must stay)",
                width, height, kSmallest);
  refuseArgument("--margins", value, allowed);
  return false;
}

int refuseBookKind(const char* name, const std::string& book, const char* needs) {
  std::fprintf(stderr, "qvbook %s: %s: %s\n", name, book.c_str(), needs);
  return 2;
}

bool isPdfBookPath(const std::string& path) { return hasExtension(path, ".pdf"); }
bool isTxtBookPath(const std::string& path) { return hasExtension(path, ".txt"); }
bool isEpubBookPath(const std::string& path) { return hasExtension(path, ".epub"); }

int usageError(const char* name) {
  if (!refusal().empty()) {
    std::fprintf(stderr, "qvbook %s: %s\n", name, refusal().c_str());
    // Cleared once printed, so a later call without a new refusal falls back to the usage line.
    refusal().clear();
    return 2;
  }
  for (const auto& c : registry()) {
    if (std::strcmp(c.name, name) == 0) {
      std::fprintf(stderr, "usage: qvbook %s %s\n", c.name, c.usage);
      return 2;
    }
  }
  std::fprintf(stderr, "usage: qvbook %s\n", name);
  return 2;
}

namespace {
int help(const Args&) {
  std::printf("usage: qvbook COMMAND [ARGS...]\n\ncommands:\n");
  for (const auto& c : commands()) {
    // Joined first so that name and usage are padded as one column; a head longer than 44
    // characters pushes its summary right and is not cut.
    std::string head = std::string(c.name) + " " + c.usage;
    std::printf("  %-44s %s\n", head.c_str(), c.summary);
  }
  std::printf(
      "\n"
      "books:\n"
      "  BOOK is an EPUB file, an unpacked EPUB folder, a TXT or a PDF file; BOOK:ENTRY names\n"
      "  one content file of an EPUB (relative to the book's root) or, for a TXT book, a\n"
      "  chapter number. Anything but a regular file or a folder is refused unread.\n"
      "  EPUB, TXT and PDF:  info, toc, count, render, run\n"
      "  EPUB and TXT:       select, tap, bench, paginate, hit, word\n"
      "  EPUB only:          epub, xhtml (BOOK:ENTRY or an XHTML file)\n"
      "  TXT only:           txt\n"
      "  any file:           ls, cat (a file, an archive entry or a .gz), md5, xml, css\n"
      "\n"
      "pages:\n"
      "  Every command numbers pages, chapters and content files from 0: --page N and\n"
      "  --chapter K take 0-based numbers and the output prints them the same way. Page\n"
      "  images are written as DIR/page-NNNN.png, NNNN the page of the whole book.\n"
      "  The kernel commands (info, toc, count, render, select, tap, run, bench) number an\n"
      "  EPUB's pages through the content files of its table of contents; paginate, hit\n"
      "  and word through every file of the reading order.\n");
  return 0;
}
}  // namespace

QVBOOK_COMMAND("help", "", "list the commands", help);

}  // namespace qvbook

int main(int argc, char** argv) {
  if (argc < 2) {
    return qvbook::help({});
  }
  const char* name = argv[1];
  for (const auto& c : qvbook::commands()) {
    if (std::strcmp(c.name, name) == 0) {
      // Skips the program and command names; with no further arguments both pointers are equal and
      // the list is empty.
      qvbook::Args args(argv + 2, argv + argc);
      return c.run(args);
    }
  }
  std::fprintf(stderr, "qvbook: unknown command '%s' (try 'qvbook help')\n", name);
  return 2;
}
