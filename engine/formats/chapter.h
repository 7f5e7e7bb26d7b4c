// CChapter: one chapter of a TXT book, a byte range of its file with a title.
// Shared through qv_shared_ptr: the chapter-list reader makes them and the
// TXT kernel keeps copies for its table of contents.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/dynamic_array.h"

class CChapter {
 public:
  CChapter() = default;
  virtual ~CChapter() = default;
  CChapter(const CChapter&) = delete;
  CChapter& operator=(const CChapter&) = delete;

  int32_t startByte() const { return startByte_; }
  void setStartByte(int32_t offset) { startByte_ = offset; }
  // Inclusive.
  int32_t endByte() const { return endByte_; }
  void setEndByte(int32_t offset) { endByte_ = offset; }
  // UTF-16, without leading and trailing blanks; empty when untitled.
  const DynamicArray<unsigned short>& title() const { return title_; }
  void setTitle(const unsigned short* units, int32_t count) {
    title_.assignExact(units, units != nullptr && count > 0 ? count : 0);
  }
  const std::string& path() const { return path_; }
  void setPath(const std::string& path) { path_ = path; }

  // Takes the range, title and path of `other`.
  void assign(const CChapter& other) {
    startByte_ = other.startByte_;
    endByte_ = other.endByte_;
    title_.assignExact(other.title_.data, other.title_.length);
    path_ = other.path_;
  }
  // A new chapter with the same range, title and path; the caller owns it.
  CChapter* clone() const {
    auto* copy = new CChapter();
    copy->assign(*this);
    return copy;
  }

 private:
  int32_t startByte_ = 0;
  int32_t endByte_ = 0;
  DynamicArray<unsigned short> title_;
  std::string path_;
};
