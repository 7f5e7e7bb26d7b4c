// QVPageConfig: a page of the shell as a property list describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/object.h"

class QVPageConfig : public pf::Object {
 public:
  std::string className() const override { return "QVPageConfig"; }

  // The "Pages" array of the property list at `path`, one record per entry
  // that is a dictionary, in order; empty for a missing or unreadable file
  // or one without "Pages".
  static std::vector<pf::Ref<QVPageConfig>> configsFromFile(const std::string& path);

  const std::optional<std::string>& name() const { return name_; }
  void setName(const std::optional<std::string>& v) { name_ = v; }
  const std::optional<std::string>& pageClassName() const { return className_; }
  void setPageClassName(const std::optional<std::string>& v) { className_ = v; }
  const std::optional<std::string>& iconName() const { return iconName_; }
  void setIconName(const std::optional<std::string>& v) { iconName_ = v; }
  int64_t numberOfFiles() const { return numberOfFiles_; }
  void setNumberOfFiles(int64_t v) { numberOfFiles_ = v; }

 private:
  std::optional<std::string> className_;
  std::optional<std::string> name_;
  std::optional<std::string> iconName_;
  int64_t numberOfFiles_ = 0;
};
