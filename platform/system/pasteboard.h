// pf::Pasteboard: the general pasteboard, kept in memory for the process
// (copy and paste between the reader's own screens). Safe from any thread.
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
  // Grows with every change; lets a screen see whether the content changed.
  uint64_t changeCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> strings_;  // guarded by mutex_
  uint64_t changeCount_ = 0;          // guarded by mutex_
};

}  // namespace pf
