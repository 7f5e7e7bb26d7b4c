/*
 * Appends the bare names of a folder's regular files, judging each entry by its full path; a
 * folder that cannot be opened adds nothing.
 */
#include "engine/base/zl_unix_fs_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

void ZLUnixFSDir::listFiles(std::vector<std::string>& names, bool followLinks) {
  DIR* dir = opendir(path().c_str());
  if (dir == nullptr) {
    return;
  }
  const std::string prefix = path() + "/";
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    const std::string full = prefix + entry->d_name;
    struct stat info;
    // lstat describes a link itself, so without followLinks a link fails S_ISREG and is skipped.
    const int rc = followLinks ? stat(full.c_str(), &info) : lstat(full.c_str(), &info);
    if (rc == 0 && S_ISREG(info.st_mode)) {
      names.push_back(entry->d_name);
    }
  }
  closedir(dir);
}
