// pf::Pasteboard: the general pasteboard, kept in memory for the process
// (copy and paste between the reader's own screens). It holds either strings
// or pictures: setting one kind replaces everything it held. Pictures are
// kept as objects (the picture class lives in a layer above this one).
// Safe from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace pf {

class Pasteboard : public Object {
 public:
  static Ref<Pasteboard> generalPasteboard();
  std::string className() const override { return "Pasteboard"; }

  // The first string, nullopt when there is none.
  std::optional<std::string> string() const;
  void setString(const std::string& text);
  std::vector<std::string> strings() const;
  void setStrings(const std::vector<std::string>& texts);
  // The first picture, null when there is none.
  Ref<Object> image() const;
  void setImage(const Ref<Object>& image);
  std::vector<Ref<Object>> images() const;
  void setImages(const std::vector<Ref<Object>>& images);
  bool containsStrings() const;
  bool containsImages() const;
  // Forgets everything (a change like any other).
  void clear();
  // Grows with every change; lets a screen see whether the content changed.
  uint64_t changeCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> strings_;  // guarded by mutex_
  std::vector<Ref<Object>> images_;   // guarded by mutex_
  uint64_t changeCount_ = 0;          // guarded by mutex_
};

}  // namespace pf
