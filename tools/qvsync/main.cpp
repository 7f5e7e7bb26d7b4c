// qvsync: one home's side of the cloud sync, from the command line, for
// tests that run several homes and kill them midway.
//
//   qvsync [--server URL] [--kill-after-merged N] [--clock-ahead SECONDS] COMMAND ...
//
// The home is $QV_HOME. Commands (BOOK is a product id):
//   login USER                  registers USER when new (password
//                               "secret-pass") and logs this home in
//   note BOOK CH START END [TEXT]  a note (an underline without TEXT) at
//                               that place, or its new text when there is one
//   bookmark BOOK CH START TEXT a bookmark
//   delete BOOK CH START END    deletes the mark at that place (END 0 for a
//                               bookmark)
//   position BOOK CH CHAR [TIME]  the reading position (moved at TIME,
//                               seconds since 1970, or now)
//   open BOOK | close BOOK      the reader's sync on opening (positions and
//                               marks down, then marks up) or closing
//                               (position and marks up); marks refused with
//                               30003 are fetched and sent again, once
//   marks BOOK                  the book's marks, position, version time and
//                               the clock offset measured
//                               as JSON
//   integrity                   the database's own check: "ok" (exit 0) or
//                               what it found (exit 1)
// --kill-after-merged N ends the process with SIGKILL after N downloaded
// marks were merged. --clock-ahead SECONDS runs this home's clock that far
// ahead of the machine's (behind when negative), as a device set wrong.
// Exit status: 0 done, 1 a sync or change failed (a sync says why on
// standard error), 2 a usage error.
#include <iostream>
#include <string>
#include <vector>

#include "tools/qvsync/qvsync_commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qvsync::run(args, std::cout, std::cerr);
}
