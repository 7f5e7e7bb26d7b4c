// ZLDir: a listing of a folder on disk (ZLUnixFSDir) or of a ZIP archive's
// entries (ZLZipDir). Obtained from ZLFile::openDirectory or from the
// file-system manager; shared through qv_shared_ptr<ZLDir>.
#pragma once

#include <string>
#include <vector>

class ZLDir {
 public:
  // The path is cleaned by the file-system manager's cleanArchivePath.
  explicit ZLDir(const std::string& path);
  virtual ~ZLDir();
  ZLDir(const ZLDir&) = delete;
  ZLDir& operator=(const ZLDir&) = delete;

  // Appends the names (not paths) of the entries: regular files of a folder
  // (followLinks: follow symbolic links, else skip them), or every entry name
  // of an archive in byte-wise order (followLinks ignored).
  virtual void listFiles(std::vector<std::string>& names, bool followLinks) = 0;

  // "/" for a folder, ":" for an archive.
  virtual std::string separator() const = 0;

  const std::string& path() const { return path_; }
  // True when the path is the manager's root path ("/").
  bool atRoot() const;
  // The path of `name` in this listing: ".." gives the parent's path; inside
  // the root the name is appended directly; otherwise path + separator + name.
  std::string childPath(const std::string& name) const;

 private:
  std::string path_;
};

// A folder of the file system. Adds nothing to ZLDir; ZLUnixFSDir lists it.
class ZLFSDir : public ZLDir {
 public:
  using ZLDir::ZLDir;
};
