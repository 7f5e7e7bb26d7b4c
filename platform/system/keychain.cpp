/*
 * Keeps passwords as a property list of nested dictionaries. The public methods share one mutex;
 * those that deal in passwords work out the path anew and load the whole file, and a change is
 * made on copies and written back through saveLocked(). No passwords are cached between calls, so
 * a change of path or environment takes effect at the next one.
 */
#include "platform/system/keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"

namespace pf {
namespace {

std::mutex& keychainMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& storeOverride() {  // guarded by keychainMutex()
  // Allocated and never freed, so it is still usable by code that runs while static objects are
  // being destroyed at exit.
  static std::string* path = new std::string();
  return *path;
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, so the search goes on to the next one.
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The caller must hold keychainMutex(). It is not recursive, so code under the lock calls this and
// not storePath(). A relative XDG_CONFIG_HOME such as "conf" is passed over and HOME decides.
std::string storePathLocked() {
  if (!storeOverride().empty()) return storeOverride();
  if (const char* named = environment("QV_KEYCHAIN")) return named;
  if (const char* config = environment("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return path::appendingComponent(config, "quorvina/keychain.plist");
  }
  if (const char* home = environment("HOME")) {
    return path::appendingComponent(home, ".config/quorvina/keychain.plist");
  }
  return "";
}

// service -> account -> password. A damaged file reads as empty (and is
// replaced by the next write) rather than blocking every later store.
Dictionary loadLocked(const std::string& file) {
  if (file.empty() || !FileManager::fileExists(file)) return Dictionary();
  Error error;
  const Value root = plist::readFile(file, &error);
  if (const Dictionary* all = root.dictionary()) return all->copy();
  logWarning("pf.keychain", "the keychain file %@ is damaged: %@", file, error.message);
  return Dictionary();
}

// Written into a private temporary file (mkstemp makes it 0600) and renamed
// over the old one, so the passwords are never readable by others, not even
// for a moment.
bool saveLocked(const std::string& file, const Dictionary& all) {
  if (file.empty()) return false;
  const std::string folder = path::deletingLastComponent(file);
  if (!folder.empty() && !FileManager::fileExists(folder)) {
    if (!FileManager::createDirectory(folder, true)) return false;
    ::chmod(folder.c_str(), 0700);
  }
  const Data bytes = plist::write(all);
  if (bytes.isEmpty()) return false;
  // Beside the final file, because rename() replaces a file in one step only within one file
  // system.
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.length();) {
    // write() may take fewer bytes than asked: with 100 bytes and 60 written, the next round
    // starts at byte 60 and offers 40.
    const ssize_t n = ::write(fd, bytes.bytes() + done, bytes.length() - done);
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // In these three lines the call stands before "&& ok", so an earlier failure does not skip it
  // and the descriptor is closed in every case.
  ok = ::fchmod(fd, 0600) == 0 && ok;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), file.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  logWarning("pf.keychain", "cannot write the keychain file %@", file);
  return false;
}

}  // namespace

std::optional<std::string> Keychain::passwordForService(const std::string& service,
                                                        const std::string& account) {
  std::lock_guard<std::mutex> lock(keychainMutex());
  const Value accounts = loadLocked(storePathLocked()).get(service);
  const Dictionary* byAccount = accounts.dictionary();
  if (byAccount == nullptr) return std::nullopt;
  const Value password = byAccount->get(account);
  if (const String* text = password.string()) return text->utf8();
  return std::nullopt;
}

bool Keychain::setPassword(const std::string& password, const std::string& service,
                           const std::string& account) {
  // The lock spans load and save; otherwise two threads could load the same state and the later
  // save would drop the other's password.
  std::lock_guard<std::mutex> lock(keychainMutex());
  const std::string file = storePathLocked();
  Dictionary all = loadLocked(file);
  const Value existing = all.get(service);
  Dictionary accounts = existing.dictionary() ? existing.dictionary()->copy() : Dictionary();
  accounts.set(account, password);
  all.set(service, accounts);
  return saveLocked(file, all);
}

bool Keychain::deletePassword(const std::string& service, const std::string& account) {
  std::lock_guard<std::mutex> lock(keychainMutex());
  const std::string file = storePathLocked();
  Dictionary all = loadLocked(file);
  const Value existing = all.get(service);
  if (existing.dictionary() == nullptr) return false;
  Dictionary accounts = existing.dictionary()->copy();
  // An unknown account ends here, before anything is written, so the file stays untouched.
  if (!accounts.remove(account)) return false;
  // A service goes when its last account goes, so no empty dictionaries pile up in the file.
  if (accounts.isEmpty()) {
    all.remove(service);
  } else {
    all.set(service, accounts);
  }
  return saveLocked(file, all);
}

std::string Keychain::storePath() {
  std::lock_guard<std::mutex> lock(keychainMutex());
  return storePathLocked();
}

void Keychain::setStorePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(keychainMutex());
  storeOverride() = path;
}

}  // namespace pf
