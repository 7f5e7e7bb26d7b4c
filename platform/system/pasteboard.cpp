/*
 * Reads and writes run under one mutex and lists are passed out as copies, so no caller holds a
 * reference into guarded state. Each setter fills one list and empties the other within a single
 * lock, so other threads never see strings and pictures together. The change count rises in that
 * same step.
 */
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

// Takes no lock of its own: setStrings locks, and std::mutex cannot be locked twice by one thread.
// An empty text still counts as one string.
void Pasteboard::setString(const std::string& text) { setStrings({text}); }

std::vector<std::string> Pasteboard::strings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return strings_;
}

void Pasteboard::setStrings(const std::vector<std::string>& texts) {
  std::lock_guard<std::mutex> lock(mutex_);
  strings_ = texts;
  images_.clear();
  ++changeCount_;
}

Ref<Object> Pasteboard::image() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return images_.empty() ? nullptr : images_.front();
}

// A null picture turns into an empty list, which empties the pasteboard and still counts as a
// change.
void Pasteboard::setImage(const Ref<Object>& image) {
  setImages(image ? std::vector<Ref<Object>>{image} : std::vector<Ref<Object>>{});
}

std::vector<Ref<Object>> Pasteboard::images() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return images_;
}

void Pasteboard::setImages(const std::vector<Ref<Object>>& images) {
  std::lock_guard<std::mutex> lock(mutex_);
  images_.clear();
  for (const auto& image : images) {
    // Null entries are left out so that a null from image() can only mean there are no pictures.
    if (image) images_.push_back(image);
  }
  strings_.clear();
  ++changeCount_;
}

bool Pasteboard::containsStrings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !strings_.empty();
}

bool Pasteboard::containsImages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !images_.empty();
}

void Pasteboard::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  strings_.clear();
  images_.clear();
  ++changeCount_;
}

uint64_t Pasteboard::changeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changeCount_;
}

}  // namespace pf
