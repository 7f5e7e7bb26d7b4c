// ZLUnixFileOutputStream: writes a file in one step. open() creates a unique
// temporary file "<target>.XXXXXX" (mode 0600) beside the target; close()
// flushes and closes it and renames it over the target. When a write, the
// flush, the close or the rename fails, the target is left as it was and the
// temporary file is removed.
#pragma once

#include <cstdio>
#include <string>

#include "engine/base/zl_output_stream.h"

class ZLUnixFileOutputStream : public ZLOutputStream {
 public:
  explicit ZLUnixFileOutputStream(const std::string& path);
  ~ZLUnixFileOutputStream() override;

  // Closes (and so publishes) any previous file first.
  bool open() override;
  int write(const char* data, int length) override;
  void write(const std::string& text) override;
  void close() override;

  const std::string& path() const { return path_; }
  const std::string& tempPath() const { return tempPath_; }
  // True once anything went wrong since open(); the target is then not replaced.
  bool hasErrors() const { return hasErrors_; }

 private:
  std::string path_;
  std::string tempPath_;
  bool hasErrors_ = false;
  FILE* file_ = nullptr;
};
