// ZLOutputStream: the engine's writing side. ZLUnixFileOutputStream writes a
// temporary file beside its target and renames it over the target on close,
// so readers see either the old file or the complete new one.
#pragma once

#include <string>

class ZLOutputStream {
 public:
  ZLOutputStream() = default;
  virtual ~ZLOutputStream();
  ZLOutputStream(const ZLOutputStream&) = delete;
  ZLOutputStream& operator=(const ZLOutputStream&) = delete;

  // True when the stream is ready for writing.
  virtual bool open() = 0;
  // Writes length bytes; returns how many were written.
  virtual int write(const char* data, int length) = 0;
  virtual void write(const std::string& text) = 0;
  // Ends the writing and publishes the result (or discards it after errors).
  virtual void close() = 0;
};
