// uidemo: the gallery of the platform's views, in a window or headless.
//
//   uidemo [--page NAME] [--size WxH] [--scale 1|2|3]
//   uidemo --page NAME --snapshot OUT.png [--wait SECONDS] [--script FILE]
//   uidemo --list-pages
#include <cstring>
#include <iostream>

#include "platform/shell/shell.h"
#include "tools/uidemo/gallery.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list-pages") == 0) {
    for (const auto& name : uidemo::pageNames()) std::cout << name << "\n";
    return 0;
  }
  bool refused = false;
  const int status = pf::shell::run(argc, argv, [&](const std::vector<std::string>& args) -> pf::Ref<pf::ApplicationDelegate> {
    std::string error;
    auto gallery = uidemo::Gallery::gallery(args, &error);
    if (!gallery) {
      std::cerr << error << "\n";
      refused = true;
    }
    return gallery;
  });
  return refused ? 2 : status;
}
