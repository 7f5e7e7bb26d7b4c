// pf::Sandbox: the application's home folder and the standard folders below it.
//
//   <home>/Documents        the reader's own documents
//   <home>/Library          settings and support files
//   <home>/Library/Caches   anything that can be rebuilt
//   <home>/tmp              scratch files
//
// The home is the folder set with setHome() (tests give each case a fresh
// one); otherwise the environment decides: $QV_HOME, else
// $XDG_DATA_HOME/quorvina (an absolute XDG_DATA_HOME only), else
// $HOME/.local/share/quorvina. When none of these is available there is no
// home and every path below is empty. Asking for a path creates nothing;
// createFolders() does. Safe from any thread.
#pragma once

#include <string>

namespace pf {

class Sandbox {
 public:
  static std::string home();
  static void setHome(const std::string& path);
  // Back to the environment's choice.
  static void resetHome();

  static std::string documentsPath();
  static std::string libraryPath();
  static std::string cachesPath();
  static std::string tmpPath();

  // Creates the home and its four folders where missing; false when one of
  // them cannot be made (or there is no home).
  static bool createFolders();

  // The home the environment names, as described above.
  static std::string homeFromEnvironment();
};

}  // namespace pf
