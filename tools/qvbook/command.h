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

// Prints "usage: qvbook NAME USAGE" to stderr and returns 2.
int usageError(const char* name);

}  // namespace qvbook

#define QVBOOK_CAT2(a, b) a##b
#define QVBOOK_CAT(a, b) QVBOOK_CAT2(a, b)
#define QVBOOK_COMMAND(name, usage, summary, fn) \
  static const bool QVBOOK_CAT(qvbookRegistered_, __LINE__) = \
      ::qvbook::registerCommand({name, usage, summary, fn})
