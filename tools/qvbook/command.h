// qvbook: the developer's command-line window into the engine and the kernels.
//
// Each subcommand lives in its own cmd_*.cpp and registers itself with
// QVBOOK_COMMAND; main.cpp only dispatches. Commands print to stdout, report
// problems on stderr and return the process exit code (0 success, 1 failure,
// 2 bad usage).
#pragma once

#include <string>
#include <vector>

namespace qvbook {

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* usage;    // arguments after the name, e.g. "ARCHIVE"
  const char* summary;  // one line for `qvbook help`
  int (*run)(const Args& args);
};

bool registerCommand(const Command& command);
const std::vector<Command>& commands();

// Prints "usage: qvbook NAME USAGE" to stderr and returns 2. When a value was
// refused (refuseArgument), prints that one line instead: which argument,
// the value given and what it may be.
int usageError(const char* name);

// Records why the command line is refused, for usageError: `option` (the
// option, or what a plain argument stands for), the `value` given and the
// `allowed` values in words.
void refuseArgument(const std::string& option, const std::string& value, const std::string& allowed);

// A whole number from `lowest` to `highest` for `option`; false, with the
// refusal recorded, for anything else ("abc", "-1", "3x").
bool parseWholeNumber(const std::string& option, const std::string& text, long lowest,
                      long highest, long* out);

// Whether margins L,T,R,B leave a text area of at least 16 pixels a side on a
// page of width x height; false, with the refusal recorded, when they eat it
// (the page would come out blank).
bool leavesTextArea(int width, int height, const double margins[4]);

// Refuses a command for a kind of book it cannot serve, before anything is
// opened: prints "qvbook NAME: BOOK: NEEDS" and returns 2.
int refuseBookKind(const char* name, const std::string& book, const char* needs);

// Whether the book path names a PDF or a TXT file (by extension, any case).
bool isPdfBookPath(const std::string& path);
bool isTxtBookPath(const std::string& path);
bool isEpubBookPath(const std::string& path);

}  // namespace qvbook

#define QVBOOK_CAT2(a, b) a##b
#define QVBOOK_CAT(a, b) QVBOOK_CAT2(a, b)
#define QVBOOK_COMMAND(name, usage, summary, fn) \
  static const bool QVBOOK_CAT(qvbookRegistered_, __LINE__) = \
      ::qvbook::registerCommand({name, usage, summary, fn})
