// qvbookstore: the local bookstore for the demo and for hand tests.
//
//   qvbookstore [--port N] [--data DIR] [--pages DIR] [--fault ACTION=KIND[:ARG][,once]]...
//               [--offer-version X.Y.Z] [--port-file FILE]
//
// --port N        the port on 127.0.0.1 (0, the default: a free one, printed)
// --data DIR      bookstore.db, requests.jsonl, the catalogue and its files
//                 (written on the first start); default out/bookstore
// --pages DIR     served read-only under /ios/iphone/
// --fault ...     a fault of an action (faults.h), as often as needed
// --offer-version the version the version check offers (default 4.0.0, the
//                 application's own: no update)
// --port-file F   the port is written to F once the server answers
// Receipts are checked with the key in the device store's keychain entry.
// Ends on SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/bookstore/bookstore.h"

namespace {

volatile sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

int usage(const std::string& why) {
  std::cerr << "qvbookstore: " << why << "\n"
            << "usage: qvbookstore [--port N] [--data DIR] [--pages DIR] [--fault ACTION=KIND[:ARG][,once]]...\n"
            << "                   [--offer-version X.Y.Z] [--port-file FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bookstore::Options options;
  options.dataDir = "out/bookstore";
  std::vector<std::pair<std::string, bookstore::Fault>> faults;
  std::string portFile;
  std::string offered;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return usage("the local bookstore");
    if (i + 1 >= args.size()) return usage(arg + " needs a value");
    const std::string value = args[++i];
    if (arg == "--port") {
      const auto port = bookstore::parseInteger(value);
      if (!port || *port < 0 || *port > 65535) return usage("--port takes 0 to 65535");
      options.port = int(*port);
    } else if (arg == "--data") {
      options.dataDir = value;
    } else if (arg == "--pages") {
      options.pagesDir = value;
    } else if (arg == "--fault") {
      std::string why;
      auto fault = bookstore::parseFaultOption(value, &why);
      if (!fault) return usage(why);
      faults.push_back(*fault);
    } else if (arg == "--offer-version") {
      offered = value;
    } else if (arg == "--port-file") {
      portFile = value;
    } else {
      return usage("unknown option " + arg);
    }
  }
  options.receiptKey = bookstore::receiptKeyFromKeychain();
  if (options.receiptKey.empty()) std::cerr << "qvbookstore: no receipt key in the keychain; no purchase verifies\n";

  bookstore::Bookstore store(options);
  if (!offered.empty()) {
    bookstore::OfferedVersion version = store.offeredVersion();
    version.versionNo = offered;
    version.desc = "新版本 " + offered;
    store.setOfferedVersion(version);
  }
  for (const auto& [name, fault] : faults) store.setFault(name, fault);
  std::string error;
  if (!store.start(&error)) {
    std::cerr << "qvbookstore: " << error << "\n";
    return 1;
  }
  std::cout << "qvbookstore: " << store.url() << " (data " << options.dataDir << ", "
            << store.catalog().books().size() << " books)" << std::endl;
  if (!portFile.empty()) {
    // Whole or not at all, for a script that waits for the file.
    const std::string partial = portFile + ".partial";
    std::ofstream(partial) << store.port() << "\n";
    std::rename(partial.c_str(), portFile.c_str());
  }

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  while (!gStop) store.pause(0.2);
  store.stop();
  return 0;
}
