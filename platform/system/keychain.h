// pf::Keychain: generic passwords by service and account, standing in for
// the phone's keychain.
//
// They live in one file readable by the user only (0600), outside the
// sandbox home: like the phone's keychain they outlive the application's
// data, so an identifier stored here survives a reinstall. The file is
// $QV_KEYCHAIN, else $XDG_CONFIG_HOME/quorvina/keychain.plist, else
// ~/.config/quorvina/keychain.plist; a test names its own with setStorePath.
// Every call reads or rewrites the whole file (atomically) under one lock.
#pragma once

#include <optional>
#include <string>

namespace pf {

class Keychain {
 public:
  static std::optional<std::string> passwordForService(const std::string& service,
                                                       const std::string& account);
  // Stores or replaces; false when the file cannot be written.
  static bool setPassword(const std::string& password, const std::string& service,
                          const std::string& account);
  // False when there was no such password or the file cannot be written.
  static bool deletePassword(const std::string& service, const std::string& account);

  static std::string storePath();
  // "" goes back to the environment's choice.
  static void setStorePath(const std::string& path);
};

}  // namespace pf
