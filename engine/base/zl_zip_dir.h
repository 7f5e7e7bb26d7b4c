// ZLZipDir: the entries of a ZIP archive as a listing; its path is the
// archive's path and its separator ":".
#pragma once

#include "engine/base/zl_dir.h"

class ZLZipDir : public ZLDir {
 public:
  using ZLDir::ZLDir;

  // Appends every entry name of the archive in byte-wise order; appends
  // nothing when the archive cannot be read.
  void listFiles(std::vector<std::string>& names, bool followLinks) override;
  std::string separator() const override { return ":"; }
};
