// qvwifi: the Wi-Fi transfer screen of one home, shown headless with its
// server on 127.0.0.1 at a free port, until SIGTERM or SIGINT. A browser
// test drives the upload page against it.
//
//   QV_HOME=DIR [QV_RESOURCES=DIR] qvwifi --port-file FILE
//
// The port is written to FILE once the server listens. Exit status 0 after a
// signal, 2 for a wrong command line, 1 when the server cannot start.
#include <signal.h>

#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "bookshelf/wifi/qv_bs_add_ebooks_view_controller.h"
#include "bookshelf/wifi/qv_http_uploader_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/sandbox.h"

int main(int argc, char** argv) {
  std::string portFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port-file" && i + 1 < argc) {
      portFile = argv[++i];
    } else {
      std::cerr << "usage: QV_HOME=DIR qvwifi --port-file FILE\n";
      return 2;
    }
  }
  if (portFile.empty()) {
    std::cerr << "usage: QV_HOME=DIR qvwifi --port-file FILE\n";
    return 2;
  }
  if (pf::Sandbox::home().empty() || !pf::Sandbox::createFolders()) {
    std::cerr << "qvwifi: no home (QV_HOME)\n";
    return 2;
  }
  // The signals are taken by a thread of their own, which stops the loop.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread waiter([&signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    pf::MainLoop::main().stop();
  });
  waiter.detach();

  registerModelClasses();
  auto db = QVDatabaseManager::defaultManager();
  db->createAllBookShelfTables();
  db->createAllBookShelfTriggers();
  QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {0});
  auto screen = pf::make<QVBSAddEbooksViewController>();
  screen->setTransferType(QVBSAddEbooksViewController::kTransferWiFi);
  screen->view();
  screen->viewWillAppear(false);
  if (!screen->httpManager() || !screen->httpManager()->isRunning()) {
    std::cerr << "qvwifi: the server did not start\n";
    return 1;
  }
  {
    const std::string partial = portFile + ".part";
    std::ofstream(partial) << screen->httpManager()->httpServerPort() << "\n";
    std::rename(partial.c_str(), portFile.c_str());
  }
  pf::MainLoop::main().run();
  screen->viewWillDisappear(false);
  return 0;
}
