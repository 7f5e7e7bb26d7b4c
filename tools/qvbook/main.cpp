#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/qvbook/command.h"

namespace qvbook {

namespace {
std::vector<Command>& registry() {
  static std::vector<Command> all;
  return all;
}
}  // namespace

bool registerCommand(const Command& command) {
  registry().push_back(command);
  return true;
}

const std::vector<Command>& commands() {
  auto& all = registry();
  std::sort(all.begin(), all.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  return all;
}

int usageError(const char* name) {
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
    std::string head = std::string(c.name) + " " + c.usage;
    std::printf("  %-44s %s\n", head.c_str(), c.summary);
  }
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
      qvbook::Args args(argv + 2, argv + argc);
      return c.run(args);
    }
  }
  std::fprintf(stderr, "qvbook: unknown command '%s' (try 'qvbook help')\n", name);
  return 2;
}
