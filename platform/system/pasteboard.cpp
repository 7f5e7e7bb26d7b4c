#include "platform/system/pasteboard.h"

#include "platform/core/singleton.h"

namespace pf {

Ref<Pasteboard> Pasteboard::generalPasteboard() {
  return Singleton::shared<Pasteboard>("Pasteboard.general", [] { return make<Pasteboard>(); });
}

std::optional<std::string> Pasteboard::string() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (strings_.empty()) return std::nullopt;
  return strings_.front();
}

void Pasteboard::setString(const std::string& text) { setStrings({text}); }

std::vector<std::string> Pasteboard::strings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return strings_;
}

void Pasteboard::setStrings(const std::vector<std::string>& texts) {
  std::lock_guard<std::mutex> lock(mutex_);
  strings_ = texts;
  ++changeCount_;
}

uint64_t Pasteboard::changeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changeCount_;
}

}  // namespace pf
