// ZLUnixFSDir: lists the regular files of a folder on disk, in the order the
// system reads them.
#pragma once

#include "engine/base/zl_dir.h"

class ZLUnixFSDir : public ZLFSDir {
 public:
  using ZLFSDir::ZLFSDir;

  void listFiles(std::vector<std::string>& names, bool followLinks) override;
  std::string separator() const override { return "/"; }
};
